/*
 * Reads a prefix, then pairs of stage name and milliseconds; one bad pair discards the whole line,
 * so a caller sees no partial list.
 */
#include "PassTimesReport.h"

#include "NumberParsing.h"

#include <sstream>

namespace qppreview {

std::optional<std::vector<StageTime>> parsePassTimesLine(const std::string& line)
{
    static const std::string kPrefix = "passes ms:";
    if (line.compare(0, kPrefix.size(), kPrefix) != 0)
        return std::nullopt;
    std::istringstream words(line.substr(kPrefix.size()));
    std::vector<StageTime> stages;
    std::string stage, number;
    // The loop ends cleanly only between pairs: "main 12.0 blit" has a name without a number and
    // gives nothing.
    while (words >> stage) {
        if (!(words >> number))
            return std::nullopt;
        const auto value = qprender::parseFiniteNumber(number);
        if (!value || *value < 0.0)
            return std::nullopt;
        stages.push_back({stage, *value});
    }
    if (stages.empty())
        return std::nullopt;
    return stages;
}

}  // namespace qppreview

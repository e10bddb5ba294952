/*
 * Merges the captured lines of others with the kept reports; a report is stored whole and split
 * into lines only when lines() runs.
 */
#include "MessageList.h"

namespace qppreview {

void MessageList::add(const std::string& report)
{
    reports_.push_back(report);
    if (reports_.size() > limit_)
        reports_.erase(reports_.begin());
}

std::vector<std::string> MessageList::lines(
    const std::vector<std::string>& captured, const std::string& ownPrefix) const
{
    std::vector<std::string> shown;
    for (const std::string& line : captured)
        if (line.compare(0, ownPrefix.size(), ownPrefix) != 0)
            shown.push_back(line);
    for (const std::string& report : reports_) {
        size_t start = 0;
        // With <=, an empty report or the end after a trailing newline gives one empty line; "a",
        // newline, "b" gives two lines.
        while (start <= report.size()) {
            const size_t end = report.find('\n', start);
            shown.push_back(report.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return shown;
}

}  // namespace qppreview

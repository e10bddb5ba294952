#include "SequenceFiles.h"

#include "FramePattern.h"
#include "NumberParsing.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace qprender {

namespace fs = std::filesystem;

bool findSequenceStart(const std::string& pattern, uint64_t* first, std::string* error)
{
    const fs::path path(pattern);
    const auto names = parseFramePattern(path.filename().string());
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code failure;
    if (!names || !fs::is_directory(folder, failure)) {
        *error = "no such file: " + pattern + (names ? " (the folder " + folder.string() + " does not exist)" : "");
        return false;
    }
    std::vector<uint64_t> numbers;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        const std::string name = entry.path().filename().string();
        if (!names->matches(name) || !entry.is_regular_file(failure))
            continue;
        const auto number = parseWholeNumber(std::string_view(name).substr(
            names->prefix.size(), name.size() - names->prefix.size() - names->suffix.size()));
        // "%04d" names frame 7 "0007" only: "00007" is another file ffmpeg would not read.
        if (number && names->fileName(*number) == name)
            numbers.push_back(*number);
    }
    if (numbers.empty()) {
        *error = "no such file: " + pattern + " (no frame of the sequence is in " + folder.string() + ")";
        return false;
    }
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i] != numbers[i - 1] + 1) {
            *error = "the sequence " + pattern + " has a gap: " + names->fileName(numbers[i - 1] + 1)
                + " is missing, and ffmpeg would stop before it; number the frames without gaps";
            return false;
        }
    }
    // ffmpeg counts frame numbers in an int.
    if (numbers.back() > 2147483647u) {
        *error = "the sequence " + pattern + " numbers its frames beyond 2147483647, which ffmpeg cannot read";
        return false;
    }
    *first = numbers.front();
    return true;
}

}  // namespace qprender

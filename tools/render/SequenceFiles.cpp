/*
 * Checks a numbered sequence on disk before it is decoded, and finds its first number.
 * findSequenceStart collects the numbers of the files that the pattern itself would name, sorts
 * them and demands an unbroken run; only then does it look into each frame through frameDamage,
 * the costly part. A failed check sets the message and returns false, and *first is written on
 * success alone. Frames of differing sizes are no failure and only fill the note.
 */
#include "SequenceFiles.h"

#include "FileNames.h"
#include "FramePattern.h"
#include "NumberParsing.h"
#include "PngChunks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qprender {

namespace fs = std::filesystem;

namespace {

// Empty when the frame can be read through; otherwise why not. A PNG's size too (0x0 otherwise).
std::string frameDamage(const fs::path& path, uint32_t* width, uint32_t* height)
{
    // A PNG is gone through chunk by chunk. A file of another format only has its size looked up
    // and is opened once, which says nothing about its content, and its width and height stay as
    // the caller set them.
    if (lowerExtension(path) == "png") {
        const PngChunks chunks = readPngChunks(path.string());
        *width = chunks.width;
        *height = chunks.height;
        return chunks.damage;
    }
    std::error_code failure;
    const uint64_t size = fs::file_size(path, failure);
    if (failure)
        return failure.message();
    if (size == 0)
        return "it is empty";
    // A file can have a size and still refuse to be read, for lack of permission for instance;
    // opening it shows that.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    std::fclose(file);
    return {};
}

}  // namespace

bool findSequenceStart(const std::string& pattern, uint64_t* first, std::string* error, std::string* note)
{
    const fs::path path(pattern);
    const auto names = parseFramePattern(path.filename().string());
    // A bare "%04d.png" has no parent path, and an empty path would not pass as a folder below.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code failure;
    if (!names || !fs::is_directory(folder, failure)) {
        *error = "no such file: " + pattern + (names ? " (the folder " + folder.string() + " does not exist)" : "");
        return false;
    }
    std::vector<uint64_t> numbers;
    // With an error code given, a folder that cannot be opened yields an empty loop instead of an
    // exception, and so ends in the message about no frames.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        const std::string name = entry.path().filename().string();
        // A subfolder that bears a frame's name is not counted, so its number is treated as
        // missing.
        if (!names->matches(name) || !entry.is_regular_file(failure))
            continue;
        // Cuts out what lies between prefix and suffix: "take_0007.png" has 13 characters, less 5
        // for "take_" and 4 for ".png", which leaves "0007".
        const auto number = parseWholeNumber(std::string_view(name).substr(
            names->prefix.size(), name.size() - names->prefix.size() - names->suffix.size()));
        // "%04d" names frame 7 "0007" only: "00007" is another file ffmpeg would not read.
        if (number && names->fileName(*number) == name)
            numbers.push_back(*number);
    }
    if (numbers.empty()) {
        *error = "no such file: " + pattern + " (no frame of the sequence is in " + folder.string() + ")";
        if (fs::exists(path, failure))
            *error = "the input " + pattern + " is read as a numbered sequence (" + path.filename().string()
                + " stands for 0000, 0001, ...), and " + folder.string()
                + " holds none of its frames; a file of this very name is there: rename it (without %) to "
                  "read it as one picture or clip";
        return false;
    }
    // A folder is listed in no particular order. The gap check compares neighbours, and the first
    // and last numbers are taken from the ends, so all of them need this sort.
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 1; i < numbers.size(); ++i) {
        // For 3, 4 and 6 the message names frame 5, the first one missing; later gaps are not
        // listed.
        if (numbers[i] != numbers[i - 1] + 1) {
            *error = "the sequence " + pattern + " has a gap: " + names->fileName(numbers[i - 1] + 1)
                + " is missing, and ffmpeg would stop before it; number the frames without gaps";
            return false;
        }
    }
    // ffmpeg skips a frame it cannot decode, and every later frame would move up in its place.
    uint32_t firstWidth = 0, firstHeight = 0;
    for (const uint64_t number : numbers) {
        const fs::path frame = folder / names->fileName(number);
        uint32_t width = 0, height = 0;
        if (const std::string damage = frameDamage(frame, &width, &height); !damage.empty()) {
            *error = "frame " + frame.string() + " of the sequence cannot be read: " + damage;
            return false;
        }
        // The first frame sets the size that the others are held against. Once the note is filled
        // it is no longer empty, so just one differing frame is named. Formats other than PNG
        // report 0x0 throughout and never differ.
        if (number == numbers.front()) {
            firstWidth = width;
            firstHeight = height;
        } else if (note && note->empty() && (width != firstWidth || height != firstHeight)) {
            // ffmpeg stretches each such frame to the first one's size without a word.
            *note = "the frames of " + pattern + " are not all of one size: " + frame.filename().string() + " is "
                + std::to_string(width) + "x" + std::to_string(height) + ", the first "
                + std::to_string(firstWidth) + "x" + std::to_string(firstHeight)
                + "; every frame is stretched to the size of the render";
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

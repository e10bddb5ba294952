/*
 * Finds the lowest number of a numbered sequence from the folder's own listing, and refuses the
 * sequence unless its numbers form an unbroken run of usable files. findSequenceStart() turns the
 * matching names into numbers, sorts them, looks for gaps, then hands each file to frameDamage(),
 * which passes .png files on to pngDamage(). *first is written only once every check has passed.
 */
#include "SequenceFiles.h"

#include "FileNames.h"
#include "FramePattern.h"
#include "NumberParsing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qprender {

namespace fs = std::filesystem;

namespace {

uint32_t bigEndian32(const unsigned char* bytes)
{
    // Widened before the shift: a first byte of 0x80 or more would not fit an int once moved up by
    // 24 bits. Bytes 0, 0, 1, 2 give 258.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// Why a PNG file is not whole: its signature, then each chunk's length, up to IEND, within the
// file's size. Reads the chunk headers only, so a long sequence costs little. Empty when whole.
std::string pngDamage(std::FILE* file, uint64_t size)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char header[8];
    if (std::fread(header, 1, 8, file) != 8 || std::memcmp(header, kSignature, 8) != 0)
        return "it is not a PNG file";
    uint64_t at = 8;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so the smallest
    // takes 12 bytes. A first chunk at 8 with 13 bytes of data puts the next one at 8 + 12 + 13 =
    // 33.
    while (at + 12 <= size) {
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8)
            return "it cannot be read to its end";
        const uint64_t next = at + 12 + bigEndian32(header);
        // Tested before the type, so that an IEND whose checksum is cut off does not count as the
        // end. The sum is in 64 bits, where even the largest length cannot wrap round.
        if (next > size)
            break;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return {};
        at = next;
    }
    return "it is cut short (no end of image)";
}

// Empty when the frame can be read through; otherwise why not.
std::string frameDamage(const fs::path& path)
{
    std::error_code failure;
    const uint64_t size = fs::file_size(path, failure);
    if (failure)
        return failure.message();
    if (size == 0)
        return "it is empty";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    // Files of other formats are only tested for a size above 0 and for opening.
    const std::string damage = lowerExtension(path) == "png" ? pngDamage(file, size) : std::string();
    std::fclose(file);
    return damage;
}

}  // namespace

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
        // The digits are what stands between prefix and suffix: in take_0012.png, with take_ and
        // .png around them, 13 - 5 - 4 = 4 characters, 0012.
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
    // A folder is listed in no set order, while the gap check, front() and back() need rising
    // numbers. No number comes twice, since only one spelling of each was let in.
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i] != numbers[i - 1] + 1) {
            *error = "the sequence " + pattern + " has a gap: " + names->fileName(numbers[i - 1] + 1)
                + " is missing, and ffmpeg would stop before it; number the frames without gaps";
            return false;
        }
    }
    // ffmpeg skips a frame it cannot decode, and every later frame would move up in its place.
    for (const uint64_t number : numbers) {
        const fs::path frame = folder / names->fileName(number);
        if (const std::string damage = frameDamage(frame); !damage.empty()) {
            *error = "frame " + frame.string() + " of the sequence cannot be read: " + damage;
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

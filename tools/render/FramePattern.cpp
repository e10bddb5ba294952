/*
 * Splits a numbered file name around its one conversion into a literal prefix, a digit count and a
 * literal suffix, then uses these parts to build the name of a frame or to test whether a name
 * belongs to the sequence. The path for ffmpeg is put together separately, from a folder and the
 * unparsed pattern.
 */
#include "FramePattern.h"

#include <cstdio>

namespace qprender {

std::optional<FramePattern> parseFramePattern(const std::string& fileName)
{
    FramePattern pattern;
    bool seenNumber = false;
    // Plain characters go to the prefix until the number is found, then to the suffix:
    // "shot_%04d.png" gives "shot_", 4 and ".png".
    std::string* literal = &pattern.prefix;
    for (size_t i = 0; i < fileName.size(); ++i) {
        if (fileName[i] != '%') {
            *literal += fileName[i];
            continue;
        }
        if (i + 1 < fileName.size() && fileName[i + 1] == '%') {
            *literal += '%';
            ++i;
            continue;
        }
        // "%d" or "%0Nd" / "%Nd" with N of one or two digits.
        size_t j = i + 1;
        unsigned digits = 0;
        // The limit on j keeps `digits` below 1000, so it cannot overflow before the check below.
        while (j < fileName.size() && fileName[j] >= '0' && fileName[j] <= '9' && j - i <= 3)
            digits = digits * 10 + static_cast<unsigned>(fileName[j++] - '0');
        if (seenNumber || j >= fileName.size() || fileName[j] != 'd' || digits > 18)
            return std::nullopt;
        pattern.digits = digits;
        seenNumber = true;
        literal = &pattern.suffix;
        i = j;
    }
    if (!seenNumber)
        return std::nullopt;
    return pattern;
}

bool looksLikeFramePattern(const std::string& fileName)
{
    for (size_t i = 0; i < fileName.size(); ++i) {
        if (fileName[i] != '%')
            continue;
        if (i + 1 < fileName.size() && fileName[i + 1] == '%') {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

std::string sequencePath(const std::string& folder, const std::string& filePattern)
{
    std::string path;
    for (char c : folder)
        path += c == '%' ? std::string("%%") : std::string(1, c);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + filePattern;
}

std::string FramePattern::fileName(unsigned long long number) const
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llu", static_cast<int>(digits), number);
    return prefix + text + suffix;
}

bool FramePattern::matches(const std::string& name) const
{
    // The + 1 demands at least one digit, and testing the size first keeps the subtraction for the
    // suffix from wrapping.
    if (name.size() < prefix.size() + suffix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const size_t numberLength = name.size() - prefix.size() - suffix.size();
    // Longer numbers pass, as fileName() does not cut them: "%04d" also matches 12345.
    if (numberLength < digits)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + numberLength; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

}  // namespace qprender

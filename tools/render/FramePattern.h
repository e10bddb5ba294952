// Numbered file names in ffmpeg's image-sequence form: one "%d" or "%0Nd" (zero-padded to N
// digits) in the file name, "%%" for a literal percent sign. Anything else with '%' is refused,
// so that ffmpeg never reads a name differently from this tool.
#pragma once

#include <optional>
#include <string>

namespace qprender {

struct FramePattern {
    std::string prefix;  // literal text before the number ("%%" already turned into '%')
    std::string suffix;  // literal text after it
    unsigned digits = 0;  // minimum digits, zero-padded; 0 for plain "%d"

    // The file name of frame `number`.
    std::string fileName(unsigned long long number) const;
    // Whether `name` is a file name of this sequence (any frame number).
    bool matches(const std::string& name) const;
};

// The pattern of a file name (no folder part), or nothing when it has no valid single conversion.
std::optional<FramePattern> parseFramePattern(const std::string& fileName);

// True when the name contains any '%' conversion other than "%%", valid or not.
bool looksLikeFramePattern(const std::string& fileName);

// A sequence's folder and file pattern as ffmpeg reads it: ffmpeg reads '%' anywhere in the
// path, so a '%' in a folder name is doubled to stay a plain character.
std::string sequencePath(const std::string& folder, const std::string& filePattern);

}  // namespace qprender

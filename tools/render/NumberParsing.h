// Numbers as the command line and ffprobe give them, read whole: no sign, spaces, units or
// trailing text are taken, and nothing that is not finite. Shared by the render and benchmark
// tools so that both refuse the same malformed values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qprender {

// "12" but not "+12", "1.0", "12 " or "".
std::optional<uint64_t> parseWholeNumber(std::string_view text);
// "1.5", "-2", "1e3" but not "0.5x", "", "nan" or "inf".
std::optional<double> parseFiniteNumber(std::string_view text);

struct PictureSize {
    uint32_t width = 0, height = 0;
};
// "WIDTHxHEIGHT" (also 'X' or '×'), each side from minSide to maxSide.
std::optional<PictureSize> parsePictureSize(std::string_view text, uint32_t minSide, uint32_t maxSide);

}  // namespace qprender

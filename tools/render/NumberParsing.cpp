/*
 * Reads numbers with std::from_chars and accepts one only if the conversion used up the whole
 * text. parsePictureSize splits its text at the separator and sends both halves through
 * parseWholeNumber, so sides obey the same strictness.
 */
#include "NumberParsing.h"

#include <charconv>
#include <cmath>

namespace qprender {

std::optional<uint64_t> parseWholeNumber(std::string_view text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "12 " stops at the space, so stop falls short of end; a number beyond 64 bits sets error.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseFiniteNumber(std::string_view text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<PictureSize> parsePictureSize(std::string_view text, uint32_t minSide, uint32_t maxSide)
{
    size_t separator = text.find_first_of("xX");
    size_t separatorLength = 1;
    if (separator == std::string_view::npos) {
        // '×' takes several bytes in UTF-8, so it is searched as a string and its full length is
        // skipped.
        separator = text.find("×");
        separatorLength = std::string_view("×").size();
    }
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto side = [&](std::string_view part) -> std::optional<uint32_t> {
        const auto value = parseWholeNumber(part);
        if (!value || *value < minSide || *value > maxSide)
            return std::nullopt;
        return static_cast<uint32_t>(*value);
    };
    const auto width = side(text.substr(0, separator));
    // "1x2x3" leaves "2x3" here, which parseWholeNumber refuses.
    const auto height = side(text.substr(separator + separatorLength));
    if (!width || !height)
        return std::nullopt;
    return PictureSize{*width, *height};
}

}  // namespace qprender

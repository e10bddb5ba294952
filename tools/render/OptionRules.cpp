/*
 * Checks the option values that both tools take, and either fills the caller's variable or returns
 * a message quoting the refused text. The text is read as numbers first, then the range is tested,
 * and the result is written last, so a refusal leaves the caller's variable as it was. A size has
 * to pass ffmpeg's limits before the plugin's shape limit is looked at.
 */
#include "OptionRules.h"

#include "NumberParsing.h"

namespace qprender {

namespace {

constexpr uint64_t kMaxFrames = 10000000;
constexpr double kMinBpm = 1.0, kMaxBpm = 1000.0;

}  // namespace

// These texts repeat the limits by hand: the constants above, those in OptionRules.h, and the 3
// and 1000 in checkPlateFramesOption. Change number and text together.
const char* const kFramesRangeText = "1 to 10000000";
const char* const kBpmRangeText = "1 to 1000";
const char* const kSizeRangeText
    = "each side 1 to 16384, at most 16384x8192 pixels in all and at most 34 times as tall as wide";
const char* const kPlateFramesRangeText = "3 to 1000";

std::string checkFramesOption(const std::string& text, uint64_t* frames)
{
    const auto value = parseWholeNumber(text);
    if (!value || *value < 1 || *value > kMaxFrames)
        return "--frames takes a whole number from " + std::string(kFramesRangeText) + ", not \"" + text + "\"";
    *frames = *value;
    return {};
}

std::string checkBpmOption(const std::string& text, double* bpm)
{
    // parseFiniteNumber takes no NaN and no infinity.
    const auto value = parseFiniteNumber(text);
    if (!value || *value < kMinBpm || *value > kMaxBpm)
        return "--bpm takes a tempo from " + std::string(kBpmRangeText) + " beats a minute, not \"" + text + "\"";
    *bpm = *value;
    return {};
}

// The sides are bounded before they are multiplied, so the product cannot overflow. Both tests are
// needed: 16384x16384 passes on each side but has twice the pixels allowed.
bool pictureSizeFits(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide
        && width * height <= kMaxPicturePixels;
}

// Multiplying avoids the rounding of a division: 10x340 fits, 10x341 does not.
bool pictureShapeFits(uint64_t width, uint64_t height) { return height <= kMaxTallness * width; }

std::string pictureShapeProblem(uint64_t width, uint64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height) + " is more than " + std::to_string(kMaxTallness)
        + " times as tall as wide: the plugin's analysis fields are 480 pixels wide and keep the picture's "
          "shape, and GL holds none taller than 16384";
}

std::string checkSizeOption(const std::string& text, uint32_t* width, uint32_t* height)
{
    const auto size = parsePictureSize(text, 1, kMaxPictureSide);
    if (!size || !pictureSizeFits(size->width, size->height))
        return "--size takes WIDTHxHEIGHT, " + std::string(kSizeRangeText) + " (for example 384x288), not \"" + text
            + "\"";
    if (!pictureShapeFits(size->width, size->height))
        return "--size " + pictureShapeProblem(size->width, size->height);
    *width = size->width;
    *height = size->height;
    return {};
}

std::string checkPlateFramesOption(const std::string& text, uint32_t* frames)
{
    const auto value = parseWholeNumber(text);
    if (!value || *value < 3 || *value > 1000)
        return "--plate-frames takes a whole number from " + std::string(kPlateFramesRangeText) + ", not \"" + text
            + "\"";
    *frames = static_cast<uint32_t>(*value);
    return {};
}

}  // namespace qprender

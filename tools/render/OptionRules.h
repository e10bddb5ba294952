// The rules of the options qp-render and qp-preview share (--frames, --bpm, --size,
// --plate-frames): one range and one message for both tools, and the same words in their help.
#pragma once

#include <cstdint>
#include <string>

namespace qprender {

// Beyond this ffmpeg refuses a picture ((w + 128) * (h + 128) must stay below 2^28), which it
// would only say after the first frame was rendered.
constexpr uint32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPicturePixels = 16384ull * 8192ull;

// Each returns an empty text and sets the value, or the message that names the rule.
std::string checkFramesOption(const std::string& text, uint64_t* frames);
std::string checkBpmOption(const std::string& text, double* bpm);
std::string checkSizeOption(const std::string& text, uint32_t* width, uint32_t* height);
std::string checkPlateFramesOption(const std::string& text, uint32_t* frames);

// Whether a picture of this size is within what ffmpeg takes.
bool pictureSizeFits(uint64_t width, uint64_t height);

// The plugin's analysis fields are 480 pixels wide and keep the picture's shape, so a picture
// more than 34 times as tall as wide would need a field taller than the 16384 texels every
// GL 4.5 context holds; the plugin would refuse its first frame. Wide shapes have no such limit.
constexpr uint64_t kMaxTallness = 34;
bool pictureShapeFits(uint64_t width, uint64_t height);
// "the picture is 1x100, more than 34 times as tall as it is wide, which the plugin cannot analyse"
std::string pictureShapeProblem(uint64_t width, uint64_t height);

// The ranges as the help gives them ("1 to 10000000").
extern const char* const kFramesRangeText;
extern const char* const kBpmRangeText;
extern const char* const kSizeRangeText;
extern const char* const kPlateFramesRangeText;

}  // namespace qprender

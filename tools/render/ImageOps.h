// RGBA8 pictures between the decoder, the plugin and the encoder. Files carry straight alpha with
// the top row first; the plugin takes and gives premultiplied alpha with the bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qprender {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes

    size_t byteCount() const { return static_cast<size_t>(width) * height * 4; }
};

// colour = round(colour * alpha / 255).
void premultiply(std::vector<uint8_t>& rgba);
// colour = min(255, round(colour * 255 / alpha)); a pixel of alpha 0 becomes black.
void unpremultiply(std::vector<uint8_t>& rgba);
// Swaps the rows top to bottom (4 bytes per pixel).
void flipRows(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
// True when every pixel's alpha is 255.
bool isOpaque(const std::vector<uint8_t>& rgba);
// A premultiplied picture over black is its colour channels: RGB24 for the video encoder.
std::vector<uint8_t> premultipliedOverBlack(const std::vector<uint8_t>& rgba);

}  // namespace qprender

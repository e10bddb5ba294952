// Small pictures for the guide: a render shrunk over a backdrop, and a row of them as one strip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpguide {

// 8-bit RGB, rows top first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Reads a PNG with straight alpha and lays it over `backdrop` (RGB): transparent parts of a
// render show as the page the guide is read on would. False with *error on a bad file.
bool loadOverBackdrop(const std::string& path, const uint8_t backdrop[3], RgbImage* image, std::string* error);

// Shrinks by averaging the source pixels each target pixel covers (area weights), which keeps
// thin outlines and fine grain from aliasing into noise.
RgbImage shrink(const RgbImage& source, int width, int height);

// The images side by side, `gap` pixels of `background` between them and around; all must
// have one size. At most `columns` in a row (0: all in one): the rest wraps onto further rows,
// left-aligned, so that large pictures still fit the width of a page.
RgbImage strip(const std::vector<RgbImage>& images, int gap, const uint8_t background[3], int columns = 0);

// JPEG at the given quality (1..100); false when it cannot be written.
bool writeJpeg(const std::string& path, const RgbImage& image, int quality);

}  // namespace qpguide

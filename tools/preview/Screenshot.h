// PNG files of what the preview shows: the plugin's output (straight alpha, top row first, as
// qp-render writes its PNGs, through the same ffmpeg encoder) and the whole window.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qppreview {

// rgba: width x height straight-alpha pixels, top row first.
bool writePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
    std::string* error);

// The window's back buffer (what the next swap shows), opaque, top row first. Call after the
// frame is drawn and before the swap.
std::vector<uint8_t> readWindowPixels(uint32_t width, uint32_t height);

}  // namespace qppreview

// Pixels of what the preview shows for its screenshots: the whole window. (The files are written
// by qp-render's PNG writer, PngFile.h, as qp-render writes its PNGs.)
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace qppreview {

// The window's back buffer (what the next swap shows), opaque, top row first. Call after the
// frame is drawn and before the swap.
std::vector<uint8_t> readWindowPixels(uint32_t width, uint32_t height);

}  // namespace qppreview

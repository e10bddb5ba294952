// The benchmark's input pictures: a figure walking across a coloured, textured background,
// as premultiplied RGBA8, bottom row first (as a GL texture holds it). Keyed, the background
// is transparent, as a keyer in the host hands it over; unkeyed, everything is opaque.
#pragma once

#include <cstdint>
#include <vector>

namespace qpbench {

// Frame `frameIndex` of the walk at 60 frames per second: the figure crosses a quarter of the
// width to each side of the centre and back every two seconds.
void drawSubjectFrame(uint32_t width, uint32_t height, uint32_t frameIndex, bool keyed, std::vector<uint8_t>* pixels);

}  // namespace qpbench

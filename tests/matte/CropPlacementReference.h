// The CPU counterpart of the crops' placement (matte/CropPlacement), from its description: the
// occupancy grid of the last frame's evidence, then the tracking slots kept, released or opened
// in turn and the visiting crop, each crop (left, top, right, bottom) in the frame's 0..1.
#pragma once

#include <array>
#include <vector>

namespace qp::test {

using Crop = std::array<float, 4>;

struct OccupancyCell {
    float share = 0.0f;      // of the cell's texels that count as someone
    float top = 1.0f;        // the top of those texels, in the frame's 0..1 from the top
    float bottom = 0.0f;     // their bottom
    float meanX = 0.0f;      // their mean x (the cell's centre where none)
};

// The evidence, each width × height texels, row 0 at the top: the steadied matte, how far each
// texel moved, and the crops' findings.
struct PlacementEvidence {
    int width = 0, height = 0;
    std::vector<float> steadied, moved, found;
};

// kGridColumns × kGridRows cells, row by row from the top left.
std::vector<OccupancyCell> occupancyGrid(const PlacementEvidence& evidence);

// Every picture's crop (kPictures): the frame, the tracking slots, the visiting crop.
std::vector<Crop> placeCrops(const std::vector<OccupancyCell>& grid, const std::vector<Crop>& previous,
    const Crop& visit, bool freshStart);

}  // namespace qp::test

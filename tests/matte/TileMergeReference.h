// The CPU counterpart of merging the mattes of the frame and its tiles (matte/MatteTiles):
// at each texel of the frame's matte, the frame's own matte (channel 0) and the largest of the
// tiles' (channel 1, 0 where none counts), the second largest (channel 2: where two tiles
// agree), and the largest of the tiles at least confirmingFrom of the frame tall, the last tile
// (the visiting crop) left out (channel 3): where a tile covers the texel's centre, its matte at
// the same point of the frame where that is floor or more; a tile that calls more than maxShare
// of itself a person (its matte at 0.5 or more) is left out. Each matte is read bilinearly
// within itself, its edge texels repeated.
#pragma once

#include "ReferenceNetwork.h"

#include <array>
#include <vector>

namespace qp::test {

// mattes: one channel each, row 0 at the top, all of one size; crops (left, top, right, bottom)
// in 0..1 of the frame from its top left, the first the whole frame.
ReferenceTensor mergeTileMattes(const std::vector<ReferenceTensor>& mattes,
    const std::vector<std::array<float, 4>>& crops, float maxShare, float floor, float confirmingFrom);

}  // namespace qp::test

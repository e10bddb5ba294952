// The CPU counterpart of what an instance keeps of its matte from frame to frame
// (matte/MatteRefinement), per texel of the matte's grid:
// - how much a texel moved: its picture's largest channel change since the last frame, still up
//   to stillBelow, moving from movingAbove, smoothly in between;
// - where the picture has moved lately: 1 where it moved, fading by motionFade a frame;
// - the new matte: the frame's, and the tiles' as far as the picture moved lately anywhere within
//   motionReach texels (a square), or wholly where the last steadied matte was 0.5 or more;
// - the steadied matte: the new matte, blended with the last steadied one keeping hold of it as
//   far as the texel is still.
// A fresh history (no previous) keeps nothing and knows of no motion.
#pragma once

#include "ReferenceNetwork.h"

namespace qp::test {

struct MatteHistory {
    ReferenceTensor picture;  // three channels
    ReferenceTensor matte;  // one: the steadied matte
    ReferenceTensor motion;  // one: where the picture has moved lately
};

struct MatteHistorySettings {
    double stillBelow = 0.0, movingAbove = 0.0;
    double hold = 0.0, motionFade = 0.0;
    int motionReach = 0;
};

// picture: three channels; mattes: two (the frame's, the tiles'), of the same size, row 0 at the top.
MatteHistory nextMatteHistory(const MatteHistory* previous, const ReferenceTensor& picture,
    const ReferenceTensor& mattes, const MatteHistorySettings& settings);

}  // namespace qp::test

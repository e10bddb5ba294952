// The CPU counterpart of what an instance keeps of its matte from frame to frame
// (matte/MatteRefinement), per texel of the matte's grid:
// - how much a texel moved: its picture's largest channel change since the last frame, still up
//   to stillBelow, moving from movingAbove, smoothly in between;
// - where the picture has moved lately: 1 where it moved, fading by motionFade a frame;
// - where someone was confirmed lately: 1 where the frame's matte is 0.5 or more, or the second
//   largest of the crops' (two crops agree) where the tall crops' is too, someone was
//   confirmed there in the last frame (0.5 or more), or the picture moved lately (its memory of
//   motion above agreedWhereMovedAbove here, or in the last frame at any fourth texel within
//   agreedWithin, a square), or the crops' where the texel moves by one
//   half or more; where the tall crops' is 0.5 or more, the largest of the last frame's within confirmedReach
//   texels (a square) taken on, so that a confirmation spreads through what the crops find;
//   fading by confirmedFade a frame;
// - the new matte: the frame's, and the crops' as far as the picture moved lately anywhere within
//   motionReach texels (a square), or wholly where someone was confirmed lately (0.5 or more);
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
    ReferenceTensor confirmed;  // one: where someone was confirmed lately
};

struct MatteHistorySettings {
    double stillBelow = 0.0, movingAbove = 0.0;
    double hold = 0.0, motionFade = 0.0;
    int motionReach = 0;
    double confirmedFade = 0.0;
    int confirmedReach = 0;
    double agreedWhereMovedAbove = 0.0;
    int agreedWithin = 0;
};

// picture: three channels; mattes: four (the frame's, the crops' largest and second largest, the
// tall crops' largest), of
// the same size, row 0 at the top.
MatteHistory nextMatteHistory(const MatteHistory* previous, const ReferenceTensor& picture,
    const ReferenceTensor& mattes, const MatteHistorySettings& settings);

}  // namespace qp::test

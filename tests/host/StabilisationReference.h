// A CPU model of the two passes of the stab stage at input resolution, written from their
// definitions: the alpha stabilisation (alpha follows the input by at least amin per frame,
// colour is kept under a nearly transparent pixel) and the motion reveal (a cluster of changed
// pixels between consecutive stabilised frames, with a fading trail). Both targets are RGBA8.
#pragma once

#include "tests/host/MaskFieldReference.h"

namespace stabref {

using maskref::ExpectedField;
using maskref::Texture;

// 1 − (0.9 × edgeSmooth)^(fieldDeltaTime × 60): how much of an alpha change is taken at least.
double alphaFollowRate(double edgeSmooth, double fieldDeltaTime);

// The stabilised input at width × height from the host input texture (sampled over the whole
// texture) and the previous stabilised input; warm false takes the input's alpha as it is.
ExpectedField stabilise(const Texture& input, const Texture& previous, int width, int height, double amin,
                        bool warm);

// "thr" for a "Motion_Sens" value: the change of luminance (or 0.8 × alpha) that counts.
double revealThreshold(double sensitivity);

// The reveal field from the newest and previous stabilised inputs and the previous reveal field,
// all of one size: (trail, raw motion, 0, 1).
ExpectedField reveal(const Texture& current, const Texture& previous, const Texture& history, double threshold,
                     double decay, bool warm);

}  // namespace stabref

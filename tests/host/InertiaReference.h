// A CPU model of the inertia look of the main pass, written from its definition: the nine-tap
// golden-angle mean of the spring displacement, taken once per frame at field resolution (the
// spread pass) or per output pixel, then limited to 0.02 and faded out below 0.005.
#pragma once

#include "tests/host/MaskFieldReference.h"

#include <array>

namespace inertiaref {

using maskref::ExpectedField;
using maskref::Field;
using Displacement = std::array<double, 2>;

// The nine-tap mean of the physics field's displacement (b, a) around uv; aspectYX (output
// height ÷ width) keeps the spiral circular on screen.
Displacement spiralMean(const Field& physics, double u, double v, double aspectYX);

// The spread pass: (mean displacement, 0, 1) per field texel, with its half-float margin.
ExpectedField spreadPass(const Field& physics, double aspectYX);

// What the main pass moves its coordinate by: the mean limited to length 0.02 and faded out
// between lengths 0.005 and 0.0015, so that a body at rest does not jitter.
Displacement limitedAndFaded(Displacement mean);

// Per output pixel: from the spread target sampled at uv, or from nine taps of the physics field.
Displacement fromSpreadTarget(const Field& spread, double u, double v);
Displacement fromNineTaps(const Field& physics, double u, double v, double aspectYX);

}  // namespace inertiaref

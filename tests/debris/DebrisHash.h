// The debris hash in single precision, step by step as the shader evaluates it: its result is
// the fraction of a product in the thousands, so any other rounding gives different numbers.
#pragma once

#include <cmath>

namespace debris_test {

inline float fract32(float x) { return x - std::floor(x); }

// h21 of (a × aScale, b × bScale) for constant scales. The GLSL compiler folds a constant
// factor of an argument into the hash's own constant (a × 0.7 × 123.34 is evaluated as
// a × 86.338, rounded once), so the reference rounds the same way.
inline float h21Scaled(float a, float aScale, float b, float bScale) {
    float px = fract32(aScale == 1.0f ? a * 123.34f : a * (aScale * 123.34f));
    float py = fract32(bScale == 1.0f ? b * 456.21f : b * (bScale * 456.21f));
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px = px + d;
    py = py + d;
    return fract32(px * py);
}

inline float h21(float a, float b) { return h21Scaled(a, 1.0f, b, 1.0f); }

}  // namespace debris_test

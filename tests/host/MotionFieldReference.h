// A CPU model of one step of the motion field, written from its definition: the luminance of the
// current input against the one stored last frame, a threshold set by the sensitivity, and a
// trail that spreads into its neighbours and fades. Held against GPU read-back one frame at a
// time, with the GPU's own previous field as history.
#pragma once

#include "tests/host/MaskFieldReference.h"

namespace motionref {

using maskref::ExpectedField;
using maskref::Field;
using maskref::ImageCorner;
using maskref::Texture;

struct MotionSettings {
    double sensitivity = 0.6;  // "Motion_Sens"
    double decay = 0.92;       // "Motion_Decay", per frame at 60 frames per second
};

// thr = mix(0.14, 0.012, sensitivity): the smallest luminance change that counts.
double threshold(double sensitivity);
// The trail's fade for one step: decay clamped to [0, 0.999], to the power fieldDeltaTime × 60.
double decayPerStep(double decay, double fieldDeltaTime);

// (history, raw motion, luminance, 1) per field texel, with the half-float rounding of the
// target as margin. previous: last frame's motion field; warm false forces raw motion to 0.
ExpectedField motionPass(const Texture& input, ImageCorner maxUV, const Field& previous, const MotionSettings& settings,
                 double fieldDeltaTime, bool warm);

}  // namespace motionref

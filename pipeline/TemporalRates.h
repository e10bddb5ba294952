// Rates given per frame at 60 frames per second, turned into the step of this frame as
// pow(rate, field delta time × 60), so that their effect per second does not depend on the
// frame rate.
#pragma once

namespace fx {

// How much of the new value a smoothed channel takes at least: 1 − (0.9 × smooth)^(dt × 60).
float alphaFollowRate(float edgeSmooth, float fieldDeltaTime);
// The same, but 1 (no smoothing) when Edge_Smooth is 0.001 or less: the mask field's rate.
float maskSmoothingRate(float edgeSmooth, float fieldDeltaTime);
// A trail's fade this step: decay clamped to [0, 0.999], to the power dt × 60.
float decayPerStep(float decayPerFrameAt60, float fieldDeltaTime);

}  // namespace fx

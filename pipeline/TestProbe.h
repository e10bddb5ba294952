// Test builds only: shows one intermediate target instead of the picture, so that tests
// can compare the analysis fields with their own reference computations.
#pragma once

#include "debris/DebrisState.h"
#include "framework/PassPrograms.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/StabilisationTargets.h"

#include <string_view>

namespace fx {

// Names: "maskField", "maskA", "motionField", "physField", "physVelocityField", "inertiaField",
// at input resolution "stabilisedInput", "revealField" (their current members), and the
// current debris state "debrisS0" .. "debrisS3" (96 × 1), "debrisAtlas" (384 × 256) and
// "debrisCanvas" (the effect image the composite last read, at render size; null when none),
// "matteCrops" (the person matte's crops of the frame, 1 × pictures; null when none).
// The target is copied into the bound framebuffer at (0, 0, its size); unknown names do nothing.
void copyProbedTarget(std::string_view name, FieldTargets& fields, StabilisationTargets& stab,
                      const DebrisState& debris, const ffglex::FFGLFBO* debrisCanvas,
                      const ffglex::FFGLFBO* matteCrops, PassPrograms& programs, const ffglex::FFGLScreenQuad& quad);

// "warmUp": the bound framebuffer's viewport cleared to (programs whose compile was started,
// passes first drawn, the features drawn: 1 the person matte, 2 debris, 4 the reveal; 1), this frame's.
constexpr float kPersonMatteDrawn = 1.0f;
constexpr float kDebrisDrawn = 2.0f;
constexpr float kRevealDrawn = 4.0f;
constexpr float kOwnFirstDrawsFrame = 8.0f;  // one of the instance's first frames: the input given back
void writeWarmUpProbe(float featuresDrawn);

}  // namespace fx

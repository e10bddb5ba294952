// Test builds only: shows one intermediate target instead of the picture, so that tests
// can compare the analysis fields with their own reference computations.
#pragma once

#include "framework/PassPrograms.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/StabilisationTargets.h"

#include <string_view>

namespace fx {

// Names: "maskField", "maskA", "motionField", "physField", "physVelocityField", "inertiaField",
// and at input resolution "stabilisedInput", "revealField" (their current members).
// The target is copied into the bound framebuffer at (0, 0, its size); unknown names do nothing.
void copyProbedTarget(std::string_view name, FieldTargets& fields, StabilisationTargets& stab,
                      PassPrograms& programs, const ffglex::FFGLScreenQuad& quad);

}  // namespace fx

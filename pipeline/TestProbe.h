// Test builds only: shows one intermediate target instead of the picture, so that tests
// can compare the analysis fields with their own reference computations.
#pragma once

#include "framework/PassPrograms.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "pipeline/FieldTargets.h"

#include <string_view>

namespace fx {

// Names: "maskField", "maskA", "motionField", "physField", "physVelocityField", "inertiaField".
// The target is copied into the bound framebuffer at (0, 0, its size); unknown names do nothing.
void copyProbedTarget(std::string_view name, FieldTargets& fields, PassPrograms& programs,
                      const ffglex::FFGLScreenQuad& quad);

}  // namespace fx

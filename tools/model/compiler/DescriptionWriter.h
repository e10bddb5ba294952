// Writes the lowered network, its passes and their targets as C++ source defining fx::matte::personMatteNetwork()
// (matte/NetworkDescription.h). Floats are written as hexadecimal literals: exact, and the
// same bytes on every machine.
#pragma once

#include "NetworkLowering.h"
#include "PassLowering.h"
#include "TargetAllocation.h"

#include <ostream>

namespace qp::matte_compiler {

void writeDescription(const LoweredNetwork& network, const std::vector<LoweredPass>& passes, const TargetPlan& plan,
                      std::ostream& out);

}  // namespace qp::matte_compiler

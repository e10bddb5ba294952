// Writes the lowered network as C++ source defining fx::matte::personMatteNetwork()
// (matte/NetworkDescription.h). Floats are written as hexadecimal literals: exact, and the
// same bytes on every machine.
#pragma once

#include "NetworkLowering.h"

#include <ostream>

namespace qp::matte_compiler {

void writeDescription(const LoweredNetwork& network, std::ostream& out);

}  // namespace qp::matte_compiler

// How every program of the person matte is compiled: the shared pass vertex stage and the given
// fragment text. Test builds can make it fail through its real failure path, by name
// ("pass-program:NAME" in QP_FAULTS).
#pragma once

#include "host/ffgl/ffglex/FFGLShader.h"

#include <string>

namespace fx::matte {

bool compileMatteProgram(ffglex::FFGLShader& program, std::string fragment, const char* faultName);

}  // namespace fx::matte

// How every program of the person matte is compiled: the copies' vertex stage (with
// `vertexDefines`, e.g. PICTURE_CROPS for the network's passes) and the given fragment text. Test builds can make it fail through its real failure path, by name
// ("pass-program:NAME" in QP_FAULTS).
#pragma once

#include "host/ffgl/ffglex/FFGLShader.h"

#include <string>
#include <string_view>

namespace fx::matte {

bool compileMatteProgram(
    ffglex::FFGLShader& program, std::string fragment, const char* faultName, std::string_view vertexDefines = {});
// The texts compileMatteProgram compiles, for a compile made later (ProgramWarmUp).
std::string matteVertexText(std::string_view vertexDefines = {});
std::string matteFragmentText(std::string fragment, const char* faultName);

}  // namespace fx::matte

/*
 * Assembles the vertex and fragment texts of a matte program and compiles them, with the defines
 * placed after the version line and ahead of the shader body that may test them.
 */
#include "matte/MatteProgram.h"

#include "framework/FaultInjection.h"
#include "shaders/EmbeddedShaders.h"

namespace fx::matte {

std::string matteVertexText(std::string_view vertexDefines)
{
    // Every matte program may draw a batch's pictures as copies (drawPass).
    return "#version 410 core\n" + std::string(vertexDefines) + std::string(glsl::kPassCopiesVertex);
}

std::string matteFragmentText(std::string fragment, const char* faultName)
{
    // The #error directive makes the compile itself fail, so callers go through their ordinary
    // cleanup.
    if (faultInjected("pass-program", faultName))
        fragment += "\n#error injected failure\n";
    return fragment;
}

bool compileMatteProgram(ffglex::FFGLShader& program, std::string fragment, const char* faultName, std::string_view vertexDefines)
{
    return program.Compile(matteVertexText(vertexDefines), matteFragmentText(std::move(fragment), faultName));
}

}  // namespace fx::matte

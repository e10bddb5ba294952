#include "matte/MatteProgram.h"

#include "framework/FaultInjection.h"
#include "shaders/EmbeddedShaders.h"

namespace fx::matte {

bool compileMatteProgram(ffglex::FFGLShader& program, std::string fragment, const char* faultName, std::string_view vertexDefines)
{
    if (faultInjected("pass-program", faultName))
        fragment += "\n#error injected failure\n";
    // Every matte program may draw a batch's pictures as copies (drawPass).
    return program.Compile("#version 410 core\n" + std::string(vertexDefines) + std::string(glsl::kPassCopiesVertex), fragment);
}

}  // namespace fx::matte

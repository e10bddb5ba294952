// Compiles and links one GL program from vertex and fragment text.
#pragma once

#include <GL/glew.h>

#include <string_view>

namespace ffglex {

// Returns the linked program, or 0 after writing the compiler's or linker's log to the
// debugger output and the standard output. No shader object outlives the call.
GLuint compileAndLinkProgram(std::string_view vertexText, std::string_view fragmentText);

}  // namespace ffglex

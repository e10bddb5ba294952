// Compiles and links one GL program from vertex and fragment text, either waiting for the
// result or started now and finished later, so that a frame never waits for the compiler.
#pragma once

#include <GL/glew.h>

#include <string_view>

namespace ffglex {

// A program whose shaders were handed to the driver and whose link was requested, not yet
// checked. All three names are 0 when nothing could be created.
struct PendingProgram {
    GLuint program = 0;
    GLuint vertex = 0;
    GLuint fragment = 0;
    bool inBackground = false;  // the driver compiles in parallel: completion can be asked without waiting
};

// Returns the linked program, or 0 after writing the compiler's or linker's log to the
// debugger output and the standard output. No shader object outlives the call.
GLuint compileAndLinkProgram(std::string_view vertexText, std::string_view fragmentText);

// Hands both texts to the driver and requests the link without asking for any result.
PendingProgram startCompileAndLink(std::string_view vertexText, std::string_view fragmentText);
// True once the driver has finished; never waits where the driver compiles in parallel
// (GL_KHR_parallel_shader_compile or GL_ARB_parallel_shader_compile), elsewhere always true.
bool compileAndLinkDone(const PendingProgram& pending);
// The linked program or 0 (the log written as above); waits if the driver is not done. The
// shader objects are deleted and the record emptied.
GLuint finishCompileAndLink(PendingProgram& pending);

// Deletes an unfinished program and its shaders without waiting or reporting.
void discardCompileAndLink(PendingProgram& pending);

// Whether the current context's driver compiles shaders in parallel.
bool driverCompilesInParallel();

}  // namespace ffglex

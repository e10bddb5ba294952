// Finds the effect's main program at work and draws it again on its own.
//
// The bench exports its own glDrawArrays, which the loaded plugin calls instead of the GL
// library's; while capture is armed it notes the state of the one draw whose program is the
// main program (found by its uniforms): program, vertex array, the textures on units 0-15 and
// the viewport size. A replay binds exactly that state, with a framebuffer of the same size and
// format, and draws once more: the effect's shader with its real fields and uniforms and none
// of the framework's other passes. Every other draw is passed straight on.
#pragma once

#include <GL/glew.h>

#include <array>

namespace qpbench {

struct MainDrawState {
    bool valid = false;
    GLuint program = 0;
    GLuint vertexArray = 0;
    std::array<GLuint, 16> textures{};  // GL_TEXTURE_2D on each unit
    GLint width = 0, height = 0;       // the viewport the main pass drew
    GLenum mode = GL_TRIANGLES;
    GLint first = 0;
    GLsizei count = 0;
};

// Arms the capture for the next draws; the last main draw seen wins.
void armMainDrawCapture();
// Disarms it and answers what was seen (valid false when no main draw happened).
MainDrawState takeMainDrawCapture();

// Draws the captured state into `framebuffer` (same size as captured) and restores the
// bindings it changed. Returns false when the state is no longer drawable.
bool replayMainDraw(const MainDrawState& state, GLuint framebuffer);

}  // namespace qpbench

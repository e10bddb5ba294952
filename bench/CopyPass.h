// The floor of every frame: one full-screen pass that copies a texture, drawn by the bench
// itself at the output size. A frame that costs N copies is N times this floor.
#pragma once

#include <GL/glew.h>

namespace qpbench {

class CopyPass {
public:
    // Compiles the program and makes an empty vertex array (core profile needs one bound).
    bool create();
    void release();
    // Samples `texture` over the whole of `framebuffer`'s width x height.
    void draw(GLuint texture, GLuint framebuffer, GLsizei width, GLsizei height) const;

private:
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
};

}  // namespace qpbench

/*
 * Recognises a program by asking GL whether its linked vertex stage reads one particular uniform,
 * and answers false whenever that cannot be established.
 */
#include "EffectProgram.h"

namespace hostlib {

bool isEffectMainProgram(GLuint program)
{
    // Program interface queries are GL 4.3; without them nothing is recognised.
    if (program == 0 || !glIsProgram(program) || glGetProgramResourceIndex == nullptr ||
        glGetProgramResourceiv == nullptr)
        return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        return false;
    // Only active uniforms are listed, so one that is declared but never used is not found.
    const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, "maxUV");
    if (index == GL_INVALID_INDEX)
        return false;
    const GLenum property = GL_REFERENCED_BY_VERTEX_SHADER;
    GLint referenced = 0;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &referenced);
    return referenced != 0;
}

}  // namespace hostlib

#include "MaskDrawWatch.h"

namespace qpbench {
namespace {

bool armed = false;
bool matteDrawn = false;

}  // namespace

void armMaskDrawWatch()
{
    armed = true;
    matteDrawn = false;
}

bool takeMatteDrawn()
{
    armed = false;
    return matteDrawn;
}

void noteDrawForMaskWatch()
{
    if (!armed || matteDrawn)
        return;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program == 0)
        return;
    const GLuint name = static_cast<GLuint>(program);
    const GLint mode = glGetUniformLocation(name, "maskMode");
    const GLint sampler = glGetUniformLocation(name, "personMatte");
    if (mode < 0 || sampler < 0)
        return;
    GLfloat value = 0;
    glGetUniformfv(name, mode, &value);
    // Mode 3 with no texture on the matte's unit is no subject, not the matte.
    GLint unit = 0;
    glGetUniformiv(name, sampler, &unit);
    GLint active = GL_TEXTURE0, texture = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    GLint width = 0;
    if (texture != 0)
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glActiveTexture(static_cast<GLenum>(active));
    // The plugin binds a texture of a few texels that reads as no subject when it has no matte.
    matteDrawn = value > 2.5f && width > 8;
}

}  // namespace qpbench

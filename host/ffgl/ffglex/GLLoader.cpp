#include "host/ffgl/ffglex/GLLoader.h"

#include "host/ffgl/ffglex/GL11Functions.h"

#include <GL/glew.h>

namespace ffglex {

bool loadGLFunctions()
{
    if (!bindGL11Functions())
        return false;
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    // Debian's GLEW is built for GLX: on an EGL-only context glewInit() reports that it found
    // no X display, but only after it has loaded the core entry points. What matters is that
    // the functions we call are there.
    if (status != GLEW_OK && status != 4 /* GLEW_ERROR_NO_GLX_DISPLAY */)
        return false;
    return glGenFramebuffers && glBindFramebuffer && glCreateShader && glLinkProgram && glGenVertexArrays &&
           glBindVertexArray && glUniform1f && glActiveTexture && glBlendFuncSeparate && glGenQueries;
}

void drainGLErrors()
{
    // Bounded: a lost context may report errors forever.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace ffglex

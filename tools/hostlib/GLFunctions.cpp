// GLEW set-up for the host library's own GL calls (the plugin loads its own entry points).
#include "HeadlessGL.h"

#include <GL/glew.h>

namespace hostlib {

bool loadGLFunctions(std::string* error) {
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    bool loaded = status == GLEW_OK;
#ifndef _WIN32
    // Debian's GLEW reports "no GLX display" on an EGL context, after loading the GL entry points.
    if (status == GLEW_ERROR_NO_GLX_DISPLAY && glGenFramebuffers != nullptr) loaded = true;
#endif
    // glewInit may leave an error behind (it probes with legacy queries); it is not the plugin's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (!loaded) {
        if (error) *error = "glewInit failed with code " + std::to_string(status);
        return false;
    }

    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 4 || (major == 4 && minor < 1)) {
        if (error) *error = "OpenGL 4.1 needed, context offers " + std::to_string(major) + "." + std::to_string(minor);
        return false;
    }
    if (!glGenFramebuffers || !glCreateShader || !glGenVertexArrays || !glBindSampler || !glGetIntegeri_v) {
        if (error) *error = "GLEW did not load the OpenGL 4.1 core entry points";
        return false;
    }
    return true;
}

}  // namespace hostlib

/*
 * Asks EGL first, and GLX only when EGL has no context on this thread.
 */
#include "framework/CurrentGLContext.h"

#include <EGL/egl.h>
#include <GL/glx.h>

namespace fx {

void* currentGLContext()
{
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT)
        return egl;
    return reinterpret_cast<void*>(glXGetCurrentContext());
}

}  // namespace fx

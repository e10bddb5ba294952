/*
 * Reads the calling thread's current GL context from the window-system interface as a plain
 * pointer.
 */
#include "framework/CurrentGLContext.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <EGL/egl.h>
#include <GL/glx.h>
#endif

namespace fx {

void* currentGLContext()
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(wglGetCurrentContext());
#else
    // EGL is asked first; GLX answers only when EGL has no current context.
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT)
        return egl;
    return reinterpret_cast<void*>(glXGetCurrentContext());
#endif
}

}  // namespace fx

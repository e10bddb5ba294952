/*
 * Returns the calling thread's current WGL handle as an opaque pointer.
 */
#include "framework/CurrentGLContext.h"

#include <windows.h>

namespace fx {

void* currentGLContext()
{
    return reinterpret_cast<void*>(wglGetCurrentContext());
}

}  // namespace fx

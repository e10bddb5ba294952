// The GL context current on the calling thread, as an opaque key for process-wide caches.
#pragma once

namespace fx {

// WGL handle on Windows; the current EGL context on Linux, or the GLX one when the host uses GLX;
// the CGL context on macOS. nullptr when no context is current.
// One implementation per platform: CurrentGLContext_wgl.cpp, _egl.cpp, _cgl.cpp.
void* currentGLContext();

}  // namespace fx

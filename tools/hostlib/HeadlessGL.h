// One headless OpenGL 4.1+ core context, made the way a host's render thread has one.
// Linux: EGL surfaceless (HeadlessGL_egl.cpp). Windows: hidden window + WGL (HeadlessGL_wgl.cpp).
#pragma once

#include <memory>
#include <string>

namespace hostlib {

class HeadlessGLContext {
public:
    // The platform's handles (display, window, context). Each platform file defines it,
    // together with every member function below, the constructor and the destructor.
    struct Platform;

    // A 4.1 core context of its own, sharing objects with no other context. It is not
    // made current here. Returns null and fills *error (when given) on failure.
    static std::unique_ptr<HeadlessGLContext> create(std::string* error);

    // Makes this context current on the calling thread.
    bool makeCurrent();
    // Leaves the calling thread with no current context.
    static void clearCurrent();
    // EGLContext on Linux, HGLRC on Windows: what a plugin sees as "the current context".
    void* nativeHandle() const;

    // Destroys the context (clearing it first when it is current). No GL calls.
    ~HeadlessGLContext();

    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

private:
    explicit HeadlessGLContext(std::unique_ptr<Platform> platform);
    std::unique_ptr<Platform> platform_;
};

// Loads the GL entry points through GLEW for the current context (glewExperimental on).
// On Linux GLEW reports "no GLX display" on an EGL context after it has loaded the core
// entry points; that counts as success when they are there. Needs a current context.
bool loadGLFunctions(std::string* error);

}  // namespace hostlib

// Linux: an OpenGL core context on Mesa's surfaceless EGL platform (no window, no X server).
#include "HeadlessGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

namespace hostlib {

// The display is shared by the whole process and only borrowed here; the context belongs to this
// object, whose destructor destroys it.
struct HeadlessGLContext::Platform {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

// Call it right after the failing EGL call: eglGetError reports the thread's latest EGL call and
// resets the code. A null error drops the text, but the code is still consumed.
void setError(std::string* error, const std::string& message) {
    char code[32];
    std::snprintf(code, sizeof code, " (EGL error 0x%04X)", static_cast<unsigned>(eglGetError()));
    if (error) *error = message + code;
}

// EGL hands every caller the same display for the same platform, so it is opened once
// and never terminated: terminating it would pull the rug from under other contexts.
EGLDisplay surfacelessDisplay(std::string* error) {
    // The outcome of the single attempt is kept in these statics: after a failure, later callers
    // get the same stored message and no retry takes place.
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            failure = "eglGetPlatformDisplayEXT is not available";
            return;
        }
        EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (candidate == EGL_NO_DISPLAY) {
            setError(&failure, "no surfaceless EGL display");
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(candidate, &major, &minor)) {
            setError(&failure, "eglInitialize failed");
            return;
        }
        // Published only after eglInitialize succeeded, so EGL_NO_DISPLAY below means that some
        // step failed.
        display = candidate;
    });
    if (display == EGL_NO_DISPLAY && error) *error = failure;
    return display;
}

}  // namespace

HeadlessGLContext::HeadlessGLContext(std::unique_ptr<Platform> platform) : platform_(std::move(platform)) {}

HeadlessGLContext::~HeadlessGLContext() {
    if (!platform_ || platform_->context == EGL_NO_CONTEXT) return;
    // eglGetCurrentContext answers for the API bound on this thread, so OpenGL must be bound
    // before the comparison.
    eglBindAPI(EGL_OPENGL_API);
    if (eglGetCurrentContext() == platform_->context)
        eglMakeCurrent(platform_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(platform_->display, platform_->context);
}

std::unique_ptr<HeadlessGLContext> HeadlessGLContext::create(std::string* error) {
    EGLDisplay display = surfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // The bound API decides which kind of context eglCreateContext makes.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        setError(error, "eglBindAPI(EGL_OPENGL_API) failed");
        return nullptr;
    }

    // EGL_SURFACE_TYPE defaults to window support, so pbuffer support is requested explicitly. No
    // surface is created from the config.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig can succeed with zero matches, hence the separate count check.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        setError(error, "no EGL config renders desktop OpenGL");
        return nullptr;
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    // EGL_NO_CONTEXT as the share argument keeps this context's objects to itself.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        setError(error, "no OpenGL 4.1 core context");
        return nullptr;
    }

    auto platform = std::make_unique<Platform>();
    platform->display = display;
    platform->context = context;
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<HeadlessGLContext>(new HeadlessGLContext(std::move(platform)));
}

bool HeadlessGLContext::makeCurrent() {
    // The bound API is per thread; a thread that never bound OpenGL would not see this context.
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    // With no surface attached there is no default framebuffer to draw to, so rendering needs a
    // framebuffer object.
    return eglMakeCurrent(platform_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, platform_->context) == EGL_TRUE;
}

void HeadlessGLContext::clearCurrent() {
    eglBindAPI(EGL_OPENGL_API);
    EGLDisplay display = eglGetCurrentDisplay();
    // EGL_NO_DISPLAY means that nothing is current on this thread, so there is nothing to release.
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// The handle is borrowed: it is valid only while this object lives, and the caller must not
// destroy it.
void* HeadlessGLContext::nativeHandle() const { return platform_->context; }

}  // namespace hostlib

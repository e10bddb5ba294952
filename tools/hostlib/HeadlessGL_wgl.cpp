// Windows: an OpenGL core context on a hidden window. WGL only hands out core contexts
// through wglCreateContextAttribsARB, which can be looked up only while some context is
// current, so a throw-away legacy context comes first.
#include "HeadlessGL.h"

#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <mutex>

namespace hostlib {

struct HeadlessGLContext::Platform {
    HWND window = nullptr;
    HDC dc = nullptr;  // the window's own DC (CS_OWNDC): valid as long as the window lives
    HGLRC context = nullptr;
};

namespace {

const wchar_t kWindowClass[] = L"QelPapertwineHeadlessGL";

void setError(std::string* error, const std::string& message) {
    if (error) *error = message + " (Windows error " + std::to_string(GetLastError()) + ")";
}

HINSTANCE thisModule() {
    // The module holding this code, which is where the window class is registered.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

bool registerWindowClass(std::string* error) {
    static std::once_flag once;
    static bool registered = false;
    static std::string failure;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        // Each window keeps one DC for its whole life, so its pixel format stays set.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = kWindowClass;
        registered = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!registered) setError(&failure, "cannot register the window class");
    });
    if (!registered && error) *error = failure;
    return registered;
}

bool setPixelFormat(HDC dc, std::string* error) {
    PIXELFORMATDESCRIPTOR wanted = {};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cAlphaBits = 8;
    wanted.cDepthBits = 24;
    wanted.cStencilBits = 8;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc, &wanted);
    if (format == 0) {
        setError(error, "no 32-bit RGBA OpenGL pixel format");
        return false;
    }
    if (!SetPixelFormat(dc, format, &wanted)) {
        setError(error, "SetPixelFormat failed");
        return false;
    }
    return true;
}

// Makes `legacy` current just long enough to look up wglCreateContextAttribsARB and to
// create the core context; whatever was current before is current again afterwards.
HGLRC createCoreContext(HDC dc, HGLRC legacy, std::string* error) {
    const HDC previousDC = wglGetCurrentDC();
    const HGLRC previousContext = wglGetCurrentContext();
    if (!wglMakeCurrent(dc, legacy)) {
        setError(error, "cannot make the legacy context current");
        return nullptr;
    }

    HGLRC core = nullptr;
    // Through void(*)(): the generic function pointer type, so no cast-function-type warning.
    auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!createContextAttribs) {
        setError(error, "WGL_ARB_create_context is not available");
    } else {
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  4,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  1,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  0};
        // No share context: this context sees no other context's objects.
        core = createContextAttribs(dc, nullptr, attributes);
        if (!core) setError(error, "no OpenGL 4.1 core context");
    }

    if (previousContext)
        wglMakeCurrent(previousDC, previousContext);
    else
        wglMakeCurrent(nullptr, nullptr);
    return core;
}

}  // namespace

HeadlessGLContext::HeadlessGLContext(std::unique_ptr<Platform> platform) : platform_(std::move(platform)) {}

HeadlessGLContext::~HeadlessGLContext() {
    if (!platform_) return;
    if (platform_->context) {
        if (wglGetCurrentContext() == platform_->context) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(platform_->context);
    }
    // Windows may only be destroyed by the thread that created them; from another thread
    // this fails and the hidden window lives until the process ends.
    if (platform_->window) DestroyWindow(platform_->window);
}

std::unique_ptr<HeadlessGLContext> HeadlessGLContext::create(std::string* error) {
    if (!registerWindowClass(error)) return nullptr;

    // Owned from here on, so that every failure below releases what was made so far.
    std::unique_ptr<HeadlessGLContext> result(new HeadlessGLContext(std::make_unique<Platform>()));
    Platform& platform = *result->platform_;

    // Never shown: WS_VISIBLE is absent and ShowWindow is not called.
    platform.window = CreateWindowExW(0, kWindowClass, L"Qel Papertwine headless GL", WS_OVERLAPPEDWINDOW, 0, 0,
                                      64, 64, nullptr, nullptr, thisModule(), nullptr);
    if (!platform.window) {
        setError(error, "cannot create the hidden window");
        return nullptr;
    }
    platform.dc = GetDC(platform.window);
    if (!platform.dc) {
        setError(error, "the hidden window has no device context");
        return nullptr;
    }
    if (!setPixelFormat(platform.dc, error)) return nullptr;

    HGLRC legacy = wglCreateContext(platform.dc);
    if (!legacy) {
        setError(error, "wglCreateContext failed");
        return nullptr;
    }
    platform.context = createCoreContext(platform.dc, legacy, error);
    wglDeleteContext(legacy);
    if (!platform.context) return nullptr;
    return result;
}

bool HeadlessGLContext::makeCurrent() { return wglMakeCurrent(platform_->dc, platform_->context) == TRUE; }

void HeadlessGLContext::clearCurrent() {
    if (wglGetCurrentContext()) wglMakeCurrent(nullptr, nullptr);
}

void* HeadlessGLContext::nativeHandle() const { return platform_->context; }

}  // namespace hostlib

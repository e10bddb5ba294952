// dlopen and dlsym as the image uses them: to open OpenGL.framework and find its entry points.
// That framework is the only library it may open here. Its GL functions are the machine's GL
// (glvnd's libOpenGL, then EGL's lookup for extension functions, so the image sees the same
// GL as the Linux plugin does), and CGLGetCurrentContext answers the current EGL context,
// which is what keys the plugin's per-context caches. Other CGL functions are not provided.
#include "DarwinShims.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

namespace hostlib::macho::darwin {

namespace {

// The handle the image gets for OpenGL.framework: any unique address.
char openGLFramework;
void* const kOpenGLHandle = &openGLFramework;
// Darwin's special handle for "every loaded image".
void* const kDarwinDefault = reinterpret_cast<void*>(-2);

bool isOpenGLFramework(const char* path)
{
    for (const char* known : {"/System/Library/Frameworks/OpenGL.framework/OpenGL",
             "/System/Library/Frameworks/OpenGL.framework/Versions/A/OpenGL",
             "/System/Library/Frameworks/OpenGL.framework/Versions/Current/OpenGL"})
        if (std::strcmp(path, known) == 0)
            return true;
    return false;
}

struct MachineGL {
    void* openGL = nullptr;
    void* egl = nullptr;
    void* (*getProcAddress)(const char*) = nullptr;
    void* (*currentContext)() = nullptr;
};

const MachineGL& machineGL()
{
    static const MachineGL gl = [] {
        MachineGL loaded;
        loaded.openGL = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        loaded.egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (loaded.egl) {
            loaded.getProcAddress = reinterpret_cast<void* (*)(const char*)>(dlsym(loaded.egl, "eglGetProcAddress"));
            loaded.currentContext = reinterpret_cast<void* (*)()>(dlsym(loaded.egl, "eglGetCurrentContext"));
        }
        return loaded;
    }();
    return gl;
}

thread_local std::string pendingError;

void* currentCGLContext()
{
    const MachineGL& gl = machineGL();
    return gl.currentContext ? gl.currentContext() : nullptr;
}

void* openGLSymbol(const char* name)
{
    if (std::strcmp(name, "CGLGetCurrentContext") == 0)
        return reinterpret_cast<void*>(currentCGLContext);
    if (std::strncmp(name, "gl", 2) != 0)
        return nullptr;
    const MachineGL& gl = machineGL();
    void* function = gl.openGL ? dlsym(gl.openGL, name) : nullptr;
    if (!function && gl.getProcAddress)
        function = gl.getProcAddress(name);
    return function;
}

void* openLibrary(const char* path, int)
{
    if (path && isOpenGLFramework(path) && machineGL().openGL)
        return kOpenGLHandle;
    pendingError = std::string("cannot open ") + (path ? path : "the main program")
        + ": this loader provides OpenGL.framework only";
    return nullptr;
}

void* findSymbol(void* handle, const char* name)
{
    if (handle == kOpenGLHandle || handle == kDarwinDefault) {
        if (void* found = openGLSymbol(name))
            return found;
    }
    pendingError = std::string("symbol ") + name + " not found";
    return nullptr;
}

int closeLibrary(void* handle) { return handle == kOpenGLHandle ? 0 : -1; }

const char* lastError()
{
    thread_local std::string reported;
    if (pendingError.empty())
        return nullptr;
    reported.swap(pendingError);
    pendingError.clear();
    return reported.c_str();
}

template <typename Function> void* address(Function* function) { return reinterpret_cast<void*>(function); }

}  // namespace

void addDynamicLoaderShims(SymbolTable& table)
{
    table["_dlopen"] = address(openLibrary);
    table["_dlsym"] = address(findSymbol);
    table["_dlclose"] = address(closeLibrary);
    table["_dlerror"] = address(lastError);
}

}  // namespace hostlib::macho::darwin

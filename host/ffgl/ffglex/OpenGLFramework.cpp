#include "host/ffgl/ffglex/OpenGLFramework.h"

#include <dlfcn.h>

namespace ffglex {

void* openGLFrameworkSymbol(const char* name)
{
    // The path GLEW's own loader opens; the host has loaded the framework already.
    static void* const framework =
        dlopen("/System/Library/Frameworks/OpenGL.framework/Versions/Current/OpenGL", RTLD_LAZY | RTLD_LOCAL);
    return framework ? dlsym(framework, name) : nullptr;
}

}  // namespace ffglex

#include "framework/CurrentGLContext.h"

#include "host/ffgl/ffglex/OpenGLFramework.h"

namespace fx {

void* currentGLContext()
{
    // Every NSOpenGLContext wraps a CGL context, so this is the key whatever API the host uses.
    using GetCurrentContext = void* (*)();
    static const auto getCurrentContext =
        reinterpret_cast<GetCurrentContext>(ffglex::openGLFrameworkSymbol("CGLGetCurrentContext"));
    return getCurrentContext ? getCurrentContext() : nullptr;
}

}  // namespace fx

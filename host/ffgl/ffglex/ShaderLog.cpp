/*
 * Writes one message and a line break to standard output, on Windows to the debugger first, and
 * flushes at once.
 */
#include "host/ffgl/ffglex/ShaderLog.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ffglex {

void writeShaderLog(const std::string& message)
{
#if defined(_WIN32)
    OutputDebugStringA(message.c_str());
    OutputDebugStringA("\n");
#endif
    std::fputs(message.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace ffglex

#include "framework/Environment.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace fx {

bool environmentVariableExists(const char* name)
{
#if defined(_WIN32)
    // The process environment itself, not the C runtime's copy: a host may set the variable
    // after the runtime started, and an empty value must still count as present.
    char probe[1];
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableA(name, probe, 1);
    return length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
#else
    return std::getenv(name) != nullptr;
#endif
}

}  // namespace fx

// What the compiler's runtime support asks of libSystem: errno, exit-time and thread-exit
// destructors, the stack protector, the lazy binder and the unwinder, plus the few Darwin
// spellings of ordinary functions.
#include "DarwinShims.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* image);
extern "C" int __cxa_thread_atexit_impl(void (*function)(void*), void* object, void* owner);
extern "C" void __stack_chk_fail();

namespace hostlib::macho::darwin {

namespace {

std::atomic<bool> threadExitDestructors{false};
// Only compared against what the image's own functions stored in their frames: any value will
// do as long as it does not change.
uintptr_t stackGuard = 0x5a17c0de2b4d9e61u;

int* errorNumber() { return &errno; }

[[noreturn]] void stop(const char* what)
{
    std::fprintf(stderr, "Mach-O loader: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// C++ thread_local objects with destructors: run by the C library when the thread ends. The
// image's code then has to stay mapped (imageUnloaded() says so).
int threadLocalAtExit(void (*function)(void*), void* object)
{
    threadExitDestructors = true;
    return __cxa_thread_atexit_impl(function, object, &threadExitDestructors);
}

void threadLocalNotSetUp() { stop("a thread-local variable was reached through a descriptor the loader did not set up"); }
void lazyBinderCalled() { stop("the lazy binder was called, but every symbol is bound at load"); }
// The image's unwind tables (its __unwind_info and __eh_frame) are not registered with this
// process's unwinder, so an exception thrown inside the image cannot be caught anywhere.
void unwindUnavailable() { stop("an exception was thrown inside the Mach-O image: this loader cannot unwind it"); }

void assertionFailed(const char* function, const char* file, int line, const char* expression)
{
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", expression, function, file, line);
    stop("assertion failed inside the image");
}

struct SineCosineFloat {
    float sine, cosine;
};
struct SineCosine {
    double sine, cosine;
};
SineCosineFloat sineCosineFloat(float angle) { return {std::sin(angle), std::cos(angle)}; }
SineCosine sineCosine(double angle) { return {std::sin(angle), std::cos(angle)}; }

template <typename Function> void* address(Function* function) { return reinterpret_cast<void*>(function); }

}  // namespace

bool threadExitDestructorsRegistered() { return threadExitDestructors; }

void addRuntimeShims(SymbolTable& table)
{
    table["___error"] = address(errorNumber);
    table["___cxa_atexit"] = address(__cxa_atexit);
    table["__tlv_atexit"] = address(threadLocalAtExit);
    table["__tlv_bootstrap"] = address(threadLocalNotSetUp);
    table["___stack_chk_guard"] = &stackGuard;
    table["___stack_chk_fail"] = address(__stack_chk_fail);
    table["dyld_stub_binder"] = address(lazyBinderCalled);
    table["___assert_rtn"] = address(assertionFailed);
    table["___bzero"] = address(bzero);
    table["___sincosf_stret"] = address(sineCosineFloat);
    table["___sincos_stret"] = address(sineCosine);
    for (const char* name : {"__Unwind_RaiseException", "__Unwind_Resume", "__Unwind_Resume_or_Rethrow",
             "__Unwind_DeleteException", "__Unwind_GetIP", "__Unwind_SetIP", "__Unwind_GetGR", "__Unwind_SetGR",
             "__Unwind_GetLanguageSpecificData", "__Unwind_GetRegionStart", "__Unwind_GetIPInfo",
             "__Unwind_GetCFA", "__Unwind_Backtrace", "__Unwind_ForcedUnwind", "__Unwind_FindEnclosingFunction"})
        table[name] = address(unwindUnavailable);
    table["___exp10"] = address(static_cast<double (*)(double)>(exp10));
    table["___exp10f"] = address(static_cast<float (*)(float)>(exp10f));
}

}  // namespace hostlib::macho::darwin

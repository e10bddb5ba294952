// Compiled into the benchmark variant only (qp_add_plugin ... BENCH_STAGE_CLOCK).
#include "diagnostics/BenchStageClock.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <chrono>

namespace fx {

namespace {

using StageClockSink = void (*)(int slot, long long steadyNanoseconds);
using PassClockSink = void (*)(const char* pass, long long steadyNanoseconds);

template <typename Sink>
Sink findSink(const char* symbol)
{
    // RTLD_DEFAULT searches the executable first: a benchmark exports the sink from there.
    return reinterpret_cast<Sink>(dlsym(RTLD_DEFAULT, symbol));
}

long long steadyNanoseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace

void benchStageClockBracket(int slot)
{
    static const StageClockSink sink = findSink<StageClockSink>(kBenchStageClockSinkSymbol);
    if (!sink)
        return;
    // Everything queued so far belongs to the stages before this one.
    glFinish();
    sink(slot, steadyNanoseconds());
}

void benchPassClockMark(const char* pass)
{
    static const PassClockSink sink = findSink<PassClockSink>(kBenchPassClockSinkSymbol);
    if (!sink)
        return;
    glFinish();
    sink(pass, steadyNanoseconds());
}

}  // namespace fx

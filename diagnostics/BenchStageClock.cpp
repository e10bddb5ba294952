// Compiled into the benchmark variant only (qp_add_plugin ... BENCH_STAGE_CLOCK).
#include "diagnostics/BenchStageClock.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <chrono>

namespace fx {

namespace {

using StageClockSink = void (*)(int slot, long long steadyNanoseconds);

StageClockSink findSink()
{
    // RTLD_DEFAULT searches the executable first: a benchmark exports the sink from there.
    return reinterpret_cast<StageClockSink>(dlsym(RTLD_DEFAULT, kBenchStageClockSinkSymbol));
}

}  // namespace

void benchStageClockBracket(int slot)
{
    static const StageClockSink sink = findSink();
    if (!sink)
        return;
    // Everything queued so far belongs to the stages before this one.
    glFinish();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    sink(slot, static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

}  // namespace fx

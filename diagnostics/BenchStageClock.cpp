// Compiled into the benchmark variant only (qp_add_plugin ... BENCH_STAGE_CLOCK).
#include "diagnostics/BenchStageClock.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <chrono>
#include <vector>

namespace fx {

namespace {

using StageClockSink = void (*)(int slot, long long steadyNanoseconds);
using PassClockSink = void (*)(const char* pass, long long steadyNanoseconds);

using DebrisPiecesSink = void (*)(int livingPieces);

// dlsym knows only the name, so the cast is unchecked: Sink must match the signature the benchmark
// exports. A missing symbol gives null, which each caller tests.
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
    // The static keeps the first lookup's answer, null included, so a sink that appears later is
    // not found.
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
    // Without this wait the clock would show when the pass was queued, not when the GPU finished
    // it.
    glFinish();
    sink(pass, steadyNanoseconds());
}

void benchReportLivingPieces(GLuint lifeFramebuffer, int pieces)
{
    static const DebrisPiecesSink sink = findSink<DebrisPiecesSink>(kBenchDebrisPiecesSinkSymbol);
    if (!sink || lifeFramebuffer == 0 || pieces < 1)
        return;
    // Only the read binding changes and is put back; the draw framebuffer stays bound for the
    // passes that follow.
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    std::vector<float> texels(4 * static_cast<size_t>(pieces));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, lifeFramebuffer);
    glReadPixels(0, 0, pieces, 1, GL_RGBA, GL_FLOAT, texels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    int living = 0;
    // Red of piece i sits at 4 * i, so with 96 pieces the last value tested is texels[380]. A life
    // of exactly zero counts as dead.
    for (int i = 0; i < pieces; ++i)
        living += texels[4 * static_cast<size_t>(i)] > 0.0f ? 1 : 0;
    sink(living);
}

}  // namespace fx

// Compiled into the benchmark variant only (qp_add_plugin ... BENCH_STAGE_CLOCK).
#include "diagnostics/BenchStageClock.h"

#include <GL/glew.h>

#include <dlfcn.h>

#include <chrono>
#include <vector>

namespace fx {

namespace {

using StageClockSink = void (*)(int slot, long long steadyNanoseconds);

using DebrisPiecesSink = void (*)(int livingPieces);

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

void benchReportLivingPieces(GLuint lifeFramebuffer, int pieces)
{
    static const auto sink =
        reinterpret_cast<DebrisPiecesSink>(dlsym(RTLD_DEFAULT, kBenchDebrisPiecesSinkSymbol));
    if (!sink || lifeFramebuffer == 0 || pieces < 1)
        return;
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    std::vector<float> texels(4 * static_cast<size_t>(pieces));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, lifeFramebuffer);
    glReadPixels(0, 0, pieces, 1, GL_RGBA, GL_FLOAT, texels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    int living = 0;
    for (int i = 0; i < pieces; ++i)
        living += texels[4 * static_cast<size_t>(i)] > 0.0f ? 1 : 0;
    sink(living);
}

}  // namespace fx

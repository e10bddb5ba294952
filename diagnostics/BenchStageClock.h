// The benchmark build's stage clock. In the benchmark variant of the plugin (compiled with
// QP_BENCH_STAGE_CLOCK) every stage boundary waits for the GPU with glFinish and hands the
// steady-clock time to the program that loaded the plugin, which turns the gaps into each
// stage's share of the frame. In every other build the bracket is an empty inline function.
//
// The loading program receives the readings by defining (and exporting from its executable)
//   extern "C" void qpBenchStageClockSink(int slot, long long steadyNanoseconds);
// The plugin looks it up once with dlsym; without it the bracket does nothing, not even glFinish.
// The plugin's own exports are the same in every build.
#pragma once

#include <GL/glew.h>

namespace fx {

#if defined(QP_BENCH_STAGE_CLOCK)
constexpr bool kBenchStageClockEnabled = true;
void benchStageClockBracket(int slot);
// After each pass: the same wait and reading, named by the pass, so that a stage's time
// splits into its passes.
void benchPassClockMark(const char* pass);
// Reads the life texels of the debris state just drawn (96 × 1 floats, life in red) back and
// hands the number of living pieces to the benchmark, if it exports the sink below.
void benchReportLivingPieces(GLuint lifeFramebuffer, int pieces);
#else
constexpr bool kBenchStageClockEnabled = false;
inline void benchStageClockBracket(int) {}
inline void benchPassClockMark(const char*) {}
inline void benchReportLivingPieces(GLuint, int) {}
#endif

// The symbols the benchmark program exports to receive the readings:
//   extern "C" void qpBenchPassClockSink(const char* pass, long long steadyNanoseconds);
inline constexpr const char* kBenchStageClockSinkSymbol = "qpBenchStageClockSink";
inline constexpr const char* kBenchPassClockSinkSymbol = "qpBenchPassClockSink";
// The symbol that receives the number of living debris pieces of a frame:
//   extern "C" void qpBenchDebrisPiecesSink(int livingPieces);
inline constexpr const char* kBenchDebrisPiecesSinkSymbol = "qpBenchDebrisPiecesSink";

}  // namespace fx

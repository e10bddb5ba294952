// Test builds: what the warm-ups did since the last look, for the "warmUp" probe, so that tests
// count the work a frame did instead of timing it. The shipped plugin keeps no count.
#pragma once

namespace fx {

struct WarmUpCounts {
    int compiles = 0;    // programs whose compile was started (ProgramWarmUp)
    int firstDraws = 0;  // passes drawn for the first time on one pixel (FirstDraws)
};

#if defined(QP_FAULT_INJECTION)
void noteWarmUpCompile();
void noteFirstDraw();
// The counts since the last call, which starts them again.
WarmUpCounts takeWarmUpCounts();
#else
inline void noteWarmUpCompile() {}
inline void noteFirstDraw() {}
inline WarmUpCounts takeWarmUpCounts() { return {}; }
#endif

}  // namespace fx

// Receives the stage clock of the plugin's benchmark variant: at every stage boundary the
// plugin waits for the GPU and reports the steady-clock time here (see
// diagnostics/BenchStageClock.h). One frame's readings become the time spent in each stage.
#pragma once

#include <chrono>

namespace qpbench {

constexpr int kStageSlots = 8;
// The frame driver's stages, in the order it enters them.
extern const char* const kStageNames[kStageSlots];

// Most named passes one frame may report; a frame with more is incomplete.
constexpr int kMaxPassReadings = 192;  // the person matte alone draws 48

struct PassTime {
    const char* name = nullptr;  // the plugin's own text, valid while it is loaded
    int stage = 0;               // the stage it ran in
    double ms = 0;               // from the previous reading (stage bracket or pass) to its end
};

struct StageTimes {
    double setupMs = 0;               // from the host's call to the first stage
    double stageMs[kStageSlots] = {};  // from each stage's bracket to the next (the last one: to return)
    double totalMs = 0;
    PassTime passes[kMaxPassReadings];
    int passCount = 0;
    bool complete = false;  // every stage reported exactly once, in order, and no pass was lost
    int livingPieces = -1;  // debris pieces alive after the frame's debris step; -1 without one
};

// Clears the readings and notes when the frame started (after glFinish).
void startStageFrame(std::chrono::steady_clock::time_point start);
// Turns the readings into stage times, with `end` taken after the call returned and glFinish.
StageTimes finishStageFrame(std::chrono::steady_clock::time_point end);

}  // namespace qpbench

// The benchmark's measurements, each on the current GL context unless it says otherwise.
#pragma once

#include "BenchHost.h"
#include "CopyPass.h"
#include "Results.h"

#include "hostlib/HeadlessGL.h"

#include <string>
#include <vector>

namespace qpbench {

// How many frames and draws each measurement takes at a given size.
struct RunPlan {
    int warmupFrames = 0;  // untimed: the first frames compile programs and create targets
    int timedFrames = 0;
    int minimumTimedFrames = 0;  // a slow scenario stops after these once the budget is spent
    double timedBudgetSeconds = 0;
    int stageFrames = 0;   // with the stage clock
    int memoryFrames = 0;  // per instance before the memory census
    int initRepetitions = 0;

    // Exactly `frames` timed frames (no time budget), a stage-clocked one among every few.
    void withTimedFrames(int frames);
};
RunPlan runPlanFor(OutputSize size, bool smoke);

struct ScenarioResult {
    FrameResult frames;
    StageResult stages;
};

// Time per frame of the shipped plugin, with the copy floor, the main program alone and heap
// allocations, and the stage times of the stage-clock variant, all interleaved in one loop.
ScenarioResult measureScenario(LoadedPlugin& plugin, LoadedPlugin& stagePlugin, const Scenario& scenario,
                               OutputSize size, const RunPlan& plan, const CopyPass& copy,
                               std::vector<std::string>* problems);

// The time the `with` settings add to a frame over the `without` settings, the two instances
// timed in turn on the same pictures, against the main draw of the `with` instance alone.
DebrisCostResult measureDebrisCost(LoadedPlugin& plugin, const Scenario& without, const Scenario& with,
                                   OutputSize size, const RunPlan& plan, std::vector<std::string>* problems);

// One instance of `scenario` (drawing with the general main program only, when asked): steady
// frames, `flip` set, the frames after it, steady frames, `back` set, the frames after that.
FlipResult measureFlip(LoadedPlugin& plugin, const Scenario& scenario, const qprender::ParameterAssignment& flip,
                       const qprender::ParameterAssignment& back, OutputSize size, bool generalOnly,
                       const RunPlan& plan, std::vector<std::string>* problems);

// Settings changed live: from `base` to `base` and `switched` (or `switched` from the first frame).
struct SwitchCase {
    std::string name;
    std::vector<qprender::ParameterAssignment> base;
    std::vector<qprender::ParameterAssignment> switched;
    bool keyedInput = false;
    bool fromFirstFrame = false;
    bool waitForMatte = false;  // the frames go on until a mask pass has drawn with the person matte
};

// One instance on a fresh context of its own (`home` is made current again at the end): steady
// frames, the switch, then up to `framesAfter` frames, until a few after the feature is drawn.
SwitchResult measureSwitch(LoadedPlugin& plugin, const SwitchCase& change, OutputSize size, int framesAfter,
                           hostlib::HeadlessGLContext& home, std::vector<std::string>* problems);

// GL memory of 1, 2 and 4 instances of one scenario side by side on the current context.
std::vector<MemoryResult> measureMemory(LoadedPlugin& plugin, const Scenario& scenario, OutputSize size,
                                        const RunPlan& plan, std::vector<std::string>* problems);

// InitGL of a first and a second instance, each repetition on a fresh context of its own;
// `home` is made current again at the end.
InitResult measureInit(LoadedPlugin& plugin, const Scenario& scenario, OutputSize size, const RunPlan& plan,
                       hostlib::HeadlessGLContext& home, std::vector<std::string>* problems);

}  // namespace qpbench

// Everything one benchmark run measured, in the form the report writers read.
#pragma once

#include "AllocationCounter.h"
#include "GLMemoryCensus.h"
#include "Scenarios.h"
#include "StageClockSink.h"
#include "Statistics.h"

#include <string>
#include <vector>

namespace qpbench {

struct FrameResult {
    std::string scenario, description;
    OutputSize size;
    SampleSummary frameMs;
    SampleSummary copyFloorMs;  // one full-screen copy at the output size
    SampleSummary mainAloneMs;  // the captured main draw replayed on its own
    bool mainCaptured = false;
    OutputSize mainSize;        // where the main pass drew (smaller with a render scale)
    bool inertiaFieldBound = false;  // the main draw read "inertiaField" (unit 15): the spread pass ran
    int failedFrames = 0;       // process calls that answered FF_FAIL
    uint64_t allocations = 0;   // operator new calls over all timed frames
    uint64_t allocatedBytes = 0;
    uint64_t mostAllocationsInOneFrame = 0;
};

struct PassMean {
    std::string name;
    int stage = 0;
    double meanMs = 0;  // per stage-clocked frame; a pass that runs on some frames only is spread over all
    int frames = 0;     // the frames it ran in
};

struct StageResult {
    std::string scenario;
    OutputSize size;
    SampleSummary frameMs;                 // the bracketed frame, glFinish at every stage
    double meanSetupMs = 0;                // before the first stage
    double meanStageMs[kStageSlots] = {};  // per stage, mean over the frames
    double meanFrameMs = 0;
    std::vector<PassMean> passes;  // in the order of their first run
    int frames = 0;
    int incompleteFrames = 0;  // frames whose stage readings were missing or out of order
    int fewestLivingPieces = -1;  // debris pieces alive over the bracketed frames; -1 without debris
    int mostLivingPieces = -1;
};

struct MemoryResult {
    std::string scenario;
    OutputSize size;
    int instances = 0;
    GLMemorySnapshot snapshot;
    bool releasedEverything = false;  // after releasing every instance no texture or program is left
};

struct InitResult {
    std::string scenario;
    OutputSize size;
    std::vector<double> firstInstantiateMs, secondInstantiateMs;  // one per fresh context
    std::vector<double> firstFrameMs, secondFrameMs;              // each instance's first frame
    std::vector<double> steadyFrameMs;                            // the first instance's third frame
};

// Debris seen from outside: frames with and without it, timed in turn.
struct DebrisCostResult {
    std::string without, with;  // scenario ids
    OutputSize size;
    SampleSummary withoutMs, withMs;
    SampleSummary addedMs;      // per pair of frames: with minus without
    SampleSummary mainAloneMs;  // the main draw of the debris instance alone (no blit at full scale)
    bool mainCaptured = false;
    int failedFrames = 0;
};

// A switch of the main program flipped live: the frame of the flip and the next ones against
// steady frames before and after, then the same when it is flipped back.
struct FlipResult {
    std::string scenario;
    std::string flip;  // parameter and value, as set
    OutputSize size;
    bool generalOnly = false;  // the instance drew with the general main program only
    SampleSummary steadyBeforeMs, steadyAfterMs;
    std::vector<double> flipFramesMs;  // the frame of the flip first
    std::vector<double> backFramesMs;  // flipped back: the frame of that flip first
    int failedFrames = 0;
};

struct SwitchResult {
    std::string name;
    OutputSize size;
    SampleSummary steadyMs;         // before the switch
    std::vector<double> framesMs;   // the frame of the switch first
    int matteDrawnAt = -1;          // frames after the switch's frame; -1 never (or not watched)
    int failedFrames = 0;
};

struct MachineDescription {
    std::string date, cpu, kernel, memory, glRenderer, glVersion, compiler, buildType;
    unsigned cores = 0;
    // 1-minute load average when the run started and ended: other work on the machine slows llvmpipe.
    std::string loadAtStart, loadAtEnd;
};

struct BenchResults {
    bool smoke = false;
    MachineDescription machine;
    std::vector<FrameResult> frames;
    std::vector<StageResult> stages;
    std::vector<MemoryResult> memory;
    InitResult init;
    std::vector<DebrisCostResult> debrisCost;
    std::vector<FlipResult> flips;
    std::vector<AllocationSite> allocationSites;
    bool pluginAllocationsCounted = false;  // instantiating was seen to allocate through our operator new
    std::vector<std::string> problems;  // anything that went wrong; a smoke run fails on any
};

}  // namespace qpbench

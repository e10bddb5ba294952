#include "Measurements.h"

#include <algorithm>

namespace qpbench {

RunPlan runPlanFor(OutputSize size, bool smoke)
{
    RunPlan plan;
    if (smoke) {
        plan.warmupFrames = 1;
        plan.timedFrames = 2;
        plan.minimumTimedFrames = 2;
        plan.timedBudgetSeconds = 60;
        plan.stageFrames = 2;
        plan.memoryFrames = 1;
        plan.initRepetitions = 1;
        return plan;
    }
    // On llvmpipe with 2 cores a frame of this effect takes one to a few seconds; these counts
    // give a steady median while a full run stays within minutes, not hours.
    const double pixels = static_cast<double>(size.width) * size.height;
    plan.warmupFrames = 3;
    plan.timedFrames = pixels <= 1.0e6 ? 16 : pixels <= 2.2e6 ? 12 : 8;
    plan.stageFrames = pixels <= 1.0e6 ? 6 : pixels <= 2.2e6 ? 5 : 4;
    // Debris frames take many seconds on llvmpipe: a time budget keeps them from taking an hour.
    plan.minimumTimedFrames = 5;
    plan.timedBudgetSeconds = 45;
    plan.memoryFrames = 2;
    plan.initRepetitions = 2;
    return plan;
}

void RunPlan::withTimedFrames(int frames)
{
    timedFrames = frames;
    minimumTimedFrames = frames;
    stageFrames = std::max(1, std::min(frames, (frames + 1) / 2));
}

}  // namespace qpbench

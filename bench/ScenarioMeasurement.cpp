/*
 * Times one scenario at one output size and gathers its frame and stage figures. measureScenario
 * puts a plain and a stage-clocked instance on one surface, warms both up, captures the main draw
 * and then runs the timed loop. Raw samples are summarised after the loop, while stage readings
 * are summed into the StageResult as they come, so its mean fields hold totals until they are
 * divided at the end. Problems go to the caller's list as text.
 */
#include "FinishClock.h"
#include "HostSurface.h"
#include "MainDrawCapture.h"
#include "Measurements.h"

#include <algorithm>
#include <chrono>

namespace qpbench {

namespace {

struct Sampled {
    std::vector<double> frames, copies, mainAlone, stageFrames;
};

// Expects a complete frame: finishStageFrame returns an incomplete one before filling in its
// setup, stage and pass times, and counting that here would pull the means down.
void addStageFrame(const StageTimes& times, StageResult* result)
{
    result->meanSetupMs += times.setupMs;
    for (int stage = 0; stage < kStageSlots; ++stage)
        result->meanStageMs[stage] += times.stageMs[stage];
    result->meanFrameMs += times.totalMs;
    ++result->frames;
    for (int i = 0; i < times.passCount; ++i) {
        const PassTime& pass = times.passes[i];
        auto known = std::find_if(result->passes.begin(), result->passes.end(), [&](const PassMean& mean) {
            return mean.name == pass.name && mean.stage == pass.stage;
        });
        // Appending keeps the order of first run. The iterator has to be taken from insert,
        // because growing the vector can invalidate the old one.
        if (known == result->passes.end())
            known = result->passes.insert(result->passes.end(), PassMean{pass.name, pass.stage, 0, 0});
        known->meanMs += pass.ms;
        ++known->frames;
    }
    if (times.livingPieces >= 0) {
        // -1 means no count yet, so the first one replaces it; a plain minimum would stay at -1.
        // Counts of 40 and then 25 give a fewest of 40, then 25, while the most stays at 40.
        result->fewestLivingPieces = result->fewestLivingPieces < 0 ? times.livingPieces
                                                                    : std::min(result->fewestLivingPieces, times.livingPieces);
        result->mostLivingPieces = std::max(result->mostLivingPieces, times.livingPieces);
    }
}

// Divides in place, so it must run once only, after the last addStageFrame. A pass of 6 ms seen in
// 2 of 4 frames holds 12 ms and comes out as 3 ms.
void averageStageFrames(StageResult* result)
{
    if (result->frames == 0)
        return;
    result->meanSetupMs /= result->frames;
    for (double& stage : result->meanStageMs)
        stage /= result->frames;
    result->meanFrameMs /= result->frames;
    // Per frame of the scenario: a pass that runs on some frames only counts where it ran, spread
    // over all frames.
    for (PassMean& pass : result->passes)
        pass.meanMs /= result->frames;
}

}  // namespace

ScenarioResult measureScenario(LoadedPlugin& plugin, LoadedPlugin& stagePlugin, const Scenario& scenario,
                               OutputSize size, const RunPlan& plan, const CopyPass& copy,
                               std::vector<std::string>* problems)
{
    ScenarioResult result;
    FrameResult& frames = result.frames;
    StageResult& stages = result.stages;
    frames.scenario = stages.scenario = scenario.id;
    frames.description = scenario.description;
    frames.size = stages.size = size;
    const std::string where = scenario.id + " at " + size.label();

    // The shipped plugin and its stage-clock variant side by side on one host surface.
    HostSurface surface;
    std::string error;
    std::unique_ptr<EffectSlot> shipped, clocked;
    // The chain stops at the first failure and clocked comes last, so shipped is the only instance
    // that can exist in the branch below.
    if (!surface.create(size, scenario.keyedInput) ||
        !(shipped = EffectSlot::create(plugin, size, scenario.settings, &error)) ||
        !(clocked = EffectSlot::create(stagePlugin, size, scenario.settings, &error))) {
        problems->push_back(where + ": cannot set up: " + error);
        if (shipped)
            shipped->release();
        surface.release();
        return result;
    }

    // Warm-up: programs compile and targets appear in the first frames. The last one shows
    // the main draw, which is then replayed on its own next to every timed frame.
    uint32_t frameIndex = 0;
    for (int i = 0; i < plan.warmupFrames; ++i, ++frameIndex) {
        surface.uploadFrame(scenario.stillSubject ? 0 : frameIndex);
        if (i + 1 == plan.warmupFrames)
            armMainDrawCapture();
        hostFrame(*shipped, surface, frameIndex);
        hostFrame(*clocked, surface, frameIndex);
    }
    const MainDrawState mainDraw = takeMainDrawCapture();
    hostlib::HostFramebuffer mainTarget;
    bool replayable = mainDraw.valid && mainTarget.create(static_cast<uint32_t>(mainDraw.width),
                                                          static_cast<uint32_t>(mainDraw.height));
    if (!mainDraw.valid)
        problems->push_back(where + ": no draw of the main program was seen");
    if (replayable)
        replayable = replayMainDraw(mainDraw, mainTarget.fbo());  // a new target may compile a variant
    copy.draw(surface.inputTexture(), surface.outputFramebuffer(), static_cast<GLsizei>(size.width),
              static_cast<GLsizei>(size.height));

    // Timed: each frame is followed by one copy, one main-alone draw and now and then a
    // stage-clocked frame, so that all of them meet the same machine load.
    Sampled samples;
    // With 16 timed and 6 stage frames this is 2, so frames 0, 2, 4, 6, 8 and 10 are clocked. The
    // inner max avoids a division by zero, the outer one a zero modulus below.
    const int stageEvery = std::max(1, plan.timedFrames / std::max(1, plan.stageFrames));
    const auto timedStart = std::chrono::steady_clock::now();
    for (int i = 0; i < plan.timedFrames; ++i, ++frameIndex) {
        const double spentSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - timedStart).count();
        // Checked between frames and only past the minimum, so a run can overshoot the budget:
        // with a minimum of 5, frames 0 to 4 run however slow they are.
        if (i >= plan.minimumTimedFrames && spentSeconds > plan.timedBudgetSeconds)
            break;
        surface.uploadFrame(scenario.stillSubject ? 0 : frameIndex);
        AllocationCount allocated;
        bool drawn = true;
        samples.frames.push_back(timedMs([&] {
            // The window encloses the host frame alone, so growth of the sample vectors is not
            // counted.
            beginAllocationWindow(true);
            drawn = hostFrame(*shipped, surface, frameIndex);
            allocated = endAllocationWindow();
        }));
        if (!drawn)
            ++frames.failedFrames;
        frames.allocations += allocated.allocations;
        frames.allocatedBytes += allocated.bytes;
        frames.mostAllocationsInOneFrame = std::max(frames.mostAllocationsInOneFrame, allocated.allocations);

        samples.copies.push_back(timedMs([&] {
            copy.draw(surface.inputTexture(), surface.outputFramebuffer(), static_cast<GLsizei>(size.width),
                      static_cast<GLsizei>(size.height));
        }));
        // The first failed replay clears replayable, which ends the replays and leaves
        // mainCaptured false even when earlier samples exist.
        if (replayable)
            samples.mainAlone.push_back(timedMs([&] { replayable = replayMainDraw(mainDraw, mainTarget.fbo()); }));

        // Incomplete frames use up the quota too, so missing readings do not lead to extra clocked
        // frames.
        if (i % stageEvery == 0 && stages.frames + stages.incompleteFrames < plan.stageFrames) {
            clocked->sendFrameTime(frameIndex);
            const auto start = finishAndRead();
            // Clears readings left by the warm-up or the previous clocked frame; otherwise the
            // sink would not expect slot 0 next and would mark this frame as out of order.
            startStageFrame(start);
            const bool clockedDrawn = clocked->process(surface.inputRecord(), surface.outputFramebuffer());
            const StageTimes times = finishStageFrame(finishAndRead());
            if (clockedDrawn && times.complete) {
                samples.stageFrames.push_back(times.totalMs);
                addStageFrame(times, &stages);
            } else {
                ++stages.incompleteFrames;
            }
        }
    }

    frames.frameMs = summarise(samples.frames);
    frames.copyFloorMs = summarise(samples.copies);
    frames.mainAloneMs = summarise(samples.mainAlone);
    frames.mainCaptured = replayable && !samples.mainAlone.empty();
    frames.mainSize = {static_cast<uint32_t>(mainDraw.width), static_cast<uint32_t>(mainDraw.height)};
    frames.inertiaFieldBound = mainDraw.valid && mainDraw.textures[15] != 0;
    stages.frameMs = summarise(samples.stageFrames);
    averageStageFrames(&stages);
    if (mainDraw.valid && !frames.mainCaptured)
        problems->push_back(where + ": the main draw could not be replayed");
    if (frames.failedFrames > 0)
        problems->push_back(where + ": " + std::to_string(frames.failedFrames) + " process calls failed");
    if (stages.incompleteFrames > 0)
        problems->push_back(where + ": " + std::to_string(stages.incompleteFrames) +
                            " stage-clocked frames without a complete set of readings");

    // Released in reverse order of creation: the surface goes last because both instances draw
    // into its framebuffer.
    mainTarget.release();
    clocked->release();
    shipped->release();
    surface.release();
    return result;
}

}  // namespace qpbench

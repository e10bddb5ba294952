/*
 * Times the frames around a parameter change to show what switching costs against steady running.
 * After the warm-up it takes a steady summary, flips, keeps each following frame time singly,
 * takes a second steady summary and flips back. One frame counter runs through all phases, so the
 * input animation never restarts.
 */
#include "FinishClock.h"
#include "HostSurface.h"
#include "Measurements.h"

#include <cstdlib>

namespace qpbench {

namespace {

constexpr int kSteadyFrames = 5;
constexpr int kFramesAfterFlip = 5;

}  // namespace

FlipResult measureFlip(LoadedPlugin& plugin, const Scenario& scenario, const qprender::ParameterAssignment& flip,
                       const qprender::ParameterAssignment& back, OutputSize size, bool generalOnly,
                       const RunPlan& plan, std::vector<std::string>* problems)
{
    FlipResult result;
    result.scenario = scenario.id;
    result.flip = flip.name + " " + flip.value;
    result.size = size;
    result.generalOnly = generalOnly;
    const std::string where = "flip of " + result.flip + " in " + scenario.id + " at " + size.label();

    HostSurface surface;
    std::string error;
    // The plugin reads the switch at InitGL; a run made with --general-main keeps it set.
    const bool generalForWholeRun = std::getenv("FX_GENERAL_MAIN") != nullptr;
    // Must come before EffectSlot::create, where the plugin instance is made.
    if (generalOnly)
        setenv("FX_GENERAL_MAIN", "", 1);
    std::unique_ptr<EffectSlot> slot;
    const bool ready = surface.create(size, scenario.keyedInput) &&
                       (slot = EffectSlot::create(plugin, size, scenario.settings, &error));
    // Cleared as soon as the slot exists, so that slots created later do not inherit it.
    if (!generalForWholeRun)
        unsetenv("FX_GENERAL_MAIN");
    if (!ready) {
        problems->push_back(where + ": cannot set up: " + error);
        surface.release();
        return result;
    }

    uint32_t frameIndex = 0;
    // The upload stays outside the time: timedMs drains the pipeline before its first reading. A
    // failed frame is counted, yet its time is still returned.
    auto timedFrame = [&] {
        surface.uploadFrame(frameIndex);
        bool drawn = true;
        const double ms = timedMs([&] { drawn = hostFrame(*slot, surface, frameIndex); });
        ++frameIndex;
        if (!drawn)
            ++result.failedFrames;
        return ms;
    };
    auto steady = [&] {
        std::vector<double> samples;
        for (int i = 0; i < kSteadyFrames; ++i)
            samples.push_back(timedFrame());
        return summarise(samples);
    };
    // The parameter call itself is not timed; work the plugin puts off until its next frame shows
    // in the first entry. Each flip adds 1 + 5 = 6 times, even if the setting was refused.
    auto flipTo = [&](const qprender::ParameterAssignment& setting, std::vector<double>* frames) {
        if (!slot->apply(plugin, {setting}, &error))
            problems->push_back(where + ": " + error);
        for (int i = 0; i < 1 + kFramesAfterFlip; ++i)
            frames->push_back(timedFrame());
    };

    // These times are thrown away, but failures among them still count in failedFrames.
    for (int i = 0; i < plan.warmupFrames; ++i)
        timedFrame();
    result.steadyBeforeMs = steady();
    flipTo(flip, &result.flipFramesMs);
    result.steadyAfterMs = steady();
    flipTo(back, &result.backFramesMs);
    if (result.failedFrames > 0)
        problems->push_back(where + ": " + std::to_string(result.failedFrames) + " process calls failed");

    slot->release();
    surface.release();
    return result;
}

}  // namespace qpbench

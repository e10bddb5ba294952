// What debris adds to a frame, seen from the host: two instances on one surface, one with the
// debris settings and one without, fed the same pictures and timed turn by turn, so that both
// meet the same machine load; beside them the main draw of the debris instance on its own.
#include "FinishClock.h"
#include "HostSurface.h"
#include "MainDrawCapture.h"
#include "Measurements.h"

namespace qpbench {

DebrisCostResult measureDebrisCost(LoadedPlugin& plugin, const Scenario& without, const Scenario& with,
                                   OutputSize size, const RunPlan& plan, std::vector<std::string>* problems)
{
    DebrisCostResult result;
    result.without = without.id;
    result.with = with.id;
    result.size = size;
    const std::string where = "debris cost at " + size.label();

    HostSurface surface;
    std::string error;
    std::unique_ptr<EffectSlot> plain, debris;
    if (!surface.create(size, with.keyedInput) || !(plain = EffectSlot::create(plugin, size, without.settings, &error)) ||
        !(debris = EffectSlot::create(plugin, size, with.settings, &error))) {
        problems->push_back(where + ": cannot set up: " + error);
        if (plain)
            plain->release();
        surface.release();
        return result;
    }

    uint32_t frameIndex = 0;
    for (int i = 0; i < plan.warmupFrames; ++i, ++frameIndex) {
        surface.uploadFrame(frameIndex);
        hostFrame(*plain, surface, frameIndex);
        if (i + 1 == plan.warmupFrames)
            armMainDrawCapture();
        hostFrame(*debris, surface, frameIndex);
    }
    const MainDrawState mainDraw = takeMainDrawCapture();
    hostlib::HostFramebuffer mainTarget;
    bool replayable = mainDraw.valid && mainTarget.create(static_cast<uint32_t>(mainDraw.width),
                                                          static_cast<uint32_t>(mainDraw.height)) &&
                      replayMainDraw(mainDraw, mainTarget.fbo());

    std::vector<double> plainMs, debrisMs, addedMs, mainMs;
    for (int i = 0; i < plan.timedFrames; ++i, ++frameIndex) {
        surface.uploadFrame(frameIndex);
        bool drawn = true;
        // Alternate which instance goes first, so that neither always follows the upload.
        double plainFrame = 0, debrisFrame = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (i % 2 == 0))
                plainFrame = timedMs([&] { drawn = hostFrame(*plain, surface, frameIndex) && drawn; });
            else
                debrisFrame = timedMs([&] { drawn = hostFrame(*debris, surface, frameIndex) && drawn; });
        }
        if (!drawn)
            ++result.failedFrames;
        plainMs.push_back(plainFrame);
        debrisMs.push_back(debrisFrame);
        addedMs.push_back(debrisFrame - plainFrame);
        if (replayable)
            mainMs.push_back(timedMs([&] { replayable = replayMainDraw(mainDraw, mainTarget.fbo()); }));
    }
    result.withoutMs = summarise(plainMs);
    result.withMs = summarise(debrisMs);
    result.addedMs = summarise(addedMs);
    result.mainAloneMs = summarise(mainMs);
    result.mainCaptured = replayable && !mainMs.empty();
    if (!result.mainCaptured)
        problems->push_back(where + ": the main draw of the debris instance could not be replayed");
    if (result.failedFrames > 0)
        problems->push_back(where + ": " + std::to_string(result.failedFrames) + " process calls failed");

    mainTarget.release();
    debris->release();
    plain->release();
    surface.release();
    return result;
}

}  // namespace qpbench

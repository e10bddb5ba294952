// A feature switched on live, and what its first use costs: one instance on a fresh context
// (so that nothing it needs is linked yet), steady frames, then the settings changed and every
// frame after it timed, as a host's frames would be, until the feature has drawn a while.
#include "FinishClock.h"
#include "HostSurface.h"
#include "MaskDrawWatch.h"
#include "Measurements.h"

#include <algorithm>

namespace qpbench {
namespace {

constexpr int kSteadyFrames = 10;
constexpr int kFramesAfterDrawn = 5;
// Debris and the reveal are made over frames too (a share of programs, then each pass drawn once,
// a pass a frame); nothing tells the bench when they are whole: this covers debris's eleven.
constexpr int kFramesToMakeAFeature = 20;
// An instance's own first frames give the input back while its programs are drawn once each:
// played before a switch mid-clip, and measured at least this far from the first frame.
constexpr int kLeastFirstFrames = 30;

}  // namespace

SwitchResult measureSwitch(LoadedPlugin& plugin, const SwitchCase& change, OutputSize size, int framesAfter,
                           hostlib::HeadlessGLContext& home, std::vector<std::string>* problems)
{
    SwitchResult result;
    result.name = change.name;
    result.size = size;
    const std::string where = "first use of " + change.name + " at " + size.label();
    std::string error;
    auto context = hostlib::HeadlessGLContext::create(&error);
    if (!context || !context->makeCurrent()) {
        problems->push_back(where + ": no fresh context: " + error);
        home.makeCurrent();
        return result;
    }
    HostSurface surface;
    std::unique_ptr<EffectSlot> slot;
    const int steadyFrames = change.fromFirstFrame ? 0 : kSteadyFrames;
    const auto& first = change.fromFirstFrame ? change.switched : change.base;
    if (!surface.create(size, change.keyedInput) || !(slot = EffectSlot::create(plugin, size, first, &error))) {
        problems->push_back(where + ": cannot set up: " + error);
        surface.release();
        home.makeCurrent();
        return result;
    }
    uint32_t frameIndex = 0;
    auto timedFrame = [&](bool* matteDrawn) {
        surface.uploadFrame(frameIndex);
        bool drawn = true;
        armMaskDrawWatch();
        const double ms = timedMs([&] { drawn = hostFrame(*slot, surface, frameIndex); });
        *matteDrawn = takeMatteDrawn();
        ++frameIndex;
        if (!drawn)
            ++result.failedFrames;
        return ms;
    };
    std::vector<double> steady;
    bool matteDrawn = false;
    // A switch mid-clip comes after the instance's own first frames, which give the input back.
    for (int i = 0; i < (change.fromFirstFrame ? 0 : kLeastFirstFrames); ++i)
        timedFrame(&matteDrawn);
    for (int i = 0; i < steadyFrames; ++i)
        steady.push_back(timedFrame(&matteDrawn));
    result.steadyMs = summarise(steady);
    if (!change.fromFirstFrame && !slot->apply(plugin, change.switched, &error))
        problems->push_back(where + ": " + error);
    int drawnFor = 0;
    const int atLeast = std::min(framesAfter, std::max(change.waitForMatte ? 0 : kFramesToMakeAFeature,
                                                       change.fromFirstFrame ? kLeastFirstFrames : 0));
    for (int i = 0; i < framesAfter && (drawnFor < kFramesAfterDrawn || i < atLeast); ++i) {
        result.framesMs.push_back(timedFrame(&matteDrawn));
        if (matteDrawn && result.matteDrawnAt < 0)
            result.matteDrawnAt = i;
        if (!change.waitForMatte || result.matteDrawnAt >= 0)
            ++drawnFor;
    }
    if (change.waitForMatte && result.matteDrawnAt < 0)
        problems->push_back(where + ": the matte was not drawn within " + std::to_string(framesAfter) + " frames");
    if (result.failedFrames > 0)
        problems->push_back(where + ": " + std::to_string(result.failedFrames) + " process calls failed");
    slot->release();
    surface.release();
    context.reset();
    home.makeCurrent();
    return result;
}

}  // namespace qpbench

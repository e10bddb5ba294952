/*
 * Times what a first and a second plugin instance cost to set up and to draw, next to a later
 * frame of the first. Each repetition builds its own GL context, runs both instances on one host
 * surface and tears everything down again; the samples gather in the vectors of one result.
 * Failures become text in the problem list.
 */
#include "FinishClock.h"
#include "HostSurface.h"
#include "Measurements.h"

namespace qpbench {

namespace {

double timedFrame(EffectSlot& slot, HostSurface& surface, uint32_t frameIndex)
{
    surface.uploadFrame(frameIndex);
    slot.sendFrameTime(frameIndex);
    // The upload and the time message come before the clock starts, so they stay out of the
    // measured span.
    const auto start = finishAndRead();
    slot.process(surface.inputRecord(), surface.outputFramebuffer());
    return millisecondsBetween(start, finishAndRead());
}

}  // namespace

InitResult measureInit(LoadedPlugin& plugin, const Scenario& scenario, OutputSize size, const RunPlan& plan,
                       hostlib::HeadlessGLContext& home, std::vector<std::string>* problems)
{
    InitResult result;
    result.scenario = scenario.id;
    result.size = size;
    for (int repetition = 0; repetition < plan.initRepetitions; ++repetition) {
        // A fresh context: nothing of the plugin's program cache or target pool exists on it.
        std::string error;
        auto context = hostlib::HeadlessGLContext::create(&error);
        if (!context || !context->makeCurrent() || !hostlib::loadGLFunctions(&error)) {
            problems->push_back("init: no fresh context: " + error);
            break;
        }
        HostSurface surface;
        std::unique_ptr<EffectSlot> first, second;
        if (surface.create(size, scenario.keyedInput) &&
            (first = EffectSlot::create(plugin, size, scenario.settings, &error)) &&
            (second = EffectSlot::create(plugin, size, scenario.settings, &error))) {
            result.firstInstantiateMs.push_back(first->instantiateMs());
            result.secondInstantiateMs.push_back(second->instantiateMs());
            result.firstFrameMs.push_back(timedFrame(*first, surface, 0));
            result.secondFrameMs.push_back(timedFrame(*second, surface, 0));
            // Frame 1 is drawn but its time is dropped; the steady sample is the first instance's
            // third frame.
            timedFrame(*first, surface, 1);
            result.steadyFrameMs.push_back(timedFrame(*first, surface, 2));
        } else {
            problems->push_back("init: cannot set up " + scenario.id + ": " + error);
        }
        // The slots go while their context is still current; after a failed create either pointer
        // can be empty.
        if (second)
            second->release();
        if (first)
            first->release();
        surface.release();
        finishAndRead();
        context.reset();
    }
    home.makeCurrent();
    return result;
}

}  // namespace qpbench

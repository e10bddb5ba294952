/*
 * Draws two frames under each scenario's settings with one small instance and then holds on to it.
 * The frame index runs on across scenarios: 0 and 1 for the first, 2 and 3 for the second.
 */
#include "ProgramKeeper.h"

namespace qpbench {

bool ProgramKeeper::start(LoadedPlugin& plugin, const std::vector<Scenario>& scenarios, std::string* error)
{
    const OutputSize size{256, 48};
    if (!surface_.create(size, true) || !(slot_ = EffectSlot::create(plugin, size, {}, error)))
        return false;
    uint32_t frameIndex = 0;
    for (const Scenario& scenario : scenarios) {
        if (!slot_->apply(plugin, scenario.settings, error))
            return false;
        // Two frames: features that need history start on the second.
        for (int i = 0; i < 2; ++i, ++frameIndex) {
            surface_.uploadFrame(frameIndex);
            slot_->sendFrameTime(frameIndex);
            slot_->process(surface_.inputRecord(), surface_.outputFramebuffer());
        }
    }
    return true;
}

void ProgramKeeper::release()
{
    // The slot is empty when start failed early or release has already run.
    if (slot_)
        slot_->release();
    slot_.reset();
    surface_.release();
}

}  // namespace qpbench

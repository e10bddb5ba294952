/*
 * Measures the GL memory that one, two and four instances hold side by side. For each count it
 * creates the instances, draws some frames on a shared host surface, takes a snapshot, releases
 * them and takes another to see whether something stayed behind. Failed instances and frames go to
 * the problem list and the run carries on.
 */
#include "FinishClock.h"
#include "HostSurface.h"
#include "Measurements.h"

namespace qpbench {

std::vector<MemoryResult> measureMemory(LoadedPlugin& plugin, const Scenario& scenario, OutputSize size,
                                        const RunPlan& plan, std::vector<std::string>* problems)
{
    std::vector<MemoryResult> results;
    HostSurface surface;
    if (!surface.create(size, scenario.keyedInput)) {
        problems->push_back("memory: cannot create the host's textures at " + size.label());
        return results;
    }
    // One host input and output serve every instance; they are the host's, not counted.
    finishAndRead();
    // The baseline is taken once, before the first instance, and handed to both snapshots of each
    // count. Programs already alive here would hide the instances' own, so a ProgramKeeper has to
    // be released before this call.
    const std::set<GLuint> hostTextures = liveTextureNames();
    const std::set<GLuint> hostPrograms = liveProgramNames();

    for (int count : {1, 2, 4}) {
        MemoryResult result;
        result.scenario = scenario.id;
        result.size = size;
        result.instances = count;
        std::vector<std::unique_ptr<EffectSlot>> slots;
        std::string error;
        // A failed create ends this loop only: the instances made so far are still drawn, counted
        // and released.
        for (int i = 0; i < count; ++i) {
            auto slot = EffectSlot::create(plugin, size, scenario.settings, &error);
            if (!slot) {
                problems->push_back("memory: instance " + std::to_string(i + 1) + " of " + scenario.id + ": " + error);
                break;
            }
            slots.push_back(std::move(slot));
        }
        // Instances render one after another, as a host renders its effect slots.
        for (uint32_t frame = 0; frame < static_cast<uint32_t>(plan.memoryFrames); ++frame) {
            surface.uploadFrame(frame);
            for (auto& slot : slots) {
                slot->sendFrameTime(frame);
                if (!slot->process(surface.inputRecord(), surface.outputFramebuffer()))
                    problems->push_back("memory: a frame of " + scenario.id + " failed");
            }
        }
        finishAndRead();
        result.snapshot = takeGLMemorySnapshot(hostTextures, hostPrograms);
        for (auto& slot : slots)
            slot->release();
        finishAndRead();
        const GLMemorySnapshot after = takeGLMemorySnapshot(hostTextures, hostPrograms);
        // Compared with the same baseline as before, so a single image or program left over makes
        // this false.
        result.releasedEverything = after.images.empty() && after.programs == 0;
        if (!result.releasedEverything)
            problems->push_back("memory: " + std::to_string(after.images.size()) + " images and " +
                                std::to_string(after.programs) + " programs left after releasing " +
                                std::to_string(count) + " instances of " + scenario.id);
        if (result.snapshot.unknownFormats > 0)
            problems->push_back("memory: " + std::to_string(result.snapshot.unknownFormats) +
                                " images of a format without a known size");
        results.push_back(std::move(result));
    }
    surface.release();
    return results;
}

}  // namespace qpbench

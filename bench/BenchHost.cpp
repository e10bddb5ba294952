/*
 * Drives the plugin through hostlib as a host would, from loading to shutdown. The order is
 * LoadedPlugin::load, EffectSlot::create, then sendFrameTime and process for each frame, release
 * for each slot and finally close. The destructors make no plugin calls themselves and only warn
 * on stderr when release or close was left out.
 */
#include "BenchHost.h"

#include "FinishClock.h"
#include "ParameterSettings.h"

#include <cmath>
#include <cstdio>

namespace qpbench {

std::unique_ptr<LoadedPlugin> LoadedPlugin::load(const std::string& path, std::string* error)
{
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    plugin->binary_ = hostlib::PluginBinary::load(path, error);
    if (!plugin->binary_)
        return nullptr;
    if (!plugin->binary_->initialise(error))
        return nullptr;
    // Set only after initialise succeeds, so a failed load is discarded without the destructor's
    // warning.
    plugin->initialised_ = true;
    plugin->parameters_ = plugin->binary_->parameters();
    return plugin;
}

LoadedPlugin::~LoadedPlugin()
{
    if (initialised_)
        std::fprintf(stderr, "qp-bench: plugin unloaded without close()\n");
}

void LoadedPlugin::close()
{
    if (initialised_)
        binary_->deinitialise();
    initialised_ = false;
}

std::unique_ptr<EffectSlot> EffectSlot::create(LoadedPlugin& plugin, OutputSize size,
                                               const std::vector<qprender::ParameterAssignment>& settings,
                                               std::string* error)
{
    std::unique_ptr<EffectSlot> slot(new EffectSlot());
    slot->size_ = size;
    // Both readings drain the pipeline, so GL work queued during instantiation is part of the time
    // and earlier work is not.
    const auto start = finishAndRead();
    slot->instance_ = hostlib::PluginInstance::create(plugin.binary(), size.width, size.height, error);
    slot->instantiateMs_ = millisecondsBetween(start, finishAndRead());
    if (!slot->instance_)
        return nullptr;
    slot->instance_->setHostInfo("qp-bench", "1.0");
    if (!slot->apply(plugin, settings, error)) {
        // The instance already exists here, and the destructor would only warn about it.
        slot->release();
        return nullptr;
    }
    return slot;
}

// All settings are resolved before the first is sent, so a name or label that fails to resolve
// changes nothing. A refusal by the plugin comes midway and leaves the earlier values set.
bool EffectSlot::apply(LoadedPlugin& plugin, const std::vector<qprender::ParameterAssignment>& settings,
                       std::string* error)
{
    const qprender::ParameterResolution resolved = qprender::resolveParameters(plugin.parameters(), settings);
    if (!resolved.ok()) {
        *error = resolved.error;
        return false;
    }
    for (const qprender::ResolvedParameter& value : resolved.values) {
        if (instance_->setParam(value.index, value.value) != hostlib::result::kSuccess) {
            *error = "the plugin refused " + value.name + "=" + value.label;
            return false;
        }
    }
    return true;
}

EffectSlot::~EffectSlot()
{
    if (instance_ && !instance_->deinstantiated())
        std::fprintf(stderr, "qp-bench: effect slot destroyed without release()\n");
}

void EffectSlot::sendFrameTime(uint32_t frameIndex)
{
    const double seconds = frameIndex / 60.0;
    // Four beats to the bar: frame 150 is 2.5 seconds, 5 beats or 1.25 bars, so the phase sent
    // below is 0.25.
    const double bars = seconds * 120.0 / 60.0 / 4.0;
    instance_->setBeatInfo(120.0f, static_cast<float>(bars - std::floor(bars)));
    instance_->setTime(seconds);
}

bool EffectSlot::process(const hostlib::TextureStruct& input, GLuint framebuffer)
{
    // What a host does before its process call: its framebuffer bound, its viewport set.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(size_.width), static_cast<GLsizei>(size_.height));
    // The record takes non-const pointers, hence a local copy of the input. The copy, the array
    // and the record live only until this function returns.
    hostlib::TextureStruct texture = input;
    hostlib::TextureStruct* textures[1] = {&texture};
    hostlib::ProcessOpenGLStruct record{};
    record.numInputTextures = 1;
    record.inputTextures = textures;
    record.HostFBO = framebuffer;
    const uint32_t status = instance_->callP(hostlib::code::kProcessOpenGL, &record).UIntValue;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return status == hostlib::result::kSuccess;
}

// Keeps instance_ afterwards, because the destructor asks it whether it was deinstantiated.
void EffectSlot::release()
{
    if (instance_)
        instance_->deinstantiate();
}

}  // namespace qpbench

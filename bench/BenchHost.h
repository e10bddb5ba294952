// The plugin as the benchmark hosts it: loaded and initialised once, any number of effect
// slots on the current context, parameters set by name and option label, and host frames
// made the way a host makes them but without the host library's state check (which would
// add its own GL queries to the measured time).
#pragma once

#include "Scenarios.h"

#include "hostlib/HostABI.h"
#include "hostlib/PluginBinary.h"
#include "hostlib/PluginInstance.h"

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

namespace qpbench {

class LoadedPlugin {
public:
    // Loads and initialises (codes 34, 0); null with *error on failure.
    static std::unique_ptr<LoadedPlugin> load(const std::string& path, std::string* error);
    // close() must have run: deinitialising is a plugin call, which a destructor does not make.
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    hostlib::PluginBinary& binary() { return *binary_; }
    const std::vector<hostlib::ParamInfo>& parameters() const { return parameters_; }
    void close();  // code 2

private:
    LoadedPlugin() = default;
    std::unique_ptr<hostlib::PluginBinary> binary_;
    std::vector<hostlib::ParamInfo> parameters_;
    bool initialised_ = false;
};

class EffectSlot {
public:
    // Instantiates at width x height (code 18, with the current context) and applies the settings.
    static std::unique_ptr<EffectSlot> create(LoadedPlugin& plugin, OutputSize size,
                                              const std::vector<qprender::ParameterAssignment>& settings,
                                              std::string* error);
    ~EffectSlot();
    EffectSlot(const EffectSlot&) = delete;
    EffectSlot& operator=(const EffectSlot&) = delete;

    // Sets parameters by name and option label (code 8 each); false with *error on the first refusal.
    bool apply(LoadedPlugin& plugin, const std::vector<qprender::ParameterAssignment>& settings, std::string* error);
    // The host's calls before a frame at 60 frames per second, 120 BPM: beat info (38), time (20).
    void sendFrameTime(uint32_t frameIndex);
    // The process call (17) into `framebuffer` over the whole output; true on FF_SUCCESS.
    bool process(const hostlib::TextureStruct& input, GLuint framebuffer);
    // Code 19. Safe to call twice.
    void release();

    // The host resized its output: later process calls draw over this viewport.
    void resize(OutputSize size) { size_ = size; }
    OutputSize size() const { return size_; }
    // Wall time of the instantiate call (18): the plugin's GL initialisation.
    double instantiateMs() const { return instantiateMs_; }

private:
    EffectSlot() = default;
    std::unique_ptr<hostlib::PluginInstance> instance_;
    OutputSize size_;
    double instantiateMs_ = 0;
};

}  // namespace qpbench

// One plugin instance as our tools host it, through plugMain only, on whatever GL context the
// caller made current (qp-render's headless one, qp-preview's window): load and initialise
// (34, 0) with the capability questions, instantiate (18) and host info (39), parameters
// (8, 9, 7, 45), and per frame beat information (38), time (20) and process (17) into a host
// framebuffer. The frame stays in that framebuffer's texture unless the caller reads it back.
#pragma once

#include "HostClock.h"
#include "ParameterSettings.h"

#include "hostlib/HostFramebuffer.h"
#include "hostlib/HostTexture.h"
#include "hostlib/PluginBinary.h"
#include "hostlib/PluginInstance.h"

#include <memory>
#include <string>
#include <vector>

namespace qprender {

class HostedPlugin {
public:
    // Needs a context current. hostName goes to the plugin (code 39) and starts warnings. Null
    // with a message when the plugin does not load, initialise or instantiate, or the textures
    // cannot be made.
    static std::unique_ptr<HostedPlugin> open(const std::string& path, uint32_t width, uint32_t height,
        const std::string& hostName, std::string* error);
    // close() must have been called: it makes GL calls, which a destructor does not.
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    const std::vector<hostlib::ParamInfo>& parameters() const { return parameters_; }
    const std::string& pluginId() const { return pluginId_; }
    const std::string& pluginName() const { return pluginName_; }

    bool setParameter(uint32_t index, float value);  // code 8
    // Each value in turn; stops at the first the plugin refuses, naming it.
    bool setParameters(const std::vector<ResolvedParameter>& values, std::string* error);
    float parameterValue(uint32_t index);            // code 9
    std::string displayText(uint32_t index);         // code 7
    bool visible(uint32_t index);                    // code 45 of the instance
    // Every parameter's current value, in table order.
    std::vector<float> values();

    // The next input: premultiplied RGBA, top row first, width x height (flipped here: GL
    // textures start at the bottom row).
    bool uploadInput(const std::vector<uint8_t>& premultiplied, std::string* error);
    // One host frame into the output texture. Both framebuffer bindings and the viewport are
    // the caller's again afterwards.
    bool process(const HostFrameTime& time, std::string* error);

    GLuint inputTexture() const { return input_.handle(); }
    GLuint outputTexture() const { return output_.colorTexture(); }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // The output read back: premultiplied RGBA, top row first.
    std::vector<uint8_t> readOutput() const;

    // Releases the textures, deinstantiates and deinitialises. Safe to call twice.
    void close();

private:
    HostedPlugin() = default;
    bool start(const std::string& path, uint32_t width, uint32_t height, std::string* error);

    std::string hostName_;

    std::unique_ptr<hostlib::PluginBinary> binary_;
    bool initialised_ = false;
    std::unique_ptr<hostlib::PluginInstance> instance_;
    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
    std::vector<hostlib::ParamInfo> parameters_;
    std::string pluginId_, pluginName_;
    std::vector<uint8_t> upload_;
    uint32_t width_ = 0, height_ = 0;
    bool sendsTime_ = false;
    bool reportedStateLeak_ = false;
};

}  // namespace qprender

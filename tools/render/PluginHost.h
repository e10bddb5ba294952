// The plugin as qp-render hosts it: a headless GL context made current, one HostedPlugin on it
// (load, initialise, instantiate, parameters, per-frame calls through plugMain only), and each
// frame read back for the encoder. All of it on the calling thread.
#pragma once

#include "HostClock.h"
#include "HostedPlugin.h"
#include "ParameterSettings.h"

#include "hostlib/HeadlessGL.h"

#include <memory>
#include <string>
#include <vector>

namespace qprender {

class PluginHost {
public:
    // One instance whose viewport, input and output are width x height.
    static std::unique_ptr<PluginHost> open(
        const std::string& pluginPath, uint32_t width, uint32_t height, std::string* error);
    // close() must have been called: it makes GL calls, which a destructor does not.
    ~PluginHost() = default;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The table as a host reads it at load time, display names included (code 51).
    const std::vector<hostlib::ParamInfo>& parameters() const { return plugin_->parameters(); }
    // The plugin's 4-character identifier (code 0).
    const std::string& pluginId() const { return plugin_->pluginId(); }

    // Code 8 for each value, in order.
    bool setParameters(const std::vector<ResolvedParameter>& values, std::string* error);

    // One host frame. input: premultiplied RGBA, top row first, width x height; output the same.
    bool renderFrame(
        const HostFrameTime& time, const std::vector<uint8_t>& input, std::vector<uint8_t>* output, std::string* error);

    // Deinstantiates and deinitialises the plugin, then drops the context. Safe to call twice.
    void close();

private:
    PluginHost() = default;
    bool start(const std::string& pluginPath, uint32_t width, uint32_t height, std::string* error);

    std::unique_ptr<hostlib::HeadlessGLContext> context_;
    std::unique_ptr<HostedPlugin> plugin_;
};

}  // namespace qprender

// The plugin as qp-render hosts it, through plugMain only: load and initialise (34, 0), a
// headless GL context made current, instantiate (18) and host info (39), parameters (8), and per
// frame beat info (38), time (20) and process (17) into a host framebuffer; finally
// deinstantiate (19) and deinitialise (2). All of it on the calling thread.
#pragma once

#include "HostClock.h"
#include "ParameterSettings.h"

#include "hostlib/HeadlessGL.h"
#include "hostlib/HostFramebuffer.h"
#include "hostlib/HostTexture.h"
#include "hostlib/PluginBinary.h"
#include "hostlib/PluginInstance.h"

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
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The table as a host reads it at load time, display names included (code 51).
    const std::vector<hostlib::ParamInfo>& parameters() const { return parameters_; }

    // The plugin's 4-character identifier (code 0).
    const std::string& pluginId() const { return pluginId_; }

    // Code 8 for each value, in order.
    bool setParameters(const std::vector<ResolvedParameter>& values, std::string* error);

    // One host frame. input: premultiplied RGBA, top row first, width x height; output the same.
    bool renderFrame(
        const HostFrameTime& time, const std::vector<uint8_t>& input, std::vector<uint8_t>* output, std::string* error);

    // Releases the host's textures, deinstantiates and deinitialises. Safe to call twice.
    void close();

private:
    PluginHost() = default;
    bool start(const std::string& pluginPath, uint32_t width, uint32_t height, std::string* error);

    std::unique_ptr<hostlib::PluginBinary> binary_;
    bool initialised_ = false;
    std::unique_ptr<hostlib::HeadlessGLContext> context_;
    std::unique_ptr<hostlib::PluginInstance> instance_;
    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
    std::vector<hostlib::ParamInfo> parameters_;
    std::string pluginId_;
    std::vector<uint8_t> upload_;
    uint32_t width_ = 0, height_ = 0;
    bool sendsTime_ = false;
    bool reportedStateLeak_ = false;
};

}  // namespace qprender

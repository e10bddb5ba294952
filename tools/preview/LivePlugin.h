// The plugin as the preview window hosts it, through plugMain only, on the window's own GL
// context: load and initialise (34, 0), instantiate (18) at the source's size, parameters
// (8, 9, 7, 45), and per frame beat information (38), time (20) and process (17) into a host
// framebuffer whose colour texture the window then draws. Nothing of the frame comes back to
// the CPU unless a screenshot asks for it.
#pragma once

#include "HostClock.h"
#include "ImageOps.h"

#include "hostlib/HostFramebuffer.h"
#include "hostlib/HostTexture.h"
#include "hostlib/PluginBinary.h"
#include "hostlib/PluginInstance.h"

#include <memory>
#include <string>
#include <vector>

namespace qppreview {

class LivePlugin {
public:
    // Needs the window's context current. Null with a message when the plugin does not load,
    // initialise or instantiate, or the textures cannot be made.
    static std::unique_ptr<LivePlugin> open(
        const std::string& path, uint32_t width, uint32_t height, std::string* error);
    // close() must have been called: it makes GL calls, which a destructor does not.
    ~LivePlugin();
    LivePlugin(const LivePlugin&) = delete;
    LivePlugin& operator=(const LivePlugin&) = delete;

    const std::vector<hostlib::ParamInfo>& parameters() const { return parameters_; }
    const std::string& pluginId() const { return pluginId_; }
    const std::string& pluginName() const { return pluginName_; }

    bool setParameter(uint32_t index, float value);  // code 8
    float parameterValue(uint32_t index);            // code 9
    std::string displayText(uint32_t index);         // code 7
    bool visible(uint32_t index);                    // code 45 of the instance
    // Every parameter's current value, in table order.
    std::vector<float> values();

    // The next input: straight RGBA, top row first, at the instance's size. Premultiplied and
    // flipped here, as a host hands textures over.
    bool uploadInput(const qprender::RgbaImage& frame, std::string* error);
    // One host frame into the output texture.
    bool process(const qprender::HostFrameTime& time, std::string* error);

    GLuint inputTexture() const { return input_.handle(); }
    GLuint outputTexture() const { return output_.colorTexture(); }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // The output as files carry it: straight alpha, top row first (a read-back: screenshots only).
    std::vector<uint8_t> readOutputStraight() const;

    // Releases the textures, deinstantiates and deinitialises. Safe to call twice.
    void close();

private:
    LivePlugin() = default;
    bool start(const std::string& path, uint32_t width, uint32_t height, std::string* error);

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

}  // namespace qppreview

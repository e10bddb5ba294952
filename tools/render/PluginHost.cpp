#include "PluginHost.h"

#include <cstdlib>

namespace qprender {

std::unique_ptr<PluginHost> PluginHost::open(
    const std::string& pluginPath, uint32_t width, uint32_t height, std::string* error)
{
    std::unique_ptr<PluginHost> host(new PluginHost());
    if (!host->start(pluginPath, width, height, error)) {
        // start may fail after the context exists, so whatever it made is released here.
        host->close();
        return nullptr;
    }
    return host;
}

bool PluginHost::start(const std::string& pluginPath, uint32_t width, uint32_t height, std::string* error)
{
    std::string detail;
    context_ = hostlib::HeadlessGLContext::create(&detail);
    if (!context_ || !context_->makeCurrent() || !hostlib::loadGLFunctions(&detail)) {
        *error = "no OpenGL context: " + detail;
        return false;
    }
    // Rendering to files, no frame is shown live: the frame that first chooses a feature may take
    // as long as its programs take, and draws with it (the plugin reads this at GL initialisation).
    ::setenv("FX_FIRST_USE_WAITS", "", 1);
    plugin_ = HostedPlugin::open(pluginPath, width, height, "qp-render", error);
    return plugin_ != nullptr;
}

bool PluginHost::setParameters(const std::vector<ResolvedParameter>& values, std::string* error)
{
    return plugin_->setParameters(values, error);
}

bool PluginHost::renderFrame(
    const HostFrameTime& time, const std::vector<uint8_t>& input, std::vector<uint8_t>* output, std::string* error)
{
    if (!plugin_->uploadInput(input, error) || !plugin_->process(time, error))
        return false;
    *output = plugin_->readOutput();
    return true;
}

void PluginHost::close()
{
    if (plugin_) {
        // The plugin goes first, with its context current, because closing it makes GL calls.
        if (context_)
            context_->makeCurrent();
        plugin_->close();
        plugin_.reset();
    }
    context_.reset();
}

}  // namespace qprender

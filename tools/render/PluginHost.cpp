#include "PluginHost.h"

#include "ImageOps.h"

#include "hostlib/HostABI.h"

#include <cstdio>

namespace qprender {

std::unique_ptr<PluginHost> PluginHost::open(
    const std::string& pluginPath, uint32_t width, uint32_t height, std::string* error)
{
    std::unique_ptr<PluginHost> host(new PluginHost());
    if (!host->start(pluginPath, width, height, error)) {
        host->close();
        return nullptr;
    }
    return host;
}

bool PluginHost::start(const std::string& pluginPath, uint32_t width, uint32_t height, std::string* error)
{
    std::string detail;
    binary_ = hostlib::PluginBinary::load(pluginPath, &detail);
    if (!binary_ || !binary_->initialise(&detail)) {
        *error = "cannot load the plugin " + pluginPath + ": " + detail;
        return false;
    }
    initialised_ = true;
    pluginId_ = binary_->info().uniqueId;
    // The capability questions a host asks at load time.
    sendsTime_ = binary_->capability(hostlib::capability::kSetTime) == hostlib::result::kTrue;
    binary_->capability(hostlib::capability::kTopLeftTextureOrientation);
    binary_->capability(hostlib::capability::kMinimumInputFrames);
    binary_->capability(hostlib::capability::kMaximumInputFrames);

    context_ = hostlib::HeadlessGLContext::create(&detail);
    if (!context_ || !context_->makeCurrent() || !hostlib::loadGLFunctions(&detail)) {
        *error = "no OpenGL context: " + detail;
        return false;
    }
    instance_ = hostlib::PluginInstance::create(*binary_, width, height, &detail);
    if (!instance_) {
        *error = "the plugin did not instantiate: " + detail;
        return false;
    }
    instance_->setHostInfo("qp-render", "1.0");
    parameters_ = binary_->parameters(instance_->id());

    if (!input_.createRGBA8(width, height, nullptr) || !output_.create(width, height, GL_RGBA8)) {
        *error = "cannot create the host's " + std::to_string(width) + "x" + std::to_string(height) + " textures";
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

PluginHost::~PluginHost()
{
    if (instance_ || initialised_)
        std::fprintf(stderr, "qp-render: plugin host destroyed without close()\n");
}

bool PluginHost::setParameters(const std::vector<ResolvedParameter>& values, std::string* error)
{
    for (const ResolvedParameter& value : values) {
        if (instance_->setParam(value.index, value.value) != hostlib::result::kSuccess) {
            *error = "the plugin refused " + value.name + "=" + value.label;
            return false;
        }
    }
    return true;
}

bool PluginHost::renderFrame(
    const HostFrameTime& time, const std::vector<uint8_t>& input, std::vector<uint8_t>* output, std::string* error)
{
    if (input.size() != static_cast<size_t>(width_) * height_ * 4) {
        *error = "frame of the wrong size";
        return false;
    }
    // GL textures start at the bottom row.
    upload_ = input;
    flipRows(upload_, width_, height_);
    if (!input_.update(upload_.data())) {
        *error = "cannot upload the input frame";
        return false;
    }
    instance_->setBeatInfo(time.bpm, time.barPhase);
    if (sendsTime_)
        instance_->setTime(time.seconds);
    output_.clear(0.0f, 0.0f, 0.0f, 0.0f);
    if (instance_->process(input_, output_) != hostlib::result::kSuccess) {
        *error = "the plugin's process call (code 17) failed";
        return false;
    }
    if (!instance_->lastCallReport().clean() && !reportedStateLeak_) {
        reportedStateLeak_ = true;
        std::fprintf(stderr, "qp-render: warning: the process call did not leave the GL state as it found it:\n%s\n",
            instance_->lastCallReport().describe().c_str());
    }
    *output = output_.readRGBA8();
    flipRows(*output, width_, height_);
    return true;
}

void PluginHost::close()
{
    if (context_ && instance_)
        context_->makeCurrent();
    if (instance_) {
        input_.release();
        output_.release();
        instance_->deinstantiate();
        instance_.reset();
    }
    if (initialised_) {
        binary_->deinitialise();
        initialised_ = false;
    }
    context_.reset();
    binary_.reset();
}

}  // namespace qprender

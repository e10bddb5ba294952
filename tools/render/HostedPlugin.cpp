/*
 * Loads a plugin, runs it frame by frame on the current GL context and shuts it down again. open()
 * goes through start() in stages and calls close() when one fails, so close() checks what was
 * reached. After a successful open(), the caller sets parameters, uploads an input, calls
 * process() and may read the output back. The input and output textures keep the size given to
 * open().
 */
#include "HostedPlugin.h"

#include "ImageOps.h"

#include "hostlib/HostABI.h"

#include "hostlib/ScopedGLState.h"

#include <cstdio>

namespace qprender {

namespace {

// Restores the viewport.
class ScopedViewport {
public:
    // The context must still be current when the destructor puts these four values back.
    ScopedViewport() { glGetIntegerv(GL_VIEWPORT, previous_); }
    ~ScopedViewport() { glViewport(previous_[0], previous_[1], previous_[2], previous_[3]); }
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint previous_[4] = {};
};

}  // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::open(const std::string& path, uint32_t width, uint32_t height,
    const std::string& hostName, std::string* error)
{
    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
    plugin->hostName_ = hostName;
    if (!plugin->start(path, width, height, error)) {
        // Undoes whatever start() completed; without it the destructor would print its warning.
        plugin->close();
        return nullptr;
    }
    return plugin;
}

bool HostedPlugin::start(const std::string& path, uint32_t width, uint32_t height, std::string* error)
{
    std::string detail;
    binary_ = hostlib::PluginBinary::load(path, &detail);
    if (!binary_ || !binary_->initialise(&detail)) {
        *error = "cannot load the plugin " + path + ": " + detail;
        return false;
    }
    // Set only once initialise() has succeeded, so that close() deinitialises nothing that never
    // started.
    initialised_ = true;
    const hostlib::PluginInfo info = binary_->info();
    pluginId_ = info.uniqueId;
    pluginName_ = info.name;
    // The capability questions a host asks at load time.
    sendsTime_ = binary_->capability(hostlib::capability::kSetTime) == hostlib::result::kTrue;
    // Only the kSetTime answer above is kept, for process(); these three are asked and dropped.
    binary_->capability(hostlib::capability::kTopLeftTextureOrientation);
    binary_->capability(hostlib::capability::kMinimumInputFrames);
    binary_->capability(hostlib::capability::kMaximumInputFrames);

    instance_ = hostlib::PluginInstance::create(*binary_, width, height, &detail);
    if (!instance_) {
        *error = "the plugin did not instantiate: " + detail;
        return false;
    }
    instance_->setHostInfo(hostName_.c_str(), "1.0");
    parameters_ = binary_->parameters(instance_->id());
    // The textures come after the instance, and close() relies on that: with no instance there are
    // no textures to release.
    if (!input_.createRGBA8(width, height, nullptr) || !output_.create(width, height, GL_RGBA8)) {
        *error = "cannot create the host's " + std::to_string(width) + "x" + std::to_string(height) + " textures";
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

HostedPlugin::~HostedPlugin()
{
    if (instance_ || initialised_)
        std::fprintf(stderr, "%s: plugin host destroyed without close()\n", hostName_.c_str());
}

bool HostedPlugin::setParameter(uint32_t index, float value)
{
    return instance_->setParam(index, value) == hostlib::result::kSuccess;
}

bool HostedPlugin::setParameters(const std::vector<ResolvedParameter>& values, std::string* error)
{
    for (const ResolvedParameter& value : values) {
        // Nothing is rolled back: values set before the refused one stay set.
        if (!setParameter(value.index, value.value)) {
            *error = "the plugin refused " + value.name + "=" + value.label;
            return false;
        }
    }
    return true;
}

float HostedPlugin::parameterValue(uint32_t index) { return instance_->getParam(index); }

std::string HostedPlugin::displayText(uint32_t index) { return instance_->paramDisplay(index); }

bool HostedPlugin::visible(uint32_t index) { return instance_->paramVisible(index); }

std::vector<float> HostedPlugin::values()
{
    std::vector<float> values;
    for (const hostlib::ParamInfo& p : parameters_)
        values.push_back(parameterValue(p.index));
    return values;
}

bool HostedPlugin::uploadInput(const std::vector<uint8_t>& premultiplied, std::string* error)
{
    // Widening to size_t first keeps the product from wrapping at 32 bits. The check also
    // guarantees that flipRows() and the upload have a full picture to read.
    if (premultiplied.size() != static_cast<size_t>(width_) * height_ * 4) {
        *error = "frame of the wrong size";
        return false;
    }
    // The flip works in place and the caller's frame is const, hence a copy. Keeping it in a
    // member lets later frames reuse its storage.
    upload_ = premultiplied;
    flipRows(upload_, width_, height_);
    if (!input_.update(upload_.data())) {
        *error = "cannot upload the input frame";
        return false;
    }
    return true;
}

bool HostedPlugin::process(const HostFrameTime& time, std::string* error)
{
    // Beat and time go in ahead of the process call so that they apply to this frame.
    instance_->setBeatInfo(time.bpm, time.barPhase);
    if (sendsTime_)
        instance_->setTime(time.seconds);
    // The host binds its framebuffer and viewport for the call; the window's come back after it.
    hostlib::ScopedFramebufferBinding windowFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The guards are destroyed in reverse order, viewport first and then framebuffer, on the
    // failing return as well.
    ScopedViewport windowViewport;
    // Without the clear, pixels the plugin leaves undrawn would still show the previous frame.
    output_.clear(0.0f, 0.0f, 0.0f, 0.0f);
    if (instance_->process(input_, output_) != hostlib::result::kSuccess) {
        *error = "the plugin's process call (code 17) failed";
        return false;
    }
    // Reported once per plugin, or a long render would repeat it for each frame. The frame still
    // counts as done.
    if (!instance_->lastCallReport().clean() && !reportedStateLeak_) {
        reportedStateLeak_ = true;
        std::fprintf(stderr, "%s: warning: the process call did not leave the GL state as it found it:\n%s\n",
            hostName_.c_str(), instance_->lastCallReport().describe().c_str());
    }
    return true;
}

std::vector<uint8_t> HostedPlugin::readOutput() const
{
    std::vector<uint8_t> pixels = output_.readRGBA8();
    flipRows(pixels, width_, height_);
    return pixels;
}

void HostedPlugin::close()
{
    // Takes start() apart in reverse: textures, instance, deinitialise, and the binary last.
    // Resetting the pointer and the flag is what makes a second call do nothing.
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
    binary_.reset();
}

}  // namespace qprender

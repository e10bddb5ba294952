// One effect slot of a loaded plugin, driven the way a host drives it. Create, process and
// deinstantiate with a GL context current. The GL calls (18, 17, 23, 19) are wrapped in a state
// check whose result lastCallReport() gives, so a test can see what the plugin left behind.
// The PluginBinary must outlive its instances.
#pragma once

#include "GLCallCheck.h"
#include "HostABI.h"

#include <memory>
#include <string>
#include <vector>

namespace hostlib {

class PluginBinary;
class HostTexture;
class HostFramebuffer;

struct ParameterEvent {
    uint32_t index;
    uint64_t flags;
};

class PluginInstance {
public:
    // Code 18 with the viewport {0, 0, width, height}; null with *error filled when it fails.
    static std::unique_ptr<PluginInstance> create(PluginBinary& binary, uint32_t width, uint32_t height,
                                                  std::string* error);
    // Makes no plugMain call: an instance not deinstantiated leaks (and says so on stderr).
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void* id() const { return id_; }
    PluginBinary& binary() const { return binary_; }

    // Any instance call; the raw answer.
    FFMixed call(uint32_t code, FFMixed input);
    FFMixed callU(uint32_t code, uint32_t value);
    FFMixed callP(uint32_t code, const void* pointer);

    uint32_t setParam(uint32_t index, float value);  // code 8: float bits at offset 8
    uint32_t setParamElementValue(uint32_t index, uint32_t element, float value);  // code 37
    float getParam(uint32_t index);                  // code 9
    std::string paramDisplay(uint32_t index);        // code 7
    std::string displayName(uint32_t index);         // code 51
    bool paramVisible(uint32_t index);               // code 45 asked of the instance
    uint32_t inputStatus(uint32_t input);            // code 16
    uint32_t setTime(double seconds);                // code 20
    uint32_t setBeatInfo(float bpm, float barPhase); // code 38
    uint32_t setHostInfo(const char* name, const char* version);  // code 39
    uint32_t setSampleRate(uint32_t rate);           // code 40
    uint32_t enableCapability(uint32_t capability);  // code 49
    uint32_t connect();                              // code 21
    uint32_t disconnect();                           // code 22
    // Code 46 twice: the count, then the events. Empty when the plugin answers FF_FAIL.
    std::vector<ParameterEvent> parameterEvents();

    uint32_t resize(uint32_t width, uint32_t height);  // code 23, state-checked

    // Code 17 as a host makes it: binds the output framebuffer (draw and read), sets the viewport,
    // then passes one texture record and the framebuffer as HostFBO. State-checked from after
    // the host's binding to after the call. The default viewport is the whole output.
    uint32_t process(const HostTexture& input, const HostFramebuffer& output);
    uint32_t process(const HostTexture& input, const HostFramebuffer& output, const ViewportStruct& viewport);
    // The same with a texture record the caller made up (sizes that lie, a foreign handle...).
    uint32_t process(const TextureStruct& input, const HostFramebuffer& output, const ViewportStruct& viewport);
    // Code 17 with whatever record the caller built (or null), nothing bound by the host library.
    uint32_t processRaw(ProcessOpenGLStruct* record);

    // Code 19; a second call makes no plugMain call and answers FF_SUCCESS.
    uint32_t deinstantiate();
    bool deinstantiated() const { return id_ == nullptr; }

    // The state check of the last GL call (18, 17, 23 or 19).
    const CallReport& lastCallReport() const { return lastCallReport_; }

private:
    PluginInstance(PluginBinary& binary, void* id) : binary_(binary), id_(id) {}
    FFMixed checkedCall(uint32_t code, FFMixed input);

    PluginBinary& binary_;
    void* id_;
    CallReport lastCallReport_;
};

}  // namespace hostlib

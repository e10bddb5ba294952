/*
 * Turns typed requests on one plugin instance into plugMain calls and their raw answers back into
 * plain values. Nearly everything passes through call(), which adds id_ and hands over to the
 * PluginBinary; resize, process and deinstantiate go through checkedCall, which also replaces
 * lastCallReport_. An instance begins in create, which obtains id_ from the plugin, and ends with
 * deinstantiate, which clears it. Arguments larger than a number are built on the stack and passed
 * by address, so those pointers hold only while the call runs.
 */
#include "PluginInstance.h"

#include "HostFramebuffer.h"
#include "HostTexture.h"
#include "PluginBinary.h"

#include <GL/glew.h>

#include <cstdio>

namespace hostlib {

namespace {

// Takes a null version string as the sign that no context is current.
bool contextIsCurrent() { return glGetString(GL_VERSION) != nullptr; }

}  // namespace

std::unique_ptr<PluginInstance> PluginInstance::create(PluginBinary& binary, uint32_t width, uint32_t height,
                                                       std::string* error) {
    if (!contextIsCurrent()) {
        if (error) *error = "instantiate needs a current GL context";
        return nullptr;
    }
    const ViewportStruct viewport{0, 0, width, height};
    FFMixed answer{};
    // checkedCall can't serve here because no instance exists yet, so the same check is made by
    // hand and the answer leaves the lambda by reference.
    const CallReport report =
        callAndCheck([&] { answer = binary.callP(code::kInstantiateGL, &viewport); });
    if (isFailedPointer(answer)) {
        if (error) *error = "instantiate (code 18) failed; " + report.describe();
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach, hence the plain new.
    std::unique_ptr<PluginInstance> instance(new PluginInstance(binary, answer.PointerValue));
    // Until the next checked call, lastCallReport() describes the instantiation.
    instance->lastCallReport_ = report;
    return instance;
}

PluginInstance::~PluginInstance() {
    // No plugMain call here: whether a context is current is unknown at this point.
    if (id_) std::fprintf(stderr, "hostlib: plugin instance %p destroyed without deinstantiate\n", id_);
}

FFMixed PluginInstance::call(uint32_t code, FFMixed input) { return binary_.call(code, input, id_); }
FFMixed PluginInstance::callU(uint32_t code, uint32_t value) { return call(code, mixedFromUInt(value)); }
FFMixed PluginInstance::callP(uint32_t code, const void* pointer) { return call(code, mixedFromPointer(pointer)); }

FFMixed PluginInstance::checkedCall(uint32_t code, FFMixed input) {
    // Starts as a failure, so the answer reads as success only if the plugin's own answer says so.
    FFMixed answer = mixedFromUInt(result::kFail);
    lastCallReport_ = callAndCheck([&] { answer = call(code, input); });
    return answer;
}

// The value travels as float bits inside the record's mixed field, next to the index; getParam
// needs only the index and sends it as the input itself.
uint32_t PluginInstance::setParam(uint32_t index, float value) {
    SetParameterStruct request{};
    request.ParameterNumber = index;
    request.NewParameterValue = mixedFromFloat(value);
    return callP(code::kSetParameter, &request).UIntValue;
}

uint32_t PluginInstance::setParamElementValue(uint32_t index, uint32_t element, float value) {
    SetParameterElementValueStruct request{};
    request.ParameterNumber = index;
    request.ElementNumber = element;
    request.NewParameterValue = mixedFromFloat(value);
    return callP(code::kSetParameterElementValue, &request).UIntValue;
}

float PluginInstance::getParam(uint32_t index) { return floatFromMixed(callU(code::kGetParameter, index)); }

std::string PluginInstance::paramDisplay(uint32_t index) {
    return stringFromAnswer(callU(code::kGetParameterDisplay, index));
}

// Unlike paramDisplay, which reads a pointer the plugin answers with, this has the binary supply a
// buffer of its default size for the plugin to fill.
std::string PluginInstance::displayName(uint32_t index) {
    return binary_.parameterString(code::kGetParameterDisplayName, index, id_);
}

bool PluginInstance::paramVisible(uint32_t index) {
    // Only kFalse hides a parameter; a plugin that answers the code with a failure leaves it
    // visible.
    return callU(code::kGetParameterVisibility, index).UIntValue != result::kFalse;
}

uint32_t PluginInstance::inputStatus(uint32_t input) { return callU(code::kGetInputStatus, input).UIntValue; }

// The double is passed by the address of this function's own copy.
uint32_t PluginInstance::setTime(double seconds) { return callP(code::kSetTime, &seconds).UIntValue; }

uint32_t PluginInstance::setBeatInfo(float bpm, float barPhase) {
    const BeatInfoStruct beat{bpm, barPhase};
    return callP(code::kSetBeatInfo, &beat).UIntValue;
}

uint32_t PluginInstance::setHostInfo(const char* name, const char* version) {
    const HostInfoStruct host{name, version};
    return callP(code::kSetHostInfo, &host).UIntValue;
}

uint32_t PluginInstance::setSampleRate(uint32_t rate) { return callU(code::kSetSampleRate, rate).UIntValue; }

uint32_t PluginInstance::enableCapability(uint32_t capability) {
    return callU(code::kEnablePluginCapability, capability).UIntValue;
}

uint32_t PluginInstance::connect() { return callU(code::kConnect, 0).UIntValue; }
uint32_t PluginInstance::disconnect() { return callU(code::kDisconnect, 0).UIntValue; }

std::vector<ParameterEvent> PluginInstance::parameterEvents() {
    // Beyond this the count is taken as garbage rather than allocated.
    constexpr uint32_t kMaxEvents = 4096;
    // The zeroed request carries no event array, so the first call only has to fill in numEvents.
    ParameterEventsStruct request{};
    if (callP(code::kGetParameterEvents, &request).UIntValue != result::kSuccess) return {};
    if (request.numEvents == 0 || request.numEvents > kMaxEvents) return {};
    std::vector<ParameterEventStruct> events(request.numEvents, ParameterEventStruct{0, 0});
    request.events = events.data();
    if (callP(code::kGetParameterEvents, &request).UIntValue != result::kSuccess) return {};
    std::vector<ParameterEvent> result;
    // The second call may change numEvents, so the array's size caps it: after a first count of 3,
    // a second of 5 reads 3 events and a second of 2 reads 2.
    const uint32_t filled = request.numEvents < events.size() ? request.numEvents : static_cast<uint32_t>(events.size());
    for (uint32_t i = 0; i < filled; ++i) result.push_back({events[i].ParameterNumber, events[i].eventFlags});
    return result;
}

uint32_t PluginInstance::resize(uint32_t width, uint32_t height) {
    const ViewportStruct viewport{0, 0, width, height};
    return checkedCall(code::kResize, mixedFromPointer(&viewport)).UIntValue;
}

// Both HostTexture overloads end in the TextureStruct one, which does the binding and builds the
// record.
uint32_t PluginInstance::process(const HostTexture& input, const HostFramebuffer& output) {
    return process(input.record(), output, ViewportStruct{0, 0, output.width(), output.height()});
}

uint32_t PluginInstance::process(const HostTexture& input, const HostFramebuffer& output,
                                 const ViewportStruct& viewport) {
    return process(input.record(), output, viewport);
}

uint32_t PluginInstance::process(const TextureStruct& input, const HostFramebuffer& output,
                                 const ViewportStruct& viewport) {
    // What the host does before every process call: its framebuffer bound, its viewport set.
    glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
               static_cast<GLsizei>(viewport.height));
    // A copy, because the record wants non-const pointers: whatever the plugin writes there stays
    // out of the caller's input.
    TextureStruct texture = input;
    TextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct record{};
    record.numInputTextures = 1;
    record.inputTextures = textures;
    record.HostFBO = output.fbo();
    return processRaw(&record);
}

uint32_t PluginInstance::processRaw(ProcessOpenGLStruct* record) {
    return checkedCall(code::kProcessOpenGL, mixedFromPointer(record)).UIntValue;
}

uint32_t PluginInstance::deinstantiate() {
    if (!id_) return result::kSuccess;
    const uint32_t status = checkedCall(code::kDeinstantiateGL, mixedFromUInt(0)).UIntValue;
    // Cleared whatever the status, so a failed call is not repeated and the destructor prints
    // nothing; it must come after the call, which still sends id_.
    id_ = nullptr;
    return status;
}

}  // namespace hostlib

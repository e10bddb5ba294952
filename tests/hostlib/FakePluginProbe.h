// What the fake plugin saw of the host's calls, for the host library's own tests.
// The fake reads every record at raw byte offsets, independently of hostlib/HostABI.h.
#pragma once

#include <cstdint>

namespace fake_plugin {

enum class Mode : int {
    Sensible = 0,  // answers like a well-behaved 2.1 effect
    Hostile = 1,   // null and FF_FAIL pointers with garbage upper halves, absurd counts
    Leaky = 2,     // process leaves blending, a texture and the viewport changed and raises a GL error
    Throwing = 3,  // every call throws a C++ exception
    OldApi = 4,    // reports API 1.5
};

struct Probe {
    uint32_t instantiateViewport[4];
    uint32_t resizeViewport[4];
    uint32_t setParamIndex;
    uint32_t setParamLow, setParamHigh;  // the two halves of the value at offset 8
    uint32_t setElementIndex, setElementElement, setElementLow, setElementHigh;
    double time;
    float bpm, barPhase;
    char hostName[64], hostVersion[64];
    uint32_t processCount;
    uint32_t processNumInputs;
    uint32_t processHostFbo;
    uint32_t processTexture[5];  // Width, Height, HardwareWidth, HardwareHeight, Handle
    int32_t processDrawFramebuffer, processReadFramebuffer;
    int32_t processViewport[4];
    uint32_t displayNameMaxToWrite;
    uint32_t deinstantiateCount;
    bool logCallbackSet;
};

}  // namespace fake_plugin

#ifdef _WIN32
#define FAKE_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using FakePluginResetFunction = fake_plugin::Probe* (*)(int mode);

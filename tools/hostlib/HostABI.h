// The FFGL 2.x binary interface as the host library speaks it: the value union, result and
// function codes, and the records passed through plugMain. Declared here on purpose rather
// than shared with the plugin, so that a layout mistake on either side shows up in tests.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define HOSTLIB_FFGL_CALL __stdcall
#else
#define HOSTLIB_FFGL_CALL
#endif

namespace hostlib {

// 8 bytes: integers and float bits travel in UIntValue, strings and records in PointerValue.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};

using PlugMainFunction = FFMixed(HOSTLIB_FFGL_CALL*)(uint32_t functionCode, FFMixed input, void* instanceID);
using LogCallback = void (*)(const char* message);
using SetLogCallbackFunction = void(HOSTLIB_FFGL_CALL*)(LogCallback callback);

namespace result {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;
}  // namespace result

namespace code {
constexpr uint32_t kGetInfo = 0;
constexpr uint32_t kRetiredInitialise = 1;
constexpr uint32_t kDeinitialise = 2;
constexpr uint32_t kRetiredProcessFrame = 3;
constexpr uint32_t kGetNumParameters = 4;
constexpr uint32_t kGetParameterName = 5;
constexpr uint32_t kGetParameterDefault = 6;
constexpr uint32_t kGetParameterDisplay = 7;
constexpr uint32_t kSetParameter = 8;
constexpr uint32_t kGetParameter = 9;
constexpr uint32_t kGetPluginCapability = 10;
constexpr uint32_t kRetiredInstantiate = 11;
constexpr uint32_t kRetiredDeinstantiate = 12;
constexpr uint32_t kGetExtendedInfo = 13;
constexpr uint32_t kRetiredProcessFrameCopy = 14;
constexpr uint32_t kGetParameterType = 15;
constexpr uint32_t kGetInputStatus = 16;
constexpr uint32_t kProcessOpenGL = 17;
constexpr uint32_t kInstantiateGL = 18;
constexpr uint32_t kDeinstantiateGL = 19;
constexpr uint32_t kSetTime = 20;
constexpr uint32_t kConnect = 21;
constexpr uint32_t kDisconnect = 22;
constexpr uint32_t kResize = 23;
constexpr uint32_t kGetNumParameterElements = 31;
constexpr uint32_t kGetParameterUsage = 32;
constexpr uint32_t kGetPluginShortName = 33;
constexpr uint32_t kInitialiseV2 = 34;
constexpr uint32_t kGetParameterElementName = 35;
constexpr uint32_t kGetParameterElementValue = 36;
constexpr uint32_t kSetParameterElementValue = 37;
constexpr uint32_t kSetBeatInfo = 38;
constexpr uint32_t kSetHostInfo = 39;
constexpr uint32_t kSetSampleRate = 40;
constexpr uint32_t kGetRange = 41;
constexpr uint32_t kGetThumbnail = 42;
constexpr uint32_t kGetNumFileParameterExtensions = 43;
constexpr uint32_t kGetFileParameterExtension = 44;
constexpr uint32_t kGetParameterVisibility = 45;
constexpr uint32_t kGetParameterEvents = 46;
constexpr uint32_t kGetNumElementSeparators = 47;
constexpr uint32_t kGetElementSeparator = 48;
constexpr uint32_t kEnablePluginCapability = 49;
constexpr uint32_t kGetParameterGroup = 50;
constexpr uint32_t kGetParameterDisplayName = 51;
}  // namespace code

namespace capability {
constexpr uint32_t kSetTime = 5;
constexpr uint32_t kMinimumInputFrames = 10;
constexpr uint32_t kMaximumInputFrames = 11;
constexpr uint32_t kTopLeftTextureOrientation = 16;
}  // namespace capability

namespace plugin_type {
constexpr uint32_t kEffect = 0;
constexpr uint32_t kSource = 1;
constexpr uint32_t kMixer = 2;
}  // namespace plugin_type

namespace param_type {
constexpr uint32_t kBoolean = 0;
constexpr uint32_t kEvent = 1;
constexpr uint32_t kRed = 2;
constexpr uint32_t kGreen = 3;
constexpr uint32_t kBlue = 4;
constexpr uint32_t kXPosition = 5;
constexpr uint32_t kYPosition = 6;
constexpr uint32_t kStandard = 10;
constexpr uint32_t kOption = 11;
constexpr uint32_t kBuffer = 12;
constexpr uint32_t kInteger = 13;
constexpr uint32_t kFile = 14;
constexpr uint32_t kText = 100;
constexpr uint32_t kHue = 200;
constexpr uint32_t kSaturation = 201;
constexpr uint32_t kBrightness = 202;
constexpr uint32_t kAlpha = 203;
}  // namespace param_type

// Code 0. Identifier and name are fixed-size character fields, not NUL-terminated strings.
struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    uint32_t PluginType;
};

// Code 13.
struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    const void* FreeFrameExtendedDataBlock;
};

// Codes 18 and 23. (x, y) is the bottom-left corner.
struct ViewportStruct {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

// One input: the picture fills Width x Height of a HardwareWidth x HardwareHeight texture.
struct TextureStruct {
    uint32_t Width;
    uint32_t Height;
    uint32_t HardwareWidth;
    uint32_t HardwareHeight;
    uint32_t Handle;
};

// Code 17.
struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    TextureStruct** inputTextures;
    uint32_t HostFBO;
};

// Code 8.
struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};

// Codes 35 and 36.
struct ParameterElementStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

// Code 37.
struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

// Code 38.
struct BeatInfoStruct {
    float bpm;
    float barPhase;
};

// Code 39.
struct HostInfoStruct {
    const char* name;
    const char* version;
};

// Code 41: the plugin fills minimum and maximum.
struct RangeStruct {
    uint32_t ParameterNumber;
    float minimum;
    float maximum;
};

// Code 42.
struct ThumbnailStruct {
    uint32_t width;
    uint32_t height;
    void* rgba;
};

// Code 46: a null events pointer asks only for the count.
struct ParameterEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};
struct ParameterEventsStruct {
    uint32_t numEvents;
    ParameterEventStruct* events;
};

// Codes 50 and 51: the plugin writes at most maxToWrite characters plus a terminator.
struct StringBufferStruct {
    char* buffer;
    uint32_t maxToWrite;
};
struct ParameterStringStruct {
    uint32_t ParameterNumber;
    StringBufferStruct text;
};

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// The layouts hosts rely on, 64-bit.
static_assert(sizeof(FFMixed) == 8, "FFMixed");
static_assert(offsetof(PluginInfoStruct, APIMinorVersion) == 4, "plugin info");
static_assert(offsetof(PluginInfoStruct, PluginUniqueID) == 8, "plugin info");
static_assert(offsetof(PluginInfoStruct, PluginName) == 12, "plugin info");
static_assert(offsetof(PluginInfoStruct, PluginType) == 28, "plugin info");
static_assert(sizeof(PluginInfoStruct) == 32, "plugin info");
static_assert(offsetof(PluginExtendedInfoStruct, PluginMinorVersion) == 4, "extended info");
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8, "extended info");
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16, "extended info");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24, "extended info");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "extended info");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended info");
static_assert(offsetof(ViewportStruct, y) == 4 && offsetof(ViewportStruct, width) == 8 &&
                  offsetof(ViewportStruct, height) == 12 && sizeof(ViewportStruct) == 16,
              "viewport");
static_assert(offsetof(TextureStruct, Height) == 4 && offsetof(TextureStruct, HardwareWidth) == 8 &&
                  offsetof(TextureStruct, HardwareHeight) == 12 && offsetof(TextureStruct, Handle) == 16 &&
                  sizeof(TextureStruct) == 20,
              "texture");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "process OpenGL");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "process OpenGL");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "process OpenGL");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8 && sizeof(SetParameterStruct) == 16,
              "set parameter");
static_assert(offsetof(ParameterElementStruct, ElementNumber) == 4 && sizeof(ParameterElementStruct) == 8,
              "parameter element");
static_assert(offsetof(SetParameterElementValueStruct, ElementNumber) == 4 &&
                  offsetof(SetParameterElementValueStruct, NewParameterValue) == 8 &&
                  sizeof(SetParameterElementValueStruct) == 16,
              "set parameter element value");
static_assert(offsetof(BeatInfoStruct, barPhase) == 4 && sizeof(BeatInfoStruct) == 8, "beat info");
static_assert(offsetof(HostInfoStruct, version) == 8 && sizeof(HostInfoStruct) == 16, "host info");
static_assert(offsetof(RangeStruct, minimum) == 4 && offsetof(RangeStruct, maximum) == 8 &&
                  sizeof(RangeStruct) == 12,
              "range");
static_assert(offsetof(ThumbnailStruct, height) == 4 && offsetof(ThumbnailStruct, rgba) == 8, "thumbnail");
static_assert(offsetof(ParameterEventStruct, eventFlags) == 8 && sizeof(ParameterEventStruct) == 16,
              "parameter event");
static_assert(offsetof(ParameterEventsStruct, events) == 8, "parameter events");
static_assert(offsetof(ParameterStringStruct, text) == 8 &&
                  offsetof(ParameterStringStruct, text) + offsetof(StringBufferStruct, maxToWrite) == 16,
              "parameter string");
#endif

// Values built this way carry zeros in the upper 32 bits, as careful hosts send them.
inline FFMixed mixedFromUInt(uint32_t value) {
    FFMixed mixed{};
    mixed.PointerValue = nullptr;
    mixed.UIntValue = value;
    return mixed;
}

inline FFMixed mixedFromPointer(const void* pointer) {
    FFMixed mixed{};
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

FFMixed mixedFromFloat(float value);
float floatFromMixed(FFMixed value);

// A pointer answer counts as failed when it is null or its low 32 bits read FF_FAIL
// (a plugin that answers FF_FAIL to a pointer call leaves garbage in the upper half).
bool isFailedPointer(FFMixed value);

}  // namespace hostlib

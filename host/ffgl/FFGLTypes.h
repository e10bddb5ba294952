// The FFGL 2.x binary interface as hosts speak it: the value union, result codes,
// function codes and the records passed through plugMain. Layouts are fixed by the
// hosts' expectations (64-bit offsets checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// The calling convention only matters in 32-bit Windows builds; 64-bit ones ignore it.
#define FF_CALL __stdcall
// C linkage keeps the exported name unmangled, so a host can look it up by its plain text.
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
#define FF_CALL
// Keeps the entry points exported even when the library is built with hidden symbols by default.
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Carries either a 32-bit number or a pointer in the same bytes. Floats travel as their bit
// pattern in UIntValue, and writing UIntValue alone does not set the other four bytes.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};
// Holds only where pointers are 8 bytes, so a 32-bit build stops here.
static_assert(sizeof(FFMixed) == 8, "FFMixed is an 8-byte union");

using FFResult = uint32_t;
using FFUInt32 = uint32_t;

constexpr FFResult FF_SUCCESS = 0;
// All 32 bits set. Read as a float this is a NaN, so it cannot be confused with a finite parameter
// value.
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
constexpr FFResult FF_TRUE = 1;
// Zero is also FF_SUCCESS and FF_UNSUPPORTED, so what a zero answer means depends on the function
// code that was asked.
constexpr FFResult FF_FALSE = 0;
constexpr FFResult FF_SUPPORTED = 1;
constexpr FFResult FF_UNSUPPORTED = 0;

// Hosts send these raw numbers, so existing values must never change and the gaps must not be
// closed up.
enum FFFunctionCode : uint32_t {
    FF_GET_INFO = 0,
    // The V1 codes are listed for completeness of the numbering; the dispatcher answers each of
    // them with FF_FAIL.
    FF_INITIALISE_V1 = 1,
    FF_DEINITIALISE = 2,
    FF_PROCESS_FRAME_V1 = 3,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_INSTANTIATE_V1 = 11,
    FF_DEINSTANTIATE_V1 = 12,
    FF_GET_EXTENDED_INFO = 13,
    FF_PROCESS_FRAME_COPY_V1 = 14,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEAT_INFO = 38,
    FF_SET_HOST_INFO = 39,
    FF_SET_SAMPLE_RATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAMETER_GROUP = 50,
    FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// The codes a host passes with FF_GET_PLUGIN_CAPS. The two input-frame codes are answered with a
// count, the set-time code with a yes.
enum FFCapability : uint32_t {
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    // Has no case of its own in the dispatcher, so it is answered with FF_UNSUPPORTED.
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

enum FFPluginType : uint32_t { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

// Sent to the host as they are, and not consecutive, so they cannot serve as array indices.
enum FFParamType : uint32_t {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_TEXT = 100,
};

enum FFParamUsage : uint32_t { FF_USAGE_STANDARD = 0, FF_USAGE_FFT = 1 };

struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    // Exactly four characters with no room for a terminator; it must not be read as a C string.
    char PluginUniqueID[4];
    // Unterminated when a name uses all 16 bytes.
    char PluginName[16];
    uint32_t PluginType;
};

// The host gets the address of this record and follows its pointers, so both have to outlive the
// call.
struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    uint32_t x, y, width, height;
};

// Width and Height give the picture, the hardware sizes the texture that holds it. A picture 1920
// wide in a texture 2048 wide ends at coordinate 0.9375.
struct FFGLTextureStruct {
    uint32_t Width, Height;
    uint32_t HardwareWidth, HardwareHeight;
    uint32_t Handle;
};

// inputTextures is an array of numInputTextures pointers, not of records. A plugin that binds
// framebuffers of its own needs HostFBO to get back to the host's.
struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;
};

struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};

struct GetParameterElementNameStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};
using GetParameterElementValueStruct = GetParameterElementNameStruct;

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

// Used in both directions: the host fills in the number and the plugin writes the range.
struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};

struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};

struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};

// The host provides the record; the plugin reports how many events it wrote through numEvents.
struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};

// The buffer must hold maxToWrite + 1 bytes, because the terminator is not counted.
struct GetStringStruct {
    char* buffer;
    uint32_t maxToWrite;
};

struct GetParameterGroupStruct {
    uint32_t parameterNumber;
    GetStringStruct stringStruct;
};
using GetParameterDisplayNameStruct = GetParameterGroupStruct;

// The sizes add up without padding: 4 + 4 + 4 + 16 + 4 = 32. A failing check here or below means
// the layout no longer matches what hosts read.
static_assert(sizeof(PluginInfoStruct) == 32, "plugin information record is 32 bytes");
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8, "");
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16, "");
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24, "");
// The 4-byte size at 24 is followed by 4 bytes of padding, since the pointer needs 8-byte
// alignment.
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32, "");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "");
static_assert(sizeof(FFGLTextureStruct) == 20, "");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "");
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8, "");
static_assert(offsetof(GetRangeStruct, range) == 4, "");
static_assert(offsetof(GetParamEventsStruct, events) == 8, "");
static_assert(offsetof(ParamEventStruct, eventFlags) == 8, "");
static_assert(offsetof(GetParameterGroupStruct, stringStruct) == 8, "");

using FFLogCallback = void(FF_CALL*)(const char*);

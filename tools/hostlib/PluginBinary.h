// One loaded plugin binary and its global calls, made the way an FFGL 2.x host makes them.
// Every answer is read defensively: a plugin that answers nonsense yields empty or default
// values here, never a crash of the host.
#pragma once

#include "HostABI.h"

#include <memory>
#include <string>
#include <vector>

namespace hostlib {

class DynamicLibrary;

struct PluginInfo {
    bool valid = false;  // false when code 0 answered no record
    uint32_t apiMajor = 0, apiMinor = 0;
    std::string uniqueId;  // the 4 identifier characters
    std::string name;      // up to 16 characters
    uint32_t type = 0;
};

struct ExtendedInfo {
    bool valid = false;  // false when code 13 answered no record
    uint32_t major = 0, minor = 0;
    std::string description, about;
    uint32_t extendedDataSize = 0;
    const void* extendedData = nullptr;
};

struct ParamInfo {
    uint32_t index = 0;
    std::string name;  // code 5: up to 16 characters, not necessarily NUL-terminated
    uint32_t type = 0;
    float defaultValue = 0.0f;
    std::string defaultText;  // text and file parameters answer code 6 with a pointer
    bool hasRange = false;    // code 41 succeeded; otherwise minimum/maximum stay 0..1
    float minimum = 0.0f, maximum = 1.0f;
    std::vector<std::string> elementNames;  // option parameters: codes 31 and 35
    std::vector<float> elementValues;       // code 36
    uint32_t usage = 0;
    bool visible = true;
    std::string group;        // code 50
    std::string displayName;  // code 51, only when an instance was given
};

class PluginBinary {
public:
    // Opens the library and finds plugMain (and SetLogCallback when exported).
    static std::unique_ptr<PluginBinary> load(const std::string& path, std::string* error);
    ~PluginBinary();
    PluginBinary(const PluginBinary&) = delete;
    PluginBinary& operator=(const PluginBinary&) = delete;

    // Raw entry point. An exception thrown out of plugMain is caught, counted and answered as FF_FAIL.
    FFMixed call(uint32_t code, FFMixed input, void* instance) const;
    FFMixed callU(uint32_t code, uint32_t value, void* instance = nullptr) const;
    FFMixed callP(uint32_t code, const void* pointer, void* instance = nullptr) const;
    // How many exceptions escaped plugMain so far (a plugin must let none reach the host).
    uint32_t escapedExceptions() const { return escapedExceptions_; }

    bool hasSetLogCallback() const { return setLogCallback_ != nullptr; }
    void setLogCallback(LogCallback callback);

    // The host's load sequence: 34 with input 0, then 0; the API major version must be 2 or more.
    bool initialise(std::string* error);
    void deinitialise();  // code 2

    PluginInfo info() const;                   // code 0
    ExtendedInfo extendedInfo() const;         // code 13
    std::string shortName() const;             // code 33
    uint32_t capability(uint32_t cap) const;   // code 10
    uint32_t parameterCount() const;           // code 4 (0 when the answer is FF_FAIL or absurd)
    // Codes 4, then per parameter 5, 15, 6, 41, 32, 31/35/36 for options, 50, 45; and 51 with an
    // instance (which also answers the G/I calls 31, 35, 36 and 45).
    std::vector<ParamInfo> parameters(void* instance = nullptr) const;
    ParamInfo parameter(uint32_t index, void* instance = nullptr) const;

    // Reads a parameter string through codes 50/51 (buffer of bufferSize bytes, terminator included).
    std::string parameterString(uint32_t code, uint32_t index, void* instance, uint32_t bufferSize = 256) const;

    const std::string& path() const;

private:
    PluginBinary(std::unique_ptr<DynamicLibrary> library, PlugMainFunction plugMain,
                 SetLogCallbackFunction logCallbackSetter);
    std::unique_ptr<DynamicLibrary> library_;
    PlugMainFunction plugMain_;
    SetLogCallbackFunction setLogCallback_;
    mutable uint32_t escapedExceptions_ = 0;
};

// Copies a plugin-owned string, stopping at a NUL or after maxLength characters; null gives "".
std::string copyPluginString(const char* text, size_t maxLength);
// The same for pointer answers, which count as failed when null or FF_FAIL in the low 32 bits.
std::string stringFromAnswer(FFMixed answer, size_t maxLength = 4096);

}  // namespace hostlib

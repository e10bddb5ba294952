/*
 * Loads a plugin library and turns its plugMain answers into ordinary C++ values. load() resolves
 * the entry points, initialise() then starts the plugin and checks its API version, and the query
 * methods build requests and decode replies. Plugin requests go through call(), directly or by way
 * of callU() and callP(), where an escaping exception becomes a counted failure answer. Strings
 * and records are copied out of plugin memory, and counts are bounded before they drive a loop, so
 * a bad answer cannot make a query run on for billions of steps.
 */
#include "PluginBinary.h"

#include "DynamicLibrary.h"

#include <cstring>

namespace hostlib {

namespace {

// Beyond these the answer is taken as garbage: no host would walk billions of entries.
constexpr uint32_t kMaxParameters = 1024;
constexpr uint32_t kMaxElements = 1024;

}  // namespace

// Stops at the terminator or at maxLength, whichever comes first, so it also suits fixed fields: a
// 16-character name that fills its field has no terminator and is still read for just 16
// characters. Null gives an empty string.
std::string copyPluginString(const char* text, size_t maxLength) {
    if (!text) return std::string();
    size_t length = 0;
    while (length < maxLength && text[length] != '\0') ++length;
    return std::string(text, length);
}

// The failure check has to come before the pointer is used, because an FF_FAIL answer is not null
// and would otherwise be read as an address.
std::string stringFromAnswer(FFMixed answer, size_t maxLength) {
    if (isFailedPointer(answer)) return std::string();
    return copyPluginString(static_cast<const char*>(answer.PointerValue), maxLength);
}

// Takes ownership of the library, since the two function pointers lead into it and are usable only
// while it stays loaded.
PluginBinary::PluginBinary(std::unique_ptr<DynamicLibrary> library, PlugMainFunction plugMain,
                           SetLogCallbackFunction logCallbackSetter)
    : library_(std::move(library)), plugMain_(plugMain), setLogCallback_(logCallbackSetter) {}

// Defined here, where DynamicLibrary is a complete type, as unique_ptr needs in order to delete
// it. It does not call deinitialise(); that is left to the caller.
PluginBinary::~PluginBinary() = default;

// Returns null on failure, and error may itself be null. Nothing in the plugin is called through
// plugMain yet; that starts with initialise().
std::unique_ptr<PluginBinary> PluginBinary::load(const std::string& path, std::string* error) {
    std::unique_ptr<DynamicLibrary> library = DynamicLibrary::open(path, error);
    if (!library) return nullptr;
    auto plugMain = reinterpret_cast<PlugMainFunction>(library->symbol("plugMain"));
    if (!plugMain) {
        if (error) *error = path + " exports no plugMain";
        return nullptr;
    }
    // This export is optional: when the symbol is null, loading still succeeds and
    // setLogCallback() does nothing.
    auto logCallbackSetter = reinterpret_cast<SetLogCallbackFunction>(library->symbol("SetLogCallback"));
    return std::unique_ptr<PluginBinary>(new PluginBinary(std::move(library), plugMain, logCallbackSetter));
}

const std::string& PluginBinary::path() const { return library_->path(); }

// Catches everything the plugin throws, so a test can go on and inspect the count afterwards. The
// kFail it returns instead is understood by both kinds of caller: status checks see a value other
// than kSuccess, and isFailedPointer() matches the low 32 bits.
FFMixed PluginBinary::call(uint32_t code, FFMixed input, void* instance) const {
    try {
        return plugMain_(code, input, instance);
    } catch (...) {
        ++escapedExceptions_;
        return mixedFromUInt(result::kFail);
    }
}

FFMixed PluginBinary::callU(uint32_t code, uint32_t value, void* instance) const {
    return call(code, mixedFromUInt(value), instance);
}

FFMixed PluginBinary::callP(uint32_t code, const void* pointer, void* instance) const {
    return call(code, mixedFromPointer(pointer), instance);
}

void PluginBinary::setLogCallback(LogCallback callback) {
    if (!setLogCallback_) return;
    try {
        setLogCallback_(callback);
    } catch (...) {
        ++escapedExceptions_;
    }
}

// Sends code 34 first and asks for the info record only once that has succeeded. A plugin
// reporting major 1 and minor 5 is refused with "API version 1.5 is older than 2.0"; the minor
// number plays no part in the decision.
bool PluginBinary::initialise(std::string* error) {
    const uint32_t status = callU(code::kInitialiseV2, 0).UIntValue;
    if (status != result::kSuccess) {
        if (error) *error = "initialise (code 34) answered " + std::to_string(status);
        return false;
    }
    const PluginInfo information = info();
    if (!information.valid) {
        if (error) *error = "get info (code 0) answered no record";
        return false;
    }
    if (information.apiMajor < 2) {
        if (error) *error = "API version " + std::to_string(information.apiMajor) + "." +
                            std::to_string(information.apiMinor) + " is older than 2.0";
        return false;
    }
    return true;
}

void PluginBinary::deinitialise() { callU(code::kDeinitialise, 0); }

PluginInfo PluginBinary::info() const {
    PluginInfo information;
    const FFMixed answer = callU(code::kGetInfo, 0);
    if (isFailedPointer(answer)) return information;
    PluginInfoStruct record;
    // Copies the whole record at once, so the answer must point to at least sizeof record readable
    // bytes. The fields are then taken from the local copy.
    std::memcpy(&record, answer.PointerValue, sizeof record);
    information.valid = true;
    information.apiMajor = record.APIMajorVersion;
    information.apiMinor = record.APIMinorVersion;
    // The sizes come from the fields themselves, 4 and 16 characters, because neither has to end
    // in a terminator.
    information.uniqueId = copyPluginString(record.PluginUniqueID, sizeof record.PluginUniqueID);
    information.name = copyPluginString(record.PluginName, sizeof record.PluginName);
    information.type = record.PluginType;
    return information;
}

ExtendedInfo PluginBinary::extendedInfo() const {
    ExtendedInfo information;
    const FFMixed answer = callU(code::kGetExtendedInfo, 0);
    if (isFailedPointer(answer)) return information;
    PluginExtendedInfoStruct record;
    std::memcpy(&record, answer.PointerValue, sizeof record);
    information.valid = true;
    information.major = record.PluginMajorVersion;
    information.minor = record.PluginMinorVersion;
    // The texts are copied, with 4096 characters as the limit in case a terminator is absent. The
    // extended data below is not: information keeps the plugin's own pointer, valid only as long
    // as the plugin keeps that block.
    information.description = copyPluginString(record.Description, 4096);
    information.about = copyPluginString(record.About, 4096);
    information.extendedDataSize = record.FreeFrameExtendedDataSize;
    information.extendedData = record.FreeFrameExtendedDataBlock;
    return information;
}

std::string PluginBinary::shortName() const { return stringFromAnswer(callU(code::kGetPluginShortName, 0)); }

uint32_t PluginBinary::capability(uint32_t cap) const {
    return callU(code::kGetPluginCapability, cap).UIntValue;
}

uint32_t PluginBinary::parameterCount() const {
    const uint32_t count = callU(code::kGetNumParameters, 0).UIntValue;
    // A count above 1024 is treated as no parameters rather than cut down to the limit. This also
    // covers a failed call, whose kFail is the largest 32-bit value.
    return count <= kMaxParameters ? count : 0;
}

std::string PluginBinary::parameterString(uint32_t code, uint32_t index, void* instance, uint32_t bufferSize) const {
    // With a size of 0 the subtraction below would wrap round to 4294967295 and tell the plugin it
    // has that much room.
    if (bufferSize == 0) return std::string();
    // One spare byte past the terminator the plugin is allowed to write, kept zero so the copy ends.
    std::vector<char> buffer(static_cast<size_t>(bufferSize) + 1, '\0');
    ParameterStringStruct request{};
    request.ParameterNumber = index;
    request.text.buffer = buffer.data();
    // For a bufferSize of 16 the plugin may write 15 characters and a terminator at index 15; the
    // buffer has 17 bytes, so index 16 stays zero.
    request.text.maxToWrite = bufferSize - 1;
    if (callP(code, &request, instance).UIntValue != result::kSuccess) return std::string();
    return copyPluginString(buffer.data(), bufferSize);
}

ParamInfo PluginBinary::parameter(uint32_t index, void* instance) const {
    ParamInfo param;
    param.index = index;
    param.name = stringFromAnswer(callU(code::kGetParameterName, index), 16);
    param.type = callU(code::kGetParameterType, index).UIntValue;

    // The same union carries either a string pointer or float bits, so the type has to be known
    // before the answer is decoded.
    const FFMixed defaultAnswer = callU(code::kGetParameterDefault, index);
    if (param.type == param_type::kText || param.type == param_type::kFile)
        param.defaultText = stringFromAnswer(defaultAnswer);
    else
        param.defaultValue = floatFromMixed(defaultAnswer);

    // The request goes out preset to 0 to 1, and the values are taken over only on success, so
    // hasRange tells an answered range from the fields' initial values.
    RangeStruct range{index, 0.0f, 1.0f};
    if (callP(code::kGetRange, &range).UIntValue == result::kSuccess) {
        param.hasRange = true;
        param.minimum = range.minimum;
        param.maximum = range.maximum;
    }

    param.usage = callU(code::kGetParameterUsage, index).UIntValue;

    if (param.type == param_type::kOption) {
        const uint32_t count = callU(code::kGetNumParameterElements, index, instance).UIntValue;
        // The limit is part of the loop condition, so a count above 1024, including kFail, reads
        // no elements at all instead of the first 1024.
        for (uint32_t element = 0; count <= kMaxElements && element < count; ++element) {
            const ParameterElementStruct request{index, element};
            // Name and value are added in the same pass, which keeps both lists equally long. A
            // failed name still adds an empty string, so the positions keep matching the element
            // numbers.
            param.elementNames.push_back(stringFromAnswer(callP(code::kGetParameterElementName, &request, instance)));
            param.elementValues.push_back(
                floatFromMixed(callP(code::kGetParameterElementValue, &request, instance)));
        }
    }

    param.group = parameterString(code::kGetParameterGroup, index, nullptr);
    // Only an explicit 0 hides a parameter: plugins that do not answer this call show everything.
    param.visible = callU(code::kGetParameterVisibility, index, instance).UIntValue != result::kFalse;
    // The display name is asked for only when there is an instance; without one the field keeps
    // its initial value, whereas the group above is always requested with a null instance.
    if (instance) param.displayName = parameterString(code::kGetParameterDisplayName, index, instance);
    return param;
}

// The count is read once, before the loop. An instance may be null, in which case the
// instance-dependent queries are sent without one and display names are left out.
std::vector<ParamInfo> PluginBinary::parameters(void* instance) const {
    std::vector<ParamInfo> params;
    const uint32_t count = parameterCount();
    for (uint32_t index = 0; index < count; ++index) params.push_back(parameter(index, instance));
    return params;
}

}  // namespace hostlib

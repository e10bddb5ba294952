// The exported entry points. Every host call lands here and is answered with an FFGL
// result; nothing thrown inside the plugin crosses this boundary.
#include "host/ffgl/CFFGLPluginInfo.h"
#include "host/ffgl/FFGLTypes.h"
#include "host/ffgl/ffglex/GLLoader.h"
#include "framework/CurrentGLContext.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

// The mutex guards the instance set, the prototype and the waiting list. The set holds plain
// pointers that own their objects by agreement: instantiate releases an instance into it, and
// deinstantiate takes the ownership back.
struct PluginRegistry {
    std::mutex mutex;
    // Instances handed to the host; anything else passed as an instance is refused.
    std::unordered_set<CFFGLPlugin*> instances;
    // An instance without GL that answers the parameter questions hosts ask before instantiating.
    std::unique_ptr<CFFGLPlugin> prototype;
    // Instances the host deinstantiated while another context (or none) was current: their
    // GL objects can only be deleted in their own context, so they wait for it to be current
    // at one of the GL calls (18, 17, 19). Those whose context never returns leak with it.
    std::vector<std::unique_ptr<CFFGLPlugin>> awaitingTheirContext;
    FFLogCallback logCallback = nullptr;
};

PluginRegistry& registry()
{
    static PluginRegistry* instance = new PluginRegistry();  // outlives every static destructor
    return *instance;
}

// Clears all eight bytes first, so the upper half is zero and not leftover memory if the host
// looks at the whole union.
FFMixed withUInt(uint32_t value)
{
    FFMixed result;
    result.PointerValue = nullptr;
    result.UIntValue = value;
    return result;
}

// The union has only a non-const pointer, hence the cast. The target still belongs to the plugin.
FFMixed withPointer(const void* pointer)
{
    FFMixed result;
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

// Passes the bits, not a converted number: 0.5 travels as 0x3F000000. memcpy does this without
// breaking the aliasing rules.
FFMixed withFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return withUInt(bits);
}

// The inverse of withFloat; it looks at the low 32-bit member only.
float floatOf(FFMixed value)
{
    float result;
    std::memcpy(&result, &value.UIntValue, sizeof result);
    return result;
}

const FFMixed kFail = withUInt(FF_FAIL);
const FFMixed kSuccess = withUInt(FF_SUCCESS);

FFMixed status(bool ok) { return ok ? kSuccess : kFail; }

// Only constructs: InitGL is left to instantiate, so the same function also serves the prototype,
// which has no GL. Null covers a missing registration, a missing factory and a factory that
// reports failure.
std::unique_ptr<CFFGLPlugin> createInstance()
{
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    if (!info || !info->GetFactory())
        return nullptr;
    CFFGLPlugin* created = nullptr;
    if (info->GetFactory()(&created) != FF_SUCCESS)
        return nullptr;
    return std::unique_ptr<CFFGLPlugin>(created);
}

// Built at the first question and rebuilt if a question comes after FF_DEINITIALISE. The lock is
// held during construction so that two threads cannot build two, which means an effect's
// constructor must not call back into the registry: the mutex is not recursive. A failed attempt
// stays null and is tried again next time.
CFFGLPlugin* prototype()
{
    PluginRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.prototype)
        r.prototype = createInstance();
    return r.prototype.get();
}

// The handle is compared as a plain address and not dereferenced until it is found in the set. The
// lock ends with this function, so the result is only good while no other thread deinstantiates
// the same instance.
CFFGLPlugin* liveInstance(void* id)
{
    if (!id)
        return nullptr;
    PluginRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.instances.find(static_cast<CFFGLPlugin*>(id));
    return it == r.instances.end() ? nullptr : *it;
}

// Global parameter questions may come with an instance; it answers when it is ours.
CFFGLPlugin* parameterSource(void* id)
{
    if (CFFGLPlugin* instance = liveInstance(id))
        return instance;
    return prototype();
}

// A null id always selects the prototype. The result is null when there is no source or the index
// is out of range, and callers turn that into their failure answer.
const ffglqs::Param* globalParam(void* id, uint32_t index)
{
    const CFFGLPlugin* source = parameterSource(id);
    return source ? source->GetParam(index) : nullptr;
}

FFMixed capability(uint32_t code)
{
    switch (code) {
    case FF_CAP_SET_TIME:
        return withUInt(FF_SUPPORTED);
    case FF_CAP_MINIMUM_INPUT_FRAMES:
    case FF_CAP_MAXIMUM_INPUT_FRAMES: {
        // Capabilities are asked without an instance, so the prototype supplies the input counts.
        const CFFGLPlugin* source = prototype();
        if (!source)
            return withUInt(0);
        return withUInt(code == FF_CAP_MINIMUM_INPUT_FRAMES ? source->GetMinInputs() : source->GetMaxInputs());
    }
    default:
        return withUInt(FF_UNSUPPORTED);
    }
}

FFMixed instantiate(const FFGLViewportStruct* viewport)
{
    if (!viewport)
        return kFail;
    std::unique_ptr<CFFGLPlugin> instance = createInstance();
    if (!instance)
        return kFail;
    // Runs outside the registry lock, so a slow initialisation does not hold up calls on other
    // instances.
    const FFResult initialised = instance->InitGL(*viewport);
    // Placed before the result check so that it also runs after a failed InitGL.
    ffglex::drainGLErrors();
    if (initialised != FF_SUCCESS)
        return kFail;
    PluginRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Inserted before release: if the insertion throws, the smart pointer still owns the instance
    // and frees it.
    r.instances.insert(instance.get());
    return withPointer(instance.release());
}

// Tears down the instances that waited for the context now current.
void tearDownThoseWaitingForThisContext()
{
    // Without a current context no waiting instance could be cleaned up, so the list is left
    // alone.
    void* const context = fx::currentGLContext();
    if (!context)
        return;
    // Matching instances are first moved here under the lock, then torn down after it is dropped.
    // Their destructors run when this vector goes out of scope, while their context is still
    // current.
    std::vector<std::unique_ptr<CFFGLPlugin>> due;
    {
        PluginRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto& waiting = r.awaitingTheirContext;
        for (auto it = waiting.begin(); it != waiting.end();) {
            if ((*it)->GetGLContext() == context) {
                due.push_back(std::move(*it));
                // erase already yields the next element, so only the other branch advances.
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& instance : due)
        instance->DeInitGL();
    if (!due.empty())
        ffglex::drainGLErrors();
}

FFMixed deinstantiate(void* id)
{
    CFFGLPlugin* instance = liveInstance(id);
    if (!instance)
        return kFail;
    PluginRegistry& r = registry();
    // Takes back the ownership that instantiate released, so every path below either deletes the
    // instance or hands it to the waiting list.
    std::unique_ptr<CFFGLPlugin> owned(instance);
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // From here on the handle is refused, even if the object lives on in the waiting list.
        r.instances.erase(instance);
        // An instance without a recorded context has nothing to wait for and goes straight to
        // DeInitGL.
        if (owned->GetGLContext() && owned->GetGLContext() != fx::currentGLContext()) {
            // Deleting its names here would delete whatever they name in this context.
            r.awaitingTheirContext.push_back(std::move(owned));
            return kSuccess;
        }
    }
    owned->DeInitGL();
    ffglex::drainGLErrors();
    return kSuccess;
}

FFMixed writeText(const GetStringStruct& target, const std::string& text)
{
    if (!target.buffer)
        return kFail;
    // maxToWrite counts characters; the terminator comes on top.
    const size_t count = std::min<size_t>(text.size(), target.maxToWrite);
    // With maxToWrite 4, "Mask & Keying" is cut to "Mask" and five bytes are written. Truncation
    // still counts as success.
    std::memcpy(target.buffer, text.data(), count);
    target.buffer[count] = '\0';
    return kSuccess;
}

// Works in two stages. The first switch answers what can be asked without an instance; codes it
// does not list fall through to the second, which requires a live one. How the host must read the
// answer, as number, float bits or pointer, depends on the code.
FFMixed dispatch(uint32_t code, FFMixed input, void* instanceId)
{
    // Meaningful only for codes that pass a plain number. Where the input is a record, this is
    // part of an address and the case ignores it.
    const uint32_t index = input.UIntValue;
    switch (code) {
    // ---- global calls
    case FF_GET_INFO: {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        return info ? withPointer(info->GetPluginInfo()) : kFail;
    }
    case FF_GET_EXTENDED_INFO: {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        return info ? withPointer(info->GetPluginExtendedInfo()) : kFail;
    }
    case FF_INITIALISE_V2:
        // Initialising succeeds exactly when the prototype can be built, so a broken effect is
        // reported before any instance is requested.
        return status(prototype() != nullptr);
    case FF_DEINITIALISE: {
        PluginRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Drops only the prototype; live and waiting instances are untouched.
        r.prototype.reset();
        return kSuccess;
    }
    case FF_GET_PLUGIN_CAPS:
        return capability(index);
    case FF_GET_PLUGIN_SHORT_NAME: {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        return info ? withPointer(info->GetShortName()) : kFail;
    }
    case FF_GET_NUM_PARAMETERS: {
        const CFFGLPlugin* source = prototype();
        return source ? withUInt(static_cast<uint32_t>(source->GetNumParams())) : kFail;
    }
    case FF_GET_PARAMETER_NAME: {
        const ffglqs::Param* param = globalParam(nullptr, index);
        // An unknown index gives a null pointer and not kFail, which would read as a non-null
        // address.
        return withPointer(param ? param->GetFixedWidthName() : nullptr);
    }
    case FF_GET_PARAMETER_DEFAULT: {
        const ffglqs::Param* param = globalParam(nullptr, index);
        return param ? withFloat(param->GetDefault()) : kFail;
    }
    case FF_GET_PARAMETER_TYPE: {
        const ffglqs::Param* param = globalParam(nullptr, index);
        return param ? withUInt(param->GetType()) : kFail;
    }
    case FF_GET_PARAMETER_USAGE:
        return globalParam(nullptr, index) ? withUInt(FF_USAGE_STANDARD) : kFail;
    case FF_GET_PARAMETER_VISIBILITY:
        // Every existing parameter is reported visible, whatever its value.
        return globalParam(instanceId, index) ? withUInt(FF_TRUE) : kFail;
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        const ffglqs::Param* param = globalParam(instanceId, index);
        return param ? withUInt(static_cast<uint32_t>(param->GetElementCount())) : kFail;
    }
    case FF_GET_PARAMETER_ELEMENT_NAME: {
        const auto* which = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
        const ffglqs::Param* param = which ? globalParam(instanceId, which->ParameterNumber) : nullptr;
        const std::string* name = param ? param->GetElementName(which->ElementNumber) : nullptr;
        // Points into the parameter's own string, without a copy.
        return withPointer(name ? name->c_str() : nullptr);
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE: {
        const auto* which = static_cast<const GetParameterElementValueStruct*>(input.PointerValue);
        const ffglqs::Param* param = which ? globalParam(instanceId, which->ParameterNumber) : nullptr;
        // The bound is checked here because the answer is made from the index itself, not looked
        // up.
        if (!param || which->ElementNumber >= param->GetElementCount())
            return kFail;
        // An option element's value is its position: element 3 answers 3.0.
        return withFloat(static_cast<float>(which->ElementNumber));
    }
    case FF_GET_RANGE: {
        auto* range = static_cast<GetRangeStruct*>(input.PointerValue);
        const ffglqs::Param* param = range ? globalParam(nullptr, range->parameterNumber) : nullptr;
        if (!param)
            return kFail;
        // Writes into the host's record; its parameterNumber is left as it came.
        range->range = param->GetRange();
        return kSuccess;
    }
    case FF_GET_PARAMETER_GROUP: {
        auto* request = static_cast<GetParameterGroupStruct*>(input.PointerValue);
        const ffglqs::Param* param = request ? globalParam(nullptr, request->parameterNumber) : nullptr;
        return param ? writeText(request->stringStruct, param->GetGroup()) : kFail;
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
    case FF_GET_NUM_ELEMENT_SEPARATORS:
        // Zero extensions and zero separators leave no valid index for the two matching lookups
        // below, which fail.
        return withUInt(0);
    case FF_GET_FILE_PARAMETER_EXTENSION:
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
    case FF_GET_THUMBNAIL:
        return kFail;
    case FF_INSTANTIATE_GL:
        // Comes first so that old GL objects of this context are gone before the new instance
        // creates its own.
        tearDownThoseWaitingForThisContext();
        return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    default:
        break;
    }

    // ---- instance calls
    CFFGLPlugin* instance = liveInstance(instanceId);
    // A null, unknown or already deinstantiated handle ends here for every remaining code.
    if (!instance)
        return kFail;
    switch (code) {
    case FF_DEINSTANTIATE_GL:
        // Cannot touch the instance being removed: waiting instances have already left the live
        // set.
        tearDownThoseWaitingForThisContext();
        return deinstantiate(instance);
    case FF_PROCESS_OPENGL: {
        const auto* frame = static_cast<const ProcessOpenGLStruct*>(input.PointerValue);
        if (!frame)
            return kFail;
        tearDownThoseWaitingForThisContext();
        const FFResult result = instance->ProcessOpenGL(*frame);
        ffglex::drainGLErrors();
        // The effect's own result code goes to the host unchanged.
        return withUInt(result);
    }
    case FF_RESIZE: {
        const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        if (!viewport)
            return kFail;
        instance->Resize(*viewport);
        return kSuccess;
    }
    case FF_SET_TIME: {
        const auto* seconds = static_cast<const double*>(input.PointerValue);
        // The null test runs first and protects the dereference. A NaN time answers FF_FAIL and
        // the previous time stays.
        return status(seconds && instance->SetTime(*seconds));
    }
    case FF_SET_BEAT_INFO: {
        const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        return status(beat && instance->SetBeatInfo(beat->bpm, beat->barPhase));
    }
    case FF_SET_HOST_INFO: {
        const auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (!host)
            return kFail;
        // A std::string must not be built from a null pointer, so missing texts become empty ones.
        instance->SetHostInfo(host->name ? host->name : "", host->version ? host->version : "");
        return kSuccess;
    }
    case FF_SET_SAMPLE_RATE:
        instance->SetSampleRate(index);
        return kSuccess;
    case FF_CONNECT:
    case FF_DISCONNECT:
        return kSuccess;
    case FF_GET_INPUT_STATUS:
        // With a maximum of one input, index 0 answers 1 and index 1 fails.
        return index < instance->GetMaxInputs() ? withUInt(1) : kFail;
    case FF_SET_PARAMETER: {
        const auto* change = static_cast<const SetParameterStruct*>(input.PointerValue);
        ffglqs::Param* param = change ? instance->GetParam(change->ParameterNumber) : nullptr;
        // Fails for a missing record, an unknown number or a value that SetValue refuses. Options
        // arrive as float bits too.
        return status(param && param->SetValue(floatOf(change->NewParameterValue)));
    }
    case FF_GET_PARAMETER: {
        const ffglqs::Param* param = instance->GetParam(index);
        return param ? withFloat(param->GetValue()) : kFail;
    }
    case FF_GET_PARAMETER_DISPLAY:
        // The text sits in the instance's buffer and is overwritten by its next display request;
        // an unknown index gives null.
        return withPointer(instance->GetParameterDisplay(index));
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        auto* request = static_cast<GetParameterDisplayNameStruct*>(input.PointerValue);
        const ffglqs::Param* param = request ? instance->GetParam(request->parameterNumber) : nullptr;
        return param ? writeText(request->stringStruct, param->GetDisplayName()) : kFail;
    }
    case FF_GET_PARAMETER_EVENTS: {
        auto* events = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (!events)
            return kFail;
        events->numEvents = 0;  // parameters never change on the plugin's own initiative
        return kSuccess;
    }
    case FF_ENABLE_PLUGIN_CAP:
        // Time is the one capability that can be enabled. Nothing is stored, since SetTime works
        // without it.
        return status(index == FF_CAP_SET_TIME);
    default:
        // Retired 1.x calls, element-value writes (no buffer parameters) and unknown codes.
        return kFail;
    }
}

}  // namespace

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed input, void* instanceId)
{
    // An exception leaving through the C interface could end the host process, so it becomes an
    // ordinary failure. Locks and owned instances are released as the stack unwinds.
    try {
        return dispatch(functionCode, input, instanceId);
    } catch (...) {
        return kFail;
    }
}

FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback)
{
    // Kept for the host's sake; the plugin reports nothing through it.
    registry().logCallback = callback;
}

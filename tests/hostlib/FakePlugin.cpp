// A stand-in plugin for the host library's tests: it answers the FFGL calls from raw byte
// offsets, records what it was handed and, on request, misbehaves like a careless plugin.
#include "FakePluginProbe.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
// The exported entry points must use the calling convention the host calls them with; a mismatch
// would upset the stack on 32-bit Windows.
#define FAKE_CALL __stdcall
#else
#define FAKE_CALL
#endif

#ifndef GL_DRAW_FRAMEBUFFER_BINDING
// The gl.h that comes with Windows stops at GL 1.1, so the framebuffer binding queries are defined
// here when absent.
#define GL_DRAW_FRAMEBUFFER_BINDING 0x8CA6
#endif
#ifndef GL_READ_FRAMEBUFFER_BINDING
#define GL_READ_FRAMEBUFFER_BINDING 0x8CAA
#endif

namespace {

// One slot that carries either a 32-bit number or a pointer, as FFGL passes its arguments and
// results. In a 64-bit build the number covers half of the slot.
union Value {
    uint32_t u;
    void* p;
};

constexpr uint32_t kFail = 0xFFFFFFFFu;

// One record and one mode serve the whole library, so calls on different instances write to the
// same probe.
fake_plugin::Probe probe;
fake_plugin::Mode mode = fake_plugin::Mode::Sensible;

// Codes 18 and 19 create and delete it. The first two values match the defaults that code 6
// reports. The display buffer backs the pointer returned by code 7, so that text lasts until the
// next such call or the deletion.
struct Instance {
    float values[3] = {0.25f, 1.0f, 0.0f};
    char display[64] = {};
};

// The plugin information record, 32 bytes. The name fills all 16 characters without a
// terminator and the type's first byte follows it, so reading past 16 shows.
unsigned char infoRecord[32];
// Extended information, 40 bytes.
unsigned char extendedRecord[40];
// A 16-character name with no terminator, followed by characters a careless reader would take.
const char kLongName[32] = "Exactly16CharsNmXXXXXXXXXXXXXXX";

// The helpers copy bytes instead of casting to a struct, which keeps the offsets explicit and
// makes no demand on alignment.
void put32(unsigned char* record, size_t offset, uint32_t value) { std::memcpy(record + offset, &value, 4); }
void putPointer(unsigned char* record, size_t offset, const void* value) {
    std::memcpy(record + offset, &value, sizeof value);
}
uint32_t get32(const void* record, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, 4);
    return value;
}
const void* getPointer(const void* record, size_t offset) {
    const void* value = nullptr;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

Value fromU(uint32_t u) {
    Value v;
    // Clearing the full pointer first leaves zeros in the half that the 32-bit number does not
    // cover.
    v.p = nullptr;
    v.u = u;
    return v;
}
Value fromP(const void* p) {
    Value v;
    v.p = const_cast<void*>(p);
    return v;
}
// A float travels as its bit pattern, not as a converted integer: 1.0f becomes 0x3F800000.
Value fromF(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return fromU(bits);
}
// What a sloppy plugin returns for a failed pointer call: FF_FAIL in the low half, garbage above.
Value garbageFail() {
    Value v;
    // In a 64-bit build the low half equals kFail while the whole pointer is neither null nor
    // kFail, so a host has to test the low 32 bits before following it. A 32-bit build keeps just
    // the low half.
    v.p = reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEFFFFFFFFFull));
    return v;
}

// Runs on each request for either record because the mode can change between calls. The callers
// receive pointers to the static arrays, so a later request rewrites what they point to.
void buildRecords() {
    std::memset(infoRecord, 0, sizeof infoRecord);
    // Major and minor API version: 1.5 in OldApi mode, 2.1 in the others.
    put32(infoRecord, 0, mode == fake_plugin::Mode::OldApi ? 1 : 2);
    put32(infoRecord, 4, mode == fake_plugin::Mode::OldApi ? 5 : 1);
    // The identifier is four bytes with no terminator; the name begins right after it at offset
    // 12.
    std::memcpy(infoRecord + 8, "FAKE", 4);
    std::memcpy(infoRecord + 12, "Fake Sixteen Nam", 16);
    put32(infoRecord, 28, 1);  // source

    static const char kDescription[] = "fake description";
    std::memset(extendedRecord, 0, sizeof extendedRecord);
    put32(extendedRecord, 0, 3);
    put32(extendedRecord, 4, 7);
    // The pointers sit at 8, 16 and 32, eight bytes apart or more, which matches a 64-bit layout.
    putPointer(extendedRecord, 8, kDescription);
    putPointer(extendedRecord, 16, nullptr);
    put32(extendedRecord, 24, 0);
    putPointer(extendedRecord, 32, nullptr);
}

// Codes 50 and 51: {uint32 param; {char* buffer at 8; uint32 maxToWrite at 16}}.
uint32_t writeString(const void* request, const char* text) {
    char* buffer = static_cast<char*>(const_cast<void*>(getPointer(request, 8)));
    const uint32_t maxToWrite = get32(request, 16);
    if (!buffer) return kFail;
    size_t length = std::strlen(text);
    // The limit does not count the terminator. "Exactly 16 Chars" with a limit of 16 copies 16
    // characters and puts the zero at buffer[16], so the buffer needs one byte more than the
    // limit.
    if (length > maxToWrite) length = maxToWrite;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 0;
}

// Reads the input count at 0, the array of texture pointers at 8 and the host framebuffer at 16.
// It must run before any drawing, since the bindings and viewport are meant to show the state the
// host handed over.
void recordProcess(const void* record) {
    ++probe.processCount;
    probe.processNumInputs = get32(record, 0);
    probe.processHostFbo = get32(record, 16);
    const void* const* textures = static_cast<const void* const*>(getPointer(record, 8));
    // The array is followed just when the count and both pointers allow it; otherwise the texture
    // fields keep their earlier values.
    if (probe.processNumInputs > 0 && textures && textures[0])
        for (int i = 0; i < 5; ++i) probe.processTexture[i] = get32(textures[0], static_cast<size_t>(i) * 4);
    GLint binding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
    probe.processDrawFramebuffer = binding;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &binding);
    probe.processReadFramebuffer = binding;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) probe.processViewport[i] = viewport[i];
}

// Well-behaved drawing with GL 1.1 only: fills the host viewport with opaque green and puts
// back every piece of state it touched.
void drawGreenOverViewport() {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clearColor[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    // glClear ignores the viewport but obeys the scissor box, so the viewport's rectangle is used
    // as the scissor.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}

// Leaves blending on, a new texture bound, a 1 by 1 viewport and a pending GL error, giving the
// host's state checks something to find.
void leaveStateBehind() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glViewport(0, 0, 1, 1);
    glEnable(0xDEAD);  // GL_INVALID_ENUM
}

// Answers in two stages: the first switch takes codes that need no instance, the second those that
// work on one. Hostile mode replaces many answers with failures or false data, while Throwing
// leaves before anything is looked at.
Value plugMainImpl(uint32_t code, Value input, void* instanceId) {
    using fake_plugin::Mode;
    if (mode == Mode::Throwing) throw std::runtime_error("fake plugin throws");
    const bool hostile = mode == Mode::Hostile;
    Instance* instance = static_cast<Instance*>(instanceId);
    // Meaningful for codes whose input is a plain number; the others take input.p.
    const uint32_t index = input.u;

    switch (code) {
        case 0:
            if (hostile) return fromP(nullptr);
            buildRecords();
            return fromP(infoRecord);
        case 13:
            if (hostile) return garbageFail();
            buildRecords();
            return fromP(extendedRecord);
        case 33: return hostile ? garbageFail() : fromP("FAKE");
        case 34: return fromU(0);
        case 2: return fromU(0);
        case 10:
            if (hostile) return fromU(kFail);
            return fromU(index == 5 || index == 10 || index == 11 ? 1 : 0);
        case 4: return fromU(hostile ? kFail : 3);
        case 5:
            if (hostile) return garbageFail();
            if (index == 0) return fromP(kLongName);
            if (index == 1) return fromP("Shape");
            if (index == 2) return fromP("Caption");
            return fromU(kFail);
        case 15:
            // Hostile mode shifts the types: parameter 0 claims the type parameter 1 otherwise
            // has, and parameter 1 claims that of parameter 2.
            if (index == 0) return fromU(hostile ? 11 : 10);
            if (index == 1) return fromU(hostile ? 100 : 11);
            if (index == 2) return fromU(100);
            return fromU(kFail);
        case 6:
            if (hostile) return garbageFail();
            if (index == 0) return fromF(0.25f);
            if (index == 1) return fromF(1.0f);
            // Parameter 2 is text, so its default comes back as a pointer while the other two come
            // back as float bits.
            if (index == 2) return fromP("hello");
            return fromU(kFail);
        case 41: {
            void* range = input.p;
            if (hostile || !range) return fromU(kFail);
            // The caller's record is both input and output: the index is read at 0, the limits are
            // written at 4 and 8. Parameter 2 has no range and fails.
            const uint32_t param = get32(range, 0);
            float minimum = 0.0f, maximum = 0.0f;
            if (param == 0) minimum = -2.0f, maximum = 3.0f;
            else if (param == 1) minimum = 0.0f, maximum = 2.0f;
            else return fromU(kFail);
            std::memcpy(static_cast<unsigned char*>(range) + 4, &minimum, 4);
            std::memcpy(static_cast<unsigned char*>(range) + 8, &maximum, 4);
            return fromU(0);
        }
        case 32: return fromU(0);
        case 31:
            if (hostile) return fromU(kFail);
            // Three elements for parameter 1, in step with the elements 0 to 2 that codes 35 and
            // 36 accept.
            return fromU(index == 1 ? 3 : 0);
        case 35:
        case 36: {
            if (hostile || !input.p) return garbageFail();
            static const char* const kElements[] = {"Circle", "Square", "Star"};
            const uint32_t param = get32(input.p, 0), element = get32(input.p, 4);
            if (param != 1 || element > 2) return fromU(kFail);
            // Both codes share the lookup: element 2 gives "Star" for 35 and 2.0f for 36.
            return code == 35 ? fromP(kElements[element]) : fromF(static_cast<float>(element));
        }
        case 50:
            if (hostile || !input.p) return fromU(kFail);
            return fromU(writeString(input.p, "Look"));
        case 51: {
            if (hostile || !input.p || !instance) return fromU(kFail);
            // Recorded before the index is checked, so the host's limit is visible even for a call
            // that fails.
            probe.displayNameMaxToWrite = get32(input.p, 16);
            static const char* const kDisplayNames[] = {"Exactly 16 Chars", "Shape", "Caption"};
            const uint32_t param = get32(input.p, 0);
            return param < 3 ? fromU(writeString(input.p, kDisplayNames[param])) : fromU(kFail);
        }
        case 45:
            if (hostile) return fromU(kFail);
            return fromU(index == 2 ? 0 : 1);

        case 18: {
            if (hostile) return garbageFail();
            if (input.p)
                for (int i = 0; i < 4; ++i) probe.instantiateViewport[i] = get32(input.p, static_cast<size_t>(i) * 4);
            // The pointer is the instance id for later calls, and the host owns it until it sends
            // code 19.
            return fromP(new Instance());
        }
        case 19:
            // The count rises for a null instance too, and deleting null does nothing. Hostile
            // mode still frees the instance although it reports failure, so the host must not
            // retry with the same pointer.
            ++probe.deinstantiateCount;
            delete instance;
            return fromU(hostile ? kFail : 0);
    }

    // Codes not answered above need an instance; without one even an unknown code ends here.
    if (!instance) return fromU(kFail);
    switch (code) {
        case 8:
            if (!input.p) return fromU(kFail);
            probe.setParamIndex = get32(input.p, 0);
            // The value slot is eight bytes wide. Recording its halves separately shows whether
            // the host left anything above a 32-bit value.
            probe.setParamLow = get32(input.p, 8);
            probe.setParamHigh = get32(input.p, 12);
            // An index of 3 or more is recorded but not stored, which keeps the write inside the
            // array; the call still succeeds.
            if (probe.setParamIndex < 3) std::memcpy(&instance->values[probe.setParamIndex], &probe.setParamLow, 4);
            return fromU(0);
        case 9: return index < 3 ? fromF(instance->values[index]) : fromU(kFail);
        case 7:
            if (hostile) return garbageFail();
            if (index >= 3) return fromU(kFail);
            // Formats the stored value with two decimals, so an untouched parameter 0 reads "value
            // 0.25".
            std::snprintf(instance->display, sizeof instance->display, "value %.2f", instance->values[index]);
            return fromP(instance->display);
        case 37:
            if (!input.p) return fromU(kFail);
            probe.setElementIndex = get32(input.p, 0);
            probe.setElementElement = get32(input.p, 4);
            probe.setElementLow = get32(input.p, 8);
            probe.setElementHigh = get32(input.p, 12);
            return fromU(0);
        case 20:
            if (!input.p) return fromU(kFail);
            std::memcpy(&probe.time, input.p, sizeof probe.time);
            return fromU(0);
        case 38:
            if (!input.p) return fromU(kFail);
            std::memcpy(&probe.bpm, input.p, 4);
            std::memcpy(&probe.barPhase, static_cast<unsigned char*>(input.p) + 4, 4);
            return fromU(0);
        case 39: {
            if (!input.p) return fromU(kFail);
            const char* name = static_cast<const char*>(getPointer(input.p, 0));
            const char* version = static_cast<const char*>(getPointer(input.p, 8));
            // The names are copied because the host's strings need not outlive the call. Long ones
            // are cut to fit, and null becomes an empty string.
            std::snprintf(probe.hostName, sizeof probe.hostName, "%s", name ? name : "");
            std::snprintf(probe.hostVersion, sizeof probe.hostVersion, "%s", version ? version : "");
            return fromU(0);
        }
        case 23:
            if (!input.p) return fromU(kFail);
            for (int i = 0; i < 4; ++i) probe.resizeViewport[i] = get32(input.p, static_cast<size_t>(i) * 4);
            return fromU(0);
        case 16: return fromU(index == 0 ? 1 : 0);
        case 46: {
            if (!input.p) return fromU(kFail);
            if (hostile) {
                // Reports success with a count of 0xFFFFFFFF, so a host that loops up to it
                // without a bound of its own would run off its event array.
                put32(static_cast<unsigned char*>(input.p), 0, kFail);
                return fromU(0);
            }
            put32(static_cast<unsigned char*>(input.p), 0, 1);
            unsigned char* events = static_cast<unsigned char*>(const_cast<void*>(getPointer(input.p, 8)));
            if (events) {
                // Bits 0 and 32 are both set, so a host that reads just the low 32 bits of the
                // flags gets 1 and loses the upper one.
                const uint64_t flags = 0x100000001ull;
                put32(events, 0, 1);
                std::memcpy(events + 8, &flags, 8);
            }
            return fromU(0);
        }
        case 17:
            if (!input.p) return fromU(kFail);
            // Comes before either drawing path because both alter GL state; the leaky one would
            // turn the recorded viewport into 1 by 1.
            recordProcess(input.p);
            if (mode == Mode::Leaky)
                leaveStateBehind();
            else
                drawGreenOverViewport();
            return fromU(0);
        // Accepted without effect, so the host sees these calls succeed.
        case 21:
        case 22:
        case 40:
        case 49: return fromU(0);
    }
    return fromU(kFail);
}

}  // namespace

// Catches nothing, so in Throwing mode the exception reaches the host through this entry point.
FAKE_PLUGIN_EXPORT Value FAKE_CALL plugMain(uint32_t code, Value input, void* instanceId) {
    return plugMainImpl(code, input, instanceId);
}

FAKE_PLUGIN_EXPORT void FAKE_CALL SetLogCallback(void (*callback)(const char*)) {
    // Notes whether a callback was given; the pointer itself is neither kept nor called.
    probe.logCallbackSet = callback != nullptr;
}

// Clears what was recorded and switches the behaviour; the tests reach it through the same library.
FAKE_PLUGIN_EXPORT fake_plugin::Probe* fakePluginReset(int newMode) {
    // Assigned in place, so a pointer from an earlier reset stays valid and sees the cleared
    // record. Existing instances keep their values.
    probe = fake_plugin::Probe{};
    mode = static_cast<fake_plugin::Mode>(newMode);
    return &probe;
}

// Drives plugMain with sequences of codes and records decoded from the fuzzer's bytes, on a
// real GL context, the way a careless host might: global and instance codes in any order,
// instance pointers that are live, stale, null or made up, records with any values.
// After every call the host's GL state must be as it was and no GL error raised; after every
// input (its instances deinstantiated) the context must hold exactly the objects it held
// before. Any breach aborts, which the fuzzer reports as a crash with its input.
#include "tools/hostlib/GLCallCheck.h"
#include "tools/hostlib/GLObjectCensus.h"
#include "tools/hostlib/GLStateCheck.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/HostFramebuffer.h"
#include "tools/hostlib/HostTexture.h"
#include "tools/hostlib/PluginBinary.h"
#include "tools/hostlib/PluginInstance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace code = hostlib::code;
using hostlib::FFMixed;

// Reads the input front to back; past its end every read gives zeros.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(byte()) << (8 * i);
        return v;
    }
    uint64_t u64() { return uint64_t(u32()) | (uint64_t(u32()) << 32); }
    float f32()
    {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double f64()
    {
        const uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Mostly small values (indices, sizes), sometimes any 32 bits.
    uint32_t index() { return byte() % 8 == 0 ? u32() : byte(); }
    // Sizes the software rasteriser can draw quickly.
    uint32_t size() { return byte() % 16 == 0 ? 0 : 1 + byte() % 200; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "plugMain fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

struct Host {
    std::unique_ptr<hostlib::HeadlessGLContext> context;
    std::unique_ptr<hostlib::PluginBinary> plugin;
    std::unique_ptr<hostlib::PluginInstance> keeper;
    hostlib::HostTexture input;
    hostlib::HostFramebuffer output;
    hostlib::GLObjectCensus baseline;
};

std::string pluginPath()
{
    if (const char* path = std::getenv("QP_PLUGIN"); path && *path)
        return path;
    return QP_FUZZ_PLUGIN_PATH;
}

Host& host()
{
    static Host* h = [] {
        auto* made = new Host();
        std::string error;
        made->context = hostlib::HeadlessGLContext::create(&error);
        if (!made->context || !made->context->makeCurrent() || !hostlib::loadGLFunctions(&error))
            fail("no GL context: " + error);
        hostlib::setHostDefaultState();
        made->plugin = hostlib::PluginBinary::load(pluginPath(), &error);
        if (!made->plugin || !made->plugin->initialise(&error))
            fail("cannot load the plugin: " + error);
        std::vector<uint8_t> picture(64 * 64 * 4);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<uint8_t>((i * 37) % 256);
        for (size_t i = 3; i < picture.size(); i += 4)
            picture[i] = 255;
        if (!made->input.createRGBA8(64, 64, picture.data()) || !made->output.create(64, 64))
            fail("cannot make the host's textures");
        // An instance that lives for the whole run keeps every program linked (the lazily built
        // ones too, drawn once here), so that inputs do not pay for linking and shader JIT.
        made->keeper = hostlib::PluginInstance::create(*made->plugin, 64, 64, &error);
        if (!made->keeper)
            fail("cannot instantiate: " + error);
        for (auto [index, value] : {std::pair<uint32_t, float>{19, 1.0f}, {8, 1.0f}, {22, 3.0f}, {16, 4.0f}})
            made->keeper->setParam(index, value);
        made->keeper->process(made->input, made->output);
        made->baseline = hostlib::countGLObjects();
        return made;
    }();
    return *h;
}

// Up to three instances live at once; deinstantiated ones are kept as stale pointers.
struct Session {
    std::vector<void*> live;
    std::vector<void*> stale;

    void* pick(Bytes& in)
    {
        const uint8_t which = in.byte();
        switch (which % 8) {
        case 0:
            return nullptr;
        case 4:
            return stale.empty() ? nullptr : stale[which / 8 % stale.size()];
        case 5:
            return reinterpret_cast<void*>(static_cast<uintptr_t>(in.u64()));
        default:
            return live.empty() ? nullptr : live[which / 8 % live.size()];
        }
    }
};

FFMixed pointerTo(const void* p, Bytes& in)
{
    // Now and then the host forgets the record.
    return hostlib::mixedFromPointer(in.byte() % 16 == 0 ? nullptr : p);
}

void callOnce(Bytes& in, Session& session)
{
    Host& h = host();
    const uint8_t op = in.byte();
    const uint32_t c = op % 54 == 53 ? in.u32() : op % 54;
    void* instance = session.pick(in);

    // Records live until the call returns.
    hostlib::SetParameterStruct setParam{in.index(), hostlib::mixedFromUInt(0)};
    hostlib::TextureStruct texture{};
    hostlib::TextureStruct* textures[2] = {&texture, nullptr};
    hostlib::ProcessOpenGLStruct frame{};
    hostlib::ViewportStruct viewport{};
    double seconds = 0;
    hostlib::ParameterElementStruct element{};
    hostlib::SetParameterElementValueStruct setElement{};
    hostlib::BeatInfoStruct beat{};
    hostlib::HostInfoStruct hostInfo{};
    hostlib::RangeStruct range{};
    uint8_t thumbnailPixels[16 * 16 * 4];
    hostlib::ThumbnailStruct thumbnail{};
    hostlib::ParameterEventStruct events[4];
    hostlib::ParameterEventsStruct eventRequest{};
    char text[64];
    hostlib::ParameterStringStruct stringRequest{};

    FFMixed input = hostlib::mixedFromUInt(in.index());
    bool bindOutput = false;
    uint32_t hostViewport[2] = {64, 64};
    switch (c) {
    case code::kSetParameter:
        setParam.NewParameterValue = hostlib::mixedFromFloat(in.f32());
        input = pointerTo(&setParam, in);
        break;
    case code::kProcessOpenGL: {
        const uint8_t handle = in.byte() % 4;
        texture.Handle = handle == 0 ? 0 : handle == 1 ? in.u32() : h.input.handle();
        texture.Width = in.size();
        texture.Height = in.size();
        texture.HardwareWidth = in.byte() % 4 == 0 ? in.u32() : std::max(texture.Width, 64u);
        texture.HardwareHeight = in.byte() % 4 == 0 ? in.u32() : std::max(texture.Height, 64u);
        frame.numInputTextures = in.byte() % 3;
        frame.inputTextures = in.byte() % 8 == 0 ? nullptr : textures;
        frame.HostFBO = h.output.fbo();
        input = pointerTo(&frame, in);
        bindOutput = true;
        hostViewport[0] = in.size();
        hostViewport[1] = in.size();
        break;
    }
    case code::kInstantiateGL:
    case code::kResize:
        viewport = {in.byte() % 4u, in.byte() % 4u, in.size(), in.size()};
        input = pointerTo(&viewport, in);
        break;
    case code::kSetTime:
        seconds = in.byte() % 2 ? in.f64() : in.byte() / 30.0 - 2.0;
        input = pointerTo(&seconds, in);
        break;
    case code::kGetParameterElementName:
    case code::kGetParameterElementValue:
        element = {in.index(), in.index()};
        input = pointerTo(&element, in);
        break;
    case code::kSetParameterElementValue:
        setElement = {in.index(), in.index(), hostlib::mixedFromFloat(in.f32())};
        input = pointerTo(&setElement, in);
        break;
    case code::kSetBeatInfo:
        beat = {in.f32(), in.f32()};
        input = pointerTo(&beat, in);
        break;
    case code::kSetHostInfo:
        hostInfo = {in.byte() % 2 ? "fuzz host" : nullptr, in.byte() % 2 ? "0.1" : nullptr};
        input = pointerTo(&hostInfo, in);
        break;
    case code::kGetRange:
        range = {in.index(), 0, 0};
        input = pointerTo(&range, in);
        break;
    case code::kGetThumbnail:
        thumbnail = {16, 16, thumbnailPixels};
        input = pointerTo(&thumbnail, in);
        break;
    case code::kGetParameterEvents:
        eventRequest = {in.byte() % 5u, in.byte() % 2 ? events : nullptr};
        input = pointerTo(&eventRequest, in);
        break;
    case code::kGetParameterGroup:
    case code::kGetParameterDisplayName:
        // A host promises room for maxToWrite characters and the terminator.
        stringRequest = {in.index(), {in.byte() % 8 == 0 ? nullptr : text, static_cast<uint32_t>(in.byte() % sizeof text)}};
        input = pointerTo(&stringRequest, in);
        break;
    default:
        break;
    }
    if (c == code::kInstantiateGL && session.live.size() >= 3)
        return;  // enough instances to mix up

    if (bindOutput) {
        glBindFramebuffer(GL_FRAMEBUFFER, h.output.fbo());
        glViewport(0, 0, static_cast<GLsizei>(hostViewport[0]), static_cast<GLsizei>(hostViewport[1]));
    }
    FFMixed answer{};
    const hostlib::CallReport report = hostlib::callAndCheck([&] { answer = h.plugin->call(c, input, instance); });
    if (bindOutput) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 64, 64);
    }
    if (!report.clean())
        fail("code " + std::to_string(c) + " left the host's GL changed:\n" + report.describe());
    if (h.plugin->escapedExceptions() != 0)
        fail("an exception escaped plugMain at code " + std::to_string(c));

    if (c == code::kInstantiateGL && !hostlib::isFailedPointer(answer))
        session.live.push_back(answer.PointerValue);
    if (c == code::kDeinstantiateGL && answer.UIntValue == hostlib::result::kSuccess) {
        auto it = std::find(session.live.begin(), session.live.end(), instance);
        if (it == session.live.end())
            fail("code 19 succeeded on something that was not a live instance");
        session.live.erase(it);
        session.stale.push_back(instance);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Host& h = host();
    Bytes in(data, size);
    Session session;
    for (int calls = 0; calls < 48 && !in.empty(); ++calls)
        callOnce(in, session);
    for (void* instance : session.live)
        if (h.plugin->callU(code::kDeinstantiateGL, 0, instance).UIntValue != hostlib::result::kSuccess)
            fail("a live instance refused to be deinstantiated");
    // A deinitialise in the input must not leave the next input without its answers.
    std::string error;
    if (!h.plugin->initialise(&error))
        fail("cannot initialise again: " + error);
    const hostlib::GLObjectCensus now = hostlib::countGLObjects();
    if (now != h.baseline)
        fail("GL objects left behind: " + hostlib::describe(now) + "\nbefore: " + hostlib::describe(h.baseline));
    return 0;
}

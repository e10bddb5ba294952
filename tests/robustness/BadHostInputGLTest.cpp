// Whatever a host sends, it gets an FFGL answer: pointers that are not instances, records
// that are null, indices past the end, values that are not numbers, textures that do not
// exist, viewports of nothing or of 16384 × 16384, and calls out of their usual order.
#include "tests/robustness/RobustnessSupport.h"
#include "hostlib/EffectProgram.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

namespace code = hostlib::code;
using hostlib::mixedFromPointer;
using hostlib::mixedFromUInt;
using hostlib::result::kFail;
using hostlib::result::kSuccess;

namespace param = robust::param;
constexpr uint32_t kW = 40, kH = 30;

class BadHostInputGLTest : public qptest::GLTest {
protected:
    static hostlib::FFMixed call(uint32_t c, hostlib::FFMixed input, void* instance)
    {
        hostlib::FFMixed answer{};
        EXPECT_CLEAN_GL(answer = plugin().call(c, input, instance));
        return answer;
    }
};

// Every code that needs an instance, with a well-formed input, so that only the instance
// pointer is wrong.
TEST_F(BadHostInputGLTest, InstanceCodesRefuseAnythingButALiveInstance)
{
    auto live = instantiate(kW, kH);
    ASSERT_TRUE(live);
    auto gone = instantiate(kW, kH);
    ASSERT_TRUE(gone);
    void* const stale = gone->id();
    EXPECT_CLEAN_GL(gone->deinstantiate());

    int notAnInstance = 0;
    void* const pointers[] = {nullptr,
                              stale,
                              &notAnInstance,
                              reinterpret_cast<void*>(uintptr_t{1}),
                              reinterpret_cast<void*>(uintptr_t{0xFFFFFFFFu}),
                              reinterpret_cast<void*>(~uintptr_t{0}),
                              reinterpret_cast<void*>(uintptr_t{0xDEADBEEF}),
                              static_cast<char*>(live->id()) + 8};

    hostlib::SetParameterStruct setParam{0, hostlib::mixedFromFloat(0.5f)};
    hostlib::HostTexture texture;
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(texture.createRGBA8(kW, kH, nullptr) && output.create(kW, kH));
    hostlib::TextureStruct record = texture.record();
    hostlib::TextureStruct* records[] = {&record};
    hostlib::ProcessOpenGLStruct frame{1, records, output.fbo()};
    double seconds = 1.0;
    hostlib::ViewportStruct viewport{0, 0, kW, kH};
    hostlib::SetParameterElementValueStruct element{16, 0, hostlib::mixedFromFloat(1.0f)};
    hostlib::BeatInfoStruct beat{120.0f, 0.5f};
    hostlib::HostInfoStruct host{"robustness", "1"};
    hostlib::ParameterEventStruct events[2];
    hostlib::ParameterEventsStruct eventRequest{2, events};
    char buffer[32];
    hostlib::ParameterStringStruct displayName{0, {buffer, 16}};

    struct Case {
        uint32_t code;
        hostlib::FFMixed input;
        bool pointerAnswer;
    };
    const Case cases[] = {
        {code::kGetParameterDisplay, mixedFromUInt(0), true},
        {code::kSetParameter, mixedFromPointer(&setParam), false},
        {code::kGetParameter, mixedFromUInt(0), false},
        {code::kGetInputStatus, mixedFromUInt(0), false},
        {code::kProcessOpenGL, mixedFromPointer(&frame), false},
        {code::kDeinstantiateGL, mixedFromUInt(0), false},
        {code::kSetTime, mixedFromPointer(&seconds), false},
        {code::kConnect, mixedFromUInt(0), false},
        {code::kDisconnect, mixedFromUInt(0), false},
        {code::kResize, mixedFromPointer(&viewport), false},
        {code::kSetParameterElementValue, mixedFromPointer(&element), false},
        {code::kSetBeatInfo, mixedFromPointer(&beat), false},
        {code::kSetHostInfo, mixedFromPointer(&host), false},
        {code::kSetSampleRate, mixedFromUInt(44100), false},
        {code::kGetParameterEvents, mixedFromPointer(&eventRequest), false},
        {code::kEnablePluginCapability, mixedFromUInt(hostlib::capability::kSetTime), false},
        {code::kGetParameterDisplayName, mixedFromPointer(&displayName), false},
    };
    for (void* pointer : pointers) {
        for (const Case& c : cases) {
            SCOPED_TRACE("code " + std::to_string(c.code) + " with instance " +
                         std::to_string(reinterpret_cast<uintptr_t>(pointer)));
            glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
            const hostlib::FFMixed answer = call(c.code, c.input, pointer);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (c.pointerAnswer)
                EXPECT_TRUE(hostlib::isFailedPointer(answer));
            else
                EXPECT_EQ(answer.UIntValue, kFail);
        }
    }
    EXPECT_EQ(plugin().escapedExceptions(), 0u);
    // The live instance was not disturbed by calls aimed next to it.
    qptest::processUniformFrame(*live, kW, kH);
    texture.release();
    output.release();
    EXPECT_CLEAN_GL(live->deinstantiate());
}

TEST_F(BadHostInputGLTest, NullRecordsAreRefused)
{
    auto instance = instantiate(kW, kH);
    ASSERT_TRUE(instance);
    void* const id = instance->id();
    const uint32_t instanceCodes[] = {code::kSetParameter, code::kProcessOpenGL, code::kSetTime,
                                      code::kResize, code::kSetParameterElementValue, code::kSetBeatInfo,
                                      code::kSetHostInfo, code::kGetParameterEvents,
                                      code::kGetParameterDisplayName};
    for (uint32_t c : instanceCodes)
        EXPECT_EQ(call(c, mixedFromPointer(nullptr), id).UIntValue, kFail) << "code " << c;
    // Codes answered globally, with and without the instance.
    for (void* which : {static_cast<void*>(nullptr), id}) {
        for (uint32_t c : {code::kGetParameterElementName})
            EXPECT_TRUE(hostlib::isFailedPointer(call(c, mixedFromPointer(nullptr), which))) << "code " << c;
        for (uint32_t c : {code::kGetParameterElementValue, code::kGetRange, code::kGetThumbnail,
                           code::kGetParameterGroup})
            EXPECT_EQ(call(c, mixedFromPointer(nullptr), which).UIntValue, kFail) << "code " << c;
    }
    EXPECT_TRUE(hostlib::isFailedPointer(call(code::kInstantiateGL, mixedFromPointer(nullptr), nullptr)));
    // Records whose own pointers are null.
    hostlib::ProcessOpenGLStruct noList{1, nullptr, 0};
    EXPECT_EQ(call(code::kProcessOpenGL, mixedFromPointer(&noList), id).UIntValue, kFail);
    hostlib::HostInfoStruct noTexts{nullptr, nullptr};
    EXPECT_EQ(call(code::kSetHostInfo, mixedFromPointer(&noTexts), id).UIntValue, kSuccess);
    hostlib::ParameterEventsStruct countOnly{5, nullptr};
    EXPECT_EQ(call(code::kGetParameterEvents, mixedFromPointer(&countOnly), id).UIntValue, kSuccess);
    EXPECT_EQ(countOnly.numEvents, 0u);
    hostlib::ParameterStringStruct noGroupBuffer{0, {nullptr, 16}};
    EXPECT_EQ(call(code::kGetParameterGroup, mixedFromPointer(&noGroupBuffer), nullptr).UIntValue, kFail);
    EXPECT_EQ(plugin().escapedExceptions(), 0u);
    qptest::processUniformFrame(*instance, kW, kH);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(BadHostInputGLTest, IndicesPastTheEndOnAnInstanceAreRefused)
{
    auto instance = instantiate(kW, kH);
    ASSERT_TRUE(instance);
    void* const id = instance->id();
    for (uint32_t index : {param::kCount, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(hostlib::isFailedPointer(call(code::kGetParameterDisplay, mixedFromUInt(index), id)));
        EXPECT_EQ(call(code::kGetParameter, mixedFromUInt(index), id).UIntValue, kFail);
        EXPECT_EQ(call(code::kGetNumParameterElements, mixedFromUInt(index), id).UIntValue, kFail);
        EXPECT_EQ(call(code::kGetParameterVisibility, mixedFromUInt(index), id).UIntValue, kFail);
        EXPECT_EQ(call(code::kGetInputStatus, mixedFromUInt(index), id).UIntValue, kFail);
        char buffer[16];
        hostlib::ParameterStringStruct name{index, {buffer, 8}};
        EXPECT_EQ(call(code::kGetParameterDisplayName, mixedFromPointer(&name), id).UIntValue, kFail);
        EXPECT_EQ(call(code::kGetParameterGroup, mixedFromPointer(&name), nullptr).UIntValue, kFail);
        hostlib::SetParameterElementValueStruct element{index, 0, hostlib::mixedFromFloat(1.0f)};
        EXPECT_EQ(call(code::kSetParameterElementValue, mixedFromPointer(&element), id).UIntValue, kFail);
        // Element indices past the end, on an option ("Material", 12 labels) and on a range.
        for (uint32_t p : {16u, 0u, index}) {
            hostlib::ParameterElementStruct which{p, index};
            EXPECT_TRUE(hostlib::isFailedPointer(call(code::kGetParameterElementName, mixedFromPointer(&which), id)));
            EXPECT_EQ(call(code::kGetParameterElementValue, mixedFromPointer(&which), id).UIntValue, kFail);
        }
    }
    hostlib::ParameterElementStruct justPast{16, 12};
    EXPECT_TRUE(hostlib::isFailedPointer(call(code::kGetParameterElementName, mixedFromPointer(&justPast), id)));
    EXPECT_EQ(instance->inputStatus(1), kFail);  // one input only
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// Every parameter takes every kind of float; what it stores is always a number within its
// range (NaN is refused and changes nothing), and frames drawn with the extremes succeed.
TEST_F(BadHostInputGLTest, EveryParameterStoresOnlyUsableValues)
{
    auto instance = instantiate(kW, kH);
    ASSERT_TRUE(instance);
    const auto table = plugin().parameters(instance->id());
    ASSERT_EQ(table.size(), param::kCount);
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::signaling_NaN(),
                            inf,
                            -inf,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(),
                            -0.0f,
                            1e-30f,
                            0.49999997f,
                            2.5f};
    for (const hostlib::ParamInfo& p : table) {
        for (float value : values) {
            SCOPED_TRACE(p.name + " <- " + std::to_string(value));
            const float before = instance->getParam(p.index);
            const uint32_t answer = instance->setParam(p.index, value);
            const float stored = instance->getParam(p.index);
            if (std::isnan(value)) {
                EXPECT_EQ(answer, kFail);
                EXPECT_EQ(std::memcmp(&stored, &before, sizeof stored), 0);
            } else {
                EXPECT_EQ(answer, kSuccess);
            }
            ASSERT_TRUE(std::isfinite(stored));
            EXPECT_GE(stored, p.minimum);
            EXPECT_LE(stored, p.maximum);
            if (p.type == hostlib::param_type::kOption) {
                EXPECT_EQ(stored, std::round(stored)) << "an option holds an index";
            }
            EXPECT_FALSE(instance->paramDisplay(p.index).empty());
        }
    }
    // Every parameter at its maximum, then at its minimum: both frames draw.
    for (float extreme : {inf, -inf}) {
        for (uint32_t i = 0; i < param::kCount; ++i)
            ASSERT_EQ(instance->setParam(i, extreme), kSuccess);
        qptest::processUniformFrame(*instance, kW, kH);
    }
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// Host time and beat: NaN and infinities are refused and the previous values kept, so no
// clock and no uniform ever becomes a NaN; negative host time is a time like any other.
TEST_F(BadHostInputGLTest, BrokenHostTimeAndBeatNeverReachTheUniforms)
{
    auto instance = instantiate(kW, kH);
    ASSERT_TRUE(instance);
    // The torn shapes move with the clock: the variant that draws reads "time" as well.
    robust::apply(*instance, {{param::kScope, 1.0f}, {param::kShapes, 1.0f}});
    robust::HostScene scene;
    ASSERT_TRUE(scene.create(kW, kH));
    ASSERT_EQ(scene.frame(*instance, 1), kSuccess);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    ASSERT_EQ(instance->setBeatInfo(90.0f, 0.25f), kSuccess);
    for (double broken : {nan, inf, -inf})
        EXPECT_EQ(instance->setTime(broken), kFail) << broken;
    const float fnan = std::numeric_limits<float>::quiet_NaN(), finf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(instance->setBeatInfo(fnan, 0.5f), kFail);
    EXPECT_EQ(instance->setBeatInfo(120.0f, fnan), kFail);
    EXPECT_EQ(instance->setBeatInfo(finf, -finf), kFail);

    // Broken values sent between frames, then negative host times, then forward again.
    const double times[] = {-5.0, -4.98, 0.0, 0.02, 0.04};
    for (double t : times) {
        EXPECT_EQ(instance->setTime(nan), kFail);
        EXPECT_EQ(instance->setBeatInfo(fnan, fnan), kFail);
        const auto picture = robust::movingDisc(kW, kH, 2);
        ASSERT_TRUE(scene.input.update(picture.data()));
        ASSERT_EQ(instance->setTime(t), kSuccess);
        ASSERT_EQ(instance->process(scene.input, scene.output), kSuccess) << t;
        EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();

        // Every main program on the context: the general one and the variant that drew.
        int clockedPrograms = 0;
        for (GLuint main = 1; main < 4096; ++main) {
            if (!hostlib::isEffectMainProgram(main))
                continue;
            // Uniforms the effect does not read are not active; the others must all be numbers.
            for (const char* uniform : {"time", "deltaTime", "bpm", "phase", "beatClock"})
                if (glGetUniformLocation(main, uniform) >= 0) {
                    EXPECT_TRUE(std::isfinite(qptest::uniformFloat(main, uniform))) << uniform << " at " << t;
                }
            // Host-clock mode (this binary runs with FX_DEMO_CLOCK): the plugin clock is host time.
            if (glGetUniformLocation(main, "time") >= 0) {
                ++clockedPrograms;
                EXPECT_NEAR(qptest::uniformFloat(main, "time"), static_cast<float>(t), 1e-5) << t;
            }
        }
        EXPECT_GE(clockedPrograms, 2) << "the general program and the variant that drew";
        const GLuint physics = qptest::findProgramWithUniform("flowTex");
        ASSERT_NE(physics, 0u);
        const float dt = qptest::uniformFloat(physics, "dt");
        EXPECT_TRUE(std::isfinite(dt) && dt >= 1.0f / 240.0f - 1e-7f && dt <= 1.0f / 15.0f + 1e-7f) << dt;
    }
    scene.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// Texture records a host should not send. A name that is no texture (0 included) fails the
// frame before anything is drawn; sizes that lie are drawn from what the texture holds.
TEST_F(BadHostInputGLTest, InputTextureRecordsThatLie)
{
    auto instance = instantiate(kW, kH);
    ASSERT_TRUE(instance);
    robust::apply(*instance, {{param::kScope, 1.0f}, {param::kMotionMode, 1.0f}});  // the stab stage reads sizes too
    robust::HostScene scene;
    ASSERT_TRUE(scene.create(kW, kH));
    const GLuint real = scene.input.handle();
    struct Case {
        const char* what;
        hostlib::TextureStruct record;
        uint32_t expected;
    };
    const Case cases[] = {
        {"texture name 0", {kW, kH, kW, kH, 0}, kFail},
        {"a name that is no texture", {kW, kH, kW, kH, 987654}, kFail},
        {"zero sizes", {0, 0, 0, 0, real}, kSuccess},
        {"picture larger than the texture", {4 * kW, 4 * kH, kW, kH, real}, kSuccess},
        {"hardware size of 2^32 - 1", {kW, kH, 0xFFFFFFFFu, 0xFFFFFFFFu, real}, kSuccess},
        {"hardware size past the GL limit", {kW, kH, 100000, 100000, real}, kSuccess},
        {"hardware size with the sign bit", {kW, kH, 0x80000000u, 0x80000001u, real}, kSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.output.clear(0.25f, 0.5f, 0.75f, 1.0f);
        const auto before = scene.output.readRGBA8();
        EXPECT_EQ(instance->process(c.record, scene.output, {0, 0, kW, kH}), c.expected);
        EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        if (c.expected == kFail) {
            EXPECT_EQ(scene.output.readRGBA8(), before) << "a refused frame drew something";
        }
    }
    // A list longer than the plugin reads: only the first record counts.
    hostlib::TextureStruct record = scene.input.record();
    std::vector<hostlib::TextureStruct*> many(1000, nullptr);
    many[0] = &record;
    hostlib::ProcessOpenGLStruct frame{1000, many.data(), scene.output.fbo()};
    glBindFramebuffer(GL_FRAMEBUFFER, scene.output.fbo());
    glViewport(0, 0, kW, kH);
    EXPECT_EQ(instance->processRaw(&frame), kSuccess);
    EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    scene.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// Viewports of nothing and of the largest size GL allows. The framebuffer stays small: GL
// clips what falls outside it, so only the plugin's own targets grow with the viewport.
TEST_F(BadHostInputGLTest, ViewportsOfNothingAndOfEverything)
{
    GLint maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    const uint32_t huge = static_cast<uint32_t>(std::min(maxViewport[0], maxViewport[1]));
    ASSERT_GE(huge, 8192u);

    struct Case {
        const char* what;
        uint32_t created, resizedTo, drawn;  // square viewports
        float renderScale;
        std::string faults;  // for the test build: a target size that cannot be made
    };
    // Half of the huge viewport: a pool target of 8192 × 8192 would be 256 MB, and drawing the
    // effect into it takes minutes here; the test build refuses it as a driver would.
    const std::string halfHuge = std::to_string(huge / 2) + "x" + std::to_string(huge / 2);
    const Case cases[] = {
        {"created at 0 x 0", 0, 0, kW, robust::kFullScale, ""},
        {"resized to 0 x 0", kW, 0, kW, robust::kFullScale, ""},
        {"drawn with a 0 x 0 viewport", kW, kW, 0, robust::kFullScale, ""},
        {"huge at full scale", huge, huge, huge, robust::kFullScale, ""},
        {"resized from small to huge", kW, huge, huge, robust::kFullScale, ""},
        {"huge at half scale, where the pool cannot serve", huge, huge, huge, robust::kHalfScale,
         "fbo-create:" + halfHuge},
    };
    auto faulty = qptest::loadPlugin(qptest::faultPluginPath());
    ASSERT_TRUE(faulty);
    auto keeper = instantiate(kW, kW);  // keeps the linked programs between the cases
    ASSERT_TRUE(keeper);
    robust::HostScene scene;
    ASSERT_TRUE(scene.create(kW, kW));
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.faults.empty())
            setenv("QP_FAULTS", c.faults.c_str(), 1);
        auto instance = instantiate(c.created, c.created, c.faults.empty() ? nullptr : faulty.get());
        ASSERT_TRUE(instance);
        robust::apply(*instance, {{param::kRenderScale, c.renderScale}});
        if (c.resizedTo != c.created) {
            EXPECT_EQ(instance->resize(c.resizedTo, c.resizedTo), kSuccess);
            EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        }
        for (int frame = 0; frame < 2; ++frame) {
            const uint32_t answer = scene.frame(*instance, frame, c.drawn, c.drawn);
            EXPECT_TRUE(answer == kSuccess || answer == kFail) << answer;
            EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        }
        EXPECT_CLEAN_GL(instance->deinstantiate());
        unsetenv("QP_FAULTS");
        EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    }
    scene.release();
    EXPECT_CLEAN_GL(keeper->deinstantiate());
    faulty->deinitialise();
}

// The order a host may get wrong: global calls after deinitialise, deinitialise while an
// instance lives, two instantiations in a row, retired and unknown codes.
TEST_F(BadHostInputGLTest, CallsOutOfTheirUsualOrder)
{
    plugin().deinitialise();
    plugin().deinitialise();
    EXPECT_EQ(plugin().parameterCount(), param::kCount) << "global calls after deinitialise";
    auto first = instantiate(kW, kH);
    auto second = instantiate(kW, kH);  // InitGL twice in a row: two independent instances
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id(), second->id());
    ASSERT_EQ(first->setParam(0, 0.1f), kSuccess);
    EXPECT_FLOAT_EQ(second->getParam(0), 0.6f);

    plugin().deinitialise();  // with instances alive: they stay usable
    qptest::processUniformFrame(*first, kW, kH);
    qptest::processUniformFrame(*second, kW, kH);
    for (uint32_t c : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call(c, mixedFromUInt(0), nullptr).UIntValue, kFail) << c;
        EXPECT_EQ(call(c, mixedFromUInt(0), first->id()).UIntValue, kFail) << c;
    }
    // Connect and disconnect in any order and number.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first->disconnect(), kSuccess);
        EXPECT_EQ(first->connect(), kSuccess);
    }
    void* const firstId = first->id();
    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_EQ(plugin().callU(code::kDeinstantiateGL, 0, firstId).UIntValue, kFail) << "twice";
    EXPECT_CLEAN_GL(second->deinstantiate());
    std::string error;
    ASSERT_TRUE(plugin().initialise(&error)) << error;
}

}  // namespace

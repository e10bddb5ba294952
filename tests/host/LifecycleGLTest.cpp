// One effect slot's life as a host drives it: instantiate with a context current, frames,
// deinstantiate. Every call must leave the host's GL state alone and DeInitGL must leave no
// GL object behind; linked programs are shared between instances on one context only.
#include "tests/host/PluginTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kInertia = 18;
constexpr int kProgramsPerInstance = 14;  // the main program, its variant for the defaults, twelve field passes

// Premultiplied test picture: opaque colour ramps, a half-transparent band and a clear strip.
std::array<uint8_t, 4> testPixel(uint32_t x, uint32_t y)
{
    const uint8_t a = x < 4 ? 0 : (y < 6 ? 128 : 255);
    auto premultiply = [a](int c) { return static_cast<uint8_t>((c * a + 127) / 255); };
    return {premultiply(40 + 6 * int(x)), premultiply(250 - 9 * int(y)), premultiply(int((x * y) % 200)), a};
}

// With the defaults the subject mask covers the whole frame, so the collage reduces to the
// input's straight colour brightened by 5 % at full alpha; transparent pixels become black.
std::array<double, 4> expectedDefaultPixel(const std::array<uint8_t, 4>& input)
{
    const double a = input[3] / 255.0;
    std::array<double, 4> out{0, 0, 0, 1};
    for (int c = 0; c < 3; ++c)
        out[c] = a > 1e-4 ? std::min(1.0, 1.05 * (input[c] / 255.0) / a) : 0.0;
    return out;
}

// Renders the test picture (optionally padded inside a larger texture) and compares with
// the CPU expectation. 8-bit in and out: one step of rounding each way, plus the unpremultiply
// of a 128 alpha, which doubles the input's rounding.
void renderDefaultsAndCompare(hostlib::PluginInstance& instance, uint32_t w, uint32_t h, uint32_t hardwareW,
                              uint32_t hardwareH)
{
    const auto image = qptest::makeImage(w, h, testPixel);
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(w, h, image.data(), hardwareW, hardwareH, {255, 0, 0, 255}));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(w, h));
    ASSERT_EQ(instance.setParam(kInertia, 0.0f), hostlib::result::kSuccess);
    ASSERT_EQ(instance.process(input, output), hostlib::result::kSuccess);
    EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
    const auto pixels = output.readRGBA8();
    input.release();
    output.release();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto expected = expectedDefaultPixel(testPixel(x, y));
            for (int c = 0; c < 4; ++c) {
                const int got = pixels[(size_t(y) * w + x) * 4 + c];
                const int diff = std::abs(got - int(std::lround(expected[c] * 255.0)));
                ASSERT_LE(diff, 3) << "pixel " << x << "," << y << " channel " << c;
            }
        }
}

using LifecycleGLTest = qptest::GLTest;

TEST_F(LifecycleGLTest, RendersAndLeavesNothingBehind)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    auto instance = instantiate(24, 16);
    ASSERT_TRUE(instance);
    renderDefaultsAndCompare(*instance, 24, 16, 24, 16);
    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
}

TEST_F(LifecycleGLTest, PaddedInputTexturesAreReadInsideTheImageOnly)
{
    auto instance = instantiate(20, 12);
    ASSERT_TRUE(instance);
    renderDefaultsAndCompare(*instance, 20, 12, 32, 16);  // red padding must never show
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(LifecycleGLTest, InstantiateAgainAfterDeinstantiateCompilesAfresh)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto instance = instantiate(24, 16);
        ASSERT_TRUE(instance);
        EXPECT_EQ(hostlib::countGLObjects().programs, before.programs + kProgramsPerInstance);
        renderDefaultsAndCompare(*instance, 24, 16, 24, 16);
        EXPECT_CLEAN_GL(instance->deinstantiate());
        EXPECT_EQ(hostlib::countGLObjects(), before);
    }
}

TEST_F(LifecycleGLTest, InstancesOnOneContextShareTheirPrograms)
{
    const int base = hostlib::countGLObjects().programs;
    auto first = instantiate(24, 16);
    ASSERT_TRUE(first);
    const GLuint mainProgram = qptest::findProgramWithUniform("Xerox");
    EXPECT_EQ(hostlib::countGLObjects().programs, base + kProgramsPerInstance);
    auto second = instantiate(24, 16);
    ASSERT_TRUE(second);
    EXPECT_EQ(hostlib::countGLObjects().programs, base + kProgramsPerInstance) << "second instance linked again";
    EXPECT_EQ(qptest::findProgramWithUniform("Xerox"), mainProgram);

    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects().programs, base + kProgramsPerInstance) << "shared programs deleted early";
    EXPECT_TRUE(glIsProgram(mainProgram));
    renderDefaultsAndCompare(*second, 24, 16, 24, 16);
    EXPECT_CLEAN_GL(second->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects().programs, base);
}

TEST_F(LifecycleGLTest, AnotherContextGetsItsOwnPrograms)
{
    auto onFirst = instantiate(24, 16);
    ASSERT_TRUE(onFirst);

    std::string error;
    auto other = hostlib::HeadlessGLContext::create(&error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->makeCurrent());
    hostlib::setHostDefaultState();
    const hostlib::GLObjectCensus otherBefore = hostlib::countGLObjects();
    auto onOther = instantiate(24, 16);
    ASSERT_TRUE(onOther);
    EXPECT_EQ(hostlib::countGLObjects().programs, otherBefore.programs + kProgramsPerInstance);
    renderDefaultsAndCompare(*onOther, 24, 16, 24, 16);

    // Releasing the first context's instance must not touch the second context's programs.
    ASSERT_TRUE(context().makeCurrent());
    EXPECT_CLEAN_GL(onFirst->deinstantiate());
    ASSERT_TRUE(other->makeCurrent());
    // The frame above, with "Inertia" 0, drew with a second variant of the main program.
    EXPECT_EQ(hostlib::countGLObjects().programs, otherBefore.programs + kProgramsPerInstance + 1);
    renderDefaultsAndCompare(*onOther, 24, 16, 24, 16);
    EXPECT_CLEAN_GL(onOther->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), otherBefore);
    hostlib::HeadlessGLContext::clearCurrent();
    other.reset();
    ASSERT_TRUE(context().makeCurrent());
}

TEST_F(LifecycleGLTest, FramesWithoutAnInputFailWithoutTouchingGL)
{
    auto instance = instantiate(24, 16);
    ASSERT_TRUE(instance);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(24, 16));

    hostlib::ProcessOpenGLStruct noInputs{0, nullptr, output.fbo()};
    EXPECT_EQ(instance->processRaw(&noInputs), hostlib::result::kFail);
    EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();

    hostlib::TextureStruct* nullTexture = nullptr;
    hostlib::ProcessOpenGLStruct nullRecord{1, &nullTexture, output.fbo()};
    EXPECT_EQ(instance->processRaw(&nullRecord), hostlib::result::kFail);
    EXPECT_EQ(instance->processRaw(nullptr), hostlib::result::kFail);
    EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();

    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(LifecycleGLTest, InstanceCallsRefuseWhatIsNotALiveInstance)
{
    auto instance = instantiate(24, 16);
    ASSERT_TRUE(instance);
    void* const stale = instance->id();
    EXPECT_CLEAN_GL(instance->deinstantiate());
    int notAnInstance = 0;
    for (void* id : {stale, static_cast<void*>(nullptr), static_cast<void*>(&notAnInstance)}) {
        EXPECT_EQ(plugin().callU(hostlib::code::kDeinstantiateGL, 0, id).UIntValue, hostlib::result::kFail);
        EXPECT_EQ(plugin().callU(hostlib::code::kGetParameter, 0, id).UIntValue, hostlib::result::kFail);
        double seconds = 1.0;
        EXPECT_EQ(plugin().callP(hostlib::code::kSetTime, &seconds, id).UIntValue, hostlib::result::kFail);
    }
}

// The test build of the plugin breaks one pass program on request ("QP_FAULTS").
class FailingProgramGLTest : public qptest::GLTest {
protected:
    void SetUp() override
    {
        qptest::GLTest::SetUp();
        if (qptest::faultPluginPath().empty())
            GTEST_SKIP() << "no fault-injection build on this platform";
        faulty_ = qptest::loadPlugin(qptest::faultPluginPath());
        ASSERT_TRUE(faulty_);
    }
    void TearDown() override
    {
        setFaults(nullptr);
        if (faulty_)
            faulty_->deinitialise();
    }
    static void setFaults(const char* faults)
    {
#if defined(_WIN32)
        _putenv_s("QP_FAULTS", faults ? faults : "");
#else
        if (faults)
            setenv("QP_FAULTS", faults, 1);
        else
            unsetenv("QP_FAULTS");
#endif
    }
    std::unique_ptr<hostlib::PluginBinary> faulty_;
};

TEST_F(FailingProgramGLTest, FailureLeavesNoObjectAndSparesSharedPrograms)
{
    const hostlib::GLObjectCensus empty = hostlib::countGLObjects();
    auto survivor = instantiate(24, 16, faulty_.get());
    ASSERT_TRUE(survivor);
    const hostlib::GLObjectCensus withSurvivor = hostlib::countGLObjects();

    // Physics is the fourth pass program; stabilisation would be the fifth. Only the first
    // failure may be attempted, so exactly one compile error is logged.
    setFaults("pass-program:physics,pass-program:stabilise");
    std::string error;
    testing::internal::CaptureStdout();
    std::unique_ptr<hostlib::PluginInstance> failed;
    EXPECT_CLEAN_GL(failed = hostlib::PluginInstance::create(*faulty_, 24, 16, &error));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(failed);
    size_t failures = 0;
    for (size_t at = log.find("failed to compile"); at != std::string::npos;
         at = log.find("failed to compile", at + 1))
        ++failures;
    EXPECT_EQ(failures, 1u) << log;
    EXPECT_EQ(hostlib::countGLObjects(), withSurvivor);

    setFaults(nullptr);
    renderDefaultsAndCompare(*survivor, 24, 16, 24, 16);
    EXPECT_CLEAN_GL(survivor->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), empty);

    // Alone, the failure returns the context to where it was.
    setFaults("pass-program:physics");
    testing::internal::CaptureStdout();
    EXPECT_CLEAN_GL(failed = hostlib::PluginInstance::create(*faulty_, 24, 16, &error));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(failed);
    EXPECT_EQ(hostlib::countGLObjects(), empty);
}

}  // namespace

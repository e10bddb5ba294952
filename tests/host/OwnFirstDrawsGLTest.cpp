// An instance's first frames, through plugMain: its own passes and main programs are drawn once
// each on one pixel, at most one a frame (llvmpipe makes a program's machine code at its first
// draw), while the host gets its input back unchanged; then the effect draws what an instance
// whose first frame made everything ("FX_FIRST_USE_WAITS") draws on its first. What a frame did
// comes from the test build's "warmUp" probe, never a clock.
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/PapertwineScene.h"
#include "tests/unit/ScopedEnvironmentVariable.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using namespace qptest::papertwine;

constexpr uint32_t kWidth = 96, kHeight = 64;
constexpr double kFrameSeconds = 1.0 / 60.0;
// The effect draws within this many frames of the first.
constexpr int kMostFirstFrames = 30;
// Passes the defaults draw: stabilise, mask, the two blurs (one program), mask smoothing, motion,
// flow gradient, the four body passes, physics, and the main program twice (its variant and the
// general one). Fewer counted would mean a pass still makes its machine code in a live frame.
constexpr int kLeastOwnPasses = 12;

float largestDifference(const Frame& a, const Frame& b)
{
    if (a.rgba.size() != b.rgba.size())
        return 1e9f;
    float largest = 0.0f;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
    return largest;
}

Frame asFrame(const Picture& picture)
{
    Frame frame{picture.width, picture.height, std::vector<float>(picture.rgba.size())};
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        frame.rgba[i] = picture.rgba[i] / 255.0f;
    return frame;
}

class OwnFirstDrawsGLTest : public qptest::FieldProbeGLTest {
protected:
    static void SetUpTestSuite()
    {
        // The plugin clock on host time before the plugin first reads it: two instances started
        // at different frames then draw the same picture at the same host time.
        hostClock_.emplace("FX_DEMO_CLOCK", "1");
        FieldProbeGLTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        FieldProbeGLTest::TearDownTestSuite();
        hostClock_.reset();
    }
    void SetUp() override
    {
        FieldProbeGLTest::SetUp();
        LiveFirstUses();
        ASSERT_TRUE(input_.createRGBA8(kWidth, kHeight, picture_.rgba.data()));
        ASSERT_TRUE(output_.create(kWidth, kHeight, GL_RGBA32F));
    }
    void TearDown() override
    {
        output_.release();
        input_.release();
        FieldProbeGLTest::TearDown();
    }

    // "Scope" "Person" on the keyed subject, every other parameter at its default.
    std::unique_ptr<hostlib::PluginInstance> personInstance(bool firstUseWaits = false)
    {
        std::optional<testenv::ScopedEnvironmentVariable> waits;
        if (firstUseWaits)
            waits.emplace("FX_FIRST_USE_WAITS", "1");
        auto instance = instantiateProbed(kWidth, kHeight);
        if (instance)
            setParam(*instance, qptest::param::kScope, 1.0f);
        return instance;
    }
    Frame frameAt(hostlib::PluginInstance& instance, double hostTime) { return render(instance, picture_, 1, &hostTime); }

    const Picture picture_ = keyedPicture(kWidth, kHeight);
    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
    static std::optional<testenv::ScopedEnvironmentVariable> hostClock_;
};

std::optional<testenv::ScopedEnvironmentVariable> OwnFirstDrawsGLTest::hostClock_;

// Each first frame draws at most one of the instance's passes for the first time and gives the
// host its input; the effect then takes over, and its first two frames are those of an instance
// that made everything in its first frame, at the same host times.
TEST_F(OwnFirstDrawsGLTest, TheFirstFramesGiveTheInputBackWhileEachPassIsDrawnOnce)
{
    auto waits = personInstance(true);
    ASSERT_TRUE(waits);
    const double effectStart = 20.0;
    const Frame effectFirst = frameAt(*waits, effectStart);
    const Frame effectSecond = frameAt(*waits, effectStart + kFrameSeconds);
    const Frame input = asFrame(picture_);
    ASSERT_GT(largestDifference(effectFirst, input), 0.1f) << "the effect leaves this picture as it is";

    // What each first frame did.
    auto counted = personInstance();
    ASSERT_TRUE(counted);
    int frames = 0, firstDraws = 0;
    for (; frames < kMostFirstFrames; ++frames) {
        const qptest::WarmUpFrame f = qptest::processAndProbeWarmUp(*counted, input_, output_);
        if (!f.ownFirstFrame)
            break;
        EXPECT_LE(f.firstDraws, 1) << "frame " << frames;
        firstDraws += f.firstDraws;
    }
    EXPECT_LT(frames, kMostFirstFrames) << "the first draws never ended";
    EXPECT_GE(firstDraws, kLeastOwnPasses) << "passes drawn for the first time over " << frames << " frames";

    // What the host sees: the input for as many frames, then the effect.
    auto watched = personInstance();
    ASSERT_TRUE(watched);
    for (int f = 0; f < frames; ++f) {
        const Frame drawn = frameAt(*watched, effectStart - (frames - f) * kFrameSeconds);
        EXPECT_LE(largestDifference(drawn, input), 1.0f / 255.0f) << "frame " << f << " is not the input";
    }
    EXPECT_LE(largestDifference(frameAt(*watched, effectStart), effectFirst), 1.0f / 255.0f)
        << "the effect's first frame is not a first frame";
    EXPECT_LE(largestDifference(frameAt(*watched, effectStart + kFrameSeconds), effectSecond), 1.0f / 255.0f);

    EXPECT_CLEAN_GL(watched->deinstantiate());
    EXPECT_CLEAN_GL(counted->deinstantiate());
    EXPECT_CLEAN_GL(waits->deinstantiate());
}

// DeInitGL at any point of the first frames leaves no GL object behind, on a context of the
// test's own where no other instance keeps programs.
TEST_F(OwnFirstDrawsGLTest, DeInitGLAtAnyFirstFrameLeavesNothingBehind)
{
    std::string error;
    auto own = hostlib::HeadlessGLContext::create(&error);
    ASSERT_TRUE(own) << error;
    ASSERT_TRUE(own->makeCurrent());
    hostlib::setHostDefaultState();
    {
        hostlib::HostTexture input;
        hostlib::HostFramebuffer output;
        ASSERT_TRUE(input.createRGBA8(kWidth, kHeight, picture_.rgba.data()));
        ASSERT_TRUE(output.create(kWidth, kHeight, GL_RGBA32F));
        const hostlib::GLObjectCensus before = hostlib::countGLObjects();
        for (const int stopAfter : {0, 1, 2, 6, kLeastOwnPasses, kMostFirstFrames}) {
            SCOPED_TRACE("DeInitGL after " + std::to_string(stopAfter) + " frames");
            auto instance = personInstance();
            ASSERT_TRUE(instance);
            for (int f = 0; f < stopAfter; ++f) {
                EXPECT_EQ(instance->process(input, output), hostlib::result::kSuccess);
                EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
            }
            EXPECT_CLEAN_GL(instance->deinstantiate());
            EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
        }
        output.release();
        input.release();
    }
    hostlib::HeadlessGLContext::clearCurrent();
    own.reset();
    ASSERT_TRUE(context().makeCurrent());
}

}  // namespace

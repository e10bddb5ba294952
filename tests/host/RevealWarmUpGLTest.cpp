// The motion reveal made while frames go on (the test build, through plugMain): "Motion_Mode"
// switched on mid-clip, its program is compiled as a frame's share and its pass drawn once on one
// pixel before it runs; meanwhile the field reads as no motion, so the effect shows nowhere and
// the picture is the input's own. What a frame did comes from the "warmUp" probe, never a clock.
#include "tests/host/FieldProbeSupport.h"

#include "framework/ProgramWarmUp.h"
#include "hostlib/GLObjectCensus.h"

#include <cmath>

namespace {

namespace param = qptest::param;

constexpr uint32_t kMotionMode = 8;  // 0 "No Motion", 1 "Motion"
constexpr uint32_t kWidth = 160, kHeight = 90;
constexpr double kFrameSeconds = 1.0 / 60.0;
// The reveal is whole within this many frames of being switched on.
constexpr int kFramesToMakeTheReveal = 10;
// Its first frames after a restart keep no motion: the history is not trusted before the third.
constexpr int kFramesWithoutHistory = 2;

// Grey paper with a bright square that moves 6 pixels right every frame, opaque.
std::vector<uint8_t> picture(int frame)
{
    const int left = 20 + 6 * frame;
    return qptest::makeImage(kWidth, kHeight, [&](uint32_t x, uint32_t y) {
        const bool square = int(x) >= left && int(x) < left + 24 && y >= 30 && y < 60;
        return square ? std::array<uint8_t, 4>{250, 240, 40, 255} : std::array<uint8_t, 4>{90, 100, 110, 255};
    });
}

class RevealWarmUpGLTest : public qptest::FieldProbeGLTest {
protected:
    void SetUp() override
    {
        FieldProbeGLTest::SetUp();
        LiveFirstUses();
        ASSERT_TRUE(input_.createRGBA8(kWidth, kHeight, picture(0).data()));
        ASSERT_TRUE(output_.create(kWidth, kHeight, GL_RGBA32F));
    }
    void TearDown() override
    {
        output_.release();
        input_.release();
        FieldProbeGLTest::TearDown();
    }
    // "Scope" "Full Frame" without smoothing: the stab stage runs for the reveal alone.
    std::unique_ptr<hostlib::PluginInstance> instanceWithoutMotion()
    {
        auto instance = instantiateProbed(kWidth, kHeight);
        if (instance) {
            setParam(*instance, param::kScope, 0.0f);
            setParam(*instance, param::kEdgeSmooth, 0.0f);
            setParam(*instance, kMotionMode, 0.0f);
            EXPECT_TRUE(qptest::playOwnFirstFrames(*instance, input_, output_));
        }
        return instance;
    }
    // The next frame of the clip, its picture and host time.
    void advance(hostlib::PluginInstance& instance)
    {
        ASSERT_TRUE(input_.update(picture(frame_).data()));
        qptest::setTime(instance, 10.0 + frame_ * kFrameSeconds);
        ++frame_;
    }
    qptest::WarmUpFrame probedFrame(hostlib::PluginInstance& instance)
    {
        advance(instance);
        return qptest::processAndProbeWarmUp(instance, input_, output_);
    }
    // Whether this frame's picture is the input's own, within one level.
    bool drawsTheInput(hostlib::PluginInstance& instance)
    {
        advance(instance);
        EXPECT_EQ(instance.process(input_, output_), hostlib::result::kSuccess);
        EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
        const std::vector<uint8_t> expected = picture(frame_ - 1);
        const std::vector<float> drawn = output_.readRGBAFloat();
        if (drawn.size() != expected.size())
            return false;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (std::abs(drawn[i] - expected[i] / 255.0f) > 1.0f / 255.0f)
                return false;
        return true;
    }

    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
    int frame_ = 0;
};

// Its program a frame's share, its pass drawn once on one pixel in a later frame, then the pass
// runs every frame; no frame made it all, and every frame was drawn.
TEST_F(RevealWarmUpGLTest, SwitchedOnMidClipItRunsOnceItsProgramAndFirstDrawAreMade)
{
    auto instance = instanceWithoutMotion();
    ASSERT_TRUE(instance);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(probedFrame(*instance).revealDrawn);
    setParam(*instance, kMotionMode, 1.0f);
    int compiles = 0, firstDraws = 0, frames = 0;
    qptest::WarmUpFrame f;
    for (; frames < kFramesToMakeTheReveal; ++frames) {
        f = probedFrame(*instance);
        if (f.revealDrawn)
            break;
        SCOPED_TRACE("frame " + std::to_string(frames));
        EXPECT_LE(f.compiles, fx::kParallelCompileStartsPerFrame);
        EXPECT_LE(f.firstDraws, 1);
        compiles += f.compiles;
        firstDraws += f.firstDraws;
    }
    ASSERT_TRUE(f.revealDrawn) << "not drawn within " << frames << " frames";
    // Compiled in one frame, first drawn in another: never both in the frame that asked.
    EXPECT_GE(frames, 2);
    EXPECT_GE(compiles, 1);
    EXPECT_GE(firstDraws, 1);
    EXPECT_EQ(f.compiles + f.firstDraws, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(probedFrame(*instance).revealDrawn);

    // Off and on again: it runs in the frame that asks, with nothing more to make.
    setParam(*instance, kMotionMode, 0.0f);
    EXPECT_FALSE(probedFrame(*instance).revealDrawn);
    setParam(*instance, kMotionMode, 1.0f);
    f = probedFrame(*instance);
    EXPECT_TRUE(f.revealDrawn);
    EXPECT_EQ(f.compiles + f.firstDraws, 0);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// While it is made, and for the frames its history needs, the field reads as no motion: at
// "Motion" 1 the effect shows nowhere and the picture is the input's. Once it runs, the effect
// shows where the square moves.
TEST_F(RevealWarmUpGLTest, UntilItRunsTheEffectShowsNowhere)
{
    auto instance = instanceWithoutMotion();
    ASSERT_TRUE(instance);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(drawsTheInput(*instance)) << "the effect at defaults is not the input";
    setParam(*instance, kMotionMode, 1.0f);
    int framesOfInput = 0;
    while (framesOfInput < kFramesToMakeTheReveal + kFramesWithoutHistory && drawsTheInput(*instance))
        ++framesOfInput;
    // Two frames to make it (a share, a first draw), then two without history.
    EXPECT_GE(framesOfInput, 2 + kFramesWithoutHistory);
    EXPECT_LT(framesOfInput, kFramesToMakeTheReveal + kFramesWithoutHistory) << "the effect never showed";
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// DeInitGL at any point of the making (compiled, first drawn, running) leaves no GL object behind.
TEST_F(RevealWarmUpGLTest, DeInitGLInTheMiddleOfTheMakingLeavesNothingBehind)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    for (const int frames : {1, 2, 3}) {
        SCOPED_TRACE("after " + std::to_string(frames) + " frames");
        auto instance = instanceWithoutMotion();
        ASSERT_TRUE(instance);
        setParam(*instance, kMotionMode, 1.0f);
        for (int i = 0; i < frames; ++i)
            probedFrame(*instance);
        EXPECT_CLEAN_GL(instance->deinstantiate());
        EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    }
}

}  // namespace

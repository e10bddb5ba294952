// Debris made while frames go on (the test build, through plugMain): switched on mid-clip, its
// programs are compiled a share a frame and each pass of its step drawn once on one pixel, one a
// frame, while the frames go on without debris; then debris draws every frame. Counted through the
// "warmUp" probe, never timed.
#include "tests/host/FieldProbeSupport.h"

#include "framework/ProgramWarmUp.h"
#include "hostlib/GLObjectCensus.h"

namespace {

namespace param = qptest::param;

constexpr uint32_t kDebris = 13;
constexpr uint32_t kMaterial = 16;
constexpr float kLeafPaper = 4.0f;
constexpr uint32_t kWidth = 160, kHeight = 90;
// The debris step's passes: four simulation passes, the atlas, the pieces, the bins, the empty
// tiles and the composite.
constexpr int kDebrisPasses = 9;
// Its programs: simulation, atlas, pieces, bins, empty tiles, the composite for the shape kind.
constexpr int kDebrisPrograms = 6;
// Debris is whole within this many frames of being switched on.
constexpr int kFramesToMakeDebris = 30;

class DebrisWarmUpGLTest : public qptest::FieldProbeGLTest {
protected:
    void SetUp() override
    {
        FieldProbeGLTest::SetUp();
        LiveFirstUses();
        const std::vector<uint8_t> picture = qptest::makeImage(kWidth, kHeight, [](uint32_t x, uint32_t y) {
            return std::array<uint8_t, 4>{uint8_t(x * 3), uint8_t(y * 5), 90, 255};
        });
        ASSERT_TRUE(input_.createRGBA8(kWidth, kHeight, picture.data()));
        ASSERT_TRUE(output_.create(kWidth, kHeight, GL_RGBA32F));
    }
    void TearDown() override
    {
        output_.release();
        input_.release();
        FieldProbeGLTest::TearDown();
    }
    std::unique_ptr<hostlib::PluginInstance> instanceWithoutDebris()
    {
        auto instance = instantiateProbed(kWidth, kHeight);
        if (instance) {
            setParam(*instance, param::kScope, 1.0f);
            setParam(*instance, kMaterial, kLeafPaper);
            setParam(*instance, kDebris, 0.0f);
            EXPECT_TRUE(qptest::playOwnFirstFrames(*instance, input_, output_));
        }
        return instance;
    }
    qptest::WarmUpFrame frame(hostlib::PluginInstance& instance)
    {
        return qptest::processAndProbeWarmUp(instance, input_, output_);
    }

    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
};

TEST_F(DebrisWarmUpGLTest, SwitchedOnMidClipItDrawsOnceItsProgramsAndPassesAreMade)
{
    auto instance = instanceWithoutDebris();
    ASSERT_TRUE(instance);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(frame(*instance).debrisDrawn);
    setParam(*instance, kDebris, 1.0f);
    int compiles = 0, firstDraws = 0, frames = 0;
    qptest::WarmUpFrame f;
    for (; frames < kFramesToMakeDebris; ++frames) {
        f = frame(*instance);
        if (f.debrisDrawn)
            break;
        SCOPED_TRACE("frame " + std::to_string(frames));
        EXPECT_LE(f.compiles, fx::kParallelCompileStartsPerFrame);
        EXPECT_LE(f.firstDraws, 1);
        compiles += f.compiles;
        firstDraws += f.firstDraws;
    }
    ASSERT_TRUE(f.debrisDrawn) << "not drawn within " << frames << " frames";
    EXPECT_EQ(compiles, kDebrisPrograms);
    EXPECT_EQ(firstDraws, kDebrisPasses);
    EXPECT_EQ(f.compiles + f.firstDraws, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(frame(*instance).debrisDrawn);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// DeInitGL while debris is being made leaves no GL object behind.
TEST_F(DebrisWarmUpGLTest, DeInitGLInTheMiddleOfTheMakingLeavesNothingBehind)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    for (const int frames : {1, 3, 8}) {
        SCOPED_TRACE("after " + std::to_string(frames) + " frames");
        auto instance = instanceWithoutDebris();
        ASSERT_TRUE(instance);
        setParam(*instance, kDebris, 1.0f);
        for (int i = 0; i < frames; ++i)
            EXPECT_FALSE(frame(*instance).debrisDrawn);
        EXPECT_CLEAN_GL(instance->deinstantiate());
        EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    }
}

}  // namespace

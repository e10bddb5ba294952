// The person matte made while frames go on (the test build, through plugMain): a share of its
// programs a frame and each of its passes drawn once on one pixel before it takes over; the mask
// source used before it meanwhile, or no subject; GL initialisation torn down in the middle of it.
// The frames are counted, never timed: what a frame did comes from the "warmUp" probe.
#include "matte/NetworkDescription.h"
#include "tests/host/FieldProbeSupport.h"

#include "framework/ProgramWarmUp.h"
#include "hostlib/GLObjectCensus.h"
#include "tests/matte/OracleMasks.h"

#include <cstdlib>

namespace {

namespace param = qptest::param;
using qptest::subjectTexels;

constexpr uint32_t kOutputWidth = 480;
constexpr uint32_t kOutputHeight = 270;
constexpr int kFieldHeight = 270;
constexpr int kFieldTexels = 480 * kFieldHeight;
// The matte's own passes drawn once each: the network's, the merging of the tiles' three and the
// refinement's four.
const int kMattePasses = fx::matte::personMatteNetwork().passCount + 3 + 4;

class PersonMatteWarmUpGLTest : public qptest::FieldProbeGLTest {
protected:
    void SetUp() override
    {
        FieldProbeGLTest::SetUp();
        LiveFirstUses();
        const qp::test::OracleImage picture = qp::test::loadOracleFrameBottomUp("messi5");
        ASSERT_FALSE(picture.pixels.empty());
        ASSERT_TRUE(input_.createRGBA8(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                                       picture.pixels.data()));
        ASSERT_TRUE(output_.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    }
    void TearDown() override
    {
        output_.release();
        input_.release();
        FieldProbeGLTest::TearDown();
    }
    // "Scope" "Person" without smoothing over time, so that each probed mask field is its
    // frame's mask alone.
    std::unique_ptr<hostlib::PluginInstance> personInstance(float maskSource)
    {
        auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
        if (instance) {
            setParam(*instance, param::kEdgeSmooth, 0.0f);
            setParam(*instance, param::kScope, 1.0f);
            setParam(*instance, param::kMaskSource, maskSource);
            // A matte asked for from the first frame is made after the instance's own first frames.
            if (maskSource != param::kMaskSourcePersonMatte) {
                EXPECT_TRUE(qptest::playOwnFirstFrames(*instance, input_, output_));
            }
        }
        return instance;
    }
    maskref::Field maskField(hostlib::PluginInstance& instance)
    {
        return processAndProbe(instance, input_, output_, "maskField", kFieldHeight);
    }

    hostlib::HostTexture input_;  // the footballer, opaque: "Alpha" calls all of it the subject
    hostlib::HostFramebuffer output_;
};

// The picture is opaque, so the alpha source in use before the switch marks every texel; the
// matte marks the footballer alone. Every frame is drawn with the alpha source until the matte
// is whole, then with the matte from then on.
TEST_F(PersonMatteWarmUpGLTest, SwitchedOnMidClipTheMaskSourceInUseDrawsUntilTheMatteIsWhole)
{
    auto instance = personInstance(0.0f);
    ASSERT_TRUE(instance);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(subjectTexels(maskField(*instance)), kFieldTexels);
    setParam(*instance, param::kMaskSource, param::kMaskSourcePersonMatte);
    int framesOnAlpha = 0;
    int subject = kFieldTexels;
    while (framesOnAlpha < qptest::kFramesToMakeTheMatte && (subject = subjectTexels(maskField(*instance))) == kFieldTexels)
        ++framesOnAlpha;
    EXPECT_LT(framesOnAlpha, qptest::kFramesToMakeTheMatte) << "the matte never took over";
    // It is made a pass a frame, not in the frame that chose it.
    EXPECT_GE(framesOnAlpha, kMattePasses);
    EXPECT_GT(subject, 5000);
    EXPECT_LT(subject, kFieldTexels / 2);
    for (int frame = 0; frame < 3; ++frame) {
        const int later = subjectTexels(maskField(*instance));
        EXPECT_GT(later, 5000);
        EXPECT_LT(later, kFieldTexels / 2);
    }
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// A host whose first frame already asks for the matte: no subject until it is whole. What each
// frame did: at most a few compiles started, at most one pass drawn for the first time; every
// program and pass of the matte among them before it is drawn.
TEST_F(PersonMatteWarmUpGLTest, AFirstFrameThatAsksForTheMatteDrawsWithoutSubjectWhileItIsMade)
{
    auto instance = personInstance(param::kMaskSourcePersonMatte);
    ASSERT_TRUE(instance);
    int compiles = 0, firstDraws = 0, frames = 0;
    qptest::WarmUpFrame frame;
    for (; frames < qptest::kFramesToMakeTheMatte; ++frames) {
        frame = qptest::processAndProbeWarmUp(*instance, input_, output_);
        if (frame.matteDrawn)
            break;
        SCOPED_TRACE("frame " + std::to_string(frames));
        EXPECT_LE(frame.compiles, fx::kParallelCompileStartsPerFrame);
        EXPECT_LE(frame.firstDraws, 1);
        compiles += frame.compiles;
        firstDraws += frame.firstDraws;
    }
    ASSERT_TRUE(frame.matteDrawn) << "not drawn within " << frames << " frames";
    EXPECT_EQ(frame.compiles, 0);
    EXPECT_EQ(frame.firstDraws, 0);
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    EXPECT_GE(compiles, network.programCount);
    EXPECT_GE(firstDraws, kMattePasses);
    EXPECT_GT(subjectTexels(maskField(*instance)), 5000);

    // Another instance on the context, its first frame asking for the matte too: the network is
    // made, its own refinement is not, and meanwhile it has no subject.
    auto another = personInstance(param::kMaskSourcePersonMatte);
    ASSERT_TRUE(another);
    EXPECT_EQ(subjectTexels(maskField(*another)), 0);
    EXPECT_TRUE(qptest::warmUpPersonMatte(*another, input_, output_));
    EXPECT_CLEAN_GL(another->deinstantiate());
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// DeInitGL at any point of the making (compiling, drawing passes once, just done) leaves no GL
// object behind; and a network another instance is still making carries on for it.
TEST_F(PersonMatteWarmUpGLTest, DeInitGLInTheMiddleOfTheMakingLeavesNothingBehind)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    for (const int frames : {1, 4, 12, 30, 70}) {
        SCOPED_TRACE("after " + std::to_string(frames) + " frames");
        auto instance = personInstance(param::kMaskSourcePersonMatte);
        ASSERT_TRUE(instance);
        for (int frame = 0; frame < frames; ++frame)
            qptest::processAndProbeWarmUp(*instance, input_, output_);
        EXPECT_CLEAN_GL(instance->deinstantiate());
        EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    }

    auto first = personInstance(param::kMaskSourcePersonMatte);
    auto second = personInstance(param::kMaskSourcePersonMatte);
    ASSERT_TRUE(first && second);
    for (int frame = 0; frame < 20; ++frame) {
        qptest::processAndProbeWarmUp(*first, input_, output_);
        qptest::processAndProbeWarmUp(*second, input_, output_);
    }
    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_TRUE(qptest::warmUpPersonMatte(*second, input_, output_));
    EXPECT_GT(subjectTexels(maskField(*second)), 5000);
    EXPECT_CLEAN_GL(second->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
}

// A program that fails to compile once the making is under way: the frames go on without the
// matte and nothing is left half made; once it compiles the matte is made.
TEST_F(PersonMatteWarmUpGLTest, AProgramThatFailsInTheMiddleOfTheMakingLeavesACleanState)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    for (const char* fault : {"pass-program:matte", "pass-program:matte-tiles", "pass-program:matte-refinement"}) {
        SCOPED_TRACE(fault);
        auto instance = personInstance(param::kMaskSourcePersonMatte);
        ASSERT_TRUE(instance);
        for (int frame = 0; frame < 3; ++frame)
            qptest::processAndProbeWarmUp(*instance, input_, output_);
        setenv("QP_FAULTS", fault, 1);
        bool drawn = false;
        for (int frame = 3; frame < qptest::kFramesToMakeTheMatte; ++frame)
            drawn = qptest::processAndProbeWarmUp(*instance, input_, output_).matteDrawn || drawn;
        unsetenv("QP_FAULTS");
        EXPECT_FALSE(drawn);
        EXPECT_TRUE(qptest::warmUpPersonMatte(*instance, input_, output_));
        EXPECT_CLEAN_GL(instance->deinstantiate());
        EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    }
}

}  // namespace

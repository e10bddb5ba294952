// Targets that come out half made: one member of a field set, of the stabilised pair, of the
// reveal pair, or the pool target. The frame fails (fields) or falls back (the others),
// leaves nothing half made behind, and the next frame builds everything cleanly.
// Failures come from the test build's "fbo-create-nth:N:WxH" switch: the N-th target of that
// size made after the switch was set fails.
#include "tests/robustness/RobustnessSupport.h"

#include <cstdlib>
#include <ostream>

namespace {

using hostlib::result::kFail;
using hostlib::result::kSuccess;
namespace param = robust::param;

constexpr uint32_t kW = 40, kH = 30;  // input and viewport; fields are 480 × 360
const std::string kFieldSize = "480x360";
const std::string kInputSize = "40x30";
const std::string kFlowGradientSize = "488x368";
const std::string kBodyCellsSize = "30x23";  // cells of 16 field texels on a side

// The texture the passes read as "no person matte", made once the fields are there.
constexpr int kNoMatte = 1;

struct PartialCase {
    const char* name;
    std::string faults;
    robust::Settings settings;
    uint32_t failingFrameAnswer;
    int texturesAfterTheFailingFrame;  // above the scene's, with the instance alive
    int texturesWhenWhole;
};

// Field set creation order: mask A, mask B, the mask pair, the motion pair, the physics pair,
// the velocity pair, the flow-gradient target (488 × 368: the field and 4 texels around it), the
// bodies' six targets on the grid of cells (30 × 23: the cell sums and state, the pair of names,
// the bodies' springs and their spread), the inertia spread target (11 of the field's size, 18
// in all).
std::vector<PartialCase> partialCases()
{
    const robust::Settings person = {{param::kScope, 1.0f}, {param::kEdgeSmooth, 0.8f}};
    robust::Settings personAndMotion = person;
    personAndMotion.push_back({param::kMotionMode, 1.0f});
    return {
        {"first mask target", "fbo-create-nth:1:" + kFieldSize, {}, kFail, 0, 18 + kNoMatte},
        {"second motion target", "fbo-create-nth:6:" + kFieldSize, {}, kFail, 0, 18 + kNoMatte},
        {"first velocity target", "fbo-create-nth:9:" + kFieldSize, {}, kFail, 0, 18 + kNoMatte},
        {"flow gradient target", "fbo-create-nth:1:" + kFlowGradientSize, {}, kFail, 0, 18 + kNoMatte},
        {"body cells target", "fbo-create-nth:1:" + kBodyCellsSize, {}, kFail, 0, 18 + kNoMatte},
        {"spread springs target", "fbo-create-nth:6:" + kBodyCellsSize, {}, kFail, 0, 18 + kNoMatte},
        {"inertia spread target", "fbo-create-nth:11:" + kFieldSize, {}, kFail, 0, 18 + kNoMatte},
        {"second stabilised target", "fbo-create-nth:2:" + kInputSize, person, kSuccess, 18 + kNoMatte, 20 + kNoMatte},
        {"second reveal target", "fbo-create-nth:4:" + kInputSize, personAndMotion, kSuccess, 20 + kNoMatte,
            22 + kNoMatte},
        {"the pool target", "fbo-create-nth:1:20x16", {{param::kRenderScale, robust::kHalfScale}}, kSuccess,
            18 + kNoMatte, 19 + kNoMatte},
    };
}

void PrintTo(const PartialCase& c, std::ostream* out) { *out << c.name; }

class PartialFailureGLTest : public qptest::GLTest, public ::testing::WithParamInterface<PartialCase> {
protected:
    void SetUp() override
    {
        qptest::GLTest::SetUp();
        faulty_ = qptest::loadPlugin(qptest::faultPluginPath());
        ASSERT_TRUE(faulty_);
    }
    void TearDown() override
    {
        unsetenv("QP_FAULTS");
        if (faulty_)
            faulty_->deinitialise();
    }
    std::unique_ptr<hostlib::PluginBinary> faulty_;
};

TEST_P(PartialFailureGLTest, TheNextFrameBuildsEverything)
{
    const PartialCase& c = GetParam();
    robust::HostScene scene;
    ASSERT_TRUE(scene.create(kW, kH));
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    auto instance = instantiate(kW, kH, faulty_.get());
    ASSERT_TRUE(instance);
    robust::apply(*instance, c.settings);

    setenv("QP_FAULTS", c.faults.c_str(), 1);
    EXPECT_EQ(scene.frame(*instance, 0), c.failingFrameAnswer);
    EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
    EXPECT_EQ(hostlib::countGLObjects().textures - before.textures, c.texturesAfterTheFailingFrame)
        << "half-made targets left behind";
    unsetenv("QP_FAULTS");

    for (int frame = 1; frame < 3; ++frame) {
        EXPECT_EQ(scene.frame(*instance, frame), kSuccess);
        EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
    }
    EXPECT_EQ(hostlib::countGLObjects().textures - before.textures, c.texturesWhenWhole);
    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
    scene.release();
}

INSTANTIATE_TEST_SUITE_P(Targets, PartialFailureGLTest, ::testing::ValuesIn(partialCases()),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace

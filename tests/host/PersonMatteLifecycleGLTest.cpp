// "Mask_Source" "Person Matte" in the shipped binary (also the DLL under wine): its GL objects
// are made only when it is chosen, frames stay clean, and DeInitGL releases everything.
#include "matte/NetworkDescription.h"
#include "tests/host/FieldProbeSupport.h"

namespace {

namespace param = qptest::param;
using PersonMatteLifecycleGLTest = qptest::GLTest;

constexpr float kPersonMatte = 2.0f;  // the third "Mask_Source" option

void processFrame(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
                  const hostlib::HostFramebuffer& output)
{
    EXPECT_EQ(instance.process(input, output), hostlib::result::kSuccess);
    EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
}

TEST_F(PersonMatteLifecycleGLTest, TheMatteIsMadeOnlyWhenChosenAndReleasedAtDeInitGL)
{
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(64, 36, nullptr));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(64, 36, GL_RGBA8));
    const std::set<GLuint> before = qptest::liveTextures();
    auto instance = instantiate(64, 36);
    ASSERT_TRUE(instance);
    qptest::setParam(*instance, param::kScope, 1.0f);
    processFrame(*instance, input, output);
    const size_t withoutMatte = qptest::liveTextures().size();

    qptest::setParam(*instance, param::kMaskSource, kPersonMatte);
    processFrame(*instance, input, output);
    const size_t withMatte = qptest::liveTextures().size();
    // One target per tensor and the weights.
    const fx::matte::Network& network = fx::matte::personMatteNetwork();
    EXPECT_EQ(withMatte - withoutMatte, static_cast<size_t>(network.tensorCount) + 1);

    // Another source again: the matte stays made (no new objects), and nothing runs for it.
    qptest::setParam(*instance, param::kMaskSource, 0.0f);
    processFrame(*instance, input, output);
    EXPECT_EQ(qptest::liveTextures().size(), withMatte);

    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(qptest::liveTextures(), before);
    output.release();
    input.release();
}

}  // namespace

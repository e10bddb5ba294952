// With "FX_DEMO_CLOCK" in the environment (CTest sets it, empty, for this binary) the
// plugin clock follows host time modulo 4096 s.
#include "tests/host/PluginTestSupport.h"

#include <cmath>

namespace {

using HostClockGLTest = qptest::GLTest;

// Each step sets the host time, draws one frame and then reads the uniform back, so the check
// covers the value the shader received.
TEST_F(HostClockGLTest, TimeFollowsHostTimeModulo4096)
{
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run this binary with FX_DEMO_CLOCK set";
    auto instance = instantiate(32, 16);
    ASSERT_TRUE(instance);
    const std::vector<uint8_t> grey(32 * 16 * 4, 100);
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(32, 16, grey.data()));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(32, 16));

    struct Step {
        double hostTime;
        float expectedTime;
    };
    // 4097.5 wraps to 4097.5 - 4096 = 1.5, while 4095.9 and 4096.1 sit on either side of the wrap.
    // The last step jumps back to 10.0, so a clock that only ran forward would fail.
    const Step steps[] = {{4097.5, 1.5f}, {4095.9, 4095.9f}, {4096.1, 0.1f}, {10.0, 10.0f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.hostTime);
        ASSERT_EQ(instance->setTime(step.hostTime), hostlib::result::kSuccess);
        ASSERT_EQ(instance->process(input, output), hostlib::result::kSuccess);
        const GLuint program = qptest::findProgramWithUniform("Xerox");
        // Near 4096 a float has steps of about 0.00024, so the tolerance of 0.001 leaves room for
        // rounding.
        EXPECT_NEAR(qptest::uniformFloat(program, "time"), step.expectedTime, 1e-3f);
    }
    input.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

}  // namespace

// What the main program receives each frame: every parameter as a float uniform of its name
// (options as their index) and the viewport as "resolution", read back from the program the
// plugin leaves behind.
#include "tests/host/PluginTestSupport.h"

namespace {

using UniformsGLTest = qptest::GLTest;
using qptest::processUniformFrame;

// Each case pairs a parameter index with the uniform expected to carry it. Parameters 19 and 20
// are set to 1.0, and that same number has to arrive in the shader unscaled.
TEST_F(UniformsGLTest, ParametersArriveAsFloatsNamedAfterThem)
{
    auto instance = instantiate(40, 30);
    ASSERT_TRUE(instance);
    struct Case {
        uint32_t index;
        const char* uniform;
        float value;
    };
    const Case cases[] = {{0, "Xerox", 0.3f}, {4, "Rate", 5.5f}, {18, "Inertia", 0.0f}, {19, "Scope", 1.0f},
                          {20, "Mask_Source", 1.0f}, {21, "Luma_Key", 0.2f}, {12, "Studio_3D", 0.5f}};
    for (const Case& c : cases)
        ASSERT_EQ(instance->setParam(c.index, c.value), hostlib::result::kSuccess);
    // The values are set before the frame is drawn, because the checks below read what that frame
    // left in the program.
    processUniformFrame(*instance, 40, 30);
    const GLuint program = qptest::findProgramWithUniform("Xerox");
    // Zero is no program name in GL, so the test stops here instead of querying uniforms on it.
    ASSERT_NE(program, 0u);
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(qptest::uniformFloat(program, c.uniform), c.value) << c.uniform;
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(UniformsGLTest, ResolutionFollowsTheHostViewport)
{
    auto instance = instantiate(40, 30);
    ASSERT_TRUE(instance);
    processUniformFrame(*instance, 40, 30);
    const GLuint program = qptest::findProgramWithUniform("Xerox");
    float resolution[2] = {0, 0};
    // The query fills both floats of the vec2. Starting from zeros means a missing uniform fails
    // the comparison with 40 and 30.
    glGetUniformfv(program, glGetUniformLocation(program, "resolution"), resolution);
    EXPECT_FLOAT_EQ(resolution[0], 40.0f);
    EXPECT_FLOAT_EQ(resolution[1], 30.0f);

    EXPECT_EQ(instance->resize(64, 20), hostlib::result::kSuccess);
    processUniformFrame(*instance, 64, 20);
    // The program name from before the resize is used again, so the plugin has to keep the same
    // program alive through it.
    glGetUniformfv(program, glGetUniformLocation(program, "resolution"), resolution);
    EXPECT_FLOAT_EQ(resolution[0], 64.0f);
    EXPECT_FLOAT_EQ(resolution[1], 20.0f);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(UniformsGLTest, PluginClockCountsFromTheInstanceAndNeverRunsBackwards)
{
    auto instance = instantiate(40, 30);
    ASSERT_TRUE(instance);
    instance->setTime(1000.0);  // ignored without the host-clock switch
    processUniformFrame(*instance, 40, 30);
    const GLuint program = qptest::findProgramWithUniform("Xerox");
    const float first = qptest::uniformFloat(program, "time");
    EXPECT_GE(first, 0.0f);
    // Had the 1000 set above been used, the uniform would land beyond this bound.
    EXPECT_LT(first, 999.0f) << "host time leaked into the wall-clock mode";
    processUniformFrame(*instance, 40, 30);
    // Equality is allowed because two frames can fall within one tick of the clock.
    EXPECT_GE(qptest::uniformFloat(program, "time"), first);
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

}  // namespace

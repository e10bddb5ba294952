// The probe harness itself: arguments and coordinates reach the right pixel, the body goes
// through the plugin's assembly, inputs are checked by name, and a probe leaves the GL state
// and the object count as it found them.
#include "ProbeSuite.h"

#include "hostlib/GLObjectCensus.h"
#include "hostlib/GLStateCheck.h"

#include <gtest/gtest.h>

namespace {

using shader_probe::ProbeArguments;
using shader_probe::ProbeImage;
using shader_probe::ProbeInputs;
using shader_probe::ProbeSuite;

// Each channel carries a different check: red and green the pixel's own coordinates, blue argument
// 1 times a float uniform, alpha the root of argument 0. Reading both arguments shows up a wrong
// row offset between them.
std::string probeBody() {
    return std::string(shader_probe::kProbeArgumentsGlsl) + R"(
uniform float probeScale;
void main()
{
    // sqrt goes through the assembly's rewriting, so a negative argument gives 0, not NaN.
    fragColor = vec4(gl_FragCoord.xy, probeArg(1).x * probeScale, sqrt(probeArg(0).x));
}
)";
}

ProbeInputs gridInputs(int width, int height) {
    ProbeArguments arguments(width, height, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels with an even x + y get 9, whose root is 3; the others get -4, which must come
            // out as 0.
            arguments.set(x, y, 0, {(x + y) % 2 ? -4.0f : 9.0f, 0.0f, 0.0f, 0.0f});
            // The value tells pixels apart and shows swapped axes: (2, 1) holds 21 while (1, 2)
            // holds 12.
            arguments.set(x, y, 1, {float(10 * x + y), 0.0f, 0.0f, 0.0f});
        }
    ProbeInputs inputs;
    arguments.addTo(&inputs);
    inputs.floats["probeScale"] = {2.0f};
    return inputs;
}

void expectGrid(const ProbeImage& image, int width, int height) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres lie at half coordinates. Pixel (2, 1) should read 2.5, 1.5, 2 * 21 =
            // 42 and 0, as 2 + 1 is odd. Small integers and halves are exact in a float, so plain
            // equality will do.
            const std::array<float, 4> want{x + 0.5f, y + 0.5f, 2.0f * float(10 * x + y), (x + y) % 2 ? 0.0f : 3.0f};
            EXPECT_EQ(image.at(x, y), want) << "pixel " << x << ", " << y;
        }
}

class ShaderProbeGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite_.start(probeBody()); }
    static void TearDownTestSuite() { suite_.stop(); }
    void SetUp() override { ASSERT_TRUE(suite_.ready()) << suite_.error(); }
    // Reports a leftover GL error against the test that caused it; otherwise the next render()
    // would find it pending and refuse to draw.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    static ProbeSuite suite_;
};

ProbeSuite ShaderProbeGLTest::suite_;

TEST_F(ShaderProbeGLTest, ArgumentsAndCoordinatesReachTheirPixel) {
    // Unequal sides make a mix-up of width and height visible.
    expectGrid(suite_.render(5, 3, gridInputs(5, 3)), 5, 3);
}

TEST_F(ShaderProbeGLTest, InputsTheProgramDoesNotUseAreErrors) {
    std::string error;
    ProbeImage image;

    // Each case takes inputs that fit the program and spoils one thing, so the refusal can be put
    // down to that alone.
    ProbeInputs misspeltUniform = gridInputs(2, 2);
    misspeltUniform.floats["probeScael"] = {1.0f};
    EXPECT_FALSE(suite_.probe().render(2, 2, misspeltUniform, &image, &error));
    EXPECT_NE(error.find("probeScael"), std::string::npos) << error;

    ProbeInputs wrongSize = gridInputs(2, 2);
    // The name is right but probeScale is a single float, so two values fail the component count.
    wrongSize.floats["probeScale"] = {1.0f, 2.0f};
    EXPECT_FALSE(suite_.probe().render(2, 2, wrongSize, &image, &error));

    ProbeInputs unusedSampler = gridInputs(2, 2);
    // The data fits its 1 × 1 size, which leaves the unknown sampler name as the reason to refuse.
    unusedSampler.textures.push_back({"maskField", 1, 1, {0.0f, 0.0f, 0.0f, 0.0f}});
    EXPECT_FALSE(suite_.probe().render(2, 2, unusedSampler, &image, &error));
    EXPECT_NE(error.find("maskField"), std::string::npos) << error;
}

TEST_F(ShaderProbeGLTest, DrawRestoresTheStateItFoundAndDeletesItsObjects) {
    // State a host might leave behind: blending on, another unit active with a texture bound
    // on it, a small viewport.
    GLuint hostTexture = 0;
    glGenTextures(1, &hostTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, hostTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glViewport(1, 2, 30, 40);
    // Taken after the state above is set, so the draw must bring back these unusual values and not
    // GL's defaults. The host texture exists before the count and is deleted after the last one,
    // so it cancels out.
    const hostlib::GLStateSnapshot before = hostlib::captureGLState();
    const hostlib::GLObjectCensus objectsBefore = hostlib::countGLObjects();

    // The pixels also show that the host state stayed out of the draw: a viewport starting at y =
    // 2 would miss both rows of this 4 × 2 frame.
    expectGrid(suite_.render(4, 2, gridInputs(4, 2)), 4, 2);

    for (const std::string& difference : hostlib::describeDifferences(before, hostlib::captureGLState()))
        ADD_FAILURE() << difference;
    EXPECT_EQ(hostlib::countGLObjects(), objectsBefore) << hostlib::describe(hostlib::countGLObjects());

    glDeleteTextures(1, &hostTexture);
    // The context is shared by the whole test program, so blending and the viewport set here would
    // otherwise carry over into later tests.
    hostlib::setHostDefaultState();
}

TEST_F(ShaderProbeGLTest, ReleaseDeletesEveryObjectOfTheProbe) {
    // The suite's own probe exists already and is in both counts, so a difference can only come
    // from the local probe below.
    const hostlib::GLObjectCensus objectsBefore = hostlib::countGLObjects();
    shader_probe::MainProgramTexts texts;
    std::string error;
    ASSERT_TRUE(shader_probe::buildMainProgram("void main() { fragColor = vec4(0.25); }", &texts, &error)) << error;
    shader_probe::ShaderProbe probe;
    ASSERT_TRUE(probe.create(texts, &error)) << error;
    ProbeImage image;
    // Empty inputs are enough here, as the effect body reads no uniform or texture of its own.
    EXPECT_TRUE(probe.render(2, 1, ProbeInputs{}, &image, &error)) << error;
    // The second pixel of the row is read, and 0.25 is exact in a float, so the comparison needs
    // no tolerance.
    EXPECT_EQ(image.at(1, 0), (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
    probe.release();
    EXPECT_EQ(hostlib::countGLObjects(), objectsBefore) << hostlib::describe(hostlib::countGLObjects());
}

}  // namespace

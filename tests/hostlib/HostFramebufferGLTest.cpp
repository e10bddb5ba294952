// The host framebuffer: a clear colour comes back from read-back, rows come bottom first,
// and clearing or reading leaves the host's bindings and masks as they were.
#include "HostGLTest.h"

#include "hostlib/HostFramebuffer.h"

#include <GL/glew.h>

#include <array>
#include <cmath>

namespace hostlib_test {
namespace {

struct ClearCase {
    const char* label;
    GLenum format;
    std::array<float, 4> colour;
    std::array<uint8_t, 4> expectedBytes;  // what an 8-bit read gives (clamped, rounded)
    float floatTolerance;                   // float read-back: half a step of the stored format
};

// Failure messages name the row rather than dumping its bytes.
void PrintTo(const ClearCase& row, std::ostream* out) { *out << row.label; }

class ClearRoundTripTest : public HostGLTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearRoundTripTest, ReadBackGivesTheClearColour) {
    const ClearCase& c = GetParam();
    hostlib::HostFramebuffer framebuffer;
    ASSERT_TRUE(framebuffer.create(5, 3, c.format));
    framebuffer.clear(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);

    const std::vector<uint8_t> bytes = framebuffer.readRGBA8();
    const std::vector<float> floats = framebuffer.readRGBAFloat();
    ASSERT_EQ(bytes.size(), 5u * 3u * 4u);
    ASSERT_EQ(floats.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i], c.expectedBytes[i % 4]) << "byte " << i;
        EXPECT_NEAR(floats[i], c.colour[i % 4], c.floatTolerance) << "float " << i;
    }
    framebuffer.release();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ClearRoundTripTest,
    ::testing::Values(
        // 0.2 * 255 = 51 exactly, and so on; the float read of an 8-bit buffer is k/255.
        ClearCase{"RGBA8", GL_RGBA8, {0.2f, 0.4f, 0.6f, 0.8f}, {51, 102, 153, 204}, 0.5f / 255.0f},
        // A float buffer keeps values outside 0..1; the 8-bit read clamps them.
        ClearCase{"RGBA32F", GL_RGBA32F, {-0.5f, 1.75f, 0.25f, 1.0f}, {0, 255, 64, 255}, 0.0f},
        // Values exactly representable in half floats come back exactly.
        ClearCase{"RGBA16F", GL_RGBA16F, {0.125f, 0.375f, 2.0f, 0.75f}, {32, 96, 255, 191}, 0.0f}),
    [](const ::testing::TestParamInfo<ClearCase>& row) { return std::string(row.param.label); });

using HostFramebufferTest = HostGLTest;

TEST_F(HostFramebufferTest, ReadBackStartsWithTheBottomRow) {
    constexpr uint32_t width = 4, height = 3;
    hostlib::HostFramebuffer framebuffer;
    ASSERT_TRUE(framebuffer.create(width, height));
    framebuffer.clear(0.0f, 0.0f, 0.0f, 1.0f);

    // Paint only the bottom row (window y = 0) white, with the test's own GL.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.fbo());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, 1);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const std::vector<uint8_t> pixels = framebuffer.readRGBA8();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            EXPECT_EQ(pixels[(y * width + x) * 4], y == 0 ? 255 : 0) << "pixel (" << x << ", " << y << ")";
    framebuffer.release();
}

TEST_F(HostFramebufferTest, ClearAndReadKeepTheHostsBindingsAndMasks) {
    hostlib::HostFramebuffer hostOutput, other;
    ASSERT_TRUE(hostOutput.create(4, 4));
    ASSERT_TRUE(other.create(3, 3));
    glBindFramebuffer(GL_FRAMEBUFFER, hostOutput.fbo());
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);

    other.clear(1.0f, 1.0f, 1.0f, 1.0f);
    const std::vector<uint8_t> pixels = other.readRGBA8();

    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 255) << "the clear obeyed the host's mask or scissor at " << i;
    GLint draw = 0, read = 0, alignment = 0;
    GLboolean mask[4] = {};
    GLfloat clearColour[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    EXPECT_EQ(draw, static_cast<GLint>(hostOutput.fbo()));
    EXPECT_EQ(read, static_cast<GLint>(hostOutput.fbo()));
    EXPECT_EQ(alignment, 8);
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(clearColour[0], 0.5f);

    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    hostOutput.release();
    other.release();
}

}  // namespace
}  // namespace hostlib_test

// Host input textures: the picture sits in the lower-left of the hardware-sized texture,
// the padding elsewhere, the record says so, and uploading disturbs none of the host's state.
#include "HostGLTest.h"

#include "hostlib/HostTexture.h"

#include <GL/glew.h>

#include <vector>

namespace hostlib_test {
namespace {

// Reads the whole texture through a framebuffer of the test's own (not the host library's).
template <typename T>
std::vector<T> readWholeTexture(const hostlib::HostTexture& texture, GLenum pixelType) {
    // T must match pixelType, such as uint8_t with GL_UNSIGNED_BYTE, because glReadPixels writes
    // straight into the vector. On return, framebuffer 0 is bound and pack alignment is 4,
    // whatever they were before.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.handle(), 0);
    // Four channels for each texel of the full hardware size: 8 x 4 texels give 128 elements. The
    // cast makes the multiplication run in size_t.
    std::vector<T> pixels(static_cast<size_t>(texture.hardwareWidth()) * texture.hardwareHeight() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(texture.hardwareWidth()), static_cast<GLsizei>(texture.hardwareHeight()),
                 GL_RGBA, pixelType, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

// Expects picture pixels in the lower-left width x height and padding everywhere else.
template <typename T>
void expectPictureInLowerLeft(const std::vector<T>& texels, uint32_t hardwareWidth, uint32_t hardwareHeight,
                              const std::vector<T>& picture, uint32_t width, uint32_t height, const T* padding) {
    for (uint32_t y = 0; y < hardwareHeight; ++y)
        for (uint32_t x = 0; x < hardwareWidth; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                // Rows come bottom first from glReadPixels, so small x and y mean the lower-left
                // corner.
                const bool inPicture = x < width && y < height;
                // The two arrays have different row strides. With a 3 x 2 picture in an 8 x 4
                // texture, texel (1, 1) starts at picture index (1 * 3 + 1) * 4 = 16 but at texel
                // index (1 * 8 + 1) * 4 = 36.
                const T expected = inPicture ? picture[(y * width + x) * 4 + c] : padding[c];
                EXPECT_EQ(texels[(y * hardwareWidth + x) * 4 + c], expected)
                    << "texel (" << x << ", " << y << ") channel " << c << (inPicture ? " of the picture" : " of padding");
            }
}

using HostTextureTest = HostGLTest;

TEST_F(HostTextureTest, PaddedRGBA8PictureSitsInTheLowerLeft) {
    constexpr uint32_t width = 3, height = 2, hardwareWidth = 8, hardwareHeight = 4;
    std::vector<uint8_t> picture(width * height * 4);
    // The 24 bytes run from 10 to 171 without wrapping, so each is distinct and none equals a
    // padding byte. Any shifted row, swapped channel or padding in the wrong place therefore shows
    // up.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(10 + i * 7);
    const std::array<uint8_t, 4> padding = {9, 8, 7, 6};

    hostlib::HostTexture texture;
    ASSERT_TRUE(texture.createRGBA8(width, height, picture.data(), hardwareWidth, hardwareHeight, padding));
    const hostlib::TextureStruct record = texture.record();
    EXPECT_EQ(record.Width, width);
    EXPECT_EQ(record.Height, height);
    EXPECT_EQ(record.HardwareWidth, hardwareWidth);
    EXPECT_EQ(record.HardwareHeight, hardwareHeight);
    EXPECT_EQ(record.Handle, texture.handle());
    EXPECT_NE(record.Handle, 0u);

    expectPictureInLowerLeft(readWholeTexture<uint8_t>(texture, GL_UNSIGNED_BYTE), hardwareWidth, hardwareHeight,
                             picture, width, height, padding.data());

    // Reversing an even number of distinct bytes changes every one, so a skipped update cannot
    // pass. The padding is checked again because update must replace only the picture.
    std::vector<uint8_t> replacement(picture.rbegin(), picture.rend());
    ASSERT_TRUE(texture.update(replacement.data()));
    expectPictureInLowerLeft(readWholeTexture<uint8_t>(texture, GL_UNSIGNED_BYTE), hardwareWidth, hardwareHeight,
                             replacement, width, height, padding.data());
    texture.release();
    EXPECT_FALSE(texture.valid());
}

TEST_F(HostTextureTest, FloatPictureKeepsValuesOutsideZeroToOne) {
    constexpr uint32_t width = 2, height = 3, hardwareWidth = 4, hardwareHeight = 5;
    std::vector<float> picture(width * height * 4);
    // The values run from -1.5 to 7.125 in steps of 0.375. All are exact in binary floating point,
    // so the helper can compare them with EXPECT_EQ and no tolerance.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = -1.5f + 0.375f * static_cast<float>(i);
    const std::array<float, 4> padding = {0.5f, -0.25f, 4.0f, 1.0f};

    hostlib::HostTexture texture;
    ASSERT_TRUE(texture.createRGBA32F(width, height, picture.data(), hardwareWidth, hardwareHeight, padding));
    EXPECT_EQ(texture.internalFormat(), static_cast<GLenum>(GL_RGBA32F));
    expectPictureInLowerLeft(readWholeTexture<float>(texture, GL_FLOAT), hardwareWidth, hardwareHeight, picture, width,
                             height, padding.data());
    // The texture holds floats, so the byte version of update must refuse. The temporary vector
    // lives until the end of the full expression, which keeps the pointer valid during the call.
    EXPECT_FALSE(texture.update(std::vector<uint8_t>(width * height * 4).data())) << "pixel type mismatch accepted";
    texture.release();
}

TEST_F(HostTextureTest, UploadKeepsTheHostsBindingAndUnpackState) {
    GLuint hostTexture = 0;
    glGenTextures(1, &hostTexture);
    glBindTexture(GL_TEXTURE_2D, hostTexture);
    // Both unpack values differ from GL's defaults of 4 and 0, so an upload that reset them to the
    // defaults instead of restoring the host's values would be caught below.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 100);

    // Rows of 12 bytes: the host's alignment of 8 or row length of 100 would scramble them if used.
    const std::vector<uint8_t> picture(3 * 3 * 4, 200);
    hostlib::HostTexture texture;
    ASSERT_TRUE(texture.createRGBA8(3, 3, picture.data(), 4, 4));
    ASSERT_TRUE(texture.update(picture.data()));

    GLint binding = 0, alignment = 0, rowLength = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(binding, static_cast<GLint>(hostTexture));
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 100);
    // The defaults go back by hand because later tests use the same context.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    // No padding was passed to createRGBA8, so the texels outside the 3 x 3 picture must come out
    // as zero.
    const std::array<uint8_t, 4> zero = {0, 0, 0, 0};
    expectPictureInLowerLeft(readWholeTexture<uint8_t>(texture, GL_UNSIGNED_BYTE), 4, 4, picture, 3, 3, zero.data());
    // The host's texture is unbound before it is deleted.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &hostTexture);
    texture.release();
}

struct BadSize {
    const char* label;
    uint32_t width, height, hardwareWidth, hardwareHeight;
};

// Failure messages name the row rather than dumping its bytes.
void PrintTo(const BadSize& row, std::ostream* out) { *out << row.label; }

class HostTextureRejectsTest : public HostGLTest, public ::testing::WithParamInterface<BadSize> {};

// The absence of a GL error is not checked in the body: the fixture's TearDown fails the test if
// one is pending. The sizes must therefore be refused before GL can reject them.
TEST_P(HostTextureRejectsTest, ImpossibleSizesWithoutAGLError) {
    const BadSize& size = GetParam();
    hostlib::HostTexture texture;
    EXPECT_FALSE(texture.createRGBA8(size.width, size.height, nullptr, size.hardwareWidth, size.hardwareHeight));
    EXPECT_FALSE(texture.valid());
}

// Each row breaks one rule: a zero side, a hardware side one texel short of the picture (7 against
// 8, 3 against 4), or a hardware width of 1048576, meant to exceed the driver's limit.
INSTANTIATE_TEST_SUITE_P(Sizes, HostTextureRejectsTest,
                         ::testing::Values(BadSize{"ZeroWidth", 0, 4, 0, 0}, BadSize{"ZeroHeight", 4, 0, 0, 0},
                                           BadSize{"HardwareNarrower", 8, 4, 7, 4},
                                           BadSize{"HardwareLower", 8, 4, 8, 3},
                                           BadSize{"BeyondMaxTextureSize", 4, 4, 1u << 20, 4}),
                         [](const ::testing::TestParamInfo<BadSize>& row) { return std::string(row.param.label); });

TEST_F(HostTextureTest, RefusesToCreateOverALiveTexture) {
    hostlib::HostTexture texture;
    ASSERT_TRUE(texture.createRGBA8(2, 2, nullptr));
    const GLuint first = texture.handle();
    EXPECT_FALSE(texture.createRGBA8(4, 4, nullptr)) << "would leak the first texture";
    // The refused call must also leave the first texture in place, so that release still has the
    // right name to delete.
    EXPECT_EQ(texture.handle(), first);
    texture.release();
}

}  // namespace
}  // namespace hostlib_test

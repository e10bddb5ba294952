/*
 * Creates and refills the input textures handed to a plugin. Both public create functions pass
 * their format, pixel size and padding pixel to one private create(), which composes the full
 * hardware area in memory and uploads it once. update() later replaces only the picture, through
 * upload(), and record() packs the sizes and name for the process call. A zero name means empty:
 * create() needs that state, while upload() refuses it.
 */
#include "HostTexture.h"

#include "ScopedGLState.h"

#include <cstring>
#include <utility>
#include <vector>

namespace hostlib {

HostTexture::HostTexture(HostTexture&& other) noexcept { *this = std::move(other); }

// Leaves the source empty without a GL call. Names held by the target are overwritten, not
// deleted, so release() has to run before a live texture is replaced.
HostTexture& HostTexture::operator=(HostTexture&& other) noexcept {
    if (this != &other) {
        name_ = std::exchange(other.name_, 0u);
        width_ = std::exchange(other.width_, 0u);
        height_ = std::exchange(other.height_, 0u);
        hardwareWidth_ = std::exchange(other.hardwareWidth_, 0u);
        hardwareHeight_ = std::exchange(other.hardwareHeight_, 0u);
        internalFormat_ = std::exchange(other.internalFormat_, 0u);
        pixelType_ = std::exchange(other.pixelType_, 0u);
    }
    return *this;
}

bool HostTexture::createRGBA8(uint32_t width, uint32_t height, const uint8_t* image, uint32_t hardwareWidth,
                              uint32_t hardwareHeight, std::array<uint8_t, 4> padding) {
    // 4 is the size of one pixel in bytes, four channels of one byte; the float version passes 16
    // for four channels of four bytes.
    return create(GL_RGBA8, GL_UNSIGNED_BYTE, 4, width, height, image, hardwareWidth, hardwareHeight,
                  padding.data());
}

bool HostTexture::createRGBA32F(uint32_t width, uint32_t height, const float* image, uint32_t hardwareWidth,
                                uint32_t hardwareHeight, std::array<float, 4> padding) {
    return create(GL_RGBA32F, GL_FLOAT, 16, width, height, image, hardwareWidth, hardwareHeight, padding.data());
}

bool HostTexture::create(GLenum internalFormat, GLenum pixelType, size_t pixelBytes, uint32_t width,
                         uint32_t height, const void* image, uint32_t hardwareWidth, uint32_t hardwareHeight,
                         const void* paddingPixel) {
    if (name_ != 0) return false;  // release first: silently replacing would leak the old texture
    if (hardwareWidth == 0) hardwareWidth = width;
    if (hardwareHeight == 0) hardwareHeight = height;
    GLint maxSize = 0;
    // Needs a current context. The limit is checked before the pixel buffer is allocated, so an
    // oversized request fails without reserving memory for it.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width == 0 || height == 0 || hardwareWidth < width || hardwareHeight < height ||
        hardwareWidth > static_cast<uint32_t>(maxSize) || hardwareHeight > static_cast<uint32_t>(maxSize))
        return false;

    // The whole hardware area in one upload: padding everywhere, the picture in the lower-left.
    const size_t hardwareRowBytes = hardwareWidth * pixelBytes;
    const size_t imageRowBytes = width * pixelBytes;
    std::vector<unsigned char> pixels(hardwareRowBytes * hardwareHeight);
    for (size_t offset = 0; offset < pixels.size(); offset += pixelBytes)
        std::memcpy(&pixels[offset], paddingPixel, pixelBytes);
    // Rows are copied one by one because the two row lengths can differ. For a 2 x 2 RGBA8 picture
    // in a 4 x 3 texture, the image row is 8 bytes and the hardware row 16: row 1 goes from image
    // byte 8 to buffer byte 16, and bytes 24 to 31 keep the padding.
    for (uint32_t row = 0; row < height; ++row) {
        unsigned char* destination = &pixels[row * hardwareRowBytes];
        if (image)
            std::memcpy(destination, static_cast<const unsigned char*>(image) + row * imageRowBytes, imageRowBytes);
        else
            std::memset(destination, 0, imageRowBytes);
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    {
        ScopedTexture2DBinding binding(name);
        // The buffer has no gaps between rows, so the upload must not use row lengths or alignment
        // set elsewhere.
        ScopedTightPixelStore unpack(false);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(hardwareWidth),
                     static_cast<GLsizei>(hardwareHeight), 0, GL_RGBA, pixelType, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    // The fields are set only after the upload, so the early returns above leave the object empty
    // and ready for another attempt.
    name_ = name;
    width_ = width;
    height_ = height;
    hardwareWidth_ = hardwareWidth;
    hardwareHeight_ = hardwareHeight;
    internalFormat_ = internalFormat;
    pixelType_ = pixelType;
    return true;
}

bool HostTexture::upload(GLenum pixelType, const void* image) {
    // The pixel type must match the one used at creation, so a float image is refused for an RGBA8
    // texture and the other way round.
    if (name_ == 0 || pixelType != pixelType_ || !image) return false;
    ScopedTexture2DBinding binding(name_);
    ScopedTightPixelStore unpack(false);
    // Uses the picture size, not the hardware size, from the corner (0, 0), which is why the
    // padding survives.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA,
                    pixelType, image);
    return true;
}

bool HostTexture::update(const uint8_t* image) { return upload(GL_UNSIGNED_BYTE, image); }
bool HostTexture::update(const float* image) { return upload(GL_FLOAT, image); }

// The record is a copy: it does not follow a later release() or create(), so take a fresh one
// after either.
TextureStruct HostTexture::record() const {
    return TextureStruct{width_, height_, hardwareWidth_, hardwareHeight_, name_};
}

void HostTexture::release() {
    if (name_ != 0) glDeleteTextures(1, &name_);
    *this = HostTexture();
}

}  // namespace hostlib

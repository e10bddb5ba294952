// An input texture as a host hands it to a plugin: GL_TEXTURE_2D, premultiplied RGBA, the
// picture in the lower-left Width x Height of a texture that may be larger (the hardware size).
// Created and released explicitly with a context current; the destructor makes no GL call.
#pragma once

#include "HostABI.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>

namespace hostlib {

class HostTexture {
public:
    HostTexture() = default;
    HostTexture(HostTexture&& other) noexcept;
    HostTexture& operator=(HostTexture&& other) noexcept;
    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;
    ~HostTexture() = default;

    // image: width x height RGBA pixels, bottom row first, tightly packed (null: all zero).
    // A hardware size of 0 means "same as the image"; the rest of the texture holds `padding`.
    bool createRGBA8(uint32_t width, uint32_t height, const uint8_t* image, uint32_t hardwareWidth = 0,
                     uint32_t hardwareHeight = 0, std::array<uint8_t, 4> padding = {0, 0, 0, 0});
    bool createRGBA32F(uint32_t width, uint32_t height, const float* image, uint32_t hardwareWidth = 0,
                       uint32_t hardwareHeight = 0, std::array<float, 4> padding = {0.0f, 0.0f, 0.0f, 0.0f});

    // Replaces the picture (same size and pixel type as created); the padding stays.
    bool update(const uint8_t* image);
    bool update(const float* image);

    GLuint handle() const { return name_; }
    bool valid() const { return name_ != 0; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t hardwareWidth() const { return hardwareWidth_; }
    uint32_t hardwareHeight() const { return hardwareHeight_; }
    GLenum internalFormat() const { return internalFormat_; }

    // {Width, Height, HardwareWidth, HardwareHeight, Handle} for the process call.
    TextureStruct record() const;

    void release();

private:
    bool create(GLenum internalFormat, GLenum pixelType, size_t pixelBytes, uint32_t width, uint32_t height,
                const void* image, uint32_t hardwareWidth, uint32_t hardwareHeight, const void* paddingPixel);
    bool upload(GLenum pixelType, const void* image);

    GLuint name_ = 0;
    uint32_t width_ = 0, height_ = 0, hardwareWidth_ = 0, hardwareHeight_ = 0;
    GLenum internalFormat_ = 0;
    GLenum pixelType_ = 0;
};

}  // namespace hostlib

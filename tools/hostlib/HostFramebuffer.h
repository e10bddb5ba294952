// The host's output: a framebuffer with one colour texture that the plugin draws into.
// Created and released explicitly with a context current; the destructor makes no GL call.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

namespace hostlib {

class HostFramebuffer {
public:
    HostFramebuffer() = default;
    HostFramebuffer(HostFramebuffer&& other) noexcept;
    HostFramebuffer& operator=(HostFramebuffer&& other) noexcept;
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;
    ~HostFramebuffer() = default;

    // internalFormat: GL_RGBA8 as hosts use; GL_RGBA16F / GL_RGBA32F for precise read-back.
    bool create(uint32_t width, uint32_t height, GLenum internalFormat = GL_RGBA8);
    void release();

    GLuint fbo() const { return framebuffer_; }
    GLuint colorTexture() const { return texture_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool valid() const { return framebuffer_ != 0; }

    // width x height RGBA pixels, bottom row first. Bindings and pixel-store state are kept.
    std::vector<uint8_t> readRGBA8() const;
    std::vector<float> readRGBAFloat() const;

    // Fills the whole colour buffer regardless of colour mask and scissor, which are kept.
    void clear(float r, float g, float b, float a);

private:
    void read(GLenum pixelType, void* pixels) const;

    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    uint32_t width_ = 0, height_ = 0;
};

}  // namespace hostlib

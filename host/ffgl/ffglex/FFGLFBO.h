// A render target: one framebuffer with one colour texture (linear filtering, clamp to edge;
// nearest for the unsigned-integer GL_RGBA32UI).
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLFBO {
public:
    FFGLFBO() = default;
    ~FFGLFBO();
    FFGLFBO(const FFGLFBO&) = delete;
    FFGLFBO& operator=(const FFGLFBO&) = delete;

    // GL_RGBA8 gets unsigned-byte storage, GL_RGBA32UI unsigned-integer storage, every other
    // internal format float storage.
    // Keeps the caller's texture and framebuffer bindings. On failure nothing is left behind.
    bool Create(int width, int height, GLenum internalFormat);
    void Release();

    GLuint GetGLID() const { return framebuffer_; }
    GLuint GetTextureID() const { return texture_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    GLenum GetInternalFormat() const { return internalFormat_; }

private:
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    int width_ = 0;
    int height_ = 0;
    GLenum internalFormat_ = 0;
};

}  // namespace ffglex

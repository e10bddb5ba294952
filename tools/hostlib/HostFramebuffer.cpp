/*
 * Builds an off-screen colour target, clears it and copies its pixels back to memory. create()
 * makes the texture first, attaches it to a new framebuffer and keeps both only if the driver
 * calls the pair complete; the read and clear methods then work through that framebuffer. A
 * framebuffer name of zero marks the empty object, for which reads make no GL call and clear()
 * does nothing. GL work sits inside scoped helpers, so a plugin's surrounding state is not
 * disturbed.
 */
#include "HostFramebuffer.h"

#include "ScopedGLState.h"

#include <utility>

namespace hostlib {

namespace {

// Colour mask, scissor and clear colour around a host clear.
class ScopedClearState {
public:
    // Must be constructed before clear() changes anything, because it records the state that the
    // destructor later puts back.
    ScopedClearState() {
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor_);
        scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    }
    ~ScopedClearState() {
        glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
        glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
        // clear() turns the scissor test off, so it only needs turning on again if it was on
        // before.
        if (scissor_) glEnable(GL_SCISSOR_TEST);
    }
    ScopedClearState(const ScopedClearState&) = delete;
    ScopedClearState& operator=(const ScopedClearState&) = delete;

private:
    GLboolean colorMask_[4] = {};
    GLfloat clearColor_[4] = {};
    GLboolean scissor_ = GL_FALSE;
};

}  // namespace

HostFramebuffer::HostFramebuffer(HostFramebuffer&& other) noexcept { *this = std::move(other); }

// Takes the names and zeroes the source, leaving one owner. It deletes nothing, so a target that
// still holds GL objects needs release() first.
HostFramebuffer& HostFramebuffer::operator=(HostFramebuffer&& other) noexcept {
    if (this != &other) {
        framebuffer_ = std::exchange(other.framebuffer_, 0u);
        texture_ = std::exchange(other.texture_, 0u);
        width_ = std::exchange(other.width_, 0u);
        height_ = std::exchange(other.height_, 0u);
    }
    return *this;
}

bool HostFramebuffer::create(uint32_t width, uint32_t height, GLenum internalFormat) {
    if (framebuffer_ != 0 || width == 0 || height == 0) return false;
    if (internalFormat != GL_RGBA8 && internalFormat != GL_RGBA16F && internalFormat != GL_RGBA32F) return false;

    glGenTextures(1, &texture_);
    {
        ScopedTexture2DBinding binding(texture_);
        // The null pointer only reserves storage and leaves its contents undefined, which is why
        // create() ends with a clear.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, GL_RGBA,
                     internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    glGenFramebuffers(1, &framebuffer_);
    GLenum status = 0;
    {
        ScopedFramebufferBinding binding(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    width_ = width;
    height_ = height;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // release() deletes both names and zeroes the fields, so create() can be tried again on
        // the same object, for example with another format.
        release();
        return false;
    }
    clear(0.0f, 0.0f, 0.0f, 0.0f);
    return true;
}

void HostFramebuffer::release() {
    // The names must be deleted before the assignment below, which merely overwrites them with
    // zeros.
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    *this = HostFramebuffer();
}

void HostFramebuffer::read(GLenum pixelType, void* pixels) const {
    // Binds the read target only, leaving the draw framebuffer as it was.
    ScopedFramebufferBinding binding(GL_READ_FRAMEBUFFER, framebuffer_);
    ScopedTightPixelStore pack(true);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, pixelType, pixels);
}

std::vector<uint8_t> HostFramebuffer::readRGBA8() const {
    // Widening before the multiplication keeps the product out of 32-bit arithmetic: 40000 x 40000
    // x 4 is 6.4 billion, more than uint32_t holds. An empty object has zero sizes and gives an
    // empty vector.
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    if (framebuffer_ != 0) read(GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<float> HostFramebuffer::readRGBAFloat() const {
    std::vector<float> pixels(static_cast<size_t>(width_) * height_ * 4);
    if (framebuffer_ != 0) read(GL_FLOAT, pixels.data());
    return pixels;
}

void HostFramebuffer::clear(float r, float g, float b, float a) {
    if (framebuffer_ == 0) return;
    ScopedFramebufferBinding binding(GL_DRAW_FRAMEBUFFER, framebuffer_);
    ScopedClearState state;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace hostlib

// Scoped guards the host library uses around its own GL work (uploads, clears, read-backs),
// so that preparing a frame never disturbs the state a test has set up around it.
#pragma once

#include <GL/glew.h>

namespace hostlib {

// Restores the texture bound to GL_TEXTURE_2D on the active unit.
class ScopedTexture2DBinding {
public:
    explicit ScopedTexture2DBinding(GLuint texture) {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~ScopedTexture2DBinding() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_)); }
    ScopedTexture2DBinding(const ScopedTexture2DBinding&) = delete;
    ScopedTexture2DBinding& operator=(const ScopedTexture2DBinding&) = delete;

private:
    GLint previous_ = 0;
};

// Restores both framebuffer bindings.
class ScopedFramebufferBinding {
public:
    ScopedFramebufferBinding(GLenum target, GLuint framebuffer) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead_);
        glBindFramebuffer(target, framebuffer);
    }
    ~ScopedFramebufferBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead_));
    }
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

private:
    GLint previousDraw_ = 0;
    GLint previousRead_ = 0;
};

// Tightly packed client memory for one direction (GL_PACK_* or GL_UNPACK_*), no pixel buffer bound.
class ScopedTightPixelStore {
public:
    explicit ScopedTightPixelStore(bool pack)
        : bufferTarget_(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER),
          names_{pack ? GLenum(GL_PACK_ALIGNMENT) : GLenum(GL_UNPACK_ALIGNMENT),
                 pack ? GLenum(GL_PACK_ROW_LENGTH) : GLenum(GL_UNPACK_ROW_LENGTH),
                 pack ? GLenum(GL_PACK_SKIP_ROWS) : GLenum(GL_UNPACK_SKIP_ROWS),
                 pack ? GLenum(GL_PACK_SKIP_PIXELS) : GLenum(GL_UNPACK_SKIP_PIXELS)} {
        glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &previousBuffer_);
        for (int i = 0; i < 4; ++i) glGetIntegerv(names_[i], &previous_[i]);
        glBindBuffer(bufferTarget_, 0);
        glPixelStorei(names_[0], 1);
        for (int i = 1; i < 4; ++i) glPixelStorei(names_[i], 0);
    }
    ~ScopedTightPixelStore() {
        for (int i = 0; i < 4; ++i) glPixelStorei(names_[i], previous_[i]);
        glBindBuffer(bufferTarget_, static_cast<GLuint>(previousBuffer_));
    }
    ScopedTightPixelStore(const ScopedTightPixelStore&) = delete;
    ScopedTightPixelStore& operator=(const ScopedTightPixelStore&) = delete;

private:
    GLenum bufferTarget_;
    GLenum names_[4];
    GLint previous_[4] = {};
    GLint previousBuffer_ = 0;
};

}  // namespace hostlib

// A framebuffer that draws into the colour textures of two existing targets at once
// (attachments 0 and 1), so one program run can write two fields. It owns only the framebuffer
// object; the textures stay with their targets, which must outlive it.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"

namespace fx {

class DualTargetFramebuffer {
public:
    DualTargetFramebuffer() = default;
    ~DualTargetFramebuffer();
    DualTargetFramebuffer(const DualTargetFramebuffer&) = delete;
    DualTargetFramebuffer& operator=(const DualTargetFramebuffer&) = delete;

    // Both targets must exist and have one size. Keeps the caller's framebuffer binding. On
    // failure nothing is left behind.
    bool Create(const ffglex::FFGLFBO& first, const ffglex::FFGLFBO& second);
    void Release();

    GLuint GetGLID() const { return framebuffer_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }

private:
    GLuint framebuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace fx

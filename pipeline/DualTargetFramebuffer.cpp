/*
 * Joins two existing textures in one framebuffer object so that a single draw can write both.
 * Create drops the old object, checks the targets, attaches their textures and records the common
 * size only once GL reports the framebuffer complete. The attachments name the textures the
 * targets had at that moment, so Create must run again after either target is remade.
 */
#include "pipeline/DualTargetFramebuffer.h"

#include "host/ffgl/ffglex/OwnerCheck.h"
#include "host/ffgl/ffglex/Scoped.h"

namespace fx {

DualTargetFramebuffer::~DualTargetFramebuffer() { ffglex::noteOwnerDestroyed(framebuffer_ != 0); }

bool DualTargetFramebuffer::Create(const ffglex::FFGLFBO& first, const ffglex::FFGLFBO& second)
{
    Release();
    if (first.GetTextureID() == 0 || second.GetTextureID() == 0 || first.GetWidth() != second.GetWidth() ||
        first.GetHeight() != second.GetHeight())
        return false;
    glGenFramebuffers(1, &framebuffer_);
    bool complete = false;
    {
        // This scope closes before the failure branch, so the caller's framebuffer is bound again
        // when Release deletes this one.
        ffglex::ScopedFBOBinding binding(framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first.GetTextureID(), 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.GetTextureID(), 0);
        // The draw-buffer list belongs to the framebuffer object, so it is set once here.
        const GLenum drawBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, drawBuffers);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete || framebuffer_ == 0) {
        Release();
        return false;
    }
    width_ = first.GetWidth();
    height_ = first.GetHeight();
    return true;
}

void DualTargetFramebuffer::Release()
{
    if (framebuffer_ != 0)
        glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    width_ = 0;
    height_ = 0;
}

}  // namespace fx

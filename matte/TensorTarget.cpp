/*
 * Makes and frees a texture together with the framebuffer that draws into it. Create records the
 * size only after every check has passed, and a failure leaves the object empty. With more than
 * one layer the texture is an array and each layer gets its own colour attachment, so one fragment
 * can write up to four slices.
 */
#include "matte/TensorTarget.h"

#include "framework/FaultInjection.h"
#include "host/ffgl/ffglex/GLLoader.h"
#include "host/ffgl/ffglex/OwnerCheck.h"
#include "host/ffgl/ffglex/Scoped.h"

namespace fx::matte {

// Deletes nothing and only reports whether names were still held, so Release has to be called
// before, with the context current.
TensorTarget::~TensorTarget() { ffglex::noteOwnerDestroyed(framebuffer_ != 0 || texture_ != 0); }

bool TensorTarget::Create(int width, int height, int layers, GLenum internalFormat)
{
    Release();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The upper limit of four layers is also the size of the drawBuffers array below.
    if (width < 1 || height < 1 || width > maxSize || height > maxSize || layers < 1 || layers > 4)
        return false;
    // Test builds: the same switch as every other render target's.
    if (faultInjected("fbo-create", width, height))
        return false;
    // Clears errors left by earlier calls, which would otherwise be taken for a failure of this
    // texture.
    ffglex::drainGLErrors();

    const GLenum target = layers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    GLint previousTexture = 0;
    glGetIntegerv(layers > 1 ? GL_TEXTURE_BINDING_2D_ARRAY : GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &texture_);
    glBindTexture(target, texture_);
    if (layers > 1)
        glTexImage3D(target, 0, static_cast<GLint>(internalFormat), width, height, layers, 0, GL_RGBA, GL_FLOAT, nullptr);
    else
        glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    // Passes read with texelFetch alone; the plugin samples the network's output between texels.
    const GLint filter = layers > 1 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(target, static_cast<GLuint>(previousTexture));
    // Reading the error also clears it, so the result is kept for the common check below.
    const bool storageFailed = glGetError() != GL_NO_ERROR;

    glGenFramebuffers(1, &framebuffer_);
    bool complete = false;
    {
        // The inner block ends this binding before a failure can delete the framebuffer.
        ffglex::ScopedFBOBinding binding(framebuffer_);
        GLenum drawBuffers[4];
        for (int i = 0; i < layers; ++i) {
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            if (layers > 1)
                glFramebufferTextureLayer(GL_FRAMEBUFFER, attachment, texture_, 0, i);
            else
                glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture_, 0);
            drawBuffers[i] = attachment;
        }
        // Framebuffer state: set once here, in force whenever a pass binds it.
        glDrawBuffers(layers, drawBuffers);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (storageFailed || !complete || framebuffer_ == 0 || glGetError() != GL_NO_ERROR) {
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    layers_ = layers;
    return true;
}

void TensorTarget::Release()
{
    if (framebuffer_ != 0)
        glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0)
        glDeleteTextures(1, &texture_);
    // Zeroed names make a second Release do nothing and keep the destructor from reporting a
    // leftover.
    framebuffer_ = 0;
    texture_ = 0;
    width_ = 0;
    height_ = 0;
    layers_ = 0;
}

}  // namespace fx::matte

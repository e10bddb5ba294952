/*
 * Uploads the packed weights as a single-level float texture, four weights to a texel, and owns
 * the texture name. Create drops any earlier texture first and releases the new one on a GL error,
 * so after a false return the name is 0.
 */
#include "matte/WeightTexture.h"

#include "host/ffgl/ffglex/GLLoader.h"
#include "host/ffgl/ffglex/OwnerCheck.h"

namespace fx::matte {

WeightTexture::~WeightTexture() { ffglex::noteOwnerDestroyed(texture_ != 0); }

bool WeightTexture::Create(const PackedWeights& weights)
{
    Release();
    ffglex::drainGLErrors();
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Read with texelFetch only: no filtering, one level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kWeightRowTexels, weights.rows(), 0, GL_RGBA, GL_FLOAT,
                 weights.texels.data());
    // Restored before the error check, so the caller's binding comes back on failure too.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) {
        Release();
        return false;
    }
    return true;
}

void WeightTexture::Release()
{
    if (texture_ != 0)
        glDeleteTextures(1, &texture_);
    texture_ = 0;
}

}  // namespace fx::matte

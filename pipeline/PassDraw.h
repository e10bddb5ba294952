// How every field pass is drawn: bind the target and its viewport, the program, the input
// textures on their units and the uniforms, draw the screen quad (one instanced draw for all copies
// of the target), then unbind in reverse so that unit 0 is active, no texture or program is bound and the
// previous framebuffer is back.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"
#include "pipeline/DualTargetFramebuffer.h"

#include <initializer_list>

namespace fx {

// Where a pass draws: a framebuffer and the size of what it draws into; or several copies of
// that size, one above the other, each `copyRowStride` rows from the one before (the pictures
// of a batch), all in one instanced draw whose vertex stage places each copy (a program compiled
// with shaders/pass_copies.vert.glsl), so that the rows between them are not drawn.
struct PassTarget {
    GLuint framebuffer;
    int width;
    int height;
    int copies = 1;
    int copyRowStride = 0;

    PassTarget(const ffglex::FFGLFBO& target)
        : framebuffer(target.GetGLID()), width(target.GetWidth()), height(target.GetHeight())
    {
    }
    PassTarget(const DualTargetFramebuffer& target)
        : framebuffer(target.GetGLID()), width(target.GetWidth()), height(target.GetHeight())
    {
    }
    // The corner of a larger target that the pass draws (pooled targets).
    PassTarget(const ffglex::FFGLFBO& target, int cornerWidth, int cornerHeight)
        : framebuffer(target.GetGLID()), width(cornerWidth), height(cornerHeight)
    {
    }
    PassTarget(GLuint targetFramebuffer, int cornerWidth, int cornerHeight)
        : framebuffer(targetFramebuffer), width(cornerWidth), height(cornerHeight)
    {
    }
    PassTarget& Copies(int count, int rowStride)
    {
        copies = count;
        copyRowStride = rowStride;
        return *this;
    }
};

struct PassTexture {
    GLuint unit;
    const char* sampler;
    GLuint texture;
    GLenum target = GL_TEXTURE_2D;
};

struct PassUniform {
    const char* name;
    float x;
    float y = 0;
    int components = 1;  // 1: float, 2: vec2

    static PassUniform Float(const char* name, float value) { return {name, value, 0, 1}; }
    static PassUniform Vec2(const char* name, float x, float y) { return {name, x, y, 2}; }
};

// `name` says which pass this is to the benchmark build's pass clock (nothing else reads it).
void drawPass(const char* name, ffglex::FFGLShader& program, PassTarget target, const ffglex::FFGLScreenQuad& quad,
              std::initializer_list<PassTexture> textures, std::initializer_list<PassUniform> uniforms);

// Clears each target to transparent black over its whole size; the caller's viewport and clear
// colour are put back.
void clearTargets(std::initializer_list<const ffglex::FFGLFBO*> targets);

// Binds textures to units for a draw and unbinds them all, leaving unit 0 active.
class ScopedTextureUnits {
public:
    ScopedTextureUnits() = default;
    ~ScopedTextureUnits();
    void Bind(GLuint unit, GLuint texture, GLenum target = GL_TEXTURE_2D);
    ScopedTextureUnits(const ScopedTextureUnits&) = delete;
    ScopedTextureUnits& operator=(const ScopedTextureUnits&) = delete;

private:
    static constexpr int kMaxUnits = 16;
    GLuint units_[kMaxUnits] = {};
    GLenum targets_[kMaxUnits] = {};
    int count_ = 0;
};

}  // namespace fx

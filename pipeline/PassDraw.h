// How every field pass is drawn: bind the target and its viewport, the program, the input
// textures on their units and the uniforms, draw the screen quad (one instanced draw for all copies
// of the target), then unbind in reverse so that unit 0 is active, no texture or program is bound and the
// previous framebuffer is back.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"
#include "pipeline/DualTargetFramebuffer.h"

#include <cstdint>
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

// The passes of a feature's run that have had their first draw, counted in the order the run
// draws them (a run draws the same passes every frame). llvmpipe turns a program into machine
// code at its first draw, once for each set of target and texture formats it is drawn with, so
// a run that has not had all of them would stall the frame that makes it: it is first played
// through under ScopedFirstDraws, one new pass a frame.
class FirstDraws {
public:
    bool Done() const { return done_; }
    void Clear() { drawn_ = 0, done_ = false; }

private:
    friend class ScopedFirstDraws;
    int drawn_ = 0;
    bool done_ = false;
};

// While it lives, drawPass and passAdmitted let through only the first pass of the run that
// has not been drawn yet, drawn on one pixel of its real target with its real textures; the
// others are skipped. Render thread only; not nested.
class ScopedFirstDraws {
public:
    explicit ScopedFirstDraws(FirstDraws& log);
    ~ScopedFirstDraws();
    ScopedFirstDraws(const ScopedFirstDraws&) = delete;
    ScopedFirstDraws& operator=(const ScopedFirstDraws&) = delete;

    // Whether this run drew a pass (false: the log was done already).
    bool DrewOne() const { return drewOne_; }
    // Called before each pass of the run: true for the one to draw, with the viewport then set
    // to one pixel.
    bool Admit();

private:
    FirstDraws& log_;
    int ordinal_ = 0;
    bool drewOne_ = false;
};

// First draws made so far on this thread, each a program turned into machine code: a frame
// that made one leaves the next to a later frame. countFirstDraw: one made without ScopedFirstDraws
// (a main program's; the "warmUp" probe counts the passes' alone).
uint64_t firstDrawCount();
void countFirstDraw();

// For draws made without drawPass: true when the pass is to be drawn (always, outside a
// ScopedFirstDraws). Call it after setting the pass's own viewport.
bool passAdmitted();

// Clears each target to transparent black over its whole size; the caller's viewport and clear
// colour are put back.
void clearTargets(std::initializer_list<const ffglex::FFGLFBO*> targets);
// The same for one target, to the given colour.
void clearTarget(const ffglex::FFGLFBO& target, float r, float g, float b, float a);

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

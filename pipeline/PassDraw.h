// How every field pass is drawn: bind the target and its viewport, the program, the input
// textures on their units and the uniforms, draw the screen quad, then unbind in reverse so
// that unit 0 is active, no texture or program is bound and the previous framebuffer is back.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "host/ffgl/ffglex/FFGLShader.h"

#include <initializer_list>

namespace fx {

struct PassTexture {
    GLuint unit;
    const char* sampler;
    GLuint texture;
};

struct PassUniform {
    const char* name;
    float x;
    float y = 0;
    int components = 1;  // 1: float, 2: vec2

    static PassUniform Float(const char* name, float value) { return {name, value, 0, 1}; }
    static PassUniform Vec2(const char* name, float x, float y) { return {name, x, y, 2}; }
};

void drawPass(ffglex::FFGLShader& program, const ffglex::FFGLFBO& target, const ffglex::FFGLScreenQuad& quad,
              std::initializer_list<PassTexture> textures, std::initializer_list<PassUniform> uniforms);

// Binds textures to units for a draw and unbinds them all, leaving unit 0 active.
class ScopedTextureUnits {
public:
    ScopedTextureUnits() = default;
    ~ScopedTextureUnits();
    void Bind(GLuint unit, GLuint texture);
    ScopedTextureUnits(const ScopedTextureUnits&) = delete;
    ScopedTextureUnits& operator=(const ScopedTextureUnits&) = delete;

private:
    static constexpr int kMaxUnits = 16;
    GLuint units_[kMaxUnits] = {};
    int count_ = 0;
};

}  // namespace fx

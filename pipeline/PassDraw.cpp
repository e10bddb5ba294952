#include "pipeline/PassDraw.h"

#include "host/ffgl/ffglex/Scoped.h"

namespace fx {

void ScopedTextureUnits::Bind(GLuint unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (count_ < kMaxUnits)
        units_[count_++] = unit;
}

ScopedTextureUnits::~ScopedTextureUnits()
{
    for (int i = count_ - 1; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + units_[i]);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

void drawPass(ffglex::FFGLShader& program, const ffglex::FFGLFBO& target, const ffglex::FFGLScreenQuad& quad,
              std::initializer_list<PassTexture> textures, std::initializer_list<PassUniform> uniforms)
{
    ffglex::ScopedFBOBinding framebuffer(target.GetGLID());
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    ffglex::ScopedShaderBinding shader(program.GetGLID());
    ScopedTextureUnits units;
    for (const PassTexture& input : textures) {
        units.Bind(input.unit, input.texture);
        program.Set(input.sampler, static_cast<int>(input.unit));
    }
    for (const PassUniform& uniform : uniforms) {
        if (uniform.components == 2)
            program.Set(uniform.name, uniform.x, uniform.y);
        else
            program.Set(uniform.name, uniform.x);
    }
    quad.Draw();
}

}  // namespace fx

#include "pipeline/PassDraw.h"

#include "diagnostics/BenchStageClock.h"
#include "framework/WarmUpReport.h"
#include "host/ffgl/ffglex/Scoped.h"

namespace fx {
namespace {

ScopedFirstDraws* activeFirstDraws = nullptr;
thread_local uint64_t firstDraws = 0;

}  // namespace

uint64_t firstDrawCount() { return firstDraws; }

void countFirstDraw() { ++firstDraws; }

ScopedFirstDraws::ScopedFirstDraws(FirstDraws& log) : log_(log) { activeFirstDraws = this; }

ScopedFirstDraws::~ScopedFirstDraws()
{
    activeFirstDraws = nullptr;
    // Every pass of this run before the one drawn had its first draw earlier: the run is whole
    // once it drew its last one.
    if (ordinal_ <= log_.drawn_)
        log_.done_ = true;
}

bool ScopedFirstDraws::Admit()
{
    const int ordinal = ordinal_++;
    if (ordinal != log_.drawn_ || drewOne_)
        return false;
    drewOne_ = true;
    ++log_.drawn_;
    countFirstDraw();
    noteFirstDraw();
    // The viewport's first pixel: a pass into the host's framebuffer draws where the frame's
    // own picture comes later.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(viewport[0], viewport[1], 1, 1);
    return true;
}

bool passAdmitted() { return !activeFirstDraws || activeFirstDraws->Admit(); }

void ScopedTextureUnits::Bind(GLuint unit, GLuint texture, GLenum target)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, texture);
    if (count_ < kMaxUnits) {
        units_[count_] = unit;
        targets_[count_++] = target;
    }
}

ScopedTextureUnits::~ScopedTextureUnits()
{
    // Going backwards mirrors the order of binding, and each unit is cleared on the same target
    // type it was bound with.
    for (int i = count_ - 1; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + units_[i]);
        glBindTexture(targets_[i], 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

void drawPass(const char* name, ffglex::FFGLShader& program, PassTarget target, const ffglex::FFGLScreenQuad& quad,
              std::initializer_list<PassTexture> textures, std::initializer_list<PassUniform> uniforms)
{
    ffglex::ScopedFBOBinding framebuffer(target.framebuffer);
    ffglex::ScopedShaderBinding shader(program.GetGLID());
    ScopedTextureUnits units;
    for (const PassTexture& input : textures) {
        units.Bind(input.unit, input.texture, input.target);
        program.Set(input.sampler, static_cast<int>(input.unit));
    }
    for (const PassUniform& uniform : uniforms) {
        if (uniform.components == 2)
            program.Set(uniform.name, uniform.x, uniform.y);
        else
            program.Set(uniform.name, uniform.x);
    }
    if (activeFirstDraws) {
        // The first draw of a run's new pass: its program, target and textures, on one pixel
        // (Admit set the viewport).
        if (activeFirstDraws->Admit()) {
            program.Set("copyLayout", 0.0f, 0.0f, 0.0f);
            quad.Draw();
        }
        return;
    }
    if (target.copies > 1) {
        // One draw for all copies, placed by the copies' vertex stage (shaders/pass_copies.vert.glsl).
        const int rows = target.copyRowStride * (target.copies - 1) + target.height;
        glViewport(0, 0, target.width, rows);
        program.Set("copyLayout", static_cast<float>(target.height), static_cast<float>(target.copyRowStride),
                    static_cast<float>(rows));
        quad.DrawInstanced(target.copies);
    } else {
        glViewport(0, 0, target.width, target.height);
        program.Set("copyLayout", 0.0f, 0.0f, 0.0f);
        quad.Draw();
    }
    benchPassClockMark(name);
}

void clearTarget(const ffglex::FFGLFBO& target, float r, float g, float b, float a)
{
    GLint viewport[4];
    GLfloat clearColour[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(r, g, b, a);
    {
        ffglex::ScopedFBOBinding binding(target.GetGLID());
        glViewport(0, 0, target.GetWidth(), target.GetHeight());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void clearTargets(std::initializer_list<const ffglex::FFGLFBO*> targets)
{
    for (const ffglex::FFGLFBO* target : targets)
        clearTarget(*target, 0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace fx

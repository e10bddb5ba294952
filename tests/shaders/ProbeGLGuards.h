// Scoped guards for the GL state a probe draw changes beyond what hostlib/ScopedGLState.h
// covers: each records the value on entry and puts it back on exit.
#pragma once

#include <GL/glew.h>

#include <array>
#include <vector>

namespace shader_probe {

class ScopedProgram {
public:
    explicit ScopedProgram(GLuint program) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous_);
        glUseProgram(program);
    }
    ~ScopedProgram() { glUseProgram(static_cast<GLuint>(previous_)); }
    ScopedProgram(const ScopedProgram&) = delete;
    ScopedProgram& operator=(const ScopedProgram&) = delete;

private:
    GLint previous_ = 0;
};

// The vertex array and the GL_ARRAY_BUFFER binding (which is not part of vertex array state).
class ScopedVertexArray {
public:
    explicit ScopedVertexArray(GLuint vertexArray) {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray_);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer_);
        glBindVertexArray(vertexArray);
    }
    ~ScopedVertexArray() {
        glBindVertexArray(static_cast<GLuint>(previousArray_));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer_));
    }
    ScopedVertexArray(const ScopedVertexArray&) = delete;
    ScopedVertexArray& operator=(const ScopedVertexArray&) = delete;

private:
    GLint previousArray_ = 0;
    GLint previousBuffer_ = 0;
};

class ScopedViewport {
public:
    ScopedViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
        glGetIntegerv(GL_VIEWPORT, previous_.data());
        glViewport(x, y, width, height);
    }
    ~ScopedViewport() { glViewport(previous_[0], previous_[1], previous_[2], previous_[3]); }
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    std::array<GLint, 4> previous_{};
};

// The active unit plus, on units 0..count-1, the GL_TEXTURE_2D binding and the sampler
// object (unbound for the guard's lifetime, so texture parameters are what is sampled).
class ScopedTextureUnits {
public:
    explicit ScopedTextureUnits(int count) : textures_(count), samplers_(count) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &previousActive_);
        for (int unit = 0; unit < count; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures_[unit]);
            glGetIntegerv(GL_SAMPLER_BINDING, &samplers_[unit]);
            glBindSampler(static_cast<GLuint>(unit), 0);
        }
    }
    ~ScopedTextureUnits() {
        for (size_t unit = 0; unit < textures_.size(); ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures_[unit]));
            glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers_[unit]));
        }
        glActiveTexture(static_cast<GLenum>(previousActive_));
    }
    ScopedTextureUnits(const ScopedTextureUnits&) = delete;
    ScopedTextureUnits& operator=(const ScopedTextureUnits&) = delete;

private:
    GLint previousActive_ = GL_TEXTURE0;
    std::vector<GLint> textures_;
    std::vector<GLint> samplers_;
};

// Switches off the fixed-function stages that would alter or drop written pixels
// (blending, depth, stencil, scissor, culling) and opens the colour mask.
class ScopedPlainWrites {
public:
    ScopedPlainWrites() {
        for (size_t i = 0; i < kCapabilities.size(); ++i) {
            enabled_[i] = glIsEnabled(kCapabilities[i]);
            glDisable(kCapabilities[i]);
        }
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_.data());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    ~ScopedPlainWrites() {
        for (size_t i = 0; i < kCapabilities.size(); ++i)
            if (enabled_[i]) glEnable(kCapabilities[i]);
        glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
    }
    ScopedPlainWrites(const ScopedPlainWrites&) = delete;
    ScopedPlainWrites& operator=(const ScopedPlainWrites&) = delete;

private:
    static constexpr std::array<GLenum, 5> kCapabilities{
        {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE}};
    std::array<GLboolean, 5> enabled_{};
    std::array<GLboolean, 4> colorMask_{};
};

}  // namespace shader_probe

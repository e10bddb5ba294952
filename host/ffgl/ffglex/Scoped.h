// Scoped bindings: each binds on construction and puts back what the host expects when it
// goes out of scope (or earlier, through EndScope). Framebuffers return to whatever was bound
// before; everything else returns to 0 / unit 0, the state the host contract requires.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// Saves the draw and read framebuffers separately, since a caller may have bound different ones,
// while GL_FRAMEBUFFER replaces both. Scopes can nest: each returns to what it found. The viewport
// is not touched, so a caller drawing to a target of another size sets and restores it itself.
class ScopedFBOBinding {
public:
    explicit ScopedFBOBinding(GLuint framebuffer)
    {
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        previousDraw_ = static_cast<GLuint>(draw);
        previousRead_ = static_cast<GLuint>(read);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    ~ScopedFBOBinding() { EndScope(); }
    void EndScope()
    {
        if (!active_)
            return;
        // Cleared first so that the destructor does nothing after an early EndScope, and cannot
        // undo bindings made since.
        active_ = false;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previousDraw_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, previousRead_);
    }
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

private:
    GLuint previousDraw_ = 0, previousRead_ = 0;
    bool active_ = true;
};

// Ends on unit 0 whatever unit was active before, so an inner scope does not return to the unit of
// an outer one.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedSamplerActivation() { EndScope(); }
    void EndScope()
    {
        if (active_) {
            active_ = false;
            glActiveTexture(GL_TEXTURE0);
        }
    }
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;

private:
    bool active_ = true;
};

// A texture binding belongs to the active unit, so this scope must end while the unit it began on
// is still active. Declared after a ScopedSamplerActivation, it is destroyed first and clears the
// right unit.
class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) { glBindTexture(target, texture); }
    ~ScopedTextureBinding() { EndScope(); }
    void EndScope()
    {
        if (active_) {
            active_ = false;
            glBindTexture(target_, 0);
        }
    }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLenum target_;
    bool active_ = true;
};

// Uniform setters act on the current program, so they belong inside this scope. Once it ends no
// program is bound, even if one was before.
class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
    ~ScopedShaderBinding() { EndScope(); }
    void EndScope()
    {
        if (active_) {
            active_ = false;
            glUseProgram(0);
        }
    }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;

private:
    bool active_ = true;
};

// An inner scope leaves the outer one without a vertex array, so code that draws after a nested
// scope must bind its own again.
class ScopedVAOBinding {
public:
    explicit ScopedVAOBinding(GLuint vertexArray) { glBindVertexArray(vertexArray); }
    ~ScopedVAOBinding() { EndScope(); }
    void EndScope()
    {
        if (active_) {
            active_ = false;
            glBindVertexArray(0);
        }
    }
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

private:
    bool active_ = true;
};

// For GL_ELEMENT_ARRAY_BUFFER the binding is part of the bound vertex array, so ending this scope
// while that array is bound removes its index buffer. GL_ARRAY_BUFFER has no such tie.
class ScopedBufferBinding {
public:
    ScopedBufferBinding(GLenum target, GLuint buffer) : target_(target) { glBindBuffer(target, buffer); }
    ~ScopedBufferBinding() { EndScope(); }
    void EndScope()
    {
        if (active_) {
            active_ = false;
            glBindBuffer(target_, 0);
        }
    }
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

private:
    GLenum target_;
    bool active_ = true;
};

// A range of a buffer on an indexed uniform-block binding point for a draw; the point and the
// generic uniform-buffer binding are left empty afterwards.
class ScopedUniformBufferRange {
public:
    // GL requires the offset to be a multiple of GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT and the size
    // to be above zero.
    ScopedUniformBufferRange(GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) : index_(index)
    {
        glBindBufferRange(GL_UNIFORM_BUFFER, index, buffer, offset, size);
    }
    ~ScopedUniformBufferRange() { EndScope(); }
    void EndScope()
    {
        if (active_) {
            active_ = false;
            // Binding a range sets both the indexed point and the generic target, so both are
            // emptied.
            glBindBufferBase(GL_UNIFORM_BUFFER, index_, 0);
            glBindBuffer(GL_UNIFORM_BUFFER, 0);
        }
    }
    ScopedUniformBufferRange(const ScopedUniformBufferRange&) = delete;
    ScopedUniformBufferRange& operator=(const ScopedUniformBufferRange&) = delete;

private:
    GLuint index_;
    bool active_ = true;
};

}  // namespace ffglex

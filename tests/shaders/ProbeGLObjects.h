// The GL objects a shader probe makes. Each is created and released explicitly; the
// destructors make no GL calls, so an owner that was not released leaks rather than
// touching a context that may be gone.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace shader_probe {

// One linked program from a vertex and a fragment text; the shader objects are deleted
// once linked (or once compiling failed).
class ProbeProgram {
public:
    bool create(const std::string& vertexText, const std::string& fragmentText, std::string* error);
    void release();
    GLuint name() const { return program_; }

private:
    GLuint program_ = 0;
};

// The host's screen quad: a four-vertex strip with vPosition at location 0 and vUV at
// location 1, covering the viewport with uv 0..1.
class ProbeQuad {
public:
    bool create();
    void release();
    GLuint vertexArray() const { return vertexArray_; }
    static constexpr GLsizei kVertexCount = 4;

private:
    GLuint vertexArray_ = 0;
    GLuint buffer_ = 0;
};

// One active uniform of a linked program (one the compiler kept, outside any block).
struct ActiveUniform {
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    GLint size = 0;  // array length
};
std::vector<ActiveUniform> activeUniforms(GLuint program);

// A texture of the given internal format with clamp-to-edge wrapping, as the framework's targets
// are made: linear filtering, or nearest for GL_RGBA32UI, whose texels are four unsigned words
// instead of four floats. texels holds width × height of them, bottom row first (or null).
class ProbeTexture {
public:
    bool create(int width, int height, const void* texels, GLenum format = GL_RGBA32F);
    void release();
    GLuint name() const { return texture_; }

private:
    GLuint texture_ = 0;
};

// A framebuffer with one colour texture, RGBA32F unless asked otherwise, so that results are
// read back unrounded; `before` (texels as for ProbeTexture, or null) is its content.
class ProbeTarget {
public:
    bool create(int width, int height, GLenum format = GL_RGBA32F, const void* before = nullptr);
    void release();
    GLuint framebuffer() const { return framebuffer_; }

private:
    ProbeTexture colour_;
    GLuint framebuffer_ = 0;
};

}  // namespace shader_probe

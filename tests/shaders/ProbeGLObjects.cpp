/*
 * Makes and deletes the GL objects of a probe draw: the linked program, the quad, the textures and
 * the framebuffer. A create() starts with release(), so calling it again replaces the old objects
 * instead of leaking them, and release() zeroes the names it deletes, so it may be repeated. Apart
 * from the program, a create() that fails can leave some of its objects in place, and the owner
 * still has to call release(). All of this needs the owning context to be current.
 */
#include "ProbeGLObjects.h"

#include "ProbeGLGuards.h"
#include "hostlib/ScopedGLState.h"

#include <array>
#include <vector>

namespace shader_probe {
namespace {

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the length and reports 0 when there is no log. One zeroed
    // char is the least allocated, so log.data() is a valid empty string in that case.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.data();
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.data();
}

// Returns 0 on failure, with the shader already deleted; otherwise the caller owns the shader and
// must delete it. A null error pointer drops the message.
GLuint compileShader(GLenum stage, const std::string& text, std::string* error) {
    GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    // With no lengths given, GL reads the source up to its first null character.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // The log belongs to the shader object, so it is copied out before the deletion below.
        if (error) *error = (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + std::string(" shader: ") + shaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool ProbeProgram::create(const std::string& vertexText, const std::string& fragmentText, std::string* error) {
    release();
    GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexText, error);
    if (vertex == 0) return false;
    GLuint fragment = compileShader(GL_FRAGMENT_SHADER, fragmentText, error);
    if (fragment == 0) {
        // Nothing else holds the vertex shader's name yet, so it would leak on this early return.
        glDeleteShader(vertex);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    // A shader marked for deletion lives on while it is attached to a program. Detaching first
    // lets the deletes below free both shaders at once, whether or not the link succeeded.
    glDetachShader(program_, vertex);
    glDetachShader(program_, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        if (error) *error = "link: " + programLog(program_);
        // Sets program_ back to 0, so name() gives 0 after a failed link; the log had to be read
        // before this.
        release();
        return false;
    }
    return true;
}

void ProbeProgram::release() {
    if (program_ != 0) glDeleteProgram(program_);
    program_ = 0;
}

bool ProbeQuad::create() {
    release();
    // x, y, u, v per vertex; z and w of vPosition take their defaults 0 and 1.
    static constexpr std::array<GLfloat, 16> kVertices{{-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1}};
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    // Bound before the attribute calls because the vertex array is what records them. The buffer
    // has to be bound by then too: glVertexAttribPointer stores the buffer bound at the moment of
    // the call.
    ScopedVertexArray boundArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices.data(), GL_STATIC_DRAW);
    // A vertex is 4 floats, 16 bytes: x and y start at byte 0, u and v at byte 8.
    constexpr GLsizei kStride = 4 * sizeof(GLfloat);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    return vertexArray_ != 0 && buffer_ != 0;
}

void ProbeQuad::release() {
    if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    buffer_ = 0;
    vertexArray_ = 0;
}

std::vector<ActiveUniform> activeUniforms(GLuint program) {
    std::vector<ActiveUniform> uniforms;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        std::array<char, 256> name{};
        ActiveUniform uniform;
        glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), nullptr, &uniform.size,
                           &uniform.type, name.data());
        uniform.name = name.data();
        uniform.location = glGetUniformLocation(program, name.data());
        // Members of uniform blocks and built-in gl_ uniforms are active but have location -1.
        // They cannot be set through glUniform calls, so they are left out.
        if (uniform.location >= 0) uniforms.push_back(uniform);
    }
    return uniforms;
}

bool ProbeTexture::create(int width, int height, const void* texels, GLenum format) {
    release();
    glGenTextures(1, &texture_);
    hostlib::ScopedTexture2DBinding bound(texture_);
    hostlib::ScopedTightPixelStore unpack(false);
    // An integer internal format accepts only the _INTEGER pixel formats; GL_RGBA with GL_RGBA32UI
    // would be a GL error and leave the texture without storage.
    const bool integers = format == GL_RGBA32UI;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, integers ? GL_RGBA_INTEGER : GL_RGBA,
                 integers ? GL_UNSIGNED_INT : GL_FLOAT, texels);
    // Integer textures are incomplete under linear filtering. The minifying filter must be set in
    // either case, since its default reads mipmaps and only level 0 exists here.
    const GLint filter = integers ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture_ != 0;
}

void ProbeTexture::release() {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    texture_ = 0;
}

bool ProbeTarget::create(int width, int height, GLenum format, const void* before) {
    release();
    if (!colour_.create(width, height, before, format)) return false;
    glGenFramebuffers(1, &framebuffer_);
    hostlib::ScopedFramebufferBinding bound(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_.name(), 0);
    // An incomplete framebuffer gives false but keeps both objects until release().
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void ProbeTarget::release() {
    // The framebuffer goes first: a texture still attached to an unbound framebuffer would stay
    // alive after its own deletion.
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    colour_.release();
}

}  // namespace shader_probe

/*
 * Builds a small shader program and uses it to copy a texture into a framebuffer with one
 * triangle. create must succeed before draw, with the same GL context current. draw leaves the
 * bindings it used at zero rather than restoring what was bound before, so callers must bind their
 * own state again.
 */
#include "CopyPass.h"

#include <cstdio>

namespace qpbench {

namespace {

// One triangle that covers the viewport; its corners come from gl_VertexID.
const char* const kVertexSource = R"(#version 410 core
out vec2 uv;
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFragmentSource = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main() { fragColor = texture(src, uv); }
)";

// Returns 0 on failure, after printing the log and deleting the shader, so the caller has nothing
// to clean up.
GLuint compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "qp-bench: copy shader: %s\n", log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

bool CopyPass::create()
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentSource);
    // Both stages are compiled before this test, so errors in either one are printed in the same
    // run.
    if (vertex && fragment) {
        program_ = glCreateProgram();
        glAttachShader(program_, vertex);
        glAttachShader(program_, fragment);
        glLinkProgram(program_);
        GLint linked = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            glDeleteProgram(program_);
            // Zero is what the check further down reads as failure.
            program_ = 0;
        }
    }
    // A shader still attached to a program is only marked for deletion and goes away with the
    // program.
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    if (!program_)
        return false;
    glGenVertexArrays(1, &vertexArray_);
    return true;
}

void CopyPass::release()
{
    if (program_)
        glDeleteProgram(program_);
    if (vertexArray_)
        glDeleteVertexArrays(1, &vertexArray_);
    program_ = 0;
    vertexArray_ = 0;
}

void CopyPass::draw(GLuint texture, GLuint framebuffer, GLsizei width, GLsizei height) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(program_);
    // glUniform1i acts on the program in use, so this must follow glUseProgram. The 0 is the
    // texture unit made active below.
    glUniform1i(glGetUniformLocation(program_, "src"), 0);
    glBindVertexArray(vertexArray_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Vertices 0, 1 and 2 get uv (0,0), (2,0) and (0,2), which land at (-1,-1), (3,-1) and (-1,3).
    // Clipping leaves the viewport with uv from 0 to 1.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace qpbench

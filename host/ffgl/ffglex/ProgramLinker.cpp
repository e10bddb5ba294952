#include "host/ffgl/ffglex/ProgramLinker.h"

#include "host/ffgl/ffglex/ShaderLog.h"

#include <string>
#include <vector>

namespace ffglex {
namespace {

std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return {};
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

GLuint compileStage(GLenum stage, std::string_view text)
{
    const GLuint shader = glCreateShader(stage);
    if (shader == 0)
        return 0;
    const GLchar* source = text.data();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        writeShaderLog(std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                       " shader failed to compile:\n" + infoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint compileAndLinkProgram(std::string_view vertexText, std::string_view fragmentText)
{
    const GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexText);
    if (vertex == 0)
        return 0;
    const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentText);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    if (program != 0) {
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        glDetachShader(program, vertex);
        glDetachShader(program, fragment);
        if (ok != GL_TRUE) {
            writeShaderLog("program failed to link:\n" + infoLog(program, true));
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

}  // namespace ffglex

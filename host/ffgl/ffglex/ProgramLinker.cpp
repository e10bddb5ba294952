/*
 * Turns two shader texts into a linked GL program in separable steps. startCompileAndLink issues
 * all the work and returns the names in a PendingProgram, compileAndLinkDone may be polled, and
 * finishCompileAndLink collects the result, logs failures and empties the record.
 * compileAndLinkProgram runs start and finish back to back. Each started record must end in finish
 * or discard, because PendingProgram has no destructor to free its names.
 */
#include "host/ffgl/ffglex/ProgramLinker.h"

#include "host/ffgl/ffglex/ShaderLog.h"

#include <cstring>
#include <string>
#include <vector>

namespace ffglex {
namespace {

// The same value in both extensions.
constexpr GLenum kCompletionStatus = 0x91B1;

std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating zero, so 1 means an empty log.
    if (length <= 1)
        return {};
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return text.data();
}

GLuint startStage(GLenum stage, std::string_view text)
{
    const GLuint shader = glCreateShader(stage);
    if (shader == 0)
        return 0;
    const GLchar* source = text.data();
    // A string_view need not end in a zero, so the length is passed explicitly.
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    return shader;
}

bool stageCompiled(GLenum stage, GLuint shader)
{
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return true;
    writeShaderLog(std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader failed to compile:\n" +
                   infoLog(shader, false));
    return false;
}

// Detaches before deleting, because GL keeps a deleted shader alive while it is attached to a
// program. The program itself must still exist at this point. Zero names are skipped, so
// half-built records can be passed.
void deleteShaders(PendingProgram& pending)
{
    for (GLuint* shader : {&pending.vertex, &pending.fragment}) {
        if (*shader != 0) {
            if (pending.program != 0)
                glDetachShader(pending.program, *shader);
            glDeleteShader(*shader);
        }
        *shader = 0;
    }
}

}  // namespace

bool driverCompilesInParallel()
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && (std::strcmp(name, "GL_KHR_parallel_shader_compile") == 0 ||
                     std::strcmp(name, "GL_ARB_parallel_shader_compile") == 0))
            return true;
    }
    return false;
}

PendingProgram startCompileAndLink(std::string_view vertexText, std::string_view fragmentText)
{
    PendingProgram pending;
    pending.inBackground = driverCompilesInParallel();
    pending.vertex = startStage(GL_VERTEX_SHADER, vertexText);
    // Each step runs only if the one before it produced a name, so a zero program covers every
    // creation failure and one cleanup below suffices.
    pending.fragment = pending.vertex != 0 ? startStage(GL_FRAGMENT_SHADER, fragmentText) : 0;
    pending.program = pending.fragment != 0 ? glCreateProgram() : 0;
    if (pending.program == 0) {
        deleteShaders(pending);
        return {};
    }
    glAttachShader(pending.program, pending.vertex);
    glAttachShader(pending.program, pending.fragment);
    // A link of shaders that failed to compile fails too; finishCompileAndLink reports which.
    glLinkProgram(pending.program);
    return pending;
}

bool compileAndLinkDone(const PendingProgram& pending)
{
    // The completion query exists only with the parallel-compile extensions. Without them the
    // caller is told to go ahead, and finishing then does the waiting.
    if (pending.program == 0 || !pending.inBackground)
        return true;
    GLint done = GL_TRUE;
    glGetProgramiv(pending.program, kCompletionStatus, &done);
    return done == GL_TRUE;
}

GLuint finishCompileAndLink(PendingProgram& pending)
{
    if (pending.program == 0) {
        deleteShaders(pending);
        return 0;
    }
    GLint linked = GL_FALSE;
    // Asking for the link status makes the driver complete the link first; this is where the call
    // can wait.
    glGetProgramiv(pending.program, GL_LINK_STATUS, &linked);
    // The stages are examined only after a failed link. The first stage that did not compile
    // writes its own log and ends the chain, so the linker's log appears only when both stages
    // compiled.
    if (linked != GL_TRUE && stageCompiled(GL_VERTEX_SHADER, pending.vertex) &&
        stageCompiled(GL_FRAGMENT_SHADER, pending.fragment))
        writeShaderLog("program failed to link:\n" + infoLog(pending.program, true));
    // Must follow the logging above, which still reads the shader objects.
    deleteShaders(pending);
    GLuint program = pending.program;
    pending = {};
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        program = 0;
    }
    return program;
}

void discardCompileAndLink(PendingProgram& pending)
{
    deleteShaders(pending);
    if (pending.program != 0)
        glDeleteProgram(pending.program);
    pending = {};
}

GLuint compileAndLinkProgram(std::string_view vertexText, std::string_view fragmentText)
{
    PendingProgram pending = startCompileAndLink(vertexText, fragmentText);
    return finishCompileAndLink(pending);
}

}  // namespace ffglex

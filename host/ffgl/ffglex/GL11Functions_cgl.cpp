// macOS: the bundle links no OpenGL stub, so the plugin defines the OpenGL 1.1 functions it
// calls itself, each forwarding to the framework's own, looked up when GL is loaded. A call of
// one more of them fails the macOS link as an undefined symbol: add it here.
#include "host/ffgl/ffglex/GL11Functions.h"

#include "host/ffgl/ffglex/OpenGLFramework.h"

#include <GL/glew.h>

namespace ffglex {

namespace {

struct GL11Table {
    void (*bindTexture)(GLenum, GLuint) = nullptr;
    void (*clear)(GLbitfield) = nullptr;
    void (*clearColor)(GLclampf, GLclampf, GLclampf, GLclampf) = nullptr;
    void (*deleteTextures)(GLsizei, const GLuint*) = nullptr;
    void (*drawArrays)(GLenum, GLint, GLsizei) = nullptr;
    void (*flush)() = nullptr;
    void (*genTextures)(GLsizei, GLuint*) = nullptr;
    GLenum (*getError)() = nullptr;
    void (*getFloatv)(GLenum, GLfloat*) = nullptr;
    void (*getIntegerv)(GLenum, GLint*) = nullptr;
    GLboolean (*isTexture)(GLuint) = nullptr;
    void (*texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
    void (*texParameteri)(GLenum, GLenum, GLint) = nullptr;
    void (*texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) = nullptr;
    void (*viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
};

// Filled all at once or not at all, by the render thread that loads GL.
GL11Table bound;

template <typename Function>
bool find(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(openGLFrameworkSymbol(name));
    return function != nullptr;
}

// Before a successful bind (a failed InitGL, a call with no GL loaded) a call does nothing and
// answers zero, GL_NO_ERROR and GL_FALSE included, rather than jump through a null pointer.
template <typename Result, typename... Parameters, typename... Arguments>
Result call(Result (*function)(Parameters...), Arguments... arguments)
{
    if (!function)
        return Result();
    return function(arguments...);
}

}  // namespace

bool bindGL11Functions()
{
    GL11Table found;
    const bool complete =
        find(found.bindTexture, "glBindTexture") && find(found.clear, "glClear") &&
        find(found.clearColor, "glClearColor") && find(found.deleteTextures, "glDeleteTextures") &&
        find(found.drawArrays, "glDrawArrays") && find(found.flush, "glFlush") &&
        find(found.genTextures, "glGenTextures") &&
        find(found.getError, "glGetError") && find(found.getFloatv, "glGetFloatv") &&
        find(found.getIntegerv, "glGetIntegerv") && find(found.isTexture, "glIsTexture") &&
        find(found.texImage2D, "glTexImage2D") && find(found.texParameteri, "glTexParameteri") &&
        find(found.texSubImage2D, "glTexSubImage2D") && find(found.viewport, "glViewport");
    if (complete)
        bound = found;
    return complete;
}

}  // namespace ffglex

using ffglex::bound;
using ffglex::call;

extern "C" {

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture)
{
    call(bound.bindTexture, target, texture);
}

void GLAPIENTRY glClear(GLbitfield mask)
{
    call(bound.clear, mask);
}

void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    call(bound.clearColor, red, green, blue, alpha);
}

void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint* textures)
{
    call(bound.deleteTextures, n, textures);
}

void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    call(bound.drawArrays, mode, first, count);
}

void GLAPIENTRY glFlush()
{
    call(bound.flush);
}

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures)
{
    call(bound.genTextures, n, textures);
}

GLenum GLAPIENTRY glGetError()
{
    return call(bound.getError);
}

void GLAPIENTRY glGetFloatv(GLenum name, GLfloat* values)
{
    call(bound.getFloatv, name, values);
}

void GLAPIENTRY glGetIntegerv(GLenum name, GLint* values)
{
    call(bound.getIntegerv, name, values);
}

GLboolean GLAPIENTRY glIsTexture(GLuint texture)
{
    return call(bound.isTexture, texture);
}

void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels)
{
    call(bound.texImage2D, target, level, internalFormat, width, height, border, format, type, pixels);
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum name, GLint value)
{
    call(bound.texParameteri, target, name, value);
}

void GLAPIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                GLenum format, GLenum type, const void* pixels)
{
    call(bound.texSubImage2D, target, level, x, y, width, height, format, type, pixels);
}

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    call(bound.viewport, x, y, width, height);
}

}  // extern "C"

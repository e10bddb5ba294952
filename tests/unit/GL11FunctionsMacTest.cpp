// The macOS lookup of the OpenGL 1.1 functions (host/ffgl/ffglex/GL11Functions_cgl.cpp),
// compiled here against a fake OpenGL.framework: a missing function fails the bind (and so
// InitGL), and no call ever goes through a function that was not found.
#include "host/ffgl/ffglex/GL11Functions.h"
#include "host/ffgl/ffglex/OpenGLFramework.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// What the fake framework holds, and what its functions were called with.
std::set<std::string> missing;
// The fakes that log append here in call order. Those that hand a result back (glGenTextures,
// glGetError, glGetFloatv, glGetIntegerv, glIsTexture) leave no entry and are checked through
// Answers, so 15 calls give 10 entries.
std::vector<std::string> calls;

void GLAPIENTRY fakeBindTexture(GLenum, GLuint texture) { calls.push_back("bindTexture " + std::to_string(texture)); }
void GLAPIENTRY fakeClear(GLbitfield) { calls.push_back("clear"); }
// Logs the first and last arguments, which would expose swapped or dropped ones. std::to_string
// prints six decimals, so 0.25f becomes "0.250000", the form the expected list must use.
void GLAPIENTRY fakeClearColor(GLclampf red, GLclampf, GLclampf, GLclampf alpha)
{
    calls.push_back("clearColor " + std::to_string(red) + " " + std::to_string(alpha));
}
void GLAPIENTRY fakeDeleteTextures(GLsizei, const GLuint*) { calls.push_back("deleteTextures"); }
void GLAPIENTRY fakeDrawArrays(GLenum, GLint, GLsizei count) { calls.push_back("drawArrays " + std::to_string(count)); }
void GLAPIENTRY fakeFlush() { calls.push_back("flush"); }
// Names count up from 40, so a request for one texture yields 40, which cannot be confused with
// the 0 that Answers starts with.
void GLAPIENTRY fakeGenTextures(GLsizei n, GLuint* textures)
{
    for (GLsizei i = 0; i < n; ++i)
        textures[i] = 40u + static_cast<GLuint>(i);
}
// An error on purpose: an unbound glGetError answers GL_NO_ERROR, so only a call that really
// arrives here gives this value.
GLenum GLAPIENTRY fakeGetError() { return GL_INVALID_OPERATION; }
void GLAPIENTRY fakeGetFloatv(GLenum, GLfloat* values) { values[0] = 0.5f; }
void GLAPIENTRY fakeGetIntegerv(GLenum, GLint* values) { values[0] = 7; }
GLboolean GLAPIENTRY fakeIsTexture(GLuint) { return GL_TRUE; }
void GLAPIENTRY fakeTexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei, GLint, GLenum, GLenum, const void*)
{
    calls.push_back("texImage2D " + std::to_string(width));
}
void GLAPIENTRY fakeTexParameteri(GLenum, GLenum, GLint) { calls.push_back("texParameteri"); }
void GLAPIENTRY fakeTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei, GLenum, GLenum, const void*)
{
    calls.push_back("texSubImage2D " + std::to_string(width));
}
void GLAPIENTRY fakeViewport(GLint, GLint, GLsizei width, GLsizei height)
{
    calls.push_back("viewport " + std::to_string(width) + "x" + std::to_string(height));
}

// The functions have different signatures, so each is held as a void*, the type
// openGLFrameworkSymbol returns.
struct Entry {
    const char* name;
    void* function;
};
// Serves both as the fake's lookup table and as the list of functions taken away one at a time. A
// name that is not in it is looked up as null, so a newly bound function needs a fake and a row
// here, and a call in callEveryFunction.
const Entry kFramework[] = {
    {"glBindTexture", reinterpret_cast<void*>(&fakeBindTexture)},
    {"glClear", reinterpret_cast<void*>(&fakeClear)},
    {"glClearColor", reinterpret_cast<void*>(&fakeClearColor)},
    {"glDeleteTextures", reinterpret_cast<void*>(&fakeDeleteTextures)},
    {"glDrawArrays", reinterpret_cast<void*>(&fakeDrawArrays)},
    {"glFlush", reinterpret_cast<void*>(&fakeFlush)},
    {"glGenTextures", reinterpret_cast<void*>(&fakeGenTextures)},
    {"glGetError", reinterpret_cast<void*>(&fakeGetError)},
    {"glGetFloatv", reinterpret_cast<void*>(&fakeGetFloatv)},
    {"glGetIntegerv", reinterpret_cast<void*>(&fakeGetIntegerv)},
    {"glIsTexture", reinterpret_cast<void*>(&fakeIsTexture)},
    {"glTexImage2D", reinterpret_cast<void*>(&fakeTexImage2D)},
    {"glTexParameteri", reinterpret_cast<void*>(&fakeTexParameteri)},
    {"glTexSubImage2D", reinterpret_cast<void*>(&fakeTexSubImage2D)},
    {"glViewport", reinterpret_cast<void*>(&fakeViewport)},
};

// Every GL 1.1 function the plugin calls, each once; what the calls answer.
struct Answers {
    GLenum error;
    GLboolean isTexture;
    GLint integer;
    GLfloat number;
    GLuint texture;
};

// The order of the calls is part of the test, because the log is compared as a whole list. A call
// added or moved here changes the list expected when all functions are found.
Answers callEveryFunction()
{
    Answers answers{};
    // -1 differs both from zero and from what the fakes write (7 and 0.5), so a value left alone
    // can be told from one that was overwritten.
    answers.integer = -1;
    answers.number = -1.0f;
    glBindTexture(GL_TEXTURE_2D, 3);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.25f, 0.0f, 0.0f, 1.0f);
    // The texture is still 0 here, as glGenTextures comes later; the fake ignores the name and
    // only logs the call.
    glDeleteTextures(1, &answers.texture);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glFlush();
    glGenTextures(1, &answers.texture);
    answers.error = glGetError();
    glGetFloatv(GL_LINE_WIDTH, &answers.number);
    glGetIntegerv(GL_VIEWPORT, &answers.integer);
    answers.isTexture = glIsTexture(3);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glViewport(0, 0, 64, 32);
    return answers;
}

// The binding is process-wide: ctest runs each case in a process of its own, and run as one
// program this case comes first.
TEST(GL11FunctionsMac, BeforeAnyBindEveryCallDoesNothingAndAnswersZero)
{
    calls.clear();
    const Answers answers = callEveryFunction();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(answers.error, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(answers.isTexture, GL_FALSE);
    EXPECT_EQ(answers.texture, 0u);
    EXPECT_EQ(answers.integer, -1);  // left as it was
}

TEST(GL11FunctionsMac, AnyOneFunctionMissingFailsTheBindAndBindsNone)
{
    // One round per function, with all the others present. Wherever the lookup meets the gap,
    // functions found before it must not stay callable, which the empty log shows.
    for (const Entry& entry : kFramework) {
        SCOPED_TRACE(entry.name);
        missing = {entry.name};
        EXPECT_FALSE(ffglex::bindGL11Functions());
        // Cleared after the bind, so that the log holds only what callEveryFunction causes in this
        // round.
        calls.clear();
        const Answers answers = callEveryFunction();
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(answers.error, static_cast<GLenum>(GL_NO_ERROR));
    }
    // The set is shared by the cases of a process; without this, the last name tried, glViewport,
    // would still be missing in the next one.
    missing.clear();
}

TEST(GL11FunctionsMac, AllFoundEveryCallReachesTheFrameworkWithItsArguments)
{
    missing.clear();
    // ASSERT rather than EXPECT: after a failed bind the comparisons below would only repeat the
    // same failure.
    ASSERT_TRUE(ffglex::bindGL11Functions());
    calls.clear();
    const Answers answers = callEveryFunction();
    // Comparing the whole vector checks order, number and arguments at once: a call routed to the
    // wrong fake, made twice or lost changes the list.
    EXPECT_EQ(calls, (std::vector<std::string>{"bindTexture 3", "clear", "clearColor 0.250000 1.000000",
                                               "deleteTextures", "drawArrays 6", "flush", "texImage2D 16", "texParameteri",
                                               "texSubImage2D 8", "viewport 64x32"}));
    // These five answers cover the functions that do not log, each with a value that differs from
    // what the unbound calls leave behind.
    EXPECT_EQ(answers.error, static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(answers.isTexture, GL_TRUE);
    EXPECT_EQ(answers.texture, 40u);
    EXPECT_EQ(answers.integer, 7);
    EXPECT_EQ(answers.number, 0.5f);
}

}  // namespace

namespace ffglex {

// The fake OpenGL.framework.
void* openGLFrameworkSymbol(const char* name)
{
    // Asked before the table, so a function that has a fake can still be reported as absent.
    if (missing.count(name))
        return nullptr;
    for (const Entry& entry : kFramework)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

}  // namespace ffglex

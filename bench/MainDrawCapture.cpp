/*
 * Interposes glDrawArrays so that one draw can be recorded and later repeated by itself. While
 * armed, each draw is checked and perhaps recorded before it is forwarded to the library's
 * function. Arm, draw, take and replay run in that order, the first three sharing a flag and a
 * snapshot. The snapshot holds object names, not contents, so a replay needs those objects alive
 * and uses the uniform values the program has by then.
 */
#include "MainDrawCapture.h"

#include "MaskDrawWatch.h"

#include "hostlib/EffectProgram.h"

#include <dlfcn.h>

namespace qpbench {

namespace {

using DrawArraysFunction = void (*)(GLenum, GLint, GLsizei);

DrawArraysFunction realDrawArrays()
{
    // The next definition after the executable's own: the GL library's.
    static const auto function = reinterpret_cast<DrawArraysFunction>(dlsym(RTLD_NEXT, "glDrawArrays"));
    return function;
}

bool armed = false;
MainDrawState captured;

void captureIfMain(GLenum mode, GLint first, GLsizei count)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (!hostlib::isEffectMainProgram(static_cast<GLuint>(program)))
        return;
    MainDrawState state;
    state.program = static_cast<GLuint>(program);
    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    state.vertexArray = static_cast<GLuint>(vertexArray);
    // Reading the bindings moves the active unit; it is put back because the caller's draw and
    // later GL calls still depend on it.
    GLint activeUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    for (GLuint unit = 0; unit < state.textures.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        state.textures[unit] = static_cast<GLuint>(texture);
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Elements 2 and 3 are the extent: a viewport of 0, 0, 1280, 720 gives 1280 x 720. The origin
    // is not kept, and a replay starts at 0, 0.
    state.width = viewport[2];
    state.height = viewport[3];
    state.mode = mode;
    state.first = first;
    state.count = count;
    state.valid = true;
    captured = state;
}

}  // namespace

void armMainDrawCapture()
{
    captured = {};
    armed = true;
}

MainDrawState takeMainDrawCapture()
{
    armed = false;
    return captured;
}

bool replayMainDraw(const MainDrawState& state, GLuint framebuffer)
{
    if (!state.valid || !glIsProgram(state.program))
        return false;
    // Drains errors left by earlier calls, so the final check answers for this replay alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, state.width, state.height);
    glUseProgram(state.program);
    glBindVertexArray(state.vertexArray);
    for (GLuint unit = 0; unit < state.textures.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, state.textures[unit]);
    }
    // Calls the library directly, so a replay is neither captured nor seen by the mask watch.
    realDrawArrays()(state.mode, state.first, state.count);
    for (GLuint unit = 0; unit < state.textures.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

}  // namespace qpbench

// Every glDrawArrays of the process, the plugin's included, comes through here.
extern "C" __attribute__((visibility("default"))) void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (qpbench::armed)
        qpbench::captureIfMain(mode, first, count);
    qpbench::noteDrawForMaskWatch();
    qpbench::realDrawArrays()(mode, first, count);
}

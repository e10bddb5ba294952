/*
 * Creates, clears and deletes the ten targets that carry the debris from frame to frame. Allocate
 * creates both sets before it clears anything, and a creation that fails goes through Release, so
 * a step is never handed a partly built set.
 */
#include "debris/DebrisState.h"

#include "host/ffgl/ffglex/Scoped.h"

namespace fx {
namespace {

void clearTarget(const ffglex::FFGLFBO& target)
{
    ffglex::ScopedFBOBinding framebuffer(target.GetGLID());
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

bool DebrisState::Allocate()
{
    for (DebrisSet& set : sets) {
        for (ffglex::FFGLFBO& kind : set.state) {
            if (!kind.Create(kDebrisPieces, 1, GL_RGBA32F)) {
                Release();
                return false;
            }
        }
        if (!set.atlas.Create(kAtlasWidth, kAtlasHeight, GL_RGBA8)) {
            Release();
            return false;
        }
    }

    // clearTarget leaves its own viewport behind and the clear colour is global GL state, so both
    // are saved here and put back after the loop.
    GLint viewport[4];
    GLfloat clearColour[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(0, 0, 0, 0);
    for (const DebrisSet& set : sets) {
        for (const ffglex::FFGLFBO& kind : set.state)
            clearTarget(kind);
        clearTarget(set.atlas);
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

void DebrisState::Release()
{
    for (DebrisSet& set : sets) {
        for (ffglex::FFGLFBO& kind : set.state)
            kind.Release();
        set.atlas.Release();
    }
}

}  // namespace fx

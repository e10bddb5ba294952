// Full-size intermediate targets borrowed for one render call: every instance rendering on the
// same GL context at the same size shares one GL_RGBA8 texture, counted by reference.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"

#include <cstddef>

namespace fx {

struct SharedTarget {
    void* context = nullptr;
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    int references = 0;
    ffglex::FFGLFBO target;

    void ReleaseGL() { target.Release(); }
};

// A slot holds no entry or exactly one counted reference.
using SharedTargetSlot = SharedTarget*;

// On true the slot holds an entry for (current context, width, height, GL_RGBA8), whose
// content is undefined: users clear it before drawing. On false the slot is empty.
bool acquireSharedTarget(SharedTargetSlot& slot, int width, int height);
// Empties the slot and drops its reference; the last reference deletes the target. Releasing
// an empty slot does nothing.
void releaseSharedTarget(SharedTargetSlot& slot);

// For tests and diagnostics: entries alive, and entries whose GL objects wait for their own
// context to be current again before they can be deleted.
size_t sharedTargetCount();
size_t sharedTargetsAwaitingDeletion();

}  // namespace fx

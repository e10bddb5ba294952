// The person-matte network shared by every instance on a GL context: its programs, weights and
// pooled tensor targets (about 2.7 MiB) are made by the first instance that chooses the matte and
// released with the last one. Instances run on their context one after another and each reads
// the matte within its own frame, so one set of tensors serves them all.
#pragma once

#include "matte/PersonMatteGL.h"

namespace fx::matte {

struct SharedPersonMatte {
    void* context = nullptr;
    int references = 0;
    PersonMatteGL network;

    void ReleaseGL() { network.DeInitGL(); }
};

// A slot holds no entry or exactly one counted reference.
using PersonMatteSlot = SharedPersonMatte*;

// On true the slot holds the current context's network, ready to run (made now if no instance
// on this context holds it); on false the slot is empty and nothing was kept.
bool acquirePersonMatte(PersonMatteSlot& slot);
// Empties the slot and drops its reference; the last reference releases the network.
void releasePersonMatte(PersonMatteSlot& slot);

}  // namespace fx::matte

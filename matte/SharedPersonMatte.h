// The person-matte network shared by every instance on a GL context, with the merging of its
// tiles' mattes: its programs, weights and pooled tensor targets are made by the first instance
// that chooses the matte and released with the last one. Instances run on their context one after another and each reads
// the matte within its own frame, so one set of tensors serves them all.
#pragma once

#include "matte/MatteTiles.h"
#include "matte/PersonMatteGL.h"

namespace fx::matte {

struct SharedPersonMatte {
    void* context = nullptr;
    int references = 0;
    // The frame and its tiles in one batch, and their mattes merged.
    PersonMatteGL network{static_cast<int>(frameAndTiles().size())};
    MatteTiles tiles;

    bool IsReady() const { return network.IsReady() && tiles.IsReady(); }
    void ReleaseGL()
    {
        network.DeInitGL();
        tiles.Release();
    }
};

// A slot holds no entry or exactly one counted reference.
using PersonMatteSlot = SharedPersonMatte*;

// On true the slot holds the current context's network, ready to run (made now if no instance
// on this context holds it); on false the slot is empty and nothing was kept.
bool acquirePersonMatte(PersonMatteSlot& slot);
// Empties the slot and drops its reference; the last reference releases the network.
void releasePersonMatte(PersonMatteSlot& slot);

}  // namespace fx::matte

// The person-matte network shared by every instance on a GL context, with the merging of its
// tiles' mattes: its programs, weights and pooled tensor targets are made by the first instance
// that chooses the matte and released with the last one. Instances run on their context one after another and each reads
// the matte within its own frame, so one set of tensors serves them all.
#pragma once

#include "framework/ProgramWarmUp.h"
#include "matte/CropPlacement.h"
#include "matte/MatteTiles.h"
#include "matte/PersonMatteGL.h"
#include "pipeline/PassDraw.h"

namespace fx::matte {

struct SharedPersonMatte {
    void* context = nullptr;
    int references = 0;
    // The frame and its crops in one batch (CropPlacement), and their mattes merged.
    PersonMatteGL network{kPictures};
    MatteTiles tiles;
    // The warm-up belongs to the shared network: an instance that chooses the matte while
    // another one is making it takes over where that one has got.
    FirstDraws firstDraws;  // the network's passes and the tiles', each drawn once so far

    // Made (targets and weights), its programs perhaps not yet.
    bool IsMade() const { return network.IsMade(); }
    // One frame's share of its programs: the network's compiles, then the tiles' in one share;
    // or, when `wait`, all of them now. On a failure everything is released, and a later frame
    // starts again.
    Readiness Prepare(bool wait);
    bool IsReady() const { return network.IsReady() && tiles.IsReady(); }
    void ReleaseGL()
    {
        network.DeInitGL();
        tiles.Release();
        firstDraws.Clear();
    }
};

// A slot holds no entry or exactly one counted reference.
using PersonMatteSlot = SharedPersonMatte*;

// On true the slot holds the current context's network, made (now if no instance on this
// context holds it) but perhaps not yet prepared; on false the slot is empty and nothing was kept.
bool acquirePersonMatte(PersonMatteSlot& slot);
// Empties the slot and drops its reference; the last reference releases the network.
void releasePersonMatte(PersonMatteSlot& slot);

}  // namespace fx::matte

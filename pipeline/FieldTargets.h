// The analysis fields at 480 × fh, GL_RGBA16F: mask, motion and physics (with its own flow and
// inertia spread targets), with their ping-pong indices and warm-up counters.
#pragma once

#include "framework/FrameClock.h"
#include "pipeline/PhysicsField.h"
#include "pipeline/PingPong.h"

namespace fx {

struct FieldTargets {
    ffglex::FFGLFBO maskA;
    ffglex::FFGLFBO maskB;
    PingPongPair mask;
    PingPongPair motion;
    PhysicsField physics;

    WarmUp maskWarmUp{2};
    WarmUp motionWarmUp{0};

    int width = 0;  // resolution the targets were last created for
    int height = 0;

    // (Re)creates every target when the resolution changes or one is missing; false when a
    // target cannot be made, and then no target is kept (the next frame tries again from the
    // start). New histories start cleared, their warm-up counters at 2, and the field delta
    // time restarts.
    bool Allocate(int fieldWidth, int fieldHeight, bool motionField, bool genericInertia,
                  FieldDeltaTime& fieldDeltaTime);
    void Release();

private:
    bool Complete(bool motionField, bool genericInertia) const;
    bool CreateAll(int fieldWidth, int fieldHeight, bool motionField, bool genericInertia);
};

}  // namespace fx

// The physics field: a body velocity from optical flow on the mask field, and a damped spring
// that the body's accelerations push, so that effects can lag behind and overshoot the moving
// subject. It owns its targets and draws its passes:
//   flow-gradient  the tracked signal's central differences, the signal and last frame's signal,
//                  once per texel (padded beyond the field's edges), for the flow window to read
//   body springs   while "Inertia" is above 0: one spring per body, from the previous state, on
//                  a grid of cells (BodySprings)
//   physics        both outputs in one draw: the velocity field and the physics field, through
//                  two colour attachments, from the same previous state and the spring
//   inertia-spread on big frames, the displacement low-passed once at field resolution
#pragma once

#include "framework/PassPrograms.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "pipeline/BodySprings.h"
#include "pipeline/DualTargetFramebuffer.h"
#include "pipeline/FrameContext.h"
#include "pipeline/PingPong.h"

namespace fx {

class PhysicsField {
public:
    // Texels the flow-gradient target reaches beyond each edge of the field: the 5 × 5 window,
    // 1.5 texels apart, reaches 3 texels out and bilinear filtering needs no more than that.
    // The padding holds what sampling the field with clamping gives out there, so the window
    // needs no edge case.
    static constexpr int kFlowPadding = 4;

    // Makes every target for a field of width × height: all of them or none. Both histories
    // start cleared and the warm-up counter at 2.
    bool Create(int fieldWidth, int fieldHeight, bool genericInertia);
    void Release();
    bool Complete(bool genericInertia) const;

    // This frame's passes: reads the current mask field, then flips the shared index.
    void Run(PassPrograms& programs, const ffglex::FFGLScreenQuad& quad, GLuint maskField, const FrameContext& frame,
             float deltaTime);

    const ffglex::FFGLFBO& CurrentPhysics() const { return physics_.Current(); }
    const ffglex::FFGLFBO& CurrentVelocity() const { return velocity_.Current(); }
    const ffglex::FFGLFBO& InertiaSpread() const { return inertiaSpread_; }
    const ffglex::FFGLFBO& FlowGradient() const { return flowGradient_; }
    const BodySprings& Springs() const { return springs_; }

private:
    PingPongPair physics_;   // (body velocity, spring displacement)
    PingPongPair velocity_;  // (spring velocity, soft mask, luma); shares the physics pair's index
    // outputs_[k] draws into member k of both pairs.
    DualTargetFramebuffer outputs_[2];
    ffglex::FFGLFBO flowGradient_;  // GL_RGBA32F, the field plus kFlowPadding on every side
    BodySprings springs_;
    ffglex::FFGLFBO inertiaSpread_;
    WarmUp warmUp_{0};
};

}  // namespace fx

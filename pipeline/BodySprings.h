// The springs the picture hangs on, one per body, so that each body lags and overshoots as one
// piece whatever its size or speed. On a grid of cells kCellSize field texels on a side:
//   body-cells   each cell's share of the subject and of last step's motion and spring state
//   body-labels  touching body cells named as one body (kLabelRuns runs)
//   body-spring  each body's means and one step of its spring, in its first cell, held back
//                where it would carry the body out of the picture
//   body-spread  every cell takes the spring of the nearest body, fading out away from it
// The physics pass reads the last grid back interpolated.
#pragma once

#include "framework/PassPrograms.h"
#include "host/ffgl/ffglex/FFGLScreenQuad.h"
#include "pipeline/DualTargetFramebuffer.h"
#include "pipeline/PingPong.h"

namespace fx {

class BodySprings {
public:
    static constexpr int kCellSize = 16;
    // Each run walks 8 cells each way and follows names: four settle every body of an ordinary
    // shape on any grid of cells (30 × 17 at 16 : 9).
    static constexpr int kLabelRuns = 4;

    static int CellsFor(int fieldTexels) { return (fieldTexels + kCellSize - 1) / kCellSize; }

    bool Create(int fieldWidth, int fieldHeight);
    void Release();
    bool Complete() const;

    // One step of every body's spring from the previous physics and velocity fields.
    void Run(PassPrograms& programs, const ffglex::FFGLScreenQuad& quad, GLuint maskField, GLuint previousPhysics,
             GLuint previousVelocity, float deltaTime, float inertia);

    // (picture velocity, displacement) per cell.
    const ffglex::FFGLFBO& Springs() const { return spread_; }
    const ffglex::FFGLFBO& Labels() const { return labels_.Current(); }

private:
    ffglex::FFGLFBO cells_;  // (Σ mask, Σ mask × body velocity, body or not)
    ffglex::FFGLFBO state_;  // (Σ mask × displacement, Σ mask × picture velocity)
    DualTargetFramebuffer cellSums_;
    int fieldWidth_ = 0, fieldHeight_ = 0;
    PingPongPair labels_;
    ffglex::FFGLFBO bodies_;  // each body's spring in its first cell
    ffglex::FFGLFBO spread_;
};

}  // namespace fx

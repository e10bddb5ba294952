// A CPU model of one step of the physics field, written from its definition: Lucas-Kanade flow
// on the mask signal, a body velocity spread from its neighbours, and a damped spring that holds
// the picture to an anchor moving with the body's velocity (the push of the body's acceleration,
// integrated once), one spring per body: touching cells of the subject on a coarser grid are one
// body, its spring stepped from its means and spread around it, read back interpolated. Both stages of the pass, from the
// same previous state.
#pragma once

#include "tests/host/MaskFieldReference.h"

namespace physref {

using maskref::ExpectedField;
using maskref::Field;

// What one physics step reads.
struct PhysicsInputs {
    const Field& mask;      // the current mask field; only g (soft mask) and a (luma) are used
    const Field& physics;   // previous physics field: body velocity (r, g), displacement (b, a)
    const Field& velocity;  // previous velocity field: picture velocity (r, g), last signal's g and a
    double dt;              // seconds, as the pass receives it
    double inertia;         // "Inertia"
    bool warm;
};

struct PhysicsStep {
    ExpectedField velocity;  // stage 0: (picture velocity × warm, soft mask, luma)
    ExpectedField physics;   // stage 1: (body velocity, displacement × warm)
};

// The margin is the targets' half-float rounding (either neighbour: the rounding mode is the
// implementation's). The stage-0 copy of the mask is sampled at the interpolated texel centre,
// which may land it one half float away from the mask field's own value.
PhysicsStep physicsStep(const PhysicsInputs& in);

// The bodies' springs on their grid, as the physics pass reads them back interpolated (before the
// warm-up's zero): (picture velocity, displacement) per cell.
Field springGrid(const PhysicsInputs& in);

// How far component c of a grid sampled at (u, v) may move with the filter's sub-texel weights
// (8 bits on GPUs): the spread of the four texels it blends, over 256.
double interpolationMargin(const Field& grid, double u, double v, int c);

// The spring's limits and constants, for tests that check behaviour rather than values.
constexpr double kMaxDisplacement = 0.08;
// The bodies' grid is this many times coarser than the field on each side.
constexpr int kSpringCoarseness = 16;

}  // namespace physref

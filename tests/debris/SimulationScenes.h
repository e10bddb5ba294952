// Small hand-made fields for the simulation tests. Every field is linear in x or y (or
// constant) away from its borders, where bilinear sampling is exact; the reference samples
// bilinearly anyway, so steps and borders are modelled too.
#pragma once

#include "SimulationReference.h"

#include <functional>

namespace debris_test {

constexpr int kFieldWidth = 48;
constexpr int kFieldHeight = 27;
constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 36;
constexpr float kAspect = 16.0f / 9.0f;

// A width × height image whose texel centre (u, v) holds f(u, v), rounded to `format`.
TexelImage imageOf(int width, int height, unsigned format, const std::function<Rgba(float u, float v)>& f);

// The textures of one scene, kept alive for SimulationInputs to point at.
struct SimulationScene {
    TexelImage canvas, physics, mask, motion;
    SimulationInputs inputs(const MaterialRow& material, float seed) const;
};

// A body filling the left of the frame whose large blur falls off linearly to the right
// (outline around x = 0.5), moving right and a little up; motion grows with height, the
// effect image is opaque left of x = 0.75.
SimulationScene movingOutlineScene();
// The moving outline squeezed into a band of ±0.03 around x = 0.5: most candidates miss it,
// so births often take one of the last candidates.
SimulationScene narrowOutlineScene();
// A still body filling the top of the frame, its blur falling off downwards (outline around
// y = 0.6): candidates on it are drips or nothing.
SimulationScene stillCeilingScene();
// Nothing in the frame: no candidate can pass, so only hand-made pieces move.
SimulationScene emptyScene();
// A body filling the left of the frame with its outline at x = 0.5, moving up.
SimulationScene bodyWallScene();
// Every point is a valid candidate (edge, motion, opacity and speed everywhere).
SimulationScene everywhereScene();

// A living piece for hand-made states.
struct PieceSetup {
    int index;
    float x, y, vx, vy;
    float life, grav, ang, spin;
    float size, sd, lifeS;
    float z, vz, tilt, tspd;
};
void placePiece(DebrisState* state, const PieceSetup& p);

}  // namespace debris_test

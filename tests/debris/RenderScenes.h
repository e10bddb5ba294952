// Hand-made effect images, atlases and piece states for the atlas and render tests.
#pragma once

#include "SimulationReference.h"
#include "TexelImage.h"

#include <vector>

namespace debris_test {

constexpr int kViewWidth = 96;
constexpr int kViewHeight = 54;
constexpr float kViewAspect = 16.0f / 9.0f;

// The effect image, premultiplied RGBA8 of width × height: an opaque, striped subject on the
// left (x < 0.45), a half-transparent strip up to x = 0.6, transparent beyond, and a few texels in
// the top right whose colour exceeds their alpha (the composite must clamp them).
TexelImage subjectCanvas(int width, int height);

// An atlas whose tiles hold smooth, distinct gradients; every fifth tile is half transparent.
TexelImage gradientAtlas();

// A living piece of the render tests.
struct RenderPiece {
    int index;
    float x, y, vx, vy;
    float life, ang;
    float size, sd;
    float z, tilt;
};
DebrisState stateOf(const std::vector<RenderPiece>& pieces);

// Pieces of every situation the composite distinguishes: over the subject in front and
// behind, over transparency, showing their back side, fast, near the end of life, near the floor.
std::vector<RenderPiece> mixedPieces();

}  // namespace debris_test

// A CPU model of the debris render pass: every piece drawn as a lit, textured shape of the
// material's kind, in front of or behind the effect image by its depth, with glow, contact
// shadows and the final composite. Double precision, except the hash (single, as the GPU).
#pragma once

#include "DebrisMaterialRows.h"
#include "SimulationReference.h"
#include "TexelImage.h"

#include <bitset>

namespace debris_test {

struct RenderInputs {
    const TexelImage* canvas = nullptr;  // fxTex: the effect image, premultiplied
    const TexelImage* atlas = nullptr;   // atlasTex: 12 × 8 tiles of 32 × 32
    const DebrisState* state = nullptr;  // the set just written
    float lastDt = 1.0f / 60.0f;
    float aspect = 16.0f / 9.0f;
    float ptime = 0.0f;
    MaterialRow material{};
    float effectMix = 1.0f;  // the effect's final mix (1: the pieces at full strength)
    // Below full render scale the final mix with the host's input (premultiplied, at the
    // output's size) done by the composite: the input's share of it (1 − mix); 0: none.
    const TexelImage* hostInput = nullptr;
    float inputShare = 0.0f;
};

// The output pixel at texture coordinate (u, v) of the viewport.
Rgba renderPixel(const RenderInputs& in, double u, double v);

// The pieces that add something to the layers at (u, v): within their reach, not flickered
// off, and with a coverage above the threshold below which the composite skips a piece.
std::bitset<kPieceCount> piecesMarking(const RenderInputs& in, double u, double v);

}  // namespace debris_test

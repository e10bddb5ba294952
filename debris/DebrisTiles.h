// The per-frame targets that let the composite visit only the pieces near each pixel: the
// per-piece values (96 × 5 floats) and one 96-bit set of pieces per 16 × 16-pixel tile of the
// output (unsigned integers). Both are rewritten every debris frame; nothing in them persists.
#pragma once

#include "host/ffgl/ffglex/FFGLFBO.h"

namespace fx {

constexpr int kDebrisTileSize = 16;   // output pixels per tile side
constexpr int kDebrisPieceRows = 5;   // texel rows of the per-piece target

// Tiles needed to cover `pixels`, the last one partly outside.
constexpr int debrisTilesAcross(int pixels) { return (pixels + kDebrisTileSize - 1) / kDebrisTileSize; }
// Texel rows of the bins target for an output `pixels` high: the tile rows and the casters' row.
constexpr int debrisBinRows(int pixels) { return debrisTilesAcross(pixels) + 1; }

struct DebrisTiles {
    ffglex::FFGLFBO pieces;  // GL_RGBA32F, texel (i, row) for piece i
    ffglex::FFGLFBO bins;    // GL_RGBA32UI, texel per tile: words x, y, z hold pieces 0..95; one
                             // more row on top: the contact-shadow casters

    // Both targets exist and the tile grid covers an output of width × height.
    bool ReadyFor(int width, int height) const;
    // (Re)creates both for an output of width × height; on failure neither is left.
    bool Allocate(int width, int height);
    void Release();
};

}  // namespace fx

// A CPU model of the atlas pass: the tile of each piece born in this step captures the square
// of side 2 × size around its birth point from the effect image; every other tile is carried
// over from the previous atlas.
#pragma once

#include "SimulationReference.h"
#include "TexelImage.h"

namespace debris_test {

constexpr int kAtlasWidth = 384;
constexpr int kAtlasHeight = 256;
constexpr int kAtlasColumns = 12;
constexpr int kAtlasRows = 8;

// The atlas texel at (x, y) after the pass, before the target's own rounding.
Rgba atlasTexel(int x, int y, const TexelImage& canvas, const TexelImage& previousAtlas, const DebrisState& written,
                float aspect);

}  // namespace debris_test

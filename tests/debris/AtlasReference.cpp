/*
 * Models one atlas texel on the CPU: it finds the piece whose tile holds the texel, then samples
 * either the previous atlas or the effect image.
 */
#include "AtlasReference.h"

#include <cmath>

namespace debris_test {

Rgba atlasTexel(int x, int y, const TexelImage& canvas, const TexelImage& previousAtlas, const DebrisState& written,
                float aspect) {
    const double u = (x + 0.5) / kAtlasWidth;
    const double v = (y + 0.5) / kAtlasHeight;
    const double tx = std::floor(u * kAtlasColumns), ty = std::floor(v * kAtlasRows);
    const int i = static_cast<int>(ty) * kAtlasColumns + static_cast<int>(tx);
    const Rgba s2 = written.get(kS2, i);
    if (s2[2] < 0.5f) return previousAtlas.sampleLinear(u, v);
    // Position inside the tile from −1 to 1; the first texel of 32 gives 0.5 / 32 × 2 − 1 =
    // −0.96875.
    const double locX = (u * kAtlasColumns - tx) * 2.0 - 1.0;
    const double locY = (v * kAtlasRows - ty) * 2.0 - 1.0;
    const Rgba s0 = written.get(kS0, i);
    return canvas.sampleLinear(s0[0] + locX * s2[0] / aspect, s0[1] + locY * s2[0]);
}

}  // namespace debris_test

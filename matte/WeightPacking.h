// The network's weights laid out as RGBA float texels for the GL passes: one texture, rows of
// kWeightRowTexels, each layer's block at its own offset. Channels go four to a texel in the
// same order as the activation tensors' slices.
#pragma once

#include "matte/NetworkDescription.h"

#include <vector>

namespace fx::matte {

constexpr int kWeightRowTexels = 4096;

// Where one layer's texels start (texel index, row-major), -1 when it has none.
struct LayerWeightPlacement {
    int weightBase = -1;
    int biasBase = -1;
};

struct PackedWeights {
    std::vector<float> texels;  // RGBA, a whole number of rows
    std::vector<LayerWeightPlacement> layers;
    int rows() const { return static_cast<int>(texels.size() / (4 * kWeightRowTexels)); }
};

constexpr int slicesOf(int channels) { return (channels + 3) / 4; }

// Convolution and transposed convolution: for output slice so, tap (ky, kx) and input slice
// si, four texels from index ((so·kh + ky)·kw + kx)·inSlices + si)·4: texel j holds the
// weights from those four input channels to output channel 4·so + j.
// Depthwise: one texel per (slice, ky, kx) at (slice·kh + ky)·kw + kx.
// Bias: one texel per output slice. Channels past the tensor's count are zero.
PackedWeights packWeights(const Network& network);

}  // namespace fx::matte

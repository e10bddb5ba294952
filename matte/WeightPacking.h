// The network's weights laid out as RGBA float texels (vec4s) for the GL passes: one uniform
// buffer, each layer's block at its own offset, in layer order. Channels go four to a texel in
// the same order as the activation tensors' slices. Each pass reads its weights through one
// uniform block, a window onto the buffer that holds every layer the pass takes weights from.
#pragma once

#include "matte/NetworkDescription.h"

#include <vector>

namespace fx::matte {

// Where one layer's texels start (texel index), -1 when it has none; `end` is one past its
// last texel (its start when it has none).
struct LayerWeightPlacement {
    int weightBase = -1;
    int biasBase = -1;
    int end = 0;
};

struct PackedWeights {
    std::vector<float> texels;  // RGBA
    std::vector<LayerWeightPlacement> layers;
    int texelCount() const { return static_cast<int>(texels.size() / 4); }
};

// The window each pass reads its weights through: per pass, the texel its window starts at
// (a multiple of the alignment GL asks of a uniform buffer range, in texels), and the one size
// of every window, the largest a pass needs. Passes without weights start at 0.
struct PassWeightWindows {
    std::vector<int> starts;
    int windowTexels = 1;
};
PassWeightWindows passWeightWindows(
    const Network& network, const std::vector<LayerWeightPlacement>& layers, int alignmentTexels);

constexpr int slicesOf(int channels) { return (channels + 3) / 4; }

// Convolution and transposed convolution: for output slice so, tap (ky, kx) and input slice
// si, four texels from index ((so·kh + ky)·kw + kx)·inSlices + si)·4: texel j holds the
// weights from those four input channels to output channel 4·so + j.
// Depthwise: one texel per (slice, ky, kx) at (slice·kh + ky)·kw + kx.
// Bias: one texel per output slice. Channels past the tensor's count are zero.
PackedWeights packWeights(const Network& network);

}  // namespace fx::matte

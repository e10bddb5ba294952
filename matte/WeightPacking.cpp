/*
 * Flattens the layers' weight and bias arrays into one run of four-float texels, then finds the
 * stretch of it that each pass must see. packWeights walks the layers in order, appending through
 * a single TexelWriter and noting its position around each block. passWeightWindows works from
 * those placements, so it comes second. Lanes with no channel behind them are written as zero, so
 * a texel's position follows from slice counts and kernel size alone.
 */
#include "matte/WeightPacking.h"

#include <algorithm>
#include <cstddef>

namespace fx::matte {
namespace {

// Appends whole texels, so next() is the index the following push fills. finish() moves the
// storage out and must come last.
class TexelWriter {
public:
    int next() const { return static_cast<int>(texels_.size() / 4); }
    void push(float r, float g, float b, float a) { texels_.insert(texels_.end(), {r, g, b, a}); }
    std::vector<float> finish() { return std::move(texels_); }

private:
    std::vector<float> texels_;
};

// The source is ordered output, ky, kx, input, with input fastest. The loop nesting is the texel
// order that the header's index formula describes, so the two must change together.
void packConvolution(const Layer& l, int inChannels, int outChannels, TexelWriter& out)
{
    const int inSlices = slicesOf(inChannels);
    for (int so = 0; so < slicesOf(outChannels); ++so)
        for (int ky = 0; ky < l.kernelHeight; ++ky)
            for (int kx = 0; kx < l.kernelWidth; ++kx)
                for (int si = 0; si < inSlices; ++si)
                    for (int j = 0; j < 4; ++j) {
                        const int o = 4 * so + j;
                        float w[4] = {0, 0, 0, 0};
                        for (int lane = 0; lane < 4; ++lane) {
                            const int i = 4 * si + lane;
                            // With 5 output channels, slice 1 covers outputs 4 to 7: j = 0 holds
                            // real weights, while j = 1 to 3 become zero texels instead of reading
                            // past the array.
                            if (o < outChannels && i < inChannels)
                                w[lane] = l.weights[((o * l.kernelHeight + ky) * l.kernelWidth + kx) * inChannels + i];
                        }
                        out.push(w[0], w[1], w[2], w[3]);
                    }
}

// The source has the channel fastest, but the slice is the outermost loop here, so one slice's
// whole kernel lies in consecutive texels.
void packDepthwise(const Layer& l, int channels, TexelWriter& out)
{
    for (int s = 0; s < slicesOf(channels); ++s)
        for (int ky = 0; ky < l.kernelHeight; ++ky)
            for (int kx = 0; kx < l.kernelWidth; ++kx) {
                float w[4] = {0, 0, 0, 0};
                for (int lane = 0; lane < 4; ++lane)
                    if (4 * s + lane < channels)
                        w[lane] = l.weights[(ky * l.kernelWidth + kx) * channels + 4 * s + lane];
                out.push(w[0], w[1], w[2], w[3]);
            }
}

void packBias(const Layer& l, TexelWriter& out)
{
    for (int s = 0; s < slicesOf(l.biasCount); ++s) {
        float b[4] = {0, 0, 0, 0};
        for (int lane = 0; lane < 4; ++lane)
            if (4 * s + lane < l.biasCount)
                b[lane] = l.bias[4 * s + lane];
        out.push(b[0], b[1], b[2], b[3]);
    }
}

}  // namespace

PackedWeights packWeights(const Network& network)
{
    PackedWeights packed;
    TexelWriter writer;
    for (int i = 0; i < network.layerCount; ++i) {
        const Layer& l = network.layers[i];
        LayerWeightPlacement placement;
        if (l.weights != nullptr) {
            placement.weightBase = writer.next();
            const int inChannels = network.tensors[l.input].channels;
            const int outChannels = network.tensors[l.output].channels;
            if (l.op == LayerOp::DepthwiseConv2D)
                packDepthwise(l, inChannels, writer);
            else
                packConvolution(l, inChannels, outChannels, writer);
        }
        if (l.bias != nullptr) {
            placement.biasBase = writer.next();
            packBias(l, writer);
        }
        // Bias directly follows weights, so this one end closes both blocks.
        placement.end = writer.next();
        packed.layers.push_back(placement);
    }
    packed.texels = writer.finish();
    return packed;
}

PassWeightWindows passWeightWindows(
    const Network& network, const std::vector<LayerWeightPlacement>& layers, int alignmentTexels)
{
    PassWeightWindows windows;
    for (int i = 0; i < network.passCount; ++i) {
        const Pass& p = network.passes[i];
        int first = -1, end = 0;
        for (int layer : {p.main, p.pointwise[0], p.pointwise[1]}) {
            // A negative index marks a slot the pass does not use.
            if (layer < 0)
                continue;
            const LayerWeightPlacement& placement = layers[static_cast<std::size_t>(layer)];
            for (int base : {placement.weightBase, placement.biasBase})
                if (base >= 0) {
                    first = first < 0 ? base : std::min(first, base);
                    end = std::max(end, placement.end);
                }
        }
        // Rounded down to an allowed offset, and the size below counts the texels this adds. With
        // first 37, end 60 and alignment 16, the window starts at 32 and needs 28 texels, not 23.
        const int start = first < 0 ? 0 : first - first % alignmentTexels;
        windows.starts.push_back(start);
        windows.windowTexels = std::max(windows.windowTexels, end - start);
    }
    return windows;
}

}  // namespace fx::matte

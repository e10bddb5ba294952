// Each pass reads its weights through one window of the packed weights: every texel of every
// layer the pass takes weights from must lie inside it, at any alignment GL may ask for.
#include "matte/WeightPacking.h"

#include <gtest/gtest.h>

namespace {

using fx::matte::Network;

TEST(WeightWindowsTest, EveryPassFindsAllItsWeightsInsideItsAlignedWindow)
{
    const Network& network = fx::matte::personMatteNetwork();
    const fx::matte::PackedWeights packed = fx::matte::packWeights(network);
    // In texels of 16 bytes: 16, 64 and 256 bytes, the alignments drivers report.
    for (int alignment : {1, 4, 16}) {
        SCOPED_TRACE(alignment);
        const fx::matte::PassWeightWindows windows = fx::matte::passWeightWindows(network, packed.layers, alignment);
        ASSERT_EQ(windows.starts.size(), static_cast<size_t>(network.passCount));
        bool someWindowIsFull = false;
        for (int i = 0; i < network.passCount; ++i) {
            const fx::matte::Pass& p = network.passes[i];
            const int start = windows.starts[static_cast<size_t>(i)];
            EXPECT_EQ(start % alignment, 0) << "pass " << i;
            for (int layer : {p.main, p.pointwise[0], p.pointwise[1]}) {
                if (layer < 0)
                    continue;
                const fx::matte::LayerWeightPlacement& placement = packed.layers[static_cast<size_t>(layer)];
                for (int base : {placement.weightBase, placement.biasBase}) {
                    if (base < 0)
                        continue;
                    EXPECT_GE(base, start) << "pass " << i << ", layer " << layer;
                    EXPECT_LE(placement.end, start + windows.windowTexels) << "pass " << i << ", layer " << layer;
                    someWindowIsFull = someWindowIsFull || placement.end == start + windows.windowTexels;
                }
            }
        }
        // The window is no longer than the widest pass needs.
        EXPECT_TRUE(someWindowIsFull);
    }
}

}  // namespace

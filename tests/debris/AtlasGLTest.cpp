// The atlas shader against the reference: newborn tiles capture the square of side 2 × size
// around the birth point, all other tiles are carried over unchanged.
#include "AtlasReference.h"
#include "RenderHarness.h"
#include "RenderScenes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace debris_test {
namespace {

// The target is RGBA8 and llvmpipe rounds each bilinear sample of an RGBA8 texture to 8 bits
// as well: at most one step of 1/255 from the reference on either side.
constexpr double kAtlasTolerance = 1.01 / 255.0;

class AtlasGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!passContextReady(&error_)) return;
        pass_.create("debris/atlas.frag.glsl", &error_);
    }
    static void TearDownTestSuite() {
        if (pass_.created() && passContextReady(nullptr)) pass_.release();
    }
    void SetUp() override { ASSERT_TRUE(pass_.created()) << error_; }
    static ShaderPass pass_;
    static std::string error_;
};
ShaderPass AtlasGLTest::pass_;
std::string AtlasGLTest::error_;

// An effect image with detail at every scale: gradients across it and a 4-texel checker in
// blue, so a tile taken from a wrong place or at a wrong scale cannot match.
TexelImage detailedCanvas() {
    TexelImage image(kViewWidth, kViewHeight);
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x) {
            const float u = (x + 0.5f) / kViewWidth, v = (y + 0.5f) / kViewHeight;
            const float checker = ((x / 4 + y / 4) % 2) ? 0.8f : 0.2f;
            image.set(x, y, {unorm8(0.9f * u), unorm8(0.9f * v), unorm8(checker), 1.0f});
        }
    return image;
}

struct Birth {
    int index;
    float x, y, size;
    float spawned;
};

TEST_F(AtlasGLTest, NewbornTilesCaptureTheirBirthSquareAndOthersCarryOver) {
    const TexelImage canvas = detailedCanvas();
    const TexelImage previous = gradientAtlas();
    DebrisState written;
    const Birth births[] = {
        {0, 0.3f, 0.4f, 0.05f, 1.0f},    // bottom-left tile
        {13, 0.7f, 0.6f, 0.12f, 1.0f},   // a big square
        {50, 0.02f, 0.97f, 0.08f, 1.0f}, // reaching past the top-left corner: clamped at the edge
        {95, 0.55f, 0.2f, 0.01f, 1.0f},  // a tiny square: the tile is a magnification
        {14, 0.4f, 0.4f, 0.1f, 0.0f},    // alive but not newborn: carried over
        {60, 0.5f, 0.5f, 0.1f, 0.4f},    // below one half counts as not newborn
    };
    for (const Birth& b : births) {
        written.set(kS0, b.index, {b.x, b.y, 0.3f, -0.2f});
        written.set(kS2, b.index, {b.size, 3.0f, b.spawned, 1.0f});
    }

    PassImage got;
    std::string error;
    ASSERT_TRUE(gpuAtlas(pass_, canvas, previous, written, kViewAspect, &got, &error)) << error;

    int carried = 0, captured = 0, off = 0;
    for (int y = 0; y < kAtlasHeight; ++y)
        for (int x = 0; x < kAtlasWidth; ++x) {
            const Rgba want = atlasTexel(x, y, canvas, previous, written, kViewAspect);
            const float* g = got.at(x, y);
            const int i = (y / 32) * kAtlasColumns + x / 32;
            const bool newborn = written.get(kS2, i)[2] >= 0.5f;
            (newborn ? captured : carried) += 1;
            double worst = 0;
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(static_cast<double>(g[c]) - unorm8(want[c])));
            // A carried tile is read at its own texel centres: an exact copy (up to the last bit
            // of the 8-bit to float conversion of the read-back).
            const double allowed = newborn ? kAtlasTolerance : 1e-6;
            if (worst > allowed && ++off <= 8)
                ADD_FAILURE() << "atlas texel (" << x << ", " << y << ") of piece " << i << ": gpu (" << g[0] << ", " << g[1]
                              << ", " << g[2] << ", " << g[3] << "), reference (" << want[0] << ", " << want[1] << ", "
                              << want[2] << ", " << want[3] << ")";
        }
    EXPECT_EQ(off, 0) << "atlas texels off";
    EXPECT_EQ(captured, 4 * 32 * 32);
    EXPECT_EQ(carried, (96 - 4) * 32 * 32);
}

}  // namespace
}  // namespace debris_test

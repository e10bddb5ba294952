// Merging the mattes of the frame and its tiles (matte/MatteTiles) on a headless context, on
// hand-made mattes, against its CPU reference: the larger matte wherever a tile covers the frame,
// a tile that calls too much of itself a person left out.
#include "MatteGLTest.h"
#include "TileMergeReference.h"
#include "matte/MatteTiles.h"
#include "tools/hostlib/HostTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qp::test {
namespace {

constexpr int kWidth = 32, kHeight = 18;

std::vector<float> readRed(GLuint texture, int width, int height)
{
    std::vector<float> red;
    for (const std::array<float, 4>& t : readTexels(texture, width, height))
        red.push_back(t[0]);
    return red;
}

ReferenceTensor matteOf(const std::function<float(int, int)>& value)
{
    ReferenceTensor t = makeTensor({kHeight, kWidth, 1});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            t.at(y, x, 0) = value(x, y);
    return t;
}

using MatteTilesGLTest = MatteGLTest;

TEST_F(MatteTilesGLTest, TilesAddWhereTheyCoverTheFrameUnlessTheyCallTooMuchOfThemselvesAPerson)
{
    auto disc = [](float cx, float cy, float r) {
        return [=](int x, int y) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            return std::clamp(r - d, 0.0f, 1.0f);
        };
    };
    // The frame: one person on the left. Tiles: a small one of its own (top left), one that
    // marks all of itself (top right: left out), a gradient nowhere above one half (bottom
    // left), nothing (bottom right).
    const std::vector<ReferenceTensor> mattes
        = {matteOf(disc(6, 9, 3)), matteOf(disc(20, 6, 2.5f)), matteOf([](int, int) { return 1.0f; }),
            matteOf([](int x, int) { return 0.4f * x / kWidth; }), matteOf([](int, int) { return 0.0f; })};
    std::vector<float> stacked;
    for (const ReferenceTensor& m : mattes)
        for (float p : m.values)
            stacked.insert(stacked.end(), {p, 0.0f, 0.0f, 0.0f});

    const std::vector<fx::matte::PictureCrop> crops = fx::matte::frameAndTiles();
    ASSERT_EQ(crops.size(), mattes.size());
    std::vector<std::array<float, 4>> cropArrays;
    for (const fx::matte::PictureCrop& c : crops)
        cropArrays.push_back({c.left, c.top, c.right, c.bottom});

    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    fx::matte::MatteTiles tiles;
    ASSERT_TRUE(tiles.Create(kWidth, kHeight, crops));
    hostlib::HostTexture network;
    ASSERT_TRUE(network.createRGBA32F(kWidth, kHeight * static_cast<uint32_t>(mattes.size()), stacked.data()));
    tiles.Run(network.handle(), quad);

    const std::vector<float> shares = readRed(tiles.SharesTexture(), 1, static_cast<int>(mattes.size()));
    EXPECT_GT(shares[2], fx::matte::kMaxTileShare) << "the tile that marks most of itself";
    EXPECT_LT(shares[1], fx::matte::kMaxTileShare);

    // Half floats hold the merged matte: 11 significant bits.
    const std::vector<float> ours = readRed(tiles.MatteTexture(), kWidth, kHeight);
    const ReferenceTensor expected
        = mergeTileMattes(mattes, cropArrays, fx::matte::kMaxTileShare, fx::matte::kTileFloor);
    float worst = 0.0f;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::fabs(ours[i] - expected.values[i]));
    EXPECT_LE(worst, 1.0f / 1024.0f);
    // The gate matters here: with every tile let in, the top right one would mark its corner.
    const ReferenceTensor ungated = mergeTileMattes(mattes, cropArrays, 1.0f, fx::matte::kTileFloor);
    EXPECT_GT(ungated.at(2, kWidth - 2, 0), 0.9f);
    EXPECT_LT(ours[static_cast<size_t>(2) * kWidth + kWidth - 2], 0.1f);
    // And the top left tile's person, off the frame's own matte, is in.
    EXPECT_GT(ours[static_cast<size_t>(3) * kWidth + 12], 0.5f);
    EXPECT_LT(mattes[0].at(3, 12, 0), 0.1f);

    network.release();
    tiles.Release();
    quad.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace qp::test

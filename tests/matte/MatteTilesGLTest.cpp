// Merging the mattes of the frame and its tiles (matte/MatteTiles) on a headless context, on
// hand-made mattes, against its CPU reference: the frame's matte, and the largest of the tiles'
// wherever one covers the frame, a tile that calls too much of itself a person left out.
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

ReferenceTensor matteOf(const std::function<float(int, int)>& value)
{
    ReferenceTensor t = makeTensor({kHeight, kWidth, 1});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            t.at(y, x, 0) = value(x, y);
    return t;
}

// The frame, then 3 × 3 tiles, each a third of the frame and a quarter of that more each way,
// spread from corner to corner: crops that overlap.
constexpr int kTileColumns = 3, kTileRows = 3;
std::vector<fx::matte::PictureCrop> frameAndTiles()
{
    std::vector<fx::matte::PictureCrop> crops = {fx::matte::PictureCrop{}};
    const float size = 1.25f / 3.0f;
    for (int j = 0; j < kTileRows; ++j)
        for (int i = 0; i < kTileColumns; ++i) {
            const float left = (1.0f - size) * static_cast<float>(i) / (kTileColumns - 1);
            const float top = (1.0f - size) * static_cast<float>(j) / (kTileRows - 1);
            crops.push_back({left, top, left + size, top + size});
        }
    return crops;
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
    // The tiles, a crop shorter than kConfirmingCropFrom on the first tile's own person, and an
    // empty crop last (it covers no point) whose matte marks someone.
    std::vector<fx::matte::PictureCrop> crops = frameAndTiles();
    ASSERT_GE(crops.size(), 5u);
    const float smallSize = fx::matte::kConfirmingCropFrom * 0.8f;
    const fx::matte::PictureCrop onTilePerson{0.12f, 0.02f, 0.12f + smallSize, 0.02f + smallSize};
    crops.push_back(onTilePerson);
    const size_t smallCrop = crops.size() - 1;
    crops.push_back({0.0f, 0.0f, 0.0f, 0.0f});
    // The frame: one person on the left. Tiles: the first (top left) a small person of its own,
    // the second one that marks all of itself (left out), the third a gradient nowhere above
    // one half, the rest nothing.
    constexpr float kTilePersonX = 20.0f, kTilePersonY = 6.0f;
    std::vector<ReferenceTensor> mattes = {matteOf(disc(6, 9, 3)), matteOf(disc(kTilePersonX, kTilePersonY, 2.5f)),
        matteOf([](int, int) { return 1.0f; }), matteOf([](int x, int) { return 0.4f * x / kWidth; })};
    while (mattes.size() < crops.size() - 1)
        mattes.push_back(matteOf([](int, int) { return 0.0f; }));
    // The tile below the first (the same columns) sees a second person of the first tile too,
    // where the two overlap: there both count.
    const fx::matte::PictureCrop& first = crops[1];
    const fx::matte::PictureCrop& below = crops[1 + kTileColumns];
    const float overlapY = (below.top + first.bottom) / 2;
    const float inFirstY = (overlapY - first.top) / (first.bottom - first.top) * kHeight;
    const float inBelowY = (overlapY - below.top) / (below.bottom - below.top) * kHeight;
    constexpr float kSharedX = 8.0f;
    mattes[1] = matteOf([&](int x, int y) {
        return std::max(disc(kTilePersonX, kTilePersonY, 2.5f)(x, y), disc(kSharedX, inFirstY, 2.5f)(x, y));
    });
    mattes[1 + kTileColumns] = matteOf(disc(kSharedX, inBelowY, 2.5f));
    // The small crop sees the first tile's person where the tile does, and one of its own.
    const float personU = first.left + (kTilePersonX / kWidth) * (first.right - first.left);
    const float personV = first.top + (kTilePersonY / kHeight) * (first.bottom - first.top);
    constexpr float kSmallOwnX = 4.0f, kSmallOwnY = 13.0f;
    mattes[smallCrop] = matteOf([&](int x, int y) {
        return std::max(disc((personU - onTilePerson.left) / smallSize * kWidth,
                            (personV - onTilePerson.top) / smallSize * kHeight, 4.0f)(x, y),
            disc(kSmallOwnX, kSmallOwnY, 2.5f)(x, y));
    });
    mattes.push_back(matteOf(disc(kWidth / 2.0f, kHeight / 2.0f, 4.0f)));
    std::vector<float> stacked;
    for (const ReferenceTensor& m : mattes)
        for (float p : m.values)
            stacked.insert(stacked.end(), {p, 0.0f, 0.0f, 0.0f});
    std::vector<std::array<float, 4>> cropArrays;
    for (const fx::matte::PictureCrop& c : crops)
        cropArrays.push_back({c.left, c.top, c.right, c.bottom});

    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    fx::matte::MatteTiles tiles;
    ASSERT_TRUE(tiles.Create(kWidth, kHeight, static_cast<int>(crops.size())));
    hostlib::HostTexture network, cropsTexture;
    ASSERT_TRUE(network.createRGBA32F(kWidth, kHeight * static_cast<uint32_t>(mattes.size()), stacked.data()));
    ASSERT_TRUE(cropsTexture.createRGBA32F(1, static_cast<uint32_t>(crops.size()), &crops[0].left));
    tiles.Run(network.handle(), cropsTexture.handle(), quad);

    const std::vector<std::array<float, 4>> shares = readTexels(tiles.SharesTexture(), 1, static_cast<int>(mattes.size()));
    EXPECT_GT(shares[2][0], fx::matte::kMaxTileShare) << "the tile that marks most of itself";
    EXPECT_LT(shares[1][0], fx::matte::kMaxTileShare);

    // Half floats hold the merged mattes: 11 significant bits.
    const std::vector<std::array<float, 4>> ours = readTexels(tiles.MatteTexture(), kWidth, kHeight);
    const ReferenceTensor expected
        = mergeTileMattes(mattes, cropArrays, fx::matte::kMaxTileShare, fx::matte::kTileFloor, fx::matte::kConfirmingCropFrom);
    float worst = 0.0f;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::fabs(ours[i][c] - expected.values[i * 4 + c]));
    EXPECT_LE(worst, 1.0f / 1024.0f);

    // The frame's texel at a point of a tile's grid.
    auto frameTexel = [&](size_t tile, float x, float y) {
        const fx::matte::PictureCrop& c = crops[tile];
        const int fx = static_cast<int>((c.left + (x + 0.5f) / kWidth * (c.right - c.left)) * kWidth);
        const int fy = static_cast<int>((c.top + (y + 0.5f) / kHeight * (c.bottom - c.top)) * kHeight);
        return static_cast<size_t>(fy) * kWidth + fx;
    };
    // The gate matters here: with every tile let in, the second would mark its middle.
    const ReferenceTensor ungated = mergeTileMattes(mattes, cropArrays, 1.0f, fx::matte::kTileFloor, fx::matte::kConfirmingCropFrom);
    const size_t middleOfSecond = frameTexel(2, kWidth / 2.0f, kHeight / 2.0f);
    EXPECT_GT(ungated.values[middleOfSecond * 4 + 1], 0.9f);
    EXPECT_LT(ours[middleOfSecond][1], 0.1f);
    // The first tile's person, off the frame's own matte, is in the tiles' matte.
    const size_t tilePerson = frameTexel(1, kTilePersonX, kTilePersonY);
    EXPECT_GT(ours[tilePerson][1], 0.5f);
    EXPECT_LT(ours[tilePerson][0], 0.1f);
    // The frame's own person is in the frame's matte, not the tiles'.
    EXPECT_GT(ours[static_cast<size_t>(9) * kWidth + 6][0], 0.9f);
    EXPECT_LT(ours[static_cast<size_t>(9) * kWidth + 6][1], 0.1f);

    // Where two crops overlap on a person both count; elsewhere only one. The tall crops'
    // largest (a) leaves out the small crop: its own person is in the crops' largest alone.
    const size_t shared = frameTexel(1, kSharedX, inFirstY);
    EXPECT_GT(ours[shared][2], 0.5f);
    EXPECT_GT(ours[tilePerson][2], 0.5f) << "the small crop agrees with the first tile";
    EXPECT_GT(ours[tilePerson][3], 0.5f) << "the first tile is tall";
    const size_t smallOwn = frameTexel(smallCrop, kSmallOwnX, kSmallOwnY);
    EXPECT_GT(ours[smallOwn][1], 0.5f);
    EXPECT_LT(ours[smallOwn][3], 0.1f);

    network.release();
    cropsTexture.release();
    tiles.Release();
    quad.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace qp::test

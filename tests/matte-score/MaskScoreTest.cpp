// The matte score's counting and its reduction to the field, on small hand-made masks.
#include "MaskScore.h"
#include "MatteSteadiness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qpmatte::areaMean;
using qpmatte::countMasks;
using qpmatte::MaskCounts;

TEST(MaskScoreTest, CountsAtOneHalfAndPoolsFrames)
{
    // matte:  found, found, missed, none, found at exactly 0.5
    // truth:  yes,   no,    yes,    no,   yes
    const MaskCounts first = countMasks({0.9f, 0.6f, 0.49f, 0.0f, 0.5f}, {1.0f, 0.2f, 0.7f, 0.0f, 0.5f});
    EXPECT_EQ(first.truePositive, 2u);
    EXPECT_EQ(first.falsePositive, 1u);
    EXPECT_EQ(first.falseNegative, 1u);
    EXPECT_EQ(first.pixels, 5u);

    MaskCounts pooled = first;
    pooled.add(countMasks({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}));  // a frame where nothing is found
    EXPECT_EQ(pooled.falseNegative, 3u);
    EXPECT_DOUBLE_EQ(pooled.recall(), 2.0 / 5.0);
    EXPECT_DOUBLE_EQ(pooled.precision(), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(pooled.iou(), 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(pooled.truthShare(), 5.0 / 8.0);
}

TEST(MaskScoreTest, RatiosOfNothingAreNotNumbers)
{
    const MaskCounts empty = countMasks({0.0f, 0.0f}, {0.0f, 0.0f});
    EXPECT_TRUE(std::isnan(empty.recall()));
    EXPECT_TRUE(std::isnan(empty.precision()));
    EXPECT_TRUE(std::isnan(empty.iou()));
    EXPECT_DOUBLE_EQ(empty.truthShare(), 0.0);
    // Subject in the truth only: nothing found, so precision has nothing to divide by.
    const MaskCounts missed = countMasks({0.0f}, {1.0f});
    EXPECT_DOUBLE_EQ(missed.recall(), 0.0);
    EXPECT_TRUE(std::isnan(missed.precision()));
    EXPECT_DOUBLE_EQ(missed.iou(), 0.0);
    EXPECT_EQ(qpmatte::formatShare(missed.precision()), "–") << "as the tables print it";
    EXPECT_EQ(qpmatte::formatShare(2.0 / 3.0), "0.667");
}

TEST(MaskScoreTest, AreaMeansWeighPartlyCoveredPixelsByTheirShare)
{
    struct Case {
        const char* what;
        std::vector<float> image;
        uint32_t width, height, targetWidth, targetHeight;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"same size", {0.1f, 0.2f, 0.3f, 0.4f}, 2, 2, 2, 2, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"halved each way", {0, 1, 1, 1, 0, 0, 0, 1}, 4, 2, 2, 1, {0.25f, 0.75f}},
        // Three columns into two: each target column takes one and a half source columns.
        {"three into two", {0.0f, 1.0f, 0.0f}, 3, 1, 2, 1, {1.0f / 3.0f, 1.0f / 3.0f}},
        {"two into three", {0.0f, 1.0f}, 2, 1, 3, 1, {0.0f, 0.5f, 1.0f}},
        {"rows kept in order", {1, 1, 0, 0, 0, 0, 0, 0}, 2, 4, 1, 2, {0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> actual = areaMean(c.image, c.width, c.height, c.targetWidth, c.targetHeight);
        ASSERT_EQ(actual.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], c.expected[i], 1e-6) << c.what << " at " << i;
    }
    EXPECT_TRUE(areaMean({1.0f}, 2, 2, 1, 1).empty()) << "an image shorter than its size";
}

TEST(MaskScoreTest, FieldsKeepThePicturesShape)
{
    EXPECT_EQ(qpmatte::fieldHeightFor(768, 576), 360u);
    EXPECT_EQ(qpmatte::fieldHeightFor(1920, 1080), 270u);
    EXPECT_EQ(qpmatte::fieldHeightFor(4000, 10), 16u) << "at least 16 high";
}

// Flicker counts only pixels whose picture held still and whose matte is near in either frame.
TEST(MatteSteadinessTest, FlickerIsTheMattesChangeWhereThePictureHeldStill)
{
    auto pixel = [](uint8_t r, uint8_t g, uint8_t b) { return std::vector<uint8_t>{r, g, b, 255}; };
    auto join = [](std::initializer_list<std::vector<uint8_t>> pixels) {
        std::vector<uint8_t> all;
        for (const std::vector<uint8_t>& p : pixels)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // still, matte 0.2 → 0.5 | blue moved by four levels | still, matte never near | still, up 3 levels
    const std::vector<uint8_t> before = join({pixel(10, 10, 10), pixel(10, 10, 10), pixel(90, 90, 90), pixel(7, 7, 7)});
    const std::vector<uint8_t> after = join({pixel(10, 10, 10), pixel(10, 10, 14), pixel(90, 90, 90), pixel(10, 7, 7)});
    const qpmatte::MeanSum flicker = qpmatte::matteFlicker({0.5f, 0.9f, 0.1f, 0.4f}, {0.2f, 0.0f, 0.05f, 0.3f}, after, before);
    EXPECT_EQ(flicker.count, 2u);
    EXPECT_NEAR(flicker.mean(), (0.3 + 0.1) / 2, 1e-6);
    EXPECT_TRUE(std::isnan(qpmatte::MeanSum{}.mean())) << "nothing counted";
}

// The gradient is taken on the matte's inner contour only, away from the picture's border.
TEST(MatteSteadinessTest, EdgeGradientIsThePicturesGradientAlongTheMattesContour)
{
    // 5 × 3, grey levels by column 0, 0, 100, 200, 200; the matte covers columns 0 to 2.
    const uint32_t w = 5, h = 3;
    const uint8_t levels[] = {0, 0, 100, 200, 200};
    std::vector<uint8_t> picture;
    std::vector<float> matte;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            picture.insert(picture.end(), {levels[x], levels[x], levels[x], 255});
            matte.push_back(x <= 2 ? 1.0f : 0.0f);
        }
    const qpmatte::MeanSum onEdge = qpmatte::edgeGradient(matte, picture, w, h);
    EXPECT_EQ(onEdge.count, 1u) << "(2, 1): the only contour pixel off the border";
    EXPECT_NEAR(onEdge.mean(), 0.5 * 200.0 / 255.0, 1e-6);

    // The same matte one column further left sits beside the step: a weaker gradient.
    for (uint32_t y = 0; y < h; ++y)
        matte[y * w + 2] = 0.0f;
    EXPECT_NEAR(qpmatte::edgeGradient(matte, picture, w, h).mean(), 0.5 * 100.0 / 255.0, 1e-6);
}

}  // namespace

// The matte score's counting and its reduction to the field, on small hand-made masks.
#include "MaskScore.h"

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

}  // namespace

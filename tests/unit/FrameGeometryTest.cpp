// Sizes the frame driver derives from the host viewport: the field height, the render scale,
// the render size and the big-frame switch.
#include "pipeline/FrameGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FieldHeightCase {
    int width, height;
    int fieldHeight;
};

TEST(FrameGeometry, FieldHeightKeepsTheViewportAspectAtWidth480)
{
    const FieldHeightCase cases[] = {
        {1920, 1080, 270},
        {1280, 720, 270},  // same aspect, same fields
        {1440, 1080, 360},
        {1080, 1920, 853},  // 853.33
        {4000, 100, 16},  // 12 is raised to the minimum
        {0, 0, 480},  // an empty viewport counts as 1 × 1
        {-5, 10, 4800},  // so does a negative width
        {320, 11, 17},  // 16.5: halves round away from zero
        {960, 41, 21},  // 20.5
        {480, 32, 32},
    };
    for (const FieldHeightCase& c : cases)
        EXPECT_EQ(fx::fieldHeight(c.width, c.height), c.fieldHeight) << c.width << " x " << c.height;
    EXPECT_EQ(fx::kFieldWidth, 480);
}

constexpr float kAuto = 0, kFull = 1, kThreeQuarters = 2, kHalf = 3;

struct RenderScaleCase {
    float option;
    int width, height;
    float scale;
};

TEST(FrameGeometry, RenderScaleFollowsTheOptionAndAutoLimitsLargeOutputs)
{
    const RenderScaleCase cases[] = {
        {kAuto, 3840, 2160, 1.0f},
        {kAuto, 5120, 2880, 0.75f},  // r = 0.75 is below 0.92
        {kAuto, 4096, 2304, 1.0f},  // r ≈ 0.94 is not
        {kAuto, 1920, 1080, 1.0f},  // r = 2: never enlarged
        {kAuto, 0, 0, 1.0f},
        {kAuto, 1, 1, 1.0f},
        {kFull, 5120, 2880, 1.0f},
        {kThreeQuarters, 64, 48, 0.75f},
        {kHalf, 20, 20, 0.5f},
        {2.6f, 100, 100, 0.5f},  // the option index is rounded
        {0.4f, 5120, 2880, 0.75f},
    };
    for (const RenderScaleCase& c : cases)
        EXPECT_FLOAT_EQ(fx::renderScale(c.option, c.width, c.height), c.scale)
            << "option " << c.option << " on " << c.width << " x " << c.height;

    // Just under the 0.92 threshold Auto takes r itself.
    const double r = std::sqrt(3840.0 * 2160.0 / (4200.0 * 2400.0));
    ASSERT_LT(r, 0.92);
    EXPECT_FLOAT_EQ(fx::renderScale(kAuto, 4200, 2400), float(r));
}

struct RenderSizeCase {
    int width, height;
    float scale;
    int renderWidth, renderHeight;
};

TEST(FrameGeometry, RenderSizeRoundsAndKeepsAtLeast16PerAxis)
{
    const RenderSizeCase cases[] = {
        {20, 20, 0.5f, 16, 16},
        {5120, 2880, 0.75f, 3840, 2160},
        {101, 64, 0.5f, 51, 32},  // 50.5 rounds up
        {64, 10, 1.0f, 64, 16},
        {0, 0, 1.0f, 16, 16},
    };
    for (const RenderSizeCase& c : cases) {
        const fx::RenderSize size = fx::renderSize(c.width, c.height, c.scale);
        EXPECT_EQ(size.width, c.renderWidth) << c.width << " x " << c.height << " at " << c.scale;
        EXPECT_EQ(size.height, c.renderHeight) << c.width << " x " << c.height << " at " << c.scale;
    }
}

TEST(FrameGeometry, BigFrameIsAboveFourMillionPixelsWithGenericInertia)
{
    EXPECT_TRUE(fx::isBigFrame(true, {2560, 1600}));  // 4,096,000
    EXPECT_FALSE(fx::isBigFrame(true, {2560, 1440}));  // 3,686,400
    EXPECT_FALSE(fx::isBigFrame(true, {2000, 2000}));  // exactly 4,000,000
    EXPECT_FALSE(fx::isBigFrame(false, {3840, 2160}));
    EXPECT_TRUE(fx::isBigFrame(true, {65536, 65536}));  // no overflow of the product
}

}  // namespace

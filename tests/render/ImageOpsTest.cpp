// Straight to premultiplied alpha and back, for every colour and alpha value of 8 bits.
#include "ImageOps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qprender {
namespace {

TEST(ImageOps, PremultiplyRoundsColourTimesAlpha)
{
    std::vector<uint8_t> pixels;
    for (int c = 0; c < 256; ++c)
        for (int a = 0; a < 256; ++a)
            pixels.insert(pixels.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(a)});
    const std::vector<uint8_t> straight = pixels;
    premultiply(pixels);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const double a = straight[i + 3];
        for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ(pixels[i + k], std::lround(straight[i + k] * a / 255.0)) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 3], straight[i + 3]);
    }
}

TEST(ImageOps, UnpremultiplyUndoesPremultiplyWithinTheStepOfEightBits)
{
    // Premultiplied colour is off by at most half a step, which the division scales by 255 / a.
    for (int a = 1; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            std::vector<uint8_t> pixel = {uint8_t(c), uint8_t(255 - c), 0, uint8_t(a)};
            premultiply(pixel);
            unpremultiply(pixel);
            const double bound = 0.5 * 255.0 / a + 0.5;
            ASSERT_LE(std::abs(pixel[0] - c), bound) << "c " << c << " a " << a;
            ASSERT_LE(std::abs(pixel[1] - (255 - c)), bound) << "c " << c << " a " << a;
            ASSERT_EQ(pixel[2], 0);
            ASSERT_EQ(pixel[3], a);
            if (a == 255) {
                ASSERT_EQ(pixel[0], c);
            }
        }
    }
}

TEST(ImageOps, AlphaZeroBecomesBlackAndColourAboveAlphaIsLimited)
{
    // Transparent pixels with colour (which premultiplied data should not have) come out black;
    // colour above alpha saturates at 255 rather than wrapping.
    std::vector<uint8_t> pixels = {200, 10, 5, 0, 0, 0, 0, 0, 100, 50, 0, 50};
    unpremultiply(pixels);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 50}));
}

TEST(ImageOps, FlipRowsSwapsTopAndBottom)
{
    // 2 x 3 picture; each pixel holds its row in every byte.
    std::vector<uint8_t> pixels;
    for (uint8_t row = 0; row < 3; ++row)
        for (int i = 0; i < 2 * 4; ++i)
            pixels.push_back(row);
    flipRows(pixels, 2, 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], 2 - i / 8) << i;
}

TEST(ImageOps, PremultipliedOverBlackKeepsColourAndDropsAlpha)
{
    const std::vector<uint8_t> rgba = {10, 20, 30, 40, 0, 0, 0, 0, 255, 128, 1, 255};
    EXPECT_EQ(premultipliedOverBlack(rgba), (std::vector<uint8_t>{10, 20, 30, 0, 0, 0, 255, 128, 1}));
}

}  // namespace
}  // namespace qprender

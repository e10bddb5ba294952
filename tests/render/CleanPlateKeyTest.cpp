// The preview key on a tiny synthetic clip: a static background with a square moving across it.
// The median of the frames is the background, and a frame's key is 1 on the square, 0 elsewhere.
#include "CleanPlateKey.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace qprender {
namespace {

// The square moves 2 pixels a frame, so in the last frame it covers columns 16 to 19 of 24 and in
// every frame rows 6 to 9 of 16. It never leaves the picture; a change to one of these values must
// keep it so.
constexpr uint32_t kWidth = 24, kHeight = 16, kFrames = 9, kSide = 4, kSquareTop = 6;

// Four bytes a pixel, row after row. The pointer leads into the image's own buffer and is valid
// until that buffer is reallocated.
uint8_t* pixelAt(RgbaImage& image, uint32_t x, uint32_t y) { return &image.pixels[(y * image.width + x) * 4]; }

RgbaImage background()
{
    RgbaImage image{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight * 4)};
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = pixelAt(image, x, y);
            // At most 10 * 23 = 230, and green below at most 15 * 15 = 225, so neither wraps in a
            // byte. Each pixel has its own pair of red and green, so a shifted plate would not
            // compare equal.
            p[0] = uint8_t(10 * x);
            p[1] = uint8_t(15 * y);
            p[2] = 128;
            p[3] = 255;
        }
    return image;
}

uint32_t squareLeft(uint32_t frame) { return 2 * frame; }

// Used both to draw the square and to say what the key should be, with the right and lower edges
// excluded.
bool onSquare(uint32_t frame, uint32_t x, uint32_t y)
{
    return x >= squareLeft(frame) && x < squareLeft(frame) + kSide && y >= kSquareTop && y < kSquareTop + kSide;
}

// Every pixel is under the square in at most 2 of the 9 frames, so it is background in most.
RgbaImage clipFrame(uint32_t frame)
{
    RgbaImage image = background();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (onSquare(frame, x, y)) {
                uint8_t* p = pixelAt(image, x, y);
                // Against the background's blue of 128 the square differs by 127 at every pixel,
                // whatever red and green are there, so the key has a clear difference everywhere.
                p[0] = 255;
                p[1] = 0;
                p[2] = 255;
            }
    return image;
}

std::vector<RgbaImage> clip()
{
    std::vector<RgbaImage> frames;
    for (uint32_t f = 0; f < kFrames; ++f)
        frames.push_back(clipFrame(f));
    return frames;
}

TEST(CleanPlateKey, MedianOfTheClipIsTheBackground)
{
    const RgbaImage plate = medianPlate(clip());
    ASSERT_EQ(plate.width, kWidth);
    ASSERT_EQ(plate.height, kHeight);
    // With nine frames the median is the fifth value in order. At least seven of them are
    // background at each pixel, so the square cannot reach it. Alpha is compared too.
    EXPECT_EQ(plate.pixels, background().pixels);
}

TEST(CleanPlateKey, MedianRefusesFramesOfDifferentSizes)
{
    std::vector<RgbaImage> frames = clip();
    // The buffer fits its own size, 2 * 2 * 4 = 16 bytes, so the mismatch with the other frames is
    // the only reason to refuse. A refusal shows as a plate without pixels.
    frames[3] = RgbaImage{2, 2, std::vector<uint8_t>(16)};
    EXPECT_TRUE(medianPlate(frames).pixels.empty());
}

class CleanPlateKeyCleanup : public ::testing::TestWithParam<uint32_t> { };

// Runs with the cleanup off (radius 0) and on (radius 1). With it on, the square must come back
// whole, corners included, and in frame 0 it also touches the left border of the picture.
TEST_P(CleanPlateKeyCleanup, KeyIsOneOnTheSquareAndZeroElsewhere)
{
    const RgbaImage plate = medianPlate(clip());
    KeySettings settings;
    settings.cleanupRadius = GetParam();
    for (uint32_t f = 0; f < kFrames; ++f) {
        const std::vector<float> matte = cleanPlateMatte(clipFrame(f), plate, settings);
        ASSERT_EQ(matte.size(), kWidth * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ASSERT_FLOAT_EQ(matte[y * kWidth + x], onSquare(f, x, y) ? 1.0f : 0.0f)
                    << "frame " << f << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Radius, CleanPlateKeyCleanup, ::testing::Values(0u, 1u));

TEST(CleanPlateKey, CleanupRemovesASpeckButKeepsTheSquare)
{
    const RgbaImage plate = medianPlate(clip());
    RgbaImage frame = clipFrame(4);
    // Far from the square, which covers columns 8 to 11 and rows 6 to 9 in frame 4. The background
    // here is 200, 30, 128, so the green pixel is a clear difference.
    uint8_t* speck = pixelAt(frame, 20, 2);
    speck[0] = 0;
    speck[1] = 255;
    speck[2] = 0;
    KeySettings settings;
    settings.cleanupRadius = 0;
    // Without cleanup the speck is keyed like the square. This shows that the zero below comes
    // from the cleanup and not from the threshold.
    EXPECT_FLOAT_EQ(cleanPlateMatte(frame, plate, settings)[2 * kWidth + 20], 1.0f);
    settings.cleanupRadius = 1;
    const std::vector<float> cleaned = cleanPlateMatte(frame, plate, settings);
    EXPECT_FLOAT_EQ(cleaned[2 * kWidth + 20], 0.0f);
    EXPECT_FLOAT_EQ(cleaned[(kSquareTop + 1) * kWidth + squareLeft(4) + 1], 1.0f);
}

TEST(CleanPlateKey, KeyIsSmoothstepOfTheColourDistance)
{
    // One-pixel plate and frames that differ from it in red only: distance = difference / 255.
    const RgbaImage plate{1, 1, {100, 100, 100, 255}};
    KeySettings settings;
    settings.threshold = 30.0f / 255.0f;
    settings.softness = 20.0f / 255.0f;  // edges at 20 / 255 and 40 / 255
    settings.cleanupRadius = 0;
    const auto keyAt = [&](int redDifference) {
        // 100 plus each difference used below lies between 65 and 200, so the cast to a byte does
        // not wrap.
        return cleanPlateMatte(RgbaImage{1, 1, {uint8_t(100 + redDifference), 100, 100, 255}}, plate, settings)[0];
    };
    const auto smoothstep = [](double t) { return t * t * (3.0 - 2.0 * t); };
    EXPECT_NEAR(keyAt(0), 0.0, 1e-6);
    EXPECT_NEAR(keyAt(20), 0.0, 1e-5);
    // t = (25 - 20) / (40 - 20) = 0.25, and smoothstep gives 0.0625 * 2.5 = 0.15625.
    EXPECT_NEAR(keyAt(25), smoothstep(0.25), 1e-5);
    EXPECT_NEAR(keyAt(30), 0.5, 1e-5);
    // A darker red counts as much as a brighter one: 35 gives t = 0.75 and a key of 0.84375.
    EXPECT_NEAR(keyAt(-35), smoothstep(0.75), 1e-5);
    EXPECT_NEAR(keyAt(40), 1.0, 1e-5);
    EXPECT_NEAR(keyAt(100), 1.0, 1e-6);
}

TEST(CleanPlateKey, ApplyingTheKeyScalesTheFramesOwnAlpha)
{
    const RgbaImage plate = medianPlate(clip());
    RgbaImage frame = clipFrame(2);
    // Starts at byte 3 and steps by 4, so only alpha changes. Half-transparent input tells scaling
    // from overwriting: a key of 1 must leave 128, not set 255.
    for (size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 128;
    applyCleanPlateKey(frame, plate, KeySettings{});
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixelAt(frame, x, y)[3], onSquare(2, x, y) ? 128 : 0) << x << "," << y;
}

struct SampleCase {
    uint64_t frameCount;
    uint32_t samples;
    std::vector<uint64_t> indices;
};

// Test names and listings show the case, not its bytes.
void PrintTo(const SampleCase& c, std::ostream* out)
{
    *out << test::caseName(0, std::to_string(c.frameCount) + " frames " + std::to_string(c.samples) + " samples")
                .substr(2);
}

class EvenSamples : public ::testing::TestWithParam<SampleCase> { };

// The samples include the first and last frame: for 10 frames and 3 samples the positions are 0,
// 4.5 and 9, and 4.5 is rounded up to 5. A single sample takes the middle, and asking for more
// samples than frames gives each frame once.
TEST_P(EvenSamples, SpreadOverTheWholeClip)
{
    EXPECT_EQ(evenSampleIndices(GetParam().frameCount, GetParam().samples), GetParam().indices);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, EvenSamples,
    ::testing::Values(
        SampleCase{10, 3, {0, 5, 9}},                // the ends included
        SampleCase{5, 31, {0, 1, 2, 3, 4}},          // a short clip: all its frames
        SampleCase{100, 1, {50}},
        SampleCase{7, 7, {0, 1, 2, 3, 4, 5, 6}},
        SampleCase{0, 31, {}}),
    [](const auto& c) {
        return test::caseName(c.index, std::to_string(c.param.frameCount) + " frames " +
                                           std::to_string(c.param.samples) + " samples");
    });
// clang-format on

TEST(EvenSamples, DistinctAscendingAndEvenlySpacedForALongClip)
{
    const std::vector<uint64_t> indices = evenSampleIndices(795, 31);
    ASSERT_EQ(indices.size(), 31u);
    EXPECT_EQ(indices.front(), 0u);
    EXPECT_EQ(indices.back(), 794u);
    for (size_t i = 1; i < indices.size(); ++i) {
        EXPECT_GT(indices[i], indices[i - 1]);
        // The ideal step is 794 / 30, about 26.47, so rounded indices lie 26 or 27 apart. The
        // subtraction is unsigned: a descending pair would wrap to a huge value and fail here as
        // well.
        EXPECT_NEAR(static_cast<double>(indices[i] - indices[i - 1]), 794.0 / 30.0, 1.0);
    }
}

}  // namespace
}  // namespace qprender

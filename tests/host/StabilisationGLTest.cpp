// The stab stage read back from the GPU: when it runs (and so which input the mask pass reads),
// the stabilised alpha and colour, the stabilised input's size, and the motion reveal, each held
// against the CPU reference frame by frame with the GPU's previous state as history.
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/StabilisationReference.h"
#include "tests/host/WholeOutputProbe.h"
#include "tests/unit/ScopedEnvironmentVariable.h"

#include <cmath>
#include <functional>

namespace {

using maskref::Texture;
using qptest::FieldProbeGLTest;
namespace param = qptest::param;

constexpr uint32_t kMotionMode = 8;  // 0 "No Motion", 1 "Motion"
constexpr uint32_t kMotionSens = 10;
constexpr uint32_t kMotionDecay = 11;

constexpr uint32_t kOutputWidth = 480;
constexpr uint32_t kOutputHeight = 32;
constexpr int kFieldHeight = 32;
constexpr double kFirstHostTime = 50.0;
constexpr double kFrameSeconds = 1.0 / 60.0;

// A small input, four regions of 16 columns side by side, each with its own history.
constexpr uint32_t kInputWidth = 64;
constexpr uint32_t kInputHeight = 16;
constexpr int kRegionWidth = 16;

uint8_t toByte(double value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// Premultiplied bytes of a straight colour under an alpha.
std::array<uint8_t, 4> premultiplied(std::array<double, 3> straight, double alpha)
{
    return {toByte(straight[0] * alpha), toByte(straight[1] * alpha), toByte(straight[2] * alpha), toByte(alpha)};
}

using RegionPixel = std::function<std::array<uint8_t, 4>(int region, int frame)>;

std::vector<uint8_t> regions(const RegionPixel& pixel, int frame)
{
    return qptest::makeImage(kInputWidth, kInputHeight,
                             [&](uint32_t x, uint32_t) { return pixel(int(x) / kRegionWidth, frame); });
}

// The centre pixel of a region in an input-sized texture.
const maskref::Rgba& regionCentre(const Texture& texture, int region)
{
    return texture.at(region * kRegionWidth + kRegionWidth / 2, int(kInputHeight) / 2);
}

class StabStageTest : public FieldProbeGLTest {
protected:
    std::unique_ptr<hostlib::PluginInstance> instance(const std::vector<std::pair<uint32_t, float>>& settings)
    {
        auto made = instantiateProbed(kOutputWidth, kOutputHeight);
        if (made)
            for (const auto& [index, value] : settings)
                qptest::setParam(*made, index, value);
        return made;
    }
};

// ---------------------------------------------------------------- when the stage runs

// One grey, everywhere, whose alpha blips by 0.08 for one frame and then drops by half.
constexpr double kGrey = 0.6;
const uint8_t kAlphas[] = {255, 255, 255, 235, 255, 128};
constexpr int kBlipFrame = 3;
constexpr int kStepFrame = 5;

struct ScopeCase {
    const char* name;
    float scope;  // 0 "Full Frame", 1 "Person"
    float motionMode;
    float edgeSmooth;
    bool smoothed;  // the mask pass reads an alpha smoothed over time
};

// Mask target A holds this frame's mask before the field's own smoothing: its a channel is the
// premultiplied luminance of whatever input the mask pass read.
TEST_F(StabStageTest, TheMaskPassReadsTheStabilisedInputOnlyWhenTheStageRuns)
{
    const ScopeCase cases[] = {
        {"Full Frame, No Motion: no stab stage", 0, 0, 0.8f, false},
        {"Person, Edge_Smooth 0: no stab stage", 1, 0, 0.0f, false},
        {"Person, Edge_Smooth 0.8: stabilised", 1, 0, 0.8f, true},
        {"Full Frame, Motion: the stage runs for the reveal and smooths", 0, 1, 0.8f, true},
        {"Full Frame, Motion, Edge_Smooth 0: the stage runs and keeps the input", 0, 1, 0.0f, false},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto plugin = instance({{param::kScope, c.scope}, {kMotionMode, c.motionMode}, {param::kEdgeSmooth, c.edgeSmooth}});
        ASSERT_TRUE(plugin);
        hostlib::HostFramebuffer output;
        hostlib::HostTexture input;
        ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
        ASSERT_TRUE(input.createRGBA8(kInputWidth, kInputHeight, nullptr));

        double stabilisedAlpha = 1.0;
        for (int frame = 0; frame < int(std::size(kAlphas)); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const double alpha = kAlphas[frame] / 255.0;
            const auto pixel = premultiplied({kGrey, kGrey, kGrey}, alpha);
            ASSERT_TRUE(input.update(regions([&](int, int) { return pixel; }, frame).data()));
            qptest::setTime(*plugin, kFirstHostTime + frame * kFrameSeconds);
            const double lumaRead = qptest::processAndProbe(*plugin, input, output, "maskA", kFieldHeight).at(240, 16)[3];

            const double hostLuma = maskref::luminance(pixel[0], pixel[1], pixel[2]) / 255.0;
            // Smoothing: amin 0.28 after the two warm-up frames; the blip is below 0.1, the step
            // above 0.45, so the one is followed by 28 % and the other at once.
            const double rate = frame < 2 || frame == kStepFrame ? 1.0 : stabref::alphaFollowRate(0.8, kFrameSeconds);
            stabilisedAlpha += (alpha - stabilisedAlpha) * rate;
            if (!c.smoothed) {
                EXPECT_NEAR(lumaRead, hostLuma, maskref::halfFloatStep(hostLuma));
                continue;
            }
            // The stabilised input is RGBA8: its colour and alpha are each within a byte.
            EXPECT_NEAR(lumaRead, kGrey * stabilisedAlpha, 2.0 / 255.0);
            if (frame == kBlipFrame) {
                EXPECT_GT(lumaRead - hostLuma, 0.03) << "the blip is not smoothed away";
            }
        }
        input.release();
        output.release();
        EXPECT_CLEAN_GL(plugin->deinstantiate());
    }
}

// ---------------------------------------------------------------- stabilisation

// Four regions: an alpha step of 0.5, a one-frame blip of 0.05, an alpha fading out (down to
// 0.02, under which the pixel's own colour no longer counts), and a steady alpha whose colour
// changes.
enum Region { kStep, kBlip, kFade, kRecolour };

std::array<uint8_t, 4> stabilisationPixel(int region, int frame)
{
    const bool changed = frame >= 3;
    switch (region) {
    case kStep: return premultiplied({0.2, 0.6, 0.8}, changed ? 0.5 : 1.0);
    case kBlip: return premultiplied({0.9, 0.9, 0.9}, frame == 3 ? 0.95 : 1.0);
    case kFade:
        if (frame < 3)
            return premultiplied({0.8, 0.2, 0.2}, 1.0);
        if (frame == 3)
            return premultiplied({0.8, 0.2, 0.2}, 0.3);
        return premultiplied({0.0, 0.0, 1.0}, frame == 4 ? 5.0 / 255.0 : 0.0);  // blue, nearly transparent
    default: return premultiplied(changed ? std::array<double, 3>{0.8, 0.2, 0.2} : std::array<double, 3>{0.2, 0.8, 0.2}, 0.6);
    }
}

TEST_F(StabStageTest, StabilisedInputMatchesTheReference)
{
    // "Edge_Smooth" 0.8 at 60 frames per second: amin = 1 − 0.72 = 0.28.
    constexpr float kEdgeSmooth = 0.8f;
    auto plugin = instance({{param::kScope, 1.0f}, {param::kEdgeSmooth, kEdgeSmooth}});
    ASSERT_TRUE(plugin);
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    ASSERT_TRUE(input.createRGBA8(kInputWidth, kInputHeight, nullptr));
    EXPECT_NEAR(stabref::alphaFollowRate(kEdgeSmooth, kFrameSeconds), 0.28, 1e-6);

    maskref::FieldClock clock;
    Texture previous(kInputWidth, kInputHeight);
    std::vector<Texture> stabilised;
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<uint8_t> image = regions(stabilisationPixel, frame);
        ASSERT_TRUE(input.update(image.data()));
        const double hostTime = kFirstHostTime + frame * kFrameSeconds;
        qptest::setTime(*plugin, hostTime);
        const Texture shown = qptest::lowerLeft(
            qptest::processAndReadWhole(*plugin, input, output, {0, 0, kOutputWidth, kOutputHeight}, "stabilisedInput"),
            kOutputWidth, kInputWidth, kInputHeight);

        // The stage runs before this frame's clock update: it uses the previous step.
        const maskref::ExpectedField expected =
            stabref::stabilise(Texture::fromRGBA8(kInputWidth, kInputHeight, image), previous, kInputWidth, kInputHeight,
                               stabref::alphaFollowRate(kEdgeSmooth, clock.step), /*warm=*/frame >= 2);
        clock.update(hostTime);
        EXPECT_TRUE(qptest::fieldsMatch(shown, expected));
        previous = shown;
        stabilised.push_back(shown);
    }
    ASSERT_EQ(stabilised.size(), 6u);

    // The step of 0.5 is taken in one frame.
    EXPECT_NEAR(regionCentre(stabilised[3], kStep)[3], 0.5, 1.0 / 255.0);
    // The blip of 0.05 passes at 28 % (a byte is 8 % of it).
    const double blipPassed = (1.0 - regionCentre(stabilised[3], kBlip)[3]) / (1.0 - 242.0 / 255.0);
    EXPECT_NEAR(blipPassed, 0.28, 0.08);
    // A steady alpha takes the new colour at once.
    EXPECT_NEAR(regionCentre(stabilised[3], kRecolour)[0], 0.8 * 0.6, 1.5 / 255.0);
    EXPECT_NEAR(regionCentre(stabilised[3], kRecolour)[1], 0.2 * 0.6, 1.5 / 255.0);
    // Under a nearly transparent pixel the red of the frame before stays, not this frame's blue.
    const maskref::Rgba& fading = regionCentre(stabilised[4], kFade);
    EXPECT_GT(fading[3], 0.05);
    EXPECT_NEAR(fading[0] / fading[3], 0.8, 0.05);
    EXPECT_LT(fading[2], fading[0]);

    input.release();
    output.release();
    EXPECT_CLEAN_GL(plugin->deinstantiate());
}

// ---------------------------------------------------------------- stabilised input size

struct SizeCase {
    const char* name;
    float renderScale;  // 1 "Full", 3 "50%"
    uint32_t imageWidth, imageHeight;
    uint32_t textureWidth, textureHeight;
    int expectedWidth, expectedHeight;
};

// A smooth opaque picture, so that a reduced stabilised input is a plain resampling of it.
std::array<uint8_t, 4> gradient(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    return {toByte(double(x) / w), toByte(double(y) / h), 128, 255};
}

const std::array<uint8_t, 4> kPadding = {255, 0, 0, 255};

// The picture is drawn above the probed corner, so that the stabilised input's extent shows.
TEST_F(StabStageTest, StabilisedInputFollowsTheInputTextureAndTheRenderScale)
{
    const SizeCase cases[] = {
        // render size 240 × 16
        {"50 %: limited to the render size", 3, 320, 64, 320, 64, 240, 16},
        {"50 %: each side on its own", 3, 100, 10, 100, 10, 100, 10},
        {"full scale: the whole padded texture", 1, 300, 100, 512, 128, 512, 128},
    };
    constexpr uint32_t kTallOutput = 300;
    const hostlib::ViewportStruct above{0, 200, kOutputWidth, kOutputHeight};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto plugin = instance({{param::kScope, 1.0f}, {param::kRenderScale, c.renderScale}});
        ASSERT_TRUE(plugin);
        hostlib::HostFramebuffer output;
        hostlib::HostTexture input;
        ASSERT_TRUE(output.create(1024, kTallOutput, GL_RGBA32F));
        const auto image = qptest::makeImage(c.imageWidth, c.imageHeight, [&](uint32_t x, uint32_t y) {
            return gradient(x, y, c.imageWidth, c.imageHeight);
        });
        ASSERT_TRUE(input.createRGBA8(c.imageWidth, c.imageHeight, image.data(), c.textureWidth, c.textureHeight,
                                      kPadding));
        const std::vector<float> pixels = qptest::processAndReadWhole(*plugin, input, output, above, "stabilisedInput");

        auto written = [&](uint32_t x, uint32_t y) { return pixels[(size_t(y) * 1024 + x) * 4 + 3] >= 0.0f; };
        int width = 0, height = 0;
        while (width < 1024 && written(uint32_t(width), 0))
            ++width;
        while (height < 200 && written(0, uint32_t(height)))
            ++height;
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);

        // The first frame has no history: the stabilised input is the input texture resampled,
        // padding included.
        const auto whole = qptest::makeImage(c.textureWidth, c.textureHeight, [&](uint32_t x, uint32_t y) {
            return x < c.imageWidth && y < c.imageHeight ? gradient(x, y, c.imageWidth, c.imageHeight) : kPadding;
        });
        const Texture inputTexture = Texture::fromRGBA8(int(c.textureWidth), int(c.textureHeight), whole);
        EXPECT_TRUE(qptest::fieldsMatch(
            qptest::lowerLeft(pixels, 1024, c.expectedWidth, c.expectedHeight),
            stabref::stabilise(inputTexture, Texture(c.expectedWidth, c.expectedHeight), c.expectedWidth,
                               c.expectedHeight, 1.0, false)));
        input.release();
        output.release();
        EXPECT_CLEAN_GL(plugin->deinstantiate());
    }
}

// ---------------------------------------------------------------- motion reveal

struct RevealCase {
    const char* name;
    float sensitivity;
    int countedLevels;  // a grey change of this many bytes is motion
    int alphaLevels;    // and an alpha change of this many (0.8 × the change counts)
};

// Four regions change every frame, by turns up and down: grey by countedLevels and by one byte
// less, and black with its alpha by alphaLevels and by one byte less. Opaque grey and black keep
// the stabilised input equal to the input ("Edge_Smooth" 0).
std::array<uint8_t, 4> revealPixel(const RevealCase& c, int region, int frame)
{
    const int up = frame % 2;
    switch (region) {
    case 0: {
        const auto g = uint8_t(100 + up * c.countedLevels);
        return {g, g, g, 255};
    }
    case 1: {
        const auto g = uint8_t(100 + up * (c.countedLevels - 1));
        return {g, g, g, 255};
    }
    case 2: return {0, 0, 0, uint8_t(200 - up * c.alphaLevels)};
    default: return {0, 0, 0, uint8_t(200 - up * (c.alphaLevels - 1))};
    }
}

TEST_F(StabStageTest, RevealStartsAfterTwoFramesAndMatchesTheReference)
{
    const RevealCase cases[] = {
        // thr = 0.074: 19 bytes (0.0745) count, 18 do not; alpha 24 bytes (0.8 × 0.094 = 0.075)
        {"Motion_Sens 0.6", 0.6f, 19, 24},
        // thr = 0.03: 8 bytes (0.031) count, 7 do not; alpha 10 bytes (0.031)
        {"Motion_Sens 1", 1.0f, 8, 10},
    };
    constexpr int kSwitchFrame = 2;  // "Motion_Mode" goes to "Motion" here
    constexpr int kFrames = 7;
    constexpr double kDecay = 0.92;
    // How the reveal's program came to be: made in the frame that first asks (offline renderers),
    // or over earlier frames while they went on, "Motion_Mode" then off again before this clip.
    const struct {
        const char* name;
        bool firstUseWaits;
    } paths[] = {{"made at its first use", true}, {"made beforehand, a share a frame", false}};
    for (const auto& path : paths)
    for (const RevealCase& c : cases) {
        SCOPED_TRACE(std::string(path.name) + ", " + c.name);
        EXPECT_NEAR(stabref::revealThreshold(c.sensitivity), 0.14 - 0.11 * c.sensitivity, 1e-6);
        std::unique_ptr<hostlib::PluginInstance> plugin;
        {
            const testenv::ScopedEnvironmentVariable waits(
                "FX_FIRST_USE_WAITS", path.firstUseWaits ? std::optional<std::string>("1") : std::nullopt);
            plugin = instance({{param::kScope, 0.0f}, {param::kEdgeSmooth, 0.0f}, {kMotionSens, c.sensitivity},
                               {kMotionDecay, float(kDecay)}});
        }
        ASSERT_TRUE(plugin);
        hostlib::HostFramebuffer output;
        hostlib::HostTexture input;
        ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
        ASSERT_TRUE(input.createRGBA8(kInputWidth, kInputHeight, nullptr));
        if (!path.firstUseWaits) {
            // Frames at the clip's own rate before it, until the reveal runs, then one without it.
            constexpr int kMakingFrames = 10;
            ASSERT_TRUE(qptest::playOwnFirstFrames(*plugin, input, output));
            qptest::setParam(*plugin, kMotionMode, 1.0f);
            bool drawn = false;
            for (int frame = 0; frame < kMakingFrames && !drawn; ++frame) {
                qptest::setTime(*plugin, kFirstHostTime - (kMakingFrames + 1 - frame) * kFrameSeconds);
                drawn = qptest::processAndProbeWarmUp(*plugin, input, output).revealDrawn;
            }
            ASSERT_TRUE(drawn);
            qptest::setParam(*plugin, kMotionMode, 0.0f);
            qptest::setTime(*plugin, kFirstHostTime - kFrameSeconds);
            ASSERT_EQ(plugin->process(input, output), hostlib::result::kSuccess);
        }

        maskref::FieldClock clock;
        Texture lastInput, lastReveal;
        for (int frame = 0; frame < kFrames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            if (frame == kSwitchFrame)
                qptest::setParam(*plugin, kMotionMode, 1.0f);
            const std::vector<uint8_t> image =
                regions([&](int region, int f) { return revealPixel(c, region, f); }, frame);
            ASSERT_TRUE(input.update(image.data()));
            const double hostTime = kFirstHostTime + frame * kFrameSeconds;
            qptest::setTime(*plugin, hostTime);
            const Texture shown = qptest::lowerLeft(
                qptest::processAndReadWhole(*plugin, input, output, {0, 0, kOutputWidth, kOutputHeight}, "revealField"),
                kOutputWidth, kInputWidth, kInputHeight);
            const double decay = std::pow(kDecay, double(float(clock.step) * 60.0f));
            clock.update(hostTime);
            const Texture current = Texture::fromRGBA8(kInputWidth, kInputHeight, image);

            if (frame > kSwitchFrame) {
                const bool warm = frame >= kSwitchFrame + 2;
                EXPECT_TRUE(qptest::fieldsMatch(shown, stabref::reveal(current, lastInput, lastReveal,
                                                                       stabref::revealThreshold(c.sensitivity),
                                                                       decay, warm)));
            }
            if (frame >= kSwitchFrame && frame < kSwitchFrame + 2) {
                for (const maskref::Rgba& texel : shown.texels)
                    ASSERT_EQ(texel[1], 0.0) << "motion in the first two frames";
            }
            if (frame >= kSwitchFrame + 2) {
                EXPECT_EQ(regionCentre(shown, 0)[1], 1.0);
                EXPECT_EQ(regionCentre(shown, 1)[1], 0.0);
                EXPECT_EQ(regionCentre(shown, 2)[1], 1.0);
                EXPECT_EQ(regionCentre(shown, 3)[1], 0.0);
            }
            lastInput = current;
            lastReveal = shown;
        }
        input.release();
        output.release();
        EXPECT_CLEAN_GL(plugin->deinstantiate());
    }
}

}  // namespace

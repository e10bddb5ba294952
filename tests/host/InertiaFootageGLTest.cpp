// Inertia on real footage: a man walking across a car park, keyed by a clean plate that the test
// takes as the median of frames sampled over the whole clip, the way qp-render's preview key
// does. The host plays the clip's ten frames a second at 10, 30 and 60 frames a second (a clip
// frame held for 1, 3 or 6 host frames), as a host resampling the clip does.
// tests/host/footage/ holds vtest.avi of Debian's opencv-doc samples cut by ffmpeg with
// "crop=384:144:200:132,scale=192:72:flags=area": vtest-walk-00..09 are its ten frames from 22 s,
// vtest-plate-0..8 one frame each at 5, 14, 23, ... 77 s.
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/ImageFiles.h"

#include "CleanPlateKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using maskref::Field;
using qptest::FieldProbeGLTest;
namespace param = qptest::param;

constexpr uint32_t kClipWidth = 192;
constexpr uint32_t kClipHeight = 72;
constexpr int kClipFrames = 10;
constexpr int kPlateSamples = 9;
constexpr double kClipRate = 10.0;
// The field of a 192 × 72 host: 480 × 180 texels, 2.5 per picture pixel.
constexpr uint32_t kHostWidth = 480;
constexpr uint32_t kHostHeight = 180;
constexpr int kFieldHeight = 180;
constexpr double kFirstHostTime = 40.0;

std::string footagePath(const std::string& name) { return std::string(QP_FOOTAGE_DIR) + "/" + name + ".png"; }

qprender::RgbaImage loadFrame(const std::string& name)
{
    qptest::RgbaImage image;
    std::string error;
    EXPECT_TRUE(qptest::readPng(footagePath(name), &image, &error)) << error;
    EXPECT_EQ(image.width, kClipWidth);
    EXPECT_EQ(image.height, kClipHeight);
    return {image.width, image.height, image.rgba};
}

// The walking frames keyed by the clip's clean plate, premultiplied as a host hands them over.
std::vector<std::vector<uint8_t>> keyedWalk()
{
    std::vector<qprender::RgbaImage> samples;
    for (int i = 0; i < kPlateSamples; ++i)
        samples.push_back(loadFrame("vtest-plate-" + std::to_string(i)));
    const qprender::RgbaImage plate = qprender::medianPlate(samples);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kClipFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "vtest-walk-%02d", i);
        qprender::RgbaImage frame = loadFrame(name);
        qprender::applyCleanPlateKey(frame, plate, qprender::KeySettings{});
        qprender::premultiply(frame.pixels);
        frames.push_back(std::move(frame.pixels));
    }
    return frames;
}

using Texel = std::pair<int, int>;

// The walker in the field: texels whose picture pixel the key holds as body (alpha above 0.8),
// in the clip's left two thirds, away from the passers-by at its right edge.
struct Walker {
    std::vector<Texel> texels;
    std::vector<char> inside;  // per field texel

    bool contains(int x, int y) const
    {
        return x < maskref::kFieldWidth && y < kFieldHeight && inside[size_t(y) * maskref::kFieldWidth + size_t(x)];
    }
};

Walker walkerIn(const std::vector<uint8_t>& keyedFrame)
{
    Walker walker;
    walker.inside.assign(size_t(maskref::kFieldWidth) * kFieldHeight, 0);
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < maskref::kFieldWidth * 2 / 3; ++x) {
            const size_t px = size_t((x + 0.5) * kClipWidth / maskref::kFieldWidth);
            const size_t py = size_t((y + 0.5) * kClipHeight / kFieldHeight);
            if (keyedFrame[(py * kClipWidth + px) * 4 + 3] > 0.8 * 255) {
                walker.texels.emplace_back(x, y);
                walker.inside[size_t(y) * maskref::kFieldWidth + size_t(x)] = 1;
            }
        }
    return walker;
}

struct Spread {
    double meanX = 0, meanY = 0;  // the walker's mean displacement
    double deviation = 0;  // root-mean-square distance of its texels from that mean
    double roughness = 0;  // mean distance between neighbouring walker texels
};

// Of the displacement (b, a) of the physics field.
Spread displacementSpread(const Field& physics, const Walker& walker)
{
    Spread s;
    if (walker.texels.empty())
        return s;
    for (const auto& [x, y] : walker.texels) {
        s.meanX += physics.at(x, y)[2];
        s.meanY += physics.at(x, y)[3];
    }
    s.meanX /= double(walker.texels.size());
    s.meanY /= double(walker.texels.size());
    double pairs = 0;
    for (const auto& [x, y] : walker.texels) {
        const auto& d = physics.at(x, y);
        s.deviation += std::pow(d[2] - s.meanX, 2) + std::pow(d[3] - s.meanY, 2);
        for (const Texel& n : {Texel{x + 1, y}, Texel{x, y + 1}}) {
            if (!walker.contains(n.first, n.second))
                continue;
            const auto& e = physics.at(n.first, n.second);
            s.roughness += std::hypot(d[2] - e[2], d[3] - e[3]);
            pairs += 1;
        }
    }
    s.deviation = std::sqrt(s.deviation / double(walker.texels.size()));
    s.roughness /= std::max(pairs, 1.0);
    return s;
}

class InertiaFootageTest : public FieldProbeGLTest {
protected:
    std::unique_ptr<hostlib::PluginInstance> keyedInstance(float inertia, hostlib::PluginBinary* binary)
    {
        auto instance = instantiate(kHostWidth, kHostHeight, binary);
        if (instance) {
            setParam(*instance, param::kScope, 1.0f);
            setParam(*instance, param::kMaskSource, 0.0f);
            setParam(*instance, param::kInertia, inertia);
        }
        return instance;
    }
};

// How the walker's displacement holds together over a run, from its first displaced frame on.
struct WalkerRun {
    double deviation = 0;  // mean over frames of the spread around the walker's mean
    double roughness = 0;  // mean over frames of the difference between neighbouring texels
    double change = 0;  // mean over frames of each texel's change since the frame before
    double largestMean = 0;  // the largest mean displacement of the walker
};

struct FrameRate {
    double fps;
    // Bounds in field uv. The old spring, pushed by each texel's own acceleration, gave (10, 30,
    // 60 fps): deviation 0.066, 0.052, 0.050; roughness 0.022, 0.017, 0.014; change per frame
    // 0.064, 0.025, 0.010. One spring per body gives 0.018, 0.020, 0.014; 0.005, 0.003, 0.002;
    // 0.020, 0.017, 0.009: at 60 fps the frame-to-frame change was already small and stays so.
    double deviation, roughness, change;
};

const FrameRate kFrameRates[] = {
    {10.0, 0.025, 0.008, 0.030},
    {30.0, 0.027, 0.006, 0.022},
    {60.0, 0.020, 0.004, 0.011},
};

// The walk at "Inertia" 2, the physics field read back after every host frame.
TEST_F(InertiaFootageTest, DisplacementHoldsTogetherAcrossTheWalker)
{
    const auto frames = keyedWalk();
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    ASSERT_TRUE(output.create(kHostWidth, kHostHeight, GL_RGBA32F));
    ASSERT_TRUE(input.createRGBA8(kClipWidth, kClipHeight, nullptr));
    for (const FrameRate& rate : kFrameRates) {
        SCOPED_TRACE(std::to_string(int(rate.fps)) + " frames a second");
        auto physicsShown = keyedInstance(2.0f, probed_.get());
        ASSERT_TRUE(physicsShown);
        const int hold = int(std::lround(rate.fps / kClipRate));
        WalkerRun run;
        int displacedFrames = 0;
        Field lastPhysics;
        for (int frame = 0; frame < kClipFrames * hold; ++frame) {
            const std::vector<uint8_t>& picture = frames[size_t(frame / hold)];
            ASSERT_TRUE(input.update(picture.data()));
            setTime(*physicsShown, kFirstHostTime + frame / rate.fps);
            const Field physics = processAndProbe(*physicsShown, input, output, "physField", kFieldHeight);
            const Walker walker = walkerIn(picture);
            ASSERT_GT(walker.texels.size(), 1000u) << "the key lost the walker";
            const Spread spread = displacementSpread(physics, walker);
            const double meanLength = std::hypot(spread.meanX, spread.meanY);
            if (displacedFrames > 0 || meanLength > 0) {
                double change = 0;
                for (const auto& [x, y] : walker.texels)
                    change += std::hypot(
                        physics.at(x, y)[2] - lastPhysics.at(x, y)[2], physics.at(x, y)[3] - lastPhysics.at(x, y)[3]);
                run.change += change / double(walker.texels.size());
                run.deviation += spread.deviation;
                run.roughness += spread.roughness;
                run.largestMean = std::max(run.largestMean, meanLength);
                ++displacedFrames;
            }
            lastPhysics = physics;
        }
        ASSERT_GT(displacedFrames, 0);
        run.deviation /= displacedFrames;
        run.roughness /= displacedFrames;
        run.change /= displacedFrames;
        std::printf("  %2.0f fps: walker's displacement: largest mean %.4f, deviation %.4f, roughness %.4f, "
                    "change per frame %.4f\n",
            rate.fps, run.largestMean, run.deviation, run.roughness, run.change);
        // The walker is displaced (the lag is there), and as one piece.
        EXPECT_GT(run.largestMean, 0.015);
        EXPECT_LT(run.deviation, rate.deviation);
        EXPECT_LT(run.roughness, rate.roughness);
        EXPECT_LT(run.change, rate.change);
        EXPECT_CLEAN_GL(physicsShown->deinstantiate());
    }
    input.release();
    output.release();
}

// ---------------------------------------------------------------- the picture, as a host sees it

// Host indices of the effect's own parameters the collage is set up with.
constexpr uint32_t kShapes = 3;
constexpr uint32_t kBackground = 6;
constexpr uint32_t kDebris = 13;

// Picture pixels: blocks of 8 × 8 searched ±8 pixels, which covers the largest displacement the
// main pass gives at "Inertia" 2 (0.04 of the width, 7.7 pixels).
constexpr int kBlock = 8;
constexpr int kSearch = 8;

struct BlockMatch {
    double residual = 0;  // mean over the blocks that differ unshifted, in 8-bit levels
    int blocks = 0;
};

// Each block of `still` ("Inertia" 0) against `displaced` at the shift that fits it best: where
// the displacement moves the picture as one piece, some shift finds the block again.
void matchBlocks(const std::vector<uint8_t>& still, const std::vector<uint8_t>& displaced, BlockMatch* match)
{
    auto difference = [&](int bx, int by, int dx, int dy) {
        double sum = 0;
        for (int y = 0; y < kBlock; ++y)
            for (int x = 0; x < kBlock; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t a = (size_t(by + y) * kClipWidth + size_t(bx + x)) * 4 + size_t(c);
                    const size_t b = (size_t(by + y + dy) * kClipWidth + size_t(bx + x + dx)) * 4 + size_t(c);
                    sum += std::abs(int(still[a]) - int(displaced[b]));
                }
        return sum / (kBlock * kBlock * 3);
    };
    for (int by = kSearch; by + kBlock + kSearch <= int(kClipHeight); by += kBlock)
        for (int bx = kSearch; bx + kBlock + kSearch <= int(kClipWidth); bx += kBlock) {
            if (difference(bx, by, 0, 0) <= 2.0)
                continue;
            double best = 1e9;
            for (int dy = -kSearch; dy <= kSearch; ++dy)
                for (int dx = -kSearch; dx <= kSearch; ++dx)
                    best = std::min(best, difference(bx, by, dx, dy));
            match->residual += best;
            ++match->blocks;
        }
}

struct InertiaCase {
    float inertia;
    double fps;
    // The old spring left 19.7, 22.9, 29.0 and 24.1 levels; one spring per body 12.6, 15.6,
    // 15.8 and 14.2. What is left is mostly where the displaced body meets the still ground.
    double largestResidual;
};

const InertiaCase kPictureCases[] = {
    {1.0f, 10.0, 15.0},
    {2.0f, 10.0, 18.5},
    {2.0f, 30.0, 19.0},
    {2.0f, 60.0, 18.0},
};

// The collage through plugMain at "Inertia" 0 and at each case's value, frame by frame.
TEST_F(InertiaFootageTest, PictureMovesAsOnePiece)
{
    const auto frames = keyedWalk();
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    ASSERT_TRUE(output.create(kClipWidth, kClipHeight));
    ASSERT_TRUE(input.createRGBA8(kClipWidth, kClipHeight, nullptr));
    for (const InertiaCase& c : kPictureCases) {
        SCOPED_TRACE("Inertia " + std::to_string(c.inertia) + " at " + std::to_string(int(c.fps)) + " fps");
        std::unique_ptr<hostlib::PluginInstance> instances[2];
        for (int i = 0; i < 2; ++i) {
            instances[i] = instantiate(kClipWidth, kClipHeight);
            ASSERT_TRUE(instances[i]);
            setParam(*instances[i], param::kScope, 1.0f);
            setParam(*instances[i], kShapes, 0.7f);
            setParam(*instances[i], kBackground, 1.0f);
            setParam(*instances[i], kDebris, 0.0f);
            setParam(*instances[i], param::kInertia, i == 0 ? 0.0f : c.inertia);
        }
        const int hold = int(std::lround(c.fps / kClipRate));
        BlockMatch match;
        for (int frame = 0; frame < kClipFrames * hold; ++frame) {
            ASSERT_TRUE(input.update(frames[size_t(frame / hold)].data()));
            std::vector<uint8_t> pictures[2];
            for (int i = 0; i < 2; ++i) {
                setTime(*instances[i], kFirstHostTime + frame / c.fps);
                EXPECT_EQ(
                    instances[i]->process(input, output, {0, 0, kClipWidth, kClipHeight}), hostlib::result::kSuccess);
                EXPECT_TRUE(instances[i]->lastCallReport().clean()) << instances[i]->lastCallReport().describe();
                pictures[i] = output.readRGBA8();
            }
            // From the second clip frame on, when the walker has moved.
            if (frame >= 2 * hold)
                matchBlocks(pictures[0], pictures[1], &match);
        }
        ASSERT_GT(match.blocks, 0) << "the inertia moved nothing";
        const double residual = match.residual / match.blocks;
        std::printf("  Inertia %.0f at %2.0f fps: %d blocks differ, %.2f levels left at their best shift\n",
            double(c.inertia), c.fps, match.blocks, residual);
        EXPECT_LT(residual, c.largestResidual);
        for (auto& instance : instances)
            EXPECT_CLEAN_GL(instance->deinstantiate());
    }
    input.release();
    output.release();
}

}  // namespace

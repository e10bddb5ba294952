// The physics field read back from the GPU: one step of both stages held against the CPU
// reference, the behaviour of body velocity and spring displacement for a disc that starts,
// moves right and stops, and the main pass's inertia taken inline or from the spread target.
// Output 960 × 32 gives a field of 480 × 16: the physics pass is the heaviest field pass, and a
// short field keeps it affordable on a software rasteriser.
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/InertiaReference.h"
#include "tests/host/PhysicsFieldReference.h"
#include "tests/host/WholeOutputProbe.h"

#include <bitset>
#include <cmath>
#include <functional>

namespace {

using maskref::Field;
using qptest::FieldProbeGLTest;
namespace param = qptest::param;

constexpr uint32_t kOutputWidth = 960;
constexpr uint32_t kOutputHeight = 32;
constexpr int kFieldHeight = 16;
constexpr double kFirstHostTime = 30.0;

// ---------------------------------------------------------------- the moving disc

// An opaque warm-coloured disc on a transparent ground, keyed by its alpha. Input pixels are
// half a field texel, so a disc of radius 12 pixels spans 12 field texels.
constexpr double kDiscRadius = 12.0;
constexpr double kDiscCentreY = 16.0;

std::vector<uint8_t> discPicture(double centreX)
{
    return qptest::makeImage(kOutputWidth, kOutputHeight, [centreX](uint32_t x, uint32_t y) {
        const double distance = std::hypot(x + 0.5 - centreX, y + 0.5 - kDiscCentreY);
        const double alpha = std::clamp((kDiscRadius - distance) / 2.0 + 0.5, 0.0, 1.0);
        auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value * 255.0)); };
        return std::array<uint8_t, 4>{byte(0.8 * alpha), byte(0.6 * alpha), byte(0.4 * alpha), byte(alpha)};
    });
}

// The disc rests, moves right by a fixed step per frame, then rests again; host time advances
// 1/60 s per frame.
struct DiscMotion {
    double pixelsPerFrame;
    int restFrames;    // before it starts: the warm-up and a still body
    int movingFrames;
    int settleFrames;  // after it stops

    int stopFrame() const { return restFrames + movingFrames; }
    int frames() const { return stopFrame() + settleFrames; }
    // Where the disc is in the picture during the frame.
    double centreX(int frame) const
    {
        return kDiscStartX + pixelsPerFrame * std::clamp(frame - restFrames + 1, 0, movingFrames);
    }
    // In field uv per second: the field spans the picture's 960 pixels.
    double speed() const { return pixelsPerFrame / kOutputWidth * 60.0; }

    static constexpr double kDiscStartX = 200.0;
};

// One instance keyed by the disc's alpha, without alpha stabilisation or mask smoothing, so
// that the mask field is this frame's mask.
class PhysicsFieldTest : public FieldProbeGLTest {
protected:
    // The physics field of every frame of the motion.
    std::vector<Field> drive(const DiscMotion& motion, float inertia);

    std::unique_ptr<hostlib::PluginInstance> discInstance(float inertia)
    {
        auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
        if (instance) {
            qptest::setParam(*instance, param::kScope, 1.0f);
            qptest::setParam(*instance, param::kMaskSource, 0.0f);
            qptest::setParam(*instance, param::kEdgeSmooth, 0.0f);
            qptest::setParam(*instance, param::kInertia, inertia);
        }
        return instance;
    }
};

// ---------------------------------------------------------------- one step against the reference

// Host time steps of the frames: 1/60 s, then others, so that dt is not a constant of the pass.
const double kFrameSeconds[] = {1 / 60.0, 1 / 60.0, 1 / 60.0, 1 / 50.0, 1 / 30.0, 1 / 60.0, 1 / 100.0};
// Picture pixels the disc moves in each frame: starts, speeds up, slows down.
const double kDiscSteps[] = {0, 0, 3, 5, 6, 2, 0};

// Beyond the half-float margin of the targets (about 1e-3 relative): single-precision GPU
// arithmetic through the flow solve. Gradients up to ~200 per uv are squared, summed over 25
// taps and cancel in the determinant and the numerators, which leaves up to ~2e-5 on velocities
// that come out near zero; the spring divides and multiplies by dt on top.
constexpr qptest::FieldTolerance kPhysicsTolerance{1e-4, 1e-4};

// Three instances see the same frames and show their physics, velocity and mask fields, which
// are every input and output of each step (the GPU is deterministic: the same frames give the
// same fields).
TEST_F(PhysicsFieldTest, EachStepMatchesTheReference)
{
    constexpr float kInertia = 1.5f;
    auto physicsShown = discInstance(kInertia);
    auto velocityShown = discInstance(kInertia);
    auto maskShown = discInstance(kInertia);
    ASSERT_TRUE(physicsShown && velocityShown && maskShown);
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    ASSERT_TRUE(input.createRGBA8(kOutputWidth, kOutputHeight, nullptr));

    Field physics(maskref::kFieldWidth, kFieldHeight);  // the allocation clears both pairs
    Field velocity(maskref::kFieldWidth, kFieldHeight);
    maskref::FieldClock clock;
    double hostTime = kFirstHostTime;
    double discX = 200.0;
    double largestDisplacement = 0;
    for (size_t frame = 0; frame < std::size(kFrameSeconds); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        hostTime += kFrameSeconds[frame];
        discX += kDiscSteps[frame];
        ASSERT_TRUE(input.update(discPicture(discX).data()));
        qptest::setTime(*physicsShown, hostTime);
        qptest::setTime(*velocityShown, hostTime);
        qptest::setTime(*maskShown, hostTime);
        const Field newPhysics =
            qptest::processAndProbe(*physicsShown, input, output, "physField", kFieldHeight);
        const Field newVelocity =
            qptest::processAndProbe(*velocityShown, input, output, "physVelocityField", kFieldHeight);
        const Field newMask = qptest::processAndProbe(*maskShown, input, output, "maskField", kFieldHeight);

        // The physics passes run after this frame's clock update: they use the new step.
        clock.update(hostTime);
        const physref::PhysicsStep expected = physref::physicsStep(
            {newMask, physics, velocity, double(float(clock.step)), kInertia, /*warm=*/frame >= 2});
        EXPECT_TRUE(qptest::fieldsMatch(newVelocity, expected.velocity, kPhysicsTolerance)) << "velocity field";
        EXPECT_TRUE(qptest::fieldsMatch(newPhysics, expected.physics, kPhysicsTolerance)) << "physics field";
        physics = newPhysics;
        velocity = newVelocity;
        for (const maskref::Rgba& texel : physics.texels)
            largestDisplacement = std::max({largestDisplacement, std::fabs(texel[2]), std::fabs(texel[3])});
    }
    EXPECT_GT(largestDisplacement, 0.005) << "the frames do not exercise the spring";

    input.release();
    output.release();
    EXPECT_CLEAN_GL(physicsShown->deinstantiate());
    EXPECT_CLEAN_GL(velocityShown->deinstantiate());
    EXPECT_CLEAN_GL(maskShown->deinstantiate());
}

// ---------------------------------------------------------------- behaviour of a moving disc

std::vector<Field> PhysicsFieldTest::drive(const DiscMotion& motion, float inertia)
{
    std::vector<Field> fields;
    auto instance = discInstance(inertia);
    if (!instance)
        return fields;
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    EXPECT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    EXPECT_TRUE(input.createRGBA8(kOutputWidth, kOutputHeight, nullptr));
    for (int frame = 0; frame < motion.frames(); ++frame) {
        EXPECT_TRUE(input.update(discPicture(motion.centreX(frame)).data()));
        qptest::setTime(*instance, kFirstHostTime + frame / 60.0);
        fields.push_back(qptest::processAndProbe(*instance, input, output, "physField", kFieldHeight));
    }
    input.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
    return fields;
}

// Field texels well inside the disc (within 4 of its 6 texels of radius) during a frame.
std::vector<std::pair<int, int>> bodyTexels(const DiscMotion& motion, int frame)
{
    std::vector<std::pair<int, int>> texels;
    const double cx = motion.centreX(frame) / 2.0;
    const double cy = kDiscCentreY / 2.0;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < maskref::kFieldWidth; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= 4.0)
                texels.emplace_back(x, y);
    return texels;
}

double meanOverBody(const Field& field, const std::vector<std::pair<int, int>>& body, int channel)
{
    double sum = 0;
    for (const auto& [x, y] : body)
        sum += field.at(x, y)[channel];
    return sum / double(body.size());
}

double largestDisplacement(const Field& field)
{
    double largest = 0;
    for (const maskref::Rgba& texel : field.texels)
        largest = std::max({largest, std::fabs(texel[2]), std::fabs(texel[3])});
    return largest;
}

// The spring may reach its limit of 0.08 but not pass it; the target stores the half float
// next to it.
const double kDisplacementLimit = physref::kMaxDisplacement + maskref::halfFloatStep(physref::kMaxDisplacement);

TEST_F(PhysicsFieldTest, BodyVelocityFollowsTheDiscAndTheSpringLagsAndOvershoots)
{
    // Two field texels per frame, 0.25 field uv per second; then a second at rest.
    const DiscMotion motion{4.0, 3, 12, 60};
    const std::vector<Field> fields = drive(motion, 1.0f);
    ASSERT_EQ(fields.size(), size_t(motion.frames()));

    double peak = 0;
    double largestOvershoot = 0;
    for (int frame = 0; frame < motion.frames(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Field& field = fields[size_t(frame)];
        const auto body = bodyTexels(motion, frame);
        peak = std::max(peak, largestDisplacement(field));
        EXPECT_LE(largestDisplacement(field), kDisplacementLimit);
        if (frame < motion.restFrames) {
            EXPECT_EQ(largestDisplacement(field), 0.0) << "the disc has not moved yet";
            continue;
        }
        if (frame < motion.stopFrame()) {
            // The spring's anchor moves with the body's velocity of the step before, so the
            // displacement points left, behind the motion, from the second moving frame on.
            if (frame > motion.restFrames) {
                EXPECT_LT(meanOverBody(field, body, 2), -0.003);
            }
            if (frame >= motion.restFrames + 2) {
                // Flow is normal to the outline, so single texels near the top and bottom lean up or
                // down; the body as a whole moves right, at about the disc's speed.
                for (const auto& [x, y] : body)
                    EXPECT_NEAR(field.at(x, y)[0], motion.speed(), 0.35 * motion.speed()) << "(" << x << ", " << y << ")";
                EXPECT_NEAR(meanOverBody(field, body, 0), motion.speed(), 0.1 * motion.speed());
                EXPECT_LT(std::fabs(meanOverBody(field, body, 1)), 0.05 * motion.speed());
            }
            continue;
        }
        largestOvershoot = std::max(largestOvershoot, meanOverBody(field, body, 2));
    }
    EXPECT_GT(largestOvershoot, 0.005) << "no overshoot along the motion after the stop";
    EXPECT_LT(largestDisplacement(fields.back()), 0.1 * peak) << "not settled a second after the stop";
}

TEST_F(PhysicsFieldTest, DisplacementStopsAtItsLimit)
{
    // Inertia at its maximum and a fast start: the push would carry the spring past 0.08.
    const DiscMotion motion{8.0, 3, 8, 0};
    const std::vector<Field> fields = drive(motion, 2.0f);
    ASSERT_EQ(fields.size(), size_t(motion.frames()));
    double peak = 0;
    for (const Field& field : fields)
        peak = std::max(peak, largestDisplacement(field));
    EXPECT_LE(peak, kDisplacementLimit);
    EXPECT_GE(peak, physref::kMaxDisplacement - maskref::halfFloatStep(physref::kMaxDisplacement))
        << "the motion does not reach the limit";
}

TEST_F(PhysicsFieldTest, InertiaZeroKeepsTheDisplacementAtZero)
{
    const DiscMotion motion{8.0, 3, 8, 4};
    const std::vector<Field> fields = drive(motion, 0.0f);
    ASSERT_EQ(fields.size(), size_t(motion.frames()));
    double fastest = 0;
    for (size_t frame = 0; frame < fields.size(); ++frame) {
        EXPECT_EQ(largestDisplacement(fields[frame]), 0.0) << "frame " << frame;
        for (const maskref::Rgba& texel : fields[frame].texels)
            fastest = std::max(fastest, std::fabs(texel[0]));
    }
    EXPECT_GT(fastest, 0.1) << "the body did not move";
}

// ---------------------------------------------------------------- a fast or large body keeps its shape

// A body that moves several field texels a frame, or one that covers half the frame, lags and
// overshoots as one piece: at every frame its drawn coverage (alpha above one half, with only the
// subject drawn) is its input coverage moved by one shift. One coming in at the frame's edge
// keeps its area too: its lag does not push it back out of the picture. The host is 480 pixels
// wide, so one picture pixel is one field texel.
struct FastBody {
    const char* name;
    double halfWidth, halfHeight;  // picture pixels; a rectangle with rounded corners
    double startX;                 // the centre while it rests
    double pixelsPerFrame;         // to the right; negative to the left
    int movingFrames;
};
constexpr uint32_t kBodyWidth = 480;
constexpr uint32_t kBodyHeight = 120;
constexpr int kBodyRestFrames = 3;
constexpr int kBodySettleFrames = 12;

std::vector<uint8_t> bodyPicture(const FastBody& body, double centreX)
{
    return qptest::makeImage(kBodyWidth, kBodyHeight, [&](uint32_t x, uint32_t y) {
        const double dx = std::max(0.0, std::fabs(x + 0.5 - centreX) - (body.halfWidth - 8.0));
        const double dy = std::max(0.0, std::fabs(y + 0.5 - kBodyHeight / 2.0) - (body.halfHeight - 8.0));
        const double alpha = std::clamp((8.0 - std::hypot(dx, dy)) / 2.0 + 0.5, 0.0, 1.0);
        // Texture inside the body, moving with it, for the flow to follow.
        const double shade = 0.55 + 0.35 * std::sin(0.21 * (x - centreX) + 0.13 * y);
        auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value * 255.0)); };
        return std::array<uint8_t, 4>{byte(shade * alpha), byte(0.6 * alpha), byte((1 - shade) * alpha), byte(alpha)};
    });
}

// Of the pixels either coverage holds, the share both hold after the best shift of the drawn one
// (up to the largest displacement shown, 0.04 of the width, and a little more). Each row is a
// bitset, so that a shift is a shift of the bits and the counts a popcount: the search over 637
// shifts costs rows rather than pixels, which matters under the sanitizers.
using CoverageRow = std::bitset<kBodyWidth>;

std::vector<CoverageRow> coverageRows(const std::vector<char>& coverage)
{
    std::vector<CoverageRow> rows(kBodyHeight);
    for (uint32_t y = 0; y < kBodyHeight; ++y)
        for (uint32_t x = 0; x < kBodyWidth; ++x)
            rows[y][x] = coverage[size_t(y) * kBodyWidth + x] != 0;
    return rows;
}

double bestShiftOverlap(const std::vector<char>& drawn, const std::vector<char>& input)
{
    const std::vector<CoverageRow> drawnRows = coverageRows(drawn);
    const std::vector<CoverageRow> inputRows = coverageRows(input);
    double best = 0;
    for (int sy = -6; sy <= 6; ++sy)
        for (int sx = -24; sx <= 24; ++sx) {
            size_t both = 0, either = 0;
            for (int y = 0; y < int(kBodyHeight); ++y) {
                // Bit x of `shifted` is the drawn pixel (x + sx, y + sy); outside the frame, none.
                CoverageRow shifted;
                const int fy = y + sy;
                if (fy >= 0 && fy < int(kBodyHeight))
                    shifted = sx >= 0 ? drawnRows[size_t(fy)] >> size_t(sx) : drawnRows[size_t(fy)] << size_t(-sx);
                both += (shifted & inputRows[size_t(y)]).count();
                either += (shifted | inputRows[size_t(y)]).count();
            }
            if (either > 0)
                best = std::max(best, double(both) / either);
        }
    return best;
}

class FastBodyTest : public qptest::GLTest, public testing::WithParamInterface<FastBody> {};

TEST_P(FastBodyTest, KeepsItsAreaAndShapeAtEveryInertia)
{
    ASSERT_TRUE(plugin_);
    const FastBody& body = GetParam();
    // Area within 5 % of the input's, and nine tenths of the coverage on top of the input's after
    // one shift: the outline's antialiasing and the displacement's sub-pixel part cost a little
    // at the edges, a squeeze or a twist much more.
    constexpr double kAreaTolerance = 0.05;
    constexpr double kOverlap = 0.9;
    for (float inertia : {1.0f, 2.0f}) {
        std::string error;
        auto instance = hostlib::PluginInstance::create(*plugin_, kBodyWidth, kBodyHeight, &error);
        ASSERT_TRUE(instance) << error;
        qptest::setParam(*instance, param::kScope, 1.0f);
        qptest::setParam(*instance, param::kMaskSource, 0.0f);
        qptest::setParam(*instance, param::kEdgeSmooth, 0.0f);
        qptest::setParam(*instance, param::kInertia, inertia);
        qptest::setParam(*instance, 1 /* "Outline" */, 0.0f);
        qptest::setParam(*instance, 2 /* "Shapes" */, 0.0f);
        qptest::setParam(*instance, 5 /* "Background" */, 0.0f);
        hostlib::HostFramebuffer output;
        hostlib::HostTexture input;
        ASSERT_TRUE(output.create(kBodyWidth, kBodyHeight, GL_RGBA32F));
        ASSERT_TRUE(input.createRGBA8(kBodyWidth, kBodyHeight, nullptr));
        double largestShift = 0;
        const int frames = kBodyRestFrames + body.movingFrames + kBodySettleFrames;
        for (int frame = 0; frame < frames; ++frame) {
            SCOPED_TRACE(testing::Message() << body.name << ", Inertia " << inertia << ", frame " << frame);
            const double centreX =
                body.startX + body.pixelsPerFrame * std::clamp(frame - kBodyRestFrames + 1, 0, body.movingFrames);
            const std::vector<uint8_t> picture = bodyPicture(body, centreX);
            ASSERT_TRUE(input.update(picture.data()));
            qptest::setTime(*instance, kFirstHostTime + frame / 60.0);
            ASSERT_EQ(instance->process(input, output), hostlib::result::kSuccess);
            ASSERT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
            const std::vector<float> drawnPixels = output.readRGBAFloat();
            std::vector<char> drawn(size_t(kBodyWidth) * kBodyHeight), covered(drawn.size());
            int drawnArea = 0, inputArea = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                drawn[i] = drawnPixels[i * 4 + 3] > 0.5f;
                covered[i] = picture[i * 4 + 3] > 127;
                drawnArea += drawn[i];
                inputArea += covered[i];
            }
            EXPECT_NEAR(double(drawnArea) / inputArea, 1.0, kAreaTolerance);
            if (frame >= kBodyRestFrames) {
                EXPECT_GE(bestShiftOverlap(drawn, covered), kOverlap);
            }
            // How far the drawn body's centre lies from the input's: it must lag at all.
            double drawnX = 0, inputX = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                drawnX += drawn[i] ? double(i % kBodyWidth) : 0.0;
                inputX += covered[i] ? double(i % kBodyWidth) : 0.0;
            }
            if (drawnArea > 0)
                largestShift = std::max(largestShift, std::fabs(drawnX / drawnArea - inputX / inputArea));
        }
        EXPECT_GT(largestShift, 3.0) << body.name << ", Inertia " << inertia << ": the body does not lag";
        input.release();
        output.release();
        EXPECT_CLEAN_GL(instance->deinstantiate());
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, FastBodyTest,
                         testing::Values(FastBody{"fast", 16, 16, 150, 8, 14}, FastBody{"half_the_frame", 120, 55, 150, 4, 20},
                                         // 20 pixels of it in the picture at first, all of it after seven steps
                                         FastBody{"coming_in_at_the_edge", 30, 40, 490, -6, 14}),
                         [](const testing::TestParamInfo<FastBody>& bodyCase) { return std::string(bodyCase.param.name); });

// ---------------------------------------------------------------- inertia in the main pass

// Outputs above 4,000,000 pixels read the displacement low-passed once per frame by the spread
// pass; smaller ones take the same nine taps per pixel. At the defaults ("Scope" "Full Frame")
// the effect shows the input at the displaced coordinate, brightened by 5 %, and an input whose
// green and blue are its own u and v (scaled so that the brightening never clamps) makes the
// picture show the displacement itself: D = uv − (green, blue) ÷ (1.05 × scale).
constexpr double kCoordinateScale = 0.9;
constexpr double kShownCoordinate = 1.05 * kCoordinateScale;
constexpr uint32_t kWideWidth = 8192;
constexpr uint32_t kSpreadHeight = 492;  // 4,030,464 pixels: spread pass
constexpr uint32_t kInlineHeight = 488;  // 3,997,696 pixels: nine taps per pixel
constexpr int kWideFieldHeight = 29;     // 480 × 492 ÷ 8192 for both: the host size is the same
constexpr uint32_t kRampWidth = 960;
constexpr uint32_t kRampHeight = 58;

// Opaque; red carries stripes across the whole picture for the flow to follow (its luminance
// edges, the mask being the full frame, which is one body), green and blue the coordinate,
// exact under linear filtering.
std::vector<float> coordinatePicture(double stripesX)
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kStripePixels = 48.0;
    std::vector<float> pixels(size_t(kRampWidth) * kRampHeight * 4);
    for (uint32_t y = 0; y < kRampHeight; ++y)
        for (uint32_t x = 0; x < kRampWidth; ++x) {
            float* p = &pixels[(size_t(y) * kRampWidth + x) * 4];
            p[0] = float(0.5 + 0.5 * std::sin(2.0 * kPi * (x + 0.5 - stripesX) / kStripePixels));
            p[1] = float(kCoordinateScale * (x + 0.5) / kRampWidth);
            p[2] = float(kCoordinateScale * (y + 0.5) / kRampHeight);
            p[3] = 1.0f;
        }
    return pixels;
}

Field lowerLeftField(const std::vector<float>& pixels)
{
    return qptest::lowerLeft(pixels, kWideWidth, maskref::kFieldWidth, kWideFieldHeight);
}

// A picture of the displacement: uv minus the coordinate shown at each pixel.
struct DisplacementPicture {
    const std::vector<float>& pixels;
    uint32_t height;

    double u(uint32_t x) const { return (x + 0.5) / kWideWidth; }
    double v(uint32_t y) const { return (y + 0.5) / height; }
    inertiaref::Displacement at(uint32_t x, uint32_t y) const
    {
        const float* p = &pixels[(size_t(y) * kWideWidth + x) * 4];
        return {u(x) - p[1] / kShownCoordinate, v(y) - p[2] / kShownCoordinate};
    }
    // Between rows, for comparing with a picture of another height.
    inertiaref::Displacement atV(uint32_t x, double v) const
    {
        const double row = v * height - 0.5;
        const uint32_t below = static_cast<uint32_t>(std::floor(row));
        const double t = row - below;
        const auto low = at(x, below), high = at(x, below + 1);
        return {low[0] * (1 - t) + high[0] * t, low[1] * (1 - t) + high[1] * t};
    }
};

// Where the pictures are compared: away from the borders, where the displaced coordinate is
// clamped (the largest shown displacement is 0.04 of each side), and from the probed corner at
// the left.
constexpr uint32_t kBorderRows = 25;
constexpr uint32_t kLeftColumns = 500;
constexpr uint32_t kRightColumns = 400;

double largestDifference(const DisplacementPicture& picture,
                         const std::function<inertiaref::Displacement(double u, double v)>& model)
{
    double largest = 0;
    for (uint32_t y = kBorderRows; y + kBorderRows < picture.height; ++y)
        for (uint32_t x = kLeftColumns; x + kRightColumns < kWideWidth; x += 3) {
            const auto shown = picture.at(x, y);
            const auto expected = model(picture.u(x), picture.v(y));
            largest = std::max({largest, std::fabs(shown[0] - expected[0]), std::fabs(shown[1] - expected[1])});
        }
    return largest;
}

// Each picture against the model of its own path: single-precision arithmetic on coordinates
// near 1 (steps of 1.2e-7) and displacements up to 0.02.
constexpr double kModelTolerance = 1e-5;
// The two paths take the same nine-tap mean, but the spread pass takes it at texel centres and
// interpolates it, while the inline path interpolates each tap: on this disc's spring field the
// orders differ by up to 1.4e-3 (measured; 7 % of the 0.02 limit), mostly in the direction of
// displacements beyond the limit, which the limit then keeps at full length.
constexpr double kPathTolerance = 2e-3;
// "Inertia", which scales the displacement the picture shows (and the paths' difference).
constexpr double kShownInertia = 2.0;

inertiaref::Displacement timesInertia(inertiaref::Displacement d)
{
    return {d[0] * kShownInertia, d[1] * kShownInertia};
}

// Expensive on a software rasteriser (two frames of 4 million pixels): it runs once.
TEST_F(PhysicsFieldTest, InlineAndSpreadInertiaGiveTheSamePicture)
{
    auto spread = instantiateProbed(kWideWidth, kSpreadHeight);
    auto inlineTaps = instantiateProbed(kWideWidth, kSpreadHeight);
    ASSERT_TRUE(spread && inlineTaps);
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    ASSERT_TRUE(output.create(kWideWidth, kSpreadHeight, GL_RGBA32F));
    ASSERT_TRUE(input.createRGBA32F(kRampWidth, kRampHeight, nullptr));
    for (hostlib::PluginInstance* instance : {spread.get(), inlineTaps.get()}) {
        qptest::setParam(*instance, param::kRenderScale, 1.0f);  // "Full"
        qptest::setParam(*instance, param::kEdgeSmooth, 0.0f);
        // The largest push, for a displacement well away from zero.
        qptest::setParam(*instance, param::kInertia, float(kShownInertia));
    }

    // Both see the same frames, drawn small, so that their physics fields stay the same: the
    // fields depend on the host's size, not on the viewport drawn. The disc starts and moves
    // right, which swings the spring.
    const hostlib::ViewportStruct small{0, 0, kRampWidth, kRampHeight};
    double discX = 200.0;
    double hostTime = kFirstHostTime;
    constexpr int kFrames = 8;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame >= 3)
            discX += 4.0;
        hostTime += 1.0 / 60.0;
        ASSERT_TRUE(input.update(coordinatePicture(discX).data()));
        qptest::setTime(*spread, hostTime);
        qptest::setTime(*inlineTaps, hostTime);
        if (frame + 1 == kFrames)
            break;
        for (hostlib::PluginInstance* instance : {spread.get(), inlineTaps.get()}) {
            EXPECT_EQ(instance->process(input, output, small), hostlib::result::kSuccess);
            EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        }
    }
    // The last frame at full size: the same physics step in both, read by the two paths.
    const std::vector<float> spreadPixels =
        qptest::processAndReadWhole(*spread, input, output, {0, 0, kWideWidth, kSpreadHeight}, "inertiaField");
    const std::vector<float> inlinePixels =
        qptest::processAndReadWhole(*inlineTaps, input, output, {0, 0, kWideWidth, kInlineHeight}, "physField");
    const DisplacementPicture spreadPicture{spreadPixels, kSpreadHeight};
    const DisplacementPicture inlinePicture{inlinePixels, kInlineHeight};

    // The spread target holds the nine-tap mean of the physics field that the other instance shows.
    const Field physics = lowerLeftField(inlinePixels);
    const Field spreadTarget = lowerLeftField(spreadPixels);
    const double aspectYX = double(float(kSpreadHeight) / float(kWideWidth));
    EXPECT_TRUE(qptest::fieldsMatch(spreadTarget, inertiaref::spreadPass(physics, aspectYX)));

    // Each picture is its path's model.
    EXPECT_LT(largestDifference(spreadPicture,
                                [&](double u, double v) {
                                    return timesInertia(inertiaref::fromSpreadTarget(spreadTarget, u, v));
                                }),
              kModelTolerance);
    EXPECT_LT(largestDifference(inlinePicture,
                                [&](double u, double v) {
                                    return timesInertia(inertiaref::fromNineTaps(physics, u, v, aspectYX));
                                }),
              kModelTolerance);

    // And the two are the same picture; the inline one has fewer rows and is read between them.
    const double betweenPaths = largestDifference(
        spreadPicture, [&](double u, double v) { return inlinePicture.atV(static_cast<uint32_t>(u * kWideWidth), v); });
    EXPECT_LT(betweenPaths, kPathTolerance * kShownInertia);
    double largestShown = 0;
    for (uint32_t y = kBorderRows; y + kBorderRows < kSpreadHeight; ++y)
        for (uint32_t x = kLeftColumns; x + kRightColumns < kWideWidth; ++x)
            largestShown = std::max({largestShown, std::fabs(spreadPicture.at(x, y)[0]), std::fabs(spreadPicture.at(x, y)[1])});
    EXPECT_GT(largestShown, 0.01) << "the pictures show no inertia";

    input.release();
    output.release();
    EXPECT_CLEAN_GL(spread->deinstantiate());
    EXPECT_CLEAN_GL(inlineTaps->deinstantiate());
}

}  // namespace

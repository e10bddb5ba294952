// The physics field as the plugin computes it now (flow gradients once per texel, both outputs
// in one draw, one spring per body on a grid of cells) held against the two-draw program it
// replaced, kept in tests/host/oracle/: every step of a moving scene is read back through the
// test build's probes, and the old program is run on the same mask field and the same previous
// state for the flow and body velocity; the springs, which the old program took per texel, come
// from the reference of the body passes, interpolated as the physics pass reads them. Subjects cross the field's edges and corners, one
// stands still, and the field changes size half way.
#include "tests/shaders/PassRunner.h"
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/PhysicsFieldReference.h"

#include <cmath>
#include <sstream>

namespace {

using maskref::Field;
using qptest::FieldProbeGLTest;
namespace param = qptest::param;

constexpr uint32_t kOutputWidth = 960;  // 480 field texels: two picture pixels each
constexpr double kFirstHostTime = 12.0;
constexpr float kInertia = 2.0f;  // the largest push, so the spring moves well away from zero

// A soft-edged opaque disc keyed by its alpha, moving by a fixed step per frame.
struct Disc {
    double x, y;          // centre in picture pixels at frame 0
    double stepX, stepY;  // picture pixels per frame
    double radius;
};

// One at the bottom-left corner moving in, one leaving through the top-right corner, one still
// in the middle, one sliding along the bottom edge.
const Disc kDiscs[] = {
    {6, 4, 9, 2, 11},
    {930, 26, 11, 3, 10},
    {480, 16, 0, 0, 9},
    {260, 2, -7, 0, 8},
};

std::vector<uint8_t> scenePicture(uint32_t height, int frame)
{
    return qptest::makeImage(kOutputWidth, height, [frame, height](uint32_t x, uint32_t y) {
        double alpha = 0;
        for (const Disc& disc : kDiscs) {
            // Heights scale with the picture, so the corners stay corners after the resize.
            const double scale = height / 32.0;
            const double cx = disc.x + disc.stepX * frame;
            const double cy = (disc.y + disc.stepY * frame) * scale;
            const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            alpha = std::max(alpha, std::clamp((disc.radius * scale - distance) / 2.0 + 0.5, 0.0, 1.0));
        }
        auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value * 255.0)); };
        // Some texture inside the body, so the luminance part of the signal moves too.
        const double shade = 0.55 + 0.35 * std::sin(0.07 * x + 0.11 * y);
        return std::array<uint8_t, 4>{byte(shade * alpha), byte(0.6 * alpha), byte((1 - shade) * alpha), byte(alpha)};
    });
}

// The frames: the picture's height (fields of 480 × height / 2) and the host time step.
struct SceneFrame {
    uint32_t height;
    double seconds;
};
const SceneFrame kFrames[] = {
    {32, 1 / 60.0}, {32, 1 / 60.0}, {32, 1 / 60.0}, {32, 1 / 60.0}, {32, 1 / 50.0}, {32, 1 / 30.0},
    {32, 1 / 60.0}, {32, 1 / 100.0}, {32, 1 / 60.0},
    // A new field height: the targets are made again, the histories and the clock restart.
    {48, 1 / 60.0}, {48, 1 / 60.0}, {48, 1 / 60.0}, {48, 1 / 45.0}, {48, 1 / 60.0},
};

std::vector<float> floats(const Field& field)
{
    std::vector<float> rgba;
    rgba.reserve(field.texels.size() * 4);
    for (const maskref::Rgba& texel : field.texels)
        for (double component : texel)
            rgba.push_back(static_cast<float>(component));
    return rgba;
}

// Today's mask field and last frame's physics and velocity fields through the old program,
// once per stage, into width × height targets of targetFormat (the plugin's fields are half
// floats, its spring grid floats).
struct OracleStep {
    Field velocity, physics;
};

bool runOracle(shader_probe::ShaderPass& oracle, const Field& mask, const Field& previousPhysics,
               const Field& previousVelocity, float dt, bool warm, int width, int height, GLenum targetFormat,
               OracleStep* out, std::string* error)
{
    const int fieldWidth = mask.width, fieldHeight = mask.height;
    for (int stage = 0; stage < 2; ++stage) {
        shader_probe::PassInputs inputs;
        inputs.floats = {{"dt", dt}, {"warm", warm ? 1.0f : 0.0f}, {"inertia", kInertia},
                         {"stage", static_cast<float>(stage)}};
        inputs.vec2s = {
            {"fieldTexel", {1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight)}}};
        inputs.textures = {{"fieldTex", fieldWidth, fieldHeight, GL_RGBA16F, floats(mask)},
                           {"physTex", fieldWidth, fieldHeight, GL_RGBA16F, floats(previousPhysics)},
                           {"physVTex", fieldWidth, fieldHeight, GL_RGBA16F, floats(previousVelocity)}};
        shader_probe::PassImage image;
        if (!oracle.run(width, height, targetFormat, inputs, &image, error))
            return false;
        Field& field = stage == 0 ? out->velocity : out->physics;
        field = Field(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    field.at(x, y)[c] = image.at(x, y)[c];
    }
    return true;
}

// Both programs store half floats, which round either way: one half-float step apart at most.
// On top of that, the flow solve divides by a small determinant where the signal has little
// structure, so single-precision rounding of the window sums (the gradients now come from a
// float target, once differenced, instead of five half-float samples) shows in the velocities.
// Measured on this scene: body velocity up to 2.1e-5 beyond the half step, the spring velocity
// (which takes the acceleration × 3 × "Inertia") up to 1.3e-4, the displacement (× dt) 2e-6. Against the double-precision model both programs are
// off by the same amounts (up to ~2e-4 beyond the half-float margins), frame by frame.
// The copied mask channels are sampled at the interpolated texel centre, whose last bits differ
// between the plugin's quad and the test's: a tiny share of a neighbour moves them by up to a
// few 1e-7 where the luma is near zero.
constexpr double kCopyNoise = 1e-6;
constexpr double kBodyVelocityNoise = 5e-5;
constexpr double kSpringVelocityNoise = kBodyVelocityNoise * 3.0 * kInertia;
constexpr double kDisplacementNoise = kSpringVelocityNoise / 30.0;  // × dt, at most 1/30 s here

struct ChannelAllowance {
    double extra[4];  // beyond one half-float step, per channel
};
constexpr ChannelAllowance kVelocityAllowance{{kSpringVelocityNoise, kSpringVelocityNoise, kCopyNoise, kCopyNoise}};
constexpr ChannelAllowance kPhysicsAllowance{{kBodyVelocityNoise, kBodyVelocityNoise, kDisplacementNoise,
                                              kDisplacementNoise}};

// extraMargin, when given: a further allowance per texel and channel.
::testing::AssertionResult matchesOracle(const Field& actual, const Field& oracle, const ChannelAllowance& allowance,
                                         const Field* extraMargin = nullptr)
{
    int differing = 0;
    std::ostringstream where;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const double a = actual.at(x, y)[c], o = oracle.at(x, y)[c];
                const double step = maskref::halfFloatStep(std::max(std::fabs(a), std::fabs(o)));
                const double extra = allowance.extra[c] + (extraMargin ? extraMargin->at(x, y)[c] : 0.0);
                if (std::fabs(a - o) <= step + extra)
                    continue;
                if (++differing <= 6)
                    where << " (" << x << ", " << y << ")[" << c << "] " << a << " vs " << o;
            }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " components differ:" << where.str();
}

class PhysicsOracleGLTest : public FieldProbeGLTest {
protected:
    std::unique_ptr<hostlib::PluginInstance> sceneInstance(uint32_t height)
    {
        auto instance = instantiateProbed(kOutputWidth, height);
        if (instance) {
            setParam(*instance, param::kScope, 1.0f);
            setParam(*instance, param::kMaskSource, 0.0f);
            setParam(*instance, param::kInertia, kInertia);
        }
        return instance;
    }
};

TEST_F(PhysicsOracleGLTest, EveryStepMatchesTheTwoDrawProgram)
{
    shader_probe::ShaderPass oracle;
    std::string error;
    ASSERT_TRUE(oracle.create("tests/host/oracle/physics_two_draw.frag.glsl", &error)) << error;

    // Three instances see the same frames and show the physics, velocity and mask fields.
    std::unique_ptr<hostlib::PluginInstance> shown[3];
    const char* probes[3] = {"physField", "physVelocityField", "maskField"};
    for (auto& instance : shown) {
        instance = sceneInstance(kFrames[0].height);
        ASSERT_TRUE(instance);
    }

    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    uint32_t height = 0;
    int framesSinceCreation = 0;
    Field physics, velocity;
    maskref::FieldClock clock;
    double hostTime = kFirstHostTime;
    double largestDisplacement = 0, largestVelocity = 0;
    for (size_t frame = 0; frame < std::size(kFrames); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const SceneFrame& scene = kFrames[frame];
        const int fieldHeight = static_cast<int>(scene.height / 2);
        if (scene.height != height) {
            height = scene.height;
            output.release();
            input.release();
            ASSERT_TRUE(output.create(kOutputWidth, height, GL_RGBA32F));
            ASSERT_TRUE(input.createRGBA8(kOutputWidth, height, nullptr));
            for (auto& instance : shown)
                ASSERT_EQ(instance->resize(kOutputWidth, height), hostlib::result::kSuccess);
            // New targets start cleared; the clock starts again.
            physics = Field(maskref::kFieldWidth, fieldHeight);
            velocity = Field(maskref::kFieldWidth, fieldHeight);
            framesSinceCreation = 0;
            clock.restart();
        }
        hostTime += scene.seconds;
        ASSERT_TRUE(input.update(scenePicture(height, static_cast<int>(frame)).data()));
        Field fields[3];
        for (int i = 0; i < 3; ++i) {
            setTime(*shown[i], hostTime);
            fields[i] = processAndProbe(*shown[i], input, output, probes[i], fieldHeight);
        }
        const Field& newPhysics = fields[0];
        const Field& newVelocity = fields[1];
        const Field& mask = fields[2];

        clock.update(hostTime);
        const float dt = static_cast<float>(clock.step);
        const bool warm = framesSinceCreation >= 2;
        OracleStep expected;
        ASSERT_TRUE(runOracle(oracle, mask, physics, velocity, dt, warm, mask.width, mask.height, GL_RGBA16F,
                              &expected, &error))
            << error;
        // The bodies' springs are not the old program's (it had one per texel): they come from
        // the reference of the body passes, before the warm-up's zero.
        const Field springs = physref::springGrid({mask, physics, velocity, double(dt), kInertia, true});
        // Interpolated as the physics pass reads it, into the spring's channels of both fields.
        Field velocityMargin(mask.width, mask.height), physicsMargin(mask.width, mask.height);
        const double warmth = warm ? 1.0 : 0.0;
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) {
                const double u = (x + 0.5) / mask.width, v = (y + 0.5) / mask.height;
                const maskref::Rgba spring = springs.sampleLinear(u, v);
                for (int c = 0; c < 2; ++c) {
                    expected.velocity.at(x, y)[c] = spring[c] * warmth;
                    expected.physics.at(x, y)[2 + c] = spring[2 + c] * warmth;
                    velocityMargin.at(x, y)[c] = physref::interpolationMargin(springs, u, v, c) * warmth;
                    physicsMargin.at(x, y)[2 + c] = physref::interpolationMargin(springs, u, v, 2 + c) * warmth;
                }
            }
        EXPECT_TRUE(matchesOracle(newVelocity, expected.velocity, kVelocityAllowance, &velocityMargin))
            << "velocity field";
        EXPECT_TRUE(matchesOracle(newPhysics, expected.physics, kPhysicsAllowance, &physicsMargin)) << "physics field";

        physics = newPhysics;
        velocity = newVelocity;
        ++framesSinceCreation;
        for (const maskref::Rgba& texel : physics.texels) {
            largestVelocity = std::max({largestVelocity, std::fabs(texel[0]), std::fabs(texel[1])});
            largestDisplacement = std::max({largestDisplacement, std::fabs(texel[2]), std::fabs(texel[3])});
        }
    }
    // The scene must drive the flow and the spring, or the comparison proves little.
    EXPECT_GT(largestVelocity, 0.1);
    EXPECT_GT(largestDisplacement, 0.005);

    oracle.release();
    input.release();
    output.release();
    for (auto& instance : shown)
        EXPECT_CLEAN_GL(instance->deinstantiate());
}

}  // namespace

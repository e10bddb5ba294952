// The field targets as the host's viewport and frames change them: kept across a resize that
// keeps the field height, made again (with a fresh history) when it changes, untouched by a
// frame without an input, and a failed creation that fails only its own frame. Also the
// reduced render scale, whose picture must still cover the whole viewport.
#include "tests/host/FieldProbeSupport.h"

#include "tests/unit/ScopedEnvironmentVariable.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using maskref::Field;
namespace param = qptest::param;

using FieldTargetsGLTest = qptest::FieldProbeGLTest;

constexpr uint32_t kFieldWidth = maskref::kFieldWidth;
constexpr float kEdgeSmooth = 1.0f;  // strong smoothing, so that a kept or lost history shows
constexpr double kFrameSeconds = 1.0 / 60.0;

int fieldHeightFor(uint32_t width, uint32_t height) { return std::max(16, int(std::lround(480.0 * height / width))); }

// Grey disc on a transparent ground at 960 × (2 × fieldHeight), so that the mask taps fall on
// texel centres. Under "Full Frame" the field's a channel shows it; its brightness per frame
// tells frames apart.
struct DiscInput {
    int fieldHeight = 0;
    std::vector<float> pixels;
    hostlib::HostTexture texture;

    bool create(int fh)
    {
        fieldHeight = fh;
        return texture.createRGBA32F(2 * kFieldWidth, uint32_t(2 * fh), nullptr);
    }
    bool show(float grey)
    {
        const int w = 2 * int(kFieldWidth);
        const int h = 2 * fieldHeight;
        pixels.assign(size_t(w) * size_t(h) * 4, 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double distance = std::hypot(x + 0.5 - 0.4 * w, y + 0.5 - 0.5 * h);
                const float alpha = float(std::clamp(0.4 * h - distance, 0.0, 1.0));
                float* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = p[1] = p[2] = grey * alpha;
                p[3] = alpha;
            }
        return texture.update(pixels.data());
    }
    maskref::ExpectedField currentMask() const
    {
        const int w = 2 * int(kFieldWidth);
        return maskref::currentMask(maskref::Texture::fromFloat(w, 2 * fieldHeight, pixels), {}, fieldHeight,
            {maskref::MaskMode::FullFrame, 0.12});
    }
};

// Drives one probed instance and the CPU model of its mask field side by side, one host time
// step per frame.
class ProbedRun {
public:
    explicit ProbedRun(double firstHostTime) : hostTime_(firstHostTime) { }

    // One frame: the GPU field must match the model's.
    void frame(hostlib::PluginInstance& instance, DiscInput& input, hostlib::HostFramebuffer& output, float grey)
    {
        ASSERT_TRUE(input.show(grey));
        advanceHostTime(instance);
        const hostlib::ViewportStruct viewport{0, 0, kFieldWidth, uint32_t(input.fieldHeight)};
        const Field field
            = qptest::processAndProbe(instance, input.texture, output, viewport, "maskField", input.fieldHeight);
        EXPECT_TRUE(qptest::fieldsMatch(field, history_.frame(input.currentMask(), kEdgeSmooth, hostTime_)));
    }
    void advanceHostTime(hostlib::PluginInstance& instance)
    {
        hostTime_ += kFrameSeconds;
        qptest::setTime(instance, hostTime_);
    }
    maskref::MaskFieldHistory& history() { return history_; }

private:
    double hostTime_;
    maskref::MaskFieldHistory history_;
};

// ---------------------------------------------------------------- resizing

TEST_F(FieldTargetsGLTest, ResizeKeepingTheFieldHeightKeepsTargetsAndHistory)
{
    auto instance = instantiateProbed(480, 32);
    ASSERT_TRUE(instance);
    qptest::setParam(*instance, param::kEdgeSmooth, kEdgeSmooth);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(481, 32, GL_RGBA32F));
    DiscInput input;
    ASSERT_TRUE(input.create(32));
    ProbedRun run(10.0);
    for (float grey : {0.3f, 0.5f, 0.6f})
        run.frame(*instance, input, output, grey);
    const std::set<GLuint> textures = qptest::liveTextures();

    struct Resize {
        uint32_t width, height;
        float grey;
    };
    // Half the size; one pixel wider, which still rounds to 32 rows; back to the start.
    for (const Resize& r : {Resize{240, 16, 0.7f}, Resize{481, 32, 0.8f}, Resize{480, 32, 0.75f}}) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        ASSERT_EQ(fieldHeightFor(r.width, r.height), 32);
        EXPECT_EQ(instance->resize(r.width, r.height), hostlib::result::kSuccess);
        EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        // The model keeps its history: a recreated field would show this frame unsmoothed.
        run.frame(*instance, input, output, r.grey);
        EXPECT_EQ(qptest::liveTextures(), textures) << "a texture was made or released";
    }

    input.texture.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(FieldTargetsGLTest, NewFieldHeightRecreatesTheFieldsWithAFreshHistory)
{
    auto instance = instantiateProbed(480, 32);
    ASSERT_TRUE(instance);
    qptest::setParam(*instance, param::kEdgeSmooth, kEdgeSmooth);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(480, 48, GL_RGBA32F));
    DiscInput narrow, tall;
    ASSERT_TRUE(narrow.create(32));
    ASSERT_TRUE(tall.create(48));
    ProbedRun run(10.0);
    for (float grey : {0.3f, 0.5f, 0.6f})
        run.frame(*instance, narrow, output, grey);

    EXPECT_EQ(instance->resize(480, 48), hostlib::result::kSuccess);
    EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
    // All 48 rows must hold the new field; the first two frames show the mask unsmoothed.
    run.history().recreate();
    for (float grey : {0.7f, 0.6f, 0.65f, 0.5f})
        run.frame(*instance, tall, output, grey);

    narrow.texture.release();
    tall.texture.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// ---------------------------------------------------------------- frames that fail

constexpr float kSentinel[4] = {0.25f, 0.5f, 0.75f, 1.0f};

void expectUntouched(const hostlib::HostFramebuffer& output)
{
    const std::vector<float> pixels = output.readRGBAFloat();
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], kSentinel[i % 4]) << "the frame drew at pixel " << i / 4;
}

TEST_F(FieldTargetsGLTest, FrameWithoutAnInputFailsAndChangesNothing)
{
    auto instance = instantiateProbed(480, 32);
    ASSERT_TRUE(instance);
    qptest::setParam(*instance, param::kEdgeSmooth, kEdgeSmooth);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(480, 32, GL_RGBA32F));
    DiscInput input;
    ASSERT_TRUE(input.create(32));
    ProbedRun run(10.0);
    run.frame(*instance, input, output, 0.3f);  // the first of two warm-up frames
    const std::set<GLuint> textures = qptest::liveTextures();

    // The failed frames have a host time of their own, which must not reach the field delta time.
    run.advanceHostTime(*instance);
    output.clear(kSentinel[0], kSentinel[1], kSentinel[2], kSentinel[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
    glViewport(0, 0, 480, 32);
    hostlib::TextureStruct* noTexture = nullptr;
    hostlib::ProcessOpenGLStruct noInputs{0, nullptr, output.fbo()};
    hostlib::ProcessOpenGLStruct nullInput{1, &noTexture, output.fbo()};
    for (hostlib::ProcessOpenGLStruct* record : {&noInputs, &nullInput}) {
        EXPECT_EQ(instance->processRaw(record), hostlib::result::kFail);
        EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    expectUntouched(output);
    EXPECT_EQ(qptest::liveTextures(), textures);

    // Still the second warm-up frame, so unsmoothed; then smoothing at the rate of the 2/60 s
    // since the last drawn frame.
    run.frame(*instance, input, output, 0.5f);
    run.frame(*instance, input, output, 0.6f);

    input.texture.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

struct TargetFailureCase {
    const char* name;
    int framesBefore;
    uint32_t viewportWidth, viewportHeight;  // resized to before the failing frame
};

TEST_F(FieldTargetsGLTest, FieldTargetsThatCannotBeMadeFailOnlyTheirFrame)
{
    const TargetFailureCase cases[] = {
        {"first frame", 0, 480, 32},
        {"resize to a new field height", 2, 480, 48},
    };
    for (const TargetFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = instantiateProbed(480, 32);
        ASSERT_TRUE(instance);
        qptest::setParam(*instance, param::kEdgeSmooth, kEdgeSmooth);
        hostlib::HostFramebuffer output;
        ASSERT_TRUE(output.create(480, 48, GL_RGBA32F));
        const int fieldHeight = fieldHeightFor(c.viewportWidth, c.viewportHeight);
        DiscInput before, after;
        ASSERT_TRUE(before.create(32));
        ASSERT_TRUE(after.create(fieldHeight));
        ProbedRun run(10.0);
        for (int frame = 0; frame < c.framesBefore; ++frame)
            run.frame(*instance, before, output, 0.3f + 0.1f * frame);
        if (c.viewportHeight != 32) {
            EXPECT_EQ(instance->resize(c.viewportWidth, c.viewportHeight), hostlib::result::kSuccess);
            EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        }

        const std::set<GLuint> textures = qptest::liveTextures();
        ASSERT_TRUE(after.show(0.5f));
        output.clear(kSentinel[0], kSentinel[1], kSentinel[2], kSentinel[3]);
        run.advanceHostTime(*instance);
        {
            const testenv::ScopedEnvironmentVariable faults(
                "QP_FAULTS", "fbo-create:480x" + std::to_string(fieldHeight));
            EXPECT_EQ(instance->process(after.texture, output, {0, 0, c.viewportWidth, c.viewportHeight}),
                hostlib::result::kFail);
            EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        }
        expectUntouched(output);
        for (GLuint name : qptest::liveTextures())
            EXPECT_EQ(textures.count(name), 1u) << "texture " << name << " left behind by the failed frame";

        // The next frame makes the targets and starts a fresh history.
        run.history().recreate();
        for (float grey : {0.5f, 0.6f, 0.65f})
            run.frame(*instance, after, output, grey);

        before.texture.release();
        after.texture.release();
        output.release();
        EXPECT_CLEAN_GL(instance->deinstantiate());
    }
}

// ---------------------------------------------------------------- render scale

using FieldRenderScaleGLTest = qptest::GLTest;

constexpr uint32_t kViewportWidth = 64;
constexpr uint32_t kViewportHeight = 48;

// With the defaults ("Full Frame") the picture is the input's colour brightened by 5 %, so a
// smooth ramp must come out nearly the same at half scale, and a one-pixel checkerboard, which
// a half-size render cannot hold, averages out.
TEST_F(FieldRenderScaleGLTest, HalfScaleRendersSmallerAndStillCoversTheViewport)
{
    auto instance = instantiate(kViewportWidth, kViewportHeight);
    ASSERT_TRUE(instance);
    qptest::setParam(*instance, param::kInertia, 0.0f);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kViewportWidth, kViewportHeight));
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(kViewportWidth, kViewportHeight, nullptr));

    auto render = [&](float scaleOption, const std::vector<uint8_t>& image) {
        EXPECT_TRUE(input.update(image.data()));
        qptest::setParam(*instance, param::kRenderScale, scaleOption);
        output.clear(1.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(instance->process(input, output), hostlib::result::kSuccess);
        EXPECT_TRUE(instance->lastCallReport().clean()) << instance->lastCallReport().describe();
        return output.readRGBA8();
    };
    constexpr float kFull = 1.0f;
    constexpr float kHalf = 3.0f;
    auto index = [](uint32_t x, uint32_t y) { return (size_t(y) * kViewportWidth + x) * 4; };

    const double rampRange = 0.7;
    const auto ramp = qptest::makeImage(kViewportWidth, kViewportHeight, [&](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 4>{uint8_t(std::lround((0.1 + rampRange * x / (kViewportWidth - 1)) * 255)),
            uint8_t(std::lround((0.1 + rampRange * y / (kViewportHeight - 1)) * 255)), 102, 255};
    });
    const auto fullRamp = render(kFull, ramp);
    const auto halfRamp = render(kHalf, ramp);
    // Inside, only 8-bit rounding differs: of the input ramp, of the reduced target and of the
    // output, one step each. At the outer pixels the stretched picture stops half an output
    // pixel short of the edge (clamp to edge), so the ramp's half step adds to that.
    const double steepestStep = 1.05 * rampRange * 255.0 / (kViewportHeight - 1);
    const int inside = 3;
    const int edge = inside + int(std::ceil(0.5 * steepestStep));
    for (uint32_t y = 0; y < kViewportHeight; ++y)
        for (uint32_t x = 0; x < kViewportWidth; ++x) {
            const bool outer = x == 0 || y == 0 || x == kViewportWidth - 1 || y == kViewportHeight - 1;
            ASSERT_EQ(halfRamp[index(x, y) + 3], 255) << "pixel " << x << ", " << y << " not covered";
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(
                    std::abs(int(halfRamp[index(x, y) + c]) - int(fullRamp[index(x, y) + c])), outer ? edge : inside)
                    << "pixel " << x << ", " << y << " channel " << c;
        }

    const auto checker = qptest::makeImage(kViewportWidth, kViewportHeight, [](uint32_t x, uint32_t y) {
        const uint8_t grey = (x + y) % 2 ? 166 : 64;
        return std::array<uint8_t, 4>{grey, grey, grey, 255};
    });
    const auto fullChecker = render(kFull, checker);
    const auto halfChecker = render(kHalf, checker);
    const int mean = int(std::lround(1.05 * (64 + 166) / 2.0));
    for (uint32_t y = 0; y < kViewportHeight; ++y)
        for (uint32_t x = 0; x + 1 < kViewportWidth; ++x) {
            ASSERT_GE(std::abs(int(fullChecker[index(x, y)]) - int(fullChecker[index(x + 1, y)])), 100)
                << "full scale lost the checkerboard at " << x << ", " << y;
            ASSERT_LE(std::abs(int(halfChecker[index(x, y)]) - mean), inside)
                << "half scale kept detail finer than its pixels at " << x << ", " << y;
            ASSERT_EQ(halfChecker[index(x, y) + 3], 255);
        }

    input.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

}  // namespace

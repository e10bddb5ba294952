// The motion field read back from the GPU and held against the CPU reference frame by frame:
// the warm-up after creation and after a resize, the sensitivity's threshold at both ends, the
// trail's decay, a fade through alpha counting as motion, and a trail that fades as fast per
// second at 30 as at 60 frames per second. Output 480 × 32 gives a field of 480 × 32; inputs of
// 960 × 64 put every luminance tap on a pixel centre.
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/MotionFieldReference.h"

#include <cmath>
#include <functional>

namespace {

using maskref::Field;
using qptest::FieldProbeGLTest;

constexpr uint32_t kMotionSens = 10;
constexpr uint32_t kMotionDecay = 11;

constexpr uint32_t kOutputWidth = 480;
constexpr uint32_t kOutputHeight = 32;
constexpr int kFieldHeight = 32;
constexpr int kInputWidth = 960;
constexpr int kInputHeight = 64;
constexpr double kFirstHostTime = 10.0;

// ---------------------------------------------------------------- pictures (premultiplied, float)

using Picture = std::function<std::array<float, 4>(int x, int y)>;

Picture grey(float level, float alpha = 1.0f)
{
    return [=](int, int) { return std::array<float, 4>{level * alpha, level * alpha, level * alpha, alpha}; };
}

// Field texels 200 .. 279 × 8 .. 23 hold another grey: a large region whose inside has the
// same history all around, so its trail fades without spreading.
constexpr int kBlockLeft = 200, kBlockRight = 280, kBlockBottom = 8, kBlockTop = 24;
constexpr int kBlockCentreX = 240, kBlockCentreY = 16;

Picture greyWithBlock(float ground, float block)
{
    return [=](int x, int y) {
        const bool inside = x / 2 >= kBlockLeft && x / 2 < kBlockRight && y / 2 >= kBlockBottom && y / 2 < kBlockTop;
        const float level = inside ? block : ground;
        return std::array<float, 4>{level, level, level, 1.0f};
    };
}

std::vector<float> pixels(const Picture& picture)
{
    std::vector<float> out(size_t(kInputWidth) * kInputHeight * 4);
    for (int y = 0; y < kInputHeight; ++y)
        for (int x = 0; x < kInputWidth; ++x) {
            const auto p = picture(x, y);
            std::copy(p.begin(), p.end(), out.begin() + (size_t(y) * kInputWidth + size_t(x)) * 4);
        }
    return out;
}

bool everywhere(const Field& field, int channel, const std::function<bool(double)>& holds)
{
    for (const maskref::Rgba& texel : field.texels)
        if (!holds(texel[channel]))
            return false;
    return true;
}

// ---------------------------------------------------------------- the runs

// The motion field of every frame of one run, as read back.
using FieldSequence = std::vector<Field>;

// Drives one fresh instance through the pictures with host time advancing 1/60 s per frame and
// checks every frame against the reference computed from the GPU's previous field.
class MotionFieldTest : public FieldProbeGLTest {
protected:
    FieldSequence drive(const motionref::MotionSettings& settings, const std::vector<Picture>& frames)
    {
        FieldSequence run;
        auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
        if (!instance)
            return run;
        hostlib::HostFramebuffer output;
        hostlib::HostTexture input;
        EXPECT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
        EXPECT_TRUE(input.createRGBA32F(kInputWidth, kInputHeight, nullptr));
        qptest::setParam(*instance, kMotionSens, float(settings.sensitivity));
        qptest::setParam(*instance, kMotionDecay, float(settings.decay));

        maskref::FieldClock clock;
        Field previous(maskref::kFieldWidth, kFieldHeight);  // the allocation clears the pair
        for (size_t frame = 0; frame < frames.size(); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const std::vector<float> image = pixels(frames[frame]);
            EXPECT_TRUE(input.update(image.data()));
            const double hostTime = kFirstHostTime + double(frame) / 60.0;
            qptest::setTime(*instance, hostTime);

            Field field = qptest::processAndProbe(*instance, input, output, "motionField", kFieldHeight);
            // The pass runs before this frame's clock update: it uses the previous step.
            const maskref::ExpectedField expected =
                motionref::motionPass(maskref::Texture::fromFloat(kInputWidth, kInputHeight, image), {}, previous,
                                      settings, clock.step, /*warm=*/frame >= 2);
            clock.update(hostTime);
            EXPECT_TRUE(qptest::fieldsMatch(field, expected));
            previous = field;
            run.push_back(std::move(field));
        }
        input.release();
        output.release();
        EXPECT_CLEAN_GL(instance->deinstantiate());
        return run;
    }
};

struct MotionCase {
    const char* name;
    motionref::MotionSettings settings;
    std::vector<Picture> frames;
    std::function<void(const FieldSequence&)> promise;  // what the case is about, besides the reference
};

TEST_F(MotionFieldTest, MatchesTheReferenceFrameByFrame)
{
    const MotionCase cases[] = {
        {"a static picture has no motion after the warm-up and its trail fades geometrically",
         {0.6, 0.9},
         {greyWithBlock(0.3f, 0.3f), greyWithBlock(0.3f, 0.3f), greyWithBlock(0.3f, 0.7f),
          greyWithBlock(0.3f, 0.7f), greyWithBlock(0.3f, 0.7f), greyWithBlock(0.3f, 0.7f)},
         [](const FieldSequence& run) {
             EXPECT_NEAR(run[2].at(kBlockCentreX, kBlockCentreY)[1], 1.0, 1e-3);
             for (size_t frame = 3; frame < run.size(); ++frame) {
                 EXPECT_TRUE(everywhere(run[frame], 1, [](double raw) { return raw == 0.0; }))
                     << "motion in the static frame " << frame;
                 const double before = run[frame - 1].at(kBlockCentreX, kBlockCentreY)[0];
                 const double now = run[frame].at(kBlockCentreX, kBlockCentreY)[0];
                 EXPECT_NEAR(now / before, 0.9, 1e-3) << "frame " << frame;
             }
         }},
        {"the two frames after creation have no motion, however much changes",
         {1.0, 0.9},
         {grey(0.0f), grey(1.0f), grey(0.0f), grey(1.0f)},
         [](const FieldSequence& run) {
             for (size_t frame = 0; frame < 2; ++frame) {
                 EXPECT_TRUE(everywhere(run[frame], 0, [](double r) { return r == 0.0; }));
                 EXPECT_TRUE(everywhere(run[frame], 1, [](double g) { return g == 0.0; }));
             }
             EXPECT_TRUE(everywhere(run[2], 1, [](double g) { return std::fabs(g - 1.0) < 1e-3; }));
         }},
        // thr = 0.012: a change of 0.05 reaches thr × 2.5 + 0.02, one of 0.01 stays below thr
        {"Motion_Sens 1 takes a change of 0.05 as full motion",
         {1.0, 0.0},
         {grey(0.3f), grey(0.3f), grey(0.35f), grey(0.36f), grey(0.338f)},
         [](const FieldSequence& run) {
             EXPECT_TRUE(everywhere(run[2], 1, [](double g) { return std::fabs(g - 1.0) < 1e-3; }));
             EXPECT_TRUE(everywhere(run[3], 1, [](double g) { return g == 0.0; }));
             EXPECT_GT(run[4].at(10, 10)[1], 0.1);  // 0.022: part way
             EXPECT_LT(run[4].at(10, 10)[1], 0.9);
         }},
        // thr = 0.14: raw rises from a change of 0.14 to one of 0.37
        {"Motion_Sens 0 ignores changes below 0.14",
         {0.0, 0.0},
         {grey(0.3f), grey(0.3f), grey(0.43f), grey(0.8f), grey(0.6f)},
         [](const FieldSequence& run) {
             EXPECT_TRUE(everywhere(run[2], 1, [](double g) { return g == 0.0; }));
             EXPECT_TRUE(everywhere(run[3], 1, [](double g) { return std::fabs(g - 1.0) < 1e-3; }));
             EXPECT_GT(run[4].at(10, 10)[1], 0.1);  // 0.2: part way
             EXPECT_LT(run[4].at(10, 10)[1], 0.9);
         }},
        {"Motion_Decay 0 keeps only this frame's motion",
         {0.6, 0.0},
         {grey(0.3f), grey(0.3f), greyWithBlock(0.3f, 0.7f), greyWithBlock(0.3f, 0.7f)},
         [](const FieldSequence& run) {
             for (size_t frame = 2; frame < run.size(); ++frame)
                 for (const maskref::Rgba& texel : run[frame].texels)
                     ASSERT_EQ(texel[0], texel[1]) << "frame " << frame;
             EXPECT_NEAR(run[2].at(kBlockCentreX, kBlockCentreY)[0], 1.0, 1e-3);
             EXPECT_TRUE(everywhere(run[3], 0, [](double r) { return r == 0.0; }));
         }},
        // The straight colour stays 0.6; only alpha changes, so the premultiplied luminance halves.
        {"a fade through alpha is motion",
         {0.6, 0.92},
         {grey(0.6f, 1.0f), grey(0.6f, 1.0f), grey(0.6f, 0.5f), grey(0.6f, 0.0f)},
         [](const FieldSequence& run) {
             EXPECT_NEAR(run[2].at(10, 10)[2], 0.3, 1e-3);
             EXPECT_TRUE(everywhere(run[2], 1, [](double g) { return std::fabs(g - 1.0) < 1e-3; }));
             EXPECT_TRUE(everywhere(run[3], 1, [](double g) { return std::fabs(g - 1.0) < 1e-3; }));
             EXPECT_EQ(run[3].at(10, 10)[2], 0.0);
         }},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldSequence run = drive(c.settings, c.frames);
        ASSERT_EQ(run.size(), c.frames.size());
        c.promise(run);
    }
}

// A resize to another aspect makes the fields again: the history is gone and the first two
// frames after it store only the luminance, even when the picture changes completely.
TEST_F(MotionFieldTest, RestartsAfterAResize)
{
    auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(instance);
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    ASSERT_TRUE(output.create(2 * kOutputWidth, kOutputHeight, GL_RGBA32F));
    ASSERT_TRUE(input.createRGBA32F(kInputWidth, kInputHeight, nullptr));
    qptest::setParam(*instance, kMotionSens, 1.0f);
    const motionref::MotionSettings settings{1.0, 0.92};
    const hostlib::ViewportStruct before{0, 0, kOutputWidth, kOutputHeight};
    const hostlib::ViewportStruct after{0, 0, 2 * kOutputWidth, kOutputHeight};

    const Picture pictures[] = {grey(0.2f), grey(0.2f), grey(0.9f), grey(0.1f), grey(0.8f), grey(0.3f)};
    constexpr size_t kResizeBeforeFrame = 3;
    constexpr int kWideFieldHeight = 16;  // 480 × 32 ÷ 960
    maskref::FieldClock clock;
    Field previous(maskref::kFieldWidth, kFieldHeight);
    for (size_t frame = 0; frame < std::size(pictures); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame == kResizeBeforeFrame) {
            uint32_t result = hostlib::result::kFail;
            EXPECT_CLEAN_GL(result = instance->resize(2 * kOutputWidth, kOutputHeight));
            EXPECT_EQ(result, hostlib::result::kSuccess);
            previous = Field(maskref::kFieldWidth, kWideFieldHeight);
            clock.restart();
        }
        const bool resized = frame >= kResizeBeforeFrame;
        const std::vector<float> image = pixels(pictures[frame]);
        ASSERT_TRUE(input.update(image.data()));
        const double hostTime = kFirstHostTime + double(frame) / 60.0;
        qptest::setTime(*instance, hostTime);

        const int fieldHeight = resized ? kWideFieldHeight : kFieldHeight;
        const Field field =
            qptest::processAndProbe(*instance, input, output, resized ? after : before, "motionField", fieldHeight);
        const size_t sinceCreation = resized ? frame - kResizeBeforeFrame : frame;
        const maskref::ExpectedField expected = motionref::motionPass(maskref::Texture::fromFloat(kInputWidth, kInputHeight, image), {},
                                                     previous, settings, clock.step, sinceCreation >= 2);
        clock.update(hostTime);
        EXPECT_TRUE(qptest::fieldsMatch(field, expected));
        if (sinceCreation < 2) {
            EXPECT_TRUE(everywhere(field, 0, [](double r) { return r == 0.0; }));
            EXPECT_TRUE(everywhere(field, 1, [](double g) { return g == 0.0; }));
            const double luma = pictures[frame](0, 0)[0];
            EXPECT_TRUE(everywhere(field, 2, [luma](double b) { return std::fabs(b - luma) < 1e-3; }));
        } else {
            EXPECT_TRUE(everywhere(field, 1, [](double g) { return std::fabs(g - 1.0) < 1e-3; }));
        }
        previous = field;
    }
    input.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// ---------------------------------------------------------------- frame-rate independence

// A band of field texels 100 .. 379 over the full height: far from its sides, the trail has the
// same value all around and fades without spreading, at any frame rate.
Picture greyWithBand(float ground, float band)
{
    return [=](int x, int) {
        const float level = x / 2 >= 100 && x / 2 < 380 ? band : ground;
        return std::array<float, 4>{level, level, level, 1.0f};
    };
}

// The band lights up once, then the picture stays still for a second: sampled at 30 and at 60
// frames per second, the trail has faded by the same 0.99^60.
TEST_F(MotionFieldTest, TrailFadesAsFastPerSecondAtThirtyAndSixtyFramesPerSecond)
{
    constexpr float kDecay = 0.99f;  // the parameter's largest value: the longest trail
    const double expected = std::pow(double(kDecay), 60.0);
    double afterOneSecond[2] = {0, 0};
    const int rates[2] = {30, 60};
    for (int i = 0; i < 2; ++i) {
        const int fps = rates[i];
        SCOPED_TRACE(std::to_string(fps) + " frames per second");
        auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
        ASSERT_TRUE(instance);
        hostlib::HostFramebuffer output;
        hostlib::HostTexture input;
        ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
        ASSERT_TRUE(input.createRGBA32F(kInputWidth, kInputHeight, nullptr));
        qptest::setParam(*instance, kMotionDecay, kDecay);

        constexpr int kEventFrame = 2;  // the first frame after the warm-up
        const std::vector<float> before = pixels(grey(0.3f));
        const std::vector<float> after = pixels(greyWithBand(0.3f, 0.7f));
        for (int frame = 0; frame <= kEventFrame + fps; ++frame) {
            ASSERT_TRUE(input.update((frame < kEventFrame ? before : after).data()));
            qptest::setTime(*instance, kFirstHostTime + double(frame) / fps);
            const Field field = qptest::processAndProbe(*instance, input, output, "motionField", kFieldHeight);
            if (frame == kEventFrame) {
                ASSERT_NEAR(field.at(240, 16)[0], 1.0, 1e-3) << "the band did not light up";
            }
            afterOneSecond[i] = field.at(240, 16)[0];
        }
        input.release();
        output.release();
        EXPECT_CLEAN_GL(instance->deinstantiate());
    }
    // Each frame stores the trail as a half float, which may lose up to one step (4.9e-4 between
    // 0.5 and 1) towards either neighbour: 30 and 60 such steps at most.
    const double step = maskref::halfFloatStep(0.75);
    EXPECT_NEAR(afterOneSecond[0], expected, 30 * step);
    EXPECT_NEAR(afterOneSecond[1], expected, 60 * step);
    EXPECT_NEAR(afterOneSecond[0], afterOneSecond[1], 90 * step);
}

}  // namespace

// The mask field read back from the GPU and held against the CPU reference: every mask source,
// the soft and wide blurs, and the temporal smoothing at several rates. The output is 480 × 32,
// so the fields are 480 × 32 too; inputs of 960 × 64 put every mask tap on a texel centre.
#include "tests/host/FieldProbeSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

using maskref::Field;
using maskref::MaskMode;
namespace param = qptest::param;

using MaskFieldGLTest = qptest::FieldProbeGLTest;
using qptest::processAndProbe;
using qptest::setParam;
using qptest::setTime;

constexpr int kFieldHeight = 32;
constexpr uint32_t kOutputWidth = 480;
constexpr uint32_t kOutputHeight = 32;

// ---------------------------------------------------------------- test pictures

using PixelFunction = std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y, uint32_t w, uint32_t h)>;

uint8_t toByte(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

std::array<uint8_t, 4> premultiplied(double r, double g, double b, double a)
{
    return {toByte(r * a), toByte(g * a), toByte(b * a), toByte(a)};
}

struct Disc {
    double cx, cy, radius;  // in units of the picture height, x from the left edge
    double r, g, b;  // straight colour
    double alpha;  // alpha inside the disc
};

// Three discs on a transparent ground: a bright one with a colour gradient, one near the
// luma-key threshold at half alpha, and a dark one. Edges are anti-aliased over a few pixels.
std::array<uint8_t, 4> discs(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    const Disc all[] = {{1.5, 0.5, 0.38, 0.9, 0.7, 0.3, 1.0}, {5.0, 0.45, 0.3, 0.12, 0.14, 0.09, 0.5},
        {9.0, 0.55, 0.42, 0.05, 0.03, 0.08, 1.0}};
    const double px = (x + 0.5) / h;
    const double py = (y + 0.5) / h;
    for (const Disc& d : all) {
        const double distance = std::hypot(px - d.cx * w / (15.0 * h), py - d.cy);
        const double edge = std::clamp((d.radius - distance) * h / 3.0, 0.0, 1.0);
        if (edge > 0) {
            const double shade = 0.8 + 0.2 * px / (double(w) / h);  // colour varies across the disc
            return premultiplied(d.r * shade, d.g, d.b * shade, d.alpha * edge);
        }
    }
    return {0, 0, 0, 0};
}

// Grey whose straight luminance rises from 0 to 0.3 in steps of one field texel (two input
// pixels), in three bands of alpha 1, 1/2 and 0, also on field-texel boundaries.
std::array<uint8_t, 4> bandedLumaRamp(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    const double grey = 0.3 * (x / 2 + 0.5) / (w / 2);
    const uint32_t band = (y / 2) * 3 / (h / 2);
    const double alpha = band == 0 ? 1.0 : (band == 1 ? 128.0 / 255.0 : 0.0);
    return premultiplied(grey, grey, grey, alpha);
}

std::array<uint8_t, 4> opaqueColourRamp(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    return premultiplied(double(x) / w, 0.5, double(y) / h, 1.0);
}

// Opaque black on the left half, transparent black on the right.
std::array<uint8_t, 4> blackHalves(uint32_t x, uint32_t, uint32_t w, uint32_t)
{
    return x < w / 2 ? std::array<uint8_t, 4>{0, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
}

constexpr int kLineColumn = 200;  // in field texels

// An opaque white line exactly one field texel wide, over the full height.
std::array<uint8_t, 4> oneTexelLine(uint32_t x, uint32_t, uint32_t, uint32_t)
{
    return x / 2 == kLineColumn ? std::array<uint8_t, 4>{255, 255, 255, 255} : std::array<uint8_t, 4>{0, 0, 0, 0};
}

struct Picture {
    uint32_t width, height;
    uint32_t hardwareWidth, hardwareHeight;  // the texture; the picture sits in its lower left
    PixelFunction pixel;
};

const std::array<uint8_t, 4> kPadding = {255, 0, 0, 255};

Picture aligned(PixelFunction pixel)
{
    return {2 * kOutputWidth, 2 * kOutputHeight, 2 * kOutputWidth, 2 * kOutputHeight, std::move(pixel)};
}

// A size that puts the taps between texels, inside a larger texture padded with opaque red.
Picture unaligned(PixelFunction pixel) { return {300, 50, 320, 64, std::move(pixel)}; }

struct UploadedPicture {
    hostlib::HostTexture texture;
    maskref::Texture reference;  // the whole texture, padding included
    maskref::ImageCorner maxUV;
};

bool upload(const Picture& picture, UploadedPicture& out)
{
    const auto image = qptest::makeImage(picture.width, picture.height,
        [&](uint32_t x, uint32_t y) { return picture.pixel(x, y, picture.width, picture.height); });
    if (!out.texture.createRGBA8(
            picture.width, picture.height, image.data(), picture.hardwareWidth, picture.hardwareHeight, kPadding))
        return false;
    const auto whole = qptest::makeImage(picture.hardwareWidth, picture.hardwareHeight, [&](uint32_t x, uint32_t y) {
        return x < picture.width && y < picture.height ? picture.pixel(x, y, picture.width, picture.height) : kPadding;
    });
    out.reference = maskref::Texture::fromRGBA8(int(picture.hardwareWidth), int(picture.hardwareHeight), whole);
    out.maxUV = {double(picture.width) / picture.hardwareWidth, double(picture.height) / picture.hardwareHeight};
    return true;
}

// ---------------------------------------------------------------- what the mask sources promise

// Mean premultiplied luminance of the 2 × 2 input pixels under field texel (x, y) of an aligned picture.
double blockLuminance(const PixelFunction& pixel, int x, int y)
{
    double sum = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const auto p = pixel(uint32_t(2 * x + dx), uint32_t(2 * y + dy), 2 * kOutputWidth, 2 * kOutputHeight);
            sum += maskref::luminance(p[0], p[1], p[2]) / 255.0;
        }
    return sum / 4;
}

// Spot checks of what each source promises, on the values read back. A value may sit a few
// half-float steps low (one per pass that stores it; 2e-3 near 1), and texture sampling may leak
// a trace of a neighbour into a texel that should hold nothing (kNothing).
constexpr double kNearOne = 2e-3;
constexpr double kNothing = 1e-3;

void expectFullFrameCoverage(const Field& field)
{
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < maskref::kFieldWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(field.at(x, y)[c], 1.0, kNearOne) << "(" << x << ", " << y << ") channel " << c;
    // a is luminance × alpha: none on the transparent ground, the colour's own at the centre of
    // the opaque disc and half of it at the centre of the half-transparent one.
    EXPECT_LT(field.at(0, 0)[3], kNothing);
    for (const auto& [x, y] : {std::pair{48, 16}, std::pair{160, 14}}) {
        const double expected = blockLuminance(discs, x, y);
        EXPECT_GT(expected, 0.02);
        EXPECT_NEAR(field.at(x, y)[3], expected, kNearOne * expected) << "(" << x << ", " << y << ")";
    }
}

void expectOpaqueInputIsAllSubject(const Field& field)
{
    for (const maskref::Rgba& texel : field.texels)
        ASSERT_NEAR(texel[0], 1.0, kNearOne);
}

void expectLumaKeyThresholds(const Field& field)
{
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < maskref::kFieldWidth; ++x) {
            const auto pixel = bandedLumaRamp(2 * x, 2 * y, 960, 64);
            const double r = field.at(x, y)[0];
            if (pixel[3] == 0) {
                ASSERT_LT(r, kNothing) << "transparent texel (" << x << ", " << y << ") counted as subject";
                continue;
            }
            const double straight = pixel[0] / double(pixel[3]);
            if (straight >= 0.16) {
                ASSERT_NEAR(r, 1.0, kNearOne) << "(" << x << ", " << y << ") straight luminance " << straight;
            } else if (straight <= 0.08) {
                ASSERT_LT(r, kNothing) << "(" << x << ", " << y << ") straight luminance " << straight;
            }
        }
}

void expectBlackAtZeroKeyIsHalfSubject(const Field& field)
{
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < maskref::kFieldWidth; ++x)
            ASSERT_NEAR(field.at(x, y)[0], x < maskref::kFieldWidth / 2 ? 0.5 : 0.0, kNearOne)
                << "(" << x << ", " << y << ")";
}

// The line covers its texel; the soft blur reaches four texels to either side and the wide one,
// sampling every third texel, 21; both peaks stay well below 1.
void expectLineSpread(const Field& field)
{
    const int row = kFieldHeight / 2;
    auto at = [&](int offset, int channel) { return field.at(kLineColumn + offset, row)[channel]; };
    EXPECT_NEAR(at(0, 0), 1.0, kNearOne);
    EXPECT_LT(at(1, 0), kNothing);
    EXPECT_LT(at(1, 2), kNothing);  // the wide blur samples every third texel
    EXPECT_GT(at(3, 2), 0.01);
    for (int side : {-1, 1}) {
        EXPECT_GT(at(side * 4, 1), 0.01);
        EXPECT_LT(at(side * 5, 1), kNothing);
        EXPECT_GT(at(side * 21, 2), 0.01);
        EXPECT_LT(at(side * 22, 2), kNothing);
        EXPECT_LT(at(side * 24, 2), kNothing);
    }
    EXPECT_LT(at(0, 1), 0.5);
    EXPECT_LT(at(0, 2), 0.2);
}

// ---------------------------------------------------------------- mask pass and blurs

struct SourceCase {
    const char* name;
    Picture picture;
    float scope;  // 0 "Full Frame", 1 "Person"
    float maskSource;  // 0 "Alpha (QelKeyer)", 1 "Luma Key"
    float lumaKey;
    MaskMode expectedMode;
    std::function<void(const Field&)> promise;  // what the source guarantees, besides the model
};

TEST_F(MaskFieldGLTest, MaskSourcesAndBlursMatchTheReference)
{
    const SourceCase cases[] = {
        {"full frame", aligned(discs), 0, 0, 0.12f, MaskMode::FullFrame, expectFullFrameCoverage},
        {"full frame whatever the source", aligned(discs), 0, 1, 0.12f, MaskMode::FullFrame, expectFullFrameCoverage},
        {"alpha", aligned(discs), 1, 0, 0.12f, MaskMode::Alpha, nullptr},
        {"alpha, opaque input", aligned(opaqueColourRamp), 1, 0, 0.12f, MaskMode::Alpha, expectOpaqueInputIsAllSubject},
        {"alpha, one-texel line", aligned(oneTexelLine), 1, 0, 0.12f, MaskMode::Alpha, expectLineSpread},
        {"luma key", aligned(discs), 1, 1, 0.12f, MaskMode::LumaKey, nullptr},
        {"luma key thresholds", aligned(bandedLumaRamp), 1, 1, 0.12f, MaskMode::LumaKey, expectLumaKeyThresholds},
        {"luma key 0 on black", aligned(blackHalves), 1, 1, 0.0f, MaskMode::LumaKey, expectBlackAtZeroKeyIsHalfSubject},
        {"alpha, padded unaligned input", unaligned(discs), 1, 0, 0.12f, MaskMode::Alpha, nullptr},
        {"full frame, padded unaligned input", unaligned(discs), 0, 0, 0.12f, MaskMode::FullFrame, nullptr},
        {"luma key, padded unaligned input", unaligned(opaqueColourRamp), 1, 1, 0.3f, MaskMode::LumaKey, nullptr},
    };

    auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(instance);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    // "Edge_Smooth" 0: no smoothing, so each frame's field is that frame's mask alone, and the
    // cases can share one instance whatever came before.
    setParam(*instance, param::kEdgeSmooth, 0.0f);
    maskref::MaskFieldHistory history;

    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        setParam(*instance, param::kScope, c.scope);
        setParam(*instance, param::kMaskSource, c.maskSource);
        setParam(*instance, param::kLumaKey, c.lumaKey);
        UploadedPicture input;
        ASSERT_TRUE(upload(c.picture, input));

        const Field field = processAndProbe(*instance, input.texture, output, "maskField", kFieldHeight);
        const maskref::ExpectedField current
            = maskref::currentMask(input.reference, input.maxUV, kFieldHeight, {c.expectedMode, c.lumaKey});
        EXPECT_TRUE(qptest::fieldsMatch(field, history.frame(current, 0.0, 0.0)));
        if (c.promise)
            c.promise(field);
        input.texture.release();
    }
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// ---------------------------------------------------------------- temporal smoothing

// A uniform opaque grey under "Full Frame": the field's a channel is the grey, so one frame's
// step shows how far the smoothing moves towards a new value. The cases run one after another
// on one instance; each starts with a frame at "Edge_Smooth" 0, which puts the field on its
// first grey, and the model carries the whole history.
struct SmoothingCase {
    const char* name;
    float edgeSmooth;
    double frameSeconds;  // host time advance per frame
    std::vector<float> greys;
    size_t checkedFrame;  // 2 or later, so that the step it uses is this case's own
    double movedFraction;  // of the way from the previous field to the new grey, in that frame
};

class GreySequence {
public:
    explicit GreySequence(hostlib::PluginInstance& instance) : instance_(instance) { }

    bool create()
    {
        return input_.createRGBA32F(kSize, kSize, nullptr) && output_.create(kOutputWidth, kOutputHeight, GL_RGBA32F);
    }
    void release()
    {
        input_.release();
        output_.release();
    }

    // One frame of an opaque grey after frameSeconds of host time; returns the field's a.
    double show(float grey, float edgeSmooth, double frameSeconds)
    {
        std::vector<float> pixels(kSize * kSize * 4, grey);
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 1.0f;
        EXPECT_TRUE(input_.update(pixels.data()));
        hostTime_ += frameSeconds;
        setTime(instance_, hostTime_);
        setParam(instance_, param::kEdgeSmooth, edgeSmooth);

        const Field field = processAndProbe(instance_, input_, output_, "maskField", kFieldHeight);
        auto known = masks_.find(grey);
        if (known == masks_.end())
            known = masks_
                        .emplace(grey,
                            maskref::currentMask(maskref::Texture::fromFloat(kSize, kSize, pixels), {}, kFieldHeight,
                                {MaskMode::FullFrame, 0.12}))
                        .first;
        EXPECT_TRUE(qptest::fieldsMatch(field, history_.frame(known->second, edgeSmooth, hostTime_)));
        return field.at(240, 16)[3];
    }

private:
    static constexpr uint32_t kSize = 8;
    hostlib::PluginInstance& instance_;
    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
    maskref::MaskFieldHistory history_;
    std::map<float, maskref::ExpectedField> masks_;  // by grey: the greys repeat
    double hostTime_ = 10.0;
};

double movedFraction(double before, double after, double target) { return (after - before) / (target - before); }

TEST_F(MaskFieldGLTest, SmoothingFollowsEdgeSmoothAtAnyFrameRate)
{
    // Changes below 0.06 add nothing to amin, so the fraction moved is amin itself.
    const SmoothingCase cases[] = {
        // amin = 0.1, plus smoothstep(0.06, 0.35, 0.2) for the size of the change
        {"edge smooth 1 at 60 fps", 1.0f, 1.0 / 60.0, {0.4f, 0.4f, 0.6f}, 2, 0.574},
        // amin = 1 − 0.9², the same smoothing per second
        {"edge smooth 1 at 30 fps", 1.0f, 1.0 / 30.0, {0.1f, 0.1f, 0.155f}, 2, 0.19},
        // steps beyond 1/15 s are clamped to it: amin = 1 − 0.9⁴
        {"edge smooth 1 at 5 fps", 1.0f, 0.2, {0.1f, 0.1f, 0.155f}, 2, 0.3439},
        {"default edge smooth at 60 fps", 0.8f, 1.0 / 60.0, {0.1f, 0.1f, 0.155f}, 2, 0.28},
        {"a change of 0.35 or more jumps", 1.0f, 1.0 / 60.0, {0.2f, 0.2f, 0.7f}, 2, 1.0},
        {"edge smooth 0 does not smooth", 0.0f, 1.0 / 60.0, {0.1f, 0.1f, 0.155f}, 2, 1.0},
        {"edge smooth 0.001 does not smooth", 0.001f, 1.0 / 60.0, {0.1f, 0.1f, 0.155f}, 2, 1.0},
    };

    auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(instance);
    GreySequence run(*instance);
    ASSERT_TRUE(run.create());

    {
        SCOPED_TRACE("the first two frames have no history to follow");
        const double first = run.show(0.4f, 1.0f, 1.0 / 60.0);
        const double second = run.show(0.5f, 1.0f, 1.0 / 60.0);
        EXPECT_NEAR(movedFraction(first, second, 0.5), 1.0, 0.01);
        const double third = run.show(0.52f, 1.0f, 1.0 / 60.0);
        EXPECT_NEAR(movedFraction(second, third, 0.52), 0.1, 0.02);
    }
    for (const SmoothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> fieldLuma;
        for (size_t frame = 0; frame < c.greys.size(); ++frame) {
            SCOPED_TRACE(frame);
            fieldLuma.push_back(run.show(c.greys[frame], frame == 0 ? 0.0f : c.edgeSmooth, c.frameSeconds));
        }
        const size_t k = c.checkedFrame;
        EXPECT_NEAR(movedFraction(fieldLuma[k - 1], fieldLuma[k], c.greys[k]), c.movedFraction, 0.01);
    }

    run.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

// A bright opaque disc that moves and dims over a dark opaque ground, keyed by luminance: each
// channel of the field (mask, soft, wide, luma) changes by a different amount per texel, so each
// follows at its own rate. Opaque input keeps the person scope's alpha stabilisation neutral.
std::array<uint8_t, 4> movingDisc(uint32_t x, uint32_t y, int frame)
{
    const double cx = 120.0 + 12.0 * frame;  // input pixels: six field texels per frame
    const double radius = 20.0;
    const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - 32.0);
    const double inside = std::clamp(radius - distance, 0.0, 1.0);
    const double level = 0.05 + inside * (0.6 - 0.06 * frame);
    return premultiplied(level, level, level, 1.0);
}

TEST_F(MaskFieldGLTest, SmoothingActsOnEveryChannelOnItsOwn)
{
    constexpr float kEdgeSmooth = 0.8f;
    constexpr int kFrames = 6;
    constexpr int kUnsmoothedProbeFrame = 4;
    const maskref::MaskSettings lumaKey{MaskMode::LumaKey, 0.12};

    auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(instance);
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight, GL_RGBA32F));
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(960, 64, nullptr));
    setParam(*instance, param::kScope, 1.0f);
    setParam(*instance, param::kMaskSource, 1.0f);
    setParam(*instance, param::kLumaKey, float(lumaKey.lumaKey));
    setParam(*instance, param::kEdgeSmooth, kEdgeSmooth);

    maskref::MaskFieldHistory history;
    double largestLag = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        const auto image
            = qptest::makeImage(960, 64, [frame](uint32_t x, uint32_t y) { return movingDisc(x, y, frame); });
        ASSERT_TRUE(input.update(image.data()));
        const double hostTime = 20.0 + frame / 60.0;
        setTime(*instance, hostTime);

        const maskref::ExpectedField current
            = maskref::currentMask(maskref::Texture::fromRGBA8(960, 64, image), {}, kFieldHeight, lumaKey);
        const maskref::ExpectedField& expected = history.frame(current, kEdgeSmooth, hostTime);
        if (frame == kUnsmoothedProbeFrame) {
            // Mask target A keeps this frame's own mask next to the smoothed field.
            EXPECT_TRUE(qptest::fieldsMatch(processAndProbe(*instance, input, output, "maskA", kFieldHeight), current));
            continue;
        }
        EXPECT_TRUE(
            qptest::fieldsMatch(processAndProbe(*instance, input, output, "maskField", kFieldHeight), expected));
        for (size_t i = 0; i < expected.value.texels.size(); ++i)
            for (int c = 0; c < 4; ++c)
                largestLag = std::max(largestLag, std::fabs(expected.value.texels[i][c] - current.value.texels[i][c]));
    }
    EXPECT_GT(largestLag, 0.05) << "the pictures do not exercise the smoothing";

    input.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

}  // namespace

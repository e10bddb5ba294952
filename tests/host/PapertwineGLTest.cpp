// The Papertwine collage as the host sees it, on small frames of the keyed test picture:
// values computed on the CPU where the look is exact (the subject, Mix, the background and
// photocopy far from the subject, the shape layout of a still layout clock), properties
// elsewhere. This binary runs on the wall clock, so only layouts that do not depend on
// "time" (Rate 0) are checked exactly.
#include "tests/host/PapertwineScene.h"
#include "tests/unit/ScopedEnvironmentVariable.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using namespace qptest::papertwine;

constexpr uint32_t kWidth = 80;
constexpr uint32_t kHeight = 60;
constexpr double kAspect = double(kWidth) / kHeight;

// Float read-back of 8-bit input: what is left is float rounding and llvmpipe's texture
// filtering at texel centres, both far below one 8-bit step (0.0039).
constexpr float kTolerance = 1e-3f;

// No border, shadow or subject reaches this far.
const double kFarFromSubject = farFromSubject(kWidth);

// Paper colour with "Paper" at 0: the fibre texture drops out.
constexpr std::array<double, 3> kPlainPaper = {0.93 * 0.92, 0.91 * 0.92, 0.86 * 0.92};

std::string describe(const std::array<float, 4>& p)
{
    std::ostringstream s;
    s << "(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
    return s.str();
}

// safePM's promise: every value in 0..1 and colour never above alpha.
void expectPremultipliedValid(const Frame& frame)
{
    int bad = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x) {
            const auto p = frame.at(x, y);
            const bool valid = p[3] >= 0.0f && p[3] <= 1.0f && p[0] >= 0.0f && p[1] >= 0.0f && p[2] >= 0.0f &&
                               std::max({p[0], p[1], p[2]}) <= p[3] + 1e-6f;
            if (!valid && ++bad <= 3)
                ADD_FAILURE() << "not premultiplied at " << x << "," << y << ": " << describe(p);
        }
}

bool clearOfShapes(const std::array<PaperShape, 4>& shapes, float threshold, uint32_t x, uint32_t y, int except = -1)
{
    return clearOfDrawnShapes(shapes, threshold, kWidth, kHeight, x, y, except);
}

class PapertwineGLTest : public qptest::GLTest {
protected:
    // One instance for the whole suite: the effect keeps no state of its own between frames,
    // and every case below starts from the defaults.
    static void SetUpTestSuite()
    {
        GLTest::SetUpTestSuite();
        if (!plugin_)
            return;
        std::string error;
        // Its first frame the effect's, as every test's instance (GLTest::SetUp).
        const testenv::ScopedEnvironmentVariable waits("FX_FIRST_USE_WAITS", "1");
        instance_ = hostlib::PluginInstance::create(*plugin_, kWidth, kHeight, &error);
        ASSERT_TRUE(instance_) << error;
        defaults_ = readParameters(*instance_);
    }
    static void TearDownTestSuite()
    {
        if (instance_)
            instance_->deinstantiate();
        instance_.reset();
        GLTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        GLTest::SetUp();
        ASSERT_TRUE(instance_) << "no instance";
    }

    // Starts from the defaults with the framework's temporal steps held still, so one frame
    // shows the current input: no mask smoothing or alpha stabilisation, no inertia.
    static Frame renderWith(const Settings& settings, const Picture& input, int frames = 1)
    {
        Settings all{{kEdgeSmooth, 0.0f}, {kInertia, 0.0f}};
        all.insert(all.end(), settings.begin(), settings.end());
        applySettings(*instance_, defaults_, all);
        return render(*instance_, input, frames);
    }

    // For pictures compared bit for bit. Even without smoothing, the mask field's temporal
    // pass computes mix(previous, current, 1), which on llvmpipe can land one half-float step
    // away from the current mask when the previous frame was very different; one frame of the
    // same input first makes that history the same for both pictures.
    static Frame renderSettled(const Settings& settings, const Picture& input)
    {
        return renderWith(settings, input, 2);
    }

    static std::unique_ptr<hostlib::PluginInstance> instance_;
    static std::vector<float> defaults_;
};

std::unique_ptr<hostlib::PluginInstance> PapertwineGLTest::instance_;
std::vector<float> PapertwineGLTest::defaults_;

// The subject moved sideways by dx pixels (the uncovered columns transparent): a walker.
Picture shifted(const Picture& picture, int dx)
{
    Picture out{picture.width, picture.height, std::vector<uint8_t>(picture.rgba.size(), 0)};
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const int from = int(x) - dx;
            if (from < 0 || from >= int(picture.width))
                continue;
            const auto p = picture.at(uint32_t(from), y);
            std::copy(p.begin(), p.end(), out.rgba.begin() + (size_t(y) * picture.width + x) * 4);
        }
    return out;
}

// "Mix" is the last word: at 0 every frame is its input, undisplaced, unlit and without
// debris, whatever else is on, on a still subject and on one that walks.
TEST_F(PapertwineGLTest, MixZeroGivesBackTheInput)
{
    struct Case {
        const char* name;
        Settings settings;  // over the defaults (which have "Inertia" 1 and alpha stabilisation on)
    };
    const Case cases[] = {
        {"every collage layer on", {{kScope, kScopePerson}, {kXerox, 1}, {kOutline, 0.1f}, {kShapes, 1}, {kPaper, 1},
                                    {kRate, 6}, {kBackground, 1}, {kVolume3D, 1}, {kMix, 0}}},
        {"luma-keyed subject", {{kScope, kScopePerson}, {kMaskSource, kMaskLumaKey}, {kLumaKey, 0.5f}, {kShapes, 0.5f},
                                {kBackground, 0.3f}, {kVolume3D, 0.4f}, {kMix, 0}}},
        {"full frame", {{kVolume3D, 1}, {kXerox, 0}, {kOutline, 1}, {kMix, 0}}},
        {"inertia 2", {{kScope, kScopePerson}, {kInertia, 2}, {kMix, 0}}},
        {"studio 3D", {{kScope, kScopePerson}, {kStudio3D, 1}, {kMix, 0}}},
        {"debris", {{kScope, kScopePerson}, {kMaterial, 4 /* Leaf Paper */}, {kDebris, 1}, {kMix, 0}}},
        {"motion reveal", {{kScope, kScopePerson}, {kMotionMode, 1}, {kMotion, 1}, {kMix, 0}}},
        {"all of them", {{kScope, kScopePerson}, {kInertia, 2}, {kStudio3D, 1}, {kVolume3D, 1}, {kShapes, 1},
                         {kMaterial, 4}, {kDebris, 1}, {kMotionMode, 1}, {kMotion, 0.5f}, {kMix, 0}}},
    };
    // The output is read back in float; the input is 8-bit: one output step.
    constexpr float kOneLevel = 1.0f / 255.0f;
    constexpr int kFrames = 5;
    constexpr int kPixelsPerFrame = 4;
    const Picture subjects[] = {keyedPicture(kWidth, kHeight), opaquePicture(kWidth, kHeight, {40, 90, 160})};
    for (const Case& c : cases)
        for (const Picture& subject : subjects) {
            applySettings(*instance_, defaults_, c.settings);
            for (int n = 0; n < kFrames; ++n) {
                SCOPED_TRACE(testing::Message() << c.name << (&subject == &subjects[0] ? ", keyed" : ", opaque")
                                                << " subject walking, frame " << n);
                const Picture input = shifted(subject, kPixelsPerFrame * (n - kFrames / 2));
                const double hostTime = 20.0 + n / 15.0;
                const Frame out = render(*instance_, input, 1, &hostTime);
                int mismatches = 0;
                for (uint32_t y = 0; y < kHeight; ++y)
                    for (uint32_t x = 0; x < kWidth; ++x)
                        for (int ch = 0; ch < 4; ++ch) {
                            const float expected = input.at(x, y)[ch] / 255.0f;
                            if (std::abs(out.at(x, y)[ch] - expected) > kOneLevel && ++mismatches <= 3)
                                ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": "
                                              << out.at(x, y)[ch] << " instead of " << expected;
                        }
                if (mismatches > 0)
                    break;
            }
        }
}

// A picture with detail in colour and alpha down to single pixels: the subject over a ground of
// fine stripes and specks, some pixels opaque, some half covered, some transparent. Any
// resampling of it shows. The subject (keyedPicture) can be moved right by `shift` pixels over
// the still ground.
Picture detailedPicture(const Picture& subject, uint32_t shift = 0)
{
    const uint32_t width = subject.width, height = subject.height;
    return {width, height, qptest::makeImage(width, height, [&](uint32_t x, uint32_t y) {
                std::array<uint8_t, 4> p = x >= shift ? subject.at(x - shift, y) : std::array<uint8_t, 4>{};
                const uint32_t h = (x * 7919u + y * 104729u) ^ ((x * y) * 2654435761u);
                const int groundAlpha = (x + y) % 3 == 0 ? 0 : (x % 2 == 0 ? 255 : 96 + int(h % 128));
                const std::array<int, 3> ground = {int(h % 256), int((h >> 8) % 256), int(((x ^ y) * 37) % 256)};
                const int rest = 255 - p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(p[c] + (ground[c] * groundAlpha / 255 * rest + 127) / 255);
                p[3] = static_cast<uint8_t>(p[3] + (groundAlpha * rest + 127) / 255);
                return p;
            })};
}

// Below full scale the effect is drawn small and stretched, but the final mix blends it with
// the host's input at the viewport's own size: "Mix" 0 is the input itself, and between 0 and
// 1 the stretched effect is blended with the sharp input. "Auto" gives 0.89 on a frame of ten
// million pixels, where the effect is big enough to be drawn below full scale. With "Debris"
// the stretched effect includes the pieces, whatever their material: the subject then runs
// right (1/40 of the width a frame) to throw them off.
struct ScaleCase {
    const char* name;
    float option;  // "Render_Scale": 0 "Auto", 2 "75%", 3 "50%"
    uint32_t width, height;
    float material = 0;  // "Material" with "Debris" 1; 0: "None", no debris
};

class MixAtRenderScaleGLTest : public qptest::GLTest, public testing::WithParamInterface<ScaleCase> {};

TEST_P(MixAtRenderScaleGLTest, MixBlendsTheSharpInputWithTheStretchedEffect)
{
    ASSERT_TRUE(plugin_);
    const ScaleCase& scale = GetParam();
    const bool debris = scale.material > 0.0f;
    std::string error;
    // Debris drawn from its first frame, its programs made then, so that every render below
    // throws off the same pieces.
    const testenv::ScopedEnvironmentVariable waits(
        "FX_FIRST_USE_WAITS", debris ? std::optional<std::string>("1") : testenv::read("FX_FIRST_USE_WAITS"));
    auto instance = hostlib::PluginInstance::create(*plugin_, scale.width, scale.height, &error);
    ASSERT_TRUE(instance) << error;
    const std::vector<float> defaults = readParameters(*instance);
    // Pieces fly from the fourth frame on; the small frames take six, for more of them to count.
    const int frames = !debris ? 2 : (scale.width * scale.height > 1000000 ? 4 : 6);
    const Picture subject = keyedPicture(scale.width, scale.height);
    std::vector<Picture> clip;  // without debris one picture, drawn `frames` times
    for (int frame = 0; frame < (debris ? frames : 1); ++frame)
        clip.push_back(detailedPicture(subject, frame * scale.width / 40));
    const Picture& input = clip.back();
    // Without the temporal steps (alpha stabilisation, inertia), so that the three renders draw the same effect.
    const Settings look = {{kRenderScale, scale.option}, {kEdgeSmooth, 0}, {kInertia, 0}, {kScope, kScopePerson}, {kShapes, 1}, {kRate, 0},
                           {kBackground, 0.5f}, {kXerox, 1}};
    auto renderAt = [&](float mix, float material) {
        Settings settings = look;
        settings.push_back({kMix, mix});
        if (!debris) {
            applySettings(*instance, defaults, settings);
            const double hostTime = 20.0;
            return render(*instance, input, frames, &hostTime);
        }
        // The pieces live on from frame to frame: each render from a new instance.
        settings.push_back({kDebris, 1});
        settings.push_back({kMaterial, material});
        auto clipInstance = hostlib::PluginInstance::create(*plugin_, scale.width, scale.height, &error);
        EXPECT_TRUE(clipInstance) << error;
        if (!clipInstance)
            return Frame{};
        applySettings(*clipInstance, defaults, settings);
        Frame frame = renderClip(*clipInstance, clip, 20.0);
        EXPECT_CLEAN_GL(clipInstance->deinstantiate());
        return frame;
    };

    // The output is read back in float; the input is 8-bit: one step.
    constexpr float kOneLevel = 1.0f / 255.0f;
    const Frame unmixed = renderAt(0.0f, scale.material);
    int mismatches = 0;
    for (uint32_t y = 0; y < scale.height; ++y)
        for (uint32_t x = 0; x < scale.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const float expected = input.at(x, y)[c] / 255.0f;
                if (std::abs(unmixed.at(x, y)[c] - expected) > kOneLevel && ++mismatches <= 3)
                    ADD_FAILURE() << "Mix 0, pixel " << x << "," << y << " channel " << c << ": "
                                  << unmixed.at(x, y)[c] << " instead of " << expected;
            }
    EXPECT_EQ(mismatches, 0);

    // Halfway: each of straight colour and alpha halfway between the input's and the stretched
    // effect's (Mix 1). The stretched effect's straight colour is known where it is opaque
    // enough; the effect drawn small is kept in 8 bits either way: up to three steps.
    constexpr float kHalfwayTolerance = 3.0f / 255.0f;
    const Frame effect = renderAt(1.0f, scale.material);
    const Frame halfway = renderAt(0.5f, scale.material);
    if (debris) {
        // The pieces are in the picture: the effect without them differs clearly somewhere.
        const Frame withoutDebris = renderAt(1.0f, 0.0f);
        int changed = 0;
        for (size_t i = 3; i < effect.rgba.size(); i += 4)
            changed += std::abs(effect.rgba[i] - withoutDebris.rgba[i]) > 0.1f ? 1 : 0;
        EXPECT_GT(changed, int(scale.width * scale.height / 400)) << "no debris to be seen";
    }
    mismatches = 0;
    int compared = 0;
    for (uint32_t y = 0; y < scale.height; ++y)
        for (uint32_t x = 0; x < scale.width; ++x) {
            const auto e = effect.at(x, y);
            const auto in = input.at(x, y);
            const double alpha = 0.5 * (in[3] / 255.0 + e[3]);
            double expected[4] = {0, 0, 0, alpha};
            const bool colourKnown = e[3] > 0.25f;
            const std::array<double, 3> inStraight = straightColour(in);
            for (int c = 0; c < 3; ++c)
                expected[c] = std::min(1.0, 0.5 * (inStraight[c] + e[c] / e[3])) * alpha;
            for (int c = colourKnown ? 0 : 3; c < 4; ++c) {
                ++compared;
                if (std::abs(halfway.at(x, y)[c] - expected[c]) > kHalfwayTolerance && ++mismatches <= 3)
                    ADD_FAILURE() << "Mix 0.5, pixel " << x << "," << y << " channel " << c << ": "
                                  << halfway.at(x, y)[c] << " instead of " << expected[c];
            }
        }
    EXPECT_EQ(mismatches, 0) << "of " << compared;
    EXPECT_GT(compared, int(scale.width * scale.height * 2));
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

INSTANTIATE_TEST_SUITE_P(Scales, MixAtRenderScaleGLTest,
                         testing::Values(ScaleCase{"three_quarters", 2.0f, 80, 60}, ScaleCase{"half", 3.0f, 80, 60},
                                         ScaleCase{"auto_on_ten_million_pixels", 0.0f, 4200, 2500},
                                         // "Material": 2 "Fragment", 4 "Leaf Paper", 7 "Gas Fire", 9 "Sparks", 11 "Digital"
                                         ScaleCase{"three_quarters_debris_leaf_paper", 2.0f, 80, 60, 4.0f},
                                         ScaleCase{"three_quarters_debris_gas_fire", 2.0f, 80, 60, 7.0f},
                                         ScaleCase{"half_debris_sparks", 3.0f, 80, 60, 9.0f},
                                         ScaleCase{"half_debris_digital", 3.0f, 80, 60, 11.0f},
                                         ScaleCase{"auto_on_ten_million_pixels_debris_fragment", 0.0f, 4200, 2500, 2.0f}),
                         [](const testing::TestParamInfo<ScaleCase>& scaleCase) { return std::string(scaleCase.param.name); });

// Inside the subject (Scope "Person", input alpha 1) the collage shows the subject's straight
// colour brightened by 5 %, clamped, at full alpha, whatever the collage around it does; Mix
// blends it with the input.
TEST_F(PapertwineGLTest, SubjectKeepsItsOwnColourBrightened)
{
    struct Case {
        const char* name;
        Settings settings;
        double mix;
    };
    const Case cases[] = {
        {"defaults", {{kScope, kScopePerson}}, 1.0},
        {"every collage layer on", {{kScope, kScopePerson}, {kXerox, 1}, {kOutline, 0.1f}, {kShapes, 1}, {kRate, 0},
                                    {kPaper, 1}, {kBackground, 1}},
         1.0},
        {"half mix", {{kScope, kScopePerson}, {kMix, 0.5f}}, 0.5},
    };
    const Picture input = keyedPicture(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame out = renderWith(c.settings, input);
        expectPremultipliedValid(out);
        int core = 0;
        int clamped = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                if (subjectDistance(kWidth, kHeight, x, y) > -1.5)
                    continue;
                ASSERT_EQ(input.at(x, y)[3], 255);
                ++core;
                const auto s = straightColour(input.at(x, y));
                const auto p = out.at(x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    clamped += 1.05 * s[ch] > 1.0;
                    const double expected = s[ch] + c.mix * (std::min(1.0, 1.05 * s[ch]) - s[ch]);
                    ASSERT_NEAR(p[ch], expected, kTolerance) << "pixel " << x << "," << y << " channel " << ch;
                }
                ASSERT_NEAR(p[3], 1.0, kTolerance) << "pixel " << x << "," << y;
            }
        EXPECT_GT(core, 500) << "the subject should fill a good part of the frame";
        EXPECT_GT(clamped, 20) << "the picture should reach the clamp of the brightening";
    }
}

// Far from the subject, with no shape there, the collage is the blank paper at the coverage
// "Background" gives, then blended with the (transparent) input by Mix.
TEST_F(PapertwineGLTest, FarFromTheSubjectBackgroundAndMixSetThePaper)
{
    struct Case {
        float background;
        float mix;
        double expectedAlpha;
        double paperWeight;  // premultiplied colour = paperWeight × paper
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0, 0.0},  {0.3f, 1.0f, 0.3, 0.3}, {1.0f, 1.0f, 1.0, 1.0},
        {1.0f, 0.5f, 0.5, 0.25},  // colour and alpha both blend towards the transparent input
        {1.0f, 0.0f, 0.0, 0.0},
    };
    const auto shapes = shapeLayout(0, kAspect);
    const Picture input = keyedPicture(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Background " << c.background << ", Mix " << c.mix);
        const Frame out = renderWith({{kScope, kScopePerson}, {kShapes, 0}, {kRate, 0}, {kPaper, 0},
                                      {kBackground, c.background}, {kMix, c.mix}},
                                     input);
        expectPremultipliedValid(out);
        int checked = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                if (subjectDistance(kWidth, kHeight, x, y) < kFarFromSubject || !clearOfShapes(shapes, 0.0f, x, y))
                    continue;
                ++checked;
                const auto p = out.at(x, y);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(p[ch], c.paperWeight * kPlainPaper[ch], kTolerance)
                        << "pixel " << x << "," << y << ": " << describe(p);
                ASSERT_NEAR(p[3], c.expectedAlpha, kTolerance) << "pixel " << x << "," << y;
            }
        EXPECT_GT(checked, 300);
    }
}

TEST_F(PapertwineGLTest, BackgroundOneMakesEveryPixelOpaque)
{
    const Frame out = renderWith({{kScope, kScopePerson}, {kBackground, 1}, {kShapes, 1}, {kRate, 0}, {kXerox, 1}},
                                 keyedPicture(kWidth, kHeight));
    expectPremultipliedValid(out);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_NEAR(out.at(x, y)[3], 1.0f, 1e-6f) << "pixel " << x << "," << y;
}

// "Shapes" is the hash threshold per shape: shape i appears when its hash x is at most Shapes,
// and none at 0. At Rate 0 the layout is the one of tick 0, computed here from the hash, where
// shape 0's hash is exactly 0; each shape is checked where it lies clear of the subject and of
// every other drawn shape.
TEST_F(PapertwineGLTest, ShapesThresholdDecidesWhichShapesAppear)
{
    const auto shapes = shapeLayout(0, kAspect);
    std::vector<float> hashes;
    for (const PaperShape& s : shapes)
        hashes.push_back(s.hashX);
    ASSERT_EQ(hashes[0], 0.0f) << "hash32 of (0, 0) is 0";
    std::sort(hashes.begin(), hashes.end());
    // 0, the least value above it (shape 0 alone), then thresholds between the sorted hash
    // values, so each step adds one shape.
    std::vector<float> thresholds = {0.0f, 1e-6f};
    for (size_t i = 1; i < hashes.size(); ++i)
        thresholds.push_back(0.5f * (hashes[i - 1] + hashes[i]));
    thresholds.push_back(1.0f);

    const Picture input = keyedPicture(kWidth, kHeight);
    for (float threshold : thresholds) {
        SCOPED_TRACE(testing::Message() << "Shapes " << threshold);
        const Frame out = renderWith({{kScope, kScopePerson}, {kShapes, threshold}, {kRate, 0}, {kPaper, 0},
                                      {kBackground, 0}},
                                     input);
        expectPremultipliedValid(out);
        for (const PaperShape& shape : shapes) {
            const bool drawn = shape.drawnAt(threshold);
            SCOPED_TRACE(testing::Message() << "shape " << shape.index << (drawn ? " drawn" : " not drawn"));
            int probes = 0;
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    const auto P = pixelToP(kWidth, kHeight, x, y);
                    if (shape.nominalDistance(P[0], P[1]) > -kShapeEdgeMargin ||
                        subjectDistance(kWidth, kHeight, x, y) < kFarFromSubject ||
                        !clearOfShapes(shapes, threshold, x, y, shape.index))
                        continue;
                    ++probes;
                    const auto p = out.at(x, y);
                    if (!drawn) {
                        ASSERT_NEAR(p[3], 0.0f, kTolerance) << "pixel " << x << "," << y << ": " << describe(p);
                        continue;
                    }
                    // Straight colour = 0.1 paper + 0.9 k × shape colour, k = 0.85 + 0.2 fibre in
                    // 0.85..1.05, clamped to 1. k is read from the channel that never clamps.
                    ASSERT_NEAR(p[3], 0.9f, kTolerance) << "pixel " << x << "," << y << ": " << describe(p);
                    const int lowest = int(std::min_element(shape.colour.begin(), shape.colour.end()) -
                                           shape.colour.begin());
                    const double k = (p[lowest] / p[3] - 0.1 * kPlainPaper[lowest]) / (0.9 * shape.colour[lowest]);
                    ASSERT_GE(k, 0.85 - 0.01) << "pixel " << x << "," << y << ": " << describe(p);
                    ASSERT_LE(k, 1.05 + 0.01) << "pixel " << x << "," << y << ": " << describe(p);
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_NEAR(p[ch] / p[3], std::min(1.0, 0.1 * kPlainPaper[ch] + 0.9 * k * shape.colour[ch]),
                                    3 * kTolerance)
                            << "pixel " << x << "," << y << " channel " << ch << ": " << describe(p);
                }
            EXPECT_GE(probes, 4) << "the scene leaves too little of this shape in the clear";
        }
    }
}

// "Outline" is the border's width: none at 0, growing steadily to the band it is from about
// 0.18 up, never a white background. Measured as the border's coverage outside the subject
// (with no shapes and no background it is the only coverage there), on a frame large enough
// for the border to span a few pixels.
TEST_F(PapertwineGLTest, OutlineGrowsFromNoBorderWithoutAJump)
{
    constexpr uint32_t kBig = 4;  // times the suite's frame size
    const uint32_t width = kWidth * kBig, height = kHeight * kBig;
    auto instance = instantiate(width, height);
    ASSERT_TRUE(instance);
    const Picture input = keyedPicture(width, height);
    struct Sample {
        float outline;
        double coverage = 0;  // sum of alpha outside the subject, in pixels
        double reach = 0;     // distance of the farthest covered pixel from the subject
    };
    std::vector<Sample> samples;
    for (float outline : {0.0f, 0.03f, 0.06f, 0.1f, 0.14f, 0.17f, 0.18f, 0.1818f, 0.182f, 0.19f, 0.25f, 0.6f, 1.0f})
        samples.push_back({outline});
    for (Sample& sample : samples) {
        applySettings(*instance, defaults_,
                      {{kEdgeSmooth, 0}, {kInertia, 0}, {kScope, kScopePerson}, {kShapes, 0}, {kBackground, 0},
                       {kOutline, sample.outline}});
        const Frame out = render(*instance, input, 2);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                if (input.at(x, y)[3] != 0)
                    continue;
                const float alpha = out.at(x, y)[3];
                sample.coverage += alpha;
                if (alpha > kTolerance)
                    sample.reach = std::max(sample.reach, subjectDistance(width, height, x, y));
            }
    }
    EXPECT_CLEAN_GL(instance->deinstantiate());

    std::ostringstream table;
    for (const Sample& s : samples)
        table << "Outline " << s.outline << ": coverage " << s.coverage << " px, reach " << s.reach << " px\n";
    SCOPED_TRACE(table.str());
    EXPECT_EQ(samples.front().coverage, 0.0) << "Outline 0 draws no border";
    const double band = samples.back().coverage;
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample& before = samples[i - 1];
        const Sample& s = samples[i];
        EXPECT_GE(s.coverage, before.coverage - 1.0) << "the border shrinks between " << before.outline << " and "
                                                    << s.outline;
        // No jump: the border grows in proportion to Outline, and between two close values by
        // a few pixels at most (its hard edge flips whole pixels). Before, it went from the
        // whole background at 0.18 to a band at 0.19.
        const double allowed = 0.05 * band + 4.0 * band * (s.outline - before.outline);
        EXPECT_LE(s.coverage - before.coverage, allowed) << "a jump between " << before.outline << " and "
                                                        << s.outline;
        EXPECT_LT(s.reach, farFromSubject(width)) << "Outline " << s.outline << " whitens the background";
    }
    EXPECT_GT(samples[2].coverage, 0.0) << "a little Outline draws a little border";
    EXPECT_GT(band, 3 * samples[9].coverage) << "Outline 1 reaches much further than 0.19";
}

// The photocopy grey, where the input is opaque and not the subject (a luma key that nothing
// passes): plain luma at Xerox 0, a hard noisy threshold at Xerox 1, times 0.9 with no fibre.
TEST_F(PapertwineGLTest, XeroxMakesTheOpaqueBackgroundAPhotocopy)
{
    struct Case {
        uint8_t grey;
        float xerox;
        double expected;  // straight colour, all three channels
    };
    auto luma = [](uint8_t g) { return g / 255.0; };
    const Case cases[] = {
        {77, 0.0f, 0.9 * luma(77)},
        // Noise moves the luma by at most 0.125 × Xerox, and the threshold band is
        // 0.5 − 0.3 Xerox .. 0.5 + 0.1 Xerox: these greys stay clear of it.
        {13, 1.0f, 0.0},
        {204, 1.0f, 0.9},
        {13, 0.5f, 0.9 * 0.5 * luma(13)},  // grey = mix(luma, 0, 0.5)
    };
    const auto shapes = shapeLayout(0, kAspect);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grey " << int(c.grey) << ", Xerox " << c.xerox);
        const Frame out = renderWith({{kScope, kScopePerson}, {kMaskSource, kMaskLumaKey}, {kLumaKey, 0.9f},
                                      {kXerox, c.xerox}, {kPaper, 0}, {kBackground, 1}, {kShapes, 0}, {kRate, 0}},
                                     uniformPicture(kWidth, kHeight, {c.grey, c.grey, c.grey, 255}));
        expectPremultipliedValid(out);
        int checked = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                if (!clearOfShapes(shapes, 0.0f, x, y))
                    continue;
                ++checked;
                const auto p = out.at(x, y);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(p[ch], c.expected, kTolerance) << "pixel " << x << "," << y << ": " << describe(p);
                ASSERT_NEAR(p[3], 1.0f, kTolerance);
            }
        EXPECT_GT(checked, 1000);
    }
}

// Volume_3D at or below 0.001 is off; above, the subject is relit.
TEST_F(PapertwineGLTest, Volume3DAtItsThresholdChangesNothing)
{
    const Picture input = keyedPicture(kWidth, kHeight);
    auto withVolume = [&](float volume) {
        return renderSettled({{kScope, kScopePerson}, {kShapes, 1}, {kRate, 0}, {kVolume3D, volume}}, input);
    };
    const Frame off = withVolume(0.0f);
    EXPECT_EQ(withVolume(0.001f).rgba, off.rgba);
    const Frame on = withVolume(1.0f);
    expectPremultipliedValid(on);
    float largest = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (subjectDistance(kWidth, kHeight, x, y) < 0)
                for (int ch = 0; ch < 3; ++ch)
                    largest = std::max(largest, std::abs(on.at(x, y)[ch] - off.at(x, y)[ch]));
    EXPECT_GT(largest, 0.1f) << "Volume_3D 1 should relight the subject";
}

// On a flat, full field (a uniform opaque input at "Full Frame") the relighting terms cancel:
// Volume_3D gives back the collage unchanged, here the input brightened by 5 %.
TEST_F(PapertwineGLTest, Volume3DLeavesAFlatFullFieldAsItIs)
{
    const std::array<uint8_t, 4> colour = {200, 120, 60, 255};
    const Frame out = renderWith({{kVolume3D, 1}}, uniformPicture(kWidth, kHeight, colour));
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const auto p = out.at(x, y);
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_NEAR(p[ch], std::min(1.0, 1.05 * colour[ch] / 255.0), kTolerance)
                    << "pixel " << x << "," << y << ": " << describe(p);
            ASSERT_NEAR(p[3], 1.0f, kTolerance);
        }
}

// The wrapper's studio relighting runs only above 0.001. It is applied after the effect's
// own guard and is not guarded again, so only what its formula bounds is asserted: finite
// values and alpha in 0..1 (colour may overshoot alpha where the glossy rim is lit).
TEST_F(PapertwineGLTest, Studio3DRelightsOnlyAboveItsThreshold)
{
    const Picture input = keyedPicture(kWidth, kHeight);
    auto withStudio = [&](float studio) {
        return renderSettled({{kScope, kScopePerson}, {kShapes, 1}, {kRate, 0}, {kStudio3D, studio}}, input);
    };
    const Frame off = withStudio(0.0f);
    EXPECT_EQ(withStudio(0.001f).rgba, off.rgba);
    const Frame on = withStudio(0.5f);
    float largest = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const auto p = on.at(x, y);
            for (float v : p)
                ASSERT_TRUE(std::isfinite(v)) << "pixel " << x << "," << y;
            ASSERT_GE(p[3], 0.0f);
            ASSERT_LE(p[3], 1.0f);
            if (subjectDistance(kWidth, kHeight, x, y) < -1.5)
                for (int ch = 0; ch < 3; ++ch)
                    largest = std::max(largest, std::abs(p[ch] - off.at(x, y)[ch]));
        }
    EXPECT_GT(largest, 0.1f) << "Studio_3D 0.5 should relight the subject";
}

}  // namespace

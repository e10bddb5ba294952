// The render shader against the CPU reference of the composite, and the composite's rules
// checked on the GPU output directly.
#include "DebrisHash.h"
#include "RenderHarness.h"
#include "RenderScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace debris_test {
namespace {

// Output is read from a float target. llvmpipe rounds each bilinear sample of an RGBA8
// texture (atlas, effect image) to 8 bits, half a step (0.002) either way, and the shading
// passes a sample on with a gain up to about two: one 8-bit step covers it.
constexpr double kRenderTolerance = 1.0 / 255.0;
// Pixels read only at the effect image's own texel centres carry no filtering error.
constexpr double kExactTolerance = 1e-6;

class RenderGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!passContextReady(&error_)) return;
        pass_.create(&error_);
    }
    static void TearDownTestSuite() {
        if (pass_.created() && passContextReady(nullptr)) pass_.release();
    }
    void SetUp() override {
        ASSERT_TRUE(pass_.created()) << error_;
        canvas_ = subjectCanvas(kViewWidth, kViewHeight);
        atlas_ = gradientAtlas();
    }

    RenderInputs inputs(const DebrisState& state, MaterialIndex material, float ptime = 1.23f) const {
        RenderInputs in;
        in.canvas = &canvas_;
        in.atlas = &atlas_;
        in.state = &state;
        in.aspect = kViewAspect;
        in.ptime = ptime;
        in.material = materialRows()[material];
        return in;
    }

    PassImage render(const RenderInputs& in, int width = kViewWidth, int height = kViewHeight) {
        PassImage image;
        std::string error;
        EXPECT_TRUE(gpuRender(pass_, in, width, height, &image, &error)) << error;
        return image;
    }

    // The effect image alone, colour clamped to alpha.
    Rgba plain(int x, int y) const {
        Rgba f = canvas_.texel(x, y);
        for (int c = 0; c < 3; ++c) f[c] = std::clamp(f[c], 0.0f, f[3]);
        return f;
    }
    double distanceFromPlain(const PassImage& image, int x, int y) const {
        const Rgba f = plain(x, y);
        double d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(static_cast<double>(image.at(x, y)[c]) - f[c]));
        return d;
    }
    int pixelsOffPlain(const PassImage& image, double threshold) const {
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) n += distanceFromPlain(image, x, y) > threshold;
        return n;
    }

    TexelImage canvas_, atlas_;
    static TiledComposite pass_;
    static std::string error_;
};
TiledComposite RenderGLTest::pass_;
std::string RenderGLTest::error_;

struct ShapeCase {
    const char* name;
    MaterialIndex material;
    float ptime;
};
std::ostream& operator<<(std::ostream& os, const ShapeCase& c) { return os << c.name; }

class Shapes : public RenderGLTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shapes, MatchTheReference) {
    const ShapeCase& c = GetParam();
    const DebrisState state = stateOf(mixedPieces());
    const RenderInputs in = inputs(state, c.material, c.ptime);
    const PassImage want = referenceRender(in, kViewWidth, kViewHeight);
    EXPECT_TRUE(imagesMatch(render(in), want, kRenderTolerance));
    EXPECT_GT(pixelsOffPlain(want, 0.02), 100) << "the pieces must be seen for the comparison to mean anything";
}

// Twinkling and flickering materials twice, at different times; ptime × 15 stays clear of
// whole numbers so that the Digital flicker is decided the same way on both sides.
INSTANTIATE_TEST_SUITE_P(Materials, Shapes,
                         ::testing::Values(ShapeCase{"FragmentChip", kFragment, 1.23f},
                                           ShapeCase{"SolidPolygon", kSolid, 1.23f},
                                           ShapeCase{"LeafPaperLeaf", kLeafPaper, 1.23f},
                                           ShapeCase{"WaterDrop", kWater, 1.23f},
                                           ShapeCase{"ViscousDrop", kViscous, 2.5f},
                                           ShapeCase{"GasFireCloud", kGasFire, 1.23f},
                                           ShapeCase{"LightPoint", kLight, 1.23f},
                                           ShapeCase{"LightPointLater", kLight, 7.91f},
                                           ShapeCase{"SparksStreak", kSparks, 1.23f},
                                           ShapeCase{"SparksStreakLater", kSparks, 7.91f},
                                           ShapeCase{"SandDustGrain", kSandDust, 1.23f},
                                           ShapeCase{"DigitalPixel", kDigital, 1.23f},
                                           ShapeCase{"DigitalPixelLater", kDigital, 7.91f}),
                         [](const ::testing::TestParamInfo<ShapeCase>& test) { return std::string(test.param.name); });

// A Digital piece is hidden in each 1/15 s step of ptime whose h21(i, step) is below 0.18.
TEST_F(RenderGLTest, DigitalPiecesFlickerFifteenTimesASecond) {
    constexpr int kWidth = 32, kHeight = 18;
    const TexelImage small = subjectCanvas(kWidth, kHeight);
    const int index = 47;  // its h21 is just above the threshold in step 0 and below it in others
    const DebrisState state = stateOf({{index, 0.78f, 0.5f, 0.0f, 0.0f, 0.9f, 0.0f, 0.15f, 7.0f, 0.0f, 0.0f}});
    int hidden = 0, shown = 0, nearThreshold = 0;
    for (int step = 0; step < 60; ++step) {
        // The middle of the step, clear of the instants where floor(ptime × 15) changes.
        RenderInputs in = inputs(state, kDigital, (step + 0.5f) / 15.0f);
        in.canvas = &small;
        const PassImage image = render(in, kWidth, kHeight);
        int covered = 0;
        // The transparent part of the effect image, below its top strip.
        for (int y = 0; y < kHeight * 8 / 10; ++y)
            for (int x = kWidth * 62 / 100; x < kWidth; ++x) covered += image.at(x, y)[3] > 0.05f;
        const float h = h21(static_cast<float>(index), static_cast<float>(step));
        EXPECT_EQ(covered > 0, h >= 0.18f) << "step " << step << ", h21 " << h;
        (covered > 0 ? shown : hidden) += 1;
        nearThreshold += std::abs(h - 0.18f) < 0.03f;
    }
    EXPECT_GT(hidden, 0);
    EXPECT_GT(shown, 0);
    EXPECT_GT(nearThreshold, 1) << "no step tests the threshold closely";
}

TEST_F(RenderGLTest, ASmallerCanvasIsMagnifiedOverTheViewport) {
    const TexelImage half = subjectCanvas(kViewWidth / 2, kViewHeight / 2);
    const DebrisState state = stateOf(mixedPieces());
    RenderInputs in = inputs(state, kSolid);
    in.canvas = &half;
    EXPECT_TRUE(imagesMatch(render(in), referenceRender(in, kViewWidth, kViewHeight), kRenderTolerance));
}

TEST_F(RenderGLTest, WithoutLivingPiecesTheOutputIsTheEffectImageClampedToAlpha) {
    // Dead pieces keep their last position and size: near the floor, over the subject.
    std::vector<RenderPiece> dead = mixedPieces();
    for (RenderPiece& p : dead) p.life = 0.0f;
    dead.push_back({44, 0.8f, 0.05f, 0.0f, -0.1f, 0.0f, 0.0f, 0.1f, 3.0f, 0.0f, 0.0f});
    for (const DebrisState& state : {DebrisState{}, stateOf(dead)}) {
        const PassImage image = render(inputs(state, kSolid));
        int off = 0;
        for (int y = 0; y < kViewHeight; ++y)
            for (int x = 0; x < kViewWidth; ++x)
                if (distanceFromPlain(image, x, y) > kExactTolerance && ++off <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is not the clamped effect image";
        EXPECT_EQ(off, 0);
    }
}

// The effect's final mix fades the pieces with the rest of the effect: at 0 the composite is
// the effect image alone (which is then the input), in between halfway to the full composite.
TEST_F(RenderGLTest, TheEffectsFinalMixFadesThePieces) {
    const DebrisState state = stateOf(mixedPieces());
    for (const float mix : {0.0f, 0.5f}) {
        SCOPED_TRACE(::testing::Message() << "effect mix " << mix);
        RenderInputs in = inputs(state, kLeafPaper);
        in.effectMix = mix;
        const PassImage image = render(in);
        const PassImage want = referenceRender(in, kViewWidth, kViewHeight);
        EXPECT_TRUE(imagesMatch(image, want, mix == 0.0f ? kExactTolerance : kRenderTolerance));
        if (mix > 0.0f) {
            EXPECT_GT(pixelsOffPlain(want, 0.02), 100) << "the pieces must still be seen";
        }
    }
}

// Below full render scale the composite does the effect's final mix itself, at the output's
// size: the host's sharp input (detail in colour and alpha down to single pixels) blended with
// the composite of the magnified canvas, pieces included, whatever their kind. Mix 0 is the
// input itself.
TEST_F(RenderGLTest, BelowFullScaleTheFinalMixBlendsTheSharpHostInput) {
    TexelImage host(kViewWidth, kViewHeight);
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x) {
            const float a = (x + y) % 3 == 0 ? 0.0f : unorm8(x % 2 == 0 ? 1.0f : 0.3f + 0.1f * (y % 5));
            const Rgba straight = {(x * 37 % 256) / 255.0f, (y * 71 % 256) / 255.0f, ((x ^ y) * 13 % 256) / 255.0f};
            host.set(x, y, {unorm8(straight[0] * a), unorm8(straight[1] * a), unorm8(straight[2] * a), a});
        }
    const TexelImage halfCanvas = subjectCanvas(kViewWidth / 2, kViewHeight / 2);
    const DebrisState state = stateOf(mixedPieces());
    for (const MaterialIndex material : {kLeafPaper, kSparks, kDigital})
        for (const float mix : {0.0f, 0.5f}) {
            SCOPED_TRACE(::testing::Message() << "material " << material << ", mix " << mix);
            RenderInputs in = inputs(state, material);
            in.canvas = &halfCanvas;
            in.hostInput = &host;
            in.inputShare = 1.0f - mix;
            const PassImage image = render(in);
            const PassImage want = referenceRender(in, kViewWidth, kViewHeight);
            // The blend needs the composite's straight colour, which the 8-bit rounding of the
            // canvas's samples spoils where it is nearly transparent: colour is compared where
            // the composite covers a quarter or more, alpha everywhere.
            RenderInputs unmixed = in;
            unmixed.inputShare = 0.0f;
            const PassImage composite = referenceRender(unmixed, kViewWidth, kViewHeight);
            int off = 0, colourCompared = 0;
            for (int y = 0; y < kViewHeight; ++y)
                for (int x = 0; x < kViewWidth; ++x) {
                    const bool colourKnown = mix == 0.0f || composite.at(x, y)[3] > 0.25f;
                    colourCompared += colourKnown;
                    for (int c = colourKnown ? 0 : 3; c < 4; ++c)
                        if (std::abs(image.at(x, y)[c] - want.at(x, y)[c]) > kRenderTolerance && ++off <= 5)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << image.at(x, y)[c]
                                          << " instead of " << want.at(x, y)[c];
                }
            EXPECT_EQ(off, 0);
            EXPECT_GT(colourCompared, kViewWidth * kViewHeight / 2);
            if (mix == 0.0f) {
                PassImage input{kViewWidth, kViewHeight, host.rgba, {}};
                EXPECT_TRUE(imagesMatch(image, input, kRenderTolerance)) << "Mix 0 is not the input";
            }
        }
}

TEST_F(RenderGLTest, OnlyLivingPiecesCastAContactShadow) {
    // Low over the transparent floor, high enough that the piece itself never reaches the
    // bottom 8 % where the shadow lies.
    RenderPiece low{44, 0.8f, 0.15f, 0.0f, 0.0f, 0.8f, 0.0f, 0.05f, 3.0f, 0.0f, 0.0f};
    int shadowed[2] = {0, 0};
    for (float life : {0.0f, 0.8f}) {
        low.life = life;
        const DebrisState state = stateOf({low});
        const RenderInputs in = inputs(state, kSolid);
        const PassImage image = render(in);
        EXPECT_TRUE(imagesMatch(image, referenceRender(in, kViewWidth, kViewHeight), kRenderTolerance));
        for (int y = 0; y < kViewHeight * 8 / 100; ++y)
            for (int x = kViewWidth * 62 / 100; x < kViewWidth; ++x) shadowed[life > 0] += image.at(x, y)[3] > 0.01f;
    }
    EXPECT_EQ(shadowed[0], 0) << "a dead piece casts a shadow";
    EXPECT_GT(shadowed[1], 5) << "a living piece casts none";
}

// Over the opaque subject only the front layer (z < −0.05) can show.
struct DepthCase {
    const char* name;
    float z;
    bool visible;
};
std::ostream& operator<<(std::ostream& os, const DepthCase& c) { return os << c.name; }

class Depth : public RenderGLTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(Depth, DecidesWhetherTheSubjectHidesAPiece) {
    const DepthCase& c = GetParam();
    const DebrisState state = stateOf({{5, 0.22f, 0.5f, 0.0f, 0.0f, 0.9f, 0.3f, 0.14f, 9.0f, c.z, 0.2f}});
    const RenderInputs in = inputs(state, kSolid);
    const PassImage image = render(in);
    EXPECT_TRUE(imagesMatch(image, referenceRender(in, kViewWidth, kViewHeight), kRenderTolerance));
    const int seen = pixelsOffPlain(image, 0.005);
    if (c.visible) {
        EXPECT_GT(seen, 20);
    } else {
        EXPECT_EQ(pixelsOffPlain(image, kExactTolerance), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, Depth,
                         ::testing::Values(DepthCase{"Near", -0.3f, true}, DepthCase{"JustInFront", -0.06f, true},
                                           DepthCase{"JustBehind", -0.04f, false}, DepthCase{"OnTheBody", 0.0f, false},
                                           DepthCase{"Far", 0.8f, false}),
                         [](const ::testing::TestParamInfo<DepthCase>& test) { return std::string(test.param.name); });

// Light and Sparks move all their colour into glow: where the effect image is empty the
// output is the glow layer alone, whose alpha is its largest colour channel. Gas Fire is
// half surface, which breaks that rule, so the check can tell the two apart.
struct GlowCase {
    const char* name;
    MaterialIndex material;
    bool glowOnly;
};
std::ostream& operator<<(std::ostream& os, const GlowCase& c) { return os << c.name; }

class Glow : public RenderGLTest, public ::testing::WithParamInterface<GlowCase> {};

TEST_P(Glow, LightAndSparksAddOnlyGlow) {
    const GlowCase& c = GetParam();
    const DebrisState state = stateOf({{8, 0.75f, 0.6f, 0.3f, 0.2f, 0.9f, 0.0f, 0.08f, 2.0f, 0.1f, 0.0f},
                                       {9, 0.88f, 0.4f, -0.4f, 0.1f, 0.7f, 1.0f, 0.06f, 31.0f, -0.3f, 0.5f}});
    const RenderInputs in = inputs(state, c.material);
    const PassImage image = render(in);
    EXPECT_TRUE(imagesMatch(image, referenceRender(in, kViewWidth, kViewHeight), kRenderTolerance));
    int lit = 0, surface = 0;
    for (int y = 0; y < kViewHeight * 85 / 100; ++y)
        for (int x = kViewWidth * 62 / 100; x < kViewWidth; ++x) {
            const float* o = image.at(x, y);
            if (o[3] < 0.02f) continue;
            ++lit;
            surface += std::abs(o[3] - std::min(std::max({o[0], o[1], o[2]}), 1.0f)) > 1e-4f;
        }
    EXPECT_GT(lit, 20);
    if (c.glowOnly) {
        EXPECT_EQ(surface, 0);
    } else {
        EXPECT_GT(surface, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Materials, Glow,
                         ::testing::Values(GlowCase{"Light", kLight, true}, GlowCase{"Sparks", kSparks, true},
                                           GlowCase{"GasFireIsHalfSurface", kGasFire, false}),
                         [](const ::testing::TestParamInfo<GlowCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace debris_test

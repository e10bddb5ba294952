// The common library evaluated on the GPU, as the main program compiles it (guarded
// wrappers included), against CPU references of its documented formulas.
#include "LibraryReference.h"
#include "NoiseReference.h"
#include "ProbeCompare.h"
#include "ProbeSuite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using shader_probe::isNear;
using shader_probe::OutlierCount;
using shader_probe::ProbeArguments;
using shader_probe::ProbeImage;
using shader_probe::ProbeInputs;
using shader_probe::ProbeSuite;
using shader_probe::Tolerance;
using shader_probe::wrappedDistance;
using namespace shader_reference;

using Floats = std::array<float, 4>;

// Library calls the probe can make; each sets r from the pixel's arguments a..e.
enum LibraryCall {
    kHashes, kHash32, kValueNoise, kSimplexNoise, kSafePM, kHex, kGrad4, kOutPM, kOver, kLuma,
    kHudOver, kRot2, kSrcPM, kSrcRGB, kMaskAt, kVol3D, kRimTube3,
};

const std::vector<const char*>& callStatements() {
    static const std::vector<const char*> kStatements{
        "r = vec4(hash11(a.x), hash21(a.xy), hash22(a.xy));",
        "r = vec4(hash32(a.xy), 0.0);",
        "r = vec4(vnoise(a.xy), fbm2(a.xy), 0.0, 0.0);",
        "r = vec4(snoise(a.xyz), fbm3(a.xyz), 0.0, 0.0);",
        "r = safePM(vec4(poisoned(a.x, b.x), poisoned(a.y, b.y), poisoned(a.z, b.z), poisoned(a.w, b.w)));",
        "r = vec4(hex(floatBitsToInt(a.x)), 0.0);",
        "r = vec4(grad4(a.x, b.xyz, probeArg(2).xyz, probeArg(3).xyz, probeArg(4).xyz), 0.0);",
        "r = outPM(a.xyz, a.w);",
        "r = over(a, b);",
        "r = vec4(luma(a.xyz));",
        "{ vec3 col = a.rgb; float al = a.a; hudOver(col, al, b); r = vec4(col, al); }",
        "r = vec4(rot2(a.x) * b.xy, 0.0, 0.0);",
        "r = srcPM(a.xy);",
        "r = vec4(srcRGB(a.xy), 0.0);",
        "r = vec4(maskAt(a.xy));",
        "r = vec4(vol3D(b.rgb, a.xy, a.z), 0.0);",
        "{ vec4 e = probeArg(4); r = rimTube3(a.xy, a.z, b.rgb, probeArg(2).rgb, probeArg(3).rgb, e.x, e.y, e.z); }",
    };
    return kStatements;
}

std::string probeBody() {
    std::string body = shader_probe::kProbeArgumentsGlsl;
    body += R"(
uniform int probeFunction;
// Zero at run time: NaN and infinities made from it cannot be folded away by the compiler.
uniform float probeZero;

// code 1: NaN, 2: +infinity, 3: -infinity, otherwise v itself.
float poisoned(float v, float code)
{
    if (code == 1.0) return probeZero / probeZero;
    if (code == 2.0) return 1.0 / probeZero;
    if (code == 3.0) return -1.0 / probeZero;
    return v;
}

void main()
{
    vec4 a = probeArg(0);
    vec4 b = probeArg(1);
    vec4 r = vec4(0.0);
    switch (probeFunction) {
)";
    const std::vector<const char*>& statements = callStatements();
    for (size_t id = 0; id < statements.size(); ++id)
        body += "    case " + std::to_string(id) + ": " + statements[id] + " break;\n";
    body += "    }\n    fragColor = r;\n}\n";
    return body;
}

Floats toFloats(const Vec4& v) { return {float(v[0]), float(v[1]), float(v[2]), float(v[3])}; }
Vec4 toVec4(const Floats& v) { return {v[0], v[1], v[2], v[3]}; }
Vec4 withAlpha(const Vec3& rgb, double a) { return {rgb[0], rgb[1], rgb[2], a}; }

// A small deterministic generator, so inputs are the same on every platform and run.
class InputSequence {
public:
    explicit InputSequence(uint32_t seed) : state_(seed) {}
    float uniform(float low, float high) {
        state_ = state_ * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(state_ >> 8) / 16777216.0f;
    }

private:
    uint32_t state_;
};

// The body-like mask field: a solid oval (r), its soft (g) and wide (b) blurs rising towards
// the middle, luma (a) only inside; b crosses the rim level of rimTube3 on a ring.
CpuTexture bodyField(int width, int height) {
    CpuTexture field{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - width / 2.0) / (width * 0.32);
            const double dy = (y + 0.5 - height / 2.0) / (height * 0.35);
            const double r2 = dx * dx + dy * dy;
            const double inside = r2 < 0.8 ? 1.0 : 0.0;
            const double luma = (0.45 + 0.3 * std::sin(1.3 * x) * std::cos(0.9 * y)) * inside;
            for (double v : {inside, clamp01(1.3 - r2), clamp01(1.1 - 0.8 * r2), luma})
                field.rgba.push_back(static_cast<float>(v));
        }
    return field;
}

// Gently sloping fields: the relit normals tilt by up to ~40 degrees, so the highlight terms
// of vol3D and rimTube3 show on part of the frame (the body's slopes are too steep for them).
// For vol3D the soft and wide masks rise towards the upper left (r ends where b falls below
// 0.45); for the tube the wide mask stays a little below its level line everywhere, which
// tilts the tube's normal towards the light.
CpuTexture slopeField(int width, int height, bool forTube) {
    CpuTexture field{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width - 0.5, v = (y + 0.5) / height - 0.5;
            const double b = forTube ? 0.52 + 0.04 * u - 0.06 * v + 0.05 * (u * u + v * v)
                                     : 0.55 + 0.2 * u - 0.25 * v + 0.3 * ((u - 0.1) * (u - 0.1) - (v + 0.1) * (v + 0.1));
            const double r = forTube || b > 0.45 ? 1.0 : 0.0;
            for (double value : {r, clamp01(b + 0.1), clamp01(b), 0.4 * r}) field.rgba.push_back(static_cast<float>(value));
        }
    return field;
}

class CommonLibraryGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite_.start(probeBody()); }
    static void TearDownTestSuite() { suite_.stop(); }
    void SetUp() override { ASSERT_TRUE(suite_.ready()) << suite_.error(); }

    // Draws call over width × height pixels; argumentsOf(x, y) gives each pixel's arguments.
    // The frame's textures and uniforms are bound as the main pass binds them.
    static ProbeImage run(LibraryCall call, int width, int height, int argumentCount,
                          const std::function<std::vector<Floats>(int x, int y)>& argumentsOf,
                          const LibraryFrame& frame = LibraryFrame{}) {
        ProbeArguments arguments(width, height, argumentCount);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::vector<Floats> values = argumentsOf(x, y);
                for (int k = 0; k < argumentCount; ++k) arguments.set(x, y, k, values.at(static_cast<size_t>(k)));
            }
        ProbeInputs inputs;
        arguments.addTo(&inputs);
        inputs.ints["probeFunction"] = call;
        if (frame.inputTexture.width > 0)
            inputs.textures.push_back({"inputTexture", frame.inputTexture.width, frame.inputTexture.height, frame.inputTexture.rgba});
        if (frame.maskField.width > 0)
            inputs.textures.push_back({"maskField", frame.maskField.width, frame.maskField.height, frame.maskField.rgba});
        inputs.floats["maxUV"] = {float(frame.maxUV[0]), float(frame.maxUV[1])};
        inputs.floats["fieldTexel"] = {float(frame.fieldTexel[0]), float(frame.fieldTexel[1])};
        inputs.floats["resolution"] = {float(frame.resolution[0]), float(frame.resolution[1])};
        inputs.floats["time"] = {float(frame.time)};
        inputs.floats["Scope"] = {float(frame.scope)};
        inputs.floats["Mask_Source"] = {float(frame.maskSource)};
        inputs.floats["Luma_Key"] = {float(frame.lumaKey)};
        return suite_.render(width, height, inputs);
    }

    // One case per pixel along x, for tables of fixed inputs.
    static ProbeImage runCases(LibraryCall call, const std::vector<std::vector<Floats>>& cases,
                               const LibraryFrame& frame = LibraryFrame{}) {
        const int argumentCount = static_cast<int>(cases.front().size());
        return run(call, static_cast<int>(cases.size()), 1, argumentCount,
                   [&](int x, int) { return cases[static_cast<size_t>(x)]; }, frame);
    }

    static void expectNear(const Floats& got, const Vec4& want, int components, Tolerance tolerance,
                           const std::string& what) {
        for (int k = 0; k < components; ++k) EXPECT_TRUE(isNear(got[k], want[k], tolerance)) << what << ", component " << k;
    }

    static ProbeSuite suite_;
};

ProbeSuite CommonLibraryGLTest::suite_;

// ---- hashing and noise

// Positions for the hashes: lattice points (what vnoise hashes) on even rows, fractional
// points on odd rows, over a wide range.
Floats hashPosition(InputSequence& sequence, int y) {
    float px = sequence.uniform(-1000.0f, 1000.0f);
    float py = sequence.uniform(-1000.0f, 1000.0f);
    if (y % 2 == 0) {
        px = std::floor(px);
        py = std::floor(py);
    }
    return {px, py, 0.0f, 0.0f};
}

TEST_F(CommonLibraryGLTest, HashesMatchTheirFloat32Formulas) {
    const int width = 32, height = 16;
    std::vector<Floats> positions;
    InputSequence sequence(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) positions.push_back(hashPosition(sequence, y));
    auto positionAt = [&](int x, int y) { return std::vector<Floats>{positions[static_cast<size_t>(y * width + x)]}; };
    const ProbeImage hashes = run(kHashes, width, height, 1, positionAt);
    const ProbeImage hashes32 = run(kHash32, width, height, 1, positionAt);

    // Each hash ends in fract of a product up to ~3e4, where one float32 ulp is 2^-8: a GPU
    // that sums or fuses one step differently lands a few ulps (~0.004 each) away, compared
    // around the 0..1 circle. 1% outliers for drivers that round more freely; a wrong
    // constant scatters nearly every value.
    const double tolerance = 1e-2;
    const double allowedShare = 0.01;
    OutlierCount h11(tolerance), h21(tolerance), h22(tolerance), h32(tolerance);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Floats p = positions[static_cast<size_t>(y * width + x)];
            const std::string where = "p = (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
            const Floats got = hashes.at(x, y);
            const Floats got32 = hashes32.at(x, y);
            const Float2 q{p[0], p[1]};
            h11.add(wrappedDistance(got[0], hash11(p[0])), where);
            h21.add(wrappedDistance(got[1], hash21(q)), where);
            const Float2 want22 = hash22(q);
            h22.add(std::max(wrappedDistance(got[2], want22[0]), wrappedDistance(got[3], want22[1])), where);
            const Float3 want32 = hash32(q);
            h32.add(std::max({wrappedDistance(got32[0], want32[0]), wrappedDistance(got32[1], want32[1]),
                              wrappedDistance(got32[2], want32[2])}), where);
        }
    EXPECT_TRUE(h11.atMost(allowedShare)) << "hash11";
    EXPECT_TRUE(h21.atMost(allowedShare)) << "hash21";
    EXPECT_TRUE(h22.atMost(allowedShare)) << "hash22";
    EXPECT_TRUE(h32.atMost(allowedShare)) << "hash32";
}

TEST_F(CommonLibraryGLTest, ValueNoiseAndFbm2MatchTheirFloat32Formulas) {
    const int width = 32, height = 16;
    auto positionAt = [](int x, int y) {
        return std::vector<Floats>{{x * 1.37f - 21.3f + y * 0.113f, y * 2.91f - 17.7f + x * 0.071f, 0.0f, 0.0f}};
    };
    const ProbeImage noise = run(kValueNoise, width, height, 1, positionAt);

    // The blend of four hashes keeps their few-ulp error (~0.004); where a lattice hash sits
    // at the 0/1 wrap on one side only, or the GPU rounds a position into the neighbouring
    // cell (the octaves scale positions up to ~300), the value jumps: up to 2% outliers.
    const double tolerance = 5e-3;
    const double allowedShare = 0.02;
    OutlierCount value(tolerance), fractal(tolerance);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Floats p = positionAt(x, y)[0];
            const std::string where = "p = (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
            value.add(noise.at(x, y)[0] - vnoise({p[0], p[1]}), where);
            fractal.add(noise.at(x, y)[1] - fbm2({p[0], p[1]}), where);
        }
    EXPECT_TRUE(value.atMost(allowedShare)) << "vnoise";
    EXPECT_TRUE(fractal.atMost(allowedShare)) << "fbm2";
    // Rounding errors cancel over the frame (measured mean ~2e-6); a scale off by 0.1%,
    // below the tolerance per value, moves the mean by ~5e-4.
    EXPECT_TRUE(value.unbiasedWithin(1e-4)) << "vnoise";
    EXPECT_TRUE(fractal.unbiasedWithin(1e-4)) << "fbm2";
}

TEST_F(CommonLibraryGLTest, SimplexNoiseAndFbm3MatchTheirFloat32Formulas) {
    const int width = 32, height = 16;
    auto positionAt = [](int x, int y) {
        return std::vector<Floats>{{x * 0.613f - 9.1f, y * 0.77f - 5.3f, 0.37f + 0.29f * x - 0.11f * y, 0.0f}};
    };
    const ProbeImage noise = run(kSimplexNoise, width, height, 1, positionAt);

    // float32 on both sides and smooth within a simplex: a few 1e-6 here. A position that
    // rounds into another simplex or gradient slot jumps; 1% outliers for such drivers.
    const double tolerance = 1e-4;
    const double allowedShare = 0.01;
    OutlierCount simplex(tolerance), fractal(tolerance);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Floats p = positionAt(x, y)[0];
            const std::string where = "p = (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                                      std::to_string(p[2]) + ")";
            simplex.add(noise.at(x, y)[0] - snoise({p[0], p[1], p[2]}), where);
            fractal.add(noise.at(x, y)[1] - fbm3({p[0], p[1], p[2]}), where);
        }
    EXPECT_TRUE(simplex.atMost(allowedShare)) << "snoise";
    EXPECT_TRUE(fractal.atMost(allowedShare)) << "fbm3";
}

// ---- premultiplied-alpha and colour helpers

TEST_F(CommonLibraryGLTest, SafePMTurnsNaNAndInfinityIntoTransparentBlack) {
    constexpr float kNone = 0.0f, kNaN = 1.0f, kPlusInf = 2.0f, kMinusInf = 3.0f;
    struct SafeCase {
        Floats value;
        Floats poison;
    };
    const std::vector<SafeCase> cases{
        {{0.5f, 0.7f, 0.2f, 0.4f}, {}},            // colour limited to alpha: (0.4, 0.4, 0.2, 0.4)
        {{-0.5f, 2.0f, 0.3f, 1.5f}, {}},           // clamped to 0..1
        {{0.3f, 0.3f, 0.3f, 0.0f}, {}},            // no alpha, no colour
        {{3e38f, 0.1f, 0.1f, 1.0f}, {}},           // huge but finite: clamped, not discarded
        {{0.5f, 0.7f, 0.2f, 0.4f}, {kNaN, kNone, kNone, kNone}},
        {{0.5f, 0.7f, 0.2f, 0.4f}, {kNone, kNone, kNone, kNaN}},
        {{0.5f, 0.7f, 0.2f, 0.4f}, {kNone, kPlusInf, kNone, kNone}},
        {{0.5f, 0.7f, 0.2f, 0.4f}, {kNone, kNone, kNone, kPlusInf}},
        {{0.5f, 0.7f, 0.2f, 0.4f}, {kNone, kNone, kMinusInf, kNone}},
        {{0.5f, 0.7f, 0.2f, 0.4f}, {kMinusInf, kNone, kNone, kNone}},
        {{0.5f, 0.7f, 0.2f, 0.4f}, {kNaN, kNaN, kNaN, kNaN}},
    };
    std::vector<std::vector<Floats>> arguments;
    for (const SafeCase& c : cases) arguments.push_back({c.value, c.poison});
    const ProbeImage image = runCases(kSafePM, arguments);

    for (size_t i = 0; i < cases.size(); ++i) {
        Vec4 input = toVec4(cases[i].value);
        for (size_t k = 0; k < 4; ++k) {
            const float code = cases[i].poison[k];
            if (code == kNaN) input[k] = std::numeric_limits<double>::quiet_NaN();
            if (code == kPlusInf) input[k] = std::numeric_limits<double>::infinity();
            if (code == kMinusInf) input[k] = -std::numeric_limits<double>::infinity();
        }
        // Clamping and min are exact in float32.
        expectNear(image.at(static_cast<int>(i), 0), safePM(input), 4, {0.0, 0.0}, "case " + std::to_string(i));
    }
    EXPECT_EQ(image.at(0, 0), (Floats{0.4f, 0.4f, 0.2f, 0.4f})) << "the documented example";
}

TEST_F(CommonLibraryGLTest, HexUnpacksTheThreeLowBytes) {
    const std::vector<int32_t> values{0xFF8000, 0x000000, 0xFFFFFF, 0x123456, 0x7F00FF80};
    std::vector<std::vector<Floats>> arguments;
    for (int32_t value : values) {
        float bits = 0.0f;  // the int travels as the float with the same bits
        std::memcpy(&bits, &value, sizeof bits);
        arguments.push_back({{bits, 0.0f, 0.0f, 0.0f}});
    }
    const ProbeImage image = runCases(kHex, arguments);
    for (size_t i = 0; i < values.size(); ++i)
        // float32 division by 255 vs double: within an ulp.
        expectNear(image.at(static_cast<int>(i), 0), withAlpha(hex(values[i]), 0.0), 3, {1e-7, 0.0},
                   "hex " + std::to_string(values[i]));
    EXPECT_NEAR(image.at(0, 0)[1], 0.50196, 1e-5) << "0xFF8000: the documented green";
}

TEST_F(CommonLibraryGLTest, Grad4BlendsFourStopsAndClampsT) {
    const Floats a{0.0f, 0.1f, 0.9f, 0.0f}, b{0.2f, 0.8f, 0.4f, 0.0f}, c{0.6f, 0.3f, 0.0f, 0.0f}, d{1.0f, 1.0f, 0.5f, 0.0f};
    const std::vector<float> ts{-0.5f, 0.0f, 0.1f, 0.3f, 0.5f, 0.6f, 0.9f, 1.0f, 1.7f};
    std::vector<std::vector<Floats>> arguments;
    for (float t : ts) arguments.push_back({{t, 0.0f, 0.0f, 0.0f}, a, b, c, d});
    const ProbeImage image = runCases(kGrad4, arguments);
    for (size_t i = 0; i < ts.size(); ++i)
        // float32 mix of values within 0..1 vs double: a few ulps.
        expectNear(image.at(static_cast<int>(i), 0),
                   withAlpha(grad4(ts[i], rgbOf(toVec4(a)), rgbOf(toVec4(b)), rgbOf(toVec4(c)), rgbOf(toVec4(d))), 0.0),
                   3, {1e-6, 0.0}, "t = " + std::to_string(ts[i]));
}

TEST_F(CommonLibraryGLTest, OutPMOverLumaHudOverAndRot2FollowTheirFormulas) {
    // float32 products and sums of values within 0..1 (or rotated unit vectors) vs double.
    const Tolerance tolerance{1e-6, 1e-6};

    const std::vector<Floats> outs{{1.5f, 0.5f, -1.0f, 0.5f}, {0.2f, 0.4f, 0.6f, 2.0f}, {0.2f, 0.4f, 0.6f, -1.0f}, {0.3f, 0.9f, 1.0f, 0.25f}};
    std::vector<std::vector<Floats>> arguments;
    for (const Floats& o : outs) arguments.push_back({o});
    ProbeImage image = runCases(kOutPM, arguments);
    for (size_t i = 0; i < outs.size(); ++i)
        expectNear(image.at(static_cast<int>(i), 0), outPM(rgbOf(toVec4(outs[i])), outs[i][3]), 4, tolerance,
                   "outPM case " + std::to_string(i));

    const std::vector<std::pair<Floats, Floats>> pairs{{{0.2f, 0.1f, 0.0f, 0.4f}, {0.5f, 0.5f, 0.9f, 1.0f}},
                                                       {{0.0f, 0.0f, 0.0f, 0.0f}, {0.3f, 0.2f, 0.1f, 0.6f}},
                                                       {{0.7f, 0.6f, 0.5f, 1.0f}, {0.3f, 0.2f, 0.1f, 0.6f}}};
    arguments.clear();
    for (const auto& [top, under] : pairs) arguments.push_back({top, under});
    image = runCases(kOver, arguments);
    for (size_t i = 0; i < pairs.size(); ++i)
        expectNear(image.at(static_cast<int>(i), 0), over(toVec4(pairs[i].first), toVec4(pairs[i].second)), 4,
                   tolerance, "over case " + std::to_string(i));

    // (straight colour, coverage) under a premultiplied overlay; the last has nothing at all
    // (na = 0), so the colour stays.
    const std::vector<std::pair<Floats, Floats>> huds{{{0.2f, 0.4f, 0.6f, 0.5f}, {0.3f, 0.0f, 0.0f, 0.5f}},
                                                      {{0.9f, 0.1f, 0.3f, 0.8f}, {0.1f, 0.2f, 0.1f, 0.25f}},
                                                      {{0.2f, 0.4f, 0.6f, 0.0f}, {0.2f, 0.1f, 0.0f, 0.6f}},
                                                      {{0.7f, 0.5f, 0.3f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}};
    arguments.clear();
    for (const auto& [colourAndAlpha, hud] : huds) arguments.push_back({colourAndAlpha, hud});
    image = runCases(kHudOver, arguments);
    for (size_t i = 0; i < huds.size(); ++i)
        expectNear(image.at(static_cast<int>(i), 0),
                   hudOver(rgbOf(toVec4(huds[i].first)), huds[i].first[3], toVec4(huds[i].second)), 4, tolerance,
                   "hudOver case " + std::to_string(i));

    const std::vector<Floats> colours{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.2f, 0.5f, 0.9f, 0.0f}};
    arguments.clear();
    for (const Floats& c : colours) arguments.push_back({c});
    image = runCases(kLuma, arguments);
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_TRUE(isNear(image.at(static_cast<int>(i), 0)[0], luma(rgbOf(toVec4(colours[i]))), tolerance))
            << "luma case " << i;

    const std::vector<float> angles{0.5f, 1.5707964f, -2.0f};
    arguments.clear();
    for (float angle : angles) arguments.push_back({{angle, 0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f, 0.0f}});
    image = runCases(kRot2, arguments);
    for (size_t i = 0; i < angles.size(); ++i) {
        const Vec2 want = rotate(angles[i], {1.0, 0.5});
        expectNear(image.at(static_cast<int>(i), 0), {want[0], want[1], 0.0, 0.0}, 2, tolerance,
                   "rot2 angle " + std::to_string(angles[i]));
    }
}

// ---- input access and mask

// A 10 × 6 hardware texture holding an 8 × 4 picture, padded with loud magenta so a read
// beyond the picture shows. Texel (1, 1) is fully transparent and (2, 1) nearly so (alpha
// 5e-5). A position clamped to 1 lands on the edge between the last picture texel and the
// padding, where bilinear filtering takes half of each; the reference samples the same way.
LibraryFrame paddedInputFrame() {
    LibraryFrame frame;
    frame.inputTexture = {10, 6, {}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            Floats texel{1.0f, 0.0f, 1.0f, 1.0f};
            if (x < 8 && y < 4) {
                const float a = 0.2f + 0.1f * float((x + 2 * y) % 9);
                texel = {a * (0.1f + 0.1f * x), a * (0.9f - 0.2f * y), a * 0.5f, a};
                if (x == 1 && y == 1) texel = {0.0f, 0.0f, 0.0f, 0.0f};
                if (x == 2 && y == 1) texel = {2.5e-5f, 2.5e-5f, 2.5e-5f, 5e-5f};
            }
            frame.inputTexture.rgba.insert(frame.inputTexture.rgba.end(), texel.begin(), texel.end());
        }
    frame.maxUV = {0.8f, 4.0f / 6.0f};
    return frame;
}

TEST_F(CommonLibraryGLTest, SrcPMAndSrcRGBClampToThePictureAndUnpremultiply) {
    const LibraryFrame frame = paddedInputFrame();
    // Texel centres and midpoints of the 8 × 4 picture (bilinear weights 0, 0.5 or 1, exact
    // on any filtering hardware), and positions outside 0..1 that must clamp.
    std::vector<Vec2> positions;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) positions.push_back({(x + 0.5) / 8.0, (y + 0.5) / 4.0});
    for (int x = 1; x < 8; x += 2) positions.push_back({x / 8.0, 0.625});
    for (const Vec2& outside : std::vector<Vec2>{{-0.3, 0.375}, {-2.0, -1.0}, {0.3125, -0.5}, {1.4, 0.125},
                                                 {0.0625, 1.7}, {3.0, 2.0}, {1.0, 1.0}})
        positions.push_back(outside);

    std::vector<std::vector<Floats>> arguments;
    for (const Vec2& p : positions) arguments.push_back({{float(p[0]), float(p[1]), 0.0f, 0.0f}});
    const ProbeImage premultiplied = runCases(kSrcPM, arguments, frame);
    const ProbeImage straight = runCases(kSrcRGB, arguments, frame);

    for (size_t i = 0; i < positions.size(); ++i) {
        const Vec2 p{float(positions[i][0]), float(positions[i][1])};
        const std::string where = "p = (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
        // Weights 0, 0.5 or 1 up to float32 rounding of p × maxUV.
        expectNear(premultiplied.at(static_cast<int>(i), 0), srcPM(frame, p), 4, {2e-6, 0.0}, "srcPM " + where);
        // Straight colour divides by alpha ≥ 0.2, which scales the error up to 5×.
        expectNear(straight.at(static_cast<int>(i), 0), withAlpha(srcRGB(frame, p), 0.0), 3, {1e-5, 0.0},
                   "srcRGB " + where);
    }
    // The transparent and nearly transparent texels give black, never a division by zero.
    for (int i : {8 + 1, 8 + 2}) EXPECT_EQ(straight.at(i, 0), (Floats{0.0f, 0.0f, 0.0f, 0.0f})) << "texel " << i - 8 << ", 1";
}

TEST_F(CommonLibraryGLTest, MaskAtFollowsScopeMaskSourceAndLumaKey) {
    LibraryFrame frame;
    // Premultiplied texels: straight grey luma 0.08, 0.16 and 0.12 (the key's edges and
    // middle), a colour of luma ~0.13, a bright pixel with alpha 5e-5, transparent, opaque
    // white, a dark half-transparent pixel.
    const std::vector<Floats> texels{{0.04f, 0.04f, 0.04f, 0.5f},  {0.08f, 0.08f, 0.08f, 0.5f},
                                     {0.12f, 0.12f, 0.12f, 1.0f},  {0.24f, 0.04f, 0.08f, 0.8f},
                                     {4.5e-5f, 4.5e-5f, 4.5e-5f, 5e-5f}, {0.0f, 0.0f, 0.0f, 0.0f},
                                     {1.0f, 1.0f, 1.0f, 1.0f},     {0.01f, 0.01f, 0.01f, 0.3f}};
    frame.inputTexture = {static_cast<int>(texels.size()), 1, {}};
    for (const Floats& t : texels) frame.inputTexture.rgba.insert(frame.inputTexture.rgba.end(), t.begin(), t.end());
    std::vector<std::vector<Floats>> arguments;
    for (size_t x = 0; x < texels.size(); ++x) arguments.push_back({{(x + 0.5f) / texels.size(), 0.5f, 0.0f, 0.0f}});

    struct MaskSetting {
        double scope, maskSource, lumaKey;
    };
    // A key at or below 0.04 puts transparent pixels (straight luma 0) on its ramp: only the
    // alpha test keeps them out.
    const std::vector<MaskSetting> settings{{0, 0, 0.12}, {0, 1, 0.12}, {1, 0, 0.12},   {1, 1, 0.12}, {1, 1, 0.5},
                                            {1, 1, 0.0},  {1, 1, 0.02}, {1, 0.6, 0.12}, {1, 0.4, 0.12}};
    for (const MaskSetting& setting : settings) {
        frame.scope = setting.scope;
        frame.maskSource = setting.maskSource;
        frame.lumaKey = setting.lumaKey;
        const ProbeImage image = runCases(kMaskAt, arguments, frame);
        const std::string label = "Scope " + std::to_string(setting.scope) + ", Mask_Source " +
                                  std::to_string(setting.maskSource) + ", Luma_Key " + std::to_string(setting.lumaKey);
        for (size_t x = 0; x < texels.size(); ++x) {
            const Vec2 p{arguments[x][0][0], arguments[x][0][1]};
            // float32 luma and smoothstep vs double; the key's ramp is 0.08 wide, so an
            // error of 1e-7 in luma moves the mask by ~2e-6.
            EXPECT_TRUE(isNear(image.at(static_cast<int>(x), 0)[0], maskAt(frame, p), {1e-5, 0.0}))
                << label << ", texel " << x;
        }
        if (setting.scope == 0) {
            for (size_t x = 0; x < texels.size(); ++x) EXPECT_EQ(image.at(static_cast<int>(x), 0)[0], 1.0f) << label;
        }
        if (setting.scope == 1 && setting.maskSource == 1 && setting.lumaKey == 0.12) {
            EXPECT_NEAR(image.at(0, 0)[0], 0.0f, 1e-5) << "straight luma 0.08";
            EXPECT_NEAR(image.at(1, 0)[0], 1.0f, 1e-5) << "straight luma 0.16";
            EXPECT_EQ(image.at(4, 0)[0], 0.0f) << "alpha below 1e-4";
        }
        if (setting.scope == 1 && setting.maskSource == 1) {
            EXPECT_EQ(image.at(4, 0)[0], 0.0f) << label << ", alpha below 1e-4";
            EXPECT_EQ(image.at(5, 0)[0], 0.0f) << label << ", transparent";
        }
    }
}

// ---- relighting and the tube rim

// Field texel centres as positions: every sample vol3D and rimTube3 take then falls on a
// texel centre or half-way between two, so bilinear weights are exact on any hardware.
constexpr int kFieldWidth = 16;
constexpr int kFieldHeight = 10;

LibraryFrame fieldFrame(CpuTexture field) {
    LibraryFrame frame;
    frame.maskField = std::move(field);
    frame.fieldTexel = {1.0f / kFieldWidth, 1.0f / kFieldHeight};
    frame.resolution = {kFieldWidth, kFieldHeight};
    return frame;
}

Vec2 fieldCentre(int x, int y) { return {float((x + 0.5) / kFieldWidth), float((y + 0.5) / kFieldHeight)}; }
Vec3 testColour(int x, int y) { return {float(0.2 + 0.05 * x), 0.5f, float(0.9 - 0.07 * y)}; }

TEST_F(CommonLibraryGLTest, Vol3DRelightsTheBodyAndLeavesEmptyFieldsAlone) {
    CpuTexture empty = bodyField(kFieldWidth, kFieldHeight);
    for (size_t i = 0; i < empty.rgba.size(); i += 4) empty.rgba[i] = empty.rgba[i + 1] = 0.0f;
    const CpuTexture full{kFieldWidth, kFieldHeight, std::vector<float>(4 * kFieldWidth * kFieldHeight, 1.0f)};

    struct Vol3DCase {
        const char* name;
        CpuTexture field;
        float amount;
        Tolerance tolerance;
    };
    const std::vector<Vol3DCase> cases{
        // At or below 0.001 the colour is returned as it is.
        {"amount 0.001", bodyField(kFieldWidth, kFieldHeight), 0.001f, {0.0, 0.0}},
        // r = g = 0: the final mix weight is exactly 0.
        {"empty field", empty, 1.0f, {0.0, 0.0}},
        // Flat and full: every lighting term reduces to the colour; float32 leaves ulps.
        {"full flat field", full, 1.0f, {1e-6, 0.0}},
        // The whole formula; pow(…, 40) and normalize in float32 vs double.
        {"body, amount 0.4", bodyField(kFieldWidth, kFieldHeight), 0.4f, {1e-4, 0.0}},
        {"body, amount 1", bodyField(kFieldWidth, kFieldHeight), 1.0f, {1e-4, 0.0}},
        {"gentle slope with highlights, amount 0.8", slopeField(kFieldWidth, kFieldHeight, false), 0.8f, {1e-4, 0.0}},
    };
    for (const Vol3DCase& c : cases) {
        const LibraryFrame frame = fieldFrame(c.field);
        const ProbeImage image = run(kVol3D, kFieldWidth, kFieldHeight, 2, [&](int x, int y) {
            const Vec2 uv = fieldCentre(x, y);
            const Vec3 col = testColour(x, y);
            return std::vector<Floats>{{float(uv[0]), float(uv[1]), c.amount, 0.0f}, toFloats(withAlpha(col, 0.0))};
        }, frame);
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < kFieldWidth; ++x)
                expectNear(image.at(x, y), withAlpha(vol3D(frame, testColour(x, y), fieldCentre(x, y), c.amount), 0.0), 3,
                           c.tolerance, std::string(c.name) + " at " + std::to_string(x) + ", " + std::to_string(y));
    }
    // The relit body does differ from the colour, so the cases above compare something.
    const LibraryFrame body = fieldFrame(bodyField(kFieldWidth, kFieldHeight));
    EXPECT_GT(std::abs(vol3D(body, testColour(4, 5), fieldCentre(4, 5), 1.0f)[0] - testColour(4, 5)[0]), 0.01);
}

TEST_F(CommonLibraryGLTest, RimTube3FollowsTheWideMaskAndVanishesAtZeroWidth) {
    const Vec3 c0{0.2f, 0.3f, 0.4f}, c1{0.9f, 0.6f, 0.3f}, white{1.0, 1.0, 1.0}, black{0.0, 0.0, 0.0};
    const float gloss = 0.9f, inset = 0.35f;
    auto draw = [&](const LibraryFrame& frame, float width, float lumpy) {
        return run(kRimTube3, kFieldWidth, kFieldHeight, 5, [&](int x, int y) {
            const Vec2 uv = fieldCentre(x, y);
            return std::vector<Floats>{{float(uv[0]), float(uv[1]), width, 0.0f}, toFloats(withAlpha(c0, 0.0)),
                                       toFloats(withAlpha(c1, 0.0)), toFloats(withAlpha(white, 0.0)),
                                       {gloss, inset, lumpy, 0.0f}};
        }, frame);
    };
    auto reference = [&](const LibraryFrame& frame, int x, int y, float width, float lumpy, const Vec3& hi) {
        return rimTube3(frame, fieldCentre(x, y), width, c0, c1, hi, gloss, inset, lumpy);
    };
    LibraryFrame body = fieldFrame(bodyField(kFieldWidth, kFieldHeight));
    body.time = 3.7;
    LibraryFrame slope = fieldFrame(slopeField(kFieldWidth, kFieldHeight, true));

    // Without lumps the tube is deterministic: pow(…, 74) and normalize in float32 vs double.
    int covered = 0, highlighted = 0;
    for (const LibraryFrame* frame : {&body, &slope}) {
        const ProbeImage smooth = draw(*frame, 0.7f, 0.0f);
        for (int y = 0; y < kFieldHeight; ++y)
            for (int x = 0; x < kFieldWidth; ++x) {
                const Vec4 want = reference(*frame, x, y, 0.7f, 0.0f, white);
                covered += frame == &body && want[3] > 0.05;
                highlighted += want[0] - reference(*frame, x, y, 0.7f, 0.0f, black)[0] > 0.02;
                expectNear(smooth.at(x, y), want, 4, {2e-4, 0.0},
                           std::string(frame == &body ? "body" : "slope") + " at " + std::to_string(x) + ", " +
                               std::to_string(y));
            }
    }
    // So that the comparisons above cover both the coverage edge and the highlight.
    EXPECT_GT(covered, 10) << "the body must put a visible tube on the probed pixels";
    EXPECT_GT(highlighted, 5) << "the slope must put a highlight on the probed pixels";

    // With lumps, fbm2 moves the tube: its ~1e-3 float32 error is amplified by the 0.15-wide
    // coverage ramp, and its outliers carry over (up to 2%).
    const ProbeImage lumpy = draw(body, 0.7f, 0.55f);
    OutlierCount lumpyErrors(5e-3);
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const Vec4 want = reference(body, x, y, 0.7f, 0.55f, white);
            const Floats got = lumpy.at(x, y);
            double worst = 0.0;
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(got[k] - want[k]));
            lumpyErrors.add(worst, std::to_string(x) + ", " + std::to_string(y));
        }
    EXPECT_TRUE(lumpyErrors.atMost(0.02));

    // Width 0 (or less) is transparent black everywhere, on the tube's level line or not.
    for (float width : {0.0f, -1.0f})
        for (const LibraryFrame* frame : {&body, &slope}) {
            const ProbeImage none = draw(*frame, width, 0.55f);
            for (int y = 0; y < kFieldHeight; ++y)
                for (int x = 0; x < kFieldWidth; ++x)
                    EXPECT_EQ(none.at(x, y), (Floats{0.0f, 0.0f, 0.0f, 0.0f}))
                        << "width " << width << " at " << x << ", " << y;
        }
}

}  // namespace

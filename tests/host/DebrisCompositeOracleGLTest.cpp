// The plugin's debris composite with living pieces, held against the single-loop composite kept
// in tests/debris/oracle/, run in the test's context on the plugin's own inputs of the same
// frame: the drawn state, the atlas and the effect image, read back through the test build's
// probes, with the frame's time step and debris clock. A fault in how the frame wires the
// passes together (texture units, uniforms, targets, the material's program) shows here.
#include "tests/debris/DebrisMaterialRows.h"
#include "tests/shaders/PassRunner.h"
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/WholeOutputProbe.h"
#include "tests/unit/ScopedEnvironmentVariable.h"

#include <cmath>
#include <sstream>

namespace {

namespace param = qptest::param;
using debris_test::MaterialIndex;

constexpr uint32_t kDebris = 13;
constexpr uint32_t kMaterial = 16;
constexpr float kNone = 0.0f;
constexpr uint32_t kOutputWidth = 480;
constexpr uint32_t kOutputHeight = 270;  // the 384 × 256 atlas fits in the probed output
constexpr int kPieces = 96;
constexpr int kAtlasWidth = 384, kAtlasHeight = 256;
constexpr double kFirstHostTime = 20.0;
constexpr int kFrames = 14;

// An opaque textured disc keyed by its alpha, crossing the frame fast enough to throw pieces.
std::vector<uint8_t> discPicture(int frame)
{
    const double cx = 70.0 + 16.0 * frame, cy = 120.0, radius = 42.0;
    return qptest::makeImage(kOutputWidth, kOutputHeight, [=](uint32_t x, uint32_t y) {
        const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        const double alpha = std::clamp((radius - distance) / 2.0 + 0.5, 0.0, 1.0);
        const double shade = 0.5 + 0.4 * std::sin(0.09 * x + 0.13 * y);
        auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value * 255.0)); };
        return std::array<uint8_t, 4>{byte(shade * alpha), byte(0.55 * alpha), byte((1.0 - shade) * 0.8 * alpha),
                                      byte(alpha)};
    });
}

std::vector<float> floats(const maskref::Texture& texture)
{
    std::vector<float> rgba;
    rgba.reserve(texture.texels.size() * 4);
    for (const maskref::Rgba& texel : texture.texels)
        for (double component : texel)
            rgba.push_back(static_cast<float>(component));
    return rgba;
}

int to8(float value) { return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

struct OracleCase {
    const char* name;
    MaterialIndex material;  // row of the material table; the "Material" option is row + 2
    float renderScale;       // "Render_Scale" option: 1 "Full", 3 "50%" (the canvas is magnified)
    MaterialIndex before;    // the material of the first half of the frames
};
std::ostream& operator<<(std::ostream& os, const OracleCase& c) { return os << c.name; }

// Shapes with flutter, with the debris clock (twinkle, cooling, flicker), with growth and
// self-illumination, with pixel snapping; one on a half-size canvas, one after a change of
// material (the new shape's program is built mid-stream).
const OracleCase kCases[] = {
    {"LeafPaper", debris_test::kLeafPaper, 1.0f, debris_test::kLeafPaper},
    {"Sparks", debris_test::kSparks, 1.0f, debris_test::kSparks},
    {"GasFire", debris_test::kGasFire, 1.0f, debris_test::kGasFire},
    {"Digital", debris_test::kDigital, 1.0f, debris_test::kDigital},
    {"SolidHalfScale", debris_test::kSolid, 3.0f, debris_test::kSolid},
    {"WaterAfterLeafPaper", debris_test::kWater, 1.0f, debris_test::kLeafPaper},
};

class DebrisCompositeOracleGLTest : public qptest::HostFrameGLTest,
                                    public ::testing::WithParamInterface<OracleCase> {
protected:
    DebrisCompositeOracleGLTest() : HostFrameGLTest(kOutputWidth, kOutputHeight) {}

    // A frame at host time `seconds`, read back whole.
    std::vector<float> frame(hostlib::PluginInstance& instance, double seconds, const char* probe)
    {
        setTime(instance, seconds);
        return qptest::processAndReadWhole(instance, input_, output_, {0, 0, kOutputWidth, kOutputHeight}, probe);
    }

};

TEST_P(DebrisCompositeOracleGLTest, LivingPiecesCompositeAsTheSingleLoopComposite)
{
    const OracleCase& c = GetParam();
    const debris_test::MaterialRow& m = debris_test::materialRows()[c.material];
    shader_probe::ShaderPass oracle;
    std::string error;
    ASSERT_TRUE(oracle.create("tests/debris/oracle/single_loop_render.frag.glsl", &error)) << error;

    // Debris drawn from the first frame that asks for it, its programs made then (DebrisGLTest).
    const testenv::ScopedEnvironmentVariable waits("FX_FIRST_USE_WAITS", "1");
    auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(instance);
    setParam(*instance, param::kScope, 1.0f);
    setParam(*instance, param::kMaskSource, 0.0f);
    setParam(*instance, param::kRenderScale, c.renderScale);
    setParam(*instance, kDebris, 1.0f);

    // The plugin's clocks as it keeps them: the clamped step of every frame, and debris time
    // advanced by it on every debris frame.
    maskref::FieldClock clock;
    float ptime = 0.0f;
    double hostTime = kFirstHostTime;
    std::vector<float> picture;
    for (int n = 0; n < kFrames; ++n) {
        hostTime = kFirstHostTime + n / 60.0;
        setParam(*instance, kMaterial, static_cast<float>(n < kFrames / 2 ? c.before : c.material) + 2.0f);
        ASSERT_TRUE(input_.update(discPicture(n).data()));
        clock.update(hostTime);
        ptime = std::fmod(ptime + static_cast<float>(clock.step), 4096.0f);
        picture = frame(*instance, hostTime, "");
    }
    const float lastDt = static_cast<float>(clock.step);

    // The composite's inputs of that frame, read without advancing anything: frames with debris
    // off at the same host time leave the state, the atlas and the canvas as they are. At full
    // render scale, since a scaled frame's target may be the canvas's pooled twin.
    setParam(*instance, kMaterial, kNone);
    setParam(*instance, param::kRenderScale, 1.0f);
    auto probed = [&](const char* probe, int width, int height) {
        return qptest::lowerLeft(frame(*instance, hostTime, probe), kOutputWidth, width, height);
    };
    const int canvasWidth = c.renderScale > 1.5f ? static_cast<int>(kOutputWidth / 2) : static_cast<int>(kOutputWidth);
    const int canvasHeight =
        c.renderScale > 1.5f ? static_cast<int>(kOutputHeight / 2) : static_cast<int>(kOutputHeight);
    const maskref::Texture canvas = probed("debrisCanvas", canvasWidth, canvasHeight);
    const maskref::Texture atlas = probed("debrisAtlas", kAtlasWidth, kAtlasHeight);
    maskref::Texture state[4];
    const char* stateProbes[4] = {"debrisS0", "debrisS1", "debrisS2", "debrisS3"};
    for (int kind = 0; kind < 4; ++kind)
        state[kind] = probed(stateProbes[kind], kPieces, 1);

    int living = 0;
    for (int i = 0; i < kPieces; ++i)
        living += state[1].at(i, 0)[0] > 0.0 ? 1 : 0;
    ASSERT_GE(living, 8) << "too few pieces alive for the comparison to mean much";
    for (const maskref::Rgba& texel : canvas.texels)
        ASSERT_GE(texel[3], 0.0) << "the canvas probe did not cover its size";

    shader_probe::PassInputs inputs;
    inputs.floats = {{"lastDt", lastDt},       {"aspect", static_cast<float>(canvasWidth) / canvasHeight},
                     {"ptime", ptime},         {"mLife", m.mLife},
                     {"mStretch", m.mStretch}, {"mExpand", m.mExpand},
                     {"mTwinkle", m.mTwinkle}, {"mAdditive", m.mAdditive},
                     {"mQuant", m.mQuant},     {"mFlutA", m.mFlutA},
                     {"mFlutW", m.mFlutW}};
    inputs.ints = {{"mShape", m.mShape}};
    inputs.textures = {{"fxTex", canvasWidth, canvasHeight, GL_RGBA8, floats(canvas)},
                       {"atlasTex", kAtlasWidth, kAtlasHeight, GL_RGBA8, floats(atlas)},
                       {"s0Tex", kPieces, 1, GL_RGBA32F, floats(state[0])},
                       {"s1Tex", kPieces, 1, GL_RGBA32F, floats(state[1])},
                       {"s2Tex", kPieces, 1, GL_RGBA32F, floats(state[2])},
                       {"s3Tex", kPieces, 1, GL_RGBA32F, floats(state[3])}};
    shader_probe::PassImage expected;
    ASSERT_TRUE(oracle.run(kOutputWidth, kOutputHeight, GL_RGBA32F, inputs, &expected, &error)) << error;

    // Within one step of 1/255 per channel, as the tiled composite against the oracle in
    // tests/debris; and the pieces must show for that to mean anything. The two programs work out
    // a piece's values in different orders (the tiled one once per piece, in its own pass), and
    // a piece's hard thresholds (in front of the subject below a depth of -0.05, skipped at a
    // coverage of 0.001) can fall either way for a value a rounding step from them: such a pixel
    // differs by more than a step. At most two of the frame's 129,600 pixels may.
    constexpr int kKnifeEdgePixels = 2;
    int differing = 0, pieced = 0;
    std::ostringstream where;
    for (uint32_t y = 0; y < kOutputHeight; ++y)
        for (uint32_t x = 0; x < kOutputWidth; ++x) {
            const float* want = expected.at(static_cast<int>(x), static_cast<int>(y));
            const float* got = &picture[(static_cast<size_t>(y) * kOutputWidth + x) * 4];
            const maskref::Rgba& effect = canvas.sampleLinear((x + 0.5) / kOutputWidth, (y + 0.5) / kOutputHeight);
            pieced += std::fabs(want[3] - effect[3]) > 0.02 ? 1 : 0;
            bool off = false;
            for (int ch = 0; ch < 4; ++ch)
                if (std::abs(to8(got[ch]) - to8(want[ch])) > 1) {
                    off = true;
                    if (differing < 8)
                        where << "\n  (" << x << ", " << y << ") channel " << ch << ": plugin " << got[ch]
                              << ", oracle " << want[ch];
                }
            differing += off ? 1 : 0;
        }
    EXPECT_LE(differing, kKnifeEdgePixels) << "pixels more than a step of 1/255 from the oracle:" << where.str();
    EXPECT_GT(pieced, 100) << "the pieces barely show (" << living << " alive)";
    oracle.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

INSTANTIATE_TEST_SUITE_P(Materials, DebrisCompositeOracleGLTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OracleCase>& test) { return std::string(test.param.name); });

}  // namespace

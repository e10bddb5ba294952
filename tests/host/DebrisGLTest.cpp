// Debris seen from the host: which settings run it, what it keeps while off, which GL objects
// it holds and gives back, and how it falls back when its programs or targets fail. The state
// of the pieces is read back through the test build's probes ("debrisS0" .. "debrisS3").
// The numbers of the simulation and the composite are held against CPU references in
// tests/debris/.
#include "tests/host/FieldProbeSupport.h"
#include "tests/host/WholeOutputProbe.h"
#include "tests/unit/ScopedEnvironmentVariable.h"

#include <cmath>

namespace {

namespace param = qptest::param;
using maskref::Texture;

constexpr uint32_t kDebris = 13;
constexpr uint32_t kMaterial = 16;
constexpr uint32_t kOutputWidth = 480;  // field texels are output pixels
constexpr uint32_t kOutputHeight = 64;
constexpr int kPieces = 96;
constexpr double kFirstHostTime = 10.0;

// "Material" options.
constexpr float kNone = 0, kAuto = 1, kLeafPaper = 4, kSparks = 9, kDigital = 11;

// An opaque disc on a transparent ground, keyed by its alpha, running to the right: its
// outline moves fast enough to throw pieces off.
constexpr double kDiscRadius = 20.0;
constexpr double kPixelsPerFrame = 8.0;

std::vector<uint8_t> discPicture(double centreX)
{
    return qptest::makeImage(kOutputWidth, kOutputHeight, [centreX](uint32_t x, uint32_t y) {
        const double distance = std::hypot(x + 0.5 - centreX, y + 0.5 - kOutputHeight / 2.0);
        const double alpha = std::clamp((kDiscRadius - distance) / 2.0 + 0.5, 0.0, 1.0);
        auto byte = [](double value) { return static_cast<uint8_t>(std::lround(value * 255.0)); };
        return std::array<uint8_t, 4>{byte(0.9 * alpha), byte(0.5 * alpha), byte(0.2 * alpha), byte(alpha)};
    });
}

struct DebrisState {
    Texture kinds[4];
    int living() const
    {
        int count = 0;
        for (int i = 0; i < kPieces; ++i)
            count += kinds[1].at(i, 0)[0] > 0.0f ? 1 : 0;
        return count;
    }
    bool operator==(const DebrisState& other) const
    {
        for (int kind = 0; kind < 4; ++kind)
            if (kinds[kind].texels != other.kinds[kind].texels)
                return false;
        return true;
    }
};

// Live textures of the given size and internal format.
int liveTexturesOf(int wantedWidth, int wantedHeight, GLint wantedFormat)
{
    int count = 0;
    for (GLuint texture : qptest::liveTextures()) {
        GLint width = 0, height = 0, format = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        count += (width == wantedWidth && height == wantedHeight && format == wantedFormat) ? 1 : 0;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return count;
}

// Float state textures of 96 × 1 among the live textures: the debris state targets.
int debrisStateTextures() { return liveTexturesOf(kPieces, 1, GL_RGBA32F); }

// The composite's per-frame targets for an output of width × height: the per-piece values
// (96 × 5 floats) and one unsigned-integer texel per 16 × 16-pixel tile, with a row on top for
// the shadow casters.
constexpr int kTileSize = 16;
int debrisTileTextures(int width = kOutputWidth, int height = kOutputHeight)
{
    return liveTexturesOf(kPieces, 5, GL_RGBA32F) +
           liveTexturesOf((width + kTileSize - 1) / kTileSize, (height + kTileSize - 1) / kTileSize + 1, GL_RGBA32UI);
}

class DebrisGLTest : public qptest::HostFrameGLTest {
protected:
    DebrisGLTest() : HostFrameGLTest(kOutputWidth, kOutputHeight) {}

    // Debris drawn from the first frame that asks for it, its programs made then (as offline
    // renderers ask for): these cases follow the pieces from their first frame. Debris made a
    // share a frame while frames go on is DebrisWarmUpGLTest's.
    std::unique_ptr<hostlib::PluginInstance> debrisInstance(float material, float amount)
    {
        const testenv::ScopedEnvironmentVariable waits("FX_FIRST_USE_WAITS", "1");
        auto instance = instantiateProbed(kOutputWidth, kOutputHeight);
        if (instance) {
            setParam(*instance, param::kScope, 1.0f);
            setParam(*instance, param::kMaskSource, 0.0f);
            setParam(*instance, kMaterial, material);
            setParam(*instance, kDebris, amount);
        }
        return instance;
    }

    // One frame of the disc at its place in frame n (host time 1/60 s per frame).
    void frame(hostlib::PluginInstance& instance, int n, const char* probe = "")
    {
        ASSERT_TRUE(input_.update(discPicture(60.0 + kPixelsPerFrame * n).data()));
        setTime(instance, kFirstHostTime + n / 60.0);
        lastPixels_ = qptest::processAndReadWhole(instance, input_, output_, {0, 0, kOutputWidth, kOutputHeight}, probe);
    }

    // The kept state, read without advancing it: probed frames with debris switched off.
    DebrisState probeState(hostlib::PluginInstance& instance, int n)
    {
        const float material = instance.getParam(kMaterial);
        setParam(instance, kMaterial, kNone);
        DebrisState state;
        const char* probes[] = {"debrisS0", "debrisS1", "debrisS2", "debrisS3"};
        for (int kind = 0; kind < 4; ++kind) {
            frame(instance, n, probes[kind]);
            state.kinds[kind] = qptest::lowerLeft(lastPixels_, kOutputWidth, kPieces, 1);
        }
        setParam(instance, kMaterial, material);
        return state;
    }

    std::vector<float> lastPixels_;
};

// The shipped binary (on Windows the DLL under wine): debris frames at full and half render
// scale leave the host's GL state alone, draw the picture, and DeInitGL gives back every object.
class ShippedDebrisGLTest : public qptest::GLTest {};

TEST_F(ShippedDebrisGLTest, FramesLeaveTheHostAloneAndDeInitGLGivesEverythingBack)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    auto instance = instantiate(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(instance);
    qptest::setParam(*instance, param::kScope, 1.0f);
    qptest::setParam(*instance, param::kMaskSource, 0.0f);
    qptest::setParam(*instance, kMaterial, kLeafPaper);
    qptest::setParam(*instance, kDebris, 1.0f);
    hostlib::HostFramebuffer output;
    hostlib::HostTexture input;
    ASSERT_TRUE(output.create(kOutputWidth, kOutputHeight));
    ASSERT_TRUE(input.createRGBA8(kOutputWidth, kOutputHeight, nullptr));
    for (int n = 0; n < 6; ++n) {
        if (n == 3)
            qptest::setParam(*instance, param::kRenderScale, 3.0f);  // "50%"
        ASSERT_TRUE(input.update(discPicture(60.0 + kPixelsPerFrame * n).data()));
        qptest::setTime(*instance, kFirstHostTime + n / 60.0);
        output.clear(0, 0, 0, 0);
        EXPECT_EQ(instance->process(input, output), hostlib::result::kSuccess) << "frame " << n;
        EXPECT_TRUE(instance->lastCallReport().clean()) << "frame " << n << instance->lastCallReport().describe();
        // The disc, in its own colours, is in the picture at its place.
        const std::vector<uint8_t> pixels = output.readRGBA8();
        const size_t centre = (size_t(kOutputHeight / 2) * kOutputWidth + size_t(60.0 + kPixelsPerFrame * n)) * 4;
        EXPECT_GT(pixels[centre + 3], 200) << "frame " << n;
        EXPECT_GT(pixels[centre], pixels[centre + 2]) << "frame " << n;
    }
    EXPECT_EQ(debrisStateTextures(), 8) << "debris did not run";
    EXPECT_EQ(debrisTileTextures(), 2) << "the per-piece and tile targets are missing";
    input.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
}

TEST_F(DebrisGLTest, PiecesBreakOffTheMovingBodyAndWaitWhileDebrisIsOff)
{
    auto instance = debrisInstance(kLeafPaper, 1.0f);
    ASSERT_TRUE(instance);
    int n = 0;
    for (; n < 12; ++n)
        frame(*instance, n);
    const DebrisState flying = probeState(*instance, n);
    EXPECT_GT(flying.living(), 0) << "no piece was born on the moving disc";
    for (int i = 0; i < kPieces; ++i) {
        if (flying.kinds[1].at(i, 0)[0] <= 0.0f)
            continue;
        EXPECT_GT(flying.kinds[2].at(i, 0)[0], 0.0f) << "piece " << i << " has no size";
        EXPECT_GE(flying.kinds[2].at(i, 0)[3], 0.6f) << "piece " << i << " lifetime multiplier";
        EXPECT_LE(flying.kinds[2].at(i, 0)[3], 1.4f) << "piece " << i << " lifetime multiplier";
    }

    // Switched off by either control, the state neither advances nor changes.
    for (const auto& [material, amount] : {std::pair{kNone, 1.0f}, std::pair{kLeafPaper, 0.001f}}) {
        setParam(*instance, kMaterial, material);
        setParam(*instance, kDebris, amount);
        for (int k = 0; k < 3; ++k)
            frame(*instance, n++);
        EXPECT_EQ(probeState(*instance, n), flying) << "material " << material << ", debris " << amount;
    }

    // Back on, it continues from there.
    setParam(*instance, kMaterial, kLeafPaper);
    setParam(*instance, kDebris, 1.0f);
    frame(*instance, n++);
    EXPECT_FALSE(probeState(*instance, n) == flying) << "the simulation did not resume";
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(DebrisGLTest, OffSettingsTouchNoDebrisResource)
{
    struct Case {
        float material;
        float amount;
    };
    for (const Case& off : {Case{kNone, 1.0f}, Case{kLeafPaper, 0.001f}, Case{kAuto, 0.0f}}) {
        SCOPED_TRACE("material " + std::to_string(off.material) + ", debris " + std::to_string(off.amount));
        auto reference = debrisInstance(kNone, 0.0f);
        ASSERT_TRUE(reference);
        frame(*reference, 0);
        const hostlib::GLObjectCensus withoutDebris = hostlib::countGLObjects();
        EXPECT_CLEAN_GL(reference->deinstantiate());

        auto instance = debrisInstance(off.material, off.amount);
        ASSERT_TRUE(instance);
        frame(*instance, 0);
        EXPECT_EQ(hostlib::countGLObjects(), withoutDebris) << "off, but debris objects were created";
        EXPECT_EQ(debrisStateTextures(), 0);
        EXPECT_CLEAN_GL(instance->deinstantiate());
    }
}

TEST_F(DebrisGLTest, AutoIsTheEffectsDefaultLeafPaper)
{
    auto automatic = debrisInstance(kAuto, 1.0f);
    auto leaf = debrisInstance(kLeafPaper, 1.0f);
    auto digital = debrisInstance(kDigital, 1.0f);
    ASSERT_TRUE(automatic && leaf && digital);
    constexpr int kFrames = 10;
    for (int n = 0; n < kFrames; ++n) {
        frame(*automatic, n);
        frame(*leaf, n);
        frame(*digital, n);
    }
    const DebrisState automaticState = probeState(*automatic, kFrames);
    const DebrisState leafState = probeState(*leaf, kFrames);
    ASSERT_GT(leafState.living(), 0) << "nothing to compare";
    EXPECT_EQ(automaticState, leafState);
    EXPECT_FALSE(probeState(*digital, kFrames) == leafState) << "the material does not reach the simulation";
    EXPECT_CLEAN_GL(automatic->deinstantiate());
    EXPECT_CLEAN_GL(leaf->deinstantiate());
    EXPECT_CLEAN_GL(digital->deinstantiate());
}

TEST_F(DebrisGLTest, DeInitGLGivesBackTheTenTargetsTheTileTargetsTheCanvasAndThePrograms)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    auto instance = debrisInstance(kLeafPaper, 1.0f);
    ASSERT_TRUE(instance);
    // Each material's composite program is built on its first frame; all go at DeInitGL.
    const float materials[] = {kLeafPaper, kDigital, kSparks};
    for (int n = 0; n < 3; ++n) {
        setParam(*instance, kMaterial, materials[n]);
        frame(*instance, n);
    }
    EXPECT_EQ(debrisStateTextures(), 8);
    EXPECT_EQ(debrisTileTextures(), 2);
    // A smaller host viewport gets a tile grid of its own in place of the first.
    setTime(*instance, kFirstHostTime + 3 / 60.0);
    qptest::processAndReadWhole(*instance, input_, output_, {8, 4, 200, 40}, "");
    EXPECT_EQ(debrisTileTextures(200, 40), 2);
    EXPECT_EQ(liveTexturesOf(kOutputWidth / kTileSize, kOutputHeight / kTileSize, GL_RGBA32UI), 0);
    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());

    // A new instance starts with every piece dead.
    auto again = debrisInstance(kLeafPaper, 1.0f);
    ASSERT_TRUE(again);
    setParam(*again, kMaterial, kNone);
    frame(*again, 0);
    setParam(*again, kMaterial, kLeafPaper);
    EXPECT_EQ(probeState(*again, 0).living(), 0);
    EXPECT_CLEAN_GL(again->deinstantiate());
}

// Without living pieces the composite is the effect image itself, clamped to its alpha: compared
// with the same frames drawn without debris, at full and at half render scale, with the host
// viewport away from the origin. The disc stands still, so nothing is born.
TEST_F(DebrisGLTest, WithoutPiecesTheCompositeIsTheEffectImage)
{
    // The canvas holds the effect image in 8 bits, and it is drawn there at the origin rather
    // than at the host's viewport offset, which moves interpolated coordinates by a rounding
    // error: on the disc's steep soft edge that is worth up to two steps of 1/255.
    constexpr float kCompositeTolerance = 3.0f / 255.0f;
    const hostlib::ViewportStruct viewport{16, 8, 400, 48};
    for (float renderScale : {1.0f, 3.0f}) {  // "Full", "50%"
        SCOPED_TRACE("render scale option " + std::to_string(renderScale));
        auto plain = debrisInstance(kNone, 0.0f);
        auto debris = debrisInstance(kLeafPaper, 1.0f);
        ASSERT_TRUE(plain && debris);
        std::vector<float> pictures[2];
        for (int which = 0; which < 2; ++which) {
            hostlib::PluginInstance& instance = which == 0 ? *plain : *debris;
            setParam(instance, param::kRenderScale, renderScale);
            ASSERT_TRUE(input_.update(discPicture(200.0).data()));
            for (int n = 0; n < 3; ++n) {
                setTime(instance, kFirstHostTime + n / 60.0);
                pictures[which] = qptest::processAndReadWhole(instance, input_, output_, viewport, "");
            }
        }
        EXPECT_EQ(probeState(*debris, 3).living(), 0) << "the still disc threw pieces";
        int differing = 0;
        float largest = 0;
        for (uint32_t y = 0; y < kOutputHeight; ++y) {
            for (uint32_t x = 0; x < kOutputWidth; ++x) {
                const size_t at = (size_t(y) * kOutputWidth + x) * 4;
                const bool inside = x >= 16 && x < 416 && y >= 8 && y < 56;
                for (int c = 0; c < 4; ++c) {
                    const float plainValue = pictures[0][at + c];
                    float expected = inside ? std::min(plainValue, pictures[0][at + 3]) : -1.0f;
                    if (c == 3 && inside)
                        expected = plainValue;
                    const float difference = std::fabs(pictures[1][at + c] - expected);
                    largest = std::max(largest, difference);
                    if (difference > kCompositeTolerance && differing++ < 8)
                        ADD_FAILURE() << x << "," << y << " c" << c << ": " << pictures[1][at + c] << " vs plain "
                                      << plainValue << " alpha " << pictures[0][at + 3];
                }
            }
        }
        EXPECT_EQ(differing, 0) << "largest difference " << largest;
        EXPECT_CLEAN_GL(plain->deinstantiate());
        EXPECT_CLEAN_GL(debris->deinstantiate());
    }
}

// A debris program that does not compile, or a target that cannot be created part-way through,
// leaves frames as if debris were off, and nothing behind; once the target can be created
// again, the next frame has its debris.
TEST_F(DebrisGLTest, FailuresFallBackToFramesWithoutDebris)
{
    const char* faults[] = {"pass-program:debris-simulation", "pass-program:debris-render",
                            "pass-program:debris-atlas",      "pass-program:debris-pieces",
                            "pass-program:debris-bins",       "pass-program:debris-empty-tiles",
                            "fbo-create:384x256",
                            "fbo-create:96x1",                "fbo-create:96x5",
                            "fbo-create:30x5"};  // the tile grid of the 480 × 64 output and the casters' row
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        const hostlib::GLObjectCensus before = hostlib::countGLObjects();
        auto plain = debrisInstance(kNone, 0.0f);
        auto debris = debrisInstance(kLeafPaper, 1.0f);
        ASSERT_TRUE(plain && debris);
        std::vector<float> plainPicture;
        {
            const testenv::ScopedEnvironmentVariable failing("QP_FAULTS", fault);
            frame(*plain, 0);
            plainPicture = lastPixels_;
            frame(*debris, 0);
            EXPECT_EQ(lastPixels_, plainPicture) << "the failed frame differs from one without debris";
            EXPECT_EQ(debrisStateTextures(), 0) << "a partial allocation was left behind";
            EXPECT_EQ(debrisTileTextures(), 0) << "a partial allocation was left behind";
        }
        frame(*debris, 1);
        const bool programFault = std::string(fault).find("pass-program") == 0;
        // A program that failed stays failed until GL is initialised again; targets are retried.
        EXPECT_EQ(debrisStateTextures(), programFault ? 0 : 8);
        EXPECT_EQ(debrisTileTextures(), programFault ? 0 : 2);
        EXPECT_CLEAN_GL(plain->deinstantiate());
        EXPECT_CLEAN_GL(debris->deinstantiate());
        EXPECT_EQ(hostlib::countGLObjects(), before);
    }
}

}  // namespace

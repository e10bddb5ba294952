// What the field tests share: the test build of the plugin, which on request ("QP_PROBE") copies
// one analysis target texel for texel into the host framebuffer at the end of a frame, the
// read-back of that copy as a field, and its comparison with a CPU reference.
#pragma once

#include "tests/host/MaskFieldReference.h"
#include "tests/host/PluginTestSupport.h"

#include <set>

namespace qptest {

// Host indices of the framework parameters these tests steer.
namespace param {
constexpr uint32_t kEdgeSmooth = 17;
constexpr uint32_t kInertia = 18;
constexpr uint32_t kScope = 19;  // 0 "Full Frame", 1 "Person"
constexpr uint32_t kMaskSource = 20;  // 0 "Alpha (QelKeyer)", 1 "Luma Key", 2 "Person Matte"
constexpr float kMaskSourcePersonMatte = 2.0f;
constexpr uint32_t kLumaKey = 21;
constexpr uint32_t kRenderScale = 22;  // 0 "Auto", 1 "Full", 2 "75%", 3 "50%"
}  // namespace param

// Allowed beyond the model's own margins (half-float storage, sample placement): single-precision
// GPU arithmetic (exp, pow, division) against the model's double precision.
struct FieldTolerance {
    double relative;
    double absolute;
};
constexpr FieldTolerance kArithmeticTolerance{1e-4, 1e-5};
// For comparisons with a plain field rounded like the GPU's: a value goes through several
// GL_RGBA16F stores (11 significant bits, ~4.9e-4 relative per step), each of which may round
// either way, plus float-versus-double arithmetic near zero.
constexpr FieldTolerance kHalfFloatTolerance{1e-3, 3e-4};

// Where the field differs from the model by more than its margin plus the tolerance, with the
// first few places.
::testing::AssertionResult fieldsMatch(const maskref::Field& actual, const maskref::ExpectedField& expected,
    FieldTolerance tolerance = kArithmeticTolerance);

// The same against a plain field, within the tolerance alone.
::testing::AssertionResult fieldsMatch(
    const maskref::Field& actual, const maskref::Field& expected, FieldTolerance tolerance = kHalfFloatTolerance);

// Every texture name the current context holds (names 1 .. 4096 probed with glIsTexture).
std::set<GLuint> liveTextures();
// The buffer names alive on the current context (names 1 to 4096).
std::set<GLuint> liveBuffers();

// Host calls that must succeed and leave the GL state alone.
void setParam(hostlib::PluginInstance& instance, uint32_t index, float value);
void setTime(hostlib::PluginInstance& instance, double seconds);

// One frame with QP_PROBE = probe over the whole output (or the given viewport); the output,
// which must be GL_RGBA32F, is cleared first so that texels the copy misses cannot pass.
// Returns the 480 × fieldHeight texels at the output's origin.
maskref::Field processAndProbe(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output, const char* probe, int fieldHeight);
maskref::Field processAndProbe(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output, const hostlib::ViewportStruct& viewport, const char* probe, int fieldHeight);

// Texels of a probed mask field whose r channel (the subject) is above one half.
int subjectTexels(const maskref::Field& field);

// What one frame's warm-ups did, from the test build's "warmUp" probe.
struct WarmUpFrame {
    int compiles = 0;     // programs whose compile was started
    int firstDraws = 0;   // passes drawn for the first time, on one pixel
    bool matteDrawn = false;   // the mask pass read the person matte
    bool debrisDrawn = false;  // the debris composite made the picture
    bool ownFirstFrame = false;  // one of the instance's own first frames: the input given back
    bool revealDrawn = false;  // the reveal pass wrote the motion history
};
// The matte is whole within this many frames of being chosen (the warm-up's target).
constexpr int kFramesToMakeTheMatte = 100;

// One frame with QP_PROBE = "warmUp" (any output format; read back as floats).
WarmUpFrame processAndProbeWarmUp(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output);
// Plays an instance's own first frames (its passes drawn once each while the host gets its input
// back), which come before any feature it asks for is made; false when they never end.
::testing::AssertionResult playOwnFirstFrames(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output);
// An instance whose "Mask_Source" is "Person Matte" played on `input` until its mask reads the
// matte (at most kFramesToMakeTheMatte frames), then one frame on another mask source: the next
// frame reads the matte with its history started afresh, as a first frame with the matte would.
::testing::AssertionResult warmUpPersonMatte(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output);

// Tests that read the analysis fields back through the test build of the plugin.
class FieldProbeGLTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<hostlib::PluginInstance> instantiateProbed(uint32_t width, uint32_t height)
    {
        return instantiate(width, height, probed_.get());
    }

    // The free functions above, for test bodies.
    static void setParam(hostlib::PluginInstance& instance, uint32_t index, float value)
    {
        qptest::setParam(instance, index, value);
    }
    static void setTime(hostlib::PluginInstance& instance, double seconds) { qptest::setTime(instance, seconds); }
    static maskref::Field processAndProbe(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
        hostlib::HostFramebuffer& output, const char* probe, int fieldHeight)
    {
        return qptest::processAndProbe(instance, input, output, probe, fieldHeight);
    }
    static maskref::Field processAndProbe(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
        hostlib::HostFramebuffer& output, const hostlib::ViewportStruct& viewport, const char* probe, int fieldHeight)
    {
        return qptest::processAndProbe(instance, input, output, viewport, probe, fieldHeight);
    }

    std::unique_ptr<hostlib::PluginBinary> probed_;
};

// Probed tests that play whole frames: a float output framebuffer and an input texture of one
// size, made before each test and given back after it.
class HostFrameGLTest : public FieldProbeGLTest {
protected:
    HostFrameGLTest(uint32_t width, uint32_t height) : width_(width), height_(height) {}

    void SetUp() override;
    void TearDown() override;

    const uint32_t width_, height_;
    hostlib::HostFramebuffer output_;
    hostlib::HostTexture input_;
};

}  // namespace qptest

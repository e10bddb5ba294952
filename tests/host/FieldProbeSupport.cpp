/*
 * Renders frames with the plugin's test build and turns what it writes into the output into
 * numbers that tests can check. A probe is chosen by name through the environment variable
 * "QP_PROBE" around a single process call, and the output is then read back as floats, either as a
 * field or as the counters and flags of a warm-up frame. The warm-up loops repeat such probed
 * frames until a flag changes, and the field comparison judges the fields read. The fixtures load
 * the test build before a test and deinitialise it before letting go of it.
 */
#include "tests/host/FieldProbeSupport.h"

#include "tests/unit/ScopedEnvironmentVariable.h"

#include <cmath>
#include <sstream>

namespace qptest {

::testing::AssertionResult fieldsMatch(
    const maskref::Field& actual, const maskref::ExpectedField& expected, FieldTolerance tolerance)
{
    const maskref::Field& value = expected.value;
    if (actual.width != value.width || actual.height != value.height)
        return ::testing::AssertionFailure() << "field is " << actual.width << " x " << actual.height << ", expected "
                                             << value.width << " x " << value.height;
    static const char* const kChannels = "rgba";
    std::ostringstream places;
    int mismatches = 0;
    double worstDifference = 0;
    double worstShareOfAllowed = 0;
    for (int y = 0; y < value.height; ++y)
        for (int x = 0; x < value.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const double got = actual.at(x, y)[c];
                const double want = value.at(x, y)[c];
                // The three allowances add up. With a margin of 0.01, a relative tolerance of
                // 0.001, an absolute one of 0.0001 and an expected value of 2, a difference of up
                // to 0.0121 passes.
                const double allowed
                    = expected.margin.at(x, y)[c] + tolerance.relative * std::fabs(want) + tolerance.absolute;
                const double difference = std::fabs(got - want);
                // Written as a negated "within" test so that a NaN on either side counts as a
                // mismatch; "difference > allowed" would be false for NaN and let it through.
                if (!(difference <= allowed)) {
                    // Only the first eight places are listed, but the count goes on to the end.
                    if (++mismatches <= 8)
                        places << "\n  (" << x << ", " << y << ")." << kChannels[c] << ": " << got << ", expected "
                               << want << " +- " << allowed;
                }
                if (std::isnan(difference))
                    continue;
                worstDifference = std::max(worstDifference, difference);
                // An exact match with nothing allowed gives 0 / 0, a NaN; std::max then keeps its
                // first argument, so the running worst share must stay first.
                worstShareOfAllowed = std::max(worstShareOfAllowed, difference / allowed);
            }
    if (mismatches == 0)
        return ::testing::AssertionSuccess()
            << "largest difference " << worstDifference << ", " << worstShareOfAllowed << " of what is allowed there";
    return ::testing::AssertionFailure() << mismatches << " values differ, largest difference " << worstDifference
                                         << places.str();
}

::testing::AssertionResult fieldsMatch(
    const maskref::Field& actual, const maskref::Field& expected, FieldTolerance tolerance)
{
    // The other overload reads the margin at every texel of the expected field without checking
    // its size, so both must have the same dimensions.
    const maskref::Field noMargin(expected.width, expected.height);
    return fieldsMatch(actual, maskref::ExpectedField{expected, noMargin}, tolerance);
}

namespace {

// The names 1 to 4096 that `isObject` (glIsTexture, glIsBuffer, ...) says are alive.
template <typename IsObject>
std::set<GLuint> liveNames(IsObject isObject)
{
    std::set<GLuint> names;
    // Names above 4096 are not seen, and 0 never names an object. The answer holds for the context
    // current at the call.
    for (GLuint name = 1; name <= 4096; ++name)
        if (isObject(name))
            names.insert(name);
    return names;
}

}  // namespace

// glIsTexture is true only once a name has been bound, so a name merely generated is not in the
// set.
std::set<GLuint> liveTextures() { return liveNames([](GLuint name) { return glIsTexture(name) == GL_TRUE; }); }

std::set<GLuint> liveBuffers() { return liveNames([](GLuint name) { return glIsBuffer(name) == GL_TRUE; }); }

void FieldProbeGLTest::SetUp()
{
    GLTest::SetUp();
    if (faultPluginPath().empty())
        GTEST_SKIP() << "no test build of the plugin on this platform";
    probed_ = loadPlugin(faultPluginPath());
    ASSERT_TRUE(probed_);
}

void FieldProbeGLTest::TearDown()
{
    // Null when set-up was skipped or the load failed.
    if (probed_)
        probed_->deinitialise();
    probed_.reset();
}

void HostFrameGLTest::SetUp()
{
    FieldProbeGLTest::SetUp();
    // A skip or fatal assertion in the base SetUp only returns from that function, so it has to be
    // asked for here before going on.
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(output_.create(width_, height_, GL_RGBA32F));
    ASSERT_TRUE(input_.createRGBA8(width_, height_, nullptr));
}

void HostFrameGLTest::TearDown()
{
    input_.release();
    output_.release();
    FieldProbeGLTest::TearDown();
}

void setParam(hostlib::PluginInstance& instance, uint32_t index, float value)
{
    uint32_t result = hostlib::result::kFail;
    EXPECT_CLEAN_GL(result = instance.setParam(index, value));
    EXPECT_EQ(result, hostlib::result::kSuccess) << "parameter " << index;
}

void setTime(hostlib::PluginInstance& instance, double seconds)
{
    uint32_t result = hostlib::result::kFail;
    EXPECT_CLEAN_GL(result = instance.setTime(seconds));
    EXPECT_EQ(result, hostlib::result::kSuccess);
}

int subjectTexels(const maskref::Field& field)
{
    // Counts texels whose red is above 0.5; exactly 0.5 and NaN do not count.
    int count = 0;
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
            count += field.at(x, y)[0] > 0.5;
    return count;
}

maskref::Field processAndProbe(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output, const char* probe, int fieldHeight)
{
    return processAndProbe(instance, input, output, {0, 0, output.width(), output.height()}, probe, fieldHeight);
}

maskref::Field processAndProbe(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output, const hostlib::ViewportStruct& viewport, const char* probe, int fieldHeight)
{
    EXPECT_GE(output.width(), uint32_t(maskref::kFieldWidth));
    EXPECT_GE(output.height(), uint32_t(fieldHeight));
    // The expectations above do not return, so this keeps the read-back loop from indexing past
    // the pixels of too small an output.
    if (output.width() < uint32_t(maskref::kFieldWidth) || output.height() < uint32_t(fieldHeight))
        return {};
    output.clear(-1.0f, -1.0f, -1.0f, -1.0f);
    {
        // Lives only for this block, so that the probe is requested for this one call.
        const testenv::ScopedEnvironmentVariable probeSwitch("QP_PROBE", std::string(probe));
        EXPECT_EQ(instance.process(input, output, viewport), hostlib::result::kSuccess);
    }
    EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();

    const std::vector<float> pixels = output.readRGBAFloat();
    maskref::Field field(maskref::kFieldWidth, fieldHeight);
    for (int y = 0; y < fieldHeight; ++y)
        for (int x = 0; x < maskref::kFieldWidth; ++x)
            for (int c = 0; c < 4; ++c)
                field.at(x, y)[c] = pixels[(size_t(y) * output.width() + size_t(x)) * 4 + size_t(c)];
    return field;
}

WarmUpFrame processAndProbeWarmUp(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output)
{
    output.clear(-1.0f, -1.0f, -1.0f, -1.0f);
    {
        const testenv::ScopedEnvironmentVariable probeSwitch("QP_PROBE", "warmUp");
        EXPECT_EQ(instance.process(input, output), hostlib::result::kSuccess);
    }
    EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
    const std::vector<float> pixels = output.readRGBAFloat();
    WarmUpFrame frame;
    // The clear left -1 in alpha, so a 1 here shows that the probe wrote this pixel.
    if (pixels.size() < 4 || pixels[3] != 1.0f) {
        ADD_FAILURE() << "the warm-up probe wrote nothing";
        return frame;
    }
    // Blue carries the flags as a sum of bits: 10 is 8 + 2, debris drawn in one of the instance's
    // own first frames.
    const int features = static_cast<int>(pixels[2]);
    frame.compiles = static_cast<int>(pixels[0]);
    frame.firstDraws = static_cast<int>(pixels[1]);
    frame.matteDrawn = (features & 1) != 0;
    frame.debrisDrawn = (features & 2) != 0;
    frame.revealDrawn = (features & 4) != 0;
    frame.ownFirstFrame = (features & 8) != 0;
    return frame;
}

::testing::AssertionResult playOwnFirstFrames(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output)
{
    constexpr int kMostOwnFirstFrames = 30;
    // The frame that ends the loop has already been rendered, so the caller's next one comes after
    // it.
    for (int frames = 0; frames < kMostOwnFirstFrames; ++frames)
        if (!processAndProbeWarmUp(instance, input, output).ownFirstFrame)
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the instance's first frames did not end within " << kMostOwnFirstFrames;
}

::testing::AssertionResult warmUpPersonMatte(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
    hostlib::HostFramebuffer& output)
{
    int frames = 0;
    // The matte must be drawn by frame number kFramesToMakeTheMatte at the latest; that many
    // frames without it fail.
    while (!processAndProbeWarmUp(instance, input, output).matteDrawn)
        if (++frames >= kFramesToMakeTheMatte)
            return ::testing::AssertionFailure() << "the matte was not drawn within " << frames << " frames";
    // One unprobed frame runs with mask source 0. The person matte is then selected again,
    // whatever was set on entry, but no frame has yet been rendered since that change.
    setParam(instance, param::kMaskSource, 0.0f);
    EXPECT_EQ(instance.process(input, output), hostlib::result::kSuccess);
    setParam(instance, param::kMaskSource, param::kMaskSourcePersonMatte);
    return ::testing::AssertionSuccess();
}

}  // namespace qptest

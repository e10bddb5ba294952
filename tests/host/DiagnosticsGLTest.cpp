// Both diagnostics switched on in a host: CTest starts this binary with "FX_PASS_TIMES" set to
// an empty value, which must switch the timing on. GPU times on a software rasteriser mean
// nothing, so these tests check the counting, the format, and that every call leaves the
// host's GL alone; the performance log is driven with the test build's stand-in clock.
#include "tests/host/PluginTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#if !defined(_WIN32)
#include <cstdlib>
#endif

namespace {

constexpr uint32_t kWidth = 64, kHeight = 36;
constexpr uint32_t kRenderScale = 22;  // "Render_Scale": 0 "Auto", 1 "Full", 2 "75%", 3 "50%"
constexpr int kReportsPerLine = 30;
constexpr int kStages = 8;  // one timer query per frame stage

struct PassTimes {
    double ms[kStages];
};

// The eight columns of one timing line, or nothing when `text` is not exactly one such line.
std::optional<PassTimes> parseTimingLine(const std::string& text)
{
    static const std::regex line(
        R"(passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) )"
        R"(state (\d+\.\d{3}) main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3})\n)");
    std::smatch match;
    if (!std::regex_match(text, match, line))
        return std::nullopt;
    PassTimes times{};
    for (int slot = 0; slot < kStages; ++slot)
        times.ms[slot] = std::stod(match[slot + 1].str());
    return times;
}

// The timing line is due every 30 reports of the plugin under test since it was loaded;
// every frame of it in this process goes through PassTimerGLTest::frame, which counts them.
int reportsSinceLoad = 0;

class PassTimerGLTest : public qptest::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        ASSERT_NE(std::getenv("FX_PASS_TIMES"), nullptr) << "run this binary with FX_PASS_TIMES set (empty)";
        ASSERT_TRUE(createInputAndOutput(input_, output_));
    }
    void TearDown() override
    {
        input_.release();
        output_.release();
    }

    static bool createInputAndOutput(hostlib::HostTexture& input, hostlib::HostFramebuffer& output)
    {
        const std::vector<uint8_t> grey(size_t(kWidth) * kHeight * 4, 120);
        return input.createRGBA8(kWidth, kHeight, grey.data()) && output.create(kWidth, kHeight);
    }

    std::unique_ptr<hostlib::PluginInstance> fullScaleInstance()
    {
        auto instance = instantiate(kWidth, kHeight);
        if (instance) {
            uint32_t result = hostlib::result::kFail;
            EXPECT_CLEAN_GL(result = instance->setParam(kRenderScale, 1.0f));
            EXPECT_EQ(result, hostlib::result::kSuccess);
        }
        return instance;
    }

    // One frame, which must leave the host's GL alone; what the plugin wrote to standard error.
    std::string frame(hostlib::PluginInstance& instance) { return frame(instance, input_, output_); }
    static std::string frame(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
                             const hostlib::HostFramebuffer& output)
    {
        ::testing::internal::CaptureStderr();
        const uint32_t result = instance.process(input, output);
        std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, hostlib::result::kSuccess);
        if (result == hostlib::result::kSuccess)
            ++reportsSinceLoad;
        EXPECT_TRUE(instance.lastCallReport().clean()) << instance.lastCallReport().describe();
        return written;
    }

    // Renders until the next line is 30 frames away.
    void alignToLine(hostlib::PluginInstance& instance)
    {
        while (reportsSinceLoad % kReportsPerLine != 0)
            frame(instance);
    }

    hostlib::HostTexture input_;
    hostlib::HostFramebuffer output_;
};

// First in this file, so that it also counts from the library's load when all cases share
// one process.
TEST_F(PassTimerGLTest, TheFirstLineComesWithTheThirtiethFrame)
{
    ASSERT_EQ(reportsSinceLoad, 0) << "the plugin rendered before this case";
    auto instance = fullScaleInstance();
    ASSERT_TRUE(instance);
    for (int i = 1; i < kReportsPerLine; ++i)
        ASSERT_EQ(frame(*instance), "") << "frame " << i << " printed";
    const std::string written = frame(*instance);
    const std::optional<PassTimes> times = parseTimingLine(written);
    ASSERT_TRUE(times) << "not one timing line: \"" << written << "\"";
    // Stages without GPU work: hist, pre and state always, blit at full scale, debris without
    // a material. They are held against the fields stage, whose passes all land in slot 1 when
    // the brackets are in place. llvmpipe runs a framebuffer's draws when it is left: a query
    // begun before the fields' last draws were handed over counted their rasterisation (hist,
    // pre and state then showed the same few ms, growing with the load).
    const double fields = times->ms[1];
    for (int slot : {2, 3, 4, 6, 7})
        EXPECT_LT(times->ms[slot], std::max(0.5, fields / 100)) << "slot " << slot << " in " << written;
    EXPECT_CLEAN_GL(instance->deinstantiate());
}

TEST_F(PassTimerGLTest, EveryInstancesFramesCountTowardsTheSameLine)
{
    auto first = fullScaleInstance();
    auto second = fullScaleInstance();
    ASSERT_TRUE(first && second);
    alignToLine(*first);
    for (int round = 1; round <= 15; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(frame(*first), "");
        const std::string written = frame(*second);
        if (round < 15)
            EXPECT_EQ(written, "");
        else
            EXPECT_TRUE(parseTimingLine(written)) << "not one timing line: \"" << written << "\"";
    }
    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_CLEAN_GL(second->deinstantiate());
}

// Query names belong to the context that made them: an instance on a second, unshared context
// must not begin a query under a name of the first, and each context's names go with the GL
// de-initialisation of the instance there.
TEST_F(PassTimerGLTest, InstancesOnUnsharedContextsTimeWithTheirOwnQueries)
{
    const hostlib::GLObjectCensus firstBefore = hostlib::countGLObjects();
    auto onFirst = fullScaleInstance();
    ASSERT_TRUE(onFirst);

    std::string error;
    auto other = hostlib::HeadlessGLContext::create(&error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->makeCurrent());
    hostlib::setHostDefaultState();
    const hostlib::GLObjectCensus otherBefore = hostlib::countGLObjects();
    hostlib::HostTexture otherInput;
    hostlib::HostFramebuffer otherOutput;
    ASSERT_TRUE(createInputAndOutput(otherInput, otherOutput));
    auto onOther = fullScaleInstance();
    ASSERT_TRUE(onOther);

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(context().makeCurrent());
        frame(*onFirst);
        ASSERT_TRUE(other->makeCurrent());
        frame(*onOther, otherInput, otherOutput);
    }
    // The plugin drains GL errors before it returns, so a foreign name would not show as an
    // error here; each context holding eight query objects of its own does.
    EXPECT_EQ(hostlib::countGLObjects().queries, otherBefore.queries + kStages);
    ASSERT_TRUE(context().makeCurrent());
    EXPECT_EQ(hostlib::countGLObjects().queries, firstBefore.queries + kStages);
    ASSERT_TRUE(other->makeCurrent());

    EXPECT_CLEAN_GL(onOther->deinstantiate());
    otherInput.release();
    otherOutput.release();
    EXPECT_EQ(hostlib::countGLObjects(), otherBefore) << hostlib::describe(hostlib::countGLObjects());
    hostlib::HeadlessGLContext::clearCurrent();
    other.reset();
    ASSERT_TRUE(context().makeCurrent());
    EXPECT_CLEAN_GL(onFirst->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), firstBefore) << hostlib::describe(hostlib::countGLObjects());
}

// The performance log through plugMain: the test build of the plugin reads its clock from
// "QP_PERF_CLOCK", so 5-second windows pass without waiting. The documents folder is a
// temporary one; on Windows there is no test build and the case is skipped.
class PerformanceLogGLTest : public qptest::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (qptest::faultPluginPath().empty())
            GTEST_SKIP() << "no test build of the plugin on this platform";
#if !defined(_WIN32)
        std::string pattern = (std::filesystem::temp_directory_path() / "qp-perf-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        documents_ = pattern;
        std::filesystem::create_directories(documents_ / "QelFX");
        setenv("XDG_DOCUMENTS_DIR", documents_.c_str(), 1);
        setenv("FX_PERF", "", 1);
        for (const char* profile : {"OneDrive", "USERPROFILE", "PUBLIC"})
            unsetenv(profile);
#endif
        testBuild_ = qptest::loadPlugin(qptest::faultPluginPath());
        ASSERT_TRUE(testBuild_);
    }
    void TearDown() override
    {
        if (testBuild_)
            testBuild_->deinitialise();
        testBuild_.reset();
#if !defined(_WIN32)
        unsetenv("QP_PERF_CLOCK");
        unsetenv("FX_PERF");
        std::error_code ignored;
        if (!documents_.empty())
            std::filesystem::remove_all(documents_, ignored);
#endif
    }

    void frameAt(hostlib::PluginInstance& instance, const hostlib::HostTexture& input,
                 const hostlib::HostFramebuffer& output, double seconds)
    {
#if !defined(_WIN32)
        setenv("QP_PERF_CLOCK", std::to_string(seconds).c_str(), 1);
#endif
        EXPECT_EQ(instance.process(input, output), hostlib::result::kSuccess);
        EXPECT_TRUE(instance.lastCallReport().clean()) << "at " << seconds << " s: "
                                                       << instance.lastCallReport().describe();
    }

    std::vector<std::string> logLines() const
    {
        std::ifstream in(documents_ / "QelFX" / "perf.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path documents_;
    std::unique_ptr<hostlib::PluginBinary> testBuild_;
};

TEST_F(PerformanceLogGLTest, EachWindowAppendsOneLineToTheDocumentsFolder)
{
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    auto instance = instantiate(kWidth, kHeight, testBuild_.get());
    ASSERT_TRUE(instance);
    uint32_t result = hostlib::result::kFail;
    EXPECT_CLEAN_GL(result = instance->setParam(kRenderScale, 2.0f));  // "75%"
    EXPECT_EQ(result, hostlib::result::kSuccess);
    const std::vector<uint8_t> grey(size_t(kWidth) * kHeight * 4, 120);
    hostlib::HostTexture input;
    ASSERT_TRUE(input.createRGBA8(kWidth, kHeight, grey.data()));
    hostlib::HostFramebuffer output;
    ASSERT_TRUE(output.create(kWidth, kHeight));

    // Switched on by the first frame at 1000 s: lines are due at 1005 s and 1010 s.
    for (int second = 1000; second < 1005; ++second)
        frameAt(*instance, input, output, second);
    EXPECT_TRUE(logLines().empty());
    frameAt(*instance, input, output, 1005.0);
    for (double second : {1006.0, 1009.5})
        frameAt(*instance, input, output, second);
    ASSERT_EQ(logLines().size(), 1u);
    frameAt(*instance, input, output, 1010.0);

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // The stand-in clock stands still within a frame: no CPU time. The GPU column is a real
    // timestamp difference, or -1.00 while the timestamps are still in flight.
    const std::regex first(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Qel Papertwine       64x36    scale  75%    1\.2 fps  )"
                           R"(gpu +(-1\.00|\d+\.\d\d) ms \(max +\d+\.\d\d\)  cpu  0\.00 ms \(max  0\.00\))");
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    EXPECT_NE(lines[1].find("    0.6 fps"), std::string::npos) << "3 frames in 5 s: " << lines[1];

    input.release();
    output.release();
    EXPECT_CLEAN_GL(instance->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << "queries left behind: " << hostlib::describe(hostlib::countGLObjects());
}

}  // namespace

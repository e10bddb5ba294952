// The performance log driven through its seams: time, environment, folders and GPU timestamps
// are set by each test, so that 5-second windows and 3-second switch checks need no waiting.
#include "tests/diagnostics/PerfLogTestServices.h"

#include <cmath>

namespace {

using perftest::FakeSystem;
using perftest::FakeTimestamps;

const std::string kSep(1, fx::kPathSeparator);

std::string folder(std::initializer_list<const char*> parts)
{
    std::string path;
    for (const char* part : parts)
        path += std::string(part) + kSep;
    return path;
}

// The four candidates when the documents folder and all three variables are known.
const std::string kDocumentsCandidate = folder({"D", "QelFX"});
const std::string kOneDriveCandidate = folder({"O", "Documents", "QelFX"});
const std::string kProfileCandidate = folder({"U", "Documents", "QelFX"});
const std::string kPublicCandidate = folder({"P", "Documents", "QelFX"});

class PerformanceLogTest : public ::testing::Test {
protected:
    FakeSystem system;
    FakeTimestamps gpu;
    fx::PerfLogSwitch sharedSwitch{system};
    fx::PerformanceLog log{sharedSwitch, gpu};

    void knowAllCandidates()
    {
        system.documents = "D";
        system.environment["OneDrive"] = "O";
        system.environment["USERPROFILE"] = "U";
        system.environment["PUBLIC"] = "P";
        for (const std::string& candidate :
             {kDocumentsCandidate, kOneDriveCandidate, kProfileCandidate, kPublicCandidate}) {
            system.existingPaths.insert(candidate);
            system.writableFolders.insert(candidate);
        }
    }

    // One frame starting at `at` that takes `cpuSeconds` on the CPU and `gpuNanoseconds`
    // between its two timestamps.
    void frame(fx::PerformanceLog& instance, double at, double cpuSeconds = 0.0, uint64_t gpuNanoseconds = 0,
               int width = 320, int height = 180, float scale = 0.75f)
    {
        system.now = at;
        instance.StartFrame();
        system.now = at + cpuSeconds;
        gpu.gpuNow += gpuNanoseconds;
        instance.EndFrame(width, height, scale);
        gpu.gpuNow += 1'000'000;  // the GPU is busy with other work between frames
    }
    void framesEvery(double step, double from, double to)
    {
        for (int i = 0; from + i * step <= to + 1e-9; ++i)
            frame(log, from + i * step);
    }

    size_t totalLines() const
    {
        size_t lines = 0;
        for (const auto& [path, text] : system.appended)
            lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        return lines;
    }
};

TEST_F(PerformanceLogTest, CandidateFoldersFollowTheDocumentsFolderAndTheProfileVariables)
{
    struct Case {
        const char* what;
        std::string documents;
        std::map<std::string, std::string> environment;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"everything known", "D", {{"OneDrive", "O"}, {"USERPROFILE", "U"}, {"PUBLIC", "P"}},
         {kDocumentsCandidate, kOneDriveCandidate, kProfileCandidate, kPublicCandidate}},
        {"no documents folder", "", {{"USERPROFILE", "U"}, {"PUBLIC", "P"}}, {kProfileCandidate, kPublicCandidate}},
        {"documents only", "D", {}, {kDocumentsCandidate}},
        {"the same folder twice is kept", "U" + kSep + "Documents", {{"USERPROFILE", "U"}},
         {folder({"U", "Documents", "QelFX"}), kProfileCandidate}},
        {"nothing known", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        fresh.documents = c.documents;
        fresh.environment = c.environment;
        fx::PerfLogSwitch candidates(fresh);
        EXPECT_EQ(candidates.CandidateFolders(), c.expected);
    }
}

TEST_F(PerformanceLogTest, TheDocumentsFolderIsAskedForOncePerProcess)
{
    // With nothing found the list stays empty and is rebuilt at every check, from the
    // environment alone.
    sharedSwitch.Ask(0.0);
    sharedSwitch.Ask(3.0);
    system.environment["PUBLIC"] = "P";
    sharedSwitch.Ask(6.0);
    EXPECT_EQ(system.documentsLookups, 1);
    EXPECT_EQ(sharedSwitch.CandidateFolders(), std::vector<std::string>{kPublicCandidate});
}

TEST_F(PerformanceLogTest, TheLogGoesWhereTheSwitchFoundIt)
{
    struct Case {
        const char* what;
        bool perfVariable;
        std::vector<std::string> markerFolders;
        bool candidatesKnown;
        std::string expectedLog;  // empty: nothing logged
    };
    const Case cases[] = {
        {"variable and marker in the third candidate", true, {kProfileCandidate}, true, kProfileCandidate + "perf.log"},
        {"marker in the third candidate alone", false, {kProfileCandidate}, true, kProfileCandidate + "perf.log"},
        {"the first marker wins", true, {kOneDriveCandidate, kPublicCandidate}, true, kOneDriveCandidate + "perf.log"},
        {"variable alone: the first candidate", true, {}, true, kDocumentsCandidate + "perf.log"},
        {"variable without any candidate: the current directory", true, {}, false, "perf.log"},
        {"neither variable nor marker", false, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        FakeTimestamps freshGpu;
        if (c.candidatesKnown) {
            fresh.documents = "D";
            fresh.environment = {{"OneDrive", "O"}, {"USERPROFILE", "U"}, {"PUBLIC", "P"}};
        }
        fresh.writableFolders = {"", kDocumentsCandidate, kOneDriveCandidate, kProfileCandidate, kPublicCandidate};
        if (c.perfVariable)
            fresh.environment["FX_PERF"] = "";  // an empty value counts
        for (const std::string& marker : c.markerFolders)
            fresh.existingPaths.insert(marker + "perf_on");
        fx::PerfLogSwitch freshSwitch(fresh);
        fx::PerformanceLog instance(freshSwitch, freshGpu);
        for (int second = 0; second <= 5; ++second) {
            fresh.now = second;
            instance.StartFrame();
            instance.EndFrame(320, 180, 1.0f);
        }
        if (c.expectedLog.empty()) {
            EXPECT_TRUE(fresh.appended.empty());
            EXPECT_EQ(freshGpu.generated, 0) << "queries made for a log that is off";
        } else {
            ASSERT_EQ(fresh.appended.size(), 1u) << "written to " << fresh.appended.begin()->first;
            EXPECT_EQ(fresh.appended.begin()->first, c.expectedLog);
            EXPECT_EQ(fresh.linesOf(c.expectedLog).size(), 1u);
        }
    }
}

TEST_F(PerformanceLogTest, WhileOffTheSwitchIsAskedAgainEveryThreeSeconds)
{
    knowAllCandidates();
    const struct {
        double at;
        int lookups;
    } steps[] = {{0.0, 1}, {1.0, 1}, {2.99, 1}, {3.0, 2}, {5.99, 2}, {6.0, 3}};
    for (const auto& step : steps) {
        frame(log, step.at);
        EXPECT_EQ(system.switchLookups, step.lookups) << "at " << step.at << " s";
        EXPECT_FALSE(log.On());
    }
    EXPECT_TRUE(system.appended.empty());
    EXPECT_EQ(gpu.generated, 0);
}

TEST_F(PerformanceLogTest, InstancesShareOneLookOfTheSwitch)
{
    knowAllCandidates();
    fx::PerformanceLog second(sharedSwitch, gpu);
    frame(log, 0.0);
    frame(second, 0.5);
    frame(log, 3.0);
    frame(second, 3.5);
    EXPECT_EQ(system.switchLookups, 2) << "each 3-second period looks once for all instances";

    // A cached answer that lies far in the future means the clock went back: look again.
    sharedSwitch.Ask(100.0);
    const int before = system.switchLookups;
    sharedSwitch.Ask(95.0);
    EXPECT_EQ(system.switchLookups, before) << "next look at 103 s is less than 10 s after 95 s";
    sharedSwitch.Ask(92.0);
    EXPECT_EQ(system.switchLookups, before + 1) << "next look at 103 s is more than 10 s after 92 s";
}

TEST_F(PerformanceLogTest, RemovingTheMarkerStopsTheLogAndRecreatingItStartsAFreshWindow)
{
    knowAllCandidates();
    const std::string marker = kDocumentsCandidate + "perf_on";
    const std::string logFile = kDocumentsCandidate + "perf.log";
    system.existingPaths.insert(marker);

    framesEvery(0.25, 0.0, 6.0);  // the instance looks at 0, 3 and 6 s; a line at 5 s
    ASSERT_EQ(system.linesOf(logFile).size(), 1u);

    // Removed just after a look: the next one, at 9 s, finds it gone.
    system.existingPaths.erase(marker);
    const double removedAt = 6.25;
    double stoppedAt = -1.0;
    for (int i = 0; removedAt + 0.25 * i < 12.0; ++i) {
        frame(log, removedAt + 0.25 * i);
        if (!log.On() && stoppedAt < 0)
            stoppedAt = removedAt + 0.25 * i;
    }
    ASSERT_GE(stoppedAt, 0.0) << "still logging 5.75 s after the marker went";
    EXPECT_LE(stoppedAt - removedAt, 3.0);
    EXPECT_EQ(system.linesOf(logFile).size(), 1u) << "the window due at 10 s was written after the log stopped";

    // The instance looks again at 12 s: from then on 21 frames in 5 s, with nothing carried over.
    system.existingPaths.insert(marker);
    framesEvery(0.25, 12.0, 17.0);
    const std::vector<std::string> lines = system.linesOf(logFile);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("    4.2 fps"), std::string::npos) << lines[1];
}

TEST_F(PerformanceLogTest, AWindowWhoseTimestampsStayedInFlightReportsMinusOne)
{
    knowAllCandidates();
    system.environment["FX_PERF"] = "1";
    gpu.resultsReady = false;
    for (int second = 0; second <= 5; ++second)
        frame(log, second, 0.002, 4'000'000);
    const std::vector<std::string> lines = system.linesOf(kDocumentsCandidate + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("gpu  -1.00 ms (max   0.00)"), std::string::npos) << lines[0];
    // Four frames in flight, then frames are not timed on the GPU: nothing waits for results.
    EXPECT_EQ(gpu.records, 8);
}

TEST_F(PerformanceLogTest, OneLinePerWindowWithTheAveragesAndMaximaOfItsFrames)
{
    knowAllCandidates();
    system.environment["FX_PERF"] = "";
    // Frame i takes (i + 1) ms on the CPU and (i + 1) / 2 ms on the GPU. A GPU time is collected
    // at the next frame's start, so the window ending with frame 5 holds frames 0 to 4.
    for (int i = 0; i <= 5; ++i)
        frame(log, i, (i + 1) * 1e-3, static_cast<uint64_t>(i + 1) * 500'000);
    const std::vector<std::string> lines = system.linesOf(kDocumentsCandidate + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "2024-05-06 07:08:09  Qel Papertwine      320x180   scale  75%    1.2 fps  gpu   1.50 ms (max   2.50)"
              "  cpu  3.50 ms (max  6.00)\n");

    // The next window starts empty: frames 6 to 11 of 1 ms each, and the GPU times of frames
    // 5 (3 ms) to 10 (1 ms each).
    for (int i = 6; i <= 11; ++i)
        frame(log, i, 1e-3, 1'000'000);
    const std::vector<std::string> next = system.linesOf(kDocumentsCandidate + "perf.log");
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[1],
              "2024-05-06 07:08:09  Qel Papertwine      320x180   scale  75%    1.0 fps  gpu   1.33 ms (max   3.00)"
              "  cpu  1.00 ms (max  1.00)\n");
}

TEST_F(PerformanceLogTest, AFolderThatDoesNotExistLosesThatWindowsLineOnly)
{
    system.documents = "D";
    system.environment["FX_PERF"] = "";
    for (int second = 0; second <= 7; ++second)
        frame(log, second);
    EXPECT_TRUE(system.appended.empty());

    system.writableFolders.insert(kDocumentsCandidate);  // the user creates the folder
    for (int second = 8; second <= 10; ++second)
        frame(log, second);
    const std::vector<std::string> lines = system.linesOf(kDocumentsCandidate + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // Frames 6 to 10 in the window that began when the lost line was due.
    EXPECT_NE(lines[0].find("    1.0 fps"), std::string::npos) << lines[0];
}

TEST_F(PerformanceLogTest, ReleasingTheQueriesKeepsTheWindowGoing)
{
    log.ReleaseQueries();
    EXPECT_EQ(gpu.deleted, 0) << "nothing to release before the first frame";

    knowAllCandidates();
    system.environment["FX_PERF"] = "";
    for (int second = 0; second <= 2; ++second)
        frame(log, second, 0.0, 2'000'000);
    log.ReleaseQueries();
    EXPECT_EQ(gpu.deleted, 8);
    EXPECT_TRUE(gpu.live.empty());

    for (int second = 3; second <= 5; ++second)
        frame(log, second, 0.0, 2'000'000);
    EXPECT_EQ(gpu.generated, 16) << "new names after the release";
    const std::vector<std::string> lines = system.linesOf(kDocumentsCandidate + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // All six frames count; the GPU time of frame 2, still pending at the release, is lost and
    // that of frame 5 is still in flight: frames 0, 1, 3 and 4 remain.
    EXPECT_NE(lines[0].find("    1.2 fps  gpu   2.00 ms"), std::string::npos) << lines[0];
}

TEST(PerfLogLineTest, FieldsAreAlignedAsTheColumnsOfTheFile)
{
    struct Case {
        const char* what;
        std::string name;
        int width, height;
        float scale;
        double gpuAverage;
        std::string expected;
    };
    const Case cases[] = {
        {"three-quarter scale", "Qel Papertwine", 320, 180, 0.75f, 2.0,
         "T  Qel Papertwine      320x180   scale  75%   60.0 fps  gpu   2.00 ms (max   9.50)  cpu  1.25 ms (max 12.00)\n"},
        {"full scale, wide frame", "Qel Papertwine", 3840, 2160, 1.0f, 2.0,
         "T  Qel Papertwine     3840x2160  scale 100%   60.0 fps  gpu   2.00 ms (max   9.50)  cpu  1.25 ms (max 12.00)\n"},
        {"half scale", "Qel Papertwine", 20, 20, 0.5f, 2.0,
         "T  Qel Papertwine       20x20    scale  50%   60.0 fps  gpu   2.00 ms (max   9.50)  cpu  1.25 ms (max 12.00)\n"},
        {"name longer than its field", "A name of twenty chars", 320, 180, 1.0f, -1.0,
         "T  A name of twenty    320x180   scale 100%   60.0 fps  gpu  -1.00 ms (max   9.50)  cpu  1.25 ms (max 12.00)\n"},
        {"no plugin name", "", 320, 180, 1.0f, 2.0,
         "T                      320x180   scale 100%   60.0 fps  gpu   2.00 ms (max   9.50)  cpu  1.25 ms (max 12.00)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::PerfLogLine line;
        line.localTime = "T";
        line.pluginName = c.name;
        line.width = c.width;
        line.height = c.height;
        line.renderScale = c.scale;
        line.framesPerSecond = 60.0;
        line.gpuAverageMs = c.gpuAverage;
        line.gpuMaxMs = 9.5;
        line.cpuAverageMs = 1.25;
        line.cpuMaxMs = 12.0;
        EXPECT_EQ(fx::formatPerfLogLine(line), c.expected);
    }
}

}  // namespace

// The plugin clock, the field delta time and the bar clock, driven with chosen clock values.
#include "framework/FrameClock.h"

#include "ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Feeds chosen wall, host and phase values into the clocks and checks the returned values and
// public fields; only the wallClockNanos test reads real time. An update measures its step from
// what the previous one stored, so the order within a sequence is part of the case, and table
// tests replay each sequence on a fresh clock. The host-clock switch keeps its answer for the
// whole process, so its test depends on the first call coming before the variable is set.
constexpr int64_t kSecond = 1'000'000'000;
// An arbitrary construction moment, far from 0 like a real wall clock.
constexpr int64_t kStart = 1'700'000'000 * kSecond;

// ---------------------------------------------------------------- plugin clock, normal mode

TEST(PluginClockNormalMode, FirstFrameCountsOneAndStepsFromZero) {
    fx::PluginClock clock(kStart);
    clock.update(false, kStart + 16'666'667, 0.0);
    EXPECT_EQ(clock.frame, 1u);
    EXPECT_FLOAT_EQ(clock.time, 0.016666667f);
    // The previous time starts at zero, so the first delta is the whole time since construction.
    EXPECT_EQ(clock.deltaTime, clock.time);
    EXPECT_EQ(clock.lastTime, clock.time);
}

TEST(PluginClockNormalMode, FollowsTheWallClockAndIgnoresHostTime) {
    struct Step {
        int64_t wallSinceStart;
        double hostTime;
        float time;
        float deltaTime;
    };
    // Host times jump about while the results follow the wall column alone. The last row repeats
    // 3.5 s: the step is 0, yet the frame counter still goes up.
    const std::vector<Step> steps = {
        {1 * kSecond, 500.0, 1.0f, 1.0f},
        {3 * kSecond, 0.0, 3.0f, 2.0f},
        {3 * kSecond + kSecond / 2, 9.0, 3.5f, 0.5f},
        {3 * kSecond + kSecond / 2, 10.0, 3.5f, 0.0f},
    };
    fx::PluginClock clock(kStart);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        clock.update(false, kStart + steps[i].wallSinceStart, steps[i].hostTime);
        EXPECT_EQ(clock.frame, i + 1);
        EXPECT_NEAR(clock.time, steps[i].time, 2e-6f);
        EXPECT_NEAR(clock.deltaTime, steps[i].deltaTime, 2e-6f);
    }
}

// Normal mode does not clamp a backward step: 5 s then 4 s gives -1. The earlier reading becomes
// the new base, so 4.5 s then gives +0.5, not -0.5.
TEST(PluginClockNormalMode, WallClockSetBackGivesOneNegativeStep) {
    fx::PluginClock clock(kStart);
    clock.update(false, kStart + 5 * kSecond, 0.0);
    clock.update(false, kStart + 4 * kSecond, 0.0);
    EXPECT_FLOAT_EQ(clock.time, 4.0f);
    EXPECT_FLOAT_EQ(clock.deltaTime, -1.0f);
    clock.update(false, kStart + 4 * kSecond + kSecond / 2, 0.0);
    // Elapsed nanoseconds become a float first: at a few seconds that rounds to 512 ns.
    EXPECT_NEAR(clock.deltaTime, 0.5f, 2e-6f);
}

TEST(PluginClockNormalMode, ConvertsElapsedTimeInSinglePrecisionSteps) {
    // About 41 minutes after construction. Dividing by 1e6 and then by 1e3 in float gives
    // 2481.0869140625; one division by 1e9 would round to the next float, 2481.087158203125.
    fx::PluginClock clock(kStart);
    clock.update(false, kStart + 2'481'087'130'370, 0.0);
    // Needs exact equality: the two candidates are neighbouring floats, 1/4096 s apart, and
    // EXPECT_FLOAT_EQ accepts up to four such steps.
    EXPECT_EQ(clock.time, 2481.0869140625f);
}

TEST(PluginClockNormalMode, WallClockIsTheSystemClockInNanoseconds) {
    using namespace std::chrono;
    // Two direct readings bracket the call, so no tolerance is needed. This relies on the system
    // clock not being set back in between.
    const int64_t before = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t wall = fx::wallClockNanos();
    const int64_t after = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_LE(before, wall);
    EXPECT_LE(wall, after);
}

// ---------------------------------------------------------------- plugin clock, host-clock mode

struct HostClockCase {
    const char* what;
    std::vector<double> hostTimes;
    float time;      // after the last update
    float deltaTime; // after the last update
};

std::ostream& operator<<(std::ostream& os, const HostClockCase& c) { return os << c.what; }

class PluginClockHostMode : public ::testing::TestWithParam<HostClockCase> {};

TEST_P(PluginClockHostMode, FollowsHostTimeWithABoundedForwardStep) {
    const HostClockCase& c = GetParam();
    fx::PluginClock clock(kStart);
    int64_t wall = kStart;
    for (double hostTime : c.hostTimes) {
        wall += 7 * kSecond; // the wall clock must not matter in this mode
        clock.update(true, wall, hostTime);
    }
    EXPECT_EQ(clock.frame, c.hostTimes.size());
    EXPECT_NEAR(clock.time, c.time, 1e-4f);
    EXPECT_NEAR(clock.deltaTime, c.deltaTime, 1e-4f);
    // The full new time is stored even when the delta was limited, so a jump that was cut short is
    // not made up in later frames.
    EXPECT_EQ(clock.lastTime, clock.time);
}

// The limit applies to deltaTime only; time goes straight to host time modulo 4096. 4097.5 gives
// time 1.5, and that step from zero is cut to 0.25. From 4095.9 to 4096.1 time falls to 0.1, and a
// negative difference becomes 0. After 10 then 9 the base is 9, so 9.05 steps by 0.05.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginClockHostMode,
    ::testing::Values(
        HostClockCase{"repeats every 4096 s", {4097.5}, 1.5f, 0.25f},
        HostClockCase{"first step below the limit", {0.2}, 0.2f, 0.2f},
        HostClockCase{"normal step", {10.0, 10.1}, 10.1f, 0.1f},
        HostClockCase{"step at the limit", {10.0, 10.25}, 10.25f, 0.25f},
        HostClockCase{"jump of 2 s limited", {10.0, 12.0}, 12.0f, 0.25f},
        HostClockCase{"wrap at 4096 s", {4095.9, 4096.1}, 0.1f, 0.0f},
        HostClockCase{"host time standing still", {10.0, 10.0}, 10.0f, 0.0f},
        HostClockCase{"host time going back", {10.0, 9.0}, 9.0f, 0.0f},
        HostClockCase{"advancing again after going back", {10.0, 9.0, 9.05}, 9.05f, 0.05f}));

// ---------------------------------------------------------------- field delta time

struct FieldStepCase {
    const char* what;
    std::vector<double> hostTimes;
    std::vector<float> steps; // expected after each update
};

std::ostream& operator<<(std::ostream& os, const FieldStepCase& c) { return os << c.what; }

class FieldDeltaTimeTest : public ::testing::TestWithParam<FieldStepCase> {};

TEST_P(FieldDeltaTimeTest, StepsFromHostTime) {
    const FieldStepCase& c = GetParam();
    ASSERT_EQ(c.hostTimes.size(), c.steps.size());
    fx::FieldDeltaTime field;
    for (size_t i = 0; i < c.hostTimes.size(); ++i) {
        SCOPED_TRACE(i);
        const float returned = field.update(c.hostTimes[i]);
        EXPECT_FLOAT_EQ(returned, c.steps[i]);
        EXPECT_EQ(field.step, returned);
        // The raw host time is stored even when the step was clamped or replaced, so the next step
        // starts from this frame.
        EXPECT_EQ(field.lastHostTime, c.hostTimes[i]);
    }
}

// The float nearest to 1/60. Some checks below use EXPECT_EQ, so the literal must round to exactly
// that float.
constexpr float kSixtieth = 0.016666668f;

// Forward steps are held between 1/240 and 1/15 s: 1.004 - 1.0 = 0.004 rises to 0.0041667, and
// 1.074 - 1.004 = 0.07 drops to 0.0666667. A step of zero or less gives 1/60, not the lower limit.
// Going from 0.0 to 0.05 gives 0.05, so a stored zero must not be read as "no previous time".
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldDeltaTimeTest,
    ::testing::Values(
        FieldStepCase{"first frame", {5.0}, {kSixtieth}},
        FieldStepCase{"60 frames per second", {1.0, 1.0 + 1.0 / 60.0, 1.0 + 2.0 / 60.0},
                      {kSixtieth, kSixtieth, kSixtieth}},
        FieldStepCase{"30 frames per second", {1.0, 1.0 + 1.0 / 30.0}, {kSixtieth, 1.0f / 30.0f}},
        FieldStepCase{"1 ms clamped to 1/240", {1.0, 1.001}, {kSixtieth, 0.004166667f}},
        FieldStepCase{"0.2 s clamped to 1/15", {1.0, 1.2}, {kSixtieth, 0.06666667f}},
        FieldStepCase{"just inside the limits", {1.0, 1.0045, 1.0705}, {kSixtieth, 0.0045f, 0.066f}},
        FieldStepCase{"just outside the limits", {1.0, 1.004, 1.074}, {kSixtieth, 0.004166667f, 0.06666667f}},
        FieldStepCase{"not advancing", {1.0, 1.0, 1.0}, {kSixtieth, kSixtieth, kSixtieth}},
        FieldStepCase{"going back, then advancing from there", {1.0, 0.5, 0.52},
                      {kSixtieth, kSixtieth, 0.02f}},
        FieldStepCase{"host time zero is a valid previous time", {0.0, 0.05}, {kSixtieth, 0.05f}}));

TEST(FieldDeltaTime, StartsAtOneSixtieth) {
    EXPECT_EQ(fx::FieldDeltaTime{}.step, kSixtieth);
}

TEST(FieldDeltaTime, RestartMakesTheNextStepOneSixtieth) {
    fx::FieldDeltaTime field;
    field.update(1.0);
    EXPECT_FLOAT_EQ(field.update(1.05), 0.05f);
    field.restart();
    // Without the restart this would be 1.1 - 1.05 = 0.05. The update still records 1.1, so the
    // one after it measures 0.05 again.
    EXPECT_EQ(field.update(1.1), kSixtieth);
    EXPECT_FLOAT_EQ(field.update(1.15), 0.05f);
}

// ---------------------------------------------------------------- bar clock

struct BarCase {
    const char* what;
    std::vector<float> phases;
    // Wraps counted so far plus the current phase: 2.05 is two wraps and a phase of 0.05.
    std::vector<float> beatClocks; // expected after each advance
};

std::ostream& operator<<(std::ostream& os, const BarCase& c) { return os << c.what; }

class BarClockTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarClockTest, CountsBarsAcrossPhaseWraps) {
    const BarCase& c = GetParam();
    ASSERT_EQ(c.phases.size(), c.beatClocks.size());
    fx::BarClock bars;
    for (size_t i = 0; i < c.phases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(bars.advance(c.phases[i]), c.beatClocks[i]);
        EXPECT_EQ(bars.lastPhase, c.phases[i]);
    }
}

// A wrap is a fall of more than one half: 0.95 to 0.02 adds a bar, while 0.6 to 0.2 just moves the
// clock back. 0.75 and 0.25 are exact in float, so their difference is exactly 0.5 and shows that
// the comparison is strict.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarClockTest,
    ::testing::Values(
        BarCase{"first frame cannot wrap", {0.9f}, {0.9f}},
        BarCase{"wrap", {0.95f, 0.02f}, {0.95f, 1.02f}},
        BarCase{"drop of 0.4 is no wrap", {0.6f, 0.2f}, {0.6f, 0.2f}},
        BarCase{"drop of exactly one half is no wrap", {0.75f, 0.25f}, {0.75f, 0.25f}},
        BarCase{"drop just over one half wraps", {0.75f, 0.24f}, {0.75f, 1.24f}},
        BarCase{"several bars", {0.9f, 0.1f, 0.5f, 0.9f, 0.05f, 0.3f}, {0.9f, 1.1f, 1.5f, 1.9f, 2.05f, 2.3f}}));

// ---------------------------------------------------------------- host-clock switch

// This test binary runs without FX_DEMO_CLOCK; a separate binary runs with it set empty.
TEST(HostClockSwitch, OffWithoutTheVariableAndLatchedForTheProcess) {
    // With the variable already present the switch would latch on, and the off case could not be
    // observed.
    if (std::getenv("FX_DEMO_CLOCK") != nullptr) {
        GTEST_SKIP() << "FX_DEMO_CLOCK is set in this environment";
    }
    // This call fixes the answer for the process. It must come before the variable is set, or the
    // last check would find the switch on.
    EXPECT_FALSE(fx::hostClockSwitch());
    testenv::ScopedEnvironmentVariable set("FX_DEMO_CLOCK", "1");
    EXPECT_FALSE(fx::hostClockSwitch());
}

} // namespace

// Host time and bar phase per frame: start + i / fps, and the fraction of 4/4 bars elapsed.
#include "HostClock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qprender {
namespace {

struct ClockCase {
    double fps, bpm, start;
    uint64_t frame;
    double seconds;
    double barPhase;
};

// Test names and listings show the case, not its bytes.
void PrintTo(const ClockCase& c, std::ostream* out) { *out << test::plainText("frame " + std::to_string(c.frame)); }

class HostClockFrames : public ::testing::TestWithParam<ClockCase> { };

TEST_P(HostClockFrames, TimeAndBarPhase)
{
    const ClockCase& c = GetParam();
    const HostFrameTime t = HostClock(c.fps, c.bpm, c.start).frame(c.frame);
    EXPECT_NEAR(t.seconds, c.seconds, 1e-12);
    EXPECT_FLOAT_EQ(t.bpm, static_cast<float>(c.bpm));
    EXPECT_NEAR(t.barPhase, c.barPhase, 1e-6);
    EXPECT_GE(t.barPhase, 0.0f);
    EXPECT_LT(t.barPhase, 1.0f);
}

// At 120 bpm a 4/4 bar lasts 2 s.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, HostClockFrames,
    ::testing::Values(
        ClockCase{10, 120, 0, 0, 0.0, 0.0},          // first frame
        ClockCase{10, 120, 0, 5, 0.5, 0.25},
        ClockCase{10, 120, 0, 19, 1.9, 0.95},        // last frame of the bar
        ClockCase{10, 120, 0, 20, 2.0, 0.0},         // the next bar starts at 0
        ClockCase{10, 120, 0, 23, 2.3, 0.15},
        ClockCase{10, 120, 3.0, 0, 3.0, 0.5},        // --start shifts time and phase
        ClockCase{25, 90, 0, 40, 1.6, 0.6},          // 90 bpm: a bar of 8/3 s
        ClockCase{30, 120, 0, 60, 2.0, 0.0},
        ClockCase{3, 180, 0, 4, 4.0 / 3.0, 0.0}),    // one bar exactly, though i / fps is not exact
    [](const auto& c) { return test::caseName(c.index, "frame " + std::to_string(c.param.frame)); });
// clang-format on

TEST(HostClock, EveryFrameOfALongRunStaysInRangeAndWrapsOncePerBar)
{
    const HostClock clock(29.97, 128, 0.0);
    int wraps = 0;
    float previous = 0.0f;
    for (uint64_t i = 0; i < 3000; ++i) {
        const float phase = clock.frame(i).barPhase;
        ASSERT_GE(phase, 0.0f) << i;
        ASSERT_LT(phase, 1.0f) << i;
        if (phase < previous)
            ++wraps;
        previous = phase;
    }
    // 3000 frames at 29.97 fps are 100.1 s: 53.4 bars of 1.875 s.
    EXPECT_EQ(wraps, static_cast<int>(std::floor(2999 / 29.97 * 128 / 240)));
}

}  // namespace
}  // namespace qprender

// Broken host clocks: a NaN or infinite host time must not poison the clocks for the frames
// after it, and negative times (a host counting from before its start) stay usable.
#include "framework/FrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

constexpr float kFirstStep = 1.0f / 60.0f;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct BrokenTimeCase {
    const char* name;
    double broken;
};

void PrintTo(const BrokenTimeCase& c, std::ostream* out) { *out << c.name; }

class FieldDeltaTimeBrokenHostTime : public ::testing::TestWithParam<BrokenTimeCase> {};

TEST_P(FieldDeltaTimeBrokenHostTime, CountsAsAClockResetAndRecovers)
{
    fx::FieldDeltaTime clock;
    clock.update(10.0);
    EXPECT_FLOAT_EQ(clock.update(10.02), 0.02f);

    EXPECT_FLOAT_EQ(clock.update(GetParam().broken), kFirstStep);
    // The first good time after the reset has nothing to step from...
    EXPECT_FLOAT_EQ(clock.update(10.04), kFirstStep);
    // ...and the one after it steps normally again.
    EXPECT_FLOAT_EQ(clock.update(10.06), 0.02f);
    EXPECT_TRUE(std::isfinite(clock.step));
}

INSTANTIATE_TEST_SUITE_P(NonFinite, FieldDeltaTimeBrokenHostTime,
                         ::testing::Values(BrokenTimeCase{"NaN", kNaN}, BrokenTimeCase{"PlusInfinity", kInf},
                                           BrokenTimeCase{"MinusInfinity", -kInf}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(FieldDeltaTimeNegativeHostTime, StaysAtTheFirstStepUntilTimeIsPositive)
{
    fx::FieldDeltaTime clock;
    for (double t : {-3.0, -2.98, -0.5})
        EXPECT_FLOAT_EQ(clock.update(t), kFirstStep) << t;
    EXPECT_FLOAT_EQ(clock.update(0.5), kFirstStep);  // the stored -0.5 reads as "no previous frame"
    EXPECT_FLOAT_EQ(clock.update(0.52), 0.02f);
}

TEST(PluginClockHostModeBrokenHostTime, HoldsTheClockForThatFrame)
{
    fx::PluginClock clock(0);
    clock.update(true, 0, 100.0);
    clock.update(true, 0, 100.1);
    for (double broken : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(broken);
        clock.update(true, 0, broken);
        EXPECT_FLOAT_EQ(clock.time, 100.1f);
        EXPECT_FLOAT_EQ(clock.deltaTime, 0.0f);
    }
    clock.update(true, 0, 100.2);
    EXPECT_FLOAT_EQ(clock.time, 100.2f);
    EXPECT_NEAR(clock.deltaTime, 0.1f, 1e-4f);
    EXPECT_EQ(clock.frame, 6u);
}

TEST(BarClockBrokenPhase, HoldsTheCountAndResumes)
{
    fx::BarClock bars;
    bars.advance(0.9f);
    EXPECT_FLOAT_EQ(bars.advance(std::numeric_limits<float>::quiet_NaN()), 0.9f);
    EXPECT_FLOAT_EQ(bars.advance(std::numeric_limits<float>::infinity()), 0.9f);
    EXPECT_FLOAT_EQ(bars.advance(0.1f), 1.1f);  // the wrap from 0.9 still counts
}

}  // namespace

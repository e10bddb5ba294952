// Runs with FX_DEMO_CLOCK present but empty: the variable's presence alone turns the host clock on.
#include "framework/FrameClock.h"

#include "ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(HostClockSwitch, OnWhenTheVariableExistsEvenEmptyAndLatchedForTheProcess) {
    const std::optional<std::string> value = testenv::read("FX_DEMO_CLOCK");
    ASSERT_TRUE(value.has_value()) << "this binary is meant to run with FX_DEMO_CLOCK set";
    EXPECT_EQ(*value, "") << "run it with an empty value, the case most easily lost";
    EXPECT_TRUE(fx::hostClockSwitch());
    testenv::ScopedEnvironmentVariable removed("FX_DEMO_CLOCK", std::nullopt);
    EXPECT_TRUE(fx::hostClockSwitch());
}

} // namespace

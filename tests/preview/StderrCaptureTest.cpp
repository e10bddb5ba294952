// Standard error of this very process through the capture, as the plugin writes it.
#include "StderrCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

TEST(StderrCapture, KeepsTheNewestTimingLineAndPassesTheRestOn)
{
    qppreview::StderrCapture capture;
    std::string error;
    ASSERT_TRUE(capture.start(&error)) << error;
    std::fprintf(stderr, "passes ms: stab 1.000 fields 2.000\n");
    std::fprintf(stderr, "a message of the plugin\n");
    // A line that comes in pieces, as an unbuffered stream may write it.
    const char* first = "passes ms: stab 3.000 ";
    const char* second = "fields 4.500\n";
    ASSERT_EQ(::write(2, first, std::strlen(first)), static_cast<ssize_t>(std::strlen(first)));
    ASSERT_EQ(::write(2, second, std::strlen(second)), static_cast<ssize_t>(std::strlen(second)));
    capture.stop();

    uint64_t reports = 0;
    const auto stages = capture.latestReport(&reports);
    EXPECT_EQ(reports, 2u);
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_DOUBLE_EQ(stages[0].milliseconds, 3.0);
    EXPECT_DOUBLE_EQ(stages[1].milliseconds, 4.5);
    EXPECT_EQ(capture.recentMessages(), std::vector<std::string>{"a message of the plugin"});
}

}  // namespace

/*
 * Checks that a line of pass times becomes stage names and milliseconds in the line's own order,
 * and that text which breaks the format yields no result instead of a partial one.
 */
#include "PassTimesReport.h"

#include <gtest/gtest.h>

namespace {

using qppreview::parsePassTimesLine;

TEST(PassTimesReport, ReadsEveryStageOfThePluginsLine)
{
    const auto stages = parsePassTimesLine(
        "passes ms: stab 0.000 fields 81.191 hist 1.793 pre 0.000 state 0.000 main 12.025 blit 0.716 debris 0.716\n");
    ASSERT_TRUE(stages);
    ASSERT_EQ(stages->size(), 8u);
    const char* names[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ((*stages)[i].stage, names[i]);
    EXPECT_DOUBLE_EQ((*stages)[1].milliseconds, 81.191);
    EXPECT_DOUBLE_EQ((*stages)[5].milliseconds, 12.025);
}

TEST(PassTimesReport, LeavesOtherLinesAlone)
{
    // Refused here are a prefix without stages, a stage without a valid time, a leading space and
    // a capital P.
    for (const char* line : {"", "\n", "qp-render: wrote 5 frames", "passes ms:", "passes ms: stab", "passes ms: stab x",
             "passes ms: stab -1.0", "passes ms: stab nan", " passes ms: stab 1.0", "Passes ms: stab 1.0"})
        EXPECT_FALSE(parsePassTimesLine(line)) << '"' << line << '"';
}

}  // namespace

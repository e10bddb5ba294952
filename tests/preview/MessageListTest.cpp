// The window's message list keeps each report whole, however many lines it has, and shows the
// preview's own lines once.
#include "MessageList.h"

#include <gtest/gtest.h>

namespace qppreview {
namespace {

TEST(MessageList, AReportOfManyLinesKeepsEveryLine)
{
    MessageList list(2);
    list.add("opened clip.mkv");
    std::string problems;
    for (int i = 1; i <= 8; ++i)
        problems += "look.json: problem " + std::to_string(i) + "\n";
    list.add(problems + "the preset is not applied");
    const std::vector<std::string> shown = list.lines({}, "qp-preview: ");
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0], "opened clip.mkv");
    EXPECT_EQ(shown[1], "look.json: problem 1");
    EXPECT_EQ(shown[9], "the preset is not applied");
    // The oldest report goes as a whole when a newer one comes.
    list.add("wrote shot.png");
    EXPECT_EQ(list.lines({}, "qp-preview: ").front(), "look.json: problem 1");
}

TEST(MessageList, CapturedLinesOfOthersComeFirstAndOurOwnAreNotRepeated)
{
    MessageList list;
    list.add("saved the preset look.json");
    const std::vector<std::string> shown
        = list.lines({"QelPapertwine: shader cache rebuilt", "qp-preview: saved the preset look.json"}, "qp-preview: ");
    EXPECT_EQ(shown, (std::vector<std::string>{"QelPapertwine: shader cache rebuilt", "saved the preset look.json"}));
}

}  // namespace
}  // namespace qppreview

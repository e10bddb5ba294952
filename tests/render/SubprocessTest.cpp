// Child programs get their arguments exactly as given (no shell in between), and their
// output and exit status come back.
#include "Subprocess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace qprender {
namespace {

TEST(Subprocess, ArgumentsReachTheChildUnchanged)
{
    test::TempFolder folder;
    // A shell would split this at the spaces, run both touch commands, drop the quotes and expand
    // the star.
    const std::string tricky = "a b;touch " + (folder / "pwned") + " $(touch " + (folder / "pwned2") + ") 'q' \"dq\" *";
    std::string error;
    auto child = Subprocess::start(
        {"printf", "%s|", tricky, "-x", ""}, Subprocess::Stream::Closed, Subprocess::Stream::Piped, &error);
    ASSERT_TRUE(child) << error;
    // printf repeats its format until the arguments run out, so each one comes back followed by a
    // bar; the last bar belongs to the empty argument.
    EXPECT_EQ(child->readAll(), tricky + "|-x||");
    EXPECT_EQ(child->wait(), 0);
    EXPECT_TRUE(test::folderEntries(folder.path()).empty());
}

TEST(Subprocess, PipesBothWaysAndReportsTheExitStatus)
{
    std::string error;
    auto child = Subprocess::start({"cat"}, Subprocess::Stream::Piped, Subprocess::Stream::Piped, &error);
    ASSERT_TRUE(child) << error;
    const std::string data = "0123456789";
    ASSERT_TRUE(child->writeAll(data.data(), data.size()));
    // cat ends only when its input does: with the pipe left open, the one-byte read below would
    // never return.
    child->closeInput();
    char buffer[10];
    EXPECT_EQ(child->readExactly(buffer, sizeof buffer), Subprocess::ReadResult::Complete);
    EXPECT_EQ(std::string(buffer, sizeof buffer), data);
    EXPECT_EQ(child->readExactly(buffer, 1), Subprocess::ReadResult::EndOfStream);
    EXPECT_EQ(child->wait(), 0);

    auto failing
        = Subprocess::start({"sh", "-c", "exit 3"}, Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error);
    ASSERT_TRUE(failing) << error;
    EXPECT_EQ(failing->wait(), 3);
}

TEST(Subprocess, ShortOutputIsAFailedReadNotAFrame)
{
    std::string error;
    auto child = Subprocess::start({"printf", "abc"}, Subprocess::Stream::Closed, Subprocess::Stream::Piped, &error);
    ASSERT_TRUE(child) << error;
    char buffer[8];
    // The stream ends after 3 of the 8 bytes. That is Failed, while an end before the first byte,
    // as with cat above, is EndOfStream.
    EXPECT_EQ(child->readExactly(buffer, sizeof buffer), Subprocess::ReadResult::Failed);
}

TEST(Subprocess, AMissingProgramIsAnErrorNotACrash)
{
    std::string error;
    // The failure has to come from start itself, not later as the exit status of a child.
    EXPECT_FALSE(Subprocess::start(
        {"qp-render-no-such-program"}, Subprocess::Stream::Closed, Subprocess::Stream::Closed, &error));
    EXPECT_NE(error.find("qp-render-no-such-program"), std::string::npos) << error;
}

TEST(Subprocess, WritingToAChildThatExitedFailsInsteadOfKillingUs)
{
    std::string error;
    auto child = Subprocess::start({"true"}, Subprocess::Stream::Piped, Subprocess::Stream::Closed, &error);
    ASSERT_TRUE(child) << error;
    // Ignore SIGPIPE as the tool does; then the write reports EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The child may still be running at the first write. A block of 1 MiB is more than a pipe
    // holds by default, so the write cannot finish without a reader, and the loop stops at the
    // first failure.
    const std::vector<char> block(1 << 20, 'x');
    bool wrote = true;
    for (int i = 0; i < 8 && wrote; ++i)
        wrote = child->writeAll(block.data(), block.size());
    EXPECT_FALSE(wrote);
    EXPECT_EQ(child->wait(), 0);
}

}  // namespace
}  // namespace qprender

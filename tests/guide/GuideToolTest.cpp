// The real qp-guide binary: an --out it cannot write into and a Ctrl-C end with a message and
// the usual exit status, never an abort, and leave the docs as they were.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using qprender::test::TempFolder;

// Footage of the guide's scenes: only their names are looked at before the first render.
void makeFootage(const TempFolder& folder)
{
    ::mkdir((folder / "footage").c_str(), 0755);
    for (const char* name : {"vtest-path.mkv", "vtest-fast.mkv", "messi5.jpg"})
        qprender::test::writeFile(folder / ("footage/" + std::string(name)), "");
}

TEST(GuideTool, AnOutThatIsAFileIsSaidSo)
{
    TempFolder folder;
    makeFootage(folder);
    qprender::test::writeFile(folder / "docs", "a file");
    const auto run = qprender::test::runProgram({QP_GUIDE_TOOL, "--footage", folder / "footage", "--out", folder / "docs"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("is a file, not a folder"), std::string::npos) << run.errors;
    EXPECT_EQ(qprender::test::readFile(folder / "docs"), "a file");
}

TEST(GuideTool, ACtrlCEndsTheRunWithExit130AndWritesNothing)
{
    TempFolder folder;
    makeFootage(folder);
    // A Ctrl-C reaches the whole terminal's group: the guide and the qp-render it runs.
    const std::string render = folder / "interrupted-render";
    qprender::test::writeFile(render, "#!/bin/sh\nkill -INT $PPID\nexit 130\n");
    ::chmod(render.c_str(), 0755);
    const auto run = qprender::test::runProgram(
        {QP_GUIDE_TOOL, "--footage", folder / "footage", "--out", folder / "docs", "--render", render});
    EXPECT_EQ(run.status, 130) << run.errors;
    EXPECT_NE(run.errors.find("interrupted; nothing was written"), std::string::npos) << run.errors;
    EXPECT_TRUE(qprender::test::folderEntries(folder / "docs").empty());
}

}  // namespace

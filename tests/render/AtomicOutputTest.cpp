// Output names and the all-or-nothing output: nothing appears under the final name until the
// commit, a failed run leaves an earlier output as it was, and a folder holding anything but
// frames of the sequence is never replaced.
#include "AtomicOutput.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <unistd.h>

namespace qprender {
namespace {

using test::folderEntries;
using test::pathExists;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// One row of the accepted names: what is handed to planOutput and the three plan fields expected
// back. finalPath is relative to the test folder too, and filePattern stays empty for everything
// but a picture sequence.
struct NameCase {
    const char* name;  // relative to the test folder
    OutputKind kind;
    const char* finalPath;
    const char* filePattern;
};

// Test names and listings show the case, not its bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << test::plainText(c.name); }

// The plain TEST cases further down use the same suite name. The two groups do not clash, because
// the instantiated ones run under the prefix "Table/", so a filter of "OutputNames.*" selects the
// plain ones alone.
class OutputNames : public ::testing::TestWithParam<NameCase> { };

// The two folders must exist before planning, because some rows depend on what is on disk:
// "existing" is a folder already, and "existing.mp4/" is one despite its extension. The expected
// final path loses a trailing slash but is otherwise kept as spelled: "out/" becomes "out" with
// the default pattern "%04d.png", while "./existing/../x.mp4" is not shortened.
TEST_P(OutputNames, TellTheKindAndTheFinalPath)
{
    TempFolder folder;
    ::mkdir((folder / "existing").c_str(), 0755);
    ::mkdir((folder / "existing.mp4").c_str(), 0755);
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutput(folder / GetParam().name, &plan, &error)) << error;
    EXPECT_EQ(plan.kind, GetParam().kind);
    EXPECT_EQ(plan.finalPath, folder / GetParam().finalPath);
    EXPECT_EQ(plan.filePattern, GetParam().filePattern);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, OutputNames,
    ::testing::Values(
        NameCase{"out/%04d.png", OutputKind::PngSequence, "out", "%04d.png"},
        NameCase{"out/frame_%d.png", OutputKind::PngSequence, "out", "frame_%d.png"},
        NameCase{"out/", OutputKind::PngSequence, "out", "%04d.png"},
        NameCase{"out", OutputKind::PngSequence, "out", "%04d.png"},  // no extension: a folder
        NameCase{"existing", OutputKind::PngSequence, "existing", "%04d.png"},
        NameCase{"clip.mp4", OutputKind::Mp4, "clip.mp4", ""},
        NameCase{"CLIP.MP4", OutputKind::Mp4, "CLIP.MP4", ""},
        NameCase{"still.png", OutputKind::PngStill, "still.png", ""},
        NameCase{"100%%.png", OutputKind::PngStill, "100%%.png", ""},
        NameCase{"50%_off.mp4", OutputKind::Mp4, "50%_off.mp4", ""},  // mp4 names are never patterns
        NameCase{"show.mov", OutputKind::Mov, "show.mov", ""},
        NameCase{"keyed_%d.WEBM", OutputKind::WebM, "keyed_%d.WEBM", ""},
        NameCase{"existing.mp4/", OutputKind::PngSequence, "existing.mp4", "%04d.png"},  // '/' says folder
        NameCase{"./existing/../x.mp4", OutputKind::Mp4, "./existing/../x.mp4", ""}),
    [](const auto& c) { return test::caseName(c.index, c.param.name); });
// clang-format on

struct BadName {
    const char* name;
    // A fragment of the expected message, searched for anywhere in it, so the wording around it
    // may change freely.
    const char* messagePart;
};

// Test names and listings show the case, not its bytes.
void PrintTo(const BadName& c, std::ostream* out) { *out << test::plainText(c.name); }

class OutputNamesRefused : public ::testing::TestWithParam<BadName> { };

// Each row gets the whole set of obstacles, though it needs one or two of them at most. The link
// "loop" points to itself and "dangling.mp4" to a name that is not there, so neither can be
// resolved to a place to write.
TEST_P(OutputNamesRefused, WithAMessage)
{
    TempFolder folder;
    ::mkdir((folder / "busy").c_str(), 0755);
    // This file is what makes the folder irreplaceable. The frame beside it fits "%04d.png" and
    // would, on its own, count as an earlier output that may be replaced.
    writeFile(folder / "busy/notes.txt", "mine");
    writeFile(folder / "busy/0000.png", "old frame");
    ::mkdir((folder / "dir.mp4").c_str(), 0755);
    ::mkdir((folder / "dir.png").c_str(), 0755);
    ::symlink("nowhere", (folder / "dangling.mp4").c_str());
    ::symlink("loop", (folder / "loop").c_str());
    OutputPlan plan;
    std::string error;
    EXPECT_FALSE(planOutput(folder / GetParam().name, &plan, &error));
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, OutputNamesRefused,
    ::testing::Values(
        BadName{"clip.gif", "cannot tell"},
        BadName{"out/%s.png", "one %d"},
        BadName{"out/%d_%d.png", "one %d"},
        BadName{"out/%04d.jpg", "one %d"},
        BadName{"missing/deeper/%04d.png", "does not exist"},
        BadName{"missing/clip.mp4", "does not exist"},
        BadName{"busy/", "already holds other files"},
        BadName{"busy/%04d.png", "already holds other files"},
        BadName{"dir.mp4", "is an existing folder"},
        BadName{"dir.png", "is an existing folder"},
        BadName{".", "cannot be the folder"},
        BadName{"./", "cannot be the folder"},
        BadName{"busy/..", "cannot be the folder"},
        BadName{"dangling.mp4", "does not exist"},
        BadName{"loop", "is a loop of symbolic links"}),
    [](const auto& c) { return test::caseName(c.index, c.param.name); });
// clang-format on

TEST(OutputNames, ANameTooLongForTheFileSystemIsRefusedAtOnce)
{
    TempFolder folder;
    OutputPlan plan;
    std::string error;
    // File name limits count bytes, commonly 255 for one name. These two have 260 and 300, and the
    // second is planned as a folder, so both kinds are measured.
    for (const std::string& name : {std::string(256, 'n') + ".mp4", std::string(300, 'n') + "/"}) {
        EXPECT_FALSE(planOutput(folder / name, &plan, &error)) << name.size();
        EXPECT_NE(error.find("bytes long"), std::string::npos) << error;
    }
    // 251 letters and the four of ".mp4" make exactly 255, the longest name that must still be
    // accepted.
    EXPECT_TRUE(planOutput(folder / (std::string(251, 'n') + ".mp4"), &plan, &error)) << error;
}

// planPngFile is stricter than planOutput: it takes one picture and nothing else. "shot" would be
// planned as a folder by planOutput and "f%04d.png" as a sequence, yet both are refused here. The
// extension is compared without regard to case, as "shot.PNG" shows.
TEST(OutputNames, APictureFileIsAPngNamedAsOne)
{
    TempFolder folder;
    ::mkdir((folder / "dir.png").c_str(), 0755);
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planPngFile(folder / "shot.PNG", &plan, &error)) << error;
    EXPECT_EQ(plan.kind, OutputKind::PngStill);
    for (const auto& [name, said] : std::vector<std::pair<std::string, std::string>>{
             {"shot.jpg", "a .jpg would hold PNG bytes"}, {"shot", "ends in .png"}, {"f%04d.png", "one file"},
             {"dir.png", "is a folder"}, {"missing/shot.png", "does not exist"}}) {
        EXPECT_FALSE(planPngFile(folder / name, &plan, &error)) << name;
        EXPECT_NE(error.find(said), std::string::npos) << name << ": " << error;
    }
}

TEST(OutputNames, ANameWithoutExtensionIsSaidToBecomeAFolder)
{
    TempFolder folder;
    ::mkdir((folder / "existing").c_str(), 0755);
    for (const char* name : {"out", "out/", "existing", "clip.mp4"}) {
        // A fresh plan for each name, so that a note from "out" cannot be carried over to the next
        // one.
        OutputPlan plan;
        std::string error;
        ASSERT_TRUE(planOutput(folder / name, &plan, &error)) << error;
        // Only the bare "out" earns a note. "out/" says folder by its slash, "existing" is one
        // already, and "clip.mp4" has an extension. Both sides are booleans: the note must be
        // empty exactly when the name is not "out".
        EXPECT_EQ(plan.note.empty(), std::string(name) != "out") << name << ": " << plan.note;
    }
}

// Mode 0555 lets the folder be entered and listed but not written to. The refusal has to come from
// planOutput itself, before any AtomicOutput is begun.
TEST(OutputNames, AnUnwritableFolderIsRefusedAtOnce)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not stop root";
    TempFolder folder;
    ::mkdir((folder / "locked").c_str(), 0555);
    OutputPlan plan;
    std::string error;
    EXPECT_FALSE(planOutput(folder / "locked/clip.mp4", &plan, &error));
    EXPECT_NE(error.find("cannot be written to"), std::string::npos) << error;
}

// Had the commit replaced the link rather than its target, "real.mp4" would still read "earlier"
// and "real" would still hold 0000.png. The last check also shows that no temporary stays beside
// the links.
TEST(AtomicOutput, AnOutputThroughASymbolicLinkReplacesWhatItPointsTo)
{
    TempFolder folder;
    ::mkdir((folder / "real").c_str(), 0755);
    writeFile(folder / "real/0000.png", "earlier");
    writeFile(folder / "real.mp4", "earlier");
    ::symlink("real", (folder / "seq").c_str());
    ::symlink("real.mp4", (folder / "clip.mp4").c_str());
    for (const char* name : {"seq/", "clip.mp4"}) {
        OutputPlan plan;
        std::string error;
        ASSERT_TRUE(planOutput(folder / name, &plan, &error)) << name << ": " << error;
        auto output = AtomicOutput::begin(plan, &error);
        ASSERT_TRUE(output) << error;
        // For a sequence the temporary path is a folder that takes the frames; for a single file
        // the write path is the file to fill.
        writeFile(
            plan.kind == OutputKind::PngSequence ? output->temporaryPath() + "/0001.png" : output->writePath(), "new");
        ASSERT_TRUE(output->commit(&error)) << name << ": " << error;
    }
    EXPECT_EQ(folderEntries(folder / "real"), std::vector<std::string>{"0001.png"});
    EXPECT_EQ(readFile(folder / "real.mp4"), "new");
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"clip.mp4", "real", "real.mp4", "seq"}));
}

// The name has 244 bytes and fits by itself, but with the leading dot, ".partial-", process id and
// suffix seen in the leftovers test it would pass 255. Nothing is written before the commit, so an
// empty output is committed as well.
TEST(AtomicOutput, ALongNameStillGetsItsTemporary)
{
    TempFolder folder;
    const std::string name = std::string(240, 'n') + ".mp4";
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutput(folder / name, &plan, &error)) << error;
    auto output = AtomicOutput::begin(plan, &error);
    ASSERT_TRUE(output) << error;
    ASSERT_TRUE(output->commit(&error)) << error;
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{name});
}

TEST(AtomicOutput, LeftoversOfEndedRendersAreRemovedAndOthersReported)
{
    TempFolder folder;
    // This process is certainly alive, so a leftover carrying its id must be taken for a render in
    // progress and kept.
    const std::string mine = ".clip.mp4.partial-" + std::to_string(::getpid()) + "-a1b2c3";
    // Beyond any process id the system hands out: that render has certainly ended.
    writeFile(folder / ".clip.mp4.partial-999999999-x1y2z3", "half a video");
    // Without a process id in the name there is no telling whether its render has ended, so it is
    // reported rather than removed.
    writeFile(folder / (".clip.mp4.partial-AbCdEf"), "older tool's leftover");
    writeFile(folder / mine, "a render still running");
    ::mkdir((folder / ".clip.mp4.old-Q1w2e3").c_str(), 0755);
    // It carries the same dead process id as the removed file, but belongs to a different final
    // name and so must be left alone.
    writeFile(folder / ".other.mp4.partial-999999999-x1y2z3", "another output's");
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutput(folder / "clip.mp4", &plan, &error)) << error;

    const std::vector<std::string> notes = clearLeftovers(plan);
    std::vector<std::string> kept
        = {mine, ".clip.mp4.old-Q1w2e3", ".clip.mp4.partial-AbCdEf", ".other.mp4.partial-999999999-x1y2z3"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderEntries(folder.path()), kept);
    // One note for the removed file and one for each of the three kept names of this output; the
    // file of the other output adds none.
    ASSERT_EQ(notes.size(), 4u);
    // The notes are joined into one text so that the checks do not depend on their order.
    std::string all;
    for (const std::string& note : notes)
        all += note + "\n";
    for (const char* part :
        {"removed", ".clip.mp4.partial-AbCdEf", mine.c_str(), "seems to be running", ".clip.mp4.old-Q1w2e3"})
        EXPECT_NE(all.find(part), std::string::npos) << part << " not in\n" << all;
}

TEST(AtomicOutput, NothingUnderTheFinalNameUntilCommitAndNothingLeftAfterAbandon)
{
    TempFolder folder;
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutput(folder / "out/%04d.png", &plan, &error)) << error;
    {
        // The block ends the object's life after abandon(), so the check behind it covers the
        // destructor running on an output already given up.
        auto output = AtomicOutput::begin(plan, &error);
        ASSERT_TRUE(output) << error;
        writeFile(output->temporaryPath() + "/0000.png", "frame");
        EXPECT_FALSE(pathExists(folder / "out"));
        output->abandon();
    }
    EXPECT_TRUE(folderEntries(folder.path()).empty());

    // The same plan serves a second run: abandoning the first leaves nothing that hinders another
    // begin.
    auto output = AtomicOutput::begin(plan, &error);
    ASSERT_TRUE(output) << error;
    // For a sequence the write path is a pattern inside the temporary folder, not a file that
    // exists.
    EXPECT_EQ(output->writePath(), output->temporaryPath() + "/%04d.png");
    writeFile(output->temporaryPath() + "/0000.png", "frame");
    ASSERT_TRUE(output->commit(&error)) << error;
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(folder / "out/0000.png"), "frame");
}

TEST(AtomicOutput, DroppedWithoutCommitRemovesTheTemporaryFile)
{
    TempFolder folder;
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutput(folder / "clip.mp4", &plan, &error)) << error;
    {
        auto output = AtomicOutput::begin(plan, &error);
        ASSERT_TRUE(output) << error;
        writeFile(output->writePath(), "half a video");
        // The single entry is the temporary, which therefore lies in the same folder as the final
        // name.
        EXPECT_EQ(folderEntries(folder.path()).size(), 1u);
        EXPECT_FALSE(pathExists(folder / "clip.mp4"));
    }
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(AtomicOutput, FailedRunKeepsAnEarlierOutputAndCommitReplacesIt)
{
    TempFolder folder;
    writeFile(folder / "still.png", "earlier");
    ::mkdir((folder / "seq").c_str(), 0755);
    writeFile(folder / "seq/0000.png", "earlier 0");
    // Frame 1 is the witness: the new runs write frame 0 only, so its presence or absence tells
    // whether the old folder is still in place.
    writeFile(folder / "seq/0001.png", "earlier 1");

    for (const char* name : {"still.png", "seq/%04d.png"}) {
        OutputPlan plan;
        std::string error;
        ASSERT_TRUE(planOutput(folder / name, &plan, &error)) << name << ": " << error;
        const bool sequence = plan.kind == OutputKind::PngSequence;
        const auto writeNew = [&](AtomicOutput& output) {
            writeFile(sequence ? output.temporaryPath() + "/0000.png" : output.writePath(), "new");
        };
        {
            auto failed = AtomicOutput::begin(plan, &error);
            ASSERT_TRUE(failed) << error;
            writeNew(*failed);
            failed->abandon();
        }
        EXPECT_EQ(
            readFile(sequence ? folder / "seq/0001.png" : folder / "still.png"), sequence ? "earlier 1" : "earlier");

        auto output = AtomicOutput::begin(plan, &error);
        ASSERT_TRUE(output) << error;
        writeNew(*output);
        ASSERT_TRUE(output->commit(&error)) << error;
        if (sequence) {
            // The earlier frames go with the earlier folder: no stale frame 1 beside the new frame 0.
            EXPECT_EQ(folderEntries(folder / "seq"), std::vector<std::string>{"0000.png"});
            EXPECT_EQ(readFile(folder / "seq/0000.png"), "new");
        } else {
            EXPECT_EQ(readFile(folder / "still.png"), "new");
        }
    }
    // Neither the abandoned runs nor the replaced outputs leave a temporary or a set-aside copy
    // behind.
    EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"seq", "still.png"}));
}

TEST(AtomicOutput, OutputGetsUsualPermissionsNotPrivateOnes)
{
    TempFolder folder;
    OutputPlan plan;
    std::string error;
    ASSERT_TRUE(planOutput(folder / "clip.mp4", &plan, &error)) << error;
    // The mask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test early. The commit already runs under the restored mask, so the 022 has
    // to take effect during begin: 0666 without those bits is 0644.
    const mode_t mask = ::umask(022);
    auto output = AtomicOutput::begin(plan, &error);
    ::umask(mask);
    ASSERT_TRUE(output) << error;
    ASSERT_TRUE(output->commit(&error)) << error;
    struct stat status { };
    ASSERT_EQ(::stat((folder / "clip.mp4").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// The 4 in "%04d" is a least width, not a fixed one: 7 becomes 0007 and 12345 keeps its five
// digits. Matching follows what fileName would produce, so "shot_007.png" is refused, since frame
// 7 is never written that way.
TEST(FramePattern, ParsesNamesAndMatchesOnlyItsOwnFrames)
{
    const auto pattern = parseFramePattern("shot_%04d.png");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->fileName(7), "shot_0007.png");
    EXPECT_EQ(pattern->fileName(12345), "shot_12345.png");
    EXPECT_TRUE(pattern->matches("shot_0007.png"));
    EXPECT_TRUE(pattern->matches("shot_12345.png"));
    EXPECT_FALSE(pattern->matches("shot_007.png"));
    EXPECT_FALSE(pattern->matches("shot_00a7.png"));
    EXPECT_FALSE(pattern->matches("shot_0007.png.bak"));
    EXPECT_FALSE(pattern->matches("notes.txt"));

    // A doubled percent sign stands for one literal sign in the frame's name and does not count as
    // the number's place.
    const auto percent = parseFramePattern("100%%_%d.png");
    ASSERT_TRUE(percent);
    EXPECT_EQ(percent->fileName(3), "100%_3.png");

    EXPECT_FALSE(parseFramePattern("plain.png"));
    EXPECT_FALSE(parseFramePattern("%s.png"));
    EXPECT_FALSE(parseFramePattern("%d_%d.png"));
    EXPECT_FALSE(looksLikeFramePattern("100%%.png"));
    // Looking like a pattern is a weaker test than parsing as one. It lets a name with a wrong
    // directive be refused with the "one %d" message, as "out/%s.png" is above, instead of being
    // taken for a still picture.
    EXPECT_TRUE(looksLikeFramePattern("%x.png"));
}

}  // namespace
}  // namespace qprender

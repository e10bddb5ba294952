// The first number of an input sequence is found on disk, and a sequence that ffmpeg would cut
// short or shift (a gap, numbers it cannot count, a frame it cannot read) is refused with the
// file that breaks it.
#include "SequenceFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qprender {
namespace {

// The files are created in one folder, each a whole PNG, and the pattern is applied to that
// folder. An empty messagePart marks a case that must succeed; otherwise the search must fail with
// that text in its error, and first is not checked.
struct SequenceCase {
    std::vector<const char*> files;
    const char* pattern;
    uint64_t first;  // when messagePart is empty
    const char* messagePart;
};

// GoogleTest finds this through the argument's namespace; without it a failing case would be shown
// as raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << test::plainText(c.pattern); }

class SequenceFiles : public ::testing::TestWithParam<SequenceCase> { };

TEST_P(SequenceFiles, FirstNumberOrWhyNot)
{
    // The frames go one level down so that the pattern "../absent/%04d.png" leads to a sibling of
    // take that is never made, still inside the scratch folder.
    test::TempFolder folder;
    ::mkdir((folder / "take").c_str(), 0755);
    for (const char* name : GetParam().files)
        test::writeFile(folder / ("take/" + std::string(name)), test::tinyPng());
    uint64_t first = 0;
    std::string error;
    const bool found = findSequenceStart(folder / ("take/" + std::string(GetParam().pattern)), &first, &error);
    if (*GetParam().messagePart == '\0') {
        ASSERT_TRUE(found) << error;
        EXPECT_EQ(first, GetParam().first);
    } else {
        EXPECT_FALSE(found);
        EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SequenceFiles,
    ::testing::Values(
        SequenceCase{{"0000.png", "0001.png"}, "%04d.png", 0, ""},
        SequenceCase{{"s_0117.png", "s_0118.png", "notes.txt"}, "s_%04d.png", 117, ""},
        SequenceCase{{"9.png", "10.png", "11.png"}, "%d.png", 9, ""},  // widths grow with %d
        SequenceCase{{"0007.png", "00008.png"}, "%04d.png", 7, ""},  // 00008 is not frame 8 of %04d
        SequenceCase{{"0001.png", "0002.png", "0004.png"}, "%04d.png", 0, "0003.png is missing"},
        SequenceCase{{"notes.txt"}, "%04d.png", 0, "no frame of the sequence"},
        SequenceCase{{"2147483648.png"}, "%d.png", 0, "beyond 2147483647"},
        SequenceCase{{}, "../absent/%04d.png", 0, "does not exist"}),
    [](const auto& c) { return test::caseName(c.index, c.param.pattern); });
// clang-format on

struct DamagedFrame {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char* name;
    std::string content;  // of frame 0001.png, between two whole frames
    const char* messagePart;
};

void PrintTo(const DamagedFrame& c, std::ostream* out) { *out << c.name; }

class SequenceWithADamagedFrame : public ::testing::TestWithParam<DamagedFrame> { };

TEST_P(SequenceWithADamagedFrame, IsRefusedWithTheFrameNamed)
{
    test::TempFolder folder;
    // Numbers 0, 1 and 2 are all there, so the refusal has to come from what frame 1 holds, not
    // from a gap.
    test::writeFile(folder / "0000.png", test::tinyPng());
    test::writeFile(folder / "0001.png", GetParam().content);
    test::writeFile(folder / "0002.png", test::tinyPng());
    uint64_t first = 0;
    std::string error;
    EXPECT_FALSE(findSequenceStart(folder / "%04d.png", &first, &error));
    EXPECT_NE(error.find(folder / "0001.png"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
}

// A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes in all: 20 bytes end
// inside that chunk, and taking 12 off the end removes the IEND chunk. The last case adds a chunk
// header that promises 0x1000 = 4096 bytes with none following; its length 8 is given because the
// text starts with a zero byte.
INSTANTIATE_TEST_SUITE_P(Table, SequenceWithADamagedFrame,
    ::testing::Values(DamagedFrame{"Empty", "", "it is empty"},
        DamagedFrame{"NotAPng", "GIF89a and more", "not a PNG file"},
        DamagedFrame{"CutInItsHeader", test::tinyPng().substr(0, 20), "cut short"},
        DamagedFrame{"CutBeforeItsEnd", test::tinyPng().substr(0, test::tinyPng().size() - 12), "cut short"},
        DamagedFrame{
            "AChunkLongerThanTheFile", test::tinyPng().substr(0, 33) + std::string("\0\0\x10\0IDAT", 8), "cut short"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(SequenceFiles, AFileNamedLikeThePatternItselfIsSaidToBeOne)
{
    test::TempFolder folder;
    test::writeFile(folder / "shot%04d.png", test::tinyPng());
    uint64_t first = 0;
    std::string error;
    EXPECT_FALSE(findSequenceStart(folder / "shot%04d.png", &first, &error));
    EXPECT_NE(error.find("a file of this very name is there"), std::string::npos) << error;
}

}  // namespace
}  // namespace qprender

// The first number of an input sequence is found on disk, and a sequence that ffmpeg would cut
// short (a gap, numbers it cannot count) is refused with the file that breaks it.
#include "SequenceFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qprender {
namespace {

struct SequenceCase {
    std::vector<const char*> files;
    const char* pattern;
    uint64_t first;  // when messagePart is empty
    const char* messagePart;
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << test::plainText(c.pattern); }

class SequenceFiles : public ::testing::TestWithParam<SequenceCase> { };

TEST_P(SequenceFiles, FirstNumberOrWhyNot)
{
    test::TempFolder folder;
    ::mkdir((folder / "take").c_str(), 0755);
    for (const char* name : GetParam().files)
        test::writeFile(folder / ("take/" + std::string(name)), "");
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

}  // namespace
}  // namespace qprender

// Numbers read whole: what the tools accept, and the near misses they refuse.
#include "NumberParsing.h"

#include <gtest/gtest.h>

namespace qprender {
namespace {

// Gives literal texts to three parsers and checks the value read, or that the result tests false
// when a text is refused.
TEST(NumberParsing, WholeNumbers)
{
    EXPECT_EQ(parseWholeNumber("0"), 0u);
    EXPECT_EQ(parseWholeNumber("0117"), 117u);
    // The largest 64-bit value; the list below ends with the number one higher, which must be
    // refused rather than wrap to 0.
    EXPECT_EQ(parseWholeNumber("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"", "-1", "+1", "1.0", "1 ", " 1", "1e3", "0x10", "18446744073709551616"})
        EXPECT_FALSE(parseWholeNumber(bad)) << '"' << bad << '"';
}

TEST(NumberParsing, FiniteNumbers)
{
    EXPECT_EQ(parseFiniteNumber("1.5"), 1.5);
    EXPECT_EQ(parseFiniteNumber("-2"), -2.0);
    EXPECT_EQ(parseFiniteNumber("1e3"), 1000.0);
    EXPECT_EQ(parseFiniteNumber(".25"), 0.25);
    for (const char* bad : {"", "0.5x", "nan", "inf", "-inf", "1e999", " 1", "1,5"})
        EXPECT_FALSE(parseFiniteNumber(bad)) << '"' << bad << '"';
}

TEST(NumberParsing, PictureSizes)
{
    const auto size = parsePictureSize("384x288", 1, 16384);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 384u);
    EXPECT_EQ(size->height, 288u);
    EXPECT_TRUE(parsePictureSize("64X48", 1, 100));
    // The multiplication sign takes two bytes in UTF-8, so the separator cannot be matched as a
    // single char.
    EXPECT_TRUE(parsePictureSize("1920×1080", 16, 16384));
    for (const char* bad : {"", "384", "384x", "x288", "0x10", "10x0", "16385x16", "3x4x5", "-4x4", "4x4 "})
        EXPECT_FALSE(parsePictureSize(bad, 1, 16384)) << '"' << bad << '"';
    // Here 8 is under the minimum of 16 passed in, not malformed.
    EXPECT_FALSE(parsePictureSize("8x8", 16, 16384));
}

}  // namespace
}  // namespace qprender

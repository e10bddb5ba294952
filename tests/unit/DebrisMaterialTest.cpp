// The "Material" option picks a row of the material table: "Auto" the effect's default, the
// named materials their own row, anything past the last one the last one. (The table's
// values are checked against an independent copy in tests/debris.)
#include "debris/DebrisMaterial.h"

#include <gtest/gtest.h>

namespace {

TEST(DebrisMaterialRow, OptionsPickTheirRowAutoTheDefaultAndOutOfRangeClamps)
{
    struct Case {
        long option;
        int defaultPreset;
        int row;
    };
    const Case cases[] = {
        {1, 2, 2},   // "Auto" with the default preset "Leaf Paper"
        {1, 7, 7},   // "Auto" follows whatever default the effect configured
        {2, 2, 0},   // "Fragment"
        {4, 9, 2},   // "Leaf Paper"
        {11, 2, 9},  // "Digital"
        {12, 2, 9},  // past the last label
        {1000, 2, 9},
        {-3, 5, 5},  // below the labels: taken as "Auto"
        {1, 42, 9},  // an unchecked default still lands in the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(fx::debrisMaterialRow(c.option, c.defaultPreset), c.row)
            << "option " << c.option << ", default " << c.defaultPreset;
}

}  // namespace

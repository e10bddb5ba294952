// The plugin's material table against the tests' own copy, field by field.
#include "DebrisMaterialRows.h"
#include "debris/DebrisMaterial.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace debris_test {
namespace {

// The total leaves no room for padding, which is what lets the offsets below be written as 4 ×
// position. Adding a field stops the build here until this count is changed, a reminder to extend
// the list of compared fields too.
static_assert(sizeof(fx::DebrisMaterial) == 23 * 4, "23 fields of 32 bits");

TEST(MaterialTable, EveryFieldOfEveryRowMatches) {
    // Fatal on purpose: the loop indexes rows 0 to 9 and must not start on a table of another
    // length.
    ASSERT_EQ(fx::kDebrisMaterialCount, 10);
    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const fx::DebrisMaterial& got = fx::kDebrisMaterials[row];
        const MaterialRow& want = materialRows()[static_cast<size_t>(row)];
// The stringised name and the row trace together identify a wrong value, and EXPECT lets the
// remaining fields be compared as well.
#define QP_EXPECT_FIELD(field) EXPECT_EQ(got.field, want.field) << #field
        QP_EXPECT_FIELD(mG);
        QP_EXPECT_FIELD(mTau);
        QP_EXPECT_FIELD(mInherit);
        QP_EXPECT_FIELD(mPop);
        QP_EXPECT_FIELD(mSpin);
        QP_EXPECT_FIELD(mFlutA);
        QP_EXPECT_FIELD(mFlutW);
        QP_EXPECT_FIELD(mStretch);
        QP_EXPECT_FIELD(mExpand);
        QP_EXPECT_FIELD(mTwinkle);
        QP_EXPECT_FIELD(mAdditive);
        QP_EXPECT_FIELD(mLife);
        QP_EXPECT_FIELD(mSizeMin);
        QP_EXPECT_FIELD(mSizeMax);
        QP_EXPECT_FIELD(mSpawn);
        QP_EXPECT_FIELD(mDrip);
        QP_EXPECT_FIELD(mQuant);
        QP_EXPECT_FIELD(mTurb);
        QP_EXPECT_FIELD(mShape);
        QP_EXPECT_FIELD(mSizeBy);
        QP_EXPECT_FIELD(mRest);
        QP_EXPECT_FIELD(mFric);
        QP_EXPECT_FIELD(mCollide);
#undef QP_EXPECT_FIELD
    }
}

// The record's field order is the table's: each field sits at 4 × its position.
TEST(MaterialTable, FieldsAreInTheRecordOrder) {
    // Samples from the start, middle and end: mTurb at 4 × 17 = byte 68, mCollide at byte 88, the
    // last four of 92.
    EXPECT_EQ(offsetof(fx::DebrisMaterial, mG), 0u);
    EXPECT_EQ(offsetof(fx::DebrisMaterial, mAdditive), 4u * 10);
    EXPECT_EQ(offsetof(fx::DebrisMaterial, mTurb), 4u * 17);
    EXPECT_EQ(offsetof(fx::DebrisMaterial, mShape), 4u * 18);
    EXPECT_EQ(offsetof(fx::DebrisMaterial, mCollide), 4u * 22);
}

}  // namespace
}  // namespace debris_test

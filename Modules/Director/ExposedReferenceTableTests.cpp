/*
 * Checks that ExposedReferenceTable keeps its entries sorted by id whatever the insertion order.
 * It also checks that `found` reports an entry even when its instance resolves to no object, and
 * that setting an existing id overwrites it in place instead of adding a second entry.
 */
#include "Modules/Director/ExposedReferenceTable.h"

#include <gtest/gtest.h>

TEST(ExposedReferenceTableTest, FindsIdsByBinarySearchAndTellsMissingFromGone)
{
    ExposedReferenceTable table;
    for (int32_t id : {9, 3, 7})
        table.SetReferenceValue(id, 1000 + id); // instance ids nobody registered
    ASSERT_EQ(3u, table.GetReferences().size());
    EXPECT_EQ(3, table.GetReferences()[0].id);
    EXPECT_EQ(9, table.GetReferences()[2].id);

    bool found = false;
    EXPECT_EQ(nullptr, table.GetReferenceValue(7, found));
    EXPECT_TRUE(found) << "the entry exists; its object is gone";
    EXPECT_EQ(nullptr, table.GetReferenceValue(5, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(nullptr, table.GetReferenceValue(10, found));
    EXPECT_FALSE(found);

    table.SetReferenceValue(7, 0);
    EXPECT_EQ(3u, table.GetReferences().size());
    EXPECT_EQ(0, table.GetReferences()[1].instanceID);
}

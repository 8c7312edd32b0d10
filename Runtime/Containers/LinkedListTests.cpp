/*
 * Tests the intrusive List: elements moving between lists, unlinking on destruction and by clear,
 * and unlinking during iteration. LinkedListTestsValues reads values in iteration order for
 * comparison.
 */
#include "Runtime/Containers/LinkedList.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{
struct LinkedListTestsItem : ListElement
{
    explicit LinkedListTestsItem(int v) : value(v) {}
    int value;
};

std::vector<int> LinkedListTestsValues(List<LinkedListTestsItem>& list)
{
    std::vector<int> values;
    for (LinkedListTestsItem& item : list)
        values.push_back(item.value);
    return values;
}
}

TEST(LinkedListTest, ElementsMoveBetweenListsAndUnlinkThemselves)
{
    LinkedListTestsItem a(1), b(2), c(3);
    List<LinkedListTestsItem> first, second;
    first.push_back(a);
    first.push_back(b);
    first.push_front(c);
    EXPECT_EQ(std::vector<int>({3, 1, 2}), LinkedListTestsValues(first));

    // a leaves first, which keeps 3 and 2 in order, and becomes second's only element.
    second.push_back(a); // linking elsewhere unlinks first
    EXPECT_EQ(std::vector<int>({3, 2}), LinkedListTestsValues(first));
    EXPECT_EQ(std::vector<int>({1}), LinkedListTestsValues(second));

    {
        // scoped's destructor unlinks it when the block ends, leaving second with just a.
        LinkedListTestsItem scoped(4);
        second.push_back(scoped);
        EXPECT_EQ(2u, second.size_slow());
    }
    EXPECT_EQ(std::vector<int>({1}), LinkedListTestsValues(second)) << "a destroyed element leaves its list";

    // clear unlinks c and b only; a belongs to second and stays linked.
    first.clear();
    EXPECT_TRUE(first.empty());
    EXPECT_FALSE(b.IsInList());
    EXPECT_TRUE(a.IsInList());
}

TEST(LinkedListTest, TheCurrentElementMayBeUnlinkedOnceTheIteratorMovedOn)
{
    LinkedListTestsItem items[4] = {LinkedListTestsItem(0), LinkedListTestsItem(1), LinkedListTestsItem(2), LinkedListTestsItem(3)};
    List<LinkedListTestsItem> list;
    for (LinkedListTestsItem& item : items)
        list.push_back(item);
    for (auto it = list.begin(); it != list.end();)
    {
        // The reference is taken and the iterator advanced before the removal; removing first
        // would leave the iterator on a node whose links are null.
        LinkedListTestsItem& item = *it;
        ++it;
        if (item.value % 2 == 1)
            item.RemoveFromList();
    }
    EXPECT_EQ(std::vector<int>({0, 2}), LinkedListTestsValues(list));
}

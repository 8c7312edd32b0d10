/*
 * Drives the display table through its public functions with fake screen pointers and with
 * callbacks that record the scripts' handle list and count size fetches. Each test starts from an
 * empty table with both callbacks installed. TearDown removes the callbacks and empties the table
 * again, so later tests see no leftover slots.
 */
#include "Classes/DisplayTable.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{
std::vector<void*> s_DisplayTableScriptList;
int s_DisplayTableSizeFetches = 0;

ShellScreen* DisplayTableScreen(int n)
{
    // Screen n is the address 0x1000 * n. It is only compared here and handed to the callbacks.
    return reinterpret_cast<ShellScreen*>(static_cast<uintptr_t>(0x1000 * n));
}

class DisplayTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearDisplayTable();
        s_DisplayTableScriptList.clear();
        s_DisplayTableSizeFetches = 0;
        SetDisplayTableFunctions(
            [](ShellScreen* display, int* width, int* height) {
                // The width is the screen number times 100, so screen 3 reports 300 and screen 1
                // reports 100, and the fetch count shows each call.
                ++s_DisplayTableSizeFetches;
                *width = int(reinterpret_cast<uintptr_t>(display) / 0x1000) * 100;
                *height = 50;
            },
            [](void* const* displays, int count) { s_DisplayTableScriptList.assign(displays, displays + count); });
    }
    void TearDown() override
    {
        SetDisplayTableFunctions(nullptr, nullptr);
        ClearDisplayTable();
    }

    void Update(std::vector<ShellScreen*> displays) { UpdateDisplayList(displays.data(), int(displays.size())); }
};

TEST_F(DisplayTableTest, DisplaysKeepTheirSlotsAndNewOnesTakeTheFirstFreeOne)
{
    ShellScreen* a = DisplayTableScreen(1);
    ShellScreen* b = DisplayTableScreen(2);
    ShellScreen* c = DisplayTableScreen(3);
    Update({ a, b });
    Update({ b });
    // After {a, b} and then {b}, slot 0 is freed but the count stays 2, so the scripts receive
    // {null, b}.
    EXPECT_EQ((std::vector<void*>{ nullptr, b }), s_DisplayTableScriptList);
    EXPECT_EQ(nullptr, GetDisplayInfo(0));
    Update({ b, c });
    // c fills the freed slot 0 rather than a new slot 2, and b keeps index 1.
    EXPECT_EQ((std::vector<void*>{ c, b }), s_DisplayTableScriptList);
    ASSERT_NE(nullptr, GetDisplayInfo(0));
    EXPECT_EQ(300, GetDisplayInfo(0)->width);
    EXPECT_EQ(nullptr, GetDisplayInfo(-1));
    // The count is 2 here, so index 2 lies just past the table.
    EXPECT_EQ(nullptr, GetDisplayInfo(GetDisplayTableCount()));
    EXPECT_TRUE(IsMainDisplay(0));
    EXPECT_FALSE(IsMainDisplay(1));
}

TEST_F(DisplayTableTest, SizesAreFetchedOnceUntilInvalidated)
{
    ShellScreen* a = DisplayTableScreen(1);
    Update({ a });
    GetDisplayInfo(0);
    GetDisplayInfo(0);
    EXPECT_EQ(1, s_DisplayTableSizeFetches);
    InvalidateDisplaySize(a);
    EXPECT_EQ(100, GetDisplayInfo(0)->width);
    EXPECT_EQ(2, s_DisplayTableSizeFetches);
    // Screen 7 was never listed, so SlotOf gives -1 and slot 0 stays fetched.
    InvalidateDisplaySize(DisplayTableScreen(7));  // not listed: nothing happens
    GetDisplayInfo(0);
    EXPECT_EQ(2, s_DisplayTableSizeFetches);
}

TEST_F(DisplayTableTest, ANinthDisplayIsNotListed)
{
    std::vector<ShellScreen*> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back(DisplayTableScreen(i));
    Update(nine);
    // Screens 1 to 8 fill the eight slots. The ninth is dropped because no slot is free and the
    // count is at its limit.
    EXPECT_EQ(kDisplayTableSlots, GetDisplayTableCount());
    ASSERT_EQ(8u, s_DisplayTableScriptList.size());
    EXPECT_EQ(nine[7], s_DisplayTableScriptList[7]);
    int x = 1, y = 1;
    EXPECT_EQ(0, GetRelativeMousePosition(&x, &y));
    EXPECT_EQ(0, x);
}
}

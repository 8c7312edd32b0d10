/*
 * Tests the free touch and controller functions against a source installed with
 * SetTouchInputSource. The fixture installs a PublishedTouchTable in SetUp and clears the slot in
 * TearDown, so each fixture test starts from its own empty table. The one test without the fixture
 * checks the answers given while no source is installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Input/TouchInput.h"

namespace
{
// A source whose answers come straight from two public vectors that each test fills before calling
// the free functions.
class PublishedTouchTable : public TouchInputSource
{
public:
    int GetTouchCount() override { return static_cast<int>(touches.size()); }
    bool GetTouchRecord(int index, Touch& touch) override
    {
        touch = touches.at(static_cast<size_t>(index));
        return true;
    }
    // Appends without clearing, so the dropping of "stale" in
    // ControllerNamesReplaceTheListAndAreCut is the free GetJoystickNames's doing.
    void GetControllerNames(std::vector<core::string>& names) override
    {
        for (const core::string& name : controllers)
            names.push_back(name);
    }

    std::vector<Touch> touches;
    std::vector<core::string> controllers;
};

Touch MakePublishedTouch(int phase, int type)
{
    // Zero-initialised so that fingerId and the other fields the tests do not set compare as 0.
    Touch touch = {};
    touch.phase = phase;
    touch.type = type;
    return touch;
}

class TouchInputTest : public ::testing::Test
{
protected:
    void SetUp() override { SetTouchInputSource(&m_Table); }
    // Clearing the slot keeps later tests, including the one without the fixture, from reaching a
    // destroyed table.
    void TearDown() override { SetTouchInputSource(nullptr); }

    PublishedTouchTable m_Table;
};
}

TEST(TouchInputWithoutShellTest, HasNoTouchesAndNoControllers)
{
    ASSERT_EQ(nullptr, GetTouchInputSource());
    Touch touch = {};
    touch.fingerId = 42;
    EXPECT_EQ(0, GetTouchCount());
    EXPECT_FALSE(GetTouchRecord(0, touch));
    // With no source the record is left as passed in, so 42 survives the refused call.
    EXPECT_EQ(42, touch.fingerId);
    EXPECT_EQ(0, GetPublishedTouchCountExcludingEnded());
    std::vector<core::string> names(2);
    GetJoystickNames(names);
    // A two-element list comes back empty, so the call replaces the caller's contents rather than
    // appending.
    EXPECT_TRUE(names.empty());
}

TEST_F(TouchInputTest, RecordsOutsideThePublishedTableAreRefused)
{
    m_Table.touches.push_back(MakePublishedTouch(kTouchPhaseBegan, kTouchTypeDirect));
    m_Table.touches[0].fingerId = 3;

    Touch touch = {};
    ASSERT_TRUE(GetTouchRecord(0, touch));
    EXPECT_EQ(3, touch.fingerId);
    touch.fingerId = 9;
    EXPECT_FALSE(GetTouchRecord(1, touch));
    EXPECT_FALSE(GetTouchRecord(-1, touch));
    // Neither refused index may write the record, so the 9 set before them must remain.
    EXPECT_EQ(9, touch.fingerId);
}

TEST_F(TouchInputTest, LiveCountLeavesOutEndedCancelledAndIndirectTouches)
{
    const struct
    {
        int phase;
        int type;
        bool live;
    } cases[] = {
        {kTouchPhaseBegan, kTouchTypeDirect, true},
        {kTouchPhaseMoved, kTouchTypeStylus, true},
        {kTouchPhaseStationary, kTouchTypeDirect, true},
        {kTouchPhaseEnded, kTouchTypeDirect, false},
        {kTouchPhaseCanceled, kTouchTypeDirect, false},
        {kTouchPhaseMoved, kTouchTypeIndirect, false},
    };
    int expected = 0;
    for (const auto& c : cases)
    {
        m_Table.touches.push_back(MakePublishedTouch(c.phase, c.type));
        // Running total of live cases; after the six pushes it reaches 3 while GetTouchCount still
        // counts all 6.
        expected += c.live ? 1 : 0;
        EXPECT_EQ(expected, GetPublishedTouchCountExcludingEnded()) << "phase " << c.phase << " type " << c.type;
    }
    EXPECT_EQ(6, GetTouchCount());
}

TEST_F(TouchInputTest, ControllerNamesReplaceTheListAndAreCut)
{
    m_Table.controllers.push_back("Pad");
    m_Table.controllers.push_back(core::string(std::string(200, 'x')));
    std::vector<core::string> names;
    names.push_back("stale");
    GetJoystickNames(names);
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ("Pad", names[0]);
    // The 200-character name is expected back as its first 127 characters.
    EXPECT_EQ(core::string(std::string(127, 'x')), names[1]);
}

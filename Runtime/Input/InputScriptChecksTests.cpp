/*
 * Table-driven tests of the script argument checks. Each case pairs an input with whether it
 * passes and, on failure, the exact error text; accepted calls must leave the error empty. The
 * ranges are probed at both ends and at the int extremes.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/Input/InputScriptChecks.h"

TEST(InputScriptChecksTest, KeyCodes)
{
    const struct
    {
        int key;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {323, true}, {669, true}, {670, false}, {-1, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& c : cases)
    {
        core::string error;
        EXPECT_EQ(c.accepted, CheckScriptKeyCode(c.key, error)) << "key " << c.key;
        EXPECT_EQ(c.accepted ? "" : "Invalid KeyCode enum.", error) << "key " << c.key;
    }
}

TEST(InputScriptChecksTest, MouseButtons)
{
    const struct
    {
        int button;
        bool accepted;
        KeyCode key;
    } cases[] = {{0, true, 323}, {6, true, 329}, {7, false, 0}, {-1, false, 0}, {INT_MAX, false, 0}};
    for (const auto& c : cases)
    {
        core::string error;
        KeyCode key = 0;
        EXPECT_EQ(c.accepted, CheckScriptMouseButton(c.button, key, error)) << "button " << c.button;
        EXPECT_EQ(c.key, key) << "button " << c.button;
        EXPECT_EQ(c.accepted ? "" : "Invalid mouse button index.", error) << "button " << c.button;
    }
}

TEST(InputScriptChecksTest, KeyNames)
{
    core::string error;
    KeyCode key = 0;
    // Names match byte for byte, so "left ctrl" gives 306 while "Left Ctrl" below fails.
    EXPECT_TRUE(CheckScriptKeyName("left ctrl", key, error));
    EXPECT_EQ(306, key);
    EXPECT_TRUE(error.empty());
    // Joystick 2's first button is 330 + 2 * 20 + 0 = 370.
    EXPECT_TRUE(CheckScriptKeyName("joystick 2 button 0", key, error));
    EXPECT_EQ(370, key);

    const struct
    {
        const char* name;
        const char* message;
    } unknown[] = {
        {"Left Ctrl", "Input Key named: Left Ctrl is unknown"},
        {"", "Input Key named:  is unknown"},
        {"joystick 17 button 0", "Input Key named: joystick 17 button 0 is unknown"},
        // Outside text lands in the message as it is, never read as a format.
        {"%s%n%d", "Input Key named: %s%n%d is unknown"},
    };
    // Each failure must also reset key to 0, although the previous call left 370 in it.
    for (const auto& c : unknown)
    {
        EXPECT_FALSE(CheckScriptKeyName(c.name, key, error)) << c.name;
        EXPECT_EQ(0, key);
        EXPECT_EQ(c.message, error);
    }
}

TEST(InputScriptChecksTest, TouchIndices)
{
    core::string error;
    EXPECT_TRUE(CheckScriptTouchIndex(0, 2, error));
    EXPECT_TRUE(CheckScriptTouchIndex(1, 2, error));
    EXPECT_TRUE(error.empty());
    for (int index : {2, -1, INT_MIN})
    {
        EXPECT_FALSE(CheckScriptTouchIndex(index, 2, error)) << index;
        EXPECT_EQ("Index out of bounds.", error);
    }
    // With no touches, every index, even 0, is out of bounds.
    EXPECT_FALSE(CheckScriptTouchIndex(0, 0, error));
}

/*
 * Tests the key-name table in both directions, its gaps and refusals, joystick button naming, and
 * the joystick-name registry. The registry test installs a touch-input shell whose two controllers
 * become the platform's joysticks, so registered names are numbered after them.
 */
#include <gtest/gtest.h>

#include "Runtime/Input/KeyNames.h"
#include "Runtime/Input/TouchInput.h"

TEST(KeyNames, NamesAndNumbersConvertBothWays)
{
    struct Case
    {
        const char* name;
        KeyCode key;
    };
    // The cases sit at the edges of each range: the printable characters, world keys, keypad,
    // function keys, mouse buttons and joystick buttons.
    const Case cases[] = {
        {"backspace", 8}, {"return", 13}, {"escape", 27}, {"space", 32}, {"!", 33}, {"\"", 34},
        {"0", 48}, {"@", 64}, {"[", 91}, {"\\", 92}, {"`", 96}, {"a", 97}, {"z", 122}, {"delete", 127},
        {"world 0", 160}, {"world 95", 255}, {"[0]", 256}, {"[9]", 265}, {"[.]", 266}, {"[+]", 270},
        {"enter", 271}, {"page down", 281}, {"f1", 282}, {"f15", 296}, {"numlock", 300}, {"left ctrl", 306},
        {"undo", 322}, {"mouse 0", 323}, {"mouse 6", 329}, {"joystick button 0", 330},
        {"joystick button 19", 349}, {"joystick 1 button 0", 350}, {"joystick 16 button 19", 669},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.key, KeyNameToCode(c.name)) << c.name;
        EXPECT_EQ(core::string(c.name), KeyCodeToName(c.key)) << c.key;
    }
}

TEST(KeyNames, GapsUnknownNamesAndNumbersOutsideTheTableGiveNothing)
{
    // 37, 65 to 90 and 297 to 299 are unnamed keys inside the table; -1, 670 and 100000 lie
    // outside it.
    for (KeyCode key : {0, 7, 10, 37, 65, 90, 123, 128, 159, 297, 299, -1, 670, 100000})
        EXPECT_EQ(core::string(), KeyCodeToName(key)) << key;
    // Matching is exact, so capitals, a trailing space, or a joystick or mouse number past the
    // table all give 0.
    for (const char* name : {"", "Left Ctrl", "LEFT CTRL", "A", "joystick 17 button 0", "mouse 7", "left ctrl "})
        EXPECT_EQ(0, KeyNameToCode(name)) << name;
}

TEST(KeyNames, JoystickButtons)
{
    EXPECT_EQ(core::string("joystick button 3"), JoystickButtonName(0, 3));
    EXPECT_EQ(core::string("joystick 2 button 0"), JoystickButtonName(2, 0));
    EXPECT_EQ(333, JoystickButtonKeyCode(0, 3));
    EXPECT_EQ(370, JoystickButtonKeyCode(2, 0));
    // Joystick 17 and button 20 lie past the 16 numbered joysticks and 20 buttons, so their names
    // are not in the table.
    EXPECT_EQ(0, JoystickButtonKeyCode(17, 0));
    EXPECT_EQ(0, JoystickButtonKeyCode(1, 20));
}

namespace
{
// A shell with two controllers and no touches.
class KeyNamesTestShell : public TouchInputSource
{
public:
    int GetTouchCount() override { return 0; }
    bool GetTouchRecord(int, Touch&) override { return false; }
    void GetControllerNames(std::vector<core::string>& names) override
    {
        names.push_back("Platform Pad");
        // A 200-character name; the test below expects it back as 127 characters.
        names.push_back(core::string().append(200, 'x'));
    }
};
}

TEST(JoystickNames, RegisteredJoysticksAreNumberedAfterThePlatformsAndKeepTheirPlaces)
{
    KeyNamesTestShell shell;
    // Installed first, so the registry's refresh sees two platform joysticks.
    SetTouchInputSource(&shell);

    EXPECT_EQ(-1, RegisterJoystickName(nullptr));
    EXPECT_EQ(-1, FindJoystickName("First"));
    // The two platform joysticks come first, so "First" is 2 and "Second" is 3; registering a name
    // again answers its earlier index.
    EXPECT_EQ(2, RegisterJoystickName("First"));
    EXPECT_EQ(3, RegisterJoystickName("Second"));
    EXPECT_EQ(2, RegisterJoystickName("First"));
    EXPECT_EQ(3, FindJoystickName("Second"));

    std::vector<core::string> platform;
    GetPlatformJoystickNames(platform);
    ASSERT_EQ(2u, platform.size());
    EXPECT_EQ(core::string("Platform Pad"), platform[0]);
    EXPECT_EQ(127u, platform[1].size());

    // Disconnecting blanks the name in the list but keeps its slot, so "Second" stays at position
    // 1.
    SetJoystickNameConnected("First", false);
    std::vector<core::string> names;
    GetRegisteredJoystickNames(names);
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(core::string(), names[0]);
    EXPECT_EQ(core::string("Second"), names[1]);

    // Reset so that later tests do not reach this destroyed shell.
    SetTouchInputSource(nullptr);
}

/*
 * Exercises the text input with gtest: conversion tables, range clamping onto whole code points,
 * delegate-gated editing through key events delivered by ShellApplication, and the order of focus
 * changes and keyboard notices. The fixture resets the shared application key handler and the main
 * screen around each test, because both are process-wide and the keyboard frames are derived from
 * the screen. A recording delegate and a notification recorder capture what the input asked and
 * posted, so the tests can compare exact sequences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellTextInput.h"

namespace
{
// Refuses any replacement containing "x"; records what it was asked.
class RecordingTextInputDelegate : public ShellTextInputDelegate
{
public:
    bool ShouldChangeText(ShellTextInput&, const ShellTextRange& range, const std::string& replacement) override
    {
        // Recorded as "location+length:replacement" with the range the input passed after
        // clamping, so "2+2:" is a two-unit deletion.
        asked.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + ":" + replacement);
        return replacement.find('x') == std::string::npos;
    }
    void TextDidChange(ShellTextInput&) override { ++changes; }
    bool ShouldReturn(ShellTextInput&) override { ++returns; return true; }
    // allowBegin lets a test refuse focus to a multi-line view.
    bool ShouldBeginEditing(ShellTextInput&) override { return allowBegin; }

    std::vector<std::string> asked;
    int changes = 0;
    int returns = 0;
    bool allowBegin = true;
};

class KeyboardNoticeRecorder
{
public:
    KeyboardNoticeRecorder()
    {
        // Observes all four names under the key this. Every notice except the field one is read as
        // ShellKeyboardFrames, since the field notice carries the field itself.
        for (const char* name : {kShellKeyboardDidShow, kShellKeyboardWillHide, kShellKeyboardDidChangeFrame, kShellTextFieldDidEndEditing})
        {
            ShellNotificationCenter::Default().AddObserver(this, name, [this](const std::string& notice, void* object)
            {
                names.push_back(notice);
                if (notice != kShellTextFieldDidEndEditing)
                    endFrames.push_back(static_cast<ShellKeyboardFrames*>(object)->endFrame);
            });
        }
    }
    // Removing by key keeps the center from calling a destroyed recorder.
    ~KeyboardNoticeRecorder() { ShellNotificationCenter::Default().RemoveObserver(this); }

    std::vector<std::string> names;
    std::vector<ShellInputRect> endFrames;
};

ShellKeyEvent TextInputTextKey(const std::string& text)
{
    ShellKeyEvent event;
    event.key = ShellKeyEvent::kText;
    event.text = text;
    return event;
}

ShellKeyEvent TextInputSpecialKey(ShellKeyEvent::Key key)
{
    ShellKeyEvent event;
    event.key = key;
    return event;
}

class ShellTextInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A portrait 320 x 480 screen puts the keyboard at height 216 with its top at 264.
        ShellApplication::Shared().SetKeyEventHandler(nullptr);
        ShellScreen::Main().SetBounds(320, 480);
    }
    void TearDown() override
    {
        ShellApplication::Shared().SetKeyEventHandler(nullptr);
        // Puts back the main screen's default of 1280 x 720 points.
        ShellScreen::Main().SetBounds(1280, 720);
    }
};
}

TEST(ShellTextInputUtf, ConversionRoundTripsAndReplacesMalformedBytes)
{
    struct Case { const char* utf8; std::u16string utf16; const char* back; };
    // Each case gives the UTF-8 input, the expected UTF-16 and the UTF-8 after a round trip;
    // malformed input returns as the three-byte form of U+FFFD.
    const Case cases[] =
    {
        {"abc", u"abc", "abc"},
        {"\xC3\xA9", u"\u00E9", "\xC3\xA9"},
        {"\xE2\x9D\xA4", u"\u2764", "\xE2\x9D\xA4"},
        {"\xF0\x9F\x8C\x80", u"\U0001F300", "\xF0\x9F\x8C\x80"},
        {"\xFF" "a", u"\uFFFD" "a", "\xEF\xBF\xBD" "a"},        // never a lead byte
        {"\xC3", u"\uFFFD", "\xEF\xBF\xBD"},                      // cut short at the end
        {"\xE2\x9D" "a", u"\uFFFD" "a", "\xEF\xBF\xBD" "a"},      // cut short before a letter
        {"\xC0\x80", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong lead refused
        {"\xE0\x80\x80", u"\uFFFD", "\xEF\xBF\xBD"},              // overlong three bytes
        {"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},              // a surrogate in UTF-8
        {"\xF4\x90\x80\x80", u"\uFFFD", "\xEF\xBF\xBD"},          // past U+10FFFF
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.utf16, ShellUtf8ToUtf16(c.utf8)) << c.utf8;
        EXPECT_EQ(std::string(c.back), ShellUtf16ToUtf8(ShellUtf8ToUtf16(c.utf8))) << c.utf8;
    }
    // A lone high surrogate followed by a letter is not joined with it; only the surrogate is
    // replaced.
    EXPECT_EQ("\xEF\xBF\xBD" "a", ShellUtf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"));
}

TEST_F(ShellTextInputTest, SelectionIsClampedIntoTheText)
{
    ShellTextInput input(ShellTextInput::kSingleLine);
    input.SetText("hello");
    EXPECT_EQ(5u, input.GetSelectedRange().location);   // caret at the end

    struct Case { size_t location, length, wantLocation, wantLength; };
    // Traced: {3,100} ends at 3 + 2 = 5; {99,3} clamps the start to 5 with length 0; size_t(-1)
    // for both lands on a caret at 5 without overflow.
    const Case cases[] = { {1, 2, 1, 2}, {3, 100, 3, 2}, {99, 3, 5, 0}, {size_t(-1), size_t(-1), 5, 0}, {0, 5, 0, 5} };
    for (const Case& c : cases)
    {
        input.SetSelectedRange(c.location, c.length);
        EXPECT_EQ(c.wantLocation, input.GetSelectedRange().location) << c.location << "," << c.length;
        EXPECT_EQ(c.wantLength, input.GetSelectedRange().length) << c.location << "," << c.length;
    }
}

TEST_F(ShellTextInputTest, RangesNeverCutASurrogatePair)
{
    ShellTextInput input(ShellTextInput::kSingleLine);
    input.SetText("a\xF0\x9F\x98\x80" "b");   // units: a, high, low, b

    struct Case { size_t location, length, wantLocation, wantLength; };
    // Units are a, high, low, b: a caret at 2 moves back to 1; {1,1} moves its end from 2 to 3;
    // {0,2} grows to 0+3; {3,1} covers only b and stays.
    const Case cases[] = { {2, 0, 1, 0}, {2, 1, 1, 2}, {1, 1, 1, 2}, {0, 2, 0, 3}, {3, 1, 3, 1} };
    for (const Case& c : cases)
    {
        input.SetSelectedRange(c.location, c.length);
        EXPECT_EQ(c.wantLocation, input.GetSelectedRange().location) << c.location << "," << c.length;
        EXPECT_EQ(c.wantLength, input.GetSelectedRange().length) << c.location << "," << c.length;
    }

    // A caret put inside the pair by a script: typing goes before the pair.
    input.SetSelectedRange(2, 0);
    // The caret clamped to 1 takes the x, so the units become a, x, high, low, b.
    input.ReplaceText(input.GetSelectedRange(), "x");
    EXPECT_EQ("ax\xF0\x9F\x98\x80" "b", input.GetText());
    // A range over half the pair replaces all of it.
    ShellTextRange half;
    half.location = 3;
    half.length = 1;
    // Location 3 now lies between the pair's halves, so the range widens to 2+2 and both halves
    // are replaced.
    EXPECT_TRUE(input.ReplaceText(half, "y"));
    EXPECT_EQ("axyb", input.GetText());
}

TEST_F(ShellTextInputTest, KeyEventsEditThroughTheDelegate)
{
    ShellTextInput input(ShellTextInput::kSingleLine);
    RecordingTextInputDelegate delegate;
    input.SetDelegate(&delegate);
    input.SetText("ab\xF0\x9F\x98\x80");   // a, b, one supplementary code point
    // Focus installs the input's handler, so DeliverKeyEvent below reaches HandleKeyEvent.
    ASSERT_TRUE(input.BecomeFirstResponder());
    ShellApplication& application = ShellApplication::Shared();

    // SetText left the caret at 4; the pair before it is deleted as 2+2.
    application.DeliverKeyEvent(TextInputSpecialKey(ShellKeyEvent::kBackspace));   // the whole pair goes
    EXPECT_EQ("ab", input.GetText());
    input.SetSelectedRange(0, 1);
    application.DeliverKeyEvent(TextInputTextKey("Z"));                            // replaces the selection
    EXPECT_EQ("Zb", input.GetText());
    EXPECT_EQ(1u, input.GetSelectedRange().location);
    // The delegate refuses anything containing x, so the text and the caret at 1 stay, though the
    // request is still recorded.
    application.DeliverKeyEvent(TextInputTextKey("x!"));                           // refused: nothing changes
    EXPECT_EQ("Zb", input.GetText());
    EXPECT_EQ(1u, input.GetSelectedRange().location);
    application.DeliverKeyEvent(TextInputSpecialKey(ShellKeyEvent::kEscape));
    // Return in a single-line field only calls ShouldReturn, and escape does nothing, so neither
    // adds to asked.
    application.DeliverKeyEvent(TextInputSpecialKey(ShellKeyEvent::kReturn));
    EXPECT_EQ("Zb", input.GetText());
    EXPECT_EQ(1, delegate.returns);
    input.SetSelectedRange(0, 0);
    application.DeliverKeyEvent(TextInputSpecialKey(ShellKeyEvent::kBackspace));   // nothing before the caret
    // Three requests and two accepted; the caret at 0 deleted nothing and asked no one.
    EXPECT_EQ((std::vector<std::string>{"2+2:", "0+1:Z", "1+0:x!"}), delegate.asked);
    EXPECT_EQ(2, delegate.changes);
    input.ResignFirstResponder();
}

TEST_F(ShellTextInputTest, ReturnInAMultiLineViewAddsALineBreak)
{
    ShellTextInput view(ShellTextInput::kMultiLine);
    RecordingTextInputDelegate delegate;
    view.SetDelegate(&delegate);
    view.SetText("a");
    // Called directly, without focus; a multi-line view inserts the break through the delegate, so
    // returns stays 0.
    view.HandleKeyEvent(TextInputSpecialKey(ShellKeyEvent::kReturn));
    view.HandleKeyEvent(TextInputTextKey("b"));
    EXPECT_EQ("a\nb", view.GetText());
    EXPECT_EQ(0, delegate.returns);
}

TEST_F(ShellTextInputTest, FocusInstallsTheKeyHandlerAndGivesTheOldOneBack)
{
    std::vector<std::string> heardByApplication;
    // Installed before any input has focus, so the first BecomeFirstResponder saves it as the
    // handler to give back.
    ShellApplication::Shared().SetKeyEventHandler([&](const ShellKeyEvent& event) { heardByApplication.push_back(event.text); });
    KeyboardNoticeRecorder notices;

    {
        ShellTextInput field(ShellTextInput::kSingleLine);
        ShellTextInput view(ShellTextInput::kMultiLine);
        ASSERT_TRUE(field.BecomeFirstResponder());
        EXPECT_EQ((std::vector<std::string>{kShellKeyboardDidChangeFrame, kShellKeyboardDidShow}), notices.names);
        // The end frame's top is 480 - 216 = 264, and it spans the full screen width.
        EXPECT_DOUBLE_EQ(480.0 - 216.0, notices.endFrames.back().y);
        EXPECT_DOUBLE_EQ(320.0, notices.endFrames.back().width);

        // The focus moves: the keyboard stays up, the field ends editing.
        notices.names.clear();
        // The field's DidEndEditing comes before the view's frame notices.
        ASSERT_TRUE(view.BecomeFirstResponder());
        EXPECT_FALSE(field.IsFirstResponder());
        EXPECT_EQ((std::vector<std::string>{kShellTextFieldDidEndEditing, kShellKeyboardDidChangeFrame, kShellKeyboardDidShow}), notices.names);
        // Key events now reach the view only.
        ShellApplication::Shared().DeliverKeyEvent(TextInputTextKey("q"));
        EXPECT_EQ("q", view.GetText());
        EXPECT_EQ("", field.GetText());
        notices.names.clear();
        // The view dies with the focus: the application's handler is back.
    }
    // Leaving the block destroys view first. Its destructor resigns and posts WillHide, then
    // DidChangeFrame, with no field notice since it is multi-line. The field, destroyed after it,
    // is not first responder and posts nothing.
    EXPECT_EQ((std::vector<std::string>{kShellKeyboardWillHide, kShellKeyboardDidChangeFrame}), notices.names);
    // The end frame lies below the screen, its top at the screen height of 480.
    EXPECT_DOUBLE_EQ(480.0, notices.endFrames.back().y);
    ShellApplication::Shared().DeliverKeyEvent(TextInputTextKey("after"));
    // The handler saved when the field took focus is back, not the field's.
    EXPECT_EQ((std::vector<std::string>{"after"}), heardByApplication);
}

TEST_F(ShellTextInputTest, ResigningTellsObserversAfterTheFocusIsGone)
{
    ShellTextInput field(ShellTextInput::kSingleLine);
    bool focusedWhenToldOfHide = true;
    // Keyed by the test object, so it can be removed by that key afterwards.
    ShellNotificationCenter::Default().AddObserver(this, kShellKeyboardWillHide, [&](const std::string&, void*)
        { focusedWhenToldOfHide = field.IsFirstResponder(); });
    field.BecomeFirstResponder();
    field.ResignFirstResponder();
    // No longer first responder, so nothing is posted.
    field.ResignFirstResponder();   // a second resign tells nothing
    ShellNotificationCenter::Default().RemoveObserver(this);
    EXPECT_FALSE(focusedWhenToldOfHide);
    // Resigning put back the null handler SetUp installed, and the delivery is expected to come
    // back unhandled.
    EXPECT_FALSE(ShellApplication::Shared().DeliverKeyEvent(TextInputTextKey("lost")));
}

TEST_F(ShellTextInputTest, AMultiLineViewTheDelegateRefusesNeverTakesTheFocus)
{
    ShellTextInput view(ShellTextInput::kMultiLine);
    RecordingTextInputDelegate delegate;
    delegate.allowBegin = false;
    view.SetDelegate(&delegate);
    // The delegate refuses, so no handler is installed and the null one from SetUp stays.
    EXPECT_FALSE(view.BecomeFirstResponder());
    EXPECT_FALSE(view.IsFirstResponder());
    EXPECT_FALSE(ShellApplication::Shared().DeliverKeyEvent(TextInputTextKey("a")));
}

TEST_F(ShellTextInputTest, TheSimulatedKeyboardIsLowerOnALandscapeScreen)
{
    // A width greater than the height counts as landscape: height 162, top at 320 - 162 = 158,
    // full width 480.
    ShellScreen::Main().SetBounds(480, 320);
    const ShellInputRect frame = GetSimulatedKeyboardFrame();
    EXPECT_DOUBLE_EQ(162.0, frame.height);
    EXPECT_DOUBLE_EQ(320.0 - 162.0, frame.y);
    EXPECT_DOUBLE_EQ(480.0, frame.width);
}

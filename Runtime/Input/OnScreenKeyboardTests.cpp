/*
 * Tests the keyboard forwarding against a shell that logs each call as a short string and keeps
 * flags the test can set. One test runs with no shell and shows that the record is still filled
 * and every query is empty. The others install the fixture's shell and compare the logged calls in
 * order. The fixture clears the installed shell on tear-down, so the global pointer does not
 * outlive the fixture's member.
 */
#include "Runtime/Input/OnScreenKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The shell's keyboard as a log of calls and a few states.
class RecordingKeyboardShell : public OnScreenKeyboardShell
{
public:
    void ShowKeyboardWithParams(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
        const char* placeholder) override
    {
        // Flags appear only when true, and text and placeholder are quoted. So "params 2 multiline
        // alert '' ''" shows that null text and a null placeholder arrived as empty strings.
        calls.push_back("params " + std::to_string(keyboardType) + (autocorrection ? " autocorrect" : "") + (multiline ? " multiline" : "") +
            (secure ? " secure" : "") + (alert ? " alert" : "") + " '" + text + "' '" + placeholder + "'");
        // Configuring creates the keyboard, which KeyboardCanGetSelection and KeyboardIsActive
        // both require.
        exists = true;
    }
    void RequestKeyboardShow() override { calls.push_back("show later"); }
    void ShowKeyboard() override { calls.push_back("show now"); active = true; }
    void KeyboardTextInputLostFocus() override { calls.push_back("lose focus"); active = false; }
    void SetKeyboardText(const char* value) override { text = value; }
    core::string GetKeyboardText() override { return core::string(text.c_str()); }
    bool IsKeyboardActive() override { return active; }
    bool IsKeyboardDone() override { return done; }
    bool WasKeyboardCanceled() override { return canceled; }
    void SetKeyboardInputHidden(bool hidden) override { calls.push_back(hidden ? "hide input" : "show input"); }
    bool KeyboardExists() override { return exists; }
    // Fixed answers let the test tell a forwarded selection apart from the 0, 0 default.
    void GetKeyboardSelection(int32_t& start, int32_t& length) override { start = 2; length = 3; }

    std::vector<std::string> calls;
    std::string text;
    bool exists = false, active = false, done = false, canceled = false;
};

class OnScreenKeyboardTest : public ::testing::Test
{
protected:
    // Clears the global pointer before m_Shell is destroyed.
    void TearDown() override { SetOnScreenKeyboardShell(nullptr); }
    RecordingKeyboardShell m_Shell;
};
}

TEST_F(OnScreenKeyboardTest, WithoutAShellQueriesAreEmptyAndOpeningOnlyFillsTheRecord)
{
    KeyboardRecord record;
    // With no shell, KeyboardOpen still fills and answers the record.
    EXPECT_EQ(&record, KeyboardOpen(&record, "text", 4, true, false, true, false, "hint"));
    EXPECT_EQ(4, record.keyboardType);
    EXPECT_EQ(core::string("hint"), record.placeholder);
    EXPECT_TRUE(record.autocorrection && record.secure && !record.multiline && !record.alert);

    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardWasCanceled());
    EXPECT_FALSE(KeyboardCanGetSelection());
    EXPECT_TRUE(KeyboardGetText().empty());
    // Starting at 9 shows that KeyboardGetSelection writes the zeros itself rather than leaving
    // the outputs alone.
    int32_t start = 9, length = 9;
    KeyboardGetSelection(start, length);
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, length);
    KeyboardSetText("ignored");
    KeyboardSetActive(true);
    KeyboardLoseFocus();
    KeyboardDestroyRecord(&record);
    // Destroying a record empties its placeholder.
    EXPECT_TRUE(record.placeholder.empty());
}

// Opening from a script configures the keyboard and leaves the showing to
// the shell's next repaint; setting it active shows it at once.
TEST_F(OnScreenKeyboardTest, OpeningDefersTheShowAndTheOtherCallsReachTheShell)
{
    SetOnScreenKeyboardShell(&m_Shell);
    KeyboardRecord record;
    KeyboardOpen(&record, nullptr, 2, false, true, false, true, nullptr);
    // Only the configuration and the deferred show are logged: the keyboard now exists but is not
    // active until shown.
    EXPECT_EQ((std::vector<std::string>{ "params 2 multiline alert '' ''", "show later" }), m_Shell.calls);
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_TRUE(KeyboardCanGetSelection());

    // The log is cleared so the next check sees only the calls below, in order.
    m_Shell.calls.clear();
    KeyboardSetActive(true);
    EXPECT_TRUE(KeyboardIsActive());
    // Setting and getting the text are not logged; the text round-trips through the shell's text
    // field.
    KeyboardSetText("typed");
    EXPECT_EQ(core::string("typed"), KeyboardGetText());
    KeyboardSetInputHidden(true);
    int32_t start = 0, length = 0;
    KeyboardGetSelection(start, length);
    EXPECT_EQ(2, start);
    EXPECT_EQ(3, length);
    KeyboardSetActive(false);
    // The last entry shows that KeyboardSetActive(false) takes the focus away directly.
    EXPECT_EQ((std::vector<std::string>{ "show now", "hide input", "lose focus" }), m_Shell.calls);

    m_Shell.done = true;
    m_Shell.canceled = true;
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_TRUE(KeyboardWasCanceled());
}

TEST_F(OnScreenKeyboardTest, LosingFocusReachesOnlyAnActiveKeyboard)
{
    SetOnScreenKeyboardShell(&m_Shell);
    // No call reaches the shell while the keyboard is missing or inactive; only the third call,
    // with both set, logs a lose focus.
    KeyboardLoseFocus();
    m_Shell.exists = true;
    KeyboardLoseFocus();
    EXPECT_TRUE(m_Shell.calls.empty());
    m_Shell.active = true;
    KeyboardLoseFocus();
    EXPECT_EQ((std::vector<std::string>{ "lose focus" }), m_Shell.calls);
}

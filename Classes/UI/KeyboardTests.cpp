/*
 * Exercises the on-screen keyboard through the engine entry points, the delegate's members, and
 * the shell's simulated key events and keyboard notifications. Each fixture test starts with no
 * instance, no key handler, a 320 by 480 main screen and a fake host that hands out a 320 by 480
 * rendering view, a chosen density and a log of touch-mode calls. Several tests reopen the
 * keyboard through Open, in a loop or in turn; they rely on the instance being kept across
 * requests, so one reference stays valid while each new request resets status and text. Log
 * captures count asserts and warnings by type and message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Classes/UI/Keyboard.h"
#include "Classes/UI/KeyboardFilter.h"
#include "Classes/UI/KeyboardHost.h"
#include "Platform/Shell/ShellApplication.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellScreen.h"
#include "Platform/Shell/ShellView.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Records every touch-mode call in order, so tests can check which views were kept from the engine
// and with which mode; the view matches the screen bounds set in SetUp.
class FakeKeyboardHost : public KeyboardHost
{
public:
    ShellView* GetRenderingView() override { return &view; }
    float GetScreenDpi() override { return dpi; }
    void SetViewTouchMode(const void* target, int mode) override { touchModes.push_back(std::make_pair(target, mode)); }

    ShellView view{320, 480};
    float dpi = 163.0f;
    std::vector<std::pair<const void*, int>> touchModes;
};

// Goes through the shell application, so the text reaches whichever input the keyboard installed
// as key handler and passes the filter; with no handler it is dropped.
void KeyboardTypeText(const std::string& text)
{
    ShellKeyEvent event;
    event.key = ShellKeyEvent::kText;
    event.text = text;
    ShellApplication::Shared().DeliverKeyEvent(event);
}

void KeyboardPressKey(ShellKeyEvent::Key key)
{
    ShellKeyEvent event;
    event.key = key;
    ShellApplication::Shared().DeliverKeyEvent(event);
}

// Only the end frame is filled, at x 0 and the screen's width; y is the keyboard's top edge, so y
// 480 on the 480-high screen puts the keyboard just below the view.
void KeyboardPostFrame(const char* name, double y, double height)
{
    ShellKeyboardFrames frames;
    frames.endFrame.x = 0;
    frames.endFrame.y = y;
    frames.endFrame.width = 320;
    frames.endFrame.height = height;
    ShellNotificationCenter::Default().Post(name, &frames);
}

// An empty message counts every entry of the type.
int CountKeyboardLogs(const LogCapture& capture, LogType type, const std::string& message)
{
    int count = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        count += (entry.type == type && (message.empty() || entry.message == message)) ? 1 : 0;
    return count;
}

class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops any instance and pending hide-input request from an earlier test, and clears the
        // key handler so keys reach no stale input.
        KeyboardDelegate::DestroyInstanceForTests();
        ShellApplication::Shared().SetKeyEventHandler(nullptr);
        ShellScreen::Main().SetBounds(320, 480);
        SetKeyboardHost(&host);
    }
    void TearDown() override
    {
        KeyboardDelegate::DestroyInstanceForTests();
        // The host is a fixture member, so the slot must be emptied before the fixture is
        // destroyed, or the next test would see a dangling pointer.
        SetKeyboardHost(nullptr);
        ShellScreen::Main().SetBounds(1280, 720);
    }

    // Opens a keyboard as the engine does and brings it up.
    KeyboardDelegate& Open(int type = 0, bool multiline = false, const char* text = "start")
    {
        // Autocorrection 1, not secure and alert 0 are valid table values, so no warning is
        // logged; ShowKeyboard then brings the chosen input up.
        ShowKeyboardWithParams(type, 1, multiline, false, 0, text, "placeholder");
        ShowKeyboard();
        return KeyboardDelegate::Instance();
    }

    FakeKeyboardHost host;
};
}

TEST(KeyboardFilter, PictographicSequencesAreRefused)
{
    struct Case { const char* text; bool refused; };
    const Case cases[] =
    {
        {"a", false},
        {"plain text, 123!", false},
        {"\xE2\x9D\xA4", true},                   // U+2764
        {"love \xE2\x9D\xA4 you", true},          // one pictograph refuses the whole paste
        {"\xF0\x9F\x8C\x80", true},               // U+1F300
        {"\xF0\x9F\x97\xBF", true},               // U+1F5FF
        {"1\xE2\x83\xA3", true},                  // 1 then the enclosing keycap
        {"#\xE2\x83\xA3", true},
        {"e\xCC\x81", false},                     // e with a combining acute accent
        // Edges of the supplementary-plane range.
        {"\xF0\x9D\x80\x80", true},               // U+1D000
        {"\xF0\x9C\xBF\xBF", false},              // U+1CFFF
        {"\xF0\x9F\xA7\xBF", true},               // U+1F9FF
        {"\xF0\x9F\xA8\x80", false},              // U+1FA00
        // Edges of the basic-plane list: first, last and inside ranges.
        {"\xC2\xA9", true},                       // U+00A9
        {"\xC2\xAA", false},                      // U+00AA
        {"\xC2\xAE", true},                       // U+00AE
        {"\xE2\x86\x93", false},                  // U+2193
        {"\xE2\x86\x94", true},                   // U+2194
        {"\xE2\x86\x99", true},                   // U+2199
        {"\xE2\x86\x9A", false},                  // U+219A
        {"\xE2\x9D\xA3", true},                   // U+2763
        {"\xE2\x9D\xA5", false},                  // U+2765
        {"\xE2\x98\x80", true},                   // U+2600
        {"\xE2\x98\x85", false},                  // U+2605
        {"\xE3\x8A\x97", true},                   // U+3297
        {"\xE3\x8A\x98", false},                  // U+3298
        {"\xE3\x8A\x99", true},                   // U+3299
        {"\xE3\x8A\x9A", false},                  // U+329A
        {"\xC2\xA9\xEF\xB8\x8F", true},           // U+00A9 with a variation selector
    };
    // Each case goes UTF-8 to UTF-16 first, so multi-byte characters arrive as one or two units as
    // the filter sees them.
    for (const Case& c : cases)
        EXPECT_EQ(c.refused, KeyboardTextHasPictograph(ShellUtf8ToUtf16(c.text))) << c.text;

    // A lone high surrogate is not a pictograph.
    const char16_t lone[] = {0xD83C};
    // Called directly: a high surrogate with no unit after it, and an empty sequence, both count
    // as no pictograph.
    EXPECT_FALSE(KeyboardSequenceIsPictograph(lone, 1));
    EXPECT_FALSE(KeyboardSequenceIsPictograph(lone, 0));
}

// The table shows the first end is kept, except that a cancel replaces any end before or after it;
// for example Lost focus then Done stays Lost focus, Done then Cancel becomes Canceled.
TEST_F(KeyboardTest, AnEndIsKeptExceptThatCancelAlwaysWins)
{
    enum End { kDone, kCancel, kLostFocus };
    struct Case { std::vector<End> ends; int status; };
    const Case cases[] =
    {
        {{kDone}, kKeyboardStatusDone},
        {{kCancel}, kKeyboardStatusCanceled},
        {{kLostFocus}, kKeyboardStatusLostFocus},
        {{kCancel, kDone}, kKeyboardStatusCanceled},
        {{kCancel, kLostFocus}, kKeyboardStatusCanceled},
        {{kDone, kLostFocus}, kKeyboardStatusDone},
        {{kLostFocus, kDone}, kKeyboardStatusLostFocus},
        {{kDone, kCancel}, kKeyboardStatusCanceled},
        {{kLostFocus, kCancel}, kKeyboardStatusCanceled},
    };
    for (const Case& c : cases)
    {
        // Each pass opens a new request, which resets the status to visible, so ends from the
        // previous case do not carry over.
        KeyboardDelegate& keyboard = Open();
        for (End end : c.ends)
        {
            if (end == kDone) keyboard.TextInputDone();
            else if (end == kCancel) keyboard.TextInputCancel();
            else KeyboardTextInputLostFocus();
        }
        EXPECT_EQ(c.status, keyboard.GetStatus()) << c.ends.size() << " ends, first " << c.ends[0];
        // Done is any status other than visible, so every end counts, lost focus included.
        EXPECT_TRUE(IsKeyboardDone());
        EXPECT_EQ(c.status == kKeyboardStatusCanceled, WasKeyboardCanceled());
        EXPECT_FALSE(IsKeyboardActive());
        EXPECT_FALSE(keyboard.GetTextField().IsFirstResponder());
    }
}

// Trace: "ab" plus "c" gives "abc"; the heart is refused; "d" with a pictograph is refused whole,
// so no "d" lands; backspace takes "c"; "e" gives "abe".
TEST_F(KeyboardTest, TypingGoesThroughTheFilterAndCancelGivesBackTheInitialText)
{
    Open(0, false, "ab");
    EXPECT_FALSE(IsKeyboardDone());
    KeyboardTypeText("c");
    KeyboardTypeText("\xE2\x9D\xA4");              // refused
    KeyboardTypeText("d\xF0\x9F\x8C\x80");         // refused as a whole
    KeyboardPressKey(ShellKeyEvent::kBackspace);
    KeyboardTypeText("e");
    EXPECT_EQ("abe", GetKeyboardText());

    // After a cancel the keyboard reports the text it was opened with, not what was typed.
    KeyboardDelegate::Instance().TextInputCancel();
    EXPECT_EQ("ab", GetKeyboardText());
    EXPECT_TRUE(WasKeyboardCanceled());
    // Once hidden, keys reach the text no more.
    EXPECT_FALSE(ShellApplication::Shared().DeliverKeyEvent(ShellKeyEvent()));
}

// In a field, return ends the request as done without changing the text; in a multi-line view it
// inserts a line break and the request stays visible and active.
TEST_F(KeyboardTest, ReturnFinishesAFieldAndBreaksALineInAView)
{
    KeyboardDelegate& keyboard = Open();
    KeyboardPressKey(ShellKeyEvent::kReturn);
    EXPECT_EQ(kKeyboardStatusDone, keyboard.GetStatus());
    EXPECT_EQ("start", GetKeyboardText());
    EXPECT_FALSE(IsKeyboardActive());

    Open(0, true, "line");
    // The multi-line view carries its own bar as the input accessory, so Done and Cancel stay
    // reachable when return only breaks lines.
    EXPECT_EQ(&keyboard.GetViewToolbar(), keyboard.GetTextView().GetInputAccessory());
    KeyboardPressKey(ShellKeyEvent::kReturn);
    KeyboardTypeText("two");
    EXPECT_EQ("line\ntwo", GetKeyboardText());
    EXPECT_EQ(kKeyboardStatusVisible, keyboard.GetStatus());
    EXPECT_TRUE(IsKeyboardActive());
}

TEST_F(KeyboardTest, SelectionFromScriptsIsClamped)
{
    // Before any keyboard both outputs are written as 0, even though they started at -1.
    int32_t start = -1, length = -1;
    GetKeyboardSelection(&start, &length);
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, length);

    KeyboardDelegate& keyboard = Open(0, false, "hello");
    GetKeyboardSelection(&start, &length);
    EXPECT_EQ(5, start);        // the caret at the end of the initial text
    EXPECT_EQ(0, length);

    // Start is clamped into 0..5 for "hello" and length into 0..(5 - start). Example: {2, 1000}
    // gives start 2, length 5 - 2 = 3; the extreme pairs check that start plus length does not
    // overflow.
    struct Case { int64_t start, length; int32_t wantStart, wantLength; };
    const Case cases[] =
    {
        {1, 3, 1, 3},
        {-5, 2, 0, 2},
        {2, 1000, 2, 3},
        {3, -1, 3, 0},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 5, 0},
        {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0, 5},
    };
    for (const Case& c : cases)
    {
        keyboard.SetSelection(c.start, c.length);
        GetKeyboardSelection(&start, &length);
        EXPECT_EQ(c.wantStart, start) << c.start << "," << c.length;
        EXPECT_EQ(c.wantLength, length) << c.start << "," << c.length;
    }
    // Null out pointers are skipped without a crash.
    GetKeyboardSelection(nullptr, nullptr);
}

TEST_F(KeyboardTest, OnlySomeKeyboardTypesLetTheInputHide)
{
    // Engine type, platform type, whether the input hides, capitalization.
    struct Case { int engineType; int64_t platformType; bool hides; int64_t capitalization; };
    // Engine types 4, 5 and 6 keep the input shown; type 8 maps to platform type 0; types 3, 7 and
    // 10 turn capitalization off.
    const Case cases[] =
    {
        {0, 0, true, kShellAutocapitalizationSentences},
        {1, 1, true, kShellAutocapitalizationSentences},
        {2, 2, true, kShellAutocapitalizationSentences},
        {3, 3, true, kShellAutocapitalizationNone},
        {4, 4, false, kShellAutocapitalizationSentences},
        {5, 5, false, kShellAutocapitalizationSentences},
        {6, 6, false, kShellAutocapitalizationSentences},
        {7, 7, true, kShellAutocapitalizationNone},
        {8, 0, true, kShellAutocapitalizationSentences},
        {9, 9, true, kShellAutocapitalizationSentences},
        {10, 10, true, kShellAutocapitalizationNone},
    };
    // Asked before any instance exists, the hide-input request is stored and applies to each
    // keyboard opened after it.
    SetKeyboardInputHidden(true);
    for (const Case& c : cases)
    {
        KeyboardDelegate& keyboard = Open(c.engineType);
        ShellTextInput& field = keyboard.GetTextField();
        EXPECT_EQ(c.platformType, field.GetKeyboardType()) << c.engineType;
        EXPECT_EQ(c.capitalization, field.GetAutocapitalizationType()) << c.engineType;
        EXPECT_EQ(c.hides, keyboard.IsInputHidden()) << c.engineType;
        EXPECT_EQ(c.hides, keyboard.GetFieldToolbar().hidden) << c.engineType;
        EXPECT_EQ(c.hides, field.IsHidden()) << c.engineType;
        // A hidden input has no bar, so its return key reads Done to end the request; a shown one
        // keeps the default key.
        EXPECT_EQ(c.hides ? kShellReturnKeyDone : kShellReturnKeyDefault, field.GetReturnKeyType()) << c.engineType;
    }

    // Asked while a keyboard is up, it applies at once.
    KeyboardDelegate& keyboard = Open(0);
    // With a keyboard already up, the setter reshows the bar and resets the return key at once.
    SetKeyboardInputHidden(false);
    EXPECT_FALSE(keyboard.GetFieldToolbar().hidden);
    EXPECT_EQ(kShellReturnKeyDefault, keyboard.GetTextField().GetReturnKeyType());
}

TEST_F(KeyboardTest, TheAreaCoversTheKeyboardAndTheShownBar)
{
    // With the input shown the area reaches 40 above the keyboard, to the bar's top, and the field
    // is 154 narrower than the 320-wide view.
    KeyboardDelegate& keyboard = Open();
    const ShellInputRect keyboardFrame = GetSimulatedKeyboardFrame();
    ShellInputRect area = keyboard.QueryArea();
    EXPECT_DOUBLE_EQ(keyboardFrame.y - 40, area.y);
    EXPECT_DOUBLE_EQ(keyboardFrame.height + 40, area.height);
    EXPECT_DOUBLE_EQ(320, area.width);
    EXPECT_DOUBLE_EQ(320 - 154, keyboard.GetTextField().GetFrame().width);
    EXPECT_TRUE(keyboard.IsEditViewShown());

    // Hiding the input while up shrinks the area back to the keyboard's frame alone.
    SetKeyboardInputHidden(true);
    area = keyboard.QueryArea();
    EXPECT_DOUBLE_EQ(keyboardFrame.y, area.y);
    EXPECT_DOUBLE_EQ(keyboardFrame.height, area.height);

    // After the request ends the area is zero and the edit view leaves the rendering view.
    keyboard.TextInputDone();
    area = keyboard.QueryArea();
    EXPECT_DOUBLE_EQ(0, area.width);
    EXPECT_DOUBLE_EQ(0, area.height);
    EXPECT_FALSE(keyboard.IsEditViewShown());
}

TEST_F(KeyboardTest, AKeyboardFrameAtTheBottomEdgeHidesTheEditView)
{
    // A field: its bar goes, the request ends being active.
    KeyboardDelegate& keyboard = Open();
    ASSERT_FALSE(keyboard.GetFieldToolbar().hidden);
    // A keyboard frame starting at the view's bottom edge hides the field's bar, zeroes the area
    // and ends the field's request.
    KeyboardPostFrame(kShellKeyboardDidChangeFrame, 480, 216);
    EXPECT_TRUE(keyboard.GetFieldToolbar().hidden);
    EXPECT_DOUBLE_EQ(0, keyboard.QueryArea().height);
    EXPECT_FALSE(IsKeyboardActive());

    // A view keeps the focus, so the request stays active. The field still
    // had the focus; handing it over does not end the new request.
    Open(0, true);
    EXPECT_EQ(kKeyboardStatusVisible, keyboard.GetStatus());
    ASSERT_FALSE(keyboard.GetTextView().IsHidden());
    KeyboardPostFrame(kShellKeyboardDidChangeFrame, 500, 216);
    EXPECT_TRUE(keyboard.GetTextView().IsHidden());
    EXPECT_DOUBLE_EQ(0, keyboard.QueryArea().height);
    EXPECT_TRUE(IsKeyboardActive());

    // A frame inside the view places the input again.
    KeyboardPostFrame(kShellKeyboardDidChangeFrame, 300, 180);
    EXPECT_FALSE(keyboard.GetTextView().IsHidden());
    EXPECT_DOUBLE_EQ(300 - 100, keyboard.GetTextView().GetFrame().y);
    EXPECT_DOUBLE_EQ(180, keyboard.QueryArea().y + keyboard.QueryArea().height - 300);
}

TEST_F(KeyboardTest, TheTextViewHeightFollowsTheScreenDensity)
{
    struct Case { float dpi; double height; };
    // 326 dpi gives a 75-high view; 300 and 163 give 100. The view sits right above the simulated
    // keyboard and spans the full width.
    const Case cases[] = { {326.0f, 75.0}, {300.0f, 100.0}, {163.0f, 100.0} };
    for (const Case& c : cases)
    {
        host.dpi = c.dpi;
        KeyboardDelegate& keyboard = Open(0, true);
        const ShellInputRect frame = keyboard.GetTextView().GetFrame();
        EXPECT_DOUBLE_EQ(c.height, frame.height) << c.dpi;
        EXPECT_DOUBLE_EQ(GetSimulatedKeyboardFrame().y - c.height, frame.y) << c.dpi;
        EXPECT_DOUBLE_EQ(320, frame.width) << c.dpi;
    }
}

// Between the two bracket calls a will-hide notice and a bottom-edge frame leave the request
// active and the bar shown; after the bracket the same will-hide ends it.
TEST_F(KeyboardTest, ARotationKeepsTheRequestActive)
{
    KeyboardDelegate& keyboard = Open();
    KeyboardDelegate::StartReorientation();
    EXPECT_TRUE(keyboard.IsRotating());
    KeyboardPostFrame(kShellKeyboardWillHide, 480, 216);
    KeyboardPostFrame(kShellKeyboardDidChangeFrame, 480, 216);
    EXPECT_TRUE(IsKeyboardActive());
    EXPECT_FALSE(keyboard.GetFieldToolbar().hidden);
    KeyboardDelegate::FinishReorientation();
    EXPECT_FALSE(keyboard.IsRotating());
    KeyboardPostFrame(kShellKeyboardWillHide, 480, 216);
    EXPECT_FALSE(IsKeyboardActive());

    // Not active: the bracket leaves the flag alone.
    KeyboardDelegate::StartReorientation();
    EXPECT_FALSE(keyboard.IsRotating());
}

TEST_F(KeyboardTest, APendingKeyboardIsShownOnce)
{
    // With no instance the tick shows nothing and makes none.
    SetKeyboardShowPending();
    ShowPendingKeyboard();
    EXPECT_FALSE(KeyboardExists());

    // Opening without ShowKeyboard makes the request active, but no input takes focus until a tick
    // finds the pending flag.
    ShowKeyboardWithParams(0, 1, false, false, 0, "x", nullptr);
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    EXPECT_TRUE(IsKeyboardActive());
    EXPECT_FALSE(keyboard.GetTextField().IsFirstResponder());   // nothing shown yet

    SetKeyboardShowPending();
    ShowPendingKeyboard();
    EXPECT_TRUE(keyboard.GetTextField().IsFirstResponder());
    keyboard.Hide();
    // The first tick consumed the flag, so a tick without a new SetKeyboardShowPending leaves the
    // keyboard down.
    ShowPendingKeyboard();
    EXPECT_FALSE(keyboard.GetTextField().IsFirstResponder());
}

TEST_F(KeyboardTest, LosingFocusEndsOnlyAShownKeyboard)
{
    KeyboardTextInputLostFocus();
    EXPECT_FALSE(KeyboardExists());

    KeyboardDelegate& keyboard = Open();
    // A lost focus after Done keeps Done; only a request still shown takes the lost-focus status.
    keyboard.TextInputDone();
    KeyboardTextInputLostFocus();
    EXPECT_EQ(kKeyboardStatusDone, keyboard.GetStatus());

    Open();
    KeyboardTextInputLostFocus();
    EXPECT_EQ(kKeyboardStatusLostFocus, keyboard.GetStatus());
    EXPECT_FALSE(keyboard.GetTextField().IsFirstResponder());
}

TEST_F(KeyboardTest, QueriesWithoutAKeyboardMakeNone)
{
    EXPECT_FALSE(IsKeyboardActive());
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_FALSE(WasKeyboardCanceled());
    // None of these calls may make an instance, since scripts may issue them before any keyboard
    // exists.
    ShowKeyboard();
    KeyboardTextInputLostFocus();
    SetKeyboardInputHidden(true);
    KeyboardDelegate::StartReorientation();
    KeyboardDelegate::FinishReorientation();
    EXPECT_FALSE(KeyboardExists());

    // A setter does make the instance; a null text gives an empty string.
    SetKeyboardText(nullptr);
    EXPECT_TRUE(KeyboardExists());
    EXPECT_EQ("", GetKeyboardText());
    SetKeyboardText("set");
    EXPECT_EQ("set", GetKeyboardText());
}

TEST_F(KeyboardTest, ShowingBeforeAnyRequestBringsUpNothing)
{
    // The instance is made at launch; a script may set the keyboard active
    // before it ever opened one.
    KeyboardDelegate::Initialize();
    // Without a first request no input is chosen, so showing, key delivery and a did-show notice
    // all leave it inactive with a zero area.
    ShowKeyboard();
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    EXPECT_FALSE(keyboard.GetTextField().IsFirstResponder());
    EXPECT_FALSE(keyboard.GetTextView().IsFirstResponder());
    EXPECT_FALSE(IsKeyboardActive());
    EXPECT_FALSE(ShellApplication::Shared().DeliverKeyEvent(ShellKeyEvent()));
    KeyboardPostFrame(kShellKeyboardDidShow, 264, 216);
    EXPECT_FALSE(IsKeyboardActive());
    EXPECT_DOUBLE_EQ(0, keyboard.QueryArea().height);
}

TEST_F(KeyboardTest, OneInstanceOnly)
{
    LogCapture capture;
    KeyboardDelegate::Initialize();
    KeyboardDelegate* first = &KeyboardDelegate::Instance();
    // A second Initialize asserts once and keeps the first instance; the stack instance below
    // asserts once too.
    KeyboardDelegate::Initialize();
    EXPECT_EQ(first, &KeyboardDelegate::Instance());
    EXPECT_EQ(1, CountKeyboardLogs(capture, kLogTypeAssert, "[KeyboardDelegate Initialize] called after creating keyboard"));
    {
        KeyboardDelegate second;
    }
    EXPECT_EQ(1, CountKeyboardLogs(capture, kLogTypeAssert, "You can have only one instance of KeyboardDelegate"));

    // Both bars are kept from the engine's touches.
    ASSERT_GE(host.touchModes.size(), 2u);
    // The view's bar is registered before the field's, both with mode 0 so the engine ignores
    // touches on them; the check depends on that order.
    EXPECT_EQ(std::make_pair(static_cast<const void*>(&first->GetViewToolbar()), 0), host.touchModes[0]);
    EXPECT_EQ(std::make_pair(static_cast<const void*>(&first->GetFieldToolbar()), 0), host.touchModes[1]);
}

TEST_F(KeyboardTest, EngineValuesMapThroughTheTablesAndStrayOnesTakeTheDefault)
{
    struct Case { int type, autocorrection, alert; int64_t wantType, wantAutocorrection, wantAppearance; int warnings; };
    // Rows: type 2 and autocorrection 0 with alert 1 give 2, 1, 1; type 8 maps to 0; type 11,
    // alert 7, and type -1 with autocorrection 2 each fall back to the default with one warning
    // per stray value.
    const Case cases[] =
    {
        {2, 0, 1, 2, 1, 1, 0},
        {8, 1, 0, 0, 0, 0, 0},
        {11, 1, 0, 0, 0, 0, 1},
        {-1, 2, 0, 0, 0, 0, 2},
        {0, 1, 7, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        // Only the request is set here; secure entry and the placeholder pass through to the field
        // without showing it.
        ShowKeyboardWithParams(c.type, c.autocorrection, false, true, c.alert, "t", "p");
        ShellTextInput& field = KeyboardDelegate::Instance().GetTextField();
        EXPECT_EQ(c.wantType, field.GetKeyboardType()) << c.type;
        EXPECT_EQ(c.wantAutocorrection, field.GetAutocorrectionType()) << c.autocorrection;
        EXPECT_EQ(c.wantAppearance, field.GetKeyboardAppearance()) << c.alert;
        EXPECT_TRUE(field.IsSecureTextEntry());
        EXPECT_EQ("p", field.GetPlaceholder());
        EXPECT_EQ(c.warnings, CountKeyboardLogs(capture, kLogTypeWarning, "")) << c.type;
    }
}

TEST_F(KeyboardTest, OpeningAgainEndsTheKeyboardInForce)
{
    KeyboardDelegate& keyboard = Open(0, false, "first");
    // The "!" lands in the first field, which keeps it after the second request takes over.
    KeyboardTypeText("!");
    // Reopening ends the first request: the field resigns, the view takes focus, the status starts
    // over at visible and the text becomes the new initial text.
    Open(0, true, "second");
    EXPECT_FALSE(keyboard.GetTextField().IsFirstResponder());
    EXPECT_TRUE(keyboard.GetTextView().IsFirstResponder());
    EXPECT_EQ(kKeyboardStatusVisible, keyboard.GetStatus());
    EXPECT_EQ("second", GetKeyboardText());
    KeyboardTypeText("?");
    EXPECT_EQ("second?", GetKeyboardText());
    EXPECT_EQ("first!", keyboard.GetTextField().GetText());
}

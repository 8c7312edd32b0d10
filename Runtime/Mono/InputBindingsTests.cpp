// Input, Random and Time bindings called from C#.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
// Has no members of its own; each test calls RunCheck from BindingTest with a C# check class and
// method.
class InputBindingsTest : public BindingTest
{
};

// A keyboard that is shown when asked and reports a fixed selection.
class CheckKeyboardShell : public OnScreenKeyboardShell
{
public:
    // Packs the requested options into one string: the type number, a word for each flag that is
    // set, then the placeholder. Type 7 with multiline, alert and "hint" gives "7 multiline alert
    // hint". It also stores the initial text and marks the keyboard as existing.
    void ShowKeyboardWithParams(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* value,
        const char* placeholder) override
    {
        params = std::to_string(keyboardType) + (autocorrection ? " autocorrect" : "") + (multiline ? " multiline" : "") +
            (secure ? " secure" : "") + (alert ? " alert" : "") + " " + placeholder;
        text = value;
        exists = true;
    }
    void RequestKeyboardShow() override { ++showRequests; }
    void ShowKeyboard() override { active = true; }
    void KeyboardTextInputLostFocus() override { active = false; }
    void SetKeyboardText(const char* value) override { text = value; }
    core::string GetKeyboardText() override { return core::string(text.c_str()); }
    bool IsKeyboardActive() override { return active; }
    bool IsKeyboardDone() override { return false; }
    bool WasKeyboardCanceled() override { return false; }
    void SetKeyboardInputHidden(bool hidden) override { inputHidden = hidden; }
    bool KeyboardExists() override { return exists; }
    // A fixed selection of start 2 and length 3 for the C# side to read.
    void GetKeyboardSelection(int32_t& start, int32_t& length) override { start = 2; length = 3; }

    std::string params, text;
    int showRequests = 0;
    bool exists = false, active = false, inputHidden = false;
};
}

TEST_F(InputBindingsTest, KeysButtonsAndTouchIndicesOutsideTheirRangesRaiseTheChecksMessages)
{
    RunCheck("InputChecks", "MisuseRaisesTheInputChecksMessages");
}

TEST_F(InputBindingsTest, RandomRangesAndClocksFromScripts)
{
    RunCheck("InputChecks", "RandomRangesAndTime");
}

TEST_F(InputBindingsTest, AccelerationAndAttitudeAreTheLatestStoredValues)
{
    // Stores a known acceleration and attitude before the check reads them; both are reset
    // afterwards so later tests see defaults.
    AddAccelerationEvent(Vector3f(0.25f, 0.0f, -1.0f), 1.0);
    SetGyroAttitude(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    RunCheck("InputChecks", "SensorsReadTheLatestStoredValues");
    ResetAcceleration();
    SetGyroAttitude(Quaternionf());
}

TEST_F(InputBindingsTest, AKeyboardHolderOpensTheKeyboardAndIsSilentOnceDestroyed)
{
    CheckKeyboardShell shell;
    SetOnScreenKeyboardShell(&shell);
    RunCheck("InputChecks", "KeyboardHoldersReachTheKeyboardUntilDestroyed");
    SetOnScreenKeyboardShell(nullptr);

    EXPECT_EQ("7 multiline alert hint", shell.params);
    EXPECT_EQ(1, shell.showRequests);
    EXPECT_TRUE(shell.inputHidden);
    // "typed" remains and the keyboard stays active, so neither a text write nor deactivation
    // after Destroy reached the shell.
    EXPECT_EQ("typed", shell.text) << "writes after Destroy are ignored";
    EXPECT_TRUE(shell.active) << "so is deactivating";
}

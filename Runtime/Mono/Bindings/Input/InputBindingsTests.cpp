// Input, Random and Time bindings called from C#.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/BindingTestSupport.h"

namespace
{
// An empty fixture, so every test gets BindingTest's setup and its RunCheck entry into the script
// checks.
class InputBindingsTest : public BindingTest
{
};

// A keyboard that is shown when asked and reports a fixed selection.
class CheckKeyboardShell : public OnScreenKeyboardShell
{
public:
    void ShowKeyboardWithParams(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* value,
        const char* placeholder) override
    {
        // Example: type 4 with multiline and secure set and an empty placeholder builds "4" + "
        // multiline" + " secure" + " " + "", which is "4 multiline secure ", the string the tests
        // compare.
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
    // A fixed selection, start 2 and length 3, that the script checks can recognise.
    void GetKeyboardSelection(int32_t& start, int32_t& length) override { start = 2; length = 3; }

    std::string params, text;
    int showRequests = 0;
    bool exists = false, active = false, inputHidden = false;
};

// Two touches; the second has a distinct value in every field, the unread
// pair at bytes 12-19 included.
class CheckTouchSource : public TouchInputSource
{
public:
    int GetTouchCount() override { return 2; }
    bool GetTouchRecord(int index, Touch& touch) override
    {
        // Reset first so that index 0 reads as a default touch and only index 1 carries values.
        touch = Touch();
        if (index == 1)
            touch = {7, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 0.25f, 3, kTouchPhaseStationary, kTouchTypeStylus, 0.5f, 1.0f, 7.5f, 0.125f, 0.75f, 1.25f};
        return true;
    }
    void GetControllerNames(std::vector<core::string>&) override {}
};
}

TEST_F(InputBindingsTest, TouchRecordsCrossAsTheirSixtyEightBytes)
{
    // Runs before this source is installed, so it reads the touches of whatever source is already
    // set.
    RunCheck("KeyboardOpenings", "NoTouchesGiveAnEmptyArray");
    CheckTouchSource source;
    TouchInputSource* previous = GetTouchInputSource();
    SetTouchInputSource(&source);
    RunCheck("KeyboardOpenings", "TouchRecordsReadBackFieldByField");
    // Puts the earlier source back so later tests do not read this stack object after it is gone.
    SetTouchInputSource(previous);
}

// Controller descriptions as the shell writes them, one cut inside a
// two-byte character's reach (126 bytes, whole characters).
class CheckControllerNameSource : public CheckTouchSource
{
public:
    void GetControllerNames(std::vector<core::string>& names) override
    {
        std::string cut = "[basic,wireless] joystick 2 by x";
        // 32 bytes of prefix plus 47 two-byte characters come to the 126 bytes described above.
        for (int i = 0; i < 47; ++i)
            cut += "\xc3\xa9";
        names.assign({ core::string("[extended,wireless] joystick 1 by Test Pad"), core::string(cut.c_str()) });
    }
};

TEST_F(InputBindingsTest, JoystickNamesReachScriptsAsTheShellDescribesThem)
{
    CheckControllerNameSource source;
    TouchInputSource* previous = GetTouchInputSource();
    SetTouchInputSource(&source);
    RunCheck("InputChecks", "JoystickNamesAreTheShellsDescriptions");
    SetTouchInputSource(previous);
}

TEST_F(InputBindingsTest, AKeyboardDestroyedOnTheFinaliserThreadIsReleasedOnTheMainThread)
{
    CheckKeyboardShell shell;
    SetOnScreenKeyboardShell(&shell);
    ScriptingInvocation open(ScriptingHost::ChecksMethod("KeyboardOpenings", "OpenKept"));
    ScriptingObject* keyboard = open.Invoke();
    ASSERT_NE(nullptr, keyboard);
    // Taken before the thread starts so that items already queued do not affect the comparison.
    const size_t pending = GetPendingMainThreadItemCount();
    std::thread finaliser([keyboard]() {
        // The thread attaches to the scripting runtime for its lifetime before it calls into
        // scripts.
        ScriptingAttachThreadScope attach;
        BindingTest::RunCheck("KeyboardOpenings", "DestroyKept", keyboard);
    });
    finaliser.join();
    EXPECT_EQ(pending + 1, GetPendingMainThreadItemCount()) << "the release waits for the main thread";
    RunMainThreadTasks();
    EXPECT_EQ(pending, GetPendingMainThreadItemCount());
    // Clears the shell so later tests do not reach this stack object.
    SetOnScreenKeyboardShell(nullptr);
}

TEST_F(InputBindingsTest, TheFiveFlagOpeningPassesAlertAndPlaceholderEmpty)
{
    CheckKeyboardShell shell;
    SetOnScreenKeyboardShell(&shell);
    RunCheck("KeyboardOpenings", "SecureOpeningAndSupportedPlatforms");
    SetOnScreenKeyboardShell(nullptr);
    EXPECT_EQ("4 multiline secure ", shell.params);
}

TEST_F(InputBindingsTest, KeysButtonsAndTouchIndicesOutsideTheirRangesRaiseTheChecksMessages)
{
    RunCheck("InputChecks", "MisuseRaisesTheInputChecksMessages");
}

TEST_F(InputBindingsTest, RandomRangesAndClocksFromScripts)
{
    RunCheck("InputChecks", "RandomRangesAndTime");
}

TEST_F(InputBindingsTest, TheCompositionModeCrossesAsItsEnumeration)
{
    InputManager* input = NewObject<InputManager>();
    const int32_t inputID = input->GetInstanceID();
    SetManagerInContext(ManagerContext::kInputManager, input);
    // Set to 1 first, so reading 2 afterwards shows that the script's write reached the manager.
    input->SetIMECompositionMode(1);
    RunCheck("InputChecks", "CompositionModeIsTheEnumeration");
    EXPECT_EQ(2, input->GetIMECompositionMode()) << "Off";
    // The manager leaves the context before it is destroyed, so no binding can reach it after
    // that.
    SetManagerInContext(ManagerContext::kInputManager, nullptr);
    // Looked up by its saved instance ID rather than through the pointer it was created with.
    DestroySingleObject(Object::IDToPointer(inputID));
}

TEST_F(InputBindingsTest, AccelerationAndAttitudeAreTheLatestStoredValues)
{
    AddAccelerationEvent(Vector3f(0.25f, 0.0f, -1.0f), 1.0);
    SetGyroAttitude(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    RunCheck("InputChecks", "SensorsReadTheLatestStoredValues");
    // Both sensors are reset so later tests start from stored defaults.
    ResetAcceleration();
    SetGyroAttitude(Quaternionf());
}

TEST_F(InputBindingsTest, AKeyboardHolderOpensTheKeyboardAndIsSilentOnceDestroyed)
{
    CheckKeyboardShell shell;
    SetOnScreenKeyboardShell(&shell);
    RunCheck("InputChecks", "KeyboardHoldersReachTheKeyboardUntilDestroyed");
    SetOnScreenKeyboardShell(nullptr);

    // As in the five-flag example, the empty trailing placeholder leaves a trailing space.
    EXPECT_EQ("7 autocorrect ", shell.params) << "the four-flag form passes secure, alert and placeholder empty";
    EXPECT_EQ(1, shell.showRequests);
    EXPECT_TRUE(shell.inputHidden);
    EXPECT_EQ("typed", shell.text) << "writes after Destroy are ignored";
    EXPECT_TRUE(shell.active) << "so is deactivating";
}

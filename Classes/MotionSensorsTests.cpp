/*
 * Tests motion-sensor, location and game-controller input against a fresh InputManager for each
 * test. Orientation helpers and accelerometer scaling are checked as pure functions, and the
 * location delegate is driven directly and read back through the global getters. Controller tests
 * supply pads in one of two ways: SDL's headless virtual joysticks (MotionSensorsSdlPadTest), or
 * MotionSensorsStandInPads installed with SetShellGameControllers. Each then calls Poll and reads
 * keys and axes from the InputManager. Every global a test installs (input manager, controller
 * source, hooks, touch table, orientation override) is undone before it ends, because the next
 * test runs in the same process state.
 */
#include "Classes/MotionSensors.h"

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Platform/Shell/ShellGameControllers.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/TouchTable.h"

namespace
{
::testing::Environment* const s_MotionSensorsTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, InputManager>);

// A pad of our own for what SDL's pads cannot show: a standard-only
// profile, motion data, many pads, odd names.
class MotionSensorsStandInPads : public ShellGameControllers
{
public:
    // The states live in `pads` and are changed by the test itself, so there is nothing to
    // refresh.
    void Update() override {}
    int GetCount() override { return int(pads.size()); }
    bool GetState(int index, ShellControllerState& state) override
    {
        // An index outside the pads returns false and leaves the caller's state untouched.
        if (index < 0 || index >= GetCount())
            return false;
        state = pads[index];
        return true;
    }
    const char* GetVendorName(int index) override
    {
        return index >= 0 && index < GetCount() ? names[index].c_str() : nullptr;
    }
    ShellControllerAttachment GetAttachment(int index) override
    {
        // `wired` is checked against its own size, and any pad not marked wired reports wireless.
        return index >= 0 && index < int(wired.size()) && wired[index] ? kShellControllerWired : kShellControllerWireless;
    }
    // Kept so a test can call the handler directly, as the shell would when a pad's pause is
    // pressed.
    void SetPauseHandler(ShellControllerPauseHandler handler) override { pause = handler; }

    // Keeps the three vectors parallel, so index i has a state, a name and a wired flag. Pads
    // start wireless, and a test flips `wired[i]` afterwards.
    void Add(const ShellControllerState& state, const char* name = "Stand-in")
    {
        pads.push_back(state);
        names.push_back(name);
        wired.push_back(false);
    }

    std::vector<ShellControllerState> pads;
    std::vector<std::string> names;
    std::vector<bool> wired;
    ShellControllerPauseHandler pause = nullptr;
};

class MotionSensorsInputTest : public ::testing::Test
{
protected:
    // Registering the manager in the context is what lets PollControllers and the key queries find
    // this test's instance.
    void SetUp() override
    {
        m_Input = NewObject<InputManager>();
        m_Input->Reset();
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
    }
    void TearDown() override
    {
        SetShellGameControllers(nullptr);
        // The context entry is cleared before the object is destroyed, so no lookup returns a
        // freed manager.
        SetManagerInContext(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(m_Input);
    }

    bool Key(const char* name) const { return m_Input->GetKey(KeyNameToCode(name)); }
    // One frame's poll: a key pressed and released within a frame still counts as held in it.
    void Poll()
    {
        // The previous frame is ended before this poll's reports arrive, so each Poll call leaves
        // one frame's state to read.
        m_Input->EndInputFrame();
        PollControllers();
    }

    InputManager* m_Input = nullptr;
};

// SDL's virtual pads, headless: a full game-controller pad named "Test Pad".
class MotionSensorsSdlPadTest : public MotionSensorsInputTest
{
protected:
    void SetUp() override
    {
        MotionSensorsInputTest::SetUp();
        // An ASSERT in SetUp stops the test body from running when the subsystem cannot start.
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    }
    void TearDown() override
    {
        for (SDL_Joystick* joystick : m_Joysticks)
        {
            // The instance ID is taken before closing, because the handle cannot be queried
            // afterwards.
            const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
            SDL_JoystickClose(joystick);
            // Device indices are scanned downward because detaching a device shifts the indices
            // above it, while the lower ones stay valid.
            for (int device = SDL_NumJoysticks() - 1; device >= 0; --device)
            {
                if (SDL_JoystickGetDeviceInstanceID(device) == instance)
                    SDL_JoystickDetachVirtual(device);
            }
        }
        m_Joysticks.clear();
        // A poll after detaching lets the controller layer see the removals. The zero count then
        // shows that no pad leaks into the next test.
        PollControllers();
        EXPECT_EQ(0, QueryControllerCount());
        // Shut down in the reverse order of SetUp: SDL first, then the input manager.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        MotionSensorsInputTest::TearDown();
    }

    // Adds a full virtual game controller and opens it; the handle is recorded so TearDown can
    // detach it.
    SDL_Joystick* Attach()
    {
        SDL_VirtualJoystickDesc desc;
        // Zeroing the descriptor leaves every unset field (callbacks, hats, balls) empty; the
        // version field is required by SDL_JoystickAttachVirtualEx.
        std::memset(&desc, 0, sizeof(desc));
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_GE(device, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(device);
        m_Joysticks.push_back(joystick);
        return joystick;
    }

    static void Press(SDL_Joystick* pad, SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
        // Pumping SDL after each change turns a press and a release inside one frame into two
        // separate events, which the Start test depends on.
        SDL_GameControllerUpdate();
    }

    std::vector<SDL_Joystick*> m_Joysticks;
};

TEST(MotionSensors, VectorsHeadingsAndAttitudesTurnToTheContentOrientation)
{
    const struct
    {
        int orientation;
        Vector3f turned;
        float heading;
    } cases[] = {
        { kContentOrientationPortrait, Vector3f(0.5f, 0.0f, 1.0f), 10.0f },
        { kContentOrientationPortraitUpsideDown, Vector3f(-0.5f, 0.0f, 1.0f), 190.0f },
        { kContentOrientationLandscapeRight, Vector3f(0.0f, 0.5f, 1.0f), 100.0f },
        { kContentOrientationLandscapeLeft, Vector3f(0.0f, -0.5f, 1.0f), 280.0f },
        { 0, Vector3f(0.5f, 0.0f, 1.0f), 10.0f },
    };
    for (const auto& c : cases)
    {
        const Vector3f turned = TurnToScreen(Vector3f(0.5f, 0.0f, 1.0f), c.orientation);
        EXPECT_EQ(c.turned.x, turned.x + 0.0f) << c.orientation;
        EXPECT_EQ(c.turned.y, turned.y + 0.0f) << c.orientation;
        EXPECT_EQ(c.turned.z, turned.z) << c.orientation;
        EXPECT_FLOAT_EQ(c.heading, TurnHeadingToScreen(10.0f, c.orientation)) << c.orientation;
    }
    // Headings wrap into 0–360: -1 becomes 359.
    EXPECT_FLOAT_EQ(359.0f, TurnHeadingToScreen(-1.0f, kContentOrientationPortrait));

    // Identity × the landscape-left quaternion is that quaternion.
    const Quaternionf left = TurnAttitudeToScreen(Quaternionf(), kContentOrientationLandscapeLeft);
    EXPECT_FLOAT_EQ(-0.70710677f, left.z);
    EXPECT_FLOAT_EQ(-0.70710677f, left.w);
    // Right-multiplied: a quarter turn about x, then the half turn about z.
    const Quaternionf q = TurnAttitudeToScreen(Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f), kContentOrientationPortraitUpsideDown);
    // Worked product: (s,0,0,s) × (0,0,1,0) with s = 0.70710677 gives x = 0, y = -s, z = s, w = 0.
    EXPECT_NEAR(0.0f, q.x, 1e-6f);
    EXPECT_NEAR(-0.70710677f, q.y, 1e-6f);
    EXPECT_NEAR(0.70710677f, q.z, 1e-6f);
    EXPECT_NEAR(0.0f, q.w, 1e-6f);
    const Quaternionf portrait = TurnAttitudeToScreen(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), kContentOrientationPortrait);
    // Portrait leaves the quaternion untouched, so the component compares exactly.
    EXPECT_EQ(0.3f, portrait.z);
}

TEST(MotionSensors, AccelerometerReadingsBecomeGravityUnitsPointingDown)
{
    const float faceUp[3] = { 0.0f, 0.0f, 9.80665f };
    // A reading of +9.80665 (one standard gravity) on an axis becomes -1 on that axis: readings
    // are divided by g and negated.
    EXPECT_FLOAT_EQ(-1.0f, AccelerationFromSensor(faceUp).z);
    const float uprightPortrait[3] = { 0.0f, 9.80665f, 0.0f };
    EXPECT_FLOAT_EQ(-1.0f, AccelerationFromSensor(uprightPortrait).y);
}

// This machine has no motion sensors: the frame's values are zeros and the
// identity, and no accelerometer runs.
TEST(MotionSensors, WithoutSensorsTheFrameStoresRestValues)
{
    EnableInputFeatures();
    EXPECT_TRUE(GetPreciseStylusInput());
    // Non-rest values are stored first, so the checks below show that ReadDeviceMotion overwrote
    // them.
    SetGyroRotationRate(Vector3f(1.0f, 2.0f, 3.0f));
    SetGravity(Vector3f(0.0f, -1.0f, 0.0f));
    SetGyroAttitude(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    StartMotionSensors();
    // A second start must be harmless.
    StartMotionSensors();
    ReadDeviceMotion();
    EXPECT_FALSE(HasGyroscope());
    EXPECT_FALSE(IsGyroAvailable());
    // An update interval of 0 and no acceleration events show that no accelerometer was started.
    EXPECT_EQ(0.0f, GetAccelerometerUpdateInterval());
    EXPECT_EQ(0, GetAccelerationEventCount());
    EXPECT_EQ(0.0f, GetGyroRotationRate().x);
    EXPECT_EQ(0.0f, GetGravity().y);
    EXPECT_EQ(1.0f, GetGyroAttitude().w);
    // Stopping sensors that never started leaves the gyroscope reported as absent.
    StopMotionSensors();
    EXPECT_FALSE(HasGyroscope());
}

TEST(MotionSensors, TheLocationDelegateStoresTheLastRecordAndTurnsHeadings)
{
    EXPECT_FALSE(IsHeadingAvailable());
    // Forcing portrait keeps the first headings unturned.
    SetSensorContentOrientationOverride(kContentOrientationPortrait);
    LocationServiceDelegate delegate;
    EXPECT_FALSE(delegate.ShouldDisplayHeadingCalibration());
    const LocationServiceDelegate::Location places[] = {
        { 1.0, 10.0, 20.0, 30.0, 5.0, 6.0 },
        { 2.0, 48.5, 2.25, 35.0, 7.0, 8.0 },
    };
    // Only the last of the two records is kept: timestamp 2.0, latitude 48.5, vertical accuracy
    // 8.0.
    delegate.DidUpdateLocations(places, 2);
    EXPECT_EQ(2, GetLocationStatus());
    EXPECT_EQ(2.0, GetLocation().timestamp);
    EXPECT_EQ(48.5f, GetLocation().latitude);
    EXPECT_EQ(8.0f, GetLocation().verticalAccuracy);

    // Magnetic 90 stays 90, and a true heading of -1 wraps to 359, as TurnHeadingToScreen does.
    delegate.DidUpdateHeading({ 90.0, -1.0, 1.0, 2.0, 3.0, 4.0 });
    EXPECT_EQ(2, GetHeadingStatus());
    EXPECT_FLOAT_EQ(359.0f, GetHeading().trueHeading);
    EXPECT_FLOAT_EQ(90.0f, GetHeading().magneticHeading);

    SetSensorContentOrientationOverride(kContentOrientationLandscapeLeft);
    // Landscape-left adds 270: magnetic 90 becomes 360, which wraps to 0. The raw vector (1,2,3)
    // turns like TurnToScreen does, into (2,-1,3).
    delegate.DidUpdateHeading({ 90.0, 0.0, 1.0, 2.0, 3.0, 5.0 });
    EXPECT_FLOAT_EQ(0.0f, GetHeading().magneticHeading);
    EXPECT_FLOAT_EQ(2.0f, GetHeading().rawX);
    EXPECT_FLOAT_EQ(-1.0f, GetHeading().rawY);
    EXPECT_FLOAT_EQ(3.0f, GetHeading().rawZ);

    // A failure sets both statuses to 3 but keeps the last location.
    delegate.DidFailWithError();
    EXPECT_EQ(3, GetLocationStatus());
    EXPECT_EQ(3, GetHeadingStatus());
    EXPECT_EQ(48.5f, GetLocation().latitude);
    // Puts the override back to 0 so the landscape-left setting does not reach later tests.
    SetSensorContentOrientationOverride(0);
}

TEST_F(MotionSensorsSdlPadTest, AVirtualPadDrivesItsKeysAxesAndName)
{
    SDL_Joystick* pad = Attach();
    // 16384 out of the ±32767 range is about 0.50002, which the 1e-4 tolerance covers. -32768
    // would be just below -1 and is clamped.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 16384);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    InstallTouchTable();
    // The first hook is left null; count and description come from the shared query functions, so
    // the names go through the touch table's source.
    SetGameControllerHooks(GameControllerHooks{ nullptr, &QueryControllerCount, &DescribeController });
    Poll();

    // A pad's key and the aggregate key without a pad number are both pressed by A.
    EXPECT_TRUE(Key("joystick 1 button 14"));
    EXPECT_TRUE(Key("joystick button 14"));
    EXPECT_FALSE(Key("joystick 1 button 13"));
    EXPECT_TRUE(Key("joystick 1 button 11"));
    EXPECT_NEAR(0.5f, m_Input->GetJoystickAxis(1, 0), 1e-4f);
    EXPECT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 1)) << "clamped, and as SDL gives it: up is negative";
    EXPECT_EQ(1.0f, m_Input->GetJoystickAxis(1, 11));
    EXPECT_EQ(1.0f, m_Input->GetJoystickAxis(1, 14));

    ASSERT_EQ(1, QueryControllerCount());
    std::vector<core::string> names;
    GetJoystickNames(names);
    ASSERT_EQ(1u, names.size()) << "through the touch table's source";
    EXPECT_STREQ("[extended,wireless] joystick 1 by Test Pad", names[0].c_str());
    // The hooks and the touch table are removed in the reverse order of their installation.
    SetGameControllerHooks(GameControllerHooks{});
    RemoveTouchTable();

    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    Poll();
    // Releasing A and polling again clears the aggregate key.
    EXPECT_FALSE(Key("joystick button 14"));
}

TEST_F(MotionSensorsSdlPadTest, TheAggregateButtonStaysPressedWhileAnyPadHoldsIt)
{
    SDL_Joystick* first = Attach();
    SDL_Joystick* second = Attach();
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
    Poll();
    EXPECT_TRUE(Key("joystick 1 button 14"));
    EXPECT_TRUE(Key("joystick 2 button 14"));
    // SDL's order of the pads is its own: exactly one of them still holds A.
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 0);
    Poll();
    // One pad still holds A and the other does not, whichever index SDL gave each.
    EXPECT_NE(Key("joystick 1 button 14"), Key("joystick 2 button 14"));
    // The aggregate key stays pressed while any pad holds the button.
    EXPECT_TRUE(Key("joystick button 14"));
}

TEST_F(MotionSensorsSdlPadTest, StartPressesPauseForExactlyOnePoll)
{
    SDL_Joystick* pad = Attach();
    // A first poll registers the pad before Start is touched.
    Poll();
    Press(pad, SDL_CONTROLLER_BUTTON_START, true);
    Press(pad, SDL_CONTROLLER_BUTTON_START, false);
    Poll();
    // Start does not show as its own button: it presses button 0 for the one poll after the press.
    EXPECT_TRUE(Key("joystick 1 button 0"));
    Poll();
    // The next poll clears it with no release needed.
    EXPECT_FALSE(Key("joystick 1 button 0"));

    // Two presses between polls cancel out.
    for (int i = 0; i < 2; ++i)
    {
        Press(pad, SDL_CONTROLLER_BUTTON_START, true);
        Press(pad, SDL_CONTROLLER_BUTTON_START, false);
    }
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 0"));
}

TEST_F(MotionSensorsInputTest, StandInPadsShowProfilesMotionOrderPauseLimitsAndNames)
{
    MotionSensorsStandInPads pads;
    ShellControllerState standard;
    standard.profile = kShellControllerStandard;
    standard.dpadUp = { true, 1.0f };
    standard.leftTrigger = { true, 1.0f };
    standard.leftStick[0] = 0.75f;
    pads.Add(standard, "Forwarded Pad");
    ShellControllerState extended;
    extended.profile = kShellControllerExtended;
    extended.buttonX = { true, 1.0f };
    extended.hasMotion = true;
    extended.gravity[0] = -0.25f;
    extended.attitude[3] = 0.5f;
    pads.Add(extended);
    // Only the second pad is wired; the others stay wireless.
    pads.wired[1] = true;
    // Three plain pads make five in all, so index 4 is the last pad.
    for (int i = 0; i < 3; ++i)
        pads.Add(ShellControllerState());
    SetShellGameControllers(&pads);
    ASSERT_NE(nullptr, pads.pause);

    pads.pause(0);
    pads.pause(4);  // the fifth pad has no pause flag
    Poll();
    // The standard profile: the direction pad's axes, never the triggers.
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 0));
    // The standard pad's up on the direction pad gives -1 on axis 1. The left stick's 0.75 is not
    // shown on axis 0.
    EXPECT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 1));
    EXPECT_TRUE(Key("joystick 1 button 4"));
    // The left trigger held at full presses no button 10 on a standard pad.
    EXPECT_FALSE(Key("joystick 1 button 10"));
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_FALSE(Key("joystick 5 button 0"));
    // Motion comes after the buttons: axis 15 holds gravity x, not X's value.
    EXPECT_TRUE(Key("joystick 2 button 15"));
    // Gravity x lands on axis 15 and attitude[3] on axis 27, twelve axes later.
    EXPECT_EQ(-0.25f, m_Input->GetJoystickAxis(2, 15));
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(2, 27));

    char buffer[128];
    DescribeController(0, buffer, sizeof(buffer));
    EXPECT_STREQ("[basic,unknown] joystick 1 by Forwarded Pad", buffer);
    DescribeController(1, buffer, sizeof(buffer));
    EXPECT_STREQ("[extended,wired] joystick 2 by Stand-in", buffer);
    // Index 5 is past the five pads, and -1 is negative: both describe as "unknown".
    DescribeController(5, buffer, sizeof(buffer));
    EXPECT_STREQ("unknown", buffer);
    DescribeController(-1, buffer, sizeof(buffer));
    EXPECT_STREQ("unknown", buffer);
}

TEST_F(MotionSensorsInputTest, LongNamesAreCutAtACharacterAndPadsPastSixteenPressNoKey)
{
    MotionSensorsStandInPads pads;
    // 'é' is two bytes; after the 31 bytes of the prefix and the "x" a cut at 127 falls inside one.
    std::string name = "x";
    for (int i = 0; i < 60; ++i)
        name += "\xc3\xa9";
    ShellControllerState pressingA;
    pressingA.profile = kShellControllerExtended;
    pressingA.buttonA = { true, 1.0f };
    // Seventeen pads, and only the last, past the sixteen with key names, presses A.
    for (int i = 0; i < 17; ++i)
        pads.Add(i == 16 ? pressingA : ShellControllerState(), name.c_str());
    SetShellGameControllers(&pads);

    char buffer[128];
    DescribeController(0, buffer, sizeof(buffer));
    const size_t length = std::strlen(buffer);
    EXPECT_EQ(126u, length);
    // The first 34 bytes are the 31-byte prefix, "x" and one whole two-byte pair.
    EXPECT_EQ(0, std::strncmp("[basic,wireless] joystick 1 by x\xc3\xa9", buffer, 34));
    // The last byte kept is the second byte of a pair, so no sequence is split.
    EXPECT_EQ(0xa9, static_cast<unsigned char>(buffer[length - 1]));

    Poll();
    EXPECT_FALSE(m_Input->GetKey(0)) << "joystick 17 has no key names";
    // A pad past sixteen still feeds the aggregate key.
    EXPECT_TRUE(Key("joystick button 14"));
}

TEST(MotionSensorsDeathTest, AButtonPastTheTableStopsTheProgram)
{
    // The assertion's text goes to the log on standard output.
    EXPECT_EXIT(ReportAggregatedJoystickButton(1, 17, true), ::testing::KilledBySignal(SIGABRT), "");
}
}

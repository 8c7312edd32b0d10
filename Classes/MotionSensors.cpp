/*
 * Feeds SDL's accelerometer and gyroscope, SDL game controllers and location callbacks into the
 * engine's input and sensor records. Two singletons that are never freed hold the state: Motion()
 * for the sensor session and accelerometer pacing, and Controllers() for the active controller
 * source, the folded button table and the pause flags. StartMotionSensors opens the session once,
 * and ReadDeviceMotion pulls from it each frame, turning readings to the view's content
 * orientation while AlignSensorsToScreen is set. PollControllers sets up on first use, clears the
 * folded table, reports each pad and then writes the folded "joystick button N" keys. Location and
 * heading callbacks store the latest values and a status for the getters.
 */
#include "Classes/MotionSensors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/MiruxAppController.h"
#include "Platform/SDL/SdlGameControllers.h"
#include "Platform/SDL/SdlMotionSensors.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/EngineBridge.h"
#include "Runtime/Player/TouchTable.h"

// Read on every sensor and heading update, so a change applies to the next reading.
bool AlignSensorsToScreen = true;

namespace
{
// The divisor that turns m/s² into units of gravity.
const float kStandardGravity = 9.80665f;
enum
{
    // Buttons 0-16 per joystick; this sizes the folded table and bounds
    // ReportAggregatedJoystickButton.
    kAggregateButtonCount = 17,
    // Only pads 0-3 have pause flags; ToggleControllerPause ignores later pads.
    kPausableControllers = 4,
};

struct MotionState
{
    SdlMotionSensors sensors;
    // True only after sensors.Start() succeeded; after a failed start, the next StartMotionSensors
    // call tries again.
    bool managerRunning = false;
    // Set by EnableInputFeatures; without it ReadDeviceMotion reports a zero gyroscope rate.
    bool gyroscopeSwitch = false;
    bool accelerometerRunning = false;
    float accelerometerInterval = 0.0f;
    // The time of the last accepted accelerometer sample; a negative value means none yet, so the
    // first sample always passes.
    double lastAccelerometerSeconds = -1.0;
};

struct AggregateButton
{
    KeyCode key;
    bool pressed;
};

struct ControllerState
{
    SdlGameControllers sdl;
    // Null means SDL's controllers are used; see ActiveControllers.
    ShellGameControllers* active = nullptr;
    bool setUp = false;
    // Per button: its "joystick button N" key and whether any pad pressed it during the current
    // poll.
    AggregateButton aggregate[kAggregateButtonCount] = {};
    // Nonzero after an odd number of toggles since the last report; ReportController reads the
    // flag and resets it.
    uint8_t pauseFlags[kPausableControllers] = {};
};

// Kept until the process ends: SDL may already be down when statics die.
MotionState& Motion()
{
    static MotionState* state = new MotionState();
    return *state;
}

ControllerState& Controllers()
{
    static ControllerState* state = new ControllerState();
    return *state;
}

ShellGameControllers& ActiveControllers()
{
    ControllerState& state = Controllers();
    return state.active != nullptr ? *state.active : state.sdl;
}

// A nonzero value fixes the orientation that GetSensorContentOrientation returns.
int s_OrientationOverride = 0;
int s_LocationStatus = LocationServiceDelegate::kStatusStopped;
int s_HeadingStatus = LocationServiceDelegate::kStatusStopped;

Vector3f AlignedVector(const Vector3f& value, int orientation)
{
    return AlignSensorsToScreen ? TurnToScreen(value, orientation) : value;
}

// The length of the first `length` bytes of a text without a last
// character that the cut left incomplete.
size_t Utf8Boundary(const char* text, size_t length)
{
    // Walks back over continuation bytes (10xxxxxx) to the last lead byte, then keeps the full
    // length only if that lead's sequence fits. Example: length 5 with a 3-byte lead at index 3
    // and one continuation byte: start goes from 5 to 4, 5-3=2 < 3, so 3 is returned. A text made
    // only of continuation bytes returns the length unchanged.
    size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return length;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length - (start - 1) >= needed ? length : start - 1;
}

void ReportButton(int joystick, int button, const ShellControllerButton& input)
{
    // Each button goes both to a key and to the axis of the same number, which carries its analog
    // value.
    ReportAggregatedJoystickButton(joystick, button, input.pressed);
    SetJoystickAxisValue(joystick, button, input.value);
}

void ReportVector(int joystick, int firstAxis, const float value[3])
{
    for (int i = 0; i < 3; ++i)
        SetJoystickAxisValue(joystick, firstAxis + i, value[i]);
}

void ReportController(int index, const ShellControllerState& pad)
{
    // Engine joysticks are numbered from 1, so pad index 0 is joystick 1.
    const int j = index + 1;
    if (pad.profile == kShellControllerExtended)
    {
        // SDL's y already grows downwards, as the engine's axes 1 and 3 do.
        SetJoystickAxisValue(j, 0, pad.leftStick[0]);
        SetJoystickAxisValue(j, 1, pad.leftStick[1]);
        SetJoystickAxisValue(j, 2, pad.rightStick[0]);
        SetJoystickAxisValue(j, 3, pad.rightStick[1]);
    }
    else if (pad.profile == kShellControllerStandard)
    {
        // Standard pads have no sticks, so axes 0 and 1 come from the d-pad as right minus left
        // and down minus up; e.g. down fully pressed gives axis 1 = 1.
        SetJoystickAxisValue(j, 0, pad.dpadRight.value - pad.dpadLeft.value);
        SetJoystickAxisValue(j, 1, pad.dpadDown.value - pad.dpadUp.value);
    }
    if (pad.profile != kShellControllerNoProfile)
    {
        ReportButton(j, 4, pad.dpadUp);
        ReportButton(j, 5, pad.dpadRight);
        ReportButton(j, 6, pad.dpadDown);
        ReportButton(j, 7, pad.dpadLeft);
        ReportButton(j, 8, pad.leftShoulder);
        ReportButton(j, 9, pad.rightShoulder);
        if (pad.profile == kShellControllerExtended)
        {
            // Triggers exist only on extended pads; otherwise buttons 10 and 11 are never
            // reported.
            ReportButton(j, 10, pad.leftTrigger);
            ReportButton(j, 11, pad.rightTrigger);
        }
        ReportButton(j, 12, pad.buttonY);
        ReportButton(j, 13, pad.buttonB);
        ReportButton(j, 14, pad.buttonA);
        ReportButton(j, 15, pad.buttonX);
    }
    // After the buttons: axes 15 and up belong to the motion record when there is one.
    if (pad.hasMotion)
    {
        // Gravity on axes 15-17, user acceleration on 18-20, rotation rate on 21-23 and attitude
        // on 24-27.
        ReportVector(j, 15, pad.gravity);
        ReportVector(j, 18, pad.userAcceleration);
        ReportVector(j, 21, pad.rotationRate);
        for (int i = 0; i < 4; ++i)
            SetJoystickAxisValue(j, 24 + i, pad.attitude[i]);
    }
    bool paused = false;
    // Pads past the fourth never report pause.
    if (index < kPausableControllers)
    {
        uint8_t& flag = Controllers().pauseFlags[index];
        paused = flag != 0;
        // Reset after reading, so one toggle gives button 0 pressed for a single poll.
        flag = 0;
    }
    // Button 0 is reported on every poll, even for pads without a profile, so it is released again
    // on the next one.
    ReportAggregatedJoystickButton(j, 0, paused);
}
}

Vector3f AccelerationFromSensor(const float reading[3])
{
    // Negated so the result points where gravity pulls; e.g. face up, +9.80665 on z becomes -1.
    return Vector3f(-reading[0] / kStandardGravity, -reading[1] / kStandardGravity, -reading[2] / kStandardGravity);
}

Vector3f TurnToScreen(const Vector3f& value, int orientation)
{
    // Portrait and any other value return the vector as is. Example: (1,0,z) in landscape right
    // becomes (0,1,z).
    switch (orientation)
    {
        case kContentOrientationPortraitUpsideDown: return Vector3f(-value.x, -value.y, value.z);
        case kContentOrientationLandscapeRight: return Vector3f(-value.y, value.x, value.z);
        case kContentOrientationLandscapeLeft: return Vector3f(value.y, -value.x, value.z);
        default: return value;
    }
}

Quaternionf TurnAttitudeToScreen(const Quaternionf& attitude, int orientation)
{
    // 1/√2, used for the quarter turns in the landscape cases.
    const float half = 0.70710677f;
    switch (orientation)
    {
        case kContentOrientationPortraitUpsideDown: return attitude * Quaternionf(0.0f, 0.0f, 1.0f, 0.0f);
        case kContentOrientationLandscapeRight: return attitude * Quaternionf(0.0f, 0.0f, half, -half);
        case kContentOrientationLandscapeLeft: return attitude * Quaternionf(0.0f, 0.0f, -half, -half);
        default: return attitude;
    }
}

float TurnHeadingToScreen(float heading, int orientation)
{
    float offset = 0.0f;
    switch (orientation)
    {
        case kContentOrientationPortraitUpsideDown: offset = -180.0f; break;
        case kContentOrientationLandscapeRight: offset = -270.0f; break;
        case kContentOrientationLandscapeLeft: offset = -90.0f; break;
        default: break;
    }
    // For headings from 0 to 360 the sum stays positive, so fmod returns a value from 0 to 360;
    // e.g. heading 10 in landscape right gives (10+360-270) mod 360 = 100.
    return std::fmod(heading + 360.0f + offset, 360.0f);
}

int GetSensorContentOrientation()
{
    // An override wins over the view; 0 means none.
    if (s_OrientationOverride != 0)
        return s_OrientationOverride;
    MiruxAppController* controller = MiruxAppController::Get();
    const MiruxView* view = controller != nullptr ? controller->GetMiruxView() : nullptr;
    // Portrait when there is no app controller or view yet.
    return view != nullptr ? view->GetContentOrientation() : kContentOrientationPortrait;
}

void SetSensorContentOrientationOverride(int orientation)
{
    s_OrientationOverride = orientation;
}

void EnableInputFeatures()
{
    Motion().gyroscopeSwitch = true;
    SetPreciseStylusInput(true);
}

void StartMotionSensors()
{
    MotionState& state = Motion();
    // Only the call that actually starts the session sets up accelerometer pacing; repeat calls
    // while running only publish gyroscope availability again.
    const bool createdNow = !state.managerRunning;
    if (createdNow)
        state.managerRunning = state.sensors.Start();
    if (!state.managerRunning)
        return;
    // SDL's gyroscope is always pulled; the switch decides whether it is read.
    if (createdNow && state.sensors.HasAccelerometer())
    {
        const int frequency = GetAccelerometerFrequency();
        // A frequency of 0 or less leaves the accelerometer off, so no acceleration events are
        // produced; at 60 the interval is 1/60 s.
        if (frequency > 0)
        {
            state.accelerometerRunning = true;
            state.accelerometerInterval = 1.0f / float(frequency);
            state.lastAccelerometerSeconds = -1.0;
        }
    }
    // Reached only with a running session.
    SetGyroAvailable(HasGyroscope());
}

void StopMotionSensors()
{
    MotionState& state = Motion();
    // Stop is called whether or not a session is running; the last sample time is reset at the
    // next start, not here.
    state.sensors.Stop();
    state.managerRunning = false;
    state.accelerometerRunning = false;
    state.accelerometerInterval = 0.0f;
}

float GetAccelerometerUpdateInterval()
{
    return Motion().accelerometerInterval;
}

bool HasGyroscope()
{
    const MotionState& state = Motion();
    // False while the session is stopped, whatever the hardware has.
    return state.managerRunning && state.sensors.HasGyroscope();
}

void ReadDeviceMotion()
{
    MotionState& state = Motion();
    const int orientation = GetSensorContentOrientation();
    Vector3f gyroRate;
    if (state.managerRunning)
    {
        // SDL's sensors are pulled: the accelerometer's samples are taken
        // here, at most one per update interval.
        float value[3];
        double seconds = 0.0;
        // A sample is accepted if it is the first one or comes at least one interval after the
        // last accepted one; e.g. at 60 Hz, a sample 10 ms after the last is dropped.
        if (state.accelerometerRunning && state.sensors.ReadAccelerometer(value, seconds) &&
            (state.lastAccelerometerSeconds < 0.0 || seconds - state.lastAccelerometerSeconds >= state.accelerometerInterval))
        {
            state.lastAccelerometerSeconds = seconds;
            AddAccelerationEvent(AlignedVector(AccelerationFromSensor(value), orientation), seconds);
        }
        if (state.gyroscopeSwitch && state.sensors.ReadGyroscope(value))
            gyroRate = AlignedVector(Vector3f(value), orientation);
    }
    // No fused device motion under SDL: its rate, accelerations and attitude stay at rest.
    SetGyroRotationRate(gyroRate);
    SetMotionRotationRate(Vector3f());
    SetUserAcceleration(Vector3f());
    SetGravity(Vector3f());
    SetGyroAttitude(Quaternionf());
}

void SetShellGameControllers(ShellGameControllers* controllers)
{
    ControllerState& state = Controllers();
    state.active = controllers;
    // ActiveControllers resolves null to SDL's, so the handler goes on whichever source is now
    // active.
    ActiveControllers().SetPauseHandler(&ToggleControllerPause);
}

void ToggleControllerPause(int index)
{
    // XOR, so two START presses between polls cancel each other out.
    if (index >= 0 && index < kPausableControllers)
        Controllers().pauseFlags[index] ^= 1;
}

void SetUpControllers()
{
    ControllerState& state = Controllers();
    // Runs once; later calls, including the one in every PollControllers, return here.
    if (state.setUp)
        return;
    state.setUp = true;
    state.sdl.SetPauseHandler(&ToggleControllerPause);
    char name[32];
    for (int n = 0; n < kAggregateButtonCount; ++n)
    {
        std::snprintf(name, sizeof(name), "joystick button %d", n);
        // Key codes are looked up once; a name without a key gives 0 and is skipped when keys are
        // written.
        state.aggregate[n].key = GetKeyCodeForName(name);
        state.aggregate[n].pressed = false;
    }
}

void PollControllers()
{
    SetUpControllers();
    ControllerState& state = Controllers();
    // Cleared first so the folded keys reflect only this poll's presses.
    for (AggregateButton& entry : state.aggregate)
        entry.pressed = false;
    ShellGameControllers& pads = ActiveControllers();
    pads.Update();
    const int count = pads.GetCount();
    for (int i = 0; i < count; ++i)
    {
        ShellControllerState pad;
        // Pads whose state cannot be read report nothing this poll, their pause flag included.
        if (pads.GetState(i, pad))
            ReportController(i, pad);
    }
    for (const AggregateButton& entry : state.aggregate)
    {
        // Written after every pad has reported, so a button held on any pad stays pressed.
        if (entry.key != 0)
            SetJoystickKeyState(entry.key, entry.pressed);
    }
}

int QueryControllerCount()
{
    return ActiveControllers().GetCount();
}

void DescribeController(int index, char* buffer, int size)
{
    // No output without a buffer or with a size of 0 or less.
    if (buffer == nullptr || size <= 0)
        return;
    ShellGameControllers& pads = ActiveControllers();
    const char* vendor = pads.GetVendorName(index);
    ShellControllerState pad;
    int written;
    if (vendor == nullptr || !pads.GetState(index, pad))
        written = std::snprintf(buffer, size_t(size), "unknown");
    else
    {
        const char* attachment = std::strstr(vendor, "Forwarded") != nullptr ? "unknown"
            : pads.GetAttachment(index) == kShellControllerWired           ? "wired"
                                                                           : "wireless";
        // snprintf returns the length it needed, which the check below compares with size; e.g. a
        // 30-byte text with size 16 is cut to 15 bytes, then back to a character boundary.
        written = std::snprintf(buffer, size_t(size), "[%s,%s] joystick %d by %s",
            pad.profile == kShellControllerExtended ? "extended" : "basic", attachment, index + 1, vendor);
    }
    // A name cut inside a character would reach scripts as invalid text.
    if (written >= size)
        buffer[Utf8Boundary(buffer, size_t(size - 1))] = '\0';
}

void ReportAggregatedJoystickButton(int joystick, int button, bool pressed)
{
    // A button outside 0-16 would index past the folded table, so the call aborts after the assert
    // message.
    if (button < 0 || button >= kAggregateButtonCount)
    {
        AssertString("buttonNum < BTN_COUNT in ReportAggregatedJoystickButton");
        std::abort();
    }
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    // Only joysticks 1-16 have key names; code 0 is the None key.
    const KeyCode key = GetKeyCodeForName(name);
    if (key != 0)
        SetJoystickKeyState(key, pressed);
    // Only presses are folded in; the table is cleared at the start of each poll.
    if (pressed)
        Controllers().aggregate[button].pressed = true;
}

bool IsHeadingAvailable()
{
    // No heading source is available here.
    return false;
}

void LocationServiceDelegate::DidUpdateLocations(const Location* locations, int count)
{
    if (locations == nullptr || count <= 0)
        return;
    // Earlier entries in the list are ignored.
    const Location& last = locations[count - 1];
    // A delivered location marks the service running, even after a failure.
    s_LocationStatus = kStatusRunning;
    LocationRecord record;
    record.timestamp = last.timestamp;
    // Narrowed from double to float for the engine's record.
    record.latitude = float(last.latitude);
    record.longitude = float(last.longitude);
    record.altitude = float(last.altitude);
    record.horizontalAccuracy = float(last.horizontalAccuracy);
    record.verticalAccuracy = float(last.verticalAccuracy);
    SetLocation(record);
}

void LocationServiceDelegate::DidUpdateHeading(const Heading& heading)
{
    s_HeadingStatus = kStatusRunning;
    const int orientation = GetSensorContentOrientation();
    HeadingRecord record;
    record.magneticHeading = float(heading.magneticHeading);
    record.trueHeading = float(heading.trueHeading);
    // The raw vector is turned like the other sensors, and both headings are offset only while
    // alignment is on.
    const Vector3f raw = AlignedVector(Vector3f(float(heading.x), float(heading.y), float(heading.z)), orientation);
    if (AlignSensorsToScreen)
    {
        record.magneticHeading = TurnHeadingToScreen(record.magneticHeading, orientation);
        record.trueHeading = TurnHeadingToScreen(record.trueHeading, orientation);
    }
    record.rawX = raw.x;
    record.rawY = raw.y;
    record.rawZ = raw.z;
    record.timestamp = heading.timestamp;
    SetHeading(record);
}

void LocationServiceDelegate::DidFailWithError()
{
    // One failure marks both services as failed.
    s_LocationStatus = kStatusFailed;
    s_HeadingStatus = kStatusFailed;
}

int GetLocationStatus() { return s_LocationStatus; }
int GetHeadingStatus() { return s_HeadingStatus; }

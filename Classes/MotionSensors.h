// The shell's sensors, game controllers and location: the accelerometer and
// gyroscope of SDL2's sensors (Platform/SDL/SdlMotionSensors.h) and SDL2's
// game controllers (Platform/SDL/SdlGameControllers.h) fed into the engine's
// sensor records and input manager. Vectors in the screen's plane are turned
// to the rendering view's content orientation (1 portrait, 2 upside down,
// 3 landscape right, 4 landscape left) while AlignSensorsToScreen is on.
//
// SDL has no fused device motion: the per-frame motion values are the
// gyroscope's rate, zero vectors and the identity attitude. Nothing starts
// location updates; the delegate only stores what it is given.
//
// Controllers: joystick j = index + 1 reports its axes, its buttons as the
// keys "joystick j button N" (N below 17) and, folded over every pad, the
// keys "joystick button N". A START press toggles the pause flag of one of
// the first four pads; the next poll reports button 0 pressed once.
//
// Threading: main thread only.
//
//   EnableInputFeatures();      // program entry
//   StartMotionSensors();       // graphics start (an engine bridge hook)
//   ReadDeviceMotion();         // every frame while not paused
//   PollControllers();          // every frame, after the touches
//   StopMotionSensors();        // termination
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

class ShellGameControllers;

enum
{
    kContentOrientationPortrait = 1,
    kContentOrientationPortraitUpsideDown = 2,
    kContentOrientationLandscapeRight = 3,
    kContentOrientationLandscapeLeft = 4,
};

// On by default; the shell never changes it at run time.
extern bool AlignSensorsToScreen;

void EnableInputFeatures();
void StartMotionSensors();
void StopMotionSensors();
void ReadDeviceMotion();
bool HasGyroscope();
// The accelerometer's update interval in seconds; 0 while it is not running.
float GetAccelerometerUpdateInterval();

void SetUpControllers();
void PollControllers();
int QueryControllerCount();
// "[profile,attachment] joystick N by vendor" cut to `size` bytes at a
// character boundary; "unknown" for an index outside the pads.
void DescribeController(int index, char* buffer, int size);
// Button numbers must be below 17 (asserted); internal callers only.
void ReportAggregatedJoystickButton(int joystick, int button, bool pressed);
bool IsHeadingAvailable();

// The controllers the poll reads: SDL's by default; tests install a stand-in
// (null restores SDL's).
void SetShellGameControllers(ShellGameControllers* controllers);
// The pause handler the controllers call with a pad's index.
void ToggleControllerPause(int index);

// The content orientation of the main view (portrait without one).
int GetSensorContentOrientation();
// Test seam: a fixed content orientation; 0 goes back to the view's.
void SetSensorContentOrientationOverride(int orientation);

// An accelerometer reading as SDL gives it (m/s², the reaction to gravity:
// face up reads +9.8 on z) in units of gravity, pointing where gravity pulls.
Vector3f AccelerationFromSensor(const float reading[3]);
// x and y turned to the screen shown in `orientation`; z unchanged.
Vector3f TurnToScreen(const Vector3f& value, int orientation);
// attitude × the orientation's quaternion; unchanged for orientations without one.
Quaternionf TurnAttitudeToScreen(const Quaternionf& attitude, int orientation);
// (heading + 360 + offset) mod 360 with the orientation's offset.
float TurnHeadingToScreen(float heading, int orientation);

// The location manager's delegate. Nothing here starts location updates.
class LocationServiceDelegate
{
public:
    enum Status
    {
        kStatusStopped = 0,
        kStatusRunning = 2,
        kStatusFailed = 3,
    };

    struct Location
    {
        double timestamp;  // seconds since 1970
        double latitude, longitude, altitude;
        double horizontalAccuracy, verticalAccuracy;
    };
    struct Heading
    {
        double magneticHeading, trueHeading;
        double x, y, z;
        double timestamp;
    };

    // The last location of the list; an empty list changes nothing.
    void DidUpdateLocations(const Location* locations, int count);
    void DidUpdateHeading(const Heading& heading);
    bool ShouldDisplayHeadingCalibration() const { return false; }
    void DidFailWithError();
};

int GetLocationStatus();
int GetHeadingStatus();

// The shell's device motion: the accelerometer and gyroscope of SDL2's
// sensors (Platform/SDL/SdlMotionSensors.h) read once per frame into the
// engine's sensor records (Runtime/Input/SensorInput.h). Accelerations are
// stored in units of gravity, pointing where gravity pulls (a device lying
// face up reads (0, 0, -1)); rotation rates are turned from the device's
// axes to the interface orientation of the screen. SDL has no fused device
// motion, so gravity, user acceleration, the motion rotation rate and the
// attitude keep their values at rest. Without sensors nothing is stored.
//
// Threading: main thread only.
//
//   StartMotionSensors();       // graphics start (an engine bridge hook)
//   ReadMotionSensors();        // every frame, before the touches
#pragma once

#include "Runtime/Math/Vector3f.h"

// Opens the sensors; the accelerometer is read only while the player
// settings' accelerometer frequency is above 0, at most that many times a
// second. Records whether a gyroscope exists.
void StartMotionSensors();
void ReadMotionSensors();
bool IsGyroAvailableOnDevice();

// An accelerometer reading as SDL gives it (m/s², the reaction to gravity:
// face up reads +9.8 on z) in units of gravity, pointing where gravity
// pulls.
Vector3f AccelerationFromSensor(const float reading[3]);

// A vector in the device's axes (x right, y up, z out of the screen, held
// in portrait) in the axes of the screen shown in `orientation` (a
// ScreenOrientation); other values leave it as it is.
Vector3f TurnToInterfaceOrientation(const Vector3f& value, int orientation);

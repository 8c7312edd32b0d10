// The device's motion and location values as the platform shell reports
// them and the engine reads them: the latest acceleration with its queue of
// the frame's accelerometer events, the gyroscope and device-motion vectors,
// the attitude, and the location and heading records. The shell's sensor
// handlers call the setters; the script API reads the acceleration and the
// attitude. Values start at zero (the attitude at the identity) and are
// only ever what the shell last stored: nothing here reads a device.
//
// The acceleration queue belongs to one frame of the touch table, whose
// frame counter reaches it through SetSensorFrameSource: the first event of
// a new frame empties it. At most kAccelerationEventsPerFrame events are
// kept per frame; later ones only update the latest acceleration.
//
// Threading: the acceleration and its queue are guarded by one mutex (the
// shell's accelerometer handler may run on a queue of its own); everything
// else is main thread only.
//
//   AddAccelerationEvent(Vector3f(0.0f, 0.0f, -1.0f), timestamp);  // shell
//   const Vector3f down = GetAcceleration();                       // engine
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

enum { kAccelerationEventsPerFrame = 120 };

struct AccelerationEvent
{
    float x, y, z;
    // Seconds since the previous event; 0 for the first event ever.
    float timeDelta;
};

struct LocationRecord
{
    double timestamp;  // seconds since 1970
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};

struct HeadingRecord
{
    float magneticHeading;
    float trueHeading;
    float rawX, rawY, rawZ;
    double timestamp;
};

// The frame counter that owns the acceleration queue; null (the default)
// counts every event as frame 0.
typedef uint32_t (*SensorFrameSource)();
void SetSensorFrameSource(SensorFrameSource source);

Vector3f GetAcceleration();
void AddAccelerationEvent(const Vector3f& acceleration, double timestamp);
int GetAccelerationEventCount();
// False (event untouched) for an index outside the queue.
bool GetAccelerationEvent(int index, AccelerationEvent& event);
// Empties the queue (at clean-up).
void ClearAccelerationEvents();
// Empties the queue and zeroes the latest acceleration (a touch table reset).
void ResetAcceleration();

void SetGyroRotationRate(const Vector3f& rate);
Vector3f GetGyroRotationRate();
void SetMotionRotationRate(const Vector3f& rate);
Vector3f GetMotionRotationRate();
void SetGravity(const Vector3f& gravity);
Vector3f GetGravity();
void SetUserAcceleration(const Vector3f& acceleration);
Vector3f GetUserAcceleration();
void SetGyroAttitude(const Quaternionf& attitude);
Quaternionf GetGyroAttitude();

// Whether the shell found a gyroscope when it started its sensors.
void SetGyroAvailable(bool available);
bool IsGyroAvailable();
int GetMainGyroIndex();

void SetLocation(const LocationRecord& location);
LocationRecord GetLocation();
void SetHeading(const HeadingRecord& heading);
HeadingRecord GetHeading();

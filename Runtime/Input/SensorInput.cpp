/*
 * Keeps the sensor values behind the header's functions as file-local statics. The acceleration
 * block is a function-local static with its own mutex, so every acceleration call locks the same
 * lock and the block is built on first use. The other values are plain globals that the setters
 * and getters copy in and out. AddAccelerationEvent is the only writer of the queue, and the frame
 * source decides when the queue starts over.
 */
#include "Runtime/Input/SensorInput.h"

#include "Runtime/Threads/Mutex.h"

namespace
{
// Holds the latest acceleration and the current frame's queue; eventCount is the number of valid
// entries in events, from 0 to kAccelerationEventsPerFrame.
struct AccelerationState
{
    Mutex mutex;
    Vector3f acceleration;
    AccelerationEvent events[kAccelerationEventsPerFrame];
    int eventCount = 0;
    // -1 marks that no event has been seen yet. Clear and Reset leave previousTimestamp and frame
    // alone, so the next interval still measures from the last event before them.
    double previousTimestamp = -1.0;
    uint32_t frame = 0;
};

AccelerationState& Acceleration()
{
    static AccelerationState state;
    return state;
}

SensorFrameSource s_FrameSource = nullptr;
Vector3f s_GyroRotationRate;
Vector3f s_MotionRotationRate;
Vector3f s_Gravity;
Vector3f s_UserAcceleration;
Quaternionf s_GyroAttitude;
bool s_GyroAvailable = false;
LocationRecord s_Location = {};
HeadingRecord s_Heading = {};
}

void SetSensorFrameSource(SensorFrameSource source)
{
    s_FrameSource = source;
}

Vector3f GetAcceleration()
{
    AccelerationState& state = Acceleration();
    Mutex::AutoLock lock(state.mutex);
    return state.acceleration;
}

void AddAccelerationEvent(const Vector3f& acceleration, double timestamp)
{
    // The frame number is read outside the lock. One that differs from the stored frame empties
    // the queue; with no source installed, every event counts as frame 0.
    const uint32_t frame = s_FrameSource != nullptr ? s_FrameSource() : 0;
    AccelerationState& state = Acceleration();
    Mutex::AutoLock lock(state.mutex);
    if (state.frame != frame)
        state.eventCount = 0;
    if (state.eventCount < kAccelerationEventsPerFrame)
    {
        // A stored timestamp of 0 or below gives a delta of 0. Example: events at 10.0 and then
        // 10.25 get the deltas 0 and 0.25.
        const float delta = state.previousTimestamp > 0.0 ? float(timestamp - state.previousTimestamp) : 0.0f;
        state.events[state.eventCount++] = { acceleration.x, acceleration.y, acceleration.z, delta };
    }
    // These run even when the queue is full, so the 125th event of a frame still becomes the
    // latest acceleration and the base of the next interval.
    state.acceleration = acceleration;
    state.previousTimestamp = timestamp;
    state.frame = frame;
}

int GetAccelerationEventCount()
{
    AccelerationState& state = Acceleration();
    Mutex::AutoLock lock(state.mutex);
    return state.eventCount;
}

bool GetAccelerationEvent(int index, AccelerationEvent& event)
{
    AccelerationState& state = Acceleration();
    Mutex::AutoLock lock(state.mutex);
    if (index < 0 || index >= state.eventCount)
        return false;
    event = state.events[index];
    return true;
}

void ClearAccelerationEvents()
{
    AccelerationState& state = Acceleration();
    Mutex::AutoLock lock(state.mutex);
    state.eventCount = 0;
}

void ResetAcceleration()
{
    AccelerationState& state = Acceleration();
    Mutex::AutoLock lock(state.mutex);
    state.eventCount = 0;
    state.acceleration = Vector3f();
}

void SetGyroRotationRate(const Vector3f& rate) { s_GyroRotationRate = rate; }
Vector3f GetGyroRotationRate() { return s_GyroRotationRate; }
void SetMotionRotationRate(const Vector3f& rate) { s_MotionRotationRate = rate; }
Vector3f GetMotionRotationRate() { return s_MotionRotationRate; }
void SetGravity(const Vector3f& gravity) { s_Gravity = gravity; }
Vector3f GetGravity() { return s_Gravity; }
void SetUserAcceleration(const Vector3f& acceleration) { s_UserAcceleration = acceleration; }
Vector3f GetUserAcceleration() { return s_UserAcceleration; }
void SetGyroAttitude(const Quaternionf& attitude) { s_GyroAttitude = attitude; }
Quaternionf GetGyroAttitude() { return s_GyroAttitude; }

void SetGyroAvailable(bool available) { s_GyroAvailable = available; }
bool IsGyroAvailable() { return s_GyroAvailable; }

int GetMainGyroIndex()
{
    return 0;
}

void SetLocation(const LocationRecord& location) { s_Location = location; }
LocationRecord GetLocation() { return s_Location; }
void SetHeading(const HeadingRecord& heading) { s_Heading = heading; }
HeadingRecord GetHeading() { return s_Heading; }

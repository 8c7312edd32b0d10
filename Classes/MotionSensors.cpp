#include "Classes/MotionSensors.h"

#include "Platform/SDL/SdlMotionSensors.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Player/EngineBridge.h"

namespace
{
const float kStandardGravity = 9.80665f;

struct MotionState
{
    SdlMotionSensors sensors;
    double accelerometerInterval = 0.0;
    double lastAccelerometerSeconds = -1.0;
};

// Kept until the process ends: SDL may already be down when statics die.
MotionState& Motion()
{
    static MotionState* state = new MotionState();
    return *state;
}

int CurrentOrientation()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetScreenOrientation() : kScreenOrientationPortrait;
}
}

Vector3f AccelerationFromSensor(const float reading[3])
{
    return Vector3f(-reading[0] / kStandardGravity, -reading[1] / kStandardGravity, -reading[2] / kStandardGravity);
}

Vector3f TurnToInterfaceOrientation(const Vector3f& value, int orientation)
{
    switch (orientation)
    {
        case kScreenOrientationPortraitUpsideDown: return Vector3f(-value.x, -value.y, value.z);
        case kScreenOrientationLandscapeLeft: return Vector3f(value.y, -value.x, value.z);
        case kScreenOrientationLandscapeRight: return Vector3f(-value.y, value.x, value.z);
        default: return value;
    }
}

void StartMotionSensors()
{
    MotionState& state = Motion();
    state.sensors.Start();
    const int frequency = GetAccelerometerFrequency();
    state.accelerometerInterval = frequency > 0 ? 1.0 / frequency : 0.0;
    state.lastAccelerometerSeconds = -1.0;
    SetGyroAvailable(IsGyroAvailableOnDevice());
}

void ReadMotionSensors()
{
    MotionState& state = Motion();
    float value[3];
    double seconds = 0.0;
    if (state.accelerometerInterval > 0.0 && state.sensors.ReadAccelerometer(value, seconds) &&
        (state.lastAccelerometerSeconds < 0.0 || seconds - state.lastAccelerometerSeconds >= state.accelerometerInterval))
    {
        state.lastAccelerometerSeconds = seconds;
        AddAccelerationEvent(AccelerationFromSensor(value), seconds);
    }
    if (state.sensors.ReadGyroscope(value))
        SetGyroRotationRate(TurnToInterfaceOrientation(Vector3f(value), CurrentOrientation()));
}

bool IsGyroAvailableOnDevice()
{
    return Motion().sensors.HasGyroscope();
}

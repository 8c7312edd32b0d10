/*
 * Opens the first accelerometer and the first gyroscope SDL lists when the sensor subsystem
 * starts. Each read updates SDL's sensor state first, then reads the open sensor on demand.
 */
#include "Platform/SDL/SdlMotionSensors.h"

#include <SDL2/SDL.h>

namespace
{
SDL_Sensor* OpenFirst(SDL_SensorType type)
{
    const int count = SDL_NumSensors();
    for (int i = 0; i < count; ++i)
    {
        // Only the first device of the type is tried; if opening it fails, the result is null even
        // when a later one exists.
        if (SDL_SensorGetDeviceType(i) == type)
            return SDL_SensorOpen(i);
    }
    return nullptr;
}
}

SdlMotionSensors::~SdlMotionSensors()
{
    Stop();
}

bool SdlMotionSensors::Start()
{
    if (m_Started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0)
        return false;
    // Start succeeds even when no sensor is found, and every read then answers false.
    m_Started = true;
    m_Accelerometer = OpenFirst(SDL_SENSOR_ACCEL);
    m_Gyroscope = OpenFirst(SDL_SENSOR_GYRO);
    return true;
}

void SdlMotionSensors::Stop()
{
    if (!m_Started)
        return;
    if (m_Accelerometer != nullptr)
        SDL_SensorClose(m_Accelerometer);
    if (m_Gyroscope != nullptr)
        SDL_SensorClose(m_Gyroscope);
    m_Accelerometer = nullptr;
    m_Gyroscope = nullptr;
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
    m_Started = false;
}

bool SdlMotionSensors::ReadAccelerometer(float value[3], double& seconds)
{
    if (m_Accelerometer == nullptr)
        return false;
    SDL_SensorUpdate();
    Uint64 microseconds = 0;
    if (SDL_SensorGetDataWithTimestamp(m_Accelerometer, &microseconds, value, 3) != 0)
        return false;
    // A zero timestamp falls back to the millisecond tick count: 1500000 microseconds give 1.5
    // seconds, and 2500 ticks give 2.5 seconds.
    seconds = microseconds != 0 ? double(microseconds) / 1e6 : double(SDL_GetTicks64()) / 1e3;
    return true;
}

bool SdlMotionSensors::ReadGyroscope(float value[3])
{
    if (m_Gyroscope == nullptr)
        return false;
    SDL_SensorUpdate();
    return SDL_SensorGetData(m_Gyroscope, value, 3) == 0;
}

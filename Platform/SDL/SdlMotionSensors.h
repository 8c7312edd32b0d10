// The device's motion sensors through SDL2: the first accelerometer and the
// first gyroscope SDL reports. A desktop usually has neither; then nothing
// is opened and every read answers false. Values come as SDL gives them
// (m/s² for the accelerometer, radians per second for the gyroscope, in the
// device's natural axes); the caller converts them.
//
// Threading: main thread only (SDL's sensor state is updated there).
// Limits: one accelerometer and one gyroscope; sensors that appear after
// Start are not seen.
//
//   SdlMotionSensors sensors;
//   sensors.Start();
//   float value[3]; double seconds;
//   if (sensors.ReadAccelerometer(value, seconds)) ...
#pragma once

struct _SDL_Sensor;

class SdlMotionSensors
{
public:
    SdlMotionSensors() = default;
    ~SdlMotionSensors();
    SdlMotionSensors(const SdlMotionSensors&) = delete;
    SdlMotionSensors& operator=(const SdlMotionSensors&) = delete;

    // Starts SDL's sensor subsystem and opens the sensors; again after a
    // Start it does nothing. False when the subsystem cannot start.
    bool Start();
    // Closes the sensors; Start may open them again.
    void Stop();

    bool HasAccelerometer() const { return m_Accelerometer != nullptr; }
    bool HasGyroscope() const { return m_Gyroscope != nullptr; }

    // The latest reading with its time in seconds (SDL's sensor clock, or
    // the program's clock where the sensor gives none); false without the
    // sensor or a reading.
    bool ReadAccelerometer(float value[3], double& seconds);
    bool ReadGyroscope(float value[3]);

private:
    bool m_Started = false;
    _SDL_Sensor* m_Accelerometer = nullptr;
    _SDL_Sensor* m_Gyroscope = nullptr;
};

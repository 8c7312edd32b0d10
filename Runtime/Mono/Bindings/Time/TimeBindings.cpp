/*
 * Each binding looks up the time manager afresh on every call, so a manager swapped into the
 * context between frames is picked up at once. It then reads or writes one value and narrows
 * double-precision clocks to float for scripts. The functions sit in an anonymous namespace and
 * can be reached only through the registrars at the end of this file.
 */
#include "Runtime/Mono/Bindings/Time/TimeBindings.h"

#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
float Time_get_time()
{
    const TimeManager* time = GetTimeManager();
    // GetCurTime is narrowed from double to float, so precision drops as play time grows. For
    // example, at 100000 seconds (between 2^16 and 2^17) neighbouring floats are 2^-7 = 0.0078125
    // s apart, so sub-millisecond differences vanish.
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

float Time_get_timeSinceLevelLoad()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? float(time->GetTimeSinceSceneLoad()) : 0.0f;
}

float Time_get_deltaTime()
{
    const TimeManager* time = GetTimeManager();
    // Delta times come back from the manager already as float, so they pass through with no cast;
    // only the absolute clocks are narrowed.
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_get_unscaledTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? float(time->GetUnscaledTime()) : 0.0f;
}

float Time_get_unscaledDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
}

float Time_get_fixedTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? float(time->GetFixedTime()) : 0.0f;
}

float Time_get_fixedDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

// The script's value goes to SetFixedDeltaTime as it is; this function does no range check of its
// own, so 0 or a negative value reaches the manager unchanged.
void Time_set_fixedDeltaTime(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetFixedDeltaTime(value);
}

float Time_get_timeScale()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetTimeScale() : 0.0f;
}

// Same shape as the fixed-step setter: no check here, and the value is stored only if a manager is
// present.
void Time_set_timeScale(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(value);
}

int32_t Time_get_frameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Reads GetRenderFrameCount, a counter separate from the GetFrameCount value that frameCount
// returns, so the two script properties can differ.
int32_t Time_get_renderedFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRenderFrameCount() : 0;
}

// GetRealtime is narrowed like the other double clocks and loses precision in the same way over
// long sessions.
float Time_get_realtimeSinceStartup()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? float(time->GetRealtime()) : 0.0f;
}

int32_t Time_get_captureFramerate()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCaptureFramerate() : 0;
}

// Unlike the float setters this takes an int32_t, which matches the int script property
// captureFramerate.
void Time_set_captureFramerate(int32_t value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetCaptureFramerate(value);
}
}

// The string is the script class name, then "::", then the member name. C# property accessors
// compile to get_X and set_X methods, so each string must keep that prefix and exact casing to
// bind to the property.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_time, "MiruxEngine.Time::get_time", Time_get_time)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_timeSinceLevelLoad, "MiruxEngine.Time::get_timeSinceLevelLoad", Time_get_timeSinceLevelLoad)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_deltaTime, "MiruxEngine.Time::get_deltaTime", Time_get_deltaTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_unscaledTime, "MiruxEngine.Time::get_unscaledTime", Time_get_unscaledTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_unscaledDeltaTime, "MiruxEngine.Time::get_unscaledDeltaTime", Time_get_unscaledDeltaTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_fixedTime, "MiruxEngine.Time::get_fixedTime", Time_get_fixedTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_fixedDeltaTime, "MiruxEngine.Time::get_fixedDeltaTime", Time_get_fixedDeltaTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_set_fixedDeltaTime, "MiruxEngine.Time::set_fixedDeltaTime", Time_set_fixedDeltaTime)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_timeScale, "MiruxEngine.Time::get_timeScale", Time_get_timeScale)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_set_timeScale, "MiruxEngine.Time::set_timeScale", Time_set_timeScale)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_frameCount, "MiruxEngine.Time::get_frameCount", Time_get_frameCount)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_renderedFrameCount, "MiruxEngine.Time::get_renderedFrameCount", Time_get_renderedFrameCount)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_realtimeSinceStartup, "MiruxEngine.Time::get_realtimeSinceStartup", Time_get_realtimeSinceStartup)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_get_captureFramerate, "MiruxEngine.Time::get_captureFramerate", Time_get_captureFramerate)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Time_set_captureFramerate, "MiruxEngine.Time::set_captureFramerate", Time_set_captureFramerate)

// The time manager: the global manager (table slot 7) that owns every clock
// of the engine. The frame clock advances once per frame from the monotonic
// clock (GetTimeSinceStartup); the fixed clock advances in equal steps while
// the player loop's fixed-step loop asks StepFixedTime for another step. All
// readers read the active clock, a copy of the fixed clock inside a fixed
// step and of the frame clock otherwise, so code run from the fixed-step
// loop sees fixed-step time without knowing it.
//
// Settings from the global managers file: the fixed timestep (1e-4 to 10),
// the maximum allowed timestep (at least the fixed timestep), the time scale
// (0 to 100) and the maximum particle timestep.
//
// Threading: main thread only.
//
//   TimeManager* time = GetTimeManager();
//   time->Update();                       // first step of every frame
//   while (time->StepFixedTime())
//       RunFixedUpdate(time->GetDeltaTime());   // the fixed timestep here
//   const double now = time->GetCurTime();     // frame time again
#pragma once

#include <cstdint>

#include "Runtime/GameManagers/GameManager.h"

class TimeManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 5 };

    // One clock.
    struct TimeHolder
    {
        double currentTime;
        double previousTime;
        // Real seconds since the last ResetTime.
        double unscaledTime;
        float deltaTime;
        float unscaledDeltaTime;
        float smoothedDeltaTime;
        float smoothingWeight;
        // 1 / deltaTime, or 1 when deltaTime is 1e-5 or less.
        float inverseDeltaTime;
    };

    // The clock every reading comes from; replaceable so tests can drive time.
    typedef double (*ClockFunction)();

    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TimeManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Restarts every clock and the frame counters.
    void ResetTime(bool playing);
    // Advances the frame clock once; the first step of every frame.
    void Update();
    // Grants the next fixed step (the active clock becomes the fixed clock)
    // or ends the fixed-step loop (it becomes the frame clock again).
    bool StepFixedTime();
    bool HasPendingFixedStep() const;

    void SetFixedDeltaTime(float seconds);
    void SetTimeScale(float scale);
    void SetCaptureFramerate(int32_t framesPerSecond) { m_CaptureFramerate = framesPerSecond; }
    // After a scene has loaded: the next frame keeps its time, the one after takes the nominal step.
    void MarkSceneLoaded();
    // After a pause change: the next advancing frame takes the nominal step.
    void UseNominalDeltaNextFrame() { m_UseNominalStep = true; }
    double GetRealtime() const;

    double GetCurTime() const { return m_ActiveTime.currentTime; }
    double GetTimeSinceSceneLoad() const { return m_ActiveTime.currentTime + m_SceneLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    double GetFixedTime() const { return m_FixedTime.currentTime; }
    double GetUnscaledTime() const { return m_ActiveTime.unscaledTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveTime.unscaledDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    int32_t GetCaptureFramerate() const { return m_CaptureFramerate; }
    float GetInvDeltaTime() const { return m_ActiveTime.inverseDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothedDeltaTime; }
    double GetFrameTime() const { return m_FrameTime.currentTime; }
    float GetFrameUnscaledDeltaTime() const { return m_FrameTime.unscaledDeltaTime; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    float GetMaximumParticleTimestep() const { return m_MaximumParticleTimestep; }
    bool IsInFixedTimeStep() const { return m_InFixedTimeStep; }

    const TimeHolder& GetActiveClock() const { return m_ActiveTime; }
    const TimeHolder& GetFrameClock() const { return m_FrameTime; }
    const TimeHolder& GetFixedClock() const { return m_FixedTime; }

    // Null restores GetTimeSinceStartup. Returns the previous clock.
    static ClockFunction SetClockFunction(ClockFunction clock);

private:
    static double ReadClock();

    // Its deltaTime is the fixed timestep ("Fixed Timestep").
    TimeHolder m_FixedTime;
    TimeHolder m_FrameTime;
    TimeHolder m_ActiveTime;
    bool m_SkipFirstFrame;
    bool m_UseNominalStep;
    bool m_FirstFixedStep;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    // 0 = off; N >= 1: every frame advances by 1/N second of scaled time.
    int32_t m_CaptureFramerate;
    // Clock reading minus frame time, stored at the end of every update.
    double m_ZeroTime;
    // Clock reading at the last ResetTime.
    double m_StartTime;
    // Minus the frame time at the last scene load.
    double m_SceneLoadOffset;
    bool m_InFixedTimeStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;
};

// The manager in table slot 7, or null before the global managers load.
TimeManager* GetTimeManager();

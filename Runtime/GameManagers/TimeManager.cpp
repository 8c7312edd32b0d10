/*
 * Keeps the engine's clocks and the serialized time settings. Update advances the frame clock from
 * the replaceable clock function, with a step chosen from the capture framerate, the skip and
 * nominal-step flags, or the real elapsed time limited by the maximum timestep. StepFixedTime then
 * advances the fixed clock by the fixed timestep until it would pass the frame time, switching the
 * active clock between the fixed and frame copies. ResetTime and MarkSceneLoaded set the flags
 * that shape the next frames. CheckConsistency and the setters keep the timestep and scale within
 * range.
 */
#include "Runtime/GameManagers/TimeManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/PlayMode.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Time.h"

namespace
{
const float kTimeManagerNominalStep = 0.02f;
const float kTimeManagerMinimumStep = 1e-5f;
const float kTimeManagerMinimumFixedStep = 1e-4f;
const float kTimeManagerMaximumFixedStep = 10.0f;
const float kTimeManagerDefaultMaximumTimestep = 0.33333334f;
const float kTimeManagerDefaultMaximumParticleTimestep = 0.03f;

// The clock pointer is shared by every instance and is replaced only through SetClockFunction.
TimeManager::ClockFunction s_TimeManagerClock = &GetTimeSinceStartup;

// Out-of-range steps are clamped silently. NaN is not a step: it would
// never compare greater than the frame time and the fixed-step loop would
// never end, so it keeps the previous value.
float ClampFixedTimestep(float seconds, float previous)
{
    if (std::isnan(seconds))
        return previous;
    if (seconds < kTimeManagerMinimumFixedStep)
        return kTimeManagerMinimumFixedStep;
    if (seconds > kTimeManagerMaximumFixedStep)
        return kTimeManagerMaximumFixedStep;
    return seconds;
}
}

Type TimeManager::s_TypeRecord;

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_SkipFirstFrame(false)
    , m_UseNominalStep(false)
    , m_FirstFixedStep(false)
    , m_FrameCount(0)
    , m_RenderFrameCount(0)
    , m_CaptureFramerate(0)
    , m_ZeroTime(0.0)
    , m_StartTime(0.0)
    , m_SceneLoadOffset(0.0)
    , m_InFixedTimeStep(false)
    , m_TimeScale(0.0f)
    , m_MaximumTimestep(0.0f)
    , m_MaximumParticleTimestep(0.0f)
{
    // Every clock field starts at zero. The fixed step is set before ResetTime because ResetTime
    // takes 1 / deltaTime for the fixed clock.
    std::memset(&m_FixedTime, 0, sizeof(m_FixedTime));
    std::memset(&m_FrameTime, 0, sizeof(m_FrameTime));
    std::memset(&m_ActiveTime, 0, sizeof(m_ActiveTime));
    m_FixedTime.deltaTime = kTimeManagerNominalStep;
    ResetTime(IsPlaying());
}

TimeManager::~TimeManager()
{
}

void TimeManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<TimeManager>("TimeManager", "", kClassID, kTypeNoFlags));
}

TimeManager::ClockFunction TimeManager::SetClockFunction(ClockFunction clock)
{
    ClockFunction previous = s_TimeManagerClock;
    // Null is mapped back to the default, so ReadClock can call the pointer without a check.
    s_TimeManagerClock = clock != nullptr ? clock : &GetTimeSinceStartup;
    return previous;
}

double TimeManager::ReadClock()
{
    return s_TimeManagerClock();
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only the fixed timestep is serialized, so its inverse and smoothed value are derived again
    // after loading.
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothedDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.deltaTime = ClampFixedTimestep(m_FixedTime.deltaTime, kTimeManagerNominalStep);
    // The maximum timesteps are raised to at least the fixed step. For example, a fixed step of
    // 0.5 turns a maximum of 0.333 into 0.5.
    if (m_MaximumTimestep < m_FixedTime.deltaTime)
        m_MaximumTimestep = m_FixedTime.deltaTime;
    if (m_MaximumParticleTimestep < m_FixedTime.deltaTime)
        m_MaximumParticleTimestep = m_FixedTime.deltaTime;
    // A stored scale outside 0 to 100 (or NaN) would make the frame time
    // infinite or NaN, and the fixed-step loop would never end.
    if (std::isnan(m_TimeScale))
        m_TimeScale = 1.0f;
    else if (m_TimeScale < 0.0f)
        m_TimeScale = 0.0f;
    else if (m_TimeScale > 100.0f)
        m_TimeScale = 100.0f;
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.deltaTime = kTimeManagerNominalStep;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = kTimeManagerDefaultMaximumTimestep;
    m_MaximumParticleTimestep = kTimeManagerDefaultMaximumParticleTimestep;
}

void TimeManager::ResetTime(bool playing)
{
    m_FrameTime.currentTime = 0.0;
    m_FrameTime.previousTime = 0.0;
    m_FrameTime.unscaledTime = 0.0;
    m_FrameTime.smoothedDeltaTime = 0.0f;
    m_FrameTime.smoothingWeight = 0.0f;
    // While playing, the frame clock starts at the nominal 0.02 with an inverse of 50 (1 / 0.02).
    // Otherwise it starts at zero.
    m_FrameTime.deltaTime = playing ? kTimeManagerNominalStep : 0.0f;
    m_FrameTime.unscaledDeltaTime = playing ? kTimeManagerNominalStep : 0.0f;
    m_FrameTime.inverseDeltaTime = playing ? 50.0f : 0.0f;

    m_FixedTime.currentTime = 0.0;
    m_FixedTime.previousTime = 0.0;
    m_FixedTime.unscaledTime = 0.0;
    m_FixedTime.unscaledDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_FrameTime;

    // The first Update after a reset keeps time still, and the one after it takes the nominal
    // step. The first fixed step runs without advancing.
    m_SkipFirstFrame = true;
    m_UseNominalStep = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    // Both the zero point and the start are the current reading, so unscaled time and GetRealtime
    // count from here.
    const double now = ReadClock();
    m_ZeroTime = now;
    m_StartTime = now;
    m_SceneLoadOffset = 0.0;
    m_CaptureFramerate = 0;
}

void TimeManager::Update()
{
    // The counters wrap instead of overflowing (about 414 days at 60 frames a second).
    m_FrameCount = int32_t(uint32_t(m_FrameCount) + 1u);
    m_RenderFrameCount = int32_t(uint32_t(m_RenderFrameCount) + 1u);

    const double now = ReadClock();
    const double unscaledTime = now - m_StartTime;
    // The unscaled values and counters are updated before the skip check, so they advance even on
    // a skipped frame.
    m_FrameTime.unscaledDeltaTime = float(unscaledTime - m_FrameTime.unscaledTime);
    m_FrameTime.unscaledTime = unscaledTime;

    const double current = m_FrameTime.currentTime;
    const float scale = m_TimeScale;
    double next;
    if (m_CaptureFramerate >= 1)
    {
        // A capture framerate overrides every flag. For example, 30 at scale 1 advances by about
        // 0.0333 each frame, whatever the real time.
        next = current + (1.0f / float(m_CaptureFramerate)) * scale;
    }
    else if (m_SkipFirstFrame)
    {
        m_SkipFirstFrame = false;
        // A skipped frame leaves the frame time, delta, active clock and zero point unchanged.
        return;
    }
    else if (m_UseNominalStep)
    {
        next = current + kTimeManagerNominalStep * scale;
    }
    else
    {
        // Because m_ZeroTime is the reading minus the frame time, elapsed is the real time since
        // the last update. After a 1.0 s stall with a maximum of 0.333, time advances by only
        // 0.333 * scale.
        const double elapsed = (now - m_ZeroTime) - current;
        if (elapsed > m_MaximumTimestep)
            next = current + m_MaximumTimestep * scale;
        else if (elapsed < kTimeManagerMinimumStep)
            next = current + kTimeManagerMinimumStep * scale;
        else if (std::fabs(scale - 1.0f) <= 1e-6f)
            next = now - m_ZeroTime;
        else
            next = current + float(elapsed) * scale;
    }

    const float delta = float(next - current);
    // A step of 1e-5 or less, such as any step at scale 0, gives an inverse of 1 rather than a
    // huge value.
    m_FrameTime.inverseDeltaTime = delta > kTimeManagerMinimumStep ? 1.0f / delta : 1.0f;

    // The weight runs 0.2, 0.36, 0.488 and so on toward 1. The first frame's factor is 1, so the
    // smoothed delta starts as the delta itself, and the factor falls toward 0.2.
    m_FrameTime.smoothingWeight = m_FrameTime.smoothingWeight * 0.8f + 0.2f;
    const float weight = 0.2f / m_FrameTime.smoothingWeight;
    m_FrameTime.smoothedDeltaTime = delta * weight + m_FrameTime.smoothedDeltaTime * (1.0f - weight);

    m_FrameTime.previousTime = current;
    m_FrameTime.currentTime = next;
    m_FrameTime.deltaTime = delta;

    m_ActiveTime = m_FrameTime;
    // The zero point follows the new frame time, so real time cut off by the maximum step is
    // dropped rather than made up later.
    m_ZeroTime = now - next;

    if (m_UseNominalStep)
    {
        m_UseNominalStep = false;
        // Resetting the weight makes the next frame's smoothing start over at factor 1, so the
        // nominal delta does not linger.
        m_FrameTime.smoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.currentTime + double(m_FixedTime.deltaTime);
    // The loop ends once another step would pass the frame time, and reading goes back to the
    // frame clock. The first fixed step is always granted.
    if (next > m_FrameTime.currentTime && !m_FirstFixedStep)
    {
        m_ActiveTime = m_FrameTime;
        m_InFixedTimeStep = false;
        return false;
    }

    m_FixedTime.previousTime = m_FixedTime.currentTime;
    // The first fixed step runs at the current fixed time without advancing.
    if (!m_FirstFixedStep)
        m_FixedTime.currentTime = next;

    if (m_TimeScale != 0.0f)
    {
        // Fixed time is mapped back to real time through the frame clock. For example, frame time
        // 1.0, unscaled 2.0, scale 0.5 and fixed 0.96 give (0.96 - 1.0) / 0.5 + 2.0 = 1.92. At
        // scale 0 the unscaled fields stay as they were.
        const double unscaled = (m_FixedTime.currentTime - m_FrameTime.currentTime) / m_TimeScale + m_FrameTime.unscaledTime;
        m_FixedTime.unscaledDeltaTime = float(unscaled - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = unscaled;
    }

    m_ActiveTime = m_FixedTime;
    m_InFixedTimeStep = true;
    m_FirstFixedStep = false;
    return true;
}

bool TimeManager::HasPendingFixedStep() const
{
    // This is the same test StepFixedTime makes, but it changes nothing.
    return m_FixedTime.currentTime + double(m_FixedTime.deltaTime) <= m_FrameTime.currentTime || m_FirstFixedStep;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    // NaN keeps the current step. Only the maximum timestep is raised to fit the new step, not the
    // particle one.
    const float step = ClampFixedTimestep(seconds, m_FixedTime.deltaTime);
    m_FixedTime.deltaTime = step;
    m_FixedTime.smoothedDeltaTime = step;
    m_FixedTime.inverseDeltaTime = 1.0f / step;
    if (m_MaximumTimestep < step)
        m_MaximumTimestep = step;
}

void TimeManager::SetTimeScale(float scale)
{
    // Written so that NaN fails the test too.
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::MarkSceneLoaded()
{
    // The offset cancels the current frame time, so GetTimeSinceSceneLoad reads 0 at the load.
    m_SceneLoadOffset = -m_FrameTime.currentTime;
    m_SkipFirstFrame = true;
    m_UseNominalStep = true;
}

double TimeManager::GetRealtime() const
{
    return ReadClock() - m_StartTime;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    // These names are the field names in the global managers file.
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    TRANSFER(m_TimeScale);
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

TimeManager* GetTimeManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kTimeManager);
    // An empty slot, or one holding another type, gives null.
    return manager != nullptr && manager->Is<TimeManager>() ? static_cast<TimeManager*>(manager) : nullptr;
}

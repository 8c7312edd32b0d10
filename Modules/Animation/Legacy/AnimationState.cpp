/*
 * Plays one clip of a legacy Animation component. Update turns elapsed global time times playback
 * speed into raw and wrapped time, walks the clip events crossed in that window, and then runs the
 * automatic end fade and any weight fade. The walk is tracked by m_EventIndex plus a two-bit event
 * window in m_Flags (normal, restart, exhausted, stopped on event). Init, SetTime, Stop and
 * sign-changing SetSpeed set the window to restart, so the next walk searches again from the
 * wrapped time. Bound curve arrays are either owned or borrowed from another state, as kOwnsCurves
 * records.
 */
#include "Modules/Animation/Legacy/AnimationState.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Shared by every state; while it is null, events are still walked and indices advance, but
// nothing is delivered.
AnimationStateEventDispatch s_AnimationStateEventDispatch = nullptr;

// Scripts' weights below this count as none; the final sample sits just above.
const float kFinalSampleWeight = 0.0001001f;
// Fade speed used when fadeTime is 0.001 or less, or when the computed speed is about zero. For
// example, fading from weight 1 to 0 with fadeTime 0 gives a speed of -100000 per second.
const float kInstantFadeSpeed = 100000.0f;

int AnimationStateSign(float value)
{
    // Returns 0 for zero and for NaN, so SetSpeed treats a change between them as no sign change.
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}
}

void SetAnimationStateEventDispatch(AnimationStateEventDispatch dispatch)
{
    s_AnimationStateEventDispatch = dispatch;
}

float WrapStateTime(float start, float stop, int32_t wrapMode, double time)
{
    // Example for loop with range 0..2 and time 5: 0 + 5 - 2*floor(2.5) = 1. Example for ping-pong
    // at time 5: u = 5 - 4*floor(1.25) - 2 = -1, giving 2 - 1 = 1. At time 3, u = 1 also gives 1,
    // on the way back.
    const double length = double(stop) - double(start);
    switch (wrapMode)
    {
    case kAnimationWrapOnce:
    case kAnimationWrapClampForever:
        return float(std::min(std::max(time, double(start)), double(stop)));
    case kAnimationWrapLoop:
        // Loop keeps [start, stop) unchanged; stop itself wraps to start.
        if (time >= start && time < stop)
            return float(time);
        // Written as a negation so that a zero, negative or NaN length collapses to start instead
        // of dividing.
        if (!(length > 0.0))
            return start;
        return float(double(start) + (time - start) - length * std::floor((time - start) / length));
    case kAnimationWrapPingPong:
    {
        if (time >= start && time < stop)
            return float(time);
        if (!(length > 0.0))
            return start;
        const double u = (time - start) - 2.0 * length * std::floor((time - start) / (2.0 * length)) - length;
        return float(double(start) + (length - std::fabs(u)));
    }
    default:
        // Default (0) and unknown modes leave the time unwrapped.
        return float(time);
    }
}

AnimationState::AnimationState()
    : m_BoundCurves(nullptr), m_Weight(0.0f), m_WrappedTime(0.0f), m_Time(0.0), m_LastUpdateTime(0.0),
      m_Speed(1.0f), m_PlaybackSpeed(1.0f), m_EndBound(0.0f), m_FadeOutLength(0.0f), m_TargetWeight(0.0f), m_Flags(0), m_EventIndex(-1),
      m_ChangeFlags(0), m_WrapMode(0), m_Layer(0), m_BlendMode(0), m_FadeSpeed(0.0f), m_SavedWrappedTime(0.0f), m_SavedWeight(0.0f),
      m_RangeStart(0.0f), m_RangeStop(0.0f), m_Clip(nullptr), m_ClipLink(this), m_Name(kMemAnimation), m_ParentName(kMemAnimation)
{
}

AnimationState::~AnimationState()
{
    // Leaves the clip's list of states first, so NotifyClipStates never reaches a destroyed state.
    m_ClipLink.RemoveFromList();
    FreeBoundCurves();
    if (m_ScriptHandle.HasHandle())
    {
        // Later calls on the script handle raise instead of reaching freed memory.
        if (ScriptingObject* wrapper = ScriptingGCHandleGetObject(m_ScriptHandle))
            ScriptingWrapperSetCachedPtr(wrapper, nullptr);
        m_ScriptHandle.Release();
    }
}

void AnimationState::Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime)
{
    m_Clip = clip;
    // Unlinks from the previous clip before joining the new one. With a null clip, the old range
    // values are kept.
    m_ClipLink.RemoveFromList();
    if (clip != nullptr)
    {
        m_ClipLink.InsertAtTailOf(clip->GetClipUsers());
        const std::pair<float, float> range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeStop = range.second;
    }
    m_Name = name;
    SetFlag(kClipHasEvents, clip != nullptr && !clip->GetEvents().empty());
    SetFlag(kIsClone, isClone);
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_Time = 0.0;
    m_Layer = 0;
    m_BlendMode = 0;
    m_FadeOutLength = 0.0f;
    m_EventIndex = -1;
    m_LastUpdateTime = globalTime;
    m_Speed = 1.0f;
    m_PlaybackSpeed = 1.0f;
    // Keeps kOwnsCurves, kClipHasEvents and kIsClone and clears the play-state bits.
    // kClipHasEvents and kIsClone were just set above.
    m_Flags &= uint16_t(~(kFading | kEnabled | kStopWhenFaded | kAutoDestroy | kEndFadeStarted | kMarkedForDestruction));
    SetEventWindow(kEventWindowRestart);
    // Runs after time is reset, so the wrapped time and end bound come from the new range and
    // mode.
    SetWrapMode(wrapMode);
    m_ChangeFlags = kChangedRebind | kChangedResort;
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    // The restart stops events between the old and new time from firing; the next walk searches
    // from the new wrapped time.
    m_WrappedTime = WrapStateTime(m_RangeStart, m_RangeStop, m_WrapMode, time);
    SetEventWindow(kEventWindowRestart);
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapStateTime(m_RangeStart, m_RangeStop, m_WrapMode, m_Time);
    UpdateEndBound();
}

void AnimationState::UpdateEndBound()
{
    const bool forward = m_Speed >= 0.0f;
    // Loop, ping-pong and clamp forever (2, 4, 8) get an infinite bound; only default and once,
    // which Update fades out, stop at range stop or start, depending on direction.
    if (m_WrapMode >= kAnimationWrapLoop)
        m_EndBound = forward ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    else
        m_EndBound = forward ? m_RangeStop : m_RangeStart;
}

void AnimationState::SetSpeed(float speed)
{
    // Outside a stop on an event, only a change of sign restarts the event search.
    if (GetEventWindow() != kEventWindowStoppedOnEvent)
    {
        if (AnimationStateSign(speed) != AnimationStateSign(m_Speed))
            SetEventWindow(kEventWindowRestart);
    }
    else if (speed != 0.0f)
    {
        // Resuming from a stop on an event steps the index past that event. In ping-pong, odd
        // half-periods play the clip backward, so the step flips: with length 2 and time 3, half
        // is 1, so a positive speed moves the index back. A zero speed keeps the stop.
        int direction = AnimationStateSign(speed);
        const float length = m_RangeStop - m_RangeStart;
        if (m_WrapMode == kAnimationWrapPingPong && length > 0.0f)
        {
            const double half = std::floor((m_Time - m_RangeStart) / length);
            if (std::fmod(std::fabs(half), 2.0) == 1.0)
                direction = -direction;
        }
        SetEventWindow(kEventWindowNormal);
        m_EventIndex += direction > 0 ? 1 : -1;
    }
    m_Speed = speed;
    m_PlaybackSpeed = speed;
    UpdateEndBound();
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled && !GetEnabled())
    {
        // Enabling restarts the update clock, so the first Update does not add the time spent
        // disabled.
        if (TimeManager* time = GetTimeManager())
            m_LastUpdateTime = time->GetCurTime();
    }
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    // A direct weight cancels any fade, including an end fade already begun.
    m_Flags &= uint16_t(~(kFading | kEndFadeStarted));
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::Fade(bool stopWhenDone, float target, float fadeTime)
{
    // Example: weight 0.2, target 1, fadeTime 0.4 gives 2 per second.
    const float speed = fadeTime > 0.001f ? (target - m_Weight) / fadeTime : (target - m_Weight) * kInstantFadeSpeed;
    // A running fade to the same target keeps its speed if that speed is faster in magnitude; a
    // new target or a slower fade takes the new speed.
    if (!IsFading() || std::fabs(m_TargetWeight - target) > 0.0001f || !(std::fabs(m_FadeSpeed) > std::fabs(speed)))
        m_FadeSpeed = speed;
    // A fade already at its target becomes a tiny positive speed that overshoots and ends on the
    // next FadeStep.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = kInstantFadeSpeed;
    m_TargetWeight = target;
    m_Flags &= uint16_t(~(kFading | kStopWhenFaded | kEndFadeStarted));
    SetFlag(kStopWhenFaded, stopWhenDone);
    m_Flags |= kFading;
}

bool AnimationState::FadeStep(bool force, float dt)
{
    m_Weight += m_FadeSpeed * dt;
    // The fade ends once the weight passes the target in the fade's direction, or at once when
    // forced; the weight is then snapped to the target.
    const bool ended = force || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) || (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
    if (!ended)
        return false;
    m_Weight = m_TargetWeight;
    m_Flags &= uint16_t(~(kFading | kEndFadeStarted));
    if ((m_Flags & kStopWhenFaded) == 0)
        return false;
    // Saves the pose time before Stop resets it, for BeginFinalSample to show the last frame.
    m_SavedWrappedTime = m_WrappedTime;
    Stop();
    return true;
}

void AnimationState::Stop()
{
    // Only a state that was still playing becomes marked for destruction.
    if (GetEnabled() && ShouldAutoDestroy())
        m_Flags |= kMarkedForDestruction;
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapStateTime(m_RangeStart, m_RangeStop, m_WrapMode, 0.0);
    m_Flags &= uint16_t(~(kFading | kEnabled | kStopWhenFaded));
    SetEventWindow(kEventWindowRestart);
}

bool AnimationState::FireEvents(bool forward, Mirux::Component& component, float windowEnd)
{
    if (m_Clip == nullptr)
        return true;
    const AnimationClip::Events& events = m_Clip->GetEvents();
    const int32_t count = int32_t(events.size());
    // Restart search: forward finds the first event at or after the wrapped time, backward the
    // last event at or before it. If none is found, the window becomes exhausted and later walks
    // fire nothing until the next restart.
    if (GetEventWindow() == kEventWindowRestart)
    {
        int32_t found = -1;
        if (forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                found = events[size_t(i)].time >= m_WrappedTime ? i : -1;
        }
        else
        {
            for (int32_t i = count - 1; i >= 0 && found < 0; --i)
                found = events[size_t(i)].time <= m_WrappedTime ? i : -1;
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            SetEventWindow(kEventWindowNormal);
        }
        else
            SetEventWindow(kEventWindowExhausted);
    }
    if (m_EventIndex < 0 || GetEventWindow() != kEventWindowNormal)
        return true;

    while (m_EventIndex >= 0 && m_EventIndex < count)
    {
        const AnimationEvent& event = events[size_t(m_EventIndex)];
        const float t = event.time;
        // The walk ends at the first event beyond windowEnd in the direction of play.
        if ((forward && windowEnd < t) || (!forward && t < windowEnd))
            break;
        const int speedSign = AnimationStateSign(m_PlaybackSpeed);
        const float wrappedBefore = m_WrappedTime;
        if (s_AnimationStateEventDispatch != nullptr)
            s_AnimationStateEventDispatch(event, component, *this);
        // A handler that called SetTime, SetSpeed or Stop left the window on restart.
        if (GetEventWindow() == kEventWindowRestart)
        {
            // The handler set the time or turned the state round.
            if (AnimationStateSign(m_PlaybackSpeed) == speedSign || m_WrappedTime != wrappedBefore)
                return false;
            // Reversed in place: the raw time moves by the same amount as the wrapped time, pinned
            // to the event. This keeps the two in step.
            m_Time += double(t - m_WrappedTime);
            m_WrappedTime = t;
            if (m_PlaybackSpeed != 0.0f)
            {
                // The reversed walk begins at the neighbour behind, so the event that reversed the
                // state is not fired again.
                m_EventIndex += forward ? -1 : 1;
                SetEventWindow(kEventWindowNormal);
            }
            else
                SetEventWindow(kEventWindowStoppedOnEvent);
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    return true;
}

bool AnimationState::Update(Mirux::Component& component, double globalTime)
{
    // Elapsed global time since the last update, scaled by playback speed into a step through the
    // clip.
    const float dt = float(globalTime - m_LastUpdateTime);
    m_LastUpdateTime = globalTime;
    const float step = dt * m_PlaybackSpeed;
    if (step != 0.0f)
    {
        const double timeBefore = m_Time;
        m_Time += double(step);
        const float candidate = m_WrappedTime + step;
        const float wrappedBefore = m_WrappedTime;
        const bool events = (m_Flags & kClipHasEvents) != 0;
        const bool forward = m_PlaybackSpeed >= 0.0f;
        const int32_t lastEvent = m_Clip != nullptr ? int32_t(m_Clip->GetEvents().size()) - 1 : -1;
        float wrapped = candidate;
        switch (m_WrapMode)
        {
        case kAnimationWrapDefault:
            if (events)
                FireEvents(forward, component, candidate);
            break;
        case kAnimationWrapOnce:
        case kAnimationWrapClampForever:
            wrapped = WrapStateTime(m_RangeStart, m_RangeStop, m_WrapMode, m_Time);
            if (events)
                FireEvents(forward, component, float(m_Time));
            break;
        case kAnimationWrapLoop:
            wrapped = WrapStateTime(m_RangeStart, m_RangeStop, m_WrapMode, candidate);
            if (!events)
                break;
            // Crossing the end, events fire up to range stop, then from event 0 up to the wrapped
            // time. Example: range 0..2, wrapped 1.9, step 0.3 gives candidate 2.2, events to 2,
            // then to 0.2. A step longer than one loop fires only these two passes.
            if (forward && candidate >= m_RangeStop)
            {
                if (FireEvents(true, component, m_RangeStop))
                {
                    m_EventIndex = 0;
                    SetEventWindow(kEventWindowNormal);
                    FireEvents(true, component, wrapped);
                }
            }
            else if (!forward && candidate < m_RangeStart)
            {
                if (FireEvents(false, component, m_RangeStart))
                {
                    m_EventIndex = lastEvent;
                    SetEventWindow(kEventWindowNormal);
                    FireEvents(false, component, wrapped);
                }
            }
            else
                FireEvents(forward, component, candidate);
            break;
        case kAnimationWrapPingPong:
        {
            wrapped = WrapStateTime(m_RangeStart, m_RangeStop, m_WrapMode, m_Time);
            if (!events)
                break;
            const double length = double(m_RangeStop) - double(m_RangeStart);
            // Half-periods before and after the step; an odd one plays the clip backward.
            const double after = length > 0.0 ? std::floor((m_Time - m_RangeStart) / length) : 0.0;
            const double before = length > 0.0 ? std::floor((timeBefore - m_RangeStart) / length) : 0.0;
            const bool afterOdd = std::fmod(std::fabs(after), 2.0) == 1.0;
            // Within one half-period, the walk direction is forward unless exactly one of reversed
            // speed and an odd half applies.
            if (after == before)
                FireEvents(forward != afterOdd, component, wrapped);
            else if ((afterOdd && !forward) || (!afterOdd && forward))
            {
                // Bounced at range start: fire backward to start, then forward from index 0, or 1
                // when event 0 lies exactly on start, since it already fired.
                if (FireEvents(false, component, m_RangeStart))
                {
                    const AnimationClip::Events& list = m_Clip->GetEvents();
                    m_EventIndex = !list.empty() && list.front().time == m_RangeStart ? 1 : 0;
                    SetEventWindow(kEventWindowNormal);
                    FireEvents(true, component, wrapped);
                }
            }
            else if (FireEvents(true, component, m_RangeStop))
            {
                const AnimationClip::Events& list = m_Clip->GetEvents();
                // Bounced at range stop: symmetric, skipping a last event that lies exactly on
                // stop.
                m_EventIndex = !list.empty() && list.back().time == m_RangeStop ? lastEvent - 1 : lastEvent;
                SetEventWindow(kEventWindowNormal);
                FireEvents(false, component, wrapped);
            }
            break;
        }
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        // A wrapped time a handler set is kept; otherwise the computed one is taken.
        if (m_WrappedTime == wrappedBefore)
            m_WrappedTime = wrapped;
    }

    bool stopped = false;
    // Only default and once get the automatic fade-out, and it starts at most once per play.
    if ((m_Flags & kEndFadeStarted) == 0 && (m_WrapMode == kAnimationWrapDefault || m_WrapMode == kAnimationWrapOnce))
    {
        // Example: end 2, fade-out 0.3, time 1.8 moving forward gives remaining 0.1. Fading weight
        // 1 to 0 at -1/0.3 per second for 0.1 leaves about 0.667.
        const double remaining =
            m_Speed >= 0.0f ? m_Time - (double(m_EndBound) - m_FadeOutLength) : (double(m_EndBound) + m_FadeOutLength) - m_Time;
        if (remaining > 0.0)
        {
            // The fade began `remaining` seconds ago: one step of that
            // length catches up; a second step of the whole update would
            // fade the state out before its end.
            Fade(true, 0.0f, m_FadeOutLength);
            m_Flags |= kEndFadeStarted;
            // A zero fade-out length forces the fade to end and stop the state in this update. The
            // regular fade step below is skipped either way.
            return FadeStep(m_FadeOutLength == 0.0f, float(remaining));
        }
    }
    if (IsFading())
        stopped = FadeStep(false, dt);
    return stopped;
}

// Shows the pose FadeStep saved, at a weight just above what scripts count as none, with the state
// enabled. This must be paired with EndFinalSample, which swaps back and disables again.
void AnimationState::BeginFinalSample()
{
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
    std::swap(m_WrappedTime, m_SavedWrappedTime);
    m_Flags |= kEnabled;
}

void AnimationState::EndFinalSample()
{
    m_Weight = m_SavedWeight;
    std::swap(m_WrappedTime, m_SavedWrappedTime);
    m_Flags &= uint16_t(~kEnabled);
}

bool AnimationState::ShouldMixTransform(const Transform& transform) const
{
    // An empty set mixes every transform.
    if (m_MixingTransforms.empty())
        return true;
    for (const Transform* at = &transform; at != nullptr; at = at->GetParent())
    {
        const auto entry = m_MixingTransforms.find(at->GetInstanceID());
        // The transform's own entry matches whether or not it is recursive; an ancestor's entry
        // matches only when recursive. For example, a child of a non-recursive A is not mixed.
        if (entry != m_MixingTransforms.end() && (at == &transform || entry->second))
            return true;
    }
    return false;
}

void AnimationState::AddMixingTransform(const Transform& transform, bool recursive)
{
    m_MixingTransforms[transform.GetInstanceID()] = recursive;
    m_ChangeFlags |= kChangedRebind;
}

void AnimationState::RemoveMixingTransform(const Transform& transform)
{
    m_MixingTransforms.erase(transform.GetInstanceID());
    m_ChangeFlags |= kChangedRebind;
}

void AnimationState::NotifyClipStates(AnimationClip* clip, AnimationClipUserNode& users)
{
    // Updates each listed state's range and event flag from the clip and flags a rebind.
    for (AnimationClipUserNode* node = users.Next(); node != &users; node = node->Next())
    {
        AnimationState* state = node->GetState();
        if (state == nullptr)
            continue;
        if (clip != nullptr)
        {
            const std::pair<float, float> range = clip->GetRange();
            state->m_RangeStart = range.first;
            state->m_RangeStop = range.second;
            state->SetFlag(kClipHasEvents, !clip->GetEvents().empty());
        }
        else
        {
            // A vanishing clip detaches every state: its pointer is cleared here and all nodes are
            // unlinked below.
            state->m_Clip = nullptr;
            state->SetFlag(kClipHasEvents, false);
        }
        state->m_ChangeFlags |= kChangedRebind;
    }
    if (clip == nullptr)
    {
        while (users.IsInList())
            users.Next()->RemoveFromList();
    }
}

void AnimationState::AllocateBoundCurves(size_t count)
{
    // Frees an owned previous array first. A count of zero leaves no array and no ownership.
    FreeBoundCurves();
    if (count == 0)
        return;
    m_BoundCurves = static_cast<const void**>(MallocWithLabel(count * sizeof(void*), alignof(void*), kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__));
    for (size_t i = 0; i < count; ++i)
        m_BoundCurves[i] = nullptr;
    m_Flags |= kOwnsCurves;
}

void AnimationState::ShareBoundCurves(AnimationState& source)
{
    FreeBoundCurves();
    // Borrowed only: this state's FreeBoundCurves drops the pointer, and freeing stays with the
    // source's ownership.
    m_BoundCurves = source.m_BoundCurves;
    m_Flags &= uint16_t(~kOwnsCurves);
}

void AnimationState::FreeBoundCurves()
{
    // Frees only an owned array; a borrowed pointer is just dropped.
    if ((m_Flags & kOwnsCurves) != 0 && m_BoundCurves != nullptr)
        FreeWithLabel(m_BoundCurves, kMemAnimation);
    m_BoundCurves = nullptr;
    m_Flags &= uint16_t(~kOwnsCurves);
}

// One playing clip of a legacy Animation component (and of each queued
// copy): its time and wrapped time, speed and direction, weight and fade,
// automatic fade-out before a non-looping end, stopping, the clip's events
// over the time window of each update, and its tie to the clip (a node of
// the clip's list of states, told when the clip changes or goes away).
//
// Wrap modes: 0 default (unwrapped), 1 once and 8 clamp forever (clamped),
// 2 loop, 4 ping-pong; others log "Unknown wrapMode" when the state moves.
//
// Events: the state walks its clip's events between two updates and hands
// each to the dispatcher the animation module installs (SetAnimationStateEventDispatch);
// a handler that moves the state (its time or direction) ends the walk.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "Modules/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Containers/CoreString.h"

class Transform;
class AnimationState;

// Delivers one event of a state's clip to the component playing it.
typedef void (*AnimationStateEventDispatch)(const AnimationEvent& event, Mirux::Component& component, AnimationState& state);
void SetAnimationStateEventDispatch(AnimationStateEventDispatch dispatch);

// Wrap modes of states and clips.
enum AnimationWrapMode : int32_t
{
    kAnimationWrapDefault = 0,
    kAnimationWrapOnce = 1,
    kAnimationWrapLoop = 2,
    kAnimationWrapPingPong = 4,
    kAnimationWrapClampForever = 8,
};

// The time inside [start, stop] that `time` maps to under `wrapMode`.
float WrapStateTime(float start, float stop, int32_t wrapMode, double time);

class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 1 << 0,
        kEnabled = 1 << 1,
        kStopWhenFaded = 1 << 2,
        kAutoDestroy = 1 << 3,
        kOwnsCurves = 1 << 4,
        kEndFadeStarted = 1 << 5,
        kMarkedForDestruction = 1 << 6,
        kClipHasEvents = 1 << 7,
        kIsClone = 1 << 8,
        kEventWindowMask = 3 << 9,
    };
    enum EventWindow : uint16_t
    {
        kEventWindowNormal = 0,
        kEventWindowRestart = 1 << 9,
        kEventWindowExhausted = 2 << 9,
        kEventWindowStoppedOnEvent = 3 << 9,
    };
    // Change flags the component collects when it samples.
    enum { kChangedRebind = 1, kChangedResort = 2 };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime);

    void SetTime(double time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    // Weight alone, as scripts set it.
    void SetWeightRaw(float weight) { m_Weight = weight; }
    void SetWeight(float weight, bool stopWhenFaded);
    float GetWeight() const { return m_Weight; }
    void SetFadeOutLength(float seconds) { m_FadeOutLength = seconds; }
    void Fade(bool stopWhenDone, float target, float fadeTime);
    void Stop();
    // Advances to `globalTime`; true when the state stopped at the end of a
    // fade in this update.
    bool Update(Mirux::Component& component, double globalTime);
    void BeginFinalSample();
    void EndFinalSample();
    bool ShouldMixTransform(const Transform& transform) const;
    // Every transform at or below `transform` (recursive) or it alone.
    void AddMixingTransform(const Transform& transform, bool recursive);
    void RemoveMixingTransform(const Transform& transform);

    // The clip changed (or, for null, goes away).
    static void NotifyClipStates(AnimationClip* clip, AnimationClipUserNode& users);

    void AllocateBoundCurves(size_t count);
    void ShareBoundCurves(AnimationState& source);
    void FreeBoundCurves();
    const void** GetBoundCurves() const { return m_BoundCurves; }

    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const core::string& name) { m_ParentName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer) { m_Layer = layer; m_ChangeFlags |= kChangedResort; }
    float GetLength() const { return m_RangeStop; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeStop() const { return m_RangeStop; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool IsClone() const { return (m_Flags & kIsClone) != 0; }
    void SetAutoDestroy(bool on) { SetFlag(kAutoDestroy, on); }
    bool ShouldAutoDestroy() const { return (m_Flags & kAutoDestroy) != 0; }
    bool IsMarkedForDestruction() const { return (m_Flags & kMarkedForDestruction) != 0; }
    void MarkForDestruction() { m_Flags |= kMarkedForDestruction; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    void ClearChangeFlags() { m_ChangeFlags = 0; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    uint16_t GetFlags() const { return m_Flags; }
    uint16_t GetEventWindow() const { return uint16_t(m_Flags & kEventWindowMask); }
    int32_t GetEventIndex() const { return m_EventIndex; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    // The state's script handle: empty until a script asks for the state.
    ScriptingGCHandle& GetScriptHandle() { return m_ScriptHandle; }
    void SetSpeedAndPlaybackSpeed(float speed)
    {
        m_Speed = speed;
        m_PlaybackSpeed = speed;
        UpdateEndBound();
    }

private:
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag); }
    void SetEventWindow(uint16_t window) { m_Flags = uint16_t((m_Flags & ~kEventWindowMask) | window); }
    void UpdateEndBound();
    bool FadeStep(bool force, float dt);
    // Walks events up to `windowEnd`; false when a handler moved the state.
    bool FireEvents(bool forward, Mirux::Component& component, float windowEnd);

    ScriptingGCHandle m_ScriptHandle;
    const void** m_BoundCurves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastUpdateTime;
    float m_Speed;
    float m_PlaybackSpeed;
    float m_EndBound;
    float m_FadeOutLength;
    float m_TargetWeight;
    uint16_t m_Flags;
    int32_t m_EventIndex;
    uint32_t m_ChangeFlags;
    int32_t m_WrapMode;
    int32_t m_Layer;
    int32_t m_BlendMode;
    float m_FadeSpeed;
    float m_SavedWrappedTime;
    float m_SavedWeight;
    float m_RangeStart;
    float m_RangeStop;
    AnimationClip* m_Clip;
    AnimationClipUserNode m_ClipLink;
    core::string m_Name;
    core::string m_ParentName;
    std::map<int32_t, bool> m_MixingTransforms;
};

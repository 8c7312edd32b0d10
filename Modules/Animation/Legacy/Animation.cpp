/*
 * Legacy Animation component. It holds clip references, builds one AnimationState per legacy clip
 * on first use, and plays, blends, queues and stops those states. Advance updates enabled states,
 * deletes those marked for destruction and starts queued clones whose fade covers the remaining
 * play time. It then samples through ApplyStates, which rebinds curves and resorts states when
 * m_DirtyMask asks. The component is linked into the legacy manager's physics or frame list only
 * while enabled, active, holding states and not hidden by culling. Clips it copies are tracked in
 * m_OwnedClipIDs and destroyed on cleanup.
 */
#include "Modules/Animation/Legacy/Animation.h"

#include <algorithm>
#include <cstring>

#include "Modules/Animation/Legacy/AnimationEventDispatch.h"
#include "Modules/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const char* const kQueuedCloneSuffix = " - Queued Clone";
// Fades no longer than this are applied at once instead of ramped.
const float kAnimationMinimumFade = 0.001f;
// Weights at or below this count as none.
const float kAnimationWeightEpsilon = 0.0001f;

// Falls back to 0 when there is no time manager, so state init and visibility catch-up still get a
// time.
double AnimationCurrentTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Runs at class registration. It maps old field names to current ones, creates the manager and
// installs the clip-change hook and event dispatch. CleanupAnimationClass undoes these steps in
// reverse order.
void InitializeAnimationClass()
{
    RegisterRenamedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterRenamedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    CreateLegacyAnimationManager();
    SetAnimationClipChangedHook(&AnimationState::NotifyClipStates);
    SetAnimationStateEventDispatch(&DispatchLegacyAnimationEvent);
}

void CleanupAnimationClass()
{
    SetAnimationStateEventDispatch(nullptr);
    SetAnimationClipChangedHook(nullptr);
    DestroyLegacyAnimationManager();
}

// Higher layer first; within a layer the greater name (unsigned bytes, a
// proper prefix smaller) first.
bool AnimationStateSortsBefore(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    const core::string& x = a->GetName();
    const core::string& y = b->GetName();
    const size_t common = std::min(x.size(), y.size());
    // On one layer "Walk" sorts before "Run" since 'W' > 'R', and "Run2" before "Run" because the
    // shared part is equal and the longer name comes first.
    const int order = std::memcmp(x.c_str(), y.c_str(), common);
    if (order != 0)
        return order > 0;
    return x.size() > y.size();
}
}

Type Animation::s_TypeRecord;

void Animation::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Animation>("Animation", "", kClassID, kTypeIsSealed, &InitializeAnimationClass, nullptr,
                                                        &CleanupAnimationClass));
}

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_IsVisible(false), m_CullingType(0),
      m_AnimatedTransformChannels(0), m_BoundCurves(kMemAnimation), m_ActiveStates{}, m_ActiveStateCount(0), m_DirtyMask(0),
      m_UpdateListNode(this)
{
}

Animation::~Animation()
{
    DestroyStates();
    m_UpdateListNode.RemoveFromList();
}

void Animation::DestroyStates()
{
    // States are owned here. The queue and active count are reset afterwards, so nothing keeps a
    // pointer to a deleted state.
    for (AnimationState* state : m_AnimationStates)
        delete state;
    m_AnimationStates.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

void Animation::MainThreadCleanup()
{
    DestroyStates();
    m_UpdateListNode.RemoveFromList();
    // Only clips this component created in AddClip are destroyed. An ID whose object is already
    // gone is skipped.
    for (int32_t id : m_OwnedClipIDs)
    {
        if (Object* clip = Object::IDToPointer(id))
            DestroyObjectImmediate(clip);
    }
    m_OwnedClipIDs.clear();
    Super::MainThreadCleanup();
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // No renderer seam yet: culling type 1 finds no renderer and stays invisible.
    if (m_CullingType == 1 && !m_AnimationStates.empty())
        SetVisible(false);
    // Only load modes with bit 1, 4 or 8 set may start the default animation, and only while
    // playing with an active game object.
    const bool wakeMode = (int(mode) & (1 | 4 | 8)) != 0;
    GameObject* gameObject = GetGameObjectPtr();
    if (wakeMode && m_PlayAutomatically && gameObject != nullptr && gameObject->IsActive() && IsWorldPlaying())
        PlayDefaultAnimation(kPlayAllLayers);
}

void Animation::Deactivate(DeactivateOperation operation)
{
    // Stop also empties the queue. Dropping bound curves and flagging a rebind make the next
    // ApplyStates bind again.
    Stop();
    m_BoundCurves.clear();
    m_DirtyMask |= kDirtyRebind;
    Super::Deactivate(operation);
}

void Animation::AddToManager()
{
    // Unlinking first leaves at most one link. That link is in the list m_AnimatePhysics selects,
    // or there is none when the component is disabled, culled while invisible, inactive or without
    // states.
    m_UpdateListNode.RemoveFromList();
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || (!m_IsVisible && m_CullingType != 0) || gameObject == nullptr || !gameObject->IsActive() || m_AnimationStates.empty())
        return;
    LegacyAnimationManager* manager = GetLegacyAnimationManager();
    if (manager == nullptr)
        return;
    m_UpdateListNode.InsertBefore(m_AnimatePhysics ? manager->physicsList : manager->frameList);
}

void Animation::RemoveFromManager()
{
    m_UpdateListNode.RemoveFromList();
}

void Animation::SetAnimatePhysics(bool on)
{
    m_AnimatePhysics = on;
    // Only a component that is already linked moves to the other list; an unlinked one stays as it
    // is.
    if (m_UpdateListNode.IsInList())
        AddToManager();
}

void Animation::SetCullingType(int32_t type)
{
    // Culling types 2 and 3 fold into 1, as Transfer does on read. Type 1 hides until
    // SetVisible(true); other types try to link at once.
    m_CullingType = type == 2 || type == 3 ? 1 : type;
    if (m_CullingType == 1)
        SetVisible(false);
    else
        AddToManager();
}

void Animation::SetVisible(bool visible)
{
    m_IsVisible = visible;
    if (!IsWorldPlaying())
        return;
    const bool wasLinked = m_UpdateListNode.IsInList();
    AddToManager();
    // When becoming visible links the component, it advances to the current time immediately.
    if (!wasLinked && m_UpdateListNode.IsInList())
        Advance(AnimationCurrentTime());
}

Transform* Animation::GetOwnTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// ---------------------------------------------------------------------------
// States

AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    // Null passes through. A non-legacy clip logs a warning and is treated as null.
    if (clip == nullptr || clip->IsLegacy())
        return clip;
    WarningStringObject(FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
                                     GetName())
                            .c_str(),
                        clip->GetInstanceID());
    return nullptr;
}

void Animation::InitNewState(AnimationState& state, AnimationClip* clip, const core::string& name, bool isClone)
{
    // The clip's own wrap mode is used unless it is 0; then the component's default applies.
    const int32_t wrapMode = clip != nullptr && clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode;
    state.Init(name, clip, wrapMode, isClone, AnimationCurrentTime());
}

void Animation::EnsureStates()
{
    // States are built lazily, only while none exist and clips are listed. Missing or non-legacy
    // clips get no state, so states and m_Animations need not match by index.
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    m_AnimationStates.reserve(m_Animations.size());
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = CheckLegacyClip(reference);
        if (clip == nullptr)
            continue;
        AnimationState* state = new AnimationState();
        m_AnimationStates.push_back(state);
        InitNewState(*state, clip, core::string(clip->GetName()), false);
    }
    // With culling type 1 the new states start hidden. The rebind flag and AddToManager take
    // effect now that states exist.
    if (m_CullingType == 1)
        m_IsVisible = false;
    m_DirtyMask |= kDirtyRebind;
    AddToManager();
}

AnimationState* Animation::GetState(const core::string& name)
{
    EnsureStates();
    for (AnimationState* state : m_AnimationStates)
    {
        if (state->GetName() == name)
            return state;
    }
    return nullptr;
}

AnimationState* Animation::FindStateForClip(const AnimationClip* clip)
{
    EnsureStates();
    for (AnimationState* state : m_AnimationStates)
    {
        if (state->GetClip() == clip)
            return state;
    }
    return nullptr;
}

bool Animation::Contains(const AnimationState* state) const
{
    return std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

void Animation::AddClip(AnimationClip& source, const core::string& newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    AnimationClip* checked = CheckLegacyClip(&source);
    if (checked == nullptr)
        return;
    // Any frame range other than the whole clip, or an added loop frame, needs cut curves. A new
    // name alone needs only a renamed copy.
    const bool needsCopy = firstFrame != kFirstFrameAll || lastFrame != kLastFrameAll || addLoopFrame;
    AnimationClip* used = checked;
    if (needsCopy || newName != core::string(checked->GetName()))
    {
        used = NewObject<AnimationClip>();
        used->Reset();
        // The copy starts as a full serialized copy of the clip. For a range, its curves are then
        // replaced with the cut ones and its users notified.
        CopySerializedObject(*checked, *used);
        used->SetName(newName.c_str());
        if (needsCopy)
        {
            used->ClearCurves();
            const float rate = checked->GetSampleRate();
            // Frames become seconds through the source's sample rate: frames 30 to 60 at 30 fps
            // give 1 s to 2 s.
            CopyClipCurvesInRange(*checked, *used, addLoopFrame, float(firstFrame) / rate, float(lastFrame) / rate);
            used->NotifyClipUsers();
        }
        const int32_t id = used->GetInstanceID();
        // m_OwnedClipIDs stays sorted without duplicates, so lower_bound gives both the insert
        // position and any existing entry.
        const auto at = std::lower_bound(m_OwnedClipIDs.begin(), m_OwnedClipIDs.end(), id);
        if (at == m_OwnedClipIDs.end() || *at != id)
            m_OwnedClipIDs.insert(at, id);
    }

    bool replaced = false;
    // A clip already listed under newName is replaced in place; otherwise the clip is appended.
    for (PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip != nullptr && newName == core::string(clip->GetName()))
        {
            reference = used;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(used));

    // With no states built yet, EnsureStates will later create them from m_Animations.
    if (m_AnimationStates.empty())
        return;
    m_DirtyMask |= kDirtyRebind;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
    {
        // The same-named state leaves the queue before it is deleted, so no queue entry dangles.
        // The active count resets because the active set may have held it.
        if (m_AnimationStates[i]->GetName() == newName)
        {
            AnimationState* old = m_AnimationStates[i];
            m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [old](const QueuedState& q) { return q.state == old; }), m_Queue.end());
            delete old;
            m_AnimationStates.erase(m_AnimationStates.begin() + std::ptrdiff_t(i));
            m_ActiveStateCount = 0;
            break;
        }
    }
    AnimationState* state = new AnimationState();
    m_AnimationStates.push_back(state);
    InitNewState(*state, used, newName, false);
}

void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float start, float end)
{
    // Start and end may come in either order. The loop key sits one sample past the range length:
    // 1 s to 2 s at 30 fps puts it at about 1.0333 s.
    const float from = std::min(start, end);
    const float to = std::max(start, end);
    const float loopTime = to - from + 1.0f / source.GetSampleRate();
    // Keeps the range of `curve` in `copy`; false when nothing of it is left.
    const auto extract = [&](const auto& curve, auto& copy) {
        // A record with nothing left in the range is not copied.
        if (!curve.GetSubCurve(copy, from, to))
            return false;
        // Cut curves play once at both ends, whatever the source wrapped with.
        copy.SetPreInfinity(kAnimationWrapOnce);
        copy.SetPostInfinity(kAnimationWrapOnce);
        copy.SetRotationOrder(curve.GetRotationOrder());
        if (addLoopFrame)
            copy.AddLoopKey(loopTime);
        return true;
    };
    for (const QuaternionCurve& record : source.GetRotationCurves())
    {
        QuaternionCurve copy;
        copy.path = record.path;
        if (extract(record.curve, copy.curve))
            destination.GetRotationCurves().push_back(copy);
    }
    const std::pair<AnimationClip::Vector3Curves*, AnimationClip::Vector3Curves*> vectorLists[] = {
        { &source.GetEulerCurves(), &destination.GetEulerCurves() },
        { &source.GetPositionCurves(), &destination.GetPositionCurves() },
        { &source.GetScaleCurves(), &destination.GetScaleCurves() },
    };
    for (const auto& lists : vectorLists)
    {
        for (const Vector3Curve& record : *lists.first)
        {
            Vector3Curve copy;
            copy.path = record.path;
            if (extract(record.curve, copy.curve))
                lists.second->push_back(copy);
        }
    }
    // Float records keep their attribute, class and script bindings; only the curve is cut.
    for (const FloatCurve& record : source.GetFloatCurves())
    {
        FloatCurve copy;
        copy.path = record.path;
        copy.attribute = record.attribute;
        copy.classType = record.classType;
        copy.script = record.script;
        if (extract(record.curve, copy.curve))
            destination.GetFloatCurves().push_back(copy);
    }
}

// ---------------------------------------------------------------------------
// Playback

void Animation::LogCouldNotBeFound(const core::string& name) const
{
    ErrorStringObject(FormatString("The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip "
                                   "with the name '%s' or call this function only for existing animations.",
                                   name.c_str(), name.c_str())
                          .c_str(),
                      GetInstanceID());
}

void Animation::LogNotAttached(const core::string& name) const
{
    ErrorStringObject(FormatString("The animation state %s could not be played because it is not attached to the animation component!\nYou "
                                   "have to provide an animation state that is attached to the same animation component.",
                                   name.c_str())
                          .c_str(),
                      GetInstanceID());
}

bool Animation::Play(const core::string& name, int32_t playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        // Returns true even when the state is missing; only the error log reports it.
        LogCouldNotBeFound(name);
        return true;
    }
    // Queued play goes through a clone that waits in the queue. Every other mode starts the state
    // itself and clears the queue on its layers.
    if (playMode == kPlayQueued)
        EnqueueClone(*state, 0, 0, 0.0f);
    else
        StartState(*state, 0.0f, playMode, true);
    return true;
}

bool Animation::PlayDefaultAnimation(int32_t playMode)
{
    // The default clip needs its own state, so it must also be listed in m_Animations and be
    // legacy.
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    AnimationState* state = FindStateForClip(clip);
    if (state == nullptr)
    {
        LogString("Default clip could not be found in attached animations list.");
        return false;
    }
    if (playMode == kPlayQueued)
        EnqueueClone(*state, 0, 0, 0.0f);
    else
        StartState(*state, 0.0f, playMode, true);
    return true;
}

void Animation::StartState(AnimationState& target, float fadeLength, int32_t playMode, bool clearQueue)
{
    // Without kPlayAllLayers, only states on the target's layer are touched.
    const bool allLayers = (playMode & kPlayAllLayers) != 0;
    bool found = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            // A fade above the minimum ramps the target to weight 1 and the others down to 0. A
            // shorter one sets the weights at once and stops the other states.
            if (fadeLength > kAnimationMinimumFade)
                state->Fade(false, 1.0f, fadeLength);
            else
                state->SetWeight(1.0f, false);
            state->SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (fadeLength > kAnimationMinimumFade)
            state->Fade(true, 0.0f, fadeLength);
        else
        {
            state->Stop();
            state->SetWeightRaw(0.0f);
        }
    }
    if (clearQueue)
    {
        // Each affected clone is stopped and marked here. It stays in m_AnimationStates until
        // Advance deletes it.
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (allLayers || clone->GetLayer() == target.GetLayer())
            {
                clone->Stop();
                clone->SetAutoDestroy(true);
                clone->MarkForDestruction();
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    }
    // The target's own layer is always visited, so this logs only when the target is not one of
    // this component's states.
    if (!found)
        LogNotAttached(target.GetName());
}

void Animation::Blend(const core::string& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogCouldNotBeFound(name);
        return;
    }
    // Unlike StartState, blending leaves every other state and the queue untouched.
    state->SetEnabled(true);
    state->Fade(false, targetWeight, fadeLength);
    state->SetFadeOutLength(fadeLength);
}

AnimationState* Animation::MakeQueuedClone(AnimationState& source)
{
    EnsureStates();
    // Only a state of this component may be cloned; null tells the caller to log.
    if (!Contains(&source))
        return nullptr;
    AnimationState* clone = new AnimationState();
    clone->Init(source.GetName() + kQueuedCloneSuffix, source.GetClip(), source.GetWrapMode(), true, AnimationCurrentTime());
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    // The clone shares its source's bound curves and starts with cleared change flags, so only the
    // resort flag marks the list as changed.
    clone->ShareBoundCurves(source);
    clone->ClearChangeFlags();
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= kDirtyResort;
    return clone;
}

AnimationState* Animation::EnqueueClone(AnimationState& state, int32_t queueMode, int32_t playMode, float fadeLength)
{
    AnimationState* clone = MakeQueuedClone(state);
    if (clone == nullptr)
    {
        LogNotAttached(state.GetName());
        return nullptr;
    }
    // Clones destroy themselves once played. A nonzero queueMode starts the clone now and clears
    // the queue. Mode 0 makes it wait until ProcessQueue finds the remaining time within
    // fadeLength.
    clone->SetAutoDestroy(true);
    if (queueMode != 0)
        StartState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedState{ playMode, 0, fadeLength, clone });
    return clone;
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    // Waiting clones never started: without the mark they would stay in the
    // list for ever, and queuing and stopping every frame would grow it.
    for (const QueuedState& queued : m_Queue)
        queued.state->MarkForDestruction();
    m_Queue.clear();
}

void Animation::Stop(const core::string& name)
{
    for (AnimationState* state : m_AnimationStates)
    {
        // Clones named after the state are stopped with it.
        if (state->GetName() == name || (state->IsClone() && state->GetParentName() == name))
            state->Stop();
    }
    // Waiting clones of that state are marked and dropped from the queue, so Advance deletes them.
    for (size_t i = 0; i < m_Queue.size();)
    {
        if (m_Queue[i].state->GetParentName() == name)
        {
            m_Queue[i].state->MarkForDestruction();
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
        }
        else
            ++i;
    }
}

bool Animation::IsPlaying(const core::string& name)
{
    // GetState builds the states first when none exist. The named state or any enabled clone of it
    // counts as playing.
    AnimationState* state = GetState(name);
    if (state != nullptr && state->GetEnabled())
        return true;
    for (const AnimationState* clone : m_AnimationStates)
    {
        if (clone->IsClone() && clone->GetEnabled() && clone->GetParentName() == name)
            return true;
    }
    return false;
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_AnimationStates)
    {
        if (state->GetEnabled())
            return true;
    }
    return false;
}

void Animation::RemainingPlayTime(int32_t layer, float& allLayers, float& sameLayer) const
{
    allLayers = 0.0f;
    sameLayer = 0.0f;
    for (const AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled())
            continue;
        const bool inLayer = state->GetLayer() == layer;
        // Looping wrap modes never end, so any enabled looping state makes the remaining time
        // infinite.
        if (state->GetWrapMode() >= kAnimationWrapLoop)
        {
            allLayers = std::numeric_limits<float>::infinity();
            if (inLayer)
                sameLayer = std::numeric_limits<float>::infinity();
            continue;
        }
        // Remaining time is the range stop minus the current time: a stop at 2 s with the state at
        // 1.5 s leaves 0.5 s.
        const float remaining = state->GetRangeStop() - float(state->GetTime());
        allLayers = std::max(allLayers, remaining);
        if (inLayer)
            sameLayer = std::max(sameLayer, remaining);
    }
}

void Animation::ProcessQueue(bool& needsSampling)
{
    // -1 marks the cached remaining times as stale. They are computed again when the layer changes
    // or after a state starts, since starting changes them.
    float allLayers = -1.0f;
    float sameLayer = -1.0f;
    int32_t cachedLayer = -1;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // The entry is copied because it is erased before StartState uses it.
        const QueuedState entry = m_Queue[i];
        const int32_t layer = entry.state->GetLayer();
        float limit;
        if (entry.playMode == kPlayAllLayers)
        {
            if (allLayers < 0.0f)
            {
                RemainingPlayTime(layer, allLayers, sameLayer);
                cachedLayer = layer;
            }
            limit = allLayers;
        }
        else
        {
            if (cachedLayer != layer || sameLayer < 0.0f)
            {
                RemainingPlayTime(layer, allLayers, sameLayer);
                cachedLayer = layer;
            }
            limit = sameLayer;
        }
        // A clone starts once the remaining time is no more than its fade. A fade of 0.3 s with
        // 0.25 s left starts it; a fade of 0 waits until nothing is left.
        if (entry.fadeLength >= limit)
        {
            // Erasing before the start, with clearQueue false, leaves i naming the next entry.
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            StartState(*entry.state, entry.fadeLength, entry.playMode, false);
            needsSampling = true;
            allLayers = -1.0f;
            sameLayer = -1.0f;
        }
        else
            ++i;
    }
}

void Animation::Advance(double time)
{
    std::vector<AnimationState*> ended;
    bool needsSampling = false;
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        // Update returning true means the state ended this step. States marked for destruction are
        // left out because they are deleted below.
        if (state->GetEnabled() && state->Update(*this, time) && !state->IsMarkedForDestruction())
            ended.push_back(state);
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > kAnimationWeightEpsilon)
            needsSampling = true;
        // Each state's change flags are folded into the component's dirty mask and then cleared,
        // so each change is counted once.
        m_DirtyMask |= int32_t(state->GetChangeFlags());
        state->ClearChangeFlags();
        if (state->IsMarkedForDestruction())
        {
            // The state is removed from the ended list and the queue before deletion, so neither
            // holds a dangling pointer.
            ended.erase(std::remove(ended.begin(), ended.end(), state), ended.end());
            m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [state](const QueuedState& q) { return q.state == state; }), m_Queue.end());
            delete state;
            m_AnimationStates.erase(m_AnimationStates.begin() + std::ptrdiff_t(i));
            m_DirtyMask |= kDirtyResort;
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }
    // The queue runs after deletion, so it only sees live states.
    ProcessQueue(needsSampling);
    // Ended states get one final sample. Any ended state forces sampling, so EndFinalSample always
    // follows BeginFinalSample.
    for (AnimationState* state : ended)
        state->BeginFinalSample();
    if (!ended.empty())
        needsSampling = true;
    if (needsSampling)
    {
        ApplyStates();
        for (AnimationState* state : ended)
            state->EndFinalSample();
    }
}

void Animation::Sample()
{
    bool contributes = false;
    // Sample folds change flags like Advance, but updates no times and deletes nothing.
    for (AnimationState* state : m_AnimationStates)
    {
        m_DirtyMask |= int32_t(state->GetChangeFlags());
        state->ClearChangeFlags();
        contributes = contributes || (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > kAnimationWeightEpsilon);
    }
    if (contributes)
        ApplyStates();
}

void Animation::SortStates()
{
    // A stable sort keeps states with equal layer and name in their current order. Resetting the
    // active count forces a new selection.
    std::stable_sort(m_AnimationStates.begin(), m_AnimationStates.end(), &AnimationStateSortsBefore);
    m_DirtyMask &= ~kDirtyResort;
    m_ActiveStateCount = 0;
}

void Animation::ApplyStates()
{
    for (const BoundCurve& bound : m_BoundCurves)
    {
        // A bound target whose instance ID no longer resolves to the same object forces a full
        // rebind before sampling.
        if (bound.targetObject != nullptr && Object::IDToPointer(bound.targetInstanceID) != bound.targetObject)
        {
            m_BoundCurves.clear();
            m_DirtyMask |= kDirtyRebind;
            break;
        }
    }
    if ((m_DirtyMask & kDirtyRebind) != 0)
        BindCurves();
    if ((m_DirtyMask & kDirtyResort) != 0)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    // False selects the general sampler. True with no active states skips the fast path, while
    // additive sampling and transform notification still run.
    if (!SelectActiveStates())
        SampleGeneral();
    else if (m_ActiveStateCount > 0)
        SampleFast();
    SampleAdditive();
    NotifyAffectedTransforms();
}

// ---------------------------------------------------------------------------
// Serialized form

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Only the checked reader sees the stored version. Data of version 2 exactly holds the older
    // bool m_AnimateOnlyIfVisible, which becomes culling type 1 or 0 only when it was read.
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (transfer.IsStoredVersionAtMost(2) && !transfer.IsStoredVersionAtMost(1))
        {
            bool onlyIfVisible = m_CullingType != 0;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            if (transfer.DidReadLastField())
                m_CullingType = onlyIfVisible ? 1 : 0;
        }
    }
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if constexpr (TransferFunction::IsReading())
    {
        // Culling types 2 and 3 read as 1, as SetCullingType does.
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = 1;
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Animation)

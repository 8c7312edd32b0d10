// The legacy Animation component (class 111): a list of clips, one named
// AnimationState per clip, and scripts that play, blend, queue and stop
// those states by name. Each step advances the enabled states, fires their
// events, starts queued states, removes finished clones and writes the
// blended values of the clips' curves into the transforms and properties of
// the game object's hierarchy.
//
// Binding turns every distinct target of the states' curves into one
// BoundCurve (transform channels, a game object's active flag; other classes
// stay unbound until the generic binding system exists) and gives each
// state a table from bound-curve index to its own curve. Blending mixes the
// enabled states by layer and weight (normalised to 1), rotations sign-
// aligned; additive states apply on top; one change message goes to each
// affected root transform.
//
// Culling type 1 animates only while a renderer of the hierarchy is
// visible; without renderers such a component never steps.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"

class Animation;
class Transform;

// One animated target.
struct BoundCurve
{
    void* target;
    int32_t kind;
    void* customBinding;
    Object* targetObject;
    int32_t targetInstanceID;
    uint32_t stateMask;
};

enum BoundCurveKind : int32_t
{
    kBoundCurveUnbound = 0,
    kBoundCurveLocalPosition = 1,
    kBoundCurveLocalRotation = 2,
    kBoundCurveLocalScale = 3,
    kBoundCurveLocalEuler = 4,
    kBoundCurveFloat = 5,
    kBoundCurveBool = 6,
    kBoundCurveGameObjectActive = 7,
    kBoundCurveMaterialReference = 8,
    kBoundCurveSpriteReference = 9,
};

// The identity of an animated target.
struct CurveID
{
    const char* path;
    const Type* type;
    const char* attribute;
    const Object* script;
    uint32_t hash;
};

// XXH32 (seed 0x8f37154b) of the path XOR that of the attribute; below 2 becomes 2.
uint32_t CurveIDHash(const char* path, const char* attribute);
// Binds `id` below `root`; false leaves `bound` unbound.
bool BindOne(const CurveID& id, Transform& root, BoundCurve& bound, int32_t& animatedChannels);
// Scalar kinds; false when nothing was written.
bool WriteFloat(const BoundCurve& bound, float value);

// An intrusive node of the legacy update lists.
struct AnimationListNode
{
    AnimationListNode* prev;
    AnimationListNode* next;
    Animation* owner;

    explicit AnimationListNode(Animation* animation = nullptr) : prev(this), next(this), owner(animation) {}
    bool IsInList() const { return next != this; }
    void InsertBefore(AnimationListNode& position)
    {
        RemoveFromList();
        prev = position.prev;
        next = &position;
        position.prev->next = this;
        position.prev = this;
    }
    void RemoveFromList()
    {
        prev->next = next;
        next->prev = prev;
        prev = this;
        next = this;
    }
};

class Animation : public Behaviour
{
    MIRUX_DECLARE_OBJECT_CLASS(Animation, Behaviour)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 111 };
    enum { kMaxActiveStates = 32 };
    enum PlayMode { kPlayQueued = 1, kPlayAllLayers = 4 };
    enum DirtyBits { kDirtyRebind = 1, kDirtyResort = 2 };
    // The default frame range of AddClip: the whole clip.
    static const int32_t kFirstFrameAll = INT32_MIN;
    static const int32_t kLastFrameAll = INT32_MAX;

    typedef std::vector<AnimationState*> States;

    struct QueuedState
    {
        int32_t playMode;
        int32_t queueMode;
        float fadeLength;
        AnimationState* state;
    };

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void EnsureStates();
    AnimationState* GetState(const core::string& name);
    AnimationState* FindStateForClip(const AnimationClip* clip);
    void AddClip(AnimationClip& clip, const core::string& newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame);
    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    void SetVisible(bool visible);

    // Playback.
    bool Play(const core::string& name, int32_t playMode);
    bool PlayDefaultAnimation(int32_t playMode);
    void StartState(AnimationState& target, float fadeLength, int32_t playMode, bool clearQueue);
    void Blend(const core::string& name, float targetWeight, float fadeLength);
    AnimationState* EnqueueClone(AnimationState& state, int32_t queueMode, int32_t playMode, float fadeLength);
    AnimationState* MakeQueuedClone(AnimationState& state);
    void Stop();
    void Stop(const core::string& name);
    bool IsPlaying(const core::string& name);
    bool IsPlaying() const;
    void Sample();
    void Advance(double time);
    void ProcessQueue(bool& needsSampling);
    void RemainingPlayTime(int32_t layer, float& allLayers, float& sameLayer) const;
    void ApplyStates();

    void BindCurves();

    // Stored settings.
    PPtr<AnimationClip> GetClip() const { return m_Animation; }
    void SetClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    std::vector<PPtr<AnimationClip> >& GetClips() { return m_Animations; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool on) { m_PlayAutomatically = on; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool on);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type);
    bool IsVisible() const { return m_IsVisible; }

    const States& GetStates() const { return m_AnimationStates; }
    const std::vector<QueuedState>& GetQueue() const { return m_Queue; }
    const dynamic_array<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    AnimationListNode& GetUpdateListNode() { return m_UpdateListNode; }
    int32_t GetActiveStateCount() const { return m_ActiveStateCount; }

private:
    void LogCouldNotBeFound(const core::string& name) const;
    void LogNotAttached(const core::string& name) const;
    bool Contains(const AnimationState* state) const;
    void InitNewState(AnimationState& state, AnimationClip* clip, const core::string& name, bool isClone);
    void DestroyStates();
    void SortStates();
    // The blend passes.
    bool SelectActiveStates();
    void SampleFast();
    void SampleGeneral();
    void SampleAdditive();
    void NotifyAffectedTransforms();
    Transform* GetOwnTransform() const;

    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_IsVisible;
    int32_t m_CullingType;
    std::vector<Transform*> m_AffectedRootTransforms;
    int32_t m_AnimatedTransformChannels;
    dynamic_array<BoundCurve> m_BoundCurves;
    States m_AnimationStates;
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int32_t m_ActiveStateCount;
    int32_t m_DirtyMask;
    AnimationListNode m_UpdateListNode;
    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip> > m_Animations;
    std::vector<int32_t> m_OwnedClipIDs;
    std::vector<QueuedState> m_Queue;
};

// Copies `source`'s rotation, Euler, position, scale and float curves
// between `start` and `end` (either order) into `destination`, closing each
// with a loop key at the end when asked.
void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float start, float end);

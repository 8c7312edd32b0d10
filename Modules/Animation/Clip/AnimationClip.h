// The animation clip asset (class 74): typed curves that name their targets
// by path, class and attribute, object-reference curves, events, the sample
// rate, wrap mode and bounds, the legacy flag and, for the animator, a
// compiled muscle clip kept in the clip's own chained allocator.
//
// The clip caches its time range (GetRange) and tells its users when it
// changes: the Motion users get "OnDidModifyMotion", the animation states
// playing it (m_ClipUsers) go through the clip-changed hook that the
// animation module installs, so they take the new range and rebind.
//
// Threading: main thread only.
//
//   AnimationClip* clip = NewObject<AnimationClip>();
//   clip->GetPositionCurves().push_back(curve);
//   clip->NotifyClipUsers();
//   float length = clip->GetLength();
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Modules/Animation/Clip/AnimationClipBindingConstant.h"
#include "Modules/Animation/Clip/AnimationEvent.h"
#include "Modules/Animation/Clip/CompressedAnimationCurve.h"
#include "Modules/Animation/Clip/CurveRecords.h"
#include "Modules/Animation/Clip/Motion.h"
#include "Modules/Animation/motion/MotionAllocator.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Geometry/AABB.h"

class AnimationClip;
class AnimationState;
namespace mecanim
{
struct ClipMuscleConstant;
}
namespace Mirux
{
class Component;
}

// One node of a clip's circular list of the states playing it; a state
// embeds one. A node alone is its own list.
class AnimationClipUserNode
{
public:
    explicit AnimationClipUserNode(AnimationState* state = nullptr) : m_Prev(this), m_Next(this), m_State(state) {}
    ~AnimationClipUserNode() { RemoveFromList(); }
    AnimationClipUserNode(const AnimationClipUserNode&) = delete;
    AnimationClipUserNode& operator=(const AnimationClipUserNode&) = delete;

    bool IsInList() const { return m_Next != this; }
    // Joins the list of `head` at its tail, leaving any list it was in.
    void InsertAtTailOf(AnimationClipUserNode& head);
    void RemoveFromList();

    AnimationClipUserNode* Next() const { return m_Next; }
    AnimationState* GetState() const { return m_State; }

private:
    AnimationClipUserNode* m_Prev;
    AnimationClipUserNode* m_Next;
    AnimationState* m_State;
};

// The states go through `users` (the head node); `clip` is null when the
// clip is going away.
typedef void (*AnimationClipChangedHook)(AnimationClip* clip, AnimationClipUserNode& users);
void SetAnimationClipChangedHook(AnimationClipChangedHook hook);

// What a caller asks FireAnimationEvents to walk: the clip times from `from`
// to `to`, with the sign of the playback speed; `dispatch` delivers each
// event to `receiver` with the caller's argument data.
struct AnimationEventWindow
{
    float from;
    float to;
    float speedSign;
    // Events at time 0 also fire in the last loop.
    bool fireEventsAtZeroInLastLoop;
    const void* argumentData;
    void (*dispatch)(const AnimationEvent& event, Mirux::Component& receiver, const void* argumentData);
};

class AnimationClip : public Motion
{
    MIRUX_DECLARE_OBJECT_CLASS(AnimationClip, Motion)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 74 };

    typedef std::vector<QuaternionCurve, stl_allocator<QuaternionCurve, kMemAnimation> > QuaternionCurves;
    typedef std::vector<Vector3Curve, stl_allocator<Vector3Curve, kMemAnimation> > Vector3Curves;
    typedef std::vector<FloatCurve, stl_allocator<FloatCurve, kMemAnimation> > FloatCurves;
    typedef std::vector<PPtrCurve, stl_allocator<PPtrCurve, kMemAnimation> > PPtrCurves;
    typedef std::vector<CompressedAnimationCurve, stl_allocator<CompressedAnimationCurve, kMemAnimation> > CompressedRotationCurves;
    typedef std::vector<AnimationEvent, stl_allocator<AnimationEvent, kMemAnimation> > Events;

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    // The states forget the clip, the users hear "OnDidDeleteMotion".
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    // A different name tells the users.
    void SetName(const char* name) override;

    float GetDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanoidClip() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }
    dynamic_array<int32_t> CollectClips() override;

    // (first, last) time of everything the clip animates; (0, 1) for an
    // empty clip.
    std::pair<float, float> GetRange();
    // The end of the range (not its span).
    float GetLength() { return GetRange().second; }
    bool HasMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    const mecanim::ClipMuscleConstant* GetRootMotionData() const { return HasMuscleClip() ? m_MuscleClip : nullptr; }
    bool IsEmpty() const;

    void FireAnimationEvents(const AnimationEventWindow& window, Mirux::Component& receiver);
    // Every curve list emptied (events stay), compiled data dropped.
    void ClearCurves();
    // `full` also frees the muscle clip; then the users are told.
    void ResetCompiledData(bool full);
    void NotifyClipUsers();

    // One compressed curve per rotation curve, warning once about keys
    // before time 0 (they move to 0).
    void CompressRotationCurves(CompressedRotationCurves& out) const;
    void RebuildRotationCurvesFromCompressed(const CompressedRotationCurves& compressed);

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    Events& GetEvents() { return m_Events; }
    AnimationClipUserNode& GetClipUsers() { return m_ClipUsers; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    const AnimationClipBindingConstant& GetClipBindingConstant() const { return m_ClipBindingConstant; }
    AnimationClipBindingConstant& GetClipBindingConstant() { return m_ClipBindingConstant; }
    mecanim::ClipMuscleConstant* GetMuscleClip() { return m_MuscleClip; }
    // Where the muscle clip and everything it points to live.
    motion::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    // Places a default muscle clip in the clip's allocator (none before);
    // `size` is the byte size the stored form carries.
    mecanim::ClipMuscleConstant* CreateMuscleClip(uint32_t size);

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    // After a read: a muscle clip whose counts the samplers cannot trust
    // is dropped with an error naming the clip and the field.
    void ValidateMuscleClipAfterRead();
    // Old layouts: root-motion curve names and the legacy flag.
    void UpgradeStoredCurves(SafeTypeTreeReader& transfer);

    motion::memory::ChainedAllocator m_Allocator;
    AnimationClipUserNode m_ClipUsers;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy;
    mecanim::ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_CachedRange;
    AABB m_Bounds;
};

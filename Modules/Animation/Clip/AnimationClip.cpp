/*
 * Implements the clip asset: it caches the time range covered by the curves, events and muscle
 * clip, and fires events across a played window, including looping passes and reverse play. It
 * also serializes the clip, with compressed rotation curves, an upgrade of older stored layouts
 * and a check of the muscle clip after reading. Changes go through NotifyClipUsers, which tells
 * Motion users, marks the cached range stale and hands the installed hook the list of states
 * playing the clip. The muscle clip lives in the clip's chained allocator. Dropping it always
 * clears the pointer and size, and resets that allocator.
 */
#include "Modules/Animation/Clip/AnimationClip.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Animation/motion/ClipMuscleConstant.h"
#include "Modules/Animation/motion/HumanValueNames.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const uint64_t kClipAllocatorBlockSize = 4096;
const int32_t kAnimatorClassID = 95;
// (inf, -inf) is both the marker for a stale range and the neutral start for min/max widening.
const float kNotComputed = std::numeric_limits<float>::infinity();

// Null until SetAnimationClipChangedHook installs one; each call site checks it.
AnimationClipChangedHook s_AnimationClipChangedHook = nullptr;

void InitializeAnimationClipClass()
{
    // Registers the two renamed serialized fields of this class; runs once, when RegisterClass
    // registers the type.
    RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

// Grows `range` to cover each curve's own key range; starting from (inf, -inf), the first curve
// sets it outright.
template<class Curves>
void AnimationClipWidenRange(const Curves& curves, std::pair<float, float>& range)
{
    for (const auto& record : curves)
    {
        const std::pair<float, float> keys = record.curve.GetRange();
        range.first = std::min(range.first, keys.first);
        range.second = std::max(range.second, keys.second);
    }
}
}

void AnimationClipUserNode::InsertAtTailOf(AnimationClipUserNode& head)
{
    RemoveFromList();
    m_Prev = head.m_Prev;
    m_Next = &head;
    head.m_Prev->m_Next = this;
    head.m_Prev = this;
}

// Afterwards the node points at itself, so IsInList is false and a second removal changes nothing
// (a lone node's neighbours are itself).
void AnimationClipUserNode::RemoveFromList()
{
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = this;
    m_Next = this;
}

void SetAnimationClipChangedHook(AnimationClipChangedHook hook)
{
    s_AnimationClipChangedHook = hook;
}

Type AnimationClip::s_TypeRecord;

void AnimationClip::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<AnimationClip>("AnimationClip", "", kClassID, kTypeNoFlags, &InitializeAnimationClipClass));
}

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : Motion(label, mode)
    , m_Allocator(kClipAllocatorBlockSize, label)
    , m_SampleRate(60.0f)
    , m_Compressed(false)
    , m_UseHighQualityCurve(true)
    , m_WrapMode(0)
    , m_Legacy(false)
    , m_MuscleClip(nullptr)
    , m_MuscleClipSize(0)
    , m_ClipBindingConstant(label)
    , m_CachedRange(0.0f, 0.0f)
    , m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

// Each pass unlinks the first state after the head until the head stands alone.
AnimationClip::~AnimationClip()
{
    // States outliving the clip must not point into it.
    while (m_ClipUsers.IsInList())
        m_ClipUsers.Next()->RemoveFromList();
}

// Order matters: the hook gets a null clip while the states are still linked, so it can reach each
// of them. The list is emptied next; then Motion users hear of the deletion, and only then does
// the base cleanup run.
void AnimationClip::MainThreadCleanup()
{
    if (s_AnimationClipChangedHook != nullptr)
        s_AnimationClipChangedHook(nullptr, m_ClipUsers);
    while (m_ClipUsers.IsInList())
        m_ClipUsers.Next()->RemoveFromList();
    NotifyObjectUsers(kOnDidDeleteMotion);
    Super::MainThreadCleanup();
}

// A loaded clip counts as changed: users are told and the cached range is marked stale.
void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyClipUsers();
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base call replaces the name; a null name counts as empty.
    const bool changed = std::strcmp(GetName(), name != nullptr ? name : "") != 0;
    Super::SetName(name);
    if (changed)
        NotifyObjectUsers(kOnDidModifyMotion);
}

float AnimationClip::GetDuration()
{
    // Stop minus start of the muscle clip; 0 when there is none, or when its size is 0.
    return HasMuscleClip() ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return HasMuscleClip() ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (!HasMuscleClip())
        return Vector3f(0.0f, 0.0f, 0.0f);
    const math::float3& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Linear speed's length scaled by 1 + (half the angular speed)², in double: speed (3, 4, 0) with
// angular speed 2 gives 5 × (1 + 1) = 10.
float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const double length = std::sqrt(double(speed.x) * speed.x + double(speed.y) * speed.y + double(speed.z) * speed.z);
    const double angular = 0.5 * double(GetAverageAngularSpeed());
    return float(length * (1.0 + angular * angular));
}

bool AnimationClip::IsLooping()
{
    return HasMuscleClip() && m_MuscleClip->m_LoopTime;
}

bool AnimationClip::IsEmpty() const
{
    // Empty without a muscle clip, with a zero delta count, or with a null delta array.
    return !HasMuscleClip() || m_MuscleClip->m_ValueArrayDeltaCount == 0 || m_MuscleClip->m_ValueArrayDelta.IsNull();
}

bool AnimationClip::IsHumanoidClip()
{
    if (HasMuscleClip())
    {
        // A muscle clip is humanoid when some muscle or degree of freedom has a curve.
        for (int i = kHumanValueLastRootIndex + 1; i < mecanim::kClipMuscleIndexCount; ++i)
        {
            // The code counts an index of 0 or more as a value with a curve.
            if (m_MuscleClip->m_IndexArray[i] >= 0)
                return true;
        }
        return false;
    }
    // Without a muscle clip, looks for a float curve on class kAnimatorClassID whose attribute
    // hashes to a human value past the root ones.
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classType == nullptr || curve.classType->GetPersistentTypeID() != kAnimatorClassID)
            continue;
        // CRC32 of the attribute text, the key HumanValueNameIndex takes.
        const uint32_t hash = CRC32End(CRC32Update(CRC32Begin(), curve.attribute.c_str(), curve.attribute.size()));
        if (HumanValueNameIndex(hash) > kHumanValueLastRootIndex)
            return true;
    }
    return false;
}

dynamic_array<int32_t> AnimationClip::CollectClips()
{
    dynamic_array<int32_t> clips(kMemAnimation);
    clips.push_back(GetInstanceID());
    return clips;
}

// The cache counts as stale only while it holds (inf, -inf), which NotifyClipUsers sets; any other
// pair is returned as it is.
std::pair<float, float> AnimationClip::GetRange()
{
    if (!(m_CachedRange.first == kNotComputed && m_CachedRange.second == -kNotComputed))
        return m_CachedRange;

    std::pair<float, float> range(kNotComputed, -kNotComputed);
    // A legacy clip ignores the muscle clip's times; any other clip starts from its start and
    // stop.
    if (!m_Legacy && HasMuscleClip())
        range = std::pair<float, float>(m_MuscleClip->m_StartTime, m_MuscleClip->m_StopTime);
    AnimationClipWidenRange(m_RotationCurves, range);
    AnimationClipWidenRange(m_EulerCurves, range);
    AnimationClipWidenRange(m_PositionCurves, range);
    AnimationClipWidenRange(m_ScaleCurves, range);
    AnimationClipWidenRange(m_FloatCurves, range);
    // An object-reference curve's end goes one sample period past its last key: at 60 samples per
    // second, a last key at 2 s gives an end of 2 + 1/60 s.
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        range.first = std::min(range.first, curve.curve.front().time);
        range.second = std::max(range.second, curve.curve.back().time + 1.0f / m_SampleRate);
    }
    // Only the front and back events are read, as the earliest and latest; a non-finite time is
    // left out.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            range.first = std::min(range.first, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            range.second = std::max(range.second, m_Events.back().time);
    }
    // No source widened the range, e.g. a clip whose only event has an infinite time.
    if (range.first == kNotComputed && range.second == -kNotComputed)
        range = std::pair<float, float>(0.0f, 1.0f);
    m_CachedRange = range;
    return range;
}

// A forward window (from < to) fires events with from < t ≤ to. A backward one fires events with
// to ≤ t < from. An empty window or a missing dispatch fires nothing.
void AnimationClip::FireAnimationEvents(const AnimationEventWindow& window, Mirux::Component& receiver)
{
    if (window.from == window.to || window.dispatch == nullptr)
        return;
    const float duration = GetDuration();
    // Passes over the event list. A looping clip of duration 2 with to = 5 gives floor(5/2) + 1 =
    // 3 passes, at offsets 0, 2 and 4. A non-looping clip, a zero duration or a `to` below the
    // duration gives one pass.
    const auto loopCount = [&](float to) -> int {
        if (to >= duration && duration != 0.0f && IsLooping())
            return int(std::floor(to / duration)) + 1;
        return 1;
    };

    if (window.from < window.to)
    {
        // A forward window with a negative speed sign fires nothing.
        if (window.speedSign < 0.0f)
            return;
        const int loops = loopCount(window.to);
        for (int c = 0; c < loops; ++c)
        {
            const float offset = duration * float(c);
            // With two or more passes, the last one skips events at time 0 unless
            // fireEventsAtZeroInLastLoop is set.
            const bool skipZero = loops >= 2 && c == loops - 1 && !window.fireEventsAtZeroInLastLoop;
            for (const AnimationEvent& event : m_Events)
            {
                if (skipZero && event.time == 0.0f)
                    continue;
                const float t = offset + event.time;
                // The walk stops at the first event past `to`, so the event list is taken as
                // sorted by time.
                if (t > window.to)
                    break;
                // An event exactly at `from` is left out, while one exactly at `to` fires.
                if (window.from < t)
                    window.dispatch(event, receiver, window.argumentData);
            }
        }
        return;
    }

    // Passes are counted from `to`, which is the lower end of a backward window.
    const int loops = loopCount(window.to);
    for (int c = 0; c < loops; ++c)
    {
        const float offset = duration * float(c);
        // Walks from the last event to the first, placing each at event.time − offset. An event
        // exactly at `to` still fires before the walk stops there.
        for (size_t i = m_Events.size(); i > 0; --i)
        {
            const AnimationEvent& event = m_Events[i - 1];
            const float t = event.time - offset;
            if (window.to <= t && t < window.from)
                window.dispatch(event, receiver, window.argumentData);
            if (t <= window.to)
                break;
        }
    }
}

// Events, sample rate, wrap mode and bounds stay; everything compiled is dropped too.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ResetCompiledData(true);
}

// With `full` false, the only effect is the notification, which also marks the range stale.
void AnimationClip::ResetCompiledData(bool full)
{
    if (full)
    {
        m_MuscleClip = nullptr;
        m_MuscleClipSize = 0;
        m_Allocator.Reset();
        m_ClipBindingConstant.genericBindings.clear();
        m_ClipBindingConstant.pptrCurveMapping.clear();
    }
    NotifyClipUsers();
}

// The range is marked stale before the hook runs, so states that call GetRange from the hook get
// it recomputed.
void AnimationClip::NotifyClipUsers()
{
    NotifyObjectUsers(kOnDidModifyMotion);
    m_CachedRange = std::pair<float, float>(kNotComputed, -kNotComputed);
    if (s_AnimationClipChangedHook != nullptr)
        s_AnimationClipChangedHook(this, m_ClipUsers);
}

// One output entry per rotation curve, in the same order. Only the first curve whose first key is
// before −0.00001 logs, once for the whole clip.
void AnimationClip::CompressRotationCurves(CompressedRotationCurves& out) const
{
    out.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuaternion& curve = m_RotationCurves[i].curve;
        if (!warned && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            LogString(FormatString("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative "
                             "time keys are not supported in compressed animation clips!",
                             GetName())
                          .c_str());
            warned = true;
        }
        out[i].CompressQuatCurve(m_RotationCurves[i]);
    }
}

void AnimationClip::RebuildRotationCurvesFromCompressed(const CompressedRotationCurves& compressed)
{
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].DecompressQuatCurve(m_RotationCurves[i]);
}

// An existing constant is kept and only the size changes. If allocation fails, the pointer stays
// null and the size becomes 0, so HasMuscleClip is false. The constant is placed at 16-byte
// alignment.
mecanim::ClipMuscleConstant* AnimationClip::CreateMuscleClip(uint32_t size)
{
    if (m_MuscleClip == nullptr)
    {
        void* memory = m_Allocator.Allocate(sizeof(mecanim::ClipMuscleConstant), 16);
        if (memory != nullptr)
            m_MuscleClip = new (memory) mecanim::ClipMuscleConstant();
    }
    m_MuscleClipSize = m_MuscleClip != nullptr ? size : 0;
    return m_MuscleClip;
}

// ---------------------------------------------------------------------------
// Serialized form

namespace
{
// Bytes left in the object a reader is reading: a stored size is never
// trusted past them.
template<class TransferFunction>
uint64_t AnimationClipBytesLeft(TransferFunction& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    const uint64_t position = reader.GetPosition();
    const uint64_t end = reader.GetMaximumPosition();
    // Zero once the reader is at or past the end, so the unsigned subtraction never wraps.
    return position < end ? end - position : 0;
}

// Older root-motion curve names paired with their current ones, e.g. "MotionQ.w" becomes
// "RootQ.w".
const char* const kAnimationClipMotionCurveNames[][2] = {
    { "MotionT.x", "RootT.x" }, { "MotionT.y", "RootT.y" }, { "MotionT.z", "RootT.z" }, { "MotionQ.x", "RootQ.x" },
    { "MotionQ.y", "RootQ.y" }, { "MotionQ.z", "RootQ.z" }, { "MotionQ.w", "RootQ.w" },
};
}

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool leaveOutCompressed = (transfer.GetFlags() & kLeaveOutRebuildableData) != 0;
    // Uncompressed: the curves go out as they are, and an empty compressed list is still
    // transferred, so both fields are always in the stream.
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        CompressedRotationCurves none;
        transfer.Transfer(none, "m_CompressedRotationCurves", kHideInEditorMask);
        return;
    }

    // A compressed clip stores its rotation curves only in compressed form.
    QuaternionCurves empty;
    // An empty list keeps the m_RotationCurves field in the stream; a read fills only this local
    // list.
    transfer.Transfer(empty, "m_RotationCurves", kHideInEditorMask);
    // With rebuildable data left out, nothing compressed is written or read.
    if (leaveOutCompressed)
        return;
    CompressedRotationCurves compressed;
    if constexpr (TransferFunction::IsWriting())
        CompressRotationCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        // A type-tree read of data without the field leaves the rotation curves as they were.
        bool present = true;
        if constexpr (TransferFunction::IsSafeTypeTreeReading())
            present = transfer.DidReadLastField();
        if (present)
            RebuildRotationCurvesFromCompressed(compressed);
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // While this scope lives, the muscle clip's transfer is tied to the clip's own allocator.
    motion::memory::TransferAllocatorScope scope(m_Allocator);
    // Type-tree generation transfers a default constant only to describe the layout.
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        mecanim::ClipMuscleConstant layout;
        transfer.Transfer(layout, "m_MuscleClip");
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // The muscle clip holds no object references.
    }
    else if constexpr (TransferFunction::IsReading())
    {
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        if (m_MuscleClip == nullptr)
        {
            // A stored size is never reserved past the bytes left in the object: a size of 4 GB
            // read from a 2 KB object reserves at most 2 KB.
            const uint64_t reserve = std::min<uint64_t>(m_MuscleClipSize, AnimationClipBytesLeft(transfer));
            m_Allocator.Reserve(reserve);
            // The read size is stored back after CreateMuscleClip, so it stays as read even if the
            // pointer is null.
            const uint32_t size = m_MuscleClipSize;
            CreateMuscleClip(size);
            m_MuscleClipSize = size;
        }
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
    }
    else
    {
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        else
        {
            // The stream always holds a constant; a clip without one stores the default.
            motion::memory::ChainedAllocator scratchBlocks(1024, kMemTempAlloc);
            // The default constant's allocations go to temporary 1024-byte blocks, not to the
            // clip's allocator.
            motion::memory::TransferAllocatorScope scratchScope(scratchBlocks);
            mecanim::ClipMuscleConstant empty;
            transfer.Transfer(empty, "m_MuscleClip");
        }
    }
}

// Stored version 4 or older, on a clip IsHumanoidClip rejects: float curves on class
// kAnimatorClassID get their old root-motion names replaced through the table. Version 5 or older
// also reads m_AnimationType, which starts at 1; the value 1 marks the clip legacy.
void AnimationClip::UpgradeStoredCurves(SafeTypeTreeReader& transfer)
{
    if (transfer.IsStoredVersionAtMost(4) && !IsHumanoidClip())
    {
        for (FloatCurve& curve : m_FloatCurves)
        {
            if (curve.classType == nullptr || curve.classType->GetPersistentTypeID() != kAnimatorClassID)
                continue;
            for (const auto& rename : kAnimationClipMotionCurveNames)
            {
                if (std::strcmp(curve.attribute.c_str(), rename[0]) == 0)
                {
                    curve.attribute = rename[1];
                    break;
                }
            }
        }
    }
    if (transfer.IsStoredVersionAtMost(5))
    {
        int32_t animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }
}

void AnimationClip::ValidateMuscleClipAfterRead()
{
    if (m_MuscleClip == nullptr)
        return;
    // An empty string means the constant fits the binding constant's curve count; otherwise the
    // string names the failing field.
    const char* field = mecanim::ValidateClipMuscleConstant(*m_MuscleClip, m_ClipBindingConstant.GetCurveCount());
    if (field[0] == '\0')
        return;
    ErrorStringObject(FormatString("Animation clip '%s' has a damaged muscle clip (%s): it is dropped", GetName(), field).c_str(),
                      GetInstanceID());
    // Pointer, size and allocator are dropped together, as in ResetCompiledData.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_Allocator.Reset();
}

// The order of these transfers is the stored layout, version 6. The upgrade sits right after
// m_Bounds, where older data carries m_AnimationType. Validation comes last, once the binding
// constant it checks against has been read.
template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", TransferMetaFlags(0x10));
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", TransferMetaFlags(0x10));
    // Realigns the stream after the three bools, before the curve lists.
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kHideInEditorMask);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
        UpgradeStoredCurves(transfer);
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
        ValidateMuscleClipAfterRead();
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

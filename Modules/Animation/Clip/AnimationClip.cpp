#include "Modules/Animation/Clip/AnimationClip.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Animation/motion/HumanValueNames.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const uint64_t kClipAllocatorBlockSize = 4096;
const int32_t kAnimatorClassID = 95;
const float kNotComputed = std::numeric_limits<float>::infinity();

AnimationClipChangedHook s_AnimationClipChangedHook = nullptr;

void InitializeAnimationClipClass()
{
    RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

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
    , m_CachedRange(0.0f, 0.0f)
    , m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

AnimationClip::~AnimationClip()
{
    // States outliving the clip must not point into it.
    while (m_ClipUsers.IsInList())
        m_ClipUsers.Next()->RemoveFromList();
}

void AnimationClip::MainThreadCleanup()
{
    if (s_AnimationClipChangedHook != nullptr)
        s_AnimationClipChangedHook(nullptr, m_ClipUsers);
    while (m_ClipUsers.IsInList())
        m_ClipUsers.Next()->RemoveFromList();
    NotifyObjectUsers(kOnDidDeleteMotion);
    Super::MainThreadCleanup();
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyClipUsers();
}

void AnimationClip::SetName(const char* name)
{
    const bool changed = std::strcmp(GetName(), name != nullptr ? name : "") != 0;
    Super::SetName(name);
    if (changed)
        NotifyObjectUsers(kOnDidModifyMotion);
}

// The muscle clip arrives with the animator's clip data; until a clip has
// one, every motion query answers for a clip without it.
float AnimationClip::GetDuration()
{
    return 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const double length = std::sqrt(double(speed.x) * speed.x + double(speed.y) * speed.y + double(speed.z) * speed.z);
    const double angular = 0.5 * double(GetAverageAngularSpeed());
    return float(length * (1.0 + angular * angular));
}

bool AnimationClip::IsLooping()
{
    return false;
}

bool AnimationClip::IsEmpty() const
{
    return !HasMuscleClip();
}

bool AnimationClip::IsHumanoidClip()
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classType == nullptr || curve.classType->GetPersistentTypeID() != kAnimatorClassID)
            continue;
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

std::pair<float, float> AnimationClip::GetRange()
{
    if (!(m_CachedRange.first == kNotComputed && m_CachedRange.second == -kNotComputed))
        return m_CachedRange;

    std::pair<float, float> range(kNotComputed, -kNotComputed);
    AnimationClipWidenRange(m_RotationCurves, range);
    AnimationClipWidenRange(m_EulerCurves, range);
    AnimationClipWidenRange(m_PositionCurves, range);
    AnimationClipWidenRange(m_ScaleCurves, range);
    AnimationClipWidenRange(m_FloatCurves, range);
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        range.first = std::min(range.first, curve.curve.front().time);
        range.second = std::max(range.second, curve.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            range.first = std::min(range.first, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            range.second = std::max(range.second, m_Events.back().time);
    }
    if (range.first == kNotComputed && range.second == -kNotComputed)
        range = std::pair<float, float>(0.0f, 1.0f);
    m_CachedRange = range;
    return range;
}

void AnimationClip::FireAnimationEvents(const AnimationEventWindow& window, Mirux::Component& receiver)
{
    if (window.from == window.to || window.dispatch == nullptr)
        return;
    const float duration = GetDuration();
    const auto loopCount = [&](float to) -> int {
        if (to >= duration && duration != 0.0f && IsLooping())
            return int(std::floor(to / duration)) + 1;
        return 1;
    };

    if (window.from < window.to)
    {
        if (window.speedSign < 0.0f)
            return;
        const int loops = loopCount(window.to);
        for (int c = 0; c < loops; ++c)
        {
            const float offset = duration * float(c);
            const bool skipZero = loops >= 2 && c == loops - 1 && !window.fireEventsAtZeroInLastLoop;
            for (const AnimationEvent& event : m_Events)
            {
                if (skipZero && event.time == 0.0f)
                    continue;
                const float t = offset + event.time;
                if (t > window.to)
                    break;
                if (window.from < t)
                    window.dispatch(event, receiver, window.argumentData);
            }
        }
        return;
    }

    const int loops = loopCount(window.to);
    for (int c = 0; c < loops; ++c)
    {
        const float offset = duration * float(c);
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

void AnimationClip::ResetCompiledData(bool full)
{
    if (full)
    {
        m_MuscleClip = nullptr;
        m_MuscleClipSize = 0;
        m_Allocator.Reset();
    }
    NotifyClipUsers();
}

void AnimationClip::NotifyClipUsers()
{
    NotifyObjectUsers(kOnDidModifyMotion);
    m_CachedRange = std::pair<float, float>(kNotComputed, -kNotComputed);
    if (s_AnimationClipChangedHook != nullptr)
        s_AnimationClipChangedHook(this, m_ClipUsers);
}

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

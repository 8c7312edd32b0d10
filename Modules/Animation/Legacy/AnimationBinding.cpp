// Curve binding of the legacy Animation component.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "Modules/Animation/Legacy/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The same seed feeds both halves of CurveIDHash, so equal path and attribute strings always
// produce equal hashes.
const uint32_t kCurveIDHashSeed = 0x8f37154bu;

struct CurveIDKeyHash
{
    // Returns the hash that MakeCurveID already stored, so lookups never rehash the strings.
    size_t operator()(const CurveID& id) const { return id.hash; }
};

struct CurveIDKeyEqual
{
    bool operator()(const CurveID& a, const CurveID& b) const
    {
        // The cached hashes are compared first as a cheap reject. Type and script are compared by
        // pointer and the strings by content, so identical targets from different clips merge into
        // one entry.
        return a.hash == b.hash && a.type == b.type && a.script == b.script && std::strcmp(a.path, b.path) == 0 &&
               std::strcmp(a.attribute, b.attribute) == 0;
    }
};

// Identifiers by first insertion: 0, 1, 2, ...
class CurveIDSet
{
public:
    CurveIDSet() { m_Indices.reserve(1024); }

    // A duplicate returns the index it got first, so every index equals its position in m_IDs.
    // Inserting A, B, A returns 0, 1, 0.
    int Insert(const CurveID& id)
    {
        const auto found = m_Indices.find(id);
        if (found != m_Indices.end())
            return found->second;
        const int index = int(m_IDs.size());
        m_IDs.push_back(id);
        m_Indices.emplace(id, index);
        return index;
    }
    // Returns -1 for an ID that was never inserted.
    int Find(const CurveID& id) const
    {
        const auto found = m_Indices.find(id);
        return found != m_Indices.end() ? found->second : -1;
    }
    const std::vector<CurveID>& IDs() const { return m_IDs; }

private:
    std::vector<CurveID> m_IDs;
    std::unordered_map<CurveID, int, CurveIDKeyHash, CurveIDKeyEqual> m_Indices;
};

// cachedHash is the curve's own stored hash, where zero means not yet computed. CurveIDHash never
// returns less than 2, so a computed hash is never mistaken for an empty one. The returned ID
// points at path's characters, so it is only usable while that string is alive and unchanged.
CurveID MakeCurveID(const core::string& path, const Type* type, const char* attribute, const Object* script, uint32_t& cachedHash)
{
    if (cachedHash == 0)
        cachedHash = CurveIDHash(path.c_str(), attribute);
    return CurveID{ path.c_str(), type, attribute, script, cachedHash };
}

bool IsTransformKind(int32_t kind)
{
    // This relies on the four transform kinds being numbered 1 to 4 in BoundCurveKind.
    return kind >= kBoundCurveLocalPosition && kind <= kBoundCurveLocalEuler;
}

// Curves are visited as rotation, Euler, position, scale, then float. BindCurves walks each clip
// twice and depends on the two passes building the same IDs. Transform curves carry no script.
template<class Visitor>
void ForEachClipCurve(AnimationClip& clip, Visitor&& visit)
{
    const Type* transform = TypeOf<Transform>();
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        visit(MakeCurveID(curve.path, transform, "m_LocalRotation", nullptr, curve.hash), static_cast<const void*>(&curve.curve),
              curve.curve.GetRange(), curve.curve.GetKeyCount());
    for (Vector3Curve& curve : clip.GetEulerCurves())
        visit(MakeCurveID(curve.path, transform, "m_LocalEuler", nullptr, curve.hash), static_cast<const void*>(&curve.curve),
              curve.curve.GetRange(), curve.curve.GetKeyCount());
    for (Vector3Curve& curve : clip.GetPositionCurves())
        visit(MakeCurveID(curve.path, transform, "m_LocalPosition", nullptr, curve.hash), static_cast<const void*>(&curve.curve),
              curve.curve.GetRange(), curve.curve.GetKeyCount());
    for (Vector3Curve& curve : clip.GetScaleCurves())
        visit(MakeCurveID(curve.path, transform, "m_LocalScale", nullptr, curve.hash), static_cast<const void*>(&curve.curve),
              curve.curve.GetRange(), curve.curve.GetKeyCount());
    for (FloatCurve& curve : clip.GetFloatCurves())
        visit(MakeCurveID(curve.path, curve.classType, curve.attribute.c_str(), curve.script.Dereference(), curve.hash),
              static_cast<const void*>(&curve.curve), curve.curve.GetRange(), curve.curve.GetKeyCount());
}
}

uint32_t CurveIDHash(const char* path, const char* attribute)
{
    // Because of the XOR, swapping path and attribute gives the same hash. CurveIDKeyEqual still
    // tells such IDs apart.
    const uint32_t hash = XXH32(path, std::strlen(path), kCurveIDHashSeed) ^ XXH32(attribute, std::strlen(attribute), kCurveIDHashSeed);
    return hash < 2 ? 2 : hash;
}

bool BindOne(const CurveID& id, Transform& root, BoundCurve& bound, int32_t& animatedChannels)
{
    // The slot is reset first, so every false return below leaves it unbound.
    bound = BoundCurve{ nullptr, kBoundCurveUnbound, nullptr, nullptr, 0, 0 };
    // An empty path addresses the root itself.
    Transform* target = id.path[0] == '\0' ? &root : root.Find(id.path);
    if (target == nullptr || id.type == nullptr)
        return false;

    if (id.type->IsDerivedFrom(TypeOf<Transform>()))
    {
        const struct
        {
            const char* attribute;
            int32_t kind;
            int32_t channel;
        } transformChannels[] = {
            { "m_LocalPosition", kBoundCurveLocalPosition, 1 },
            { "m_LocalRotation", kBoundCurveLocalRotation, 2 },
            { "m_LocalScale", kBoundCurveLocalScale, 8 },
            { "m_LocalEuler", kBoundCurveLocalEuler, 2 },
        };
        // Channel bits are ORed into animatedChannels, and rotation and Euler share bit 2. A clip
        // with position and scale curves yields 1 | 8 = 9.
        for (const auto& channel : transformChannels)
        {
            if (std::strcmp(id.attribute, channel.attribute) != 0)
                continue;
            bound.target = target;
            bound.kind = channel.kind;
            bound.targetObject = target;
            bound.targetInstanceID = target->GetInstanceID();
            animatedChannels |= channel.channel;
            return true;
        }
        // Single components and other fields go through the generic
        // binding system, which the animator brings.
        return false;
    }
    // This is an exact type match, unlike the derived-type test used for transforms.
    if (id.type == TypeOf<GameObject>() && std::strcmp(id.attribute, "m_IsActive") == 0)
    {
        GameObject* gameObject = target->GetGameObjectPtr();
        if (gameObject == nullptr)
            return false;
        bound.target = gameObject;
        bound.kind = kBoundCurveGameObjectActive;
        bound.targetObject = gameObject;
        bound.targetInstanceID = gameObject->GetInstanceID();
        return true;
    }
    // Materials need the renderers' seam; other classes the generic
    // binding cache: until then their curves stay unbound.
    return false;
}

bool WriteFloat(const BoundCurve& bound, float value)
{
    // Transform kinds and unbound kinds return false, and their values must be written some other
    // way.
    switch (bound.kind)
    {
    case kBoundCurveFloat:
        *static_cast<float*>(bound.target) = value;
        return true;
    case kBoundCurveBool:
        *static_cast<uint8_t*>(bound.target) = value > 0.5f ? 1 : 0;
        return true;
    case kBoundCurveGameObjectActive:
    {
        GameObject* gameObject = static_cast<GameObject*>(bound.target);
        const bool active = value > 0.5f;
        // SetActive is only called when the state actually changes, so a constant curve triggers
        // no activation work each frame.
        if (gameObject->IsSelfActive() != active)
            gameObject->SetActive(active);
        return true;
    }
    default:
        return false;
    }
}

void Animation::BindCurves()
{
    // The rebind bit is cleared and the active-state list is emptied, so the next blend selects
    // states against the new bound-curve indices.
    m_DirtyMask &= ~kDirtyRebind;
    m_ActiveStateCount = 0;
    m_AffectedRootTransforms.clear();
    m_AnimatedTransformChannels = 0;
    Transform* root = GetOwnTransform();
    // With no own transform, the component keeps no bound curves.
    if (root == nullptr)
    {
        m_BoundCurves.clear();
        return;
    }

    // The first pass gathers every distinct target across all states. A clip shared by two states
    // contributes its IDs once.
    CurveIDSet set;
    for (AnimationState* state : m_AnimationStates)
    {
        if (AnimationClip* clip = state->GetClip())
            ForEachClipCurve(*clip, [&](const CurveID& id, const void*, std::pair<float, float>, int) { set.Insert(id); });
    }

    const std::vector<CurveID>& ids = set.IDs();
    // Slot i of m_BoundCurves belongs to ids[i], which is the index that CurveIDSet::Find returns.
    m_BoundCurves.resize_initialized(ids.size(), BoundCurve{ nullptr, kBoundCurveUnbound, nullptr, nullptr, 0, 0 });
    for (size_t i = 0; i < ids.size(); ++i)
        BindOne(ids[i], *root, m_BoundCurves[i], m_AnimatedTransformChannels);

    // The topmost written transforms: one change message each covers the rest.
    std::vector<Transform*> written;
    for (const BoundCurve& bound : m_BoundCurves)
    {
        if (IsTransformKind(bound.kind))
            written.push_back(static_cast<Transform*>(bound.target));
    }
    // A written transform is dropped when any ancestor up to and including root is also written.
    // With root/Arm and root/Arm/Hand both animated, only Arm is listed. Ancestors above root are
    // never checked.
    for (Transform* transform : written)
    {
        bool covered = false;
        for (Transform* above = transform->GetParent(); above != nullptr && !covered; above = above->GetParent())
        {
            covered = std::find(written.begin(), written.end(), above) != written.end();
            if (above == root)
                break;
        }
        // Position and rotation curves of one transform give two entries in written, so the
        // transform is only added once.
        if (!covered && std::find(m_AffectedRootTransforms.begin(), m_AffectedRootTransforms.end(), transform) == m_AffectedRootTransforms.end())
            m_AffectedRootTransforms.push_back(transform);
    }

    for (AnimationState* state : m_AnimationStates)
    {
        // Every state gets a table as long as the full ID list, even a state with no clip.
        state->AllocateBoundCurves(ids.size());
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || ids.empty())
            continue;
        const void** table = state->GetBoundCurves();
        ForEachClipCurve(*clip, [&](const CurveID& id, const void* curve, std::pair<float, float> range, int keys) {
            // Curves with no keys or a non-finite time range never enter the table.
            if (keys == 0 || !std::isfinite(range.first) || !std::isfinite(range.second))
                return;
            const int index = set.Find(id);
            if (index < 0)
                return;
            const BoundCurve& bound = m_BoundCurves[size_t(index)];
            // Transform curves are skipped when the state does not mix that transform. Float and
            // unbound curves are always entered.
            if (IsTransformKind(bound.kind) && !state->ShouldMixTransform(*static_cast<Transform*>(bound.target)))
                return;
            table[index] = curve;
        });
    }
}

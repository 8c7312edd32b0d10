// The live values of one transform tree: parallel arrays in one allocation,
// owned by the tree's root. Used slots are chained in depth-first pre-order
// from slot 0 (the root), so a subtree is one contiguous run of the chain of
// deepChildCount[slot] nodes; unused slots form a second chain from
// firstFree. Subtree walks follow nextIndices, ancestor walks parentIndices;
// neither recurses.
//
// Threading: main thread; the change dispatch's gather jobs read and clear
// change bits while no transform changes.
// Limits: capacities up to kMaxCapacity slots.
//
//   TransformHierarchy& h = *transform.GetTransformAccess().hierarchy;
//   const int32_t slot = transform.GetTransformAccess().index;
//   for (int32_t i = slot, n = 0; n < int32_t(h.deepChildCount[slot]); i = h.nextIndices[i], n++)
//       Visit(h.transforms[i]);
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3f.h"

class Transform;

// One slot's local values; the fourth components of position and scale are 0.
struct alignas(16) TransformTRS
{
    Vector3f position;
    float positionW;
    Quaternionf rotation;
    Vector3f scale;
    float scaleW;
};

// Classification of a slot's own scale (combinable as bits).
enum TransformType : uint32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4,
};

struct TransformHierarchy
{
    enum : uint32_t { kMaxCapacity = 0x3FFFFFFFu };

    uint32_t capacity;
    int32_t firstFree;
    TransformTRS* localTransforms;
    int32_t* parentIndices;
    uint32_t* deepChildCount;
    uint32_t* receivesChangeMessage;
    Transform** transforms;
    int32_t* reservedIds;
    uint8_t* pendingChanges;
    int32_t dispatchQueueIndex;
    uint64_t combinedChangedSystems;
    uint64_t positionInterest;
    uint64_t rotationInterest;
    uint64_t scaleInterest;
    uint64_t* changedSystems;
    uint64_t* interestedSystems;
    uint32_t* hierarchySystems;
    uint32_t* transformTypes;
    int32_t* nextIndices;
    int32_t* prevIndices;
    MemLabelIdentifier memoryLabel;

    // All slots free, chained 0, 1, ..., capacity - 1. Null (with an error)
    // for a capacity above kMaxCapacity.
    static TransformHierarchy* Create(uint32_t capacity, MemLabelIdentifier label);
    // Leaves the dispatch queue first; null is ignored.
    static void Destroy(TransformHierarchy* hierarchy);

    // Moves the tree of transform's topmost ancestor into a new storage.
    static void Resize(Transform& transform, uint32_t newCapacity);
    // Room for extra more nodes: grows to 2 x (extra + nodes) when needed.
    static void Reserve(Transform& transform, uint32_t extra);
    // Twice the required slots, at most kMaxCapacity.
    static uint32_t GrownCapacity(uint64_t required);

    static void CopyNode(const TransformHierarchy& src, int32_t srcIndex, TransformHierarchy& dst, int32_t dstIndex, uint64_t extraMask);
    static void CopyNodeFresh(const TransformHierarchy& src, int32_t srcIndex, TransformHierarchy& dst, int32_t dstIndex, uint64_t systemMask);
    // Copies the subtree at srcIndex into slots taken from dst's free chain,
    // linked to each other in the same order; false (nothing copied) when
    // dst has too few free slots.
    static bool CopyRun(const TransformHierarchy& src, int32_t srcIndex, TransformHierarchy& dst, int32_t& first, int32_t& last, uint64_t extraMask, bool fresh);
    // Points the run's owners at their slots and sets the parent slots from m_Father.
    static void RebindRun(TransformHierarchy& hierarchy, int32_t first);
    // Cloning: for every node from first to the end of the chain, the
    // owner's access, m_Father from parentIndices and m_Children from the
    // source transform's children through indexMap (source slot -> slot here).
    static void RebindFromSource(TransformHierarchy& hierarchy, Transform* const* sourceTransforms, const int32_t* indexMap, int32_t first);
    // The slot of the last node of transform's subtree, through the child lists.
    static int32_t LastDescendant(const Transform& transform);
    static void AddToAncestorCounts(TransformHierarchy& hierarchy, int32_t slot, int32_t delta);
    static void LinkRunAfter(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last);
    static void UnlinkRun(TransformHierarchy& hierarchy, int32_t first, int32_t last);
    // Puts an unlinked run at the front of the free chain.
    static void ReturnRunToFreeChain(TransformHierarchy& hierarchy, int32_t first, int32_t last);

    // changedSystems |= mask & interestedSystems over the subtree; the
    // combined mask gets the same bits.
    static void MarkSubtree(TransformHierarchy& hierarchy, int32_t index, uint64_t mask);

    bool ReceivesChangeMessage(int32_t slot) const { return (receivesChangeMessage[slot >> 5] >> (slot & 31)) & 1u; }
    void SetReceivesChangeMessage(int32_t slot, bool receives)
    {
        const uint32_t bit = 1u << (slot & 31);
        receivesChangeMessage[slot >> 5] = receives ? (receivesChangeMessage[slot >> 5] | bit) : (receivesChangeMessage[slot >> 5] & ~bit);
    }

    // World-space conversions through the parent chain (slot 0 down to slot).
    static Vector3f InverseTransformPosition(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& position);
    static Quaternionf InverseTransformRotation(const TransformHierarchy& hierarchy, int32_t slot, const Quaternionf& rotation);
    static Vector3f InverseTransformDirection(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& direction);
    // Local values that keep the given world values (taken before a
    // reparenting); marks the subtree, sends nothing; true when anything changed.
    static bool SetWorldPositionRotationAndScale(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& worldPosition, const Quaternionf& worldRotation, const Matrix3x3f& worldScale);

    static uint32_t CalculateTransformType(const Vector3f& scale);
    static uint32_t CalculateTransformType(const TransformHierarchy& hierarchy, int32_t slot) { return CalculateTransformType(hierarchy.localTransforms[slot].scale); }
};

// Rotation helpers shared by the world-space math.
// Negates q.x when s.y·s.z < 0, q.y when s.x·s.z < 0, q.z when s.x·s.y < 0,
// judged by the sign bits alone (-0 counts as negative).
Quaternionf SignAdjust(const Quaternionf& q, const Vector3f& scale);
// 1/s per component, 0 where |s| < 1e-9.
Vector3f InverseScaleSafe(const Vector3f& scale);

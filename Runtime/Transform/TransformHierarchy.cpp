/*
 * Manages the storage of one transform tree as parallel per-slot arrays packed into a single
 * allocation. Used slots are threaded through nextIndices and prevIndices with each node followed
 * by its descendants, so a subtree is the run of deepChildCount[i] slots starting at i. Unused
 * slots form a separate free chain headed by firstFree. Growing copies a run into a new storage
 * and rebinds each Transform to its new slot. Change marking ORs interest-filtered bits into
 * changedSystems and combinedChangedSystems, and a separate group of functions converts
 * world-space values into a node's local space through its parent chain.
 */
#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformParentChain.h"

// Fails with null when capacity exceeds kMaxCapacity or the commit fails. The header and all 13
// arrays come from one BatchAllocator commit, so Destroy frees only the header block.
TransformHierarchy* TransformHierarchy::Create(uint32_t capacity, MemLabelIdentifier label)
{
    if (capacity > kMaxCapacity)
    {
        ErrorString("A transform hierarchy cannot hold that many transforms.");
        return nullptr;
    }

    TransformHierarchy* header = nullptr;
    TransformTRS* localTransforms = nullptr;
    int32_t* parentIndices = nullptr;
    uint32_t* deepChildCount = nullptr;
    uint32_t* receivesChangeMessage = nullptr;
    Transform** transforms = nullptr;
    int32_t* reservedIds = nullptr;
    uint8_t* pendingChanges = nullptr;
    uint64_t* changedSystems = nullptr;
    uint64_t* interestedSystems = nullptr;
    uint32_t* hierarchySystems = nullptr;
    uint32_t* transformTypes = nullptr;
    int32_t* nextIndices = nullptr;
    int32_t* prevIndices = nullptr;

    // One bit per slot, rounded up to whole words; for example, a capacity of 33 needs 2 words.
    const size_t receiveWords = (size_t(capacity) + 31) / 32;
    BatchAllocator batch;
    batch.AddRequest(&header, -1, 1);
    batch.AddRequest(&localTransforms, -1, capacity);
    batch.AddRequest(&parentIndices, -1, capacity);
    batch.AddRequest(&deepChildCount, -1, capacity);
    batch.AddRequest(&receivesChangeMessage, -1, receiveWords);
    batch.AddRequest(&transforms, -1, capacity);
    batch.AddRequest(&reservedIds, -1, capacity);
    batch.AddRequest(&pendingChanges, -1, capacity);
    batch.AddRequest(&changedSystems, -1, capacity);
    batch.AddRequest(&interestedSystems, -1, capacity);
    batch.AddRequest(&hierarchySystems, -1, capacity);
    batch.AddRequest(&transformTypes, -1, capacity);
    batch.AddRequest(&nextIndices, -1, capacity);
    batch.AddRequest(&prevIndices, -1, capacity);
    if (batch.Commit(label) == nullptr)
        return nullptr;

    // Constructs the header in place in the first block of the batch.
    TransformHierarchy* hierarchy = new (header) TransformHierarchy();
    hierarchy->capacity = capacity;
    // Every slot starts on the free chain, and the chain is empty (-1) when capacity is 0.
    hierarchy->firstFree = capacity != 0 ? 0 : -1;
    hierarchy->localTransforms = localTransforms;
    hierarchy->parentIndices = parentIndices;
    hierarchy->deepChildCount = deepChildCount;
    hierarchy->receivesChangeMessage = receivesChangeMessage;
    hierarchy->transforms = transforms;
    hierarchy->reservedIds = reservedIds;
    hierarchy->pendingChanges = pendingChanges;
    hierarchy->dispatchQueueIndex = -1;
    hierarchy->combinedChangedSystems = 0;
    hierarchy->changedSystems = changedSystems;
    hierarchy->interestedSystems = interestedSystems;
    hierarchy->hierarchySystems = hierarchySystems;
    hierarchy->transformTypes = transformTypes;
    hierarchy->nextIndices = nextIndices;
    hierarchy->prevIndices = prevIndices;
    hierarchy->memoryLabel = label;

    const TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    // The interest masks are copied in at creation. Without a dispatcher they are 0, so
    // MarkSubtree marks nothing in this storage.
    hierarchy->positionInterest = dispatch != nullptr ? dispatch->GetInterestMask(TransformChangeDispatch::kInterestPosition) : 0;
    hierarchy->rotationInterest = dispatch != nullptr ? dispatch->GetInterestMask(TransformChangeDispatch::kInterestRotation) : 0;
    hierarchy->scaleInterest = dispatch != nullptr ? dispatch->GetInterestMask(TransformChangeDispatch::kInterestScale) : 0;

    std::memset(receivesChangeMessage, 0, receiveWords * sizeof(uint32_t));
    for (uint32_t i = 0; i < capacity; i++)
    {
        parentIndices[i] = -1;
        deepChildCount[i] = 0;
        transforms[i] = nullptr;
        reservedIds[i] = -1;
        pendingChanges[i] = 0;
        changedSystems[i] = 0;
        interestedSystems[i] = 0;
        hierarchySystems[i] = 0;
        transformTypes[i] = kNoScaleTransform;
        // Links the free chain in slot order. Slot 0's prev is already -1, and the last slot's
        // next is set to -1 below.
        nextIndices[i] = int32_t(i) + 1;
        prevIndices[i] = int32_t(i) - 1;
    }
    if (capacity != 0)
        nextIndices[capacity - 1] = -1;
    return hierarchy;
}

// Leaves the dispatcher's queue before freeing, so the queue keeps no pointer to freed memory. The
// label is read before the destructor runs.
void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    if (hierarchy->dispatchQueueIndex >= 0 && TransformChangeDispatch::Get() != nullptr)
        TransformChangeDispatch::Get()->RemoveFromQueue(*hierarchy);
    const MemLabelIdentifier label = hierarchy->memoryLabel;
    hierarchy->~TransformHierarchy();
    FreeWithLabel(hierarchy, label);
}

// Works on the root's storage. It does nothing when the capacity is unchanged or too small for the
// used slots, where deepChildCount[0] is the root's subtree size. The copy starts at the new
// storage's free head, slot 0, so the tree lands in slots 0 to n-1 in chain order. Transforms are
// rebound before the old storage is freed. The new storage is then queued, and the whole tree gets
// a rebuilt event.
void TransformHierarchy::Resize(Transform& transform, uint32_t newCapacity)
{
    Transform* root = transform.GetRoot();
    TransformHierarchy* old = root->m_TransformData.hierarchy;
    if (old == nullptr || newCapacity == old->capacity || newCapacity < old->deepChildCount[0])
        return;
    TransformHierarchy* grown = Create(newCapacity, root->GetMemoryLabel());
    if (grown == nullptr)
        return;

    int32_t first = -1;
    int32_t last = -1;
    // An extraMask of 0 carries each node's pending bits over unchanged.
    CopyRun(*old, 0, *grown, first, last, 0, false);
    RebindRun(*grown, 0);
    Destroy(old);
    if (TransformChangeDispatch::Get() != nullptr)
        TransformChangeDispatch::Get()->QueueHierarchy(*grown);
    if (TransformHierarchyChangeDispatch::Get() != nullptr)
        TransformHierarchyChangeDispatch::Get()->DispatchSubtree(*grown, 0, TransformHierarchyChangeDispatch::kEventHierarchyRebuilt);
}

// Doubles the requirement in 64 bits and clamps it to kMaxCapacity; for example, 40 becomes 80.
uint32_t TransformHierarchy::GrownCapacity(uint64_t required)
{
    const uint64_t doubled = required * 2;
    return uint32_t(doubled > uint64_t(kMaxCapacity) ? uint64_t(kMaxCapacity) : doubled);
}

// Grows only when used plus extra exceeds capacity. For example, 10 used, capacity 16 and extra 8
// give 18, so the new capacity is 36.
void TransformHierarchy::Reserve(Transform& transform, uint32_t extra)
{
    const TransformHierarchy* hierarchy = transform.GetRoot()->m_TransformData.hierarchy;
    if (hierarchy == nullptr)
        return;
    const uint64_t required = uint64_t(extra) + hierarchy->deepChildCount[0];
    if (required > hierarchy->capacity)
        Resize(transform, GrownCapacity(required));
}

// Keeps the node's reserved id, tree systems and interests, and clears its pending changes.
// extraMask adds changed bits only for systems the node is interested in, and these bits also feed
// the storage's combined mask. Parent indices and chain links are left for the caller to set.
void TransformHierarchy::CopyNode(const TransformHierarchy& src, int32_t srcIndex, TransformHierarchy& dst, int32_t dstIndex, uint64_t extraMask)
{
    dst.localTransforms[dstIndex] = src.localTransforms[srcIndex];
    dst.transformTypes[dstIndex] = src.transformTypes[srcIndex];
    dst.deepChildCount[dstIndex] = src.deepChildCount[srcIndex];
    dst.transforms[dstIndex] = src.transforms[srcIndex];
    dst.SetReceivesChangeMessage(dstIndex, src.ReceivesChangeMessage(srcIndex));
    dst.reservedIds[dstIndex] = src.reservedIds[srcIndex];
    dst.hierarchySystems[dstIndex] = src.hierarchySystems[srcIndex];
    dst.interestedSystems[dstIndex] = src.interestedSystems[srcIndex];
    dst.pendingChanges[dstIndex] = 0;
    const uint64_t changed = src.changedSystems[srcIndex] | (extraMask & src.interestedSystems[srcIndex]);
    dst.changedSystems[dstIndex] = changed;
    dst.combinedChangedSystems |= changed;
}

// Starts the node afresh: no reserved id, no tree systems, and systemMask as both its interest and
// its changed bits. combinedChangedSystems is not updated here.
void TransformHierarchy::CopyNodeFresh(const TransformHierarchy& src, int32_t srcIndex, TransformHierarchy& dst, int32_t dstIndex, uint64_t systemMask)
{
    dst.localTransforms[dstIndex] = src.localTransforms[srcIndex];
    dst.transformTypes[dstIndex] = src.transformTypes[srcIndex];
    dst.deepChildCount[dstIndex] = src.deepChildCount[srcIndex];
    dst.transforms[dstIndex] = src.transforms[srcIndex];
    dst.SetReceivesChangeMessage(dstIndex, src.ReceivesChangeMessage(srcIndex));
    dst.reservedIds[dstIndex] = -1;
    dst.hierarchySystems[dstIndex] = 0;
    dst.interestedSystems[dstIndex] = systemMask;
    dst.changedSystems[dstIndex] = systemMask;
    dst.pendingChanges[dstIndex] = 0;
}

// Copies the subtree run at srcIndex into dst's free slots in chain order, then detaches them as a
// standalone run [first, last] with -1 at both ends. An empty run returns true with first and last
// set to -1.
bool TransformHierarchy::CopyRun(const TransformHierarchy& src, int32_t srcIndex, TransformHierarchy& dst, int32_t& first, int32_t& last, uint64_t extraMask, bool fresh)
{
    const uint32_t count = src.deepChildCount[srcIndex];
    first = -1;
    last = -1;
    if (count == 0)
        return true;

    // Check the free chain is long enough before taking anything from it.
    int32_t probe = dst.firstFree;
    // Starting at the free head, count-1 steps reach the count-th free slot, and reaching -1 means
    // there are too few. A failure writes nothing to dst. If firstFree is -1, the loop never runs
    // and the copy fails.
    for (uint32_t n = 1; n < count && probe != -1; n++)
        probe = dst.nextIndices[probe];
    if (probe == -1)
    {
        ErrorString("A transform hierarchy has too few free slots for the transforms copied into it.");
        return false;
    }

    int32_t from = srcIndex;
    int32_t to = dst.firstFree;
    first = to;
    for (uint32_t n = 0; n < count; n++)
    {
        if (fresh)
            CopyNodeFresh(src, from, dst, to, extraMask);
        else
            CopyNode(src, from, dst, to, extraMask);
        last = to;
        from = src.nextIndices[from];
        to = dst.nextIndices[to];
    }
    // The free chain's head moves to the slot after the copied run.
    dst.firstFree = dst.nextIndices[last];
    if (dst.firstFree != -1)
        dst.prevIndices[dst.firstFree] = -1;
    dst.nextIndices[last] = -1;
    dst.prevIndices[first] = -1;
    return true;
}

// Points each Transform in the run at its slot and recomputes parentIndices from m_Father's index.
// A parent comes before its descendants in the run, so its index is already updated when a child
// reads it. Slot 0 is treated as a root.
void TransformHierarchy::RebindRun(TransformHierarchy& hierarchy, int32_t first)
{
    const uint32_t count = hierarchy.deepChildCount[first];
    int32_t slot = first;
    for (uint32_t n = 0; n < count; n++, slot = hierarchy.nextIndices[slot])
    {
        Transform* transform = hierarchy.transforms[slot];
        transform->m_TransformData = TransformAccess{ &hierarchy, slot };
        hierarchy.parentIndices[slot] = (slot == 0 || transform->m_Father == nullptr) ? -1 : transform->m_Father->m_TransformData.index;
    }
}

// Walks the chain from first until -1. Parent indices must already be set; sourceTransforms gives
// each slot's original node, and indexMap maps an original index to its new slot. From these the
// father pointer and the children list of each copy are rebuilt.
void TransformHierarchy::RebindFromSource(TransformHierarchy& hierarchy, Transform* const* sourceTransforms, const int32_t* indexMap, int32_t first)
{
    for (int32_t slot = first; slot != -1; slot = hierarchy.nextIndices[slot])
    {
        Transform* transform = hierarchy.transforms[slot];
        transform->m_TransformData = TransformAccess{ &hierarchy, slot };
        const int32_t parent = hierarchy.parentIndices[slot];
        transform->m_Father = parent == -1 ? nullptr : hierarchy.transforms[parent];

        const Transform* source = sourceTransforms[slot];
        const size_t childCount = source->m_Children.size();
        // The list is sized without initialization, and the loop below writes every element.
        transform->m_Children.resize_uninitialized(childCount);
        for (size_t c = 0; c < childCount; c++)
            transform->m_Children[c] = hierarchy.transforms[indexMap[source->m_Children[c]->m_TransformData.index]];
    }
}

// Following the last child down reaches the deepest last node, which is the final slot of this
// node's run.
int32_t TransformHierarchy::LastDescendant(const Transform& transform)
{
    const Transform* node = &transform;
    while (!node->m_Children.empty())
        node = node->m_Children.back();
    return node->m_TransformData.index;
}

// Applies delta to the slot and to every ancestor up to the root. The 64-bit sum lets a negative
// delta subtract; for example, 5 with a delta of -2 gives 3.
void TransformHierarchy::AddToAncestorCounts(TransformHierarchy& hierarchy, int32_t slot, int32_t delta)
{
    for (; slot != -1; slot = hierarchy.parentIndices[slot])
        hierarchy.deepChildCount[slot] = uint32_t(int64_t(hierarchy.deepChildCount[slot]) + delta);
}

// Splices a detached run [first, last] in after the slot after, keeping both directions of the
// links consistent.
void TransformHierarchy::LinkRunAfter(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last)
{
    const int32_t next = hierarchy.nextIndices[after];
    hierarchy.nextIndices[after] = first;
    hierarchy.prevIndices[first] = after;
    hierarchy.nextIndices[last] = next;
    if (next != -1)
        hierarchy.prevIndices[next] = last;
}

// Joins the run's neighbours and leaves the run standalone with -1 at both ends. firstFree is not
// touched.
void TransformHierarchy::UnlinkRun(TransformHierarchy& hierarchy, int32_t first, int32_t last)
{
    const int32_t prev = hierarchy.prevIndices[first];
    const int32_t next = hierarchy.nextIndices[last];
    if (prev != -1)
        hierarchy.nextIndices[prev] = next;
    if (next != -1)
        hierarchy.prevIndices[next] = prev;
    hierarchy.prevIndices[first] = -1;
    hierarchy.nextIndices[last] = -1;
}

// Pushes the run onto the front of the free chain. The loop stops at last rather than at -1, so
// the run need not be terminated first.
void TransformHierarchy::ReturnRunToFreeChain(TransformHierarchy& hierarchy, int32_t first, int32_t last)
{
    // Freed slots name no owner, so nothing reaches a transform through them.
    for (int32_t slot = first;; slot = hierarchy.nextIndices[slot])
    {
        hierarchy.transforms[slot] = nullptr;
        hierarchy.parentIndices[slot] = -1;
        hierarchy.deepChildCount[slot] = 0;
        if (slot == last)
            break;
    }
    hierarchy.nextIndices[last] = hierarchy.firstFree;
    if (hierarchy.firstFree != -1)
        hierarchy.prevIndices[hierarchy.firstFree] = last;
    hierarchy.prevIndices[first] = -1;
    hierarchy.firstFree = first;
}

// For each slot in the subtree run, ORs in the part of mask the slot is interested in. The union
// goes into the storage's combined mask. Nothing is queued here.
void TransformHierarchy::MarkSubtree(TransformHierarchy& hierarchy, int32_t index, uint64_t mask)
{
    const uint32_t count = hierarchy.deepChildCount[index];
    uint64_t combined = 0;
    int32_t slot = index;
    for (uint32_t n = 0; n < count; n++, slot = hierarchy.nextIndices[slot])
    {
        const uint64_t bits = mask & hierarchy.interestedSystems[slot];
        hierarchy.changedSystems[slot] |= bits;
        combined |= bits;
    }
    hierarchy.combinedChangedSystems |= combined;
}

// ---------------------------------------------------------------------------
// World-space conversions

Quaternionf SignAdjust(const Quaternionf& q, const Vector3f& scale)
{
    // std::signbit counts -0.0 as negative.
    const bool negativeX = std::signbit(scale.x);
    const bool negativeY = std::signbit(scale.y);
    const bool negativeZ = std::signbit(scale.z);
    // Negates a component when the sign bits of the other two axes differ. For example, scale
    // (-1,1,1) keeps x and negates y and z.
    return Quaternionf(negativeY != negativeZ ? -q.x : q.x, negativeX != negativeZ ? -q.y : q.y, negativeX != negativeY ? -q.z : q.z, q.w);
}

// Components smaller than 1e-9 in magnitude give 0 instead of an infinite value; for example,
// (2,0,-4) becomes (0.5,0,-0.25).
Vector3f InverseScaleSafe(const Vector3f& scale)
{
    const float kMinimumScale = 1e-9f;
    return Vector3f(std::fabs(scale.x) < kMinimumScale ? 0.0f : 1.0f / scale.x,
        std::fabs(scale.y) < kMinimumScale ? 0.0f : 1.0f / scale.y,
        std::fabs(scale.z) < kMinimumScale ? 0.0f : 1.0f / scale.z);
}

// Walks the chain from its last entry to its first, undoing each level's translation, then
// rotation, then scale.
Vector3f TransformHierarchy::InverseTransformPosition(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& position)
{
    TransformParentChain chain(hierarchy, slot);
    Vector3f p = position;
    // level-- > 0 visits Size-1 down to 0, does nothing on an empty chain, and never wraps the
    // unsigned index.
    for (size_t level = chain.Size(); level-- > 0;)
    {
        const TransformTRS& trs = hierarchy.localTransforms[chain[level]];
        p = Scale(InverseScaleSafe(trs.scale), RotateVectorByQuat(Conjugate(trs.rotation), p - trs.position));
    }
    return p;
}

// At each level, removes the level's rotation and then adjusts signs for its scale.
Quaternionf TransformHierarchy::InverseTransformRotation(const TransformHierarchy& hierarchy, int32_t slot, const Quaternionf& rotation)
{
    TransformParentChain chain(hierarchy, slot);
    Quaternionf q = rotation;
    for (size_t level = chain.Size(); level-- > 0;)
    {
        const TransformTRS& trs = hierarchy.localTransforms[chain[level]];
        q = SignAdjust(Conjugate(trs.rotation) * q, trs.scale);
    }
    return q;
}

// Directions are only rotated and flipped by the sign of scale; the entry at level 0 is un-rotated
// without any flip.
Vector3f TransformHierarchy::InverseTransformDirection(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& direction)
{
    TransformParentChain chain(hierarchy, slot);
    Vector3f d = direction;
    for (size_t level = chain.Size(); level-- > 0;)
    {
        const TransformTRS& trs = hierarchy.localTransforms[chain[level]];
        d = RotateVectorByQuat(Conjugate(trs.rotation), d);
        if (level != 0)
        {
            d.x = trs.scale.x < 0.0f ? -d.x : d.x;
            d.y = trs.scale.y < 0.0f ? -d.y : d.y;
            d.z = trs.scale.z < 0.0f ? -d.z : d.z;
        }
    }
    return d;
}

// Converts the world values into the parent's space, or uses them directly for slot 0 and for
// nodes without a parent. It then normalizes the rotation, stores it, and derives local scale from
// the world rotation-scale matrix. Returns whether position, rotation or scale changed.
bool TransformHierarchy::SetWorldPositionRotationAndScale(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& worldPosition, const Quaternionf& worldRotation, const Matrix3x3f& worldScale)
{
    const int32_t parent = hierarchy.parentIndices[slot];
    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    if (slot != 0 && parent != -1)
    {
        position = InverseTransformPosition(hierarchy, parent, position);
        rotation = InverseTransformRotation(hierarchy, parent, rotation);
    }
    rotation = NormalizeSafe(rotation);

    TransformTRS& trs = hierarchy.localTransforms[slot];
    // Compares before storing, using exact inequality, so any difference marks the node.
    const bool positionChanged = trs.position != position;
    const bool rotationChanged = trs.rotation != rotation;
    trs.position = position;
    trs.rotation = rotation;
    if (positionChanged || rotationChanged)
        MarkSubtree(hierarchy, slot, hierarchy.positionInterest | (rotationChanged ? hierarchy.rotationInterest : 0));

    Matrix3x3f world;
    QuaternionToMatrix3x3(worldRotation, world);
    world = world * worldScale;

    // The inverse of the parent's world rotation-scale, built level by level.
    Matrix3x3f parentInverse = Matrix3x3f::identity;
    if (slot != 0)
    {
        // Walks from the parent up to the root. Each step is one ancestor's inverse rotation with
        // its rows scaled by the inverse scale; for example, an unrotated ancestor with scale
        // (2,1,1) gives diag(0.5,1,1).
        for (int32_t level = parent; level != -1; level = hierarchy.parentIndices[level])
        {
            const TransformTRS& ancestor = hierarchy.localTransforms[level];
            Matrix3x3f step;
            QuaternionToMatrix3x3(Conjugate(ancestor.rotation), step);
            const Vector3f inverseScale = InverseScaleSafe(ancestor.scale);
            for (int column = 0; column < 3; column++)
            {
                step.Get(0, column) *= inverseScale.x;
                step.Get(1, column) *= inverseScale.y;
                step.Get(2, column) *= inverseScale.z;
            }
            parentInverse = parentInverse * step;
        }
    }

    Matrix3x3f localRotationInverse;
    QuaternionToMatrix3x3(Conjugate(rotation), localRotationInverse);
    const Matrix3x3f local = localRotationInverse * parentInverse * world;
    // Only the diagonal is kept, so any off-diagonal terms are dropped.
    const Vector3f scale(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));

    const bool scaleChanged = trs.scale != scale;
    trs.scale = scale;
    if (scaleChanged)
    {
        // The transform type is recomputed only when scale changes, and a scale change marks all
        // three interests.
        hierarchy.transformTypes[slot] = CalculateTransformType(scale);
        MarkSubtree(hierarchy, slot, hierarchy.positionInterest | hierarchy.rotationInterest | hierarchy.scaleInterest);
    }
    return positionChanged || rotationChanged || scaleChanged;
}

// An odd count of negative sign bits gives odd-negative plus non-uniform. A pairwise difference
// above 1e-4 gives non-uniform. Otherwise (1,1,1) gives kNoScaleTransform and (2,2,2) gives
// kUniformScaleTransform; (-1,-1,1) has an even count and is non-uniform.
uint32_t TransformHierarchy::CalculateTransformType(const Vector3f& scale)
{
    const float kEpsilon = 1e-4f;
    const int negativeCount = int(std::signbit(scale.x)) + int(std::signbit(scale.y)) + int(std::signbit(scale.z));
    if ((negativeCount & 1) != 0)
        return kOddNegativeScaleTransform | kNonUniformScaleTransform;
    if (std::fabs(scale.x - scale.y) > kEpsilon || std::fabs(scale.y - scale.z) > kEpsilon || std::fabs(scale.z - scale.x) > kEpsilon)
        return kNonUniformScaleTransform;
    if (std::fabs(scale.x - 1.0f) <= kEpsilon || std::fabs(scale.y - 1.0f) <= kEpsilon || std::fabs(scale.z - 1.0f) <= kEpsilon)
        return kNoScaleTransform;
    return kUniformScaleTransform;
}

// Which transforms changed, per engine system. Up to 64 systems register
// with the kinds of change they care about and get a bit; every node of
// every TransformHierarchy keeps the systems interested in it and those with
// a pending change, and a storage with pending changes waits in the queue
// until the systems gather them (on up to 16 jobs).
//
// Threading: registration, marking and queueing on the main thread; the
// gather's batch callback runs on job workers, concurrently for different
// jobs, while the main thread waits and no transform changes.
//
//   int32_t system = TransformChangeDispatch::Get()->RegisterSystem(TransformChangeDispatch::kInterestPosition);
//   dynamic_array<TransformAccess> moved;
//   TransformChangeDispatch::Get()->GetAndClearChangedTransforms(system, moved);
//   TransformChangeDispatch::Get()->UnregisterSystem(system);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Transform/TransformAccess.h"

class TransformChangeDispatch
{
public:
    enum { kMaxSystems = 64, kInterestTypeCount = 7, kBatchSize = 32 };

    // Interest type bits (the argument of RegisterSystem and GetInterestMask).
    enum Interest : uint32_t
    {
        kInterestPosition = 1 << 0,
        kInterestRotation = 1 << 1,
        kInterestScale = 1 << 2,
        // Marked only by the systems that register it.
        kInterestSystemDefined = 1 << 3,
        kInterestParent = 1 << 4,
        kInterestSiblingOrder = 1 << 5,
        kInterestAnimation = 1 << 6,
    };

    // May run on job workers, concurrently for different jobs.
    typedef void BatchCallback(void* userData, unsigned jobIndex, const TransformAccess* entries, const uint64_t* changedBits, unsigned count);
    typedef void DoneCallback(void* userData);

    TransformChangeDispatch();

    // The process's instance, null outside runtime initialisation and clean-up.
    static TransformChangeDispatch* Get() { return s_Instance; }

    // The lowest free index, or -1 with an error when all 64 are taken.
    int32_t RegisterSystem(uint32_t interests);
    // Sets system to -1; pending bits of it in the nodes stay.
    void UnregisterSystem(int32_t& system);
    uint64_t GetInterestMask(uint32_t interests) const;
    uint64_t GetRegisteredSystems() const { return m_RegisteredSystems; }

    // The built-in "has changed" system, registered by the Transform class.
    uint64_t GetHasChangedSystemMask() const { return m_HasChangedSystemMask; }
    void SetHasChangedSystem(int32_t system);

    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t system, bool interested);
    bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, int32_t system) const;

    void QueueHierarchy(TransformHierarchy& hierarchy);
    // A destroyed storage leaves; the last entry takes its place.
    void RemoveFromQueue(TransformHierarchy& hierarchy);
    size_t GetQueueSize() const { return m_Queue.size(); }
    TransformHierarchy* GetQueuedHierarchy(size_t position) const { return m_Queue[position]; }
    uint64_t GetPendingSystems() const { return m_PendingSystems; }

    // Clears the systems' change bits of every queued storage and hands the
    // changed nodes to batchCallback in batches of up to 32; then doneCallback.
    void ProcessChangedTransforms(uint64_t systemMask, BatchCallback* batchCallback, void* userData, DoneCallback* doneCallback);
    // The nodes changed for the system, their bits of it cleared; returns the count.
    size_t GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& changed);
    size_t GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& changed, dynamic_array<uint64_t>& changedBits);
    // True when any transform had changed for the systems; those changes are cleared.
    bool HasChanges(uint64_t systemMask);

    // Runtime initialisation and clean-up of the process instance.
    static void CreateInstance(void*);
    static void DestroyInstance(void*);

private:
    size_t GatherChanged(int32_t system, dynamic_array<TransformAccess>& changed, dynamic_array<uint64_t>* changedBits);
    bool IsValidSystem(int32_t system) const;

    uint64_t m_PendingSystems;
    dynamic_array<TransformHierarchy*> m_Queue;
    uint64_t m_InterestMasks[kInterestTypeCount];
    uint64_t m_RegisteredSystems;
    uint64_t m_HasChangedSystemMask;

    static TransformChangeDispatch* s_Instance;
};

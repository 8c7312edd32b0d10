/*
 * Tracks which transforms changed for each registered engine system and hands them out in batches.
 * Each storage (TransformHierarchy) keeps, per node, a 64-bit mask of the systems that have not
 * yet seen its change, plus the union of those bits in combinedChangedSystems. QueueHierarchy puts
 * storages with changes on a shared queue, and ProcessChangedTransforms splits that queue into
 * blocks, one gather job per block. Each job clears the requested bits, reports the nodes through
 * a callback and keeps only the storages with bits left. The main thread then compacts the queue.
 * GatherChanged and HasChanges drive ProcessChangedTransforms with their own callbacks.
 */
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Format.h"

TransformChangeDispatch* TransformChangeDispatch::s_Instance = nullptr;

namespace
{
// Shared by all gather jobs of one ProcessChangedTransforms call; each job rewrites only its own
// entry of ranges, so after the sync each rangeSize is the count of storages that block kept.
struct ChangeGatherJobData
{
    uint64_t systemMask;
    TransformHierarchy** queue;
    BlockRange ranges[kMaxBlockRangeJobs];
    void* userData;
    TransformChangeDispatch::BatchCallback* batchCallback;
    TransformChangeDispatch::DoneCallback* doneCallback;
    // A snapshot of the has-changed system bit; the jobs leave that bit out of a storage's
    // remaining changes, so it alone never keeps a storage queued.
    uint64_t hasChangedSystemMask;
};

// jobIndex picks the job's block in ranges and is passed on to the batch callback.
struct ChangeGatherJobArgument
{
    ChangeGatherJobData* data;
    unsigned jobIndex;
};

// One job: gathers the changed nodes of one block of the queue and keeps, at
// the block's front, the storages that still have changes for other systems.
void ChangeGatherJob(void* userData)
{
    const ChangeGatherJobArgument& argument = *static_cast<const ChangeGatherJobArgument*>(userData);
    ChangeGatherJobData& data = *argument.data;
    BlockRange& range = data.ranges[argument.jobIndex];
    const uint64_t systemMask = data.systemMask;

    TransformAccess entries[TransformChangeDispatch::kBatchSize];
    uint64_t bits[TransformChangeDispatch::kBatchSize];
    unsigned count = 0;
    size_t kept = 0;

    for (size_t i = 0; i < range.rangeSize; i++)
    {
        TransformHierarchy* hierarchy = data.queue[range.startIndex + i];
        // Changes left only for the has-changed system count as none here.
        uint64_t remaining = hierarchy->combinedChangedSystems & ~data.hasChangedSystemMask;
        if ((remaining & systemMask) != 0)
        {
            // A storage with no capacity has no nodes; otherwise deepChildCount[0], the root's
            // deep count, is the number of nodes to walk, following nextIndices from slot 0.
            const uint32_t nodeCount = hierarchy->capacity != 0 ? hierarchy->deepChildCount[0] : 0;
            int32_t slot = 0;
            for (uint32_t n = 0; n < nodeCount; n++, slot = hierarchy->nextIndices[slot])
            {
                const uint64_t changed = hierarchy->changedSystems[slot] & systemMask;
                if (changed == 0)
                    continue;
                // Clearing the bits consumes the change, so a later gather for the same systems
                // does not report this node again.
                hierarchy->changedSystems[slot] &= ~systemMask;
                entries[count] = TransformAccess{ hierarchy, slot };
                bits[count] = changed;
                // Full batches go out at once, so the stack buffers never hold more than
                // kBatchSize entries.
                if (++count == TransformChangeDispatch::kBatchSize)
                {
                    data.batchCallback(data.userData, argument.jobIndex, entries, bits, count);
                    count = 0;
                }
            }
            remaining &= ~systemMask;
            hierarchy->combinedChangedSystems = remaining;
        }
        if (remaining != 0)
        {
            // -2 marks a storage that stays queued but whose position is reassigned after
            // compaction; QueueHierarchy does not add it twice meanwhile.
            hierarchy->dispatchQueueIndex = -2;
            data.queue[range.startIndex + kept++] = hierarchy;
        }
        else
        {
            hierarchy->dispatchQueueIndex = -1;
        }
    }
    if (count != 0)
        data.batchCallback(data.userData, argument.jobIndex, entries, bits, count);
    // From here on, rangeSize holds the kept count, and the kept storages sit at the front of the
    // block.
    range.rangeSize = kept;
}

struct ChangeGatherCollector
{
    TransformAccess* accesses;
    uint64_t* bits;
    std::atomic<size_t> count;
};

void CollectChangedBatch(void* userData, unsigned, const TransformAccess* entries, const uint64_t* changedBits, unsigned count)
{
    ChangeGatherCollector& collector = *static_cast<ChangeGatherCollector*>(userData);
    // fetch_add reserves a private region for this batch, so jobs copy side by side without a
    // lock; GatherChanged sized both arrays for the most nodes that can be reported.
    const size_t position = collector.count.fetch_add(count, std::memory_order_relaxed);
    std::memcpy(collector.accesses + position, entries, count * sizeof(TransformAccess));
    if (collector.bits != nullptr)
        std::memcpy(collector.bits + position, changedBits, count * sizeof(uint64_t));
}

// Only counts, so HasChanges needs no arrays; the changes it counts are cleared all the same.
void CountChangedBatch(void* userData, unsigned, const TransformAccess*, const uint64_t*, unsigned count)
{
    static_cast<std::atomic<size_t>*>(userData)->fetch_add(count, std::memory_order_relaxed);
}

// Creates the single instance at runtime start-up and deletes it at clean-up.
RegisterRuntimeInitializeAndCleanup s_TransformChangeDispatchRegistration(&TransformChangeDispatch::CreateInstance, &TransformChangeDispatch::DestroyInstance, -2);
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_PendingSystems(0)
    , m_Queue(kMemDynamicArray)
    , m_RegisteredSystems(0)
    , m_HasChangedSystemMask(0)
{
    for (uint64_t& mask : m_InterestMasks)
        mask = 0;
}

void TransformChangeDispatch::CreateInstance(void*)
{
    s_Instance = MIRUX_NEW(TransformChangeDispatch, kMemDefault)();
}

void TransformChangeDispatch::DestroyInstance(void*)
{
    MIRUX_DELETE(s_Instance, kMemDefault);
    s_Instance = nullptr;
}

bool TransformChangeDispatch::IsValidSystem(int32_t system) const
{
    return system >= 0 && system < kMaxSystems;
}

// Takes the lowest free bit; bit t of interests adds the system to m_InterestMasks[t]. With all 64
// bits taken it logs an error and returns -1.
int32_t TransformChangeDispatch::RegisterSystem(uint32_t interests)
{
    for (int32_t system = 0; system < kMaxSystems; system++)
    {
        const uint64_t bit = uint64_t(1) << system;
        if ((m_RegisteredSystems & bit) != 0)
            continue;
        m_RegisteredSystems |= bit;
        for (int type = 0; type < kInterestTypeCount; type++)
        {
            if ((interests >> type) & 1u)
                m_InterestMasks[type] |= bit;
        }
        return system;
    }
    ErrorString(FormatString("Only up to %d systems are supported in TransformChangeDispatch", int(kMaxSystems)).c_str());
    return -1;
}

// The caller's handle is set to -1 in every case, so it cannot be unregistered twice by mistake.
void TransformChangeDispatch::UnregisterSystem(int32_t& system)
{
    if (!IsValidSystem(system))
    {
        system = -1;
        return;
    }
    const uint64_t bit = uint64_t(1) << system;
    m_RegisteredSystems &= ~bit;
    for (uint64_t& mask : m_InterestMasks)
        mask &= ~bit;
    // Forgets the has-changed system only when this was it.
    if (m_HasChangedSystemMask == bit)
        m_HasChangedSystemMask = 0;
    system = -1;
}

uint64_t TransformChangeDispatch::GetInterestMask(uint32_t interests) const
{
    uint64_t mask = 0;
    for (int type = 0; type < kInterestTypeCount; type++)
    {
        if ((interests >> type) & 1u)
            mask |= m_InterestMasks[type];
    }
    return mask;
}

void TransformChangeDispatch::SetHasChangedSystem(int32_t system)
{
    // An invalid system clears the mask, so no system is then treated as the has-changed one.
    m_HasChangedSystemMask = IsValidSystem(system) ? uint64_t(1) << system : 0;
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t system, bool interested)
{
    if (!IsValidSystem(system))
    {
        ErrorString("A transform change system that is not registered cannot mark transforms.");
        return;
    }
    // Each call refreshes the storage's copies of the per-type interest masks from the registry.
    hierarchy.positionInterest = m_InterestMasks[0];
    hierarchy.rotationInterest = m_InterestMasks[1];
    hierarchy.scaleInterest = m_InterestMasks[2];
    const uint64_t bit = uint64_t(1) << system;
    if (interested)
    {
        hierarchy.interestedSystems[index] |= bit;
    }
    else
    {
        // Dropping interest also drops any change still pending for that system on this node.
        hierarchy.changedSystems[index] &= ~bit;
        hierarchy.interestedSystems[index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, int32_t system) const
{
    return IsValidSystem(system) && ((hierarchy.interestedSystems[index] >> system) & 1u) != 0;
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& hierarchy)
{
    m_PendingSystems |= hierarchy.combinedChangedSystems;
    // Pending bits are collected even when the storage is already queued (index not -1, including
    // -2) or changed only for the has-changed system; only other changes earn it a queue slot.
    if (hierarchy.dispatchQueueIndex != -1 || (hierarchy.combinedChangedSystems & ~m_HasChangedSystemMask) == 0)
        return;
    hierarchy.dispatchQueueIndex = int32_t(m_Queue.size());
    m_Queue.push_back(&hierarchy);
}

// Swaps the last queued storage into the freed slot, so removal is constant time but changes the
// queue order. A storage whose index does not point back at itself is ignored.
void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy& hierarchy)
{
    const int32_t position = hierarchy.dispatchQueueIndex;
    if (position < 0 || size_t(position) >= m_Queue.size() || m_Queue[position] != &hierarchy)
        return;
    TransformHierarchy* last = m_Queue.back();
    m_Queue[position] = last;
    last->dispatchQueueIndex = position;
    m_Queue.pop_back();
    hierarchy.dispatchQueueIndex = -1;
}

// Runs the gather jobs and waits for them; doneCallback runs on this thread in every case,
// including the early return.
void TransformChangeDispatch::ProcessChangedTransforms(uint64_t systemMask, BatchCallback* batchCallback, void* userData, DoneCallback* doneCallback)
{
    // Nothing to do when no queued storage has bits for these systems, the queue is empty or there
    // is no callback.
    if ((m_PendingSystems & systemMask) == 0 || m_Queue.empty() || batchCallback == nullptr)
    {
        if (doneCallback != nullptr)
            doneCallback(userData);
        return;
    }

    BlockRange ranges[kMaxBlockRangeJobs];
    // Splits the queue into up to kMaxBlockRangeJobs blocks of at least one storage.
    const int jobCount = ConfigureBlockRanges(ranges, m_Queue.size(), 1);

    // One block for the shared data, the fences and the per-job arguments.
    const size_t fencesOffset = (sizeof(ChangeGatherJobData) + alignof(JobFence) - 1) & ~(alignof(JobFence) - 1);
    // Each offset is rounded up to the next type's alignment; for example a 100-byte data part
    // followed by 8-byte aligned fences puts the fences at (100 + 7) & ~7 = 104.
    const size_t argumentsOffset = (fencesOffset + jobCount * sizeof(JobFence) + alignof(ChangeGatherJobArgument) - 1) & ~(alignof(ChangeGatherJobArgument) - 1);
    const size_t totalSize = argumentsOffset + jobCount * sizeof(ChangeGatherJobArgument);
    char* block = static_cast<char*>(MallocWithLabel(totalSize, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    ChangeGatherJobData* data = new (block) ChangeGatherJobData();
    JobFence* fences = reinterpret_cast<JobFence*>(block + fencesOffset);
    ChangeGatherJobArgument* arguments = reinterpret_cast<ChangeGatherJobArgument*>(block + argumentsOffset);

    data->systemMask = systemMask;
    data->queue = m_Queue.data();
    for (int i = 0; i < jobCount; i++)
        data->ranges[i] = ranges[i];
    data->userData = userData;
    data->batchCallback = batchCallback;
    data->doneCallback = doneCallback;
    data->hasChangedSystemMask = m_HasChangedSystemMask;

    {
        JobBatchDispatcher dispatcher(kJobScheduleDefault, JobBatchDispatcher::kBatchUnlimited);
        for (int i = 0; i < jobCount; i++)
        {
            new (&fences[i]) JobFence();
            arguments[i].data = data;
            arguments[i].jobIndex = unsigned(i);
            dispatcher.ScheduleJob(fences[i], &ChangeGatherJob, &arguments[i]);
        }
        dispatcher.KickJobs();
    }
    // Safe before the jobs finish, since only this thread reads m_PendingSystems.
    m_PendingSystems &= ~systemMask;

    for (int i = jobCount - 1; i >= 0; i--)
        SyncFence(fences[i]);

    // Each block kept its storages at its front; the gap before the next
    // block is filled from the ends of the later blocks, the last first.
    size_t write = 0;
    // For example, with blocks [0,4) and [4,8) keeping 1 and 2 storages: write starts at 1, the
    // two storages from block 1 fill slots 1 and 2, then no later block has any left and write
    // ends at 3.
    for (int i = 0; i < jobCount; i++)
    {
        write = data->ranges[i].startIndex + data->ranges[i].rangeSize;
        const size_t nextStart = i + 1 < jobCount ? ranges[i + 1].startIndex : write;
        bool exhausted = false;
        while (write < nextStart)
        {
            // A negative result means no later block has storages left, so everything kept is
            // already packed below write.
            const ptrdiff_t taken = TakeItemFromLastNonEmptyBlockRange(data->ranges, jobCount, i);
            if (taken < 0)
            {
                exhausted = true;
                break;
            }
            m_Queue[write++] = m_Queue[size_t(taken)];
        }
        if (exhausted)
            break;
    }
    m_Queue.resize_uninitialized(write);
    // Rewrites every kept storage's index, replacing the -2 the jobs left.
    for (size_t i = 0; i < write; i++)
        m_Queue[i]->dispatchQueueIndex = int32_t(i);

    if (doneCallback != nullptr)
        doneCallback(userData);
    data->~ChangeGatherJobData();
    FreeWithLabel(block, kMemTempJobAlloc);
}

// Fills changed (and changedBits when given) with the nodes whose bit for system was set, clearing
// those bits. It returns the count; an invalid system returns 0 with the arrays emptied.
size_t TransformChangeDispatch::GatherChanged(int32_t system, dynamic_array<TransformAccess>& changed, dynamic_array<uint64_t>* changedBits)
{
    changed.clear();
    if (changedBits != nullptr)
        changedBits->clear();
    if (!IsValidSystem(system))
        return 0;

    const uint64_t systemMask = uint64_t(1) << system;
    // Every node of each queued storage that has this system's bit could be reported, so the sum
    // of their node counts bounds the output.
    size_t upperBound = 0;
    for (const TransformHierarchy* hierarchy : m_Queue)
    {
        if ((hierarchy->combinedChangedSystems & systemMask) != 0)
            upperBound += hierarchy->deepChildCount[0];
    }
    changed.resize_uninitialized(upperBound);
    if (changedBits != nullptr)
        changedBits->resize_uninitialized(upperBound);

    ChangeGatherCollector collector;
    collector.accesses = changed.data();
    collector.bits = changedBits != nullptr ? changedBits->data() : nullptr;
    collector.count.store(0, std::memory_order_relaxed);
    ProcessChangedTransforms(systemMask, &CollectChangedBatch, &collector, nullptr);

    const size_t count = collector.count.load(std::memory_order_relaxed);
    // Shrinks the arrays to what the jobs actually wrote.
    changed.resize_uninitialized(count);
    if (changedBits != nullptr)
        changedBits->resize_uninitialized(count);
    return count;
}

size_t TransformChangeDispatch::GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& changed)
{
    return GatherChanged(system, changed, nullptr);
}

size_t TransformChangeDispatch::GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& changed, dynamic_array<uint64_t>& changedBits)
{
    return GatherChanged(system, changed, &changedBits);
}

// Not read-only: counting goes through the gather jobs, which clear the bits of systemMask on
// every node they count.
bool TransformChangeDispatch::HasChanges(uint64_t systemMask)
{
    std::atomic<size_t> count(0);
    ProcessChangedTransforms(systemMask, &CountChangedBatch, &count, nullptr);
    return count.load(std::memory_order_relaxed) != 0;
}

/*
 * Splits object destruction between the main thread, which reserves slots, unregisters objects and
 * publishes batches, and one background thread that deletes them. One file-scope record owns that
 * thread and its stream. While the record exists, CreateBatchDelete writes a batch's count into
 * the stream and hands out slots inside it; otherwise, or while a commit is unregistering, it
 * allocates the slots on the heap. CommitBatchDelete unregisters, nulls unused slots and passes
 * the batch to PublishBatchDelete, which tells the two kinds apart by address. Calls go Create
 * then Commit, with one batch open at a time.
 */
#include "Runtime/BaseClasses/BatchDelete.h"

#include <atomic>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// Owns the deletion thread and the ring it reads from; the thread gets the record itself as its
// user data, so both must live until CleanupBatchDelete has waited for the thread.
struct BatchDeleteRecord
{
    BatchDeleteRecord() : stream(ThreadedStreamBuffer::kModeThreaded, kBatchDeleteStreamSize, kMemGarbageCollector) {}

    Thread thread;
    ThreadedStreamBuffer stream;
};

// Null before InitializeBatchDelete and after CleanupBatchDelete; every path tests it to choose
// between the stream and a heap batch deleted in place.
BatchDeleteRecord* s_BatchDeleteRecord = nullptr;
// Atomic with a release store and an acquire load, because the main thread sets it while the
// deletion thread may be reading it.
std::atomic<BatchDeleteObserver> s_BatchDeleteObserver(nullptr);
// Above 0 while objects are being unregistered for a batch: their destroy
// callbacks may open batches of their own, which must not be written into
// the stream between the open batch's count and its unpublished slots.
int s_BatchDeleteUnregisterDepth = 0;

// Runs on whichever thread deletes the batch. The observer sees every slot, nulls included, and
// null slots (unfilled, missing or repeated) are skipped.
void DeleteBatchDeleteObjects(int32_t count, Object* const* objects)
{
    if (BatchDeleteObserver observer = s_BatchDeleteObserver.load(std::memory_order_acquire))
        observer(count, objects);
    for (int32_t i = 0; i < count; ++i)
    {
        if (objects[i] != nullptr)
            DeleteObjectWithoutUnregistering(objects[i]);
    }
}

void* BatchDeleteMain(void* userData)
{
    ThreadedStreamBuffer& stream = static_cast<BatchDeleteRecord*>(userData)->stream;
    for (;;)
    {
        // A failed read gives 0 as well, which ends the thread rather than
        // reading pointers that were never written.
        const int32_t count = stream.ReadValueType<int32_t>();
        if (count <= 0)
            return nullptr;
        // Alignment 8 matches the writer's GetWriteDataPointer call, so both sides skip the same
        // padding after the count.
        const void* slots = stream.GetReadDataPointer(size_t(count) * sizeof(Object*), 8);
        if (slots == nullptr)
            return nullptr;
        DeleteBatchDeleteObjects(count, static_cast<Object* const*>(slots));
        // Released only after deletion, since a writer waiting for space could otherwise overwrite
        // slots still being read.
        stream.ReadReleaseData();
    }
}

// Decides by address: slots inside [buffer, buffer + capacity) came from the stream, while heap
// slots fall outside it.
bool IsBatchDeleteStreamBatch(const BatchDelete& batch)
{
    if (s_BatchDeleteRecord == nullptr)
        return false;
    const char* buffer = static_cast<const char*>(s_BatchDeleteRecord->stream.GetBuffer());
    const char* slots = reinterpret_cast<const char*>(batch.objects);
    return slots >= buffer && slots < buffer + s_BatchDeleteRecord->stream.GetCapacity();
}

// Hands a batch whose objects are already unregistered over for deletion.
void PublishBatchDelete(BatchDelete& batch)
{
    if (IsBatchDeleteStreamBatch(batch))
    {
        // Submits the count and the slots together; every reserved slot has already been set or
        // nulled by the caller.
        s_BatchDeleteRecord->stream.WriteSubmitData();
    }
    else
    {
        // Heap batches are deleted synchronously on the calling thread, over all reserved slots.
        DeleteBatchDeleteObjects(int32_t(batch.reservedObjectCount), batch.objects);
        FreeWithLabel(batch.objects, kMemGarbageCollector);
    }
    // Closing the batch makes a second commit take CommitBatchDelete's early return.
    batch = BatchDelete{0, 0, nullptr};
}
}

void InitializeBatchDelete()
{
    if (s_BatchDeleteRecord != nullptr)
        return;
    s_BatchDeleteRecord = MIRUX_NEW(BatchDeleteRecord, kMemGarbageCollector)();
    Thread& thread = s_BatchDeleteRecord->thread;
    thread.SetName("BatchDeleteObjects");
    thread.SetPriority(Thread::kDefaultPriority - 1);
    thread.Run(&BatchDeleteMain, s_BatchDeleteRecord, 0, -1);
}

void CleanupBatchDelete()
{
    if (s_BatchDeleteRecord == nullptr)
        return;
    ThreadedStreamBuffer& stream = s_BatchDeleteRecord->stream;
    // The stop message queues behind every submitted batch, so those are deleted first; the wait
    // then keeps the record alive until the thread is done.
    stream.WriteValueType<int32_t>(0);
    stream.WriteSubmitData();
    s_BatchDeleteRecord->thread.WaitForExit(true);
    MIRUX_DELETE(s_BatchDeleteRecord, kMemGarbageCollector);
    s_BatchDeleteRecord = nullptr;
}

bool IsBatchDeleteRunning()
{
    return s_BatchDeleteRecord != nullptr;
}

BatchDelete CreateBatchDelete(size_t requestedCount)
{
    // A count of 0 in the stream is the stop message.
    const uint32_t count = requestedCount < kBatchDeleteMaxObjects ? uint32_t(requestedCount) : uint32_t(kBatchDeleteMaxObjects);
    if (count == 0)
        return BatchDelete{0, 0, nullptr};

    // While the depth is above 0, the count of the batch being committed is already in the stream,
    // so a nested batch goes to the heap.
    if (s_BatchDeleteRecord != nullptr && s_BatchDeleteUnregisterDepth == 0)
    {
        ThreadedStreamBuffer& stream = s_BatchDeleteRecord->stream;
        if (stream.WriteValueType<int32_t>(int32_t(count)))
        {
            if (void* slots = stream.GetWriteDataPointer(count * sizeof(Object*), 8))
                return BatchDelete{count, 0, static_cast<Object**>(slots)};
        }
    }

    void* slots = MallocWithLabel(count * sizeof(Object*), 16, kMemGarbageCollector, kAllocateOptionNone, __FILE__, __LINE__);
    return BatchDelete{count, 0, static_cast<Object**>(slots)};
}

void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.reservedObjectCount == 0 || batch.objects == nullptr)
    {
        batch = BatchDelete{0, 0, nullptr};
        return;
    }
    // Clamped so that an objectCount above the reservation cannot index past the slots.
    const uint32_t used = batch.objectCount < batch.reservedObjectCount ? batch.objectCount : batch.reservedObjectCount;

    // Raised before the lock and lowered after it, so a batch opened by any destroy callback run
    // while unregistering takes the heap path.
    ++s_BatchDeleteUnregisterDepth;
    LockObjectCreation();
    for (uint32_t i = 0; i < used; ++i)
    {
        if (batch.objects[i] != nullptr)
            Object::UnregisterInstanceID(batch.objects[i]);
    }
    // Stale values in unfilled stream slots would otherwise reach the thread as pointers to
    // delete.
    for (uint32_t i = used; i < batch.reservedObjectCount; ++i)
        batch.objects[i] = nullptr;
    UnlockObjectCreation();
    --s_BatchDeleteUnregisterDepth;

    PublishBatchDelete(batch);
}

void BatchDeleteObjectsByID(const int32_t* instanceIDs, size_t count)
{
    if (count == 0)
        return;
    if (instanceIDs == nullptr)
    {
        ErrorString("BatchDeleteObjectsByID: no identifier array for a count above 0.");
        return;
    }
    // For example, 600 identifiers give batches of 256, 256 and 88.
    while (count > 0)
    {
        BatchDelete batch = CreateBatchDelete(count);
        const uint32_t n = batch.reservedObjectCount;

        // Each object leaves the map as soon as it is found, so an identifier
        // given twice finds nothing the second time instead of queueing the
        // same object for deletion twice.
        ++s_BatchDeleteUnregisterDepth;
        LockObjectCreation();
        for (uint32_t i = 0; i < n; ++i)
        {
            Object* object = Object::IDToPointer(instanceIDs[i]);
            if (object != nullptr)
                Object::UnregisterInstanceID(object);
            batch.objects[i] = object;
        }
        UnlockObjectCreation();
        --s_BatchDeleteUnregisterDepth;

        // Every reserved slot has been written, with null for a missing object, so the whole batch
        // counts as filled.
        batch.objectCount = n;
        PublishBatchDelete(batch);
        instanceIDs += n;
        count -= n;
    }
}

void SetBatchDeleteObserverForTests(BatchDeleteObserver observer)
{
    s_BatchDeleteObserver.store(observer, std::memory_order_release);
}

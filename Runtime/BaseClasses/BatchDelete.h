// Destroying many objects at once in two halves: the main thread takes each
// object out of the instance-identifier map (so nothing can find it any
// more) and hands the pointers in batches to the thread "BatchDeleteObjects",
// which runs the destructors and frees the memory.
//
// The two sides meet in a 1,048,576-byte threaded stream. A batch is a signed
// 32-bit count n (1 to 256), padding to the next multiple of 8, then n
// 8-byte object pointers, null for an empty slot; a count of 0 tells the
// thread to stop, so an empty batch is never published.
//
// Threading: everything here runs on the main thread except the deletion
// itself. Objects leave the map under the object-creation lock before the
// batch is published; the main thread never touches a pointer after that.
// When the stream is full, CreateBatchDelete waits for the thread. One batch
// is open at a time; a batch opened while a commit is unregistering objects
// (from a destroy callback) is deleted on the main thread at its commit.
//
// Limits: at most kBatchDeleteMaxObjects objects per batch. Before
// InitializeBatchDelete and after CleanupBatchDelete, batches are deleted on
// the calling thread when they are committed.
//
//   BatchDelete batch = CreateBatchDelete(objectCount);
//   for (Object* object : objects)
//   {
//       if (batch.objectCount == batch.reservedObjectCount)
//       {
//           CommitBatchDelete(batch);
//           batch = CreateBatchDelete(kBatchDeleteMaxObjects);
//       }
//       batch.objects[batch.objectCount++] = object;
//   }
//   CommitBatchDelete(batch);
//
//   BatchDeleteObjectsByID(instanceIDs.data(), instanceIDs.size());
#pragma once

#include <cstddef>
#include <cstdint>

class Object;

enum : uint32_t
{
    kBatchDeleteMaxObjects = 256,
    kBatchDeleteStreamSize = 1048576,
};

// The main thread's handle of an open batch.
struct BatchDelete
{
    // Slots reserved in the stream.
    uint32_t reservedObjectCount;
    // Slots the caller has filled, from the start.
    uint32_t objectCount;
    Object** objects;
};

// Starts the deletion thread; a second call while it runs does nothing.
void InitializeBatchDelete();
// Stops the thread after everything committed so far is deleted, then frees
// the stream and the thread.
void CleanupBatchDelete();
bool IsBatchDeleteRunning();

// Reserves min(requestedCount, 256) slots. A request of 0 reserves nothing
// and gives a batch whose commit does nothing.
BatchDelete CreateBatchDelete(size_t requestedCount);
// Unregisters the objects of the filled slots, nulls the rest and hands the
// batch over; the batch is closed (all zero) afterwards.
void CommitBatchDelete(BatchDelete& batch);
// Deletes the objects registered under the identifiers, in batches of at
// most 256; identifiers without an object (or repeated) become null slots.
void BatchDeleteObjectsByID(const int32_t* instanceIDs, size_t count);

// Tests only: called with each batch (its slot count and slots) just before
// its objects are deleted, on the thread that deletes them.
typedef void (*BatchDeleteObserver)(int32_t count, Object* const* objects);
void SetBatchDeleteObserverForTests(BatchDeleteObserver observer);

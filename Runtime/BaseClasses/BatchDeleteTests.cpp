/*
 * Tests the batch deleter end to end, using a test object class that records where its cleanup and
 * destructor ran. The fixture installs an observer, then starts the thread; the observer records
 * each batch's count, null slots and the name of the deleting thread under a mutex. Tests call
 * CleanupBatchDelete before checking, so every queued batch is deleted when they read the results.
 * The tests without the fixture run with no thread, so batches are deleted on the calling thread.
 */
#include "Runtime/BaseClasses/BatchDelete.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Batches the deletion side has been given so far.
std::atomic<int> s_BatchDeleteSeenCount(0);
}

// Counts where its cleanup and its destructor ran; optionally takes another
// object with it from its cleanup, as a destroy callback may.
class BatchDeleteTestVictim : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(BatchDeleteTestVictim, EditorExtension)
public:
    BatchDeleteTestVictim(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Counts every destruction; the main-thread count tells synchronous heap deletion from
    // deletion on the background thread.
    ~BatchDeleteTestVictim() override
    {
        destroyed++;
        if (CurrentThread::IsMainThread())
            destroyedOnMainThread++;
    }
    // The tests expect this to run once per object, on the main thread, before the commit returns;
    // a nonzero takeAlongID makes it open a nested batch the way a destroy callback would.
    void MainThreadCleanup() override
    {
        if (CurrentThread::IsMainThread())
            cleanedUpOnMainThread++;
        if (takeAlongID != 0)
        {
            const int32_t id = takeAlongID;
            // Runs while the outer commit's depth is above 0, so this batch is allocated on the
            // heap and deleted on the main thread.
            BatchDeleteObjectsByID(&id, 1);
            // Gives the deletion thread time to pick up anything published
            // by mistake while this commit is still running.
            for (int i = 0; i < 1000 && s_BatchDeleteSeenCount.load() == 0; ++i)
                Thread::Sleep(0.001);
        }
    }

    int32_t takeAlongID = 0;
    static std::atomic<int> destroyed;
    static std::atomic<int> destroyedOnMainThread;
    static std::atomic<int> cleanedUpOnMainThread;
};

Type BatchDeleteTestVictim::s_TypeRecord;
std::atomic<int> BatchDeleteTestVictim::destroyed(0);
std::atomic<int> BatchDeleteTestVictim::destroyedOnMainThread(0);
std::atomic<int> BatchDeleteTestVictim::cleanedUpOnMainThread(0);

void BatchDeleteTestVictim::RegisterClass(TypeRegistry& registry)
{
    // Registers the class so that NewObject can create it in these tests.
    registry.RegisterType(MakeTypeDescriptor<BatchDeleteTestVictim>("BatchDeleteTestVictim", "", 92301, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_BatchDeleteTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<EditorExtension, BatchDeleteTestVictim>);

struct BatchDeleteSeenBatch
{
    int32_t count;
    int32_t nullSlots;
    std::string threadName;
};

Mutex s_BatchDeleteSeenMutex;
std::vector<BatchDeleteSeenBatch> s_BatchDeleteSeen;

// The observer: it runs on the deleting thread, counts null slots and reads the system thread
// name. The lock covers the vector because the main thread reads it through
// SeenBatchDeleteBatches.
void RecordBatchDeleteBatch(int32_t count, Object* const* objects)
{
    BatchDeleteSeenBatch seen{count, 0, std::string()};
    for (int32_t i = 0; i < count; ++i)
        seen.nullSlots += objects[i] == nullptr ? 1 : 0;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    seen.threadName = name;
    Mutex::AutoLock lock(s_BatchDeleteSeenMutex);
    s_BatchDeleteSeen.push_back(seen);
    s_BatchDeleteSeenCount++;
}

// Returns a copy taken under the lock, so callers never share the vector with the deleting thread.
std::vector<BatchDeleteSeenBatch> SeenBatchDeleteBatches()
{
    Mutex::AutoLock lock(s_BatchDeleteSeenMutex);
    return s_BatchDeleteSeen;
}

std::vector<BatchDeleteTestVictim*> MakeBatchDeleteVictims(size_t count)
{
    std::vector<BatchDeleteTestVictim*> victims;
    for (size_t i = 0; i < count; ++i)
        victims.push_back(NewObject<BatchDeleteTestVictim>());
    return victims;
}

std::vector<int32_t> BatchDeleteVictimIDs(const std::vector<BatchDeleteTestVictim*>& victims)
{
    std::vector<int32_t> ids;
    for (BatchDeleteTestVictim* victim : victims)
        ids.push_back(victim->GetInstanceID());
    return ids;
}

// Counts the identifiers still present in the map; 0 means all were unregistered.
size_t CountReachableBatchDeleteIDs(const std::vector<int32_t>& ids)
{
    size_t reachable = 0;
    for (int32_t id : ids)
        reachable += Object::IDToPointer(id) != nullptr ? 1 : 0;
    return reachable;
}

class BatchDeleteTest : public ::testing::Test
{
protected:
    // The observer is installed before the thread starts, so no batch can be deleted unseen.
    void SetUp() override
    {
        ResetCounters();
        SetBatchDeleteObserverForTests(&RecordBatchDeleteBatch);
        InitializeBatchDelete();
    }

    // A test's own CleanupBatchDelete makes this call do nothing; the observer is cleared only
    // once the thread has stopped.
    void TearDown() override
    {
        CleanupBatchDelete();
        SetBatchDeleteObserverForTests(nullptr);
    }

    static void ResetCounters()
    {
        BatchDeleteTestVictim::destroyed = 0;
        BatchDeleteTestVictim::destroyedOnMainThread = 0;
        BatchDeleteTestVictim::cleanedUpOnMainThread = 0;
        Mutex::AutoLock lock(s_BatchDeleteSeenMutex);
        s_BatchDeleteSeen.clear();
        s_BatchDeleteSeenCount = 0;
    }
};

// 600 becomes 256, then 344 becomes 256, then 88 remains, giving three full batches with no null
// slots, all deleted off the main thread.
TEST_F(BatchDeleteTest, SixHundredIdentifiersGoInBatchesOf256And256And88OnTheDeletionThread)
{
    const std::vector<int32_t> ids = BatchDeleteVictimIDs(MakeBatchDeleteVictims(600));

    BatchDeleteObjectsByID(ids.data(), ids.size());
    // Unreachable from the moment of the commit, while the thread may still be deleting.
    EXPECT_EQ(0u, CountReachableBatchDeleteIDs(ids));
    EXPECT_EQ(600, BatchDeleteTestVictim::cleanedUpOnMainThread.load());

    // Waiting for the thread here makes the destroyed counts and the seen list final.
    CleanupBatchDelete();
    EXPECT_FALSE(IsBatchDeleteRunning());
    const std::vector<BatchDeleteSeenBatch> seen = SeenBatchDeleteBatches();
    ASSERT_EQ(3u, seen.size());
    const int32_t expectedCounts[] = {256, 256, 88};
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(expectedCounts[i], seen[i].count);
        EXPECT_EQ(0, seen[i].nullSlots);
        // The system name is the engine name cut to 15 characters.
        EXPECT_EQ("BatchDeleteObje", seen[i].threadName);
    }
    EXPECT_EQ(600, BatchDeleteTestVictim::destroyed.load());
    EXPECT_EQ(0, BatchDeleteTestVictim::destroyedOnMainThread.load());
    EXPECT_EQ(0u, CountReachableBatchDeleteIDs(ids));
}

// Trace: a is found and unregistered, the fresh identifier maps to nothing, the second a is
// already gone, 0 maps to nothing, b is found, the second b is gone, giving 6 slots with 4 null.
TEST_F(BatchDeleteTest, MissingAndRepeatedIdentifiersBecomeNullSlots)
{
    const std::vector<BatchDeleteTestVictim*> victims = MakeBatchDeleteVictims(2);
    const int32_t a = victims[0]->GetInstanceID();
    const int32_t b = victims[1]->GetInstanceID();
    const int32_t ids[] = {a, Object::NextRuntimeInstanceID(), a, 0, b, b};

    BatchDeleteObjectsByID(ids, 6);
    CleanupBatchDelete();

    const std::vector<BatchDeleteSeenBatch> seen = SeenBatchDeleteBatches();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(6, seen[0].count);
    EXPECT_EQ(4, seen[0].nullSlots);
    // Each object once: a second deletion would be a double free.
    EXPECT_EQ(2, BatchDeleteTestVictim::destroyed.load());
}

TEST_F(BatchDeleteTest, PartlyFilledBatchPublishesAllReservedSlotsWithTheRestNull)
{
    const std::vector<BatchDeleteTestVictim*> victims = MakeBatchDeleteVictims(3);
    const std::vector<int32_t> ids = BatchDeleteVictimIDs(victims);

    // 1000 is clamped to 256; after 3 slots are filled, the commit nulls the other 253.
    BatchDelete batch = CreateBatchDelete(1000);
    ASSERT_EQ(256u, batch.reservedObjectCount);
    EXPECT_EQ(0u, batch.objectCount);
    ASSERT_NE(nullptr, batch.objects);
    // Leftovers in the stream's memory must not reach the thread as pointers.
    for (uint32_t i = 0; i < batch.reservedObjectCount; ++i)
        batch.objects[i] = reinterpret_cast<Object*>(uintptr_t(0xDEAD0000u + i * 16));
    for (BatchDeleteTestVictim* victim : victims)
        batch.objects[batch.objectCount++] = victim;

    CommitBatchDelete(batch);
    // The handle is closed after the commit.
    EXPECT_EQ(0u, batch.reservedObjectCount);
    EXPECT_EQ(nullptr, batch.objects);
    EXPECT_EQ(0u, CountReachableBatchDeleteIDs(ids));

    CleanupBatchDelete();
    const std::vector<BatchDeleteSeenBatch> seen = SeenBatchDeleteBatches();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(256, seen[0].count);
    EXPECT_EQ(253, seen[0].nullSlots);
    EXPECT_EQ(3, BatchDeleteTestVictim::destroyed.load());
}

TEST_F(BatchDeleteTest, EmptyBatchIsNeverPublishedAndTheThreadKeepsDeleting)
{
    // A request of 0 writes nothing to the stream, so no stop message goes out.
    BatchDelete empty = CreateBatchDelete(0);
    EXPECT_EQ(0u, empty.reservedObjectCount);
    EXPECT_EQ(nullptr, empty.objects);
    CommitBatchDelete(empty);
    // A null array with a count of 0 returns before the null check, so no error is logged.
    BatchDeleteObjectsByID(nullptr, 0);

    // Had a count of 0 gone out, the thread would have stopped and these
    // would never be deleted.
    const std::vector<int32_t> ids = BatchDeleteVictimIDs(MakeBatchDeleteVictims(2));
    BatchDeleteObjectsByID(ids.data(), ids.size());
    CleanupBatchDelete();

    // Only the two-object batch was published.
    EXPECT_EQ(1u, SeenBatchDeleteBatches().size());
    EXPECT_EQ(2, BatchDeleteTestVictim::destroyed.load());
}

TEST_F(BatchDeleteTest, MoreBatchesThanTheStreamHoldsWaitForTheThreadAndWrapTheRing)
{
    // 800 full batches: beyond the 510 that fit in the ring at once.
    const std::vector<int32_t> ids = BatchDeleteVictimIDs(MakeBatchDeleteVictims(800 * 256));

    // The writer must wait for ReadReleaseData to free space, and the ring wraps before all 800
    // are written.
    BatchDeleteObjectsByID(ids.data(), ids.size());
    CleanupBatchDelete();

    const std::vector<BatchDeleteSeenBatch> seen = SeenBatchDeleteBatches();
    ASSERT_EQ(800u, seen.size());
    for (const BatchDeleteSeenBatch& batch : seen)
    {
        ASSERT_EQ(256, batch.count);
        ASSERT_EQ(0, batch.nullSlots);
    }
    EXPECT_EQ(800 * 256, BatchDeleteTestVictim::destroyed.load());
}

// Committing unregisters victims[0], whose cleanup deletes victims[2] through a heap batch on the
// main thread, then victims[1]; slots 2 and 3 are nulled afterwards.
TEST_F(BatchDeleteTest, DestroyCallbackThatDeletesAnotherObjectDuringACommit)
{
    const std::vector<BatchDeleteTestVictim*> victims = MakeBatchDeleteVictims(3);
    victims[0]->takeAlongID = victims[2]->GetInstanceID();
    const std::vector<int32_t> ids = BatchDeleteVictimIDs(victims);

    // The unfilled slots still hold leftovers while the callback runs: the
    // callback's own batch must not publish them.
    BatchDelete batch = CreateBatchDelete(4);
    for (uint32_t i = 0; i < batch.reservedObjectCount; ++i)
        batch.objects[i] = reinterpret_cast<Object*>(uintptr_t(0xDEAD0000u + i * 16));
    batch.objects[batch.objectCount++] = victims[0];
    batch.objects[batch.objectCount++] = victims[1];
    CommitBatchDelete(batch);
    EXPECT_EQ(0u, CountReachableBatchDeleteIDs(ids));

    CleanupBatchDelete();
    EXPECT_EQ(3, BatchDeleteTestVictim::destroyed.load());
}

// Without the fixture, no thread is running, so each commit deletes on the calling thread.
TEST(BatchDeleteWithoutThread, BatchesAreDeletedOnTheCallingThreadAtCommit)
{
    ASSERT_FALSE(IsBatchDeleteRunning());
    BatchDeleteTestVictim::destroyed = 0;
    BatchDeleteTestVictim::destroyedOnMainThread = 0;
    const std::vector<BatchDeleteTestVictim*> victims = MakeBatchDeleteVictims(300);
    const std::vector<int32_t> ids = BatchDeleteVictimIDs(victims);

    // The heap path still clamps to the request: 10 slots.
    BatchDelete batch = CreateBatchDelete(10);
    ASSERT_EQ(10u, batch.reservedObjectCount);
    batch.objects[batch.objectCount++] = victims[0];
    CommitBatchDelete(batch);
    EXPECT_EQ(1, BatchDeleteTestVictim::destroyedOnMainThread.load());

    // 299 identifiers give heap batches of 256 and 43, both deleted before the call returns.
    BatchDeleteObjectsByID(ids.data() + 1, ids.size() - 1);
    EXPECT_EQ(300, BatchDeleteTestVictim::destroyedOnMainThread.load());
    EXPECT_EQ(0u, CountReachableBatchDeleteIDs(ids));
}

TEST(BatchDeleteWithoutThread, IdentifierArrayMissingForACountIsAnError)
{
    LogCapture log;
    // A null array with a nonzero count logs exactly one error and deletes nothing.
    BatchDeleteObjectsByID(nullptr, 5);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeError, entries[0].type);
    EXPECT_EQ("BatchDeleteObjectsByID: no identifier array for a count above 0.", entries[0].message);
}
}

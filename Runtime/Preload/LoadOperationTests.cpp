/*
 * Tests LoadOperation against the persistent manager in a temporary folder fixture.
 * PreloadTestAsset is a registered test class: its threaded awake can block on a gate, and its
 * main-thread awake counts loads from disk. FileLoadOperation loads a whole file through
 * ObjectCreatedCallback, so each created object lands in a queue. FakeAsyncUploadManager accepts
 * every upload and reports completion when the test allows it. The tests cover draining across
 * queue chunks through PreloadManager, a slice that must not wait on the loading thread, upload
 * tickets that hold back integration, and the slice time limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Serialize/ObjectFileTestSupport.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
// Lets a test hold the loading thread inside the persistent manager's
// integration lock (threaded awakes run under it).
struct PreloadTestAwakeGate
{
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex; the blocked awake waits on changed until this is true.
    bool open = false;
    // Atomic because the test polls it without the mutex to learn that the loading thread has
    // reached the gate.
    std::atomic<bool> entered{false};
};
// Set by a test and cleared in TearDown; while null, every threaded awake returns at once.
PreloadTestAwakeGate* s_PreloadTestAwakeGate = nullptr;
// Atomic because awakes bump it while the test reads it.
std::atomic<int> s_PreloadTestMainThreadWakes{0};

enum
{
    kPreloadTestAssetClassID = 920001,
    // Only an asset with this m_Value blocks its threaded awake on the gate.
    kPreloadTestBlockingValue = 99,
};
}

class PreloadTestAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(PreloadTestAsset, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    PreloadTestAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        // Only loads from disk are counted, so the count matches the assets integrated from the
        // file.
        if (mode == kDidLoadFromDiskAwakeFromLoad)
            s_PreloadTestMainThreadWakes++;
    }
    void AwakeFromLoadThreaded() override
    {
        PreloadTestAwakeGate* gate = s_PreloadTestAwakeGate;
        if (gate == nullptr || m_Value != kPreloadTestBlockingValue)
            return;
        // Set before taking the mutex, so the test sees the arrival even while this thread waits.
        gate->entered = true;
        std::unique_lock<std::mutex> lock(gate->mutex);
        // The predicate covers spurious wakeups and a notify that arrives before the wait begins.
        gate->changed.wait(lock, [gate] { return gate->open; });
    }

    int32_t m_Value = 0;
};

template<class TransferFunction>
void PreloadTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // m_Value is transferred after the base fields, so the values written by WriteAssets come back
    // on load.
    TRANSFER(m_Value);
}
MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PreloadTestAsset)

Type PreloadTestAsset::s_TypeRecord;
void PreloadTestAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PreloadTestAsset>("PreloadTestAsset", "", kPreloadTestAssetClassID, kTypeNoFlags));
}

namespace
{
// The classes of every test of this executable.
::testing::Environment* const s_PreloadClassesEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<EditorExtension, NamedObject, Mirux::Component, GameObject, PreloadTestAsset>);

// Reads a whole file on the loading thread, routing its objects to the queues.
class FileLoadOperation : public LoadOperation
{
public:
    explicit FileLoadOperation(const core::string& path) : LoadOperation(kMemDefault), m_Path(path), m_InstanceIDs(kMemDefault) {}

    // Runs through PreloadManager or is called directly by the upload tests. The persistent
    // manager lock is held across the whole file load.
    void Perform() override
    {
        PersistentManager& manager = GetPersistentManager();
        LoadProgress progress;
        // this becomes the userData that ObjectCreatedCallback casts back, so each object is
        // queued as it is read.
        progress.AddCallback(ObjectCreatedCallback, this);
        manager.Lock();
        manager.LoadFileCompletely(m_Path, nullptr, m_InstanceIDs, -1, false, progress);
        manager.Unlock();
        // Progress stays at 0.9 until IntegrateOnMainThread sets 1.0, which the first test checks.
        m_Progress = 0.9f;
    }
    void IntegrateOnMainThread() override
    {
        LoadOperation::IntegrateOnMainThread();
        m_Progress = 1.0f;
    }

    core::string m_Path;
    // Receives every created object's instance ID; the fixture counts live objects from it and
    // Track hands the IDs to TearDown.
    dynamic_array<int32_t> m_InstanceIDs;
};

// Uploads complete when the test says so; each completion check can cost time.
class FakeAsyncUploadManager : public AsyncUploadManager
{
public:
    bool IsUploadComplete(const AsyncUploadTicket&) override
    {
        // The sleep adds a fixed cost to each upload record a slice handles, which the time-limit
        // test relies on.
        if (checkCostMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(checkCostMs));
        checks++;
        return complete;
    }
    bool QueueUpload(Object&, AsyncUploadTicket& ticket) override
    {
        // Commands count up from 1 and the version is fixed, so each record gets a distinct
        // ticket, and queued ends equal to the number of uploads accepted.
        ticket.command = ++queued;
        ticket.version = 7;
        // Because every upload is accepted, all objects go to the upload queue and none to the
        // object queue.
        return true;
    }
    void ApplySettings(int, int) override {}

    bool complete = false;
    int checkCostMs = 0;
    int checks = 0;
    uint64_t queued = 0;
};

class LoadOperationTest : public PersistentManagerFolderTest
{
protected:
    LoadOperationTest() : PersistentManagerFolderTest("mirux-preload") {}

    void SetUp() override
    {
        PersistentManagerFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        s_PreloadTestMainThreadWakes = 0;
        // The process-wide upload manager is saved so a test can install a fake and TearDown can
        // put it back.
        m_ProcessUploads = GetAsyncUploadManager();
    }

    void TearDown() override
    {
        SetAsyncUploadManager(m_ProcessUploads);
        s_PreloadTestAwakeGate = nullptr;
        // Only IDs passed to Track are destroyed, and IDToPointer skips any that no longer
        // resolve.
        for (int32_t instanceID : m_Loaded)
        {
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        }
        PersistentManagerFolderTest::TearDown();
    }


    // Assets with the values given, at local identifiers 1, 2, ...
    void WriteAssets(const char* name, const std::vector<int32_t>& values)
    {
        ObjectTestFile file;
        for (size_t i = 0; i < values.size(); ++i)
            file.Add<PreloadTestAsset>(int64_t(i + 1)).m_Value = values[i];
        file.Write(PathOf(name));
    }

    FileLoadOperation* NewLoad(const char* name)
    {
        // Operations are kept so ReleaseOperations can drop them, which the tests do after
        // shutting the manager down.
        FileLoadOperation* operation = MIRUX_NEW(FileLoadOperation, kMemDefault)(PathOf(name));
        m_Operations.push_back(operation);
        return operation;
    }

    void Track(FileLoadOperation& operation)
    {
        for (int32_t instanceID : operation.m_InstanceIDs)
            m_Loaded.push_back(instanceID);
    }

    int LiveCount(const FileLoadOperation& operation)
    {
        int live = 0;
        for (int32_t instanceID : operation.m_InstanceIDs)
            live += Object::IDToPointer(instanceID) != nullptr ? 1 : 0;
        return live;
    }

    void ReleaseOperations()
    {
        for (FileLoadOperation* operation : m_Operations)
            operation->Release();
        m_Operations.clear();
    }

    std::vector<int32_t> m_Loaded;
    AsyncUploadManager* m_ProcessUploads = nullptr;
    std::vector<FileLoadOperation*> m_Operations;
};
}

TEST_F(LoadOperationTest, LoadsOnTheThreadAndIntegratesPastOneQueueChunk)
{
    // More objects than one 4096-byte chunk of identifiers holds.
    const int kAssets = 1500;
    std::vector<int32_t> values;
    for (int i = 0; i < kAssets; ++i)
        values.push_back(i);
    WriteAssets("many.assets", values);

    PreloadManager manager;
    FileLoadOperation* load = NewLoad("many.assets");
    manager.Enqueue(load);
    // Frames are polled every 200 µs, up to 20000 times, giving the load at least four seconds to
    // finish.
    for (int frame = 0; frame < 20000 && !load->IsDone(); ++frame)
    {
        manager.IntegrateFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(load->IsDone());
    Track(*load);
    ASSERT_EQ(size_t(kAssets), load->m_InstanceIDs.size());
    EXPECT_EQ(kAssets, LiveCount(*load));
    EXPECT_EQ(kAssets, s_PreloadTestMainThreadWakes.load());
    EXPECT_EQ(1.0f, load->GetProgress());
    // IntegrateOnMainThread has freed even the last chunk of the object queue.
    EXPECT_EQ(0u, load->GetObjectQueue().GetChunkCount());
    manager.Shutdown();
    ReleaseOperations();
}

TEST_F(LoadOperationTest, SliceEndsWithoutWaitingWhileTheLoadingThreadHoldsTheIntegrationLock)
{
    WriteAssets("blocking.assets", {1, kPreloadTestBlockingValue});
    PreloadTestAwakeGate gate;
    s_PreloadTestAwakeGate = &gate;

    PreloadManager manager;
    FileLoadOperation* load = NewLoad("blocking.assets");
    manager.Enqueue(load);
    manager.IntegrateFrame();
    // Polls until the loading thread is inside the blocking asset's threaded awake.
    while (!gate.entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The first asset is queued; integrating it would need the lock the loading thread holds.
    EXPECT_FALSE(load->IntegrateSlice(1000));
    EXPECT_FALSE(load->GetObjectQueue().IsEmpty());
    // No main-thread awake has run, so the refused slice integrated nothing.
    EXPECT_EQ(0, s_PreloadTestMainThreadWakes.load());

    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        // open is set under the mutex so the waiter cannot miss it between checking the predicate
        // and sleeping.
        gate.open = true;
    }
    gate.changed.notify_all();
    manager.FinishAll();
    ASSERT_TRUE(load->IsDone());
    Track(*load);
    // With the gate open the load completes, and both assets are live.
    EXPECT_EQ(2, LiveCount(*load));
    manager.Shutdown();
    ReleaseOperations();
}

TEST_F(LoadOperationTest, ObjectsWithUploadsWaitForTheirTicket)
{
    WriteAssets("uploads.assets", {1, 2, 3});
    FakeAsyncUploadManager uploads;
    SetAsyncUploadManager(&uploads);

    FileLoadOperation* load = NewLoad("uploads.assets");
    // Perform runs directly here, without PreloadManager, so the queues are full before any slice
    // runs.
    load->Perform();
    Track(*load);
    EXPECT_EQ(3u, uploads.queued);
    EXPECT_EQ(3u * sizeof(LoadOperation::UploadRecord), load->GetUploadQueue().GetBytesInUse());
    EXPECT_TRUE(load->GetObjectQueue().IsEmpty());

    // The first record's ticket is not complete, so the slice stops after one check and integrates
    // nothing.
    EXPECT_FALSE(load->IntegrateSlice(1000));
    EXPECT_EQ(0, LiveCount(*load));
    EXPECT_EQ(1, uploads.checks);

    uploads.complete = true;
    // All three records now pass their check and drain within one slice.
    EXPECT_TRUE(load->IntegrateSlice(1000));
    EXPECT_EQ(3, LiveCount(*load));
    load->IntegrateOnMainThread();
    // IntegrateOnMainThread frees the drained upload queue's last chunk.
    EXPECT_EQ(0u, load->GetUploadQueue().GetChunkCount());
    ReleaseOperations();
}

TEST_F(LoadOperationTest, SliceRunsAtMostOneObjectPastItsLimit)
{
    // Ten assets with m_Value 5, which is not the blocking value, so no threaded awake waits.
    WriteAssets("slow.assets", std::vector<int32_t>(10, 5));
    FakeAsyncUploadManager uploads;
    uploads.complete = true;
    // Each object costs at least 2 ms: after k objects at least 2k ms have
    // passed, so a 5 ms limit lets at most 3 start.
    uploads.checkCostMs = 2;
    SetAsyncUploadManager(&uploads);

    FileLoadOperation* load = NewLoad("slow.assets");
    load->Perform();
    Track(*load);
    EXPECT_FALSE(load->IntegrateSlice(5));
    const int integrated = LiveCount(*load);
    // At least one object is integrated, since the loop condition holds at zero elapsed time.
    EXPECT_GE(integrated, 1);
    EXPECT_LE(integrated, 3);

    // A zero limit integrates nothing.
    EXPECT_FALSE(load->IntegrateSlice(0));
    // The condition 0 < 0 fails, so the loop never runs and the count is unchanged.
    EXPECT_EQ(integrated, LiveCount(*load));
    uploads.checkCostMs = 0;
    // With checks free again, the remaining objects fit in the 1000 ms slice and it reports done.
    EXPECT_TRUE(load->IntegrateSlice(1000));
    EXPECT_EQ(10, LiveCount(*load));
    load->IntegrateOnMainThread();
    ReleaseOperations();
}

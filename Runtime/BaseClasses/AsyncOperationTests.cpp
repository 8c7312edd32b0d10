/*
 * Google Test cases for AsyncOperation built on a minimal subclass that reports its destruction
 * through a caller's bool. CoroutineRecord, passed as user data, counts completion and clean-up
 * callbacks. FakeScripting counts handle acquisitions, releases and completion events. The fake
 * hooks reach it through a file-level pointer, which the fixture sets in SetUp and clears in
 * TearDown along with the hooks. The plain TEST cases run with no hooks installed, so they
 * exercise the script-free paths.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/AsyncOperation.h"

namespace
{
class TestAsyncOperation : public AsyncOperation
{
public:
    // destroyed may be null when a test does not check destruction.
    TestAsyncOperation(MemLabelIdentifier label, bool* destroyed) : AsyncOperation(label), m_Destroyed(destroyed) {}
    ~TestAsyncOperation() override
    {
        if (m_Destroyed != nullptr)
            *m_Destroyed = true;
    }
    // Never done: the tests drive completion by calling InvokeCompletion directly.
    bool IsDone() override { return false; }
    float GetProgress() override { return 0.5f; }

private:
    bool* m_Destroyed;
};

struct CoroutineRecord
{
    int completions = 0;
    int cleanups = 0;
    AsyncOperation* completedOperation = nullptr;
};

void RecordCompletion(AsyncOperation* operation, void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    record->completions++;
    // Keeps the operation passed in, so a test can tell which operation resumed it.
    record->completedOperation = operation;
}

void RecordCleanup(void* userData)
{
    static_cast<CoroutineRecord*>(userData)->cleanups++;
}

// A stand-in scripting bridge: handles are numbered, events counted.
struct FakeScripting
{
    int acquired = 0;
    int released = 0;
    int completionEvents = 0;
    void* lastEventTarget = nullptr;
};
// Set only between SetUp and TearDown; the fake hooks dereference it unchecked, so they must not
// run outside the fixture.
FakeScripting* s_FakeScripting = nullptr;

void FakeAcquire(ScriptingGCHandle& handle, void* managed)
{
    handle.handle = ++s_FakeScripting->acquired;
    handle.kind = kScriptingGCHandleStrong;
    // The handle records the object, so InvokeCompletion reads a strong handle's target directly.
    handle.object = managed;
}

void FakeReleaseHandle(ScriptingGCHandle&)
{
    s_FakeScripting->released++;
}

void FakeInvokeEvent(void* managed)
{
    s_FakeScripting->completionEvents++;
    s_FakeScripting->lastEventTarget = managed;
}

// getHandleTarget is null because every handle this bridge makes is strong, so it is never needed.
const AsyncOperationScriptingHooks kFakeScriptingHooks = { FakeAcquire, FakeReleaseHandle, nullptr, FakeInvokeEvent };

class AsyncOperationScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_FakeScripting = &m_Scripting;
        // The hooks are process-wide, so TearDown must uninstall them before m_Scripting goes
        // away.
        SetAsyncOperationScriptingHooks(&kFakeScriptingHooks);
    }
    void TearDown() override
    {
        SetAsyncOperationScriptingHooks(nullptr);
        s_FakeScripting = nullptr;
    }
    FakeScripting m_Scripting;
};

TestAsyncOperation* NewTestOperation(bool* destroyed)
{
    // kMemDefault serves both as the allocation label and as the operation's label, so Release
    // frees the object with the label it was allocated under.
    return MIRUX_NEW(TestAsyncOperation, kMemDefault)(kMemDefault, destroyed);
}
}

TEST(AsyncOperation, BaseSlotsAndLastReleaseDestroys)
{
    bool destroyed = false;
    TestAsyncOperation* operation = NewTestOperation(&destroyed);
    EXPECT_EQ(1, operation->GetRetainCount());
    EXPECT_EQ(0, operation->GetPriority());
    operation->SetPriority(3);
    // The base setters ignore their argument, so the getters keep returning 0 and true.
    EXPECT_EQ(0, operation->GetPriority());
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    operation->SetAllowSceneActivation(false);
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    EXPECT_EQ(kMemDefault, operation->GetMemoryLabel());

    operation->Retain();
    operation->Release();
    EXPECT_FALSE(destroyed);
    // Retain followed by Release returns the count to 1 without destroying.
    EXPECT_EQ(1, operation->GetRetainCount());
    operation->Release();
    EXPECT_TRUE(destroyed);
}

TEST(AsyncOperation, CompletionWithoutLiveBehaviourSkipsCallbackButCleansUpOnce)
{
    // A null behaviour counts as gone (a destroyed one is shown by the preload tests).
    TestAsyncOperation* operation = NewTestOperation(nullptr);
    CoroutineRecord record;
    operation->SetCoroutineCallback(RecordCompletion, nullptr, &record, RecordCleanup);
    EXPECT_TRUE(operation->HasCoroutineCallback());

    // A null behaviour gives identifier 0, so the completion is skipped while the clean-up runs
    // once.
    operation->InvokeCompletion();
    EXPECT_EQ(0, record.completions);
    EXPECT_EQ(1, record.cleanups);
    EXPECT_FALSE(operation->HasCoroutineCallback());

    // The callback was cleared by the first completion, so the clean-up count stays at 1.
    operation->InvokeCompletion();
    EXPECT_EQ(1, record.cleanups);
    operation->Release();
}

TEST(AsyncOperation, CancelRunsCleanupOnlyWhenACallbackIsSet)
{
    TestAsyncOperation* operation = NewTestOperation(nullptr);
    CoroutineRecord record;
    // With nothing set, cancelling runs no clean-up.
    operation->CancelCoroutineCallback();

    operation->SetCoroutineCallback(RecordCompletion, nullptr, &record, RecordCleanup);
    operation->CancelCoroutineCallback();
    // The first cancel cleared the callback, so this one does nothing and the count stays at 1.
    operation->CancelCoroutineCallback();
    EXPECT_EQ(1, record.cleanups);
    EXPECT_EQ(0, record.completions);

    // A callback without clean-up is simply cleared; all null detaches.
    operation->SetCoroutineCallback(RecordCompletion, nullptr, &record, nullptr);
    operation->CancelCoroutineCallback();
    EXPECT_FALSE(operation->HasCoroutineCallback());
    operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    // With all callbacks null, completion calls nothing, so the clean-up count is still 1.
    operation->InvokeCompletion();
    EXPECT_EQ(1, record.cleanups);
    operation->Release();
}

TEST_F(AsyncOperationScriptingTest, CompletionRaisesTheScriptEventOnceAndDropsTheHandle)
{
    int managedObject = 0;
    TestAsyncOperation* operation = NewTestOperation(nullptr);
    // FakeAcquire fills a strong handle that records &managedObject.
    operation->SetScriptWrapper(&managedObject);
    EXPECT_TRUE(operation->GetScriptWrapperHandle().HasHandle());

    operation->InvokeCompletion();
    EXPECT_EQ(1, m_Scripting.completionEvents);
    // The event goes to the object recorded in the strong handle, and the handle is then released
    // exactly once.
    EXPECT_EQ(&managedObject, m_Scripting.lastEventTarget);
    EXPECT_EQ(1, m_Scripting.released);
    EXPECT_FALSE(operation->GetScriptWrapperHandle().HasHandle());

    // Second completion and the managed object's own clean-up find nothing to release.
    operation->InvokeCompletion();
    operation->ReleaseScriptWrapper();
    EXPECT_EQ(1, m_Scripting.completionEvents);
    EXPECT_EQ(1, m_Scripting.released);
    operation->Release();
    // The destructor finds no handle, so nothing more is released.
    EXPECT_EQ(1, m_Scripting.released);
}

TEST_F(AsyncOperationScriptingTest, DestroyingAWrappedOperationReleasesItsHandle)
{
    int managedObject = 0;
    TestAsyncOperation* operation = NewTestOperation(nullptr);
    operation->SetScriptWrapper(&managedObject);
    // The last Release runs the destructor, which frees the handle without raising a completion
    // event.
    operation->Release();
    EXPECT_EQ(1, m_Scripting.released);
    EXPECT_EQ(0, m_Scripting.completionEvents);
}

TEST(AsyncOperation, WithoutScriptingBridgeNoHandleIsTaken)
{
    int managedObject = 0;
    TestAsyncOperation* operation = NewTestOperation(nullptr);
    // With no hooks installed, nothing is acquired, and completion and Release must not call into
    // hooks.
    operation->SetScriptWrapper(&managedObject);
    EXPECT_FALSE(operation->GetScriptWrapperHandle().HasHandle());
    operation->InvokeCompletion();
    operation->Release();
}

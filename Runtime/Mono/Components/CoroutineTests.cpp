// Coroutines of script components through the real delayed calls, stepped
// by a frame that runs the passes in the player loop's order: fixed steps,
// Update, the frame pass, rendering, the end-of-frame pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Mono/Components/Coroutine.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
ScriptingObject* Probe_StartCoroutine(ScriptingObject* behaviour, ScriptingObject* routine)
{
    Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(behaviour));
    return native != nullptr ? static_cast<MonoBehaviour*>(native)->StartCoroutineManaged(routine) : nullptr;
}

// What the handle's finaliser hands over: its record, once.
Coroutine* TakeRecord(ScriptingObject* handle)
{
    Coroutine* record = Coroutine::FromScriptObject(handle);
    std::memset(reinterpret_cast<char*>(handle) + kScriptingObjectHeaderSize, 0, sizeof(record));
    return record;
}

void Probe_ReleaseCoroutine(ScriptingObject* handle)
{
    if (handle != nullptr)
        Coroutine::CleanupCoroutine(TakeRecord(handle));
}

// Frames of 1/8 s with one fixed step of 1/8 s each: exact in binary.
const double kFrameSeconds = 0.125;

class TestClock : public DelayedCallTimeSource
{
public:
    double GetFrameTime() const override { return frameTime; }
    double GetFixedTime() const override { return fixedTime; }
    double GetActiveTime() const override { return inFixedStep ? fixedTime : frameTime; }
    int32_t GetFrameCount() const override { return frame; }

    double frameTime = 0.0;
    double fixedTime = 0.0;
    bool inFixedStep = false;
    int32_t frame = 0;
};

class TestOperation : public AsyncOperation
{
public:
    TestOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

class CoroutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingAddInternalCall("MiruxTests.CoroutineProbe::Start", reinterpret_cast<const void*>(&Probe_StartCoroutine));
        ScriptingAddInternalCall("MiruxTests.CoroutineProbe::Release", reinterpret_cast<const void*>(&Probe_ReleaseCoroutine));
        InitializePendingMainThreadItems();
        // Handles that earlier tests let go of and whose finalisers have run
        // are freed before the count is taken.
        RunMainThreadTasks();
        m_Delayed = NewObject<DelayedCallManager>();
        m_DelayedID = m_Delayed->GetInstanceID();
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Delayed);
        SetDelayedCallTimeSource(&m_Clock);
        m_LiveRecords = Coroutine::GetLiveRecordCount();
        TakeLog();
    }

    void TearDown() override
    {
        if (Object::IDToPointer(m_GameObjectID) != nullptr)
            DestroyObjectImmediate(Object::IDToPointer(m_GameObjectID));
        // The handles the tests kept go as their finalisers would.
        for (ScriptingGCHandle& handle : m_Handles)
        {
            Coroutine::CleanupCoroutine(TakeRecord(static_cast<ScriptingObject*>(handle.object)));
            handle.Release();
        }
        EXPECT_EQ(m_LiveRecords, Coroutine::GetLiveRecordCount()) << "coroutine records leaked";
        SetDelayedCallTimeSource(nullptr);
        SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        if (Object::IDToPointer(m_DelayedID) != nullptr)
            DestroySingleObject(m_Delayed);
        TakeLog();
    }

    static std::string TakeLog()
    {
        ScriptingInvocation take(ScriptingHost::ChecksMethod("LifeLog", "Take"));
        return std::string(ScriptingStringToCoreString(take.InvokeReturnString()).c_str());
    }

    static void Mark(const std::string& mark)
    {
        ScriptingInvocation add(ScriptingHost::ChecksMethod("LifeLog", "Add"));
        add.Arguments().AddString(mark.c_str());
        add.Invoke();
    }

    MonoBehaviour* Attach(const char* className, bool active = true)
    {
        GameObject* gameObject = CreateGameObjectWithActivation("Scripted", active, "Transform", nullptr);
        m_GameObjectID = gameObject->GetInstanceID();
        core::string error(kMemString);
        m_Behaviour = static_cast<MonoBehaviour*>(AddComponent(*gameObject, TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass(className), &error));
        return m_Behaviour;
    }

    GameObject* Owner() const { return static_cast<GameObject*>(Object::IDToPointer(m_GameObjectID)); }

    // The enumerator a method of the runner returns.
    ScriptingObject* Routine(const char* method, const char* text = nullptr, int number = -1)
    {
        ScriptingInvocation invocation(m_Behaviour->GetInstance(), method);
        if (text != nullptr)
            invocation.Arguments().AddString(text);
        if (number >= 0)
            invocation.Arguments().AddInt(number);
        return invocation.Invoke();
    }

    ScriptingObject* RoutineWith(const char* method, const char* text, ScriptingObject* object)
    {
        ScriptingInvocation invocation(m_Behaviour->GetInstance(), method);
        invocation.Arguments().AddString(text);
        invocation.Arguments().AddObject(object);
        return invocation.Invoke();
    }

    // The record behind a handle; the handle is kept alive until the
    // test's end, which lets go of it as its finaliser would.
    Coroutine* Wrapped(ScriptingObject* handle)
    {
        Coroutine* record = Coroutine::FromScriptObject(handle);
        if (record != nullptr)
        {
            m_Handles.emplace_back();
            m_Handles.back().AcquireStrong(handle);
        }
        return record;
    }


    ScriptingObject* Start(ScriptingObject* routine)
    {
        ScriptingObject* handle = m_Behaviour->StartCoroutineManaged(routine);
        Wrapped(handle);
        return handle;
    }

    // One frame in the player loop's order, with its marks in the log.
    void Frame()
    {
        ++m_Clock.frame;
        m_Clock.frameTime += kFrameSeconds;
        Mark("F" + std::to_string(m_Clock.frame));
        while (m_Clock.fixedTime + kFrameSeconds <= m_Clock.frameTime)
        {
            m_Clock.fixedTime += kFrameSeconds;
            m_Clock.inFixedStep = true;
            GetFixedBehaviourManager().Update();
            m_Delayed->Update(DelayedCallManager::kRunFixedFrameRate);
            m_Clock.inFixedStep = false;
        }
        GetBehaviourManager().Update();
        m_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
        GetLateBehaviourManager().Update();
        Mark("R" + std::to_string(m_Clock.frame));
        m_Delayed->Update(DelayedCallManager::kEndOfFrame);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    TestClock m_Clock;
    DelayedCallManager* m_Delayed = nullptr;
    int32_t m_DelayedID = 0;
    int32_t m_GameObjectID = 0;
    MonoBehaviour* m_Behaviour = nullptr;
    int32_t m_LiveRecords = 0;
    std::vector<ScriptingGCHandle> m_Handles;
};

TEST_F(CoroutineTest, EachYieldKindResumesInItsPass)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    EXPECT_NE(nullptr, Start(Routine("EveryKind")));
    Frames(7);
    // End of frame: the same frame, after rendering. Fixed update: the next
    // fixed step. Half a second queued at 0.25 s: the frame at 0.75 s.
    EXPECT_EQ("start, F1, after null, R1, after end of frame, F2, after fixed update, R2, F3, R3, F4, R4, F5, R5, "
              "F6, after seconds, R6, F7, after other, R7", TakeLog());
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, AValueTypeEnumeratorIsSteppedOnItsBox)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    Start(Routine("ValueTypeEnumerator"));
    Frames(2);
    EXPECT_EQ("struct 1, F1, R1, struct 2, F2, struct 3, R2", TakeLog());
}

TEST_F(CoroutineTest, StartDeclaredAsACoroutineRunsAsOne)
{
    ASSERT_NE(nullptr, Attach("StartRoutine"));
    Frames(2);
    EXPECT_EQ("F1, start 0, R1, F2, start 1, R2", TakeLog());
}

TEST_F(CoroutineTest, ACoroutineThatEndsInItsFirstStepAnswersNull)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    EXPECT_EQ(nullptr, m_Behaviour->StartCoroutineManaged(Routine("Immediate")));
    EXPECT_EQ(m_LiveRecords, Coroutine::GetLiveRecordCount());
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());

    // A running one answers its handle, whose first field is the listed record.
    ScriptingObject* handle = Start(Routine("Frames", "one", 1));
    Coroutine* record = Coroutine::FromScriptObject(handle);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, m_Behaviour->GetCoroutines().Front());
    EXPECT_TRUE(record->IsOwnedByScriptObject());
    Frame();
    // Ended, the record stays for its handle, marked finished.
    EXPECT_TRUE(record->IsFinished());
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
    EXPECT_EQ("immediate, one 0, F1, one end, R1", TakeLog());
}

TEST_F(CoroutineTest, NestedCoroutinesResumeTheirParentWhenTheyEnd)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    Start(Routine("Parent"));
    Frames(3);
    // The parent resumes inside the child's last step.
    EXPECT_EQ("parent 0, child 0, F1, child 1, R1, F2, child end, parent 1, R2, F3, R3", TakeLog());

    // A child that ends in its first step: the parent resumes next frame.
    Start(Routine("ParentOfQuickChild"));
    Frame();
    EXPECT_EQ("immediate, F4, parent 1, R4", TakeLog());
}

TEST_F(CoroutineTest, AParentWhoseChildFailsToStartIsNotResumedAndIsFreed)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    // The reference taken for the child goes back, so nothing holds the
    // parent after its first step: no handle, no record left.
    EXPECT_EQ(nullptr, Start(Routine("ParentOfThrowingChild")));
    EXPECT_EQ(m_LiveRecords, Coroutine::GetLiveRecordCount());
    Frames(2);
    EXPECT_EQ("parent 0, F1, R1, F2, R2", TakeLog());
}

TEST_F(CoroutineTest, StopCoroutineLeavesAnotherBehavioursCoroutineRunning)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    MonoBehaviour* first = m_Behaviour;
    core::string error(kMemString);
    MonoBehaviour* second = static_cast<MonoBehaviour*>(AddComponent(*Owner(), TypeOf<MonoBehaviour>(), ScriptingHost::ChecksClass("CoroutineRunner"), &error));
    ASSERT_NE(nullptr, second);
    TakeLog();
    Coroutine* record = Coroutine::FromScriptObject(Start(Routine("Frames", "first", 2)));
    second->StopCoroutine(record);
    Frames(2);
    EXPECT_EQ("first 0, F1, first 1, R1, F2, first end, R2", TakeLog());
    EXPECT_TRUE(first->GetCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, AStartThatDestroysItsBehaviourEndsTheUpdateCall)
{
    ASSERT_NE(nullptr, Attach("SelfDestroyingStart"));
    const int32_t id = m_Behaviour->GetInstanceID();
    TakeLog();
    // The update list reaches it before any delayed-call pass.
    GetBehaviourManager().Update();
    EXPECT_EQ("start", TakeLog());
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    m_Behaviour = nullptr;
}

TEST_F(CoroutineTest, OnlyOneCoroutineCanWaitForAnother)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    ScriptingInvocation startShared(ScriptingHost::ChecksMethod("CoroutineRunner", "StartShared"));
    startShared.Arguments().AddObject(m_Behaviour->GetInstance());
    Coroutine* shared = Wrapped(startShared.Invoke());
    ASSERT_NE(nullptr, shared);

    EXPECT_NE(nullptr, Start(Routine("Waiter", "a")));
    {
        LogCapture log;
        // The second waiter is refused and never resumed: nothing holds it.
        EXPECT_EQ(nullptr, Start(Routine("Waiter", "b")));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!", entries[0].message);
        EXPECT_EQ(LogType(kLogTypeLog), entries[0].type);
        EXPECT_EQ(m_Behaviour->GetInstanceID(), entries[0].instanceID);
    }
    Frames(3);
    EXPECT_EQ("shared 0, a waits, b waits, F1, shared 1, R1, F2, shared end, a resumed, R2, F3, R3", TakeLog());

    // Yielding a coroutine that already ended resumes at once.
    EXPECT_TRUE(shared->IsFinished());
    EXPECT_EQ(nullptr, Start(Routine("Waiter", "c")));
    EXPECT_EQ("c waits, c resumed", TakeLog());
}

TEST_F(CoroutineTest, YieldingAnEndedCoroutineOverAndOverDoesNotRecurseWithoutEnd)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    ScriptingInvocation startShared(ScriptingHost::ChecksMethod("CoroutineRunner", "StartShared"));
    startShared.Arguments().AddObject(m_Behaviour->GetInstance());
    ASSERT_NE(nullptr, Wrapped(startShared.Invoke()));
    Frames(2);
    TakeLog();
    // Each yield resumes at once, up to a depth; then the next frame goes on.
    Start(Routine("YieldsSharedAgain", nullptr, 20000));
    EXPECT_EQ("", TakeLog());
    for (int frame = 0; frame < 400 && TakeLog().find("done") == std::string::npos; ++frame)
        Frame();
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, AnAsyncOperationResumesItsOneWaiterOnCompletion)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    // The script object takes over the operation's first reference, as a
    // wrapped one does, and gives it back through its own destroy: its
    // finaliser would otherwise release whatever its first field still holds.
    ScriptingClass* scriptClass = GetCoreModuleScriptingClasses().asyncOperation;
    ScriptingObject* script = ScriptingObjectNew(scriptClass);
    ScriptingMethod* destroy = ScriptingFindMethod(scriptClass, "InternalDestroy", 0);
    ASSERT_NE(nullptr, destroy);
    TestOperation* operation = MIRUX_NEW(TestOperation, kMemDefault)();
    ScriptingWrapperSetCachedPtr(script, operation);

    Start(RoutineWith("WaitsForOperation", "a", script));
    EXPECT_EQ(2, operation->GetRetainCount());
    {
        LogCapture log;
        Start(RoutineWith("WaitsForOperation", "b", script));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
            entries[0].message);
        EXPECT_EQ(LogType(kLogTypeError), entries[0].type);
    }
    Frames(2);
    EXPECT_EQ("a waits, b waits, F1, b resumed, R1, F2, R2", TakeLog());

    operation->done = true;
    operation->InvokeCompletion();
    EXPECT_EQ("a resumed", TakeLog());
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(1, operation->GetRetainCount());

    // A stopped waiter lets go of the operation and is not resumed.
    ScriptingInvocation(script, destroy).Invoke();
    EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(script));
    TestOperation* second = MIRUX_NEW(TestOperation, kMemDefault)();
    ScriptingWrapperSetCachedPtr(script, second);
    Start(RoutineWith("WaitsForOperation", "c", script));
    EXPECT_EQ(2, second->GetRetainCount());
    m_Behaviour->StopAllCoroutines();
    EXPECT_FALSE(second->HasCoroutineCallback());
    EXPECT_EQ(1, second->GetRetainCount());
    second->done = true;
    second->InvokeCompletion();
    EXPECT_EQ("c waits", TakeLog());
    ScriptingInvocation(script, destroy).Invoke();
    EXPECT_EQ(nullptr, ScriptingWrapperGetCachedPtr(script));
}

TEST_F(CoroutineTest, StoppingByNameEndsTheQueuedOnesAndTheFirstListed)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    Wrapped(m_Behaviour->StartCoroutineByName("NamedLoop", reinterpret_cast<ScriptingObject*>(ScriptingStringNew("nest"))));
    Wrapped(m_Behaviour->StartCoroutineByName("NamedLoop", reinterpret_cast<ScriptingObject*>(ScriptingStringNew("x"))));
    Wrapped(m_Behaviour->StartCoroutineByName("NamedLoop", reinterpret_cast<ScriptingObject*>(ScriptingStringNew("y"))));
    EXPECT_EQ("nest child 0, x, y", TakeLog());

    // "nest" waits for its unnamed child: only the stop of the first listed
    // one reaches it. The child runs on; its end resumes nobody.
    m_Behaviour->StopCoroutineByName("NamedLoop");
    Frames(3);
    EXPECT_EQ("F1, nest child 1, R1, F2, nest child 2, R2, F3, nest child end, R3", TakeLog());
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, StoppingByEnumeratorOrRecordAlsoEndsTheChildsSteps)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    ScriptingObject* parent = Routine("Parent");
    Start(parent);
    m_Behaviour->StopCoroutineByEnumerator(parent);
    ScriptingObject* byRecord = Start(Routine("Parent"));
    m_Behaviour->StopCoroutine(Coroutine::FromScriptObject(byRecord));
    Frames(3);
    EXPECT_EQ("parent 0, child 0, parent 0, child 0, F1, R1, F2, R2, F3, R3", TakeLog());
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
    // Null and unknown arguments stop nothing.
    m_Behaviour->StopCoroutine(nullptr);
    m_Behaviour->StopCoroutineByEnumerator(nullptr);
    m_Behaviour->StopCoroutineByName(nullptr);
}

TEST_F(CoroutineTest, DeactivatingTheGameObjectStopsEveryCoroutine)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    TakeLog();
    Start(Routine("Frames", "a", 5));
    Start(Routine("Parent"));
    Frame();
    Owner()->Deactivate();
    Owner()->Activate();
    Frames(2);
    EXPECT_EQ("a 0, parent 0, child 0, F1, a 1, child 1, R1, F2, R2, F3, R3", TakeLog());
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
    EXPECT_EQ(0u, m_Delayed->GetQueuedCallCount());

    // Disabling the behaviour does not stop them.
    Start(Routine("Frames", "b", 1));
    m_Behaviour->SetEnabled(false);
    Frame();
    EXPECT_EQ("b 0, F4, b end, R4", TakeLog());
}

TEST_F(CoroutineTest, RefusedAndFailingCoroutinesAreReportedAndNeverResumed)
{
    struct Case
    {
        const char* routine;
        const char* message;
        LogType type;
    };
    const Case cases[] = {
        // NaN waits for ever: the queued step is never due.
        { "NaNSeconds", "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", kLogTypeError },
        { "ThrowsInSecondStep", "step fails", kLogTypeException },
    };
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    for (const Case& c : cases)
    {
        TakeLog();
        LogCapture log;
        Start(Routine(c.routine));
        Frames(3);
        bool reported = false;
        for (const LogCapture::Entry& entry : log.Entries())
            reported = reported || (entry.type == c.type && entry.message.find(c.message) != std::string::npos
                && entry.instanceID == m_Behaviour->GetInstanceID());
        EXPECT_TRUE(reported) << c.routine;
        const std::string steps = TakeLog();
        EXPECT_EQ(std::string::npos, steps.find("resumed")) << steps;
        m_Behaviour->StopAllCoroutines();
    }
    EXPECT_EQ(0u, m_Delayed->GetQueuedCallCount());

    // Starting by name: a method that returns no enumerator runs once.
    TakeLog();
    ScriptingInvocation boxed(ScriptingHost::ChecksMethod("NamedCalls", "Boxed"));
    boxed.Arguments().AddInt(2);
    EXPECT_EQ(nullptr, m_Behaviour->StartCoroutineByName("NotARoutine", boxed.Invoke()));
    EXPECT_EQ("not a routine 7", TakeLog());

    LogCapture log;
    EXPECT_EQ(nullptr, m_Behaviour->StartCoroutineByName("NoSuchRoutine", nullptr));
    EXPECT_EQ(nullptr, m_Behaviour->StartCoroutineManaged(nullptr));
    Owner()->Deactivate();
    EXPECT_EQ(nullptr, m_Behaviour->StartCoroutineManaged(Routine("Forever")));
    EXPECT_EQ(nullptr, m_Behaviour->StartCoroutineByName("NamedLoop", nullptr));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("Coroutine 'NoSuchRoutine' couldn't be started!", entries[0].message);
    EXPECT_EQ(LogType(kLogTypeError), entries[0].type);
    EXPECT_EQ("Coroutine couldn't be started!", entries[1].message);
    EXPECT_EQ(LogType(kLogTypeLog), entries[1].type);
    EXPECT_EQ("Coroutine couldn't be started because the the game object 'Scripted' is inactive!", entries[2].message);
    EXPECT_EQ("Coroutine 'NamedLoop' couldn't be started because the the game object 'Scripted' is inactive!", entries[3].message);
    for (const LogCapture::Entry& entry : entries)
        EXPECT_EQ(m_Behaviour->GetInstanceID(), entry.instanceID) << entry.message;
}

TEST_F(CoroutineTest, TheHandleReleasedOffTheMainThreadIsFreedOnIt)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    Coroutine* record = TakeRecord(m_Behaviour->StartCoroutineManaged(Routine("Forever")));
    ASSERT_NE(nullptr, record);
    m_Behaviour->StopAllCoroutines();
    EXPECT_EQ(0, record->GetRefCount());
    EXPECT_EQ(m_LiveRecords + 1, Coroutine::GetLiveRecordCount());

    const size_t pending = GetPendingMainThreadItemCount();
    std::thread finaliser([record] { Coroutine::CleanupCoroutine(record); });
    finaliser.join();
    EXPECT_EQ(m_LiveRecords + 1, Coroutine::GetLiveRecordCount());
    EXPECT_EQ(pending + 1, GetPendingMainThreadItemCount());
    RunMainThreadTasks();
    EXPECT_EQ(m_LiveRecords, Coroutine::GetLiveRecordCount());
    EXPECT_EQ(pending, GetPendingMainThreadItemCount());

    // A record still running when its handle goes is freed by its last release.
    record = TakeRecord(m_Behaviour->StartCoroutineManaged(Routine("Forever")));
    Coroutine::CleanupCoroutine(record);
    EXPECT_FALSE(record->IsOwnedByScriptObject());
    m_Behaviour->StopAllCoroutines();
    EXPECT_EQ(m_LiveRecords, Coroutine::GetLiveRecordCount());
}

TEST_F(CoroutineTest, FinalisedHandlesAreCleanedUpByTheMainThreadTasks)
{
    ASSERT_NE(nullptr, Attach("CoroutineRunner"));
    // What earlier tests dropped is finalised and freed first, so that this
    // test's collection finalises only its own handles.
    ScriptingInvocation(ScriptingHost::ChecksMethod("CoroutineRunner", "CollectAndFinalize")).Invoke();
    RunMainThreadTasks();
    m_LiveRecords = Coroutine::GetLiveRecordCount();
    const int kDropped = 20;
    ScriptingInvocation startAndDrop(ScriptingHost::ChecksMethod("CoroutineRunner", "StartAndDrop"));
    startAndDrop.Arguments().AddObject(m_Behaviour->GetInstance());
    startAndDrop.Arguments().AddInt(kDropped);
    startAndDrop.Invoke();
    m_Behaviour->StopAllCoroutines();
    ASSERT_EQ(m_LiveRecords + kDropped, Coroutine::GetLiveRecordCount());

    RunMainThreadTasks();
    const size_t pending = GetPendingMainThreadItemCount();
    ScriptingInvocation(ScriptingHost::ChecksMethod("CoroutineRunner", "CollectAndFinalize")).Invoke();
    // The collector scans stacks conservatively: most handles go, not
    // necessarily all. None is freed on the finaliser thread. The same
    // collection may finalise what earlier tests dropped, so the queued
    // items are at least as many as the handles the tasks free.
    const size_t queued = GetPendingMainThreadItemCount() - pending;
    EXPECT_EQ(m_LiveRecords + kDropped, Coroutine::GetLiveRecordCount());
    RunMainThreadTasks();
    const int32_t freed = m_LiveRecords + kDropped - Coroutine::GetLiveRecordCount();
    EXPECT_GE(freed, 1);
    EXPECT_LE(size_t(freed), queued);
    ScriptingInvocation(ScriptingHost::ChecksMethod("CoroutineRunner", "ReleaseSurvivors")).Invoke();
}

TEST(CoroutineLayoutTest, TheEngineReadsTheFirstFieldOfTheYieldKinds)
{
    const CoreModuleScriptingClasses& core = GetCoreModuleScriptingClasses();
    struct Case
    {
        ScriptingClass* klass;
        const char* field;
    };
    const Case cases[] = {
        { core.coroutine, "m_Ptr" },
        { core.waitForSeconds, "m_Seconds" },
        { core.asyncOperation, "m_Ptr" },
    };
    for (const Case& c : cases)
    {
        ScriptingField* field = ScriptingClassGetFieldFromName(c.klass, c.field);
        ASSERT_NE(nullptr, field) << c.field;
        EXPECT_EQ(int32_t(kScriptingObjectHeaderSize), ScriptingFieldGetOffset(field)) << ScriptingClassGetName(c.klass);
    }
}
}

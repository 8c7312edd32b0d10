// Delayed calls: base times, due times and masks, the stamp that keeps a
// call queued during a pass out of that pass, the frame gate, repeating
// calls, gone objects, cancelling, delayed destruction and the clean-up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs once before any test in the program; every class the tests produce is registered first,
// then InitializeAllTypes runs, and GameObject's own class setup comes only after that.
class DelayedCallTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TypeRegistry& registry = TypeRegistry::Get();
        registry.RegisterNonObjectTypes();
        EditorExtension::RegisterClass(registry);
        Mirux::Component::RegisterClass(registry);
        GameObject::RegisterClass(registry);
        GameManager::RegisterClass(registry);
        GlobalGameManager::RegisterClass(registry);
        DelayedCallManager::RegisterClass(registry);
        registry.InitializeAllTypes();
        GameObject::InitializeClass();
    }
};

::testing::Environment* const s_DelayedCallTestEnvironment = ::testing::AddGlobalTestEnvironment(new DelayedCallTestEnvironment);

// A time source the tests move by hand: each getter answers a public field, so time, fixed time,
// active time and frame count change only when a test assigns them.
class DelayedCallTestClock : public DelayedCallTimeSource
{
public:
    double GetFrameTime() const override { return frameTime; }
    double GetFixedTime() const override { return fixedTime; }
    double GetActiveTime() const override { return activeTime; }
    int32_t GetFrameCount() const override { return frameCount; }

    double frameTime = 0.0;
    double fixedTime = 0.0;
    double activeTime = 0.0;
    int32_t frameCount = 0;
};

// What a call's callback and clean-up saw, by the name in its user data.
struct DelayedCallTestData
{
    std::string name;
    // What the callback returns; SingleCallCleansUpOnlyWhenTheCallbackAnswersOne shows that 1
    // makes a single call run its clean-up and 0 does not.
    int32_t answer = 0;
    // Points at the fixture's m_Log, so callbacks and clean-ups from every call write into one
    // ordered record.
    std::vector<std::string>* log = nullptr;
    // Lets a test act from inside the callback: queue, cancel or check the count while a pass is
    // running.
    std::function<void()> onCall;
};

// Logs the name before running onCall, so the log shows each callback ahead of anything its onCall
// sets off.
int32_t DelayedCallTestCallback(Object*, void* userData)
{
    DelayedCallTestData& data = *static_cast<DelayedCallTestData*>(userData);
    data.log->push_back(data.name);
    if (data.onCall)
        data.onCall();
    return data.answer;
}

// A second function address with the same behaviour, so cancelling by callback pointer can be
// shown to tell the two apart.
int32_t DelayedCallTestOtherCallback(Object* object, void* userData)
{
    return DelayedCallTestCallback(object, userData);
}

void DelayedCallTestCleanup(void* userData)
{
    DelayedCallTestData& data = *static_cast<DelayedCallTestData*>(userData);
    data.log->push_back("cleanup:" + data.name);
}

// Match predicate for cancelling: 1 when the queued call's data has the name held by the
// std::string passed as userData.
int32_t DelayedCallTestSameName(void* callUserData, void* userData)
{
    return static_cast<DelayedCallTestData*>(callUserData)->name == *static_cast<std::string*>(userData) ? 1 : 0;
}

class DelayedCallTest : public ::testing::Test
{
protected:
    // The clock is installed before any call is queued so every base time is read from m_Clock;
    // the IDs are kept so TearDown can ask whether the objects still exist.
    void SetUp() override
    {
        SetDelayedCallTimeSource(&m_Clock);
        m_Manager = NewObject<DelayedCallManager>();
        m_ManagerID = m_Manager->GetInstanceID();
        m_Target = NewObject<GameObject>();
        m_Target->Reset();
        m_TargetID = m_Target->GetInstanceID();
    }

    // Destroying the manager runs the clean-ups of calls still queued, and those read
    // DelayedCallTestData, so the data is deleted only after the manager is gone.
    void TearDown() override
    {
        // Some tests destroy these themselves.
        if (Object::IDToPointer(m_ManagerID) != nullptr)
            DestroySingleObject(m_Manager);
        if (Object::IDToPointer(m_TargetID) != nullptr)
            DestroyObjectImmediate(m_Target);
        SetDelayedCallTimeSource(nullptr);
        for (DelayedCallTestData* data : m_Data)
            delete data;
    }

    // The fixture owns every allocation and frees it in TearDown; the clean-up only logs and never
    // frees it.
    DelayedCallTestData* Data(const char* name, int32_t answer = 0)
    {
        DelayedCallTestData* data = new DelayedCallTestData;
        data->name = name;
        data->answer = answer;
        data->log = &m_Log;
        m_Data.push_back(data);
        return data;
    }

    // Answers CallDelayed's result, which is null when the times are refused.
    const DelayedCall* Queue(const char* name, int32_t mode, float delay, float repeatRate = 0.0f, int32_t answer = 0)
    {
        return m_Manager->CallDelayed(&DelayedCallTestCallback, m_TargetID, Data(name, answer), &DelayedCallTestCleanup,
            mode, delay, repeatRate);
    }

    // One Update with the given mask; only what that pass logged is returned.
    std::vector<std::string> Pass(int32_t mask)
    {
        m_Log.clear();
        m_Manager->Update(mask);
        return m_Log;
    }

    DelayedCallTestClock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    int32_t m_ManagerID = 0;
    GameObject* m_Target = nullptr;
    int32_t m_TargetID = 0;
    std::vector<std::string> m_Log;
    std::vector<DelayedCallTestData*> m_Data;
};

typedef std::vector<std::string> DelayedCallTestLines;

TEST_F(DelayedCallTest, BaseTimeFollowsTheModeBits)
{
    // With delay 0.5 these give 3.5 from fixed time, 5.5 from frame time and 7.5 from active time.
    m_Clock.fixedTime = 3.0;
    m_Clock.frameTime = 5.0;
    m_Clock.activeTime = 7.0;
    const struct
    {
        int32_t mode;
        double expected;
    } cases[] = {
        {DelayedCallManager::kRunFixedFrameRate, 3.5},
        {DelayedCallManager::kRunDynamicFrameRate, 5.5},
        {DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate, 3.5},
        {DelayedCallManager::kRunStartupFrame, 7.5},
        {DelayedCallManager::kEndOfFrame, 7.5},
    };
    for (const auto& c : cases)
    {
        const DelayedCall* call = Queue("c", c.mode, 0.5f);
        ASSERT_NE(nullptr, call);
        EXPECT_DOUBLE_EQ(c.expected, call->time) << "mode " << c.mode;
        // Without kWaitForNextFrame the gate is -1, and a zero repeat rate leaves repeat false.
        EXPECT_EQ(-1, call->frameGate);
        EXPECT_FALSE(call->repeat);
    }
    // The wait bit gates at frameCount + 1, so 41 gives 42; a repeat rate of 1 sets repeat.
    m_Clock.frameCount = 41;
    const DelayedCall* gated = Queue("g", DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame, 0.0f, 1.0f);
    EXPECT_EQ(42, gated->frameGate);
    EXPECT_TRUE(gated->repeat);
}

// A script component's first start: mode 7, delay -10.
TEST_F(DelayedCallTest, AlwaysDueStartRunsInWhicheverPassComesFirst)
{
    // The masks come in a different order each time, and each one alone runs the start call and
    // empties the queue.
    const int32_t masks[] = {4, 1, 2};
    for (int32_t mask : masks)
    {
        Queue("start", 7, -10.0f);
        EXPECT_EQ(DelayedCallTestLines{"start"}, Pass(mask)) << "mask " << mask;
        EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
    }
    // Masks 16 and 32 do not match mode 7, so the call stays queued.
    Queue("start", 7, -10.0f);
    EXPECT_TRUE(Pass(16 | 32).empty());
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, CallQueuedDuringPassWaitsForALaterPass)
{
    DelayedCallTestData* outer = Data("outer");
    // inner has delay -1, so it is already due when the outer callback queues it.
    outer->onCall = [this]() { Queue("inner", 2, -1.0f); };
    m_Manager->CallDelayed(&DelayedCallTestCallback, m_TargetID, outer, nullptr, 2, 0.0f, 0.0f);
    // "inner" is due, matches, and would be reached: only its stamp keeps it out.
    Queue("after", 2, 0.0f);
    EXPECT_EQ((DelayedCallTestLines{"outer", "after"}), Pass(2));
    EXPECT_EQ(DelayedCallTestLines{"inner"}, Pass(2));
}

TEST_F(DelayedCallTest, PassRunsDueMatchingCallsInTimeThenQueueOrder)
{
    // Mode 2 counts from the frame time; passes compare with the active time.
    m_Clock.frameTime = 1.0;
    // Due times are frame time plus delay: late 1.75, second 1.25, first 0.5, second-b 1.25;
    // fixed-only takes fixed time 0 and is due at 0.
    Queue("late", 2, 0.75f);
    Queue("second", 2, 0.25f);
    Queue("first", 2, -0.5f);
    Queue("second-b", 2, 0.25f);
    Queue("fixed-only", 1, 0.0f);
    m_Clock.activeTime = 1.5;
    // At active time 1.5 first runs, then the two 1.25 calls in queue order; late is not due, and
    // fixed-only is due but its mode does not match mask 2.
    EXPECT_EQ((DelayedCallTestLines{"first", "second", "second-b"}), Pass(2));
    EXPECT_EQ(2u, m_Manager->GetQueuedCallCount());
    EXPECT_EQ(DelayedCallTestLines{"fixed-only"}, Pass(1));
    // At 1.75 late runs: a due time equal to the active time counts as due.
    m_Clock.activeTime = 1.75;
    EXPECT_EQ(DelayedCallTestLines{"late"}, Pass(2));
}

TEST_F(DelayedCallTest, FrameGateHoldsTheCallUntilTheNextFrame)
{
    // The call is queued in frame 5, so its gate is frame 6; the passes made in frame 5 run
    // nothing although the call is due.
    m_Clock.frameCount = 5;
    Queue("gated", 2 | 8, -1.0f);
    EXPECT_TRUE(Pass(2).empty());
    EXPECT_TRUE(Pass(2).empty());
    m_Clock.frameCount = 6;
    EXPECT_EQ(DelayedCallTestLines{"gated"}, Pass(2));
}

TEST_F(DelayedCallTest, RepeatingCallIsRequeuedBeforeItsCallbackRuns)
{
    // Due at 0, passes at 1.2.
    m_Clock.activeTime = 1.2;
    // Rate 0.5 gives the due times 0, 0.5, 1.0 and 1.5; the first three are at most 1.2 and 1.5 is
    // not, so there are three runs and then an empty pass.
    const DelayedCall* call = m_Manager->CallDelayed(&DelayedCallTestCallback, m_TargetID, Data("tick"), &DelayedCallTestCleanup, 2, 0.0f, 0.5f);
    ASSERT_NE(nullptr, call);
    // Alone in the queue: once per pass until its time has passed now.
    EXPECT_EQ(DelayedCallTestLines{"tick"}, Pass(2));
    EXPECT_EQ(DelayedCallTestLines{"tick"}, Pass(2));
    EXPECT_EQ(DelayedCallTestLines{"tick"}, Pass(2));
    EXPECT_TRUE(Pass(2).empty());
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());

    // Cancelling from inside the callback removes the entry already re-queued.
    m_Clock.activeTime = 10.0;
    // The count is 1 inside the callback because the entry is re-queued before it runs; cancelling
    // removes that entry and its clean-up is logged right after the callback.
    m_Data.back()->onCall = [this]() {
        EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
        m_Manager->CancelCallDelayed(m_TargetID, &DelayedCallTestCallback, nullptr, nullptr);
    };
    EXPECT_EQ((DelayedCallTestLines{"tick", "cleanup:tick"}), Pass(2));
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, RepeatingCallWithFrameGateWaitsAFrameEachTime)
{
    // Queued in frame 1, so the gate is frame 2; the delay of -5 against active time 5 makes it
    // due at 0, and the rate is 1.
    m_Clock.activeTime = 5.0;
    m_Clock.frameCount = 1;
    Queue("gated-repeat", 2 | 8, -5.0f, 1.0f);
    m_Clock.frameCount = 2;
    EXPECT_EQ(DelayedCallTestLines{"gated-repeat"}, Pass(2));
    // After it runs in frame 2 it is re-queued with a gate of frame 3, so a second pass in frame 2
    // runs nothing though its next due time, 1, is below 5.
    EXPECT_TRUE(Pass(2).empty());
    m_Clock.frameCount = 3;
    EXPECT_EQ(DelayedCallTestLines{"gated-repeat"}, Pass(2));
}

TEST_F(DelayedCallTest, SingleCallCleansUpOnlyWhenTheCallbackAnswersOne)
{
    Queue("keep", 2, 0.0f, 0.0f, 0);
    Queue("free", 2, 0.0f, 0.0f, 1);
    EXPECT_EQ((DelayedCallTestLines{"keep", "free", "cleanup:free"}), Pass(2));
}

TEST_F(DelayedCallTest, CallOfAGoneObjectIsDroppedWithItsCleanupAtItsNextMatchingPass)
{
    // The target is destroyed while the call is still queued and repeating.
    Queue("orphan", 2, 0.0f, 0.5f);
    DestroyObjectImmediate(m_Target);
    // Mask 1 does not match mode 2, so the orphan is left alone; the matching pass drops it and
    // runs only its clean-up, not its callback.
    EXPECT_TRUE(Pass(1).empty());
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
    EXPECT_EQ(DelayedCallTestLines{"cleanup:orphan"}, Pass(2));
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, CancellingMatchesObjectCallbackAndOptionalMatch)
{
    GameObject* other = NewObject<GameObject>();
    Queue("a", 2, 1.0f);
    Queue("b", 2, 1.0f);
    m_Manager->CallDelayed(&DelayedCallTestOtherCallback, m_TargetID, Data("other-callback"), &DelayedCallTestCleanup, 2, 1.0f, 0.0f);
    m_Manager->CallDelayed(&DelayedCallTestCallback, other->GetInstanceID(), Data("other-object"), &DelayedCallTestCleanup, 2, 1.0f, 0.0f);

    std::string wanted = "b";
    // Only b matches the object, the callback and the name, so a and the calls with the other
    // callback or on the other object stay.
    m_Manager->CancelCallDelayed(m_TargetID, &DelayedCallTestCallback, &DelayedCallTestSameName, &wanted);
    EXPECT_EQ(DelayedCallTestLines{"cleanup:b"}, m_Log);
    m_Log.clear();
    // Removes calls on the target with either callback; other-object is on a different object and
    // survives.
    m_Manager->CancelCallDelayedBoth(m_TargetID, &DelayedCallTestCallback, &DelayedCallTestOtherCallback);
    EXPECT_EQ((DelayedCallTestLines{"cleanup:a", "cleanup:other-callback"}), m_Log);
    EXPECT_EQ(1u, m_Manager->GetQueuedCallCount());
    m_Log.clear();
    m_Manager->CancelCallDelayed(other->GetInstanceID(), &DelayedCallTestCallback, nullptr, nullptr);
    EXPECT_EQ(DelayedCallTestLines{"cleanup:other-object"}, m_Log);
    // The test destroys other itself because TearDown tracks only m_Target.
    DestroyObjectImmediate(other);
}

TEST_F(DelayedCallTest, CallbackMayCancelTheNextCallOfThePass)
{
    DelayedCallTestData* first = Data("first");
    // The first callback cancels next, which is due in the same pass; next gets only its clean-up,
    // and last still runs.
    first->onCall = [this]() { m_Manager->CancelCallDelayed(m_TargetID, &DelayedCallTestOtherCallback, nullptr, nullptr); };
    m_Manager->CallDelayed(&DelayedCallTestCallback, m_TargetID, first, nullptr, 2, 0.0f, 0.0f);
    m_Manager->CallDelayed(&DelayedCallTestOtherCallback, m_TargetID, Data("next"), &DelayedCallTestCleanup, 2, 0.0f, 0.0f);
    Queue("last", 2, 0.0f);
    EXPECT_EQ((DelayedCallTestLines{"first", "cleanup:next", "last"}), Pass(2));
}

TEST_F(DelayedCallTest, DestroyDelayedDestroysTheObjectOnceDue)
{
    m_Manager->DestroyDelayed(m_TargetID, 1.0f);
    EXPECT_TRUE(Pass(2).empty());
    EXPECT_NE(nullptr, Object::IDToPointer(m_TargetID));
    // Nothing happens at active time 0; at 1.0 a pass with mask 1 destroys the object and leaves
    // nothing queued.
    m_Clock.activeTime = 1.0;
    m_Manager->Update(1);
    EXPECT_EQ(nullptr, Object::IDToPointer(m_TargetID));
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, CleanupRunsMode64CallbacksOfLiveObjectsAndEveryCleanup)
{
    GameObject* doomed = NewObject<GameObject>();
    const int32_t doomedID = doomed->GetInstanceID();
    m_Manager->DestroyDelayed(doomedID, 100.0f);
    Queue("plain", 2, 100.0f);
    // Every call is due at 100 or later, so none of them would run in an ordinary pass.
    Queue("at-clear", 2 | 64, 100.0f);
    DelayedCallTestData* requeuer = Data("requeuer");
    requeuer->onCall = [this]() { Queue("queued-at-clear", 2, 0.0f); };
    m_Manager->CallDelayed(&DelayedCallTestCallback, m_TargetID, requeuer, nullptr, 64, 100.0f, 0.0f);
    GameObject* gone = NewObject<GameObject>();
    m_Manager->CallDelayed(&DelayedCallTestCallback, gone->GetInstanceID(), Data("gone"), &DelayedCallTestCleanup, 64, 100.0f, 0.0f);
    DestroyObjectImmediate(gone);

    // Destroying the manager cleans it up first.
    DestroySingleObject(m_Manager);
    // Callbacks of mode-64 calls on live objects run first, then every clean-up in queue order,
    // the call queued by requeuer during this clear included; gone runs only its clean-up, and
    // requeuer logs none because its clean-up is null.
    EXPECT_EQ((DelayedCallTestLines{"at-clear", "requeuer", "cleanup:plain", "cleanup:at-clear", "cleanup:gone", "cleanup:queued-at-clear"}), m_Log);
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
}

TEST_F(DelayedCallTest, RefusesTimesThatWouldBreakTheQueue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float delay;
        float repeatRate;
    } cases[] = {{nan, 0.0f}, {0.0f, nan}, {0.0f, inf}, {0.0f, -inf}};
    for (const auto& c : cases)
    {
        // A fresh capture for each case, so every case counts its own single error.
        LogCapture log;
        m_Log.clear();
        // NaN delay, NaN repeat rate and either infinite repeat rate are refused: the answer is
        // null and the clean-up runs at once.
        EXPECT_EQ(nullptr, Queue("bad", 2, c.delay, c.repeatRate));
        EXPECT_EQ(DelayedCallTestLines{"cleanup:bad"}, m_Log);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    }
    EXPECT_EQ(0u, m_Manager->GetQueuedCallCount());
    // An infinite delay is a time like any other: never due, or always due.
    EXPECT_NE(nullptr, Queue("never", 2, inf));
    EXPECT_NE(nullptr, Queue("always", 2, -inf, 1.0f));
    EXPECT_EQ(DelayedCallTestLines{"always"}, Pass(2));
}

TEST_F(DelayedCallTest, ManagerIsFoundInSlotEight)
{
    // GetDelayedCallManager reads the manager from the context; the slot starts empty and is reset
    // to null so later tests find it empty too.
    EXPECT_EQ(nullptr, GetDelayedCallManager());
    SetManagerInContext(ManagerContext::kDelayedCallManager, m_Manager);
    EXPECT_EQ(m_Manager, GetDelayedCallManager());
    SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
}
}

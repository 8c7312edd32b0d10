/*
 * Tests of GameCenter's sign-in and callback queue, run through a fixture that records each
 * platform method invoked, with its values, object and thread, in Calls(). A test loads a service
 * description with LoadService and lets the service's worker finish with WaitUntilIdle. It then
 * drains the queue one record per DeliverQueuedCallback and compares the recorded calls. Values
 * are compared as text: ints as digits, strings quoted and a null as "null".
 */
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "Modules/GameCenter/Public/GameCenterTestFixture.h"

namespace
{
using namespace GameCenterTesting;

// A header line, then the local player's alias and identifier, which the sign-in test reads back
// after success.
const char kServicePlayerFile[] = "mirux-game-service 1\nalias Ann\nplayer G:1001\n";

TEST_F(GameCenterTest, SignInAnswersDirectlyWithoutServiceOrWhenSignedInAndQueuedAfterAnAttempt)
{
    // No file loaded: the service is absent.
    GameCenter::Authenticate();
    // With no service, Authenticate answers synchronously with failure (0) and the unsupported
    // message, and the queue stays empty.
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ("AuthenticateCallbackWrapper", Calls()[0].method);
    EXPECT_EQ((std::vector<std::string>{"0", "\"GameCenter is not supported\""}), Calls()[0].values);
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
    EXPECT_FALSE(GameCenter::IsLocalPlayerAuthenticated());
    EXPECT_EQ("", GameCenter::GetLocalPlayerAlias());

    LoadService(kServicePlayerFile);
    Calls().clear();
    GameCenter::Authenticate();
    // With a service, the answer comes from its worker as a queued record, so nothing is called
    // until that record is delivered.
    m_Service.WaitUntilIdle();
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ((std::vector<std::string>{"1", "null"}), Calls()[0].values);
    EXPECT_TRUE(GameCenter::IsLocalPlayerAuthenticated());
    EXPECT_EQ("Ann", GameCenter::GetLocalPlayerAlias());
    EXPECT_EQ("G:1001", GameCenter::GetLocalPlayerID());

    Calls().clear();
    // Once signed in, a new attempt answers at once with success and queues nothing.
    GameCenter::Authenticate();
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ((std::vector<std::string>{"1", "null"}), Calls()[0].values);
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
}

TEST_F(GameCenterTest, QueuedRecordsArriveOnePerFrameOldestFirstWithTheirCallbackObject)
{
    ScriptingObject* callback = NewObject();
    GameCenter::QueueCallback("ScoreCallbackWrapper", callback, {QueuedValue::Int(1)});
    GameCenter::QueueCallback("LeaderboardCallbackWrapper", nullptr, {QueuedValue::Int(2), QueuedValue::String("two")});
    GameCenter::QueueCallback("TriggerResetAchievementCallback", nullptr, {QueuedValue::Int(3)});
    // A collection runs between queueing and delivery; the later check that the first call got the
    // same object shows the record kept it alive.
    ScriptingGCCollect(1);

    const char* expected[] = {"ScoreCallbackWrapper", "LeaderboardCallbackWrapper", "TriggerResetAchievementCallback"};
    // Each delivery adds exactly one call, and the records come in the order they were queued.
    for (int frame = 0; frame < 3; ++frame)
    {
        GameCenter::DeliverQueuedCallback();
        ASSERT_EQ(size_t(frame + 1), Calls().size());
        EXPECT_EQ(expected[frame], Calls()[frame].method);
    }
    EXPECT_EQ(callback, Calls()[0].object);
    EXPECT_EQ((std::vector<std::string>{"1"}), Calls()[0].values);
    EXPECT_EQ((std::vector<std::string>{"2", "\"two\""}), Calls()[1].values);
    // The queue is empty by now, so a further delivery calls nothing.
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ(3u, Calls().size());
}

TEST_F(GameCenterTest, TheScriptCallRunsWithoutTheQueueLock)
{
    GameCenter::QueueCallback("TriggerResetAchievementCallback", nullptr, {QueuedValue::Int(1)});
    bool producerFinished = false;
    // Kept outside the call so that a held lock fails the test instead of hanging it.
    std::future<void> producer;
    // DuringCall runs inside the script call of the delivery. If delivery held the queue lock, the
    // QueueCallback below would block on this thread, and the producer would not finish within
    // five seconds.
    DuringCall() = [&producerFinished, &producer]() {
        // A request made from inside the callback queues on this thread ...
        GameCenter::QueueCallback("ProgressCallbackWrapper", nullptr, {QueuedValue::Int(1)});
        // ... and a producer thread is not held up by the running script.
        producer = std::async(std::launch::async, []() {
            GameCenter::QueueCallback("ScoreCallbackWrapper", nullptr, {QueuedValue::Int(1)});
        });
        producerFinished = producer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    GameCenter::DeliverQueuedCallback();
    EXPECT_TRUE(producerFinished);
    // Both records queued during the call are still waiting. The next delivery gives the one
    // queued from inside the callback, because it was queued before the producer's.
    EXPECT_EQ(2, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("ProgressCallbackWrapper", Calls().back().method);
}

TEST_F(GameCenterTest, ASignInThroughTheScreenReportsOnlyWhenTheScreenCloses)
{
    LoadService("mirux-game-service 1\nalias Ann\nplayer G:1001\nsign-in-screen 1\n");
    // With the sign-in screen, a success report queues nothing; only the outcome reported when the
    // screen closes is queued.
    GameCenter::HandleAuthentication(true, nullptr);
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
    const std::string refused = "The player cancelled";
    GameCenter::HandleAuthentication(false, &refused);
    GameCenter::DeliverQueuedCallback();
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ((std::vector<std::string>{"0", "\"The player cancelled\""}), Calls()[0].values);

    Calls().clear();
    // The refusal left the player signed out, so a new attempt goes through the service and is
    // queued again.
    GameCenter::Authenticate();
    m_Service.WaitUntilIdle();
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ((std::vector<std::string>{"1", "null"}), Calls()[0].values);
}
}

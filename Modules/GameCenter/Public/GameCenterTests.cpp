#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Platform/GameService/LocalGameService.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Threads/CurrentThread.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
const char kPlayerFile[] = "mirux-game-service 1\nalias Ann\nplayer G:1001\n";

// One call into GameCenterPlatform as the script side would see it.
struct Call
{
    std::string method;
    ScriptingObject* object = nullptr;
    std::vector<std::string> values;  // ints as digits, strings quoted, "null"
    std::thread::id thread;
};

std::vector<Call> g_Calls;
std::function<void()> g_DuringCall;

std::string Describe(ScriptingArguments& arguments, int index)
{
    void* value = arguments.GetArgument(index);
    switch (arguments.GetTypeAt(index))
    {
        case ScriptingArguments::kInt:
            return std::to_string(*static_cast<int32_t*>(value));
        case ScriptingArguments::kString:
            return value == nullptr ? "null" : "\"" + std::string(ScriptingStringToCoreString(static_cast<ScriptingString*>(value)).c_str()) + "\"";
        default:
            return "?";
    }
}

void Record(const char* methodName, ScriptingArguments& arguments)
{
    Call call;
    call.method = methodName;
    call.thread = std::this_thread::get_id();
    for (int i = 0; i < arguments.GetCount(); ++i)
    {
        if (arguments.GetTypeAt(i) == ScriptingArguments::kObject)
            call.object = static_cast<ScriptingObject*>(arguments.GetArgument(i));
        else
            call.values.push_back(Describe(arguments, i));
    }
    g_Calls.push_back(call);
    if (g_DuringCall)
        g_DuringCall();
}

class GameCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsScriptingInitialized() || ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls));
        CurrentThread::SetMainThread();
        g_Calls.clear();
        g_DuringCall = nullptr;
        GameCenter::SetPlatformMethodInvoker(&Record);
        GameCenter::SetService(&m_Service);
    }
    void TearDown() override
    {
        m_Service.Shutdown();
        while (GameCenter::GetQueuedCallbackCount() > 0)
            GameCenter::DeliverQueuedCallback();
        GameCenter::SetService(nullptr);
        GameCenter::SetPlatformMethodInvoker(nullptr);
        g_DuringCall = nullptr;
    }
    void LoadService(const char* text)
    {
        std::string error;
        ASSERT_TRUE(m_Service.LoadFromText(text, error)) << error;
        GameCenter::SetService(&m_Service);
    }
    ScriptingObject* NewObject()
    {
        ScriptingClass* klass = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "Object");
        return ScriptingObjectNew(klass);
    }

    LocalGameService m_Service;
};

TEST_F(GameCenterTest, SignInAnswersDirectlyWithoutServiceOrWhenSignedInAndQueuedAfterAnAttempt)
{
    // No file loaded: the service is absent.
    GameCenter::Authenticate();
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ("AuthenticateCallbackWrapper", g_Calls[0].method);
    EXPECT_EQ((std::vector<std::string>{"0", "\"GameCenter is not supported\""}), g_Calls[0].values);
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
    EXPECT_FALSE(GameCenter::IsLocalPlayerAuthenticated());
    EXPECT_EQ("", GameCenter::GetLocalPlayerAlias());

    LoadService(kPlayerFile);
    g_Calls.clear();
    GameCenter::Authenticate();
    m_Service.WaitUntilIdle();
    EXPECT_TRUE(g_Calls.empty());
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ((std::vector<std::string>{"1", "null"}), g_Calls[0].values);
    EXPECT_TRUE(GameCenter::IsLocalPlayerAuthenticated());
    EXPECT_EQ("Ann", GameCenter::GetLocalPlayerAlias());
    EXPECT_EQ("G:1001", GameCenter::GetLocalPlayerID());

    g_Calls.clear();
    GameCenter::Authenticate();
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ((std::vector<std::string>{"1", "null"}), g_Calls[0].values);
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
}

TEST_F(GameCenterTest, QueuedRecordsArriveOnePerFrameOldestFirstWithTheirCallbackObject)
{
    ScriptingObject* callback = NewObject();
    GameCenter::QueueCallback("ScoreCallbackWrapper", callback, {QueuedValue::Int(1)});
    GameCenter::QueueCallback("LeaderboardCallbackWrapper", nullptr, {QueuedValue::Int(2), QueuedValue::String("two")});
    GameCenter::QueueCallback("TriggerResetAchievementCallback", nullptr, {QueuedValue::Int(3)});
    ScriptingGCCollect(1);

    const char* expected[] = {"ScoreCallbackWrapper", "LeaderboardCallbackWrapper", "TriggerResetAchievementCallback"};
    for (int frame = 0; frame < 3; ++frame)
    {
        GameCenter::DeliverQueuedCallback();
        ASSERT_EQ(size_t(frame + 1), g_Calls.size());
        EXPECT_EQ(expected[frame], g_Calls[frame].method);
    }
    EXPECT_EQ(callback, g_Calls[0].object);
    EXPECT_EQ((std::vector<std::string>{"1"}), g_Calls[0].values);
    EXPECT_EQ((std::vector<std::string>{"2", "\"two\""}), g_Calls[1].values);
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ(3u, g_Calls.size());
}

TEST_F(GameCenterTest, TheScriptCallRunsWithoutTheQueueLock)
{
    GameCenter::QueueCallback("TriggerResetAchievementCallback", nullptr, {QueuedValue::Int(1)});
    bool producerFinished = false;
    // Kept outside the call so that a held lock fails the test instead of hanging it.
    std::future<void> producer;
    g_DuringCall = [&producerFinished, &producer]() {
        g_DuringCall = nullptr;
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
    EXPECT_EQ(2, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("ProgressCallbackWrapper", g_Calls.back().method);
}

TEST_F(GameCenterTest, ASignInThroughTheScreenReportsOnlyWhenTheScreenCloses)
{
    LoadService("mirux-game-service 1\nalias Ann\nplayer G:1001\nsign-in-screen 1\n");
    GameCenter::HandleAuthentication(true, nullptr);
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
    const std::string refused = "The player cancelled";
    GameCenter::HandleAuthentication(false, &refused);
    GameCenter::DeliverQueuedCallback();
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ((std::vector<std::string>{"0", "\"The player cancelled\""}), g_Calls[0].values);

    g_Calls.clear();
    GameCenter::Authenticate();
    m_Service.WaitUntilIdle();
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    ASSERT_EQ(1u, g_Calls.size());
    EXPECT_EQ((std::vector<std::string>{"1", "null"}), g_Calls[0].values);
}
}

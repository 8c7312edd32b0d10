// Scores and leaderboards end to end: script requests through the module's
// own assembly and its bindings, the local service's answers on its
// completion thread, and the queued callbacks delivered a frame at a time.
#include <gtest/gtest.h>

#include <string>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Modules/GameCenter/Public/GameCenterLeaderboard.h"
#include "Modules/GameCenter/Public/GameCenterModule.h"
#include "Modules/GameCenter/Public/GameCenterScores.h"
#include "Modules/GameCenter/Public/GameCenterScriptingClasses.h"
#include "Modules/GameCenter/Public/GameCenterTestFixture.h"
#include "Platform/GameService/LocalGameService.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
::testing::Environment* const s_ScoresEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, EditorExtension, NamedObject, Mirux::Component, GameObject, Transform,
        Behaviour, MonoBehaviour, MonoManager, TextAsset, MonoScript>);

// Service state text loaded by every test: one local player whose alias Ann appears in the sign-in
// log and whose identifier G:1001 appears in every score line.
const char kPlayerFile[] = "mirux-game-service 1\nalias Ann\nplayer G:1001\n";
// Class of the checks assembly, found once per process; while it is null, StartScripts tries
// again, and once it is set StartScripts returns at once.
ScriptingClass* s_Checks = nullptr;

// Starts the module's scripts, then opens the checks assembly and finds
// MiruxTests.GameCenterChecks. It returns false if either step fails, and a failed lookup is
// retried on the next call.
bool StartScripts()
{
    if (s_Checks != nullptr)
        return true;
    if (!GameCenterTesting::StartGameCenterScripts())
        return false;
    ScriptingImage* checks = ScriptingOpenAssemblyImage(MIRUX_GAME_CENTER_CHECKS_DIR "/MiruxTests.GameCenter.dll");
    s_Checks = checks != nullptr ? ScriptingClassFromName(checks, "MiruxTests", "GameCenterChecks") : nullptr;
    return s_Checks != nullptr;
}

// Each test gets a fresh temporary folder for the service state, a local service with a fixed
// clock, and a checks log emptied of earlier tests' lines.
class GameCenterScoresTest : public TemporaryFolderTest
{
protected:
    GameCenterScoresTest() : TemporaryFolderTest("mirux-gamecenter-scores") {}
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        // The state file lives in the test's own folder, so saved progress or scores never carry
        // over into the next test.
        m_Service.SetStatePath(m_Root + "/GameService.defaults");
        ASSERT_TRUE(StartScripts());
        // Requests are made on the main thread, so the test thread is marked as main before any
        // request is sent.
        CurrentThread::SetMainThread();
        std::string error;
        ASSERT_TRUE(m_Service.LoadFromText(kPlayerFile, error)) << error;
        m_Service.SetClock(&FixedClock);
        GameCenter::SetService(&m_Service);
        // Discards what the checks class logged in earlier tests, so each test's first TakeLog
        // returns only its own lines.
        TakeLog();
    }
    void TearDown() override
    {
        // The service is shut down before the queue is drained, so no new answer can be queued
        // while the loop empties it.
        m_Service.Shutdown();
        while (GameCenter::GetQueuedCallbackCount() > 0)
            GameCenter::DeliverQueuedCallback();
        Check("ReleaseBoard");
        GameCenter::SetService(nullptr);
        TemporaryFolderTest::TearDown();
    }

    // Every score date in the expected log lines ("at 1800000000") comes from this clock.
    static int64_t FixedClock() { return 1800000000; }

    // Calls a static method of the checks class. A missing method or a thrown exception fails the
    // test without stopping it, and whatever Invoke returned is still handed back.
    ScriptingObject* Check(const char* method, ScriptingArguments arguments = ScriptingArguments())
    {
        ScriptingInvocation invocation(s_Checks, method);
        EXPECT_NE(nullptr, invocation.GetMethod()) << method;
        ScriptingArguments::Copy(invocation.Arguments(), arguments);
        ScriptingObject* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    }
    std::string CheckText(const char* method, ScriptingArguments arguments = ScriptingArguments())
    {
        // The method must return a script string. It is converted to a core string and then copied
        // into a std::string.
        return ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(Check(method, arguments))).c_str();
    }
    bool CheckBool(const char* method)
    {
        ScriptingObject* boxed = Check(method);
        // A null result counts as false; otherwise the first byte of the unboxed bool decides.
        return boxed != nullptr && *static_cast<uint8_t*>(ScriptingObjectUnbox(boxed)) != 0;
    }
    std::string TakeLog() { return CheckText("TakeLog"); }
    // Waits for the service, then runs one frame's delivery.
    std::string NextFrame()
    {
        // Waiting first lets every pending answer be queued. Only one callback is delivered per
        // call, so three queued reports need three NextFrame calls, one log line each.
        m_Service.WaitUntilIdle();
        GameCenter::DeliverQueuedCallback();
        return TakeLog();
    }
    void SignIn()
    {
        Check("SignIn");
        // The sign-in answer logs the alias from kPlayerFile, so any other text means the file or
        // the sign-in failed.
        ASSERT_EQ("signed in True null as Ann;", NextFrame());
    }
    void ReportScore(int64_t value, const char* leaderboard)
    {
        ScriptingArguments arguments;
        arguments.AddInt64(value);
        arguments.AddString(leaderboard);
        Check("ReportScore", arguments);
    }
    // A null onlyPlayer is passed as a null string and adds no player filter. A given identifier
    // limits the load to that player's scores.
    void LoadBoard(const char* leaderboard, int from, int count, int userScope, int timeScope, const char* onlyPlayer = nullptr)
    {
        ScriptingArguments arguments;
        arguments.AddString(leaderboard);
        arguments.AddInt(from);
        arguments.AddInt(count);
        arguments.AddInt(userScope);
        arguments.AddInt(timeScope);
        arguments.AddCString(onlyPlayer);
        Check("LoadBoard", arguments);
    }

    void ReportProgress(const char* achievement, float percent)
    {
        ScriptingArguments arguments;
        arguments.AddString(achievement);
        arguments.AddFloat(percent);
        Check("ReportProgress", arguments);
    }

    LocalGameService m_Service;
};

// The record classes must keep the sizes that native code writes into their arrays. MakeScoreData
// splits a 64-bit value into 32-bit halves: 4294967296 is 2^32, which gives low 0 and high 1, and
// -2 gives low -2 and high -1 by sign extension.
TEST_F(GameCenterScoresTest, ScoreRecordsKeepTheirLayoutAndSplitTheValue)
{
    const GameCenterScriptingClasses& classes = GetGameCenterScriptingClasses();
    ASSERT_NE(nullptr, classes.gameCenterPlatform);
    EXPECT_NE(nullptr, classes.scoreLoaderCallbackWrapper);
    EXPECT_NE(nullptr, classes.triggerUsersCallbackWrapper);
    ASSERT_NE(nullptr, classes.gcScoreData);
    ASSERT_NE(nullptr, classes.gcAchievementData);
    EXPECT_EQ(48, ScriptingClassArrayElementSize(classes.gcScoreData));
    EXPECT_EQ(32, ScriptingClassArrayElementSize(classes.gcAchievementData));
    // Lookup by name returns the filled slot for a listed name and null for a name that is not in
    // the list.
    EXPECT_EQ(classes.leaderboardCallbackWrapper, FindGameCenterPlatformMethod("LeaderboardCallbackWrapper"));
    EXPECT_EQ(nullptr, FindGameCenterPlatformMethod("NoSuchAnswer"));

    LocalScore score;
    score.value = 4294967296LL;
    const GcScoreData data = GameCenter::MakeScoreData(score);
    EXPECT_EQ(0, data.valueLow);
    EXPECT_EQ(1, data.valueHigh);
    score.value = -2;
    EXPECT_EQ(-2, GameCenter::MakeScoreData(score).valueLow);
    EXPECT_EQ(-1, GameCenter::MakeScoreData(score).valueHigh);
}

TEST_F(GameCenterScoresTest, AReportedScoreIsAnsweredNextFrameAndTheSimpleLoadAnswersAtOnce)
{
    // Before sign-in no request reaches the queue: the script side answers false at once.
    ReportScore(10, "best");
    EXPECT_EQ("reported False;", TakeLog()) << "before sign-in the script side answers at once";
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());

    SignIn();
    // Three reports go out after sign-in, for 2^32, for 7, and for an empty identifier. Each
    // answer waits in the queue until delivery and comes out one per frame, in order. The empty
    // identifier is refused and delivered as a failure.
    ReportScore(4294967296LL, "best");
    ReportScore(7, "best");
    ReportScore(3, "");
    m_Service.WaitUntilIdle();
    // Even with the service idle, the log stays empty, because the answers wait in the queue until
    // they are delivered.
    EXPECT_EQ("", TakeLog());
    EXPECT_EQ(3, GameCenter::GetQueuedCallbackCount());
    EXPECT_EQ("reported True;", NextFrame());
    EXPECT_EQ("reported True;", NextFrame());
    EXPECT_EQ("reported False;", NextFrame()) << "an empty leaderboard identifier";

    ScriptingArguments arguments;
    arguments.AddString("best");
    // The simple load hands its array over on the completion thread without queueing. So the log
    // is filled by WaitUntilIdle alone, and rank 1 holds the larger of 2^32 and 7.
    Check("LoadTopScore", arguments);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("top 1 [ best:4294967296#1 by G:1001 as 4294967296 at 1800000000 ];", TakeLog()) << "the better score is kept";
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());

    arguments = ScriptingArguments();
    arguments.AddString("never.reported");
    // A leaderboard with no reports still answers, with an empty array.
    Check("LoadTopScore", arguments);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("top 0 [ ];", TakeLog());

    // A request without a callback still runs, and its answer finds none.
    arguments = ScriptingArguments();
    arguments.AddInt64(8);
    arguments.AddString("best");
    Check("ReportScoreWithoutCallback", arguments);
    // The queued answer is delivered, but with no callback it logs nothing.
    EXPECT_EQ("", NextFrame());

    // A callback that throws is logged as an exception, and the next frame delivers as usual.
    {
        // Captures the exception that is logged when the throwing callback is delivered.
        LogCapture log;
        // Reuses the arguments 8 and "best" from the report without a callback.
        Check("ReportScoreThrowing", arguments);
        ReportScore(9, "best");
        // The first frame delivers the throwing callback, which adds nothing to the checks log and
        // one exception line to the capture. The second frame delivers the report of 9.
        EXPECT_EQ("", NextFrame());
        int exceptions = 0;
        for (const LogCapture::Entry& entry : log.Entries())
            exceptions += entry.type == kLogTypeException && entry.message.find("the callback failed") != std::string::npos ? 1 : 0;
        EXPECT_EQ(1, exceptions);
        EXPECT_EQ("reported True;", NextFrame());
    }
}

TEST_F(GameCenterScoresTest, AFullLoadFillsTheLeaderboardBeforeItsCallbackIsQueued)
{
    SignIn();
    ReportScore(1200, "best");
    NextFrame();

    // Range from rank 1 with length 25, player scope 0, time scope 1.
    LoadBoard("best", 1, 25, 0, 1);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("", TakeLog());
    // The callback is not delivered yet, yet the leaderboard is no longer loading: it is filled
    // before its callback is queued.
    EXPECT_FALSE(CheckBool("BoardLoading")) << "the service has answered";
    // The line holds the loaded scores, the largest range value 1, the title, and the local
    // player's 1200 at rank 1.
    EXPECT_EQ("board True 1 [ best:1200#1 by G:1001 as 1200 at 1800000000 ] max 1 title best local 1200@1;", NextFrame());

    LoadBoard("best", 2, 25, 0, 2);
    // Starting at rank 2 returns no scores, but the largest value and the local score are still
    // filled.
    EXPECT_EQ("board True 0 [ ] max 1 title best local 1200@1;", NextFrame()) << "a range past the only score";
    LoadBoard("best", 1, 25, 0, 2, "G:2002");
    // Limited to another player, nothing matches: no scores, largest value 0 and local score 0@0.
    EXPECT_EQ("board True 0 [ ] max 0 title best local 0@0;", NextFrame()) << "only another player's scores";
    LoadBoard("unknown", 1, 10, 1, 0);
    EXPECT_EQ("board True 0 [ ] max 0 title unknown local 0@0;", NextFrame());
}

TEST_F(GameCenterScoresTest, QueriesTheServiceCannotAskAreRefusedBeforeAnythingChanges)
{
    SignIn();
    // Each case breaks exactly one limit; the text returned is the reason the query was refused.
    const struct
    {
        int from, count, userScope, timeScope;
        const char* message;
    } cases[] = {
        {0, 25, 0, 2, "the range must start at 1 or later, not 0"},
        {-3, 25, 0, 2, "the range must start at 1 or later, not -3"},
        {1, 0, 0, 2, "the range length must be 1 to 100, not 0"},
        {1, 101, 0, 2, "the range length must be 1 to 100, not 101"},
        {1, 25, -1, 2, "the player scope must be 0 or 1, not -1"},
        {1, 25, 0, -1, "the time scope must be 0, 1 or 2, not -1"},
        {1, 25, 0, 3, "the time scope must be 0, 1 or 2, not 3"},
    };
    for (const auto& entry : cases)
    {
        ScriptingArguments arguments;
        arguments.AddInt(entry.from);
        arguments.AddInt(entry.count);
        arguments.AddInt(entry.userScope);
        arguments.AddInt(entry.timeScope);
        EXPECT_EQ(entry.message, CheckText("LoadBoardRefused", arguments));
    }
    // A refused query creates no holder and queues no callback.
    EXPECT_EQ(0, GameCenter::GetLeaderboardHolderCount());
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());

    ScriptingArguments scope;
    scope.AddInt(-1);
    // The leaderboards screen checks the time scope with the same wording.
    EXPECT_EQ("the time scope must be 0, 1 or 2, not -1", CheckText("ShowLeaderboardRefused", scope));
}

TEST_F(GameCenterScoresTest, ALeaderboardLoadedTwiceKeepsOneHolderAndIsDisposedOnce)
{
    SignIn();
    const int before = GameCenter::GetLeaderboardHolderCount();
    LoadBoard("best", 1, 10, 0, 2);
    EXPECT_EQ(before + 1, GameCenter::GetLeaderboardHolderCount());
    NextFrame();
    LoadBoard("best", 1, 10, 0, 2);
    EXPECT_EQ(before + 1, GameCenter::GetLeaderboardHolderCount()) << "the first holder is released by the second load";
    NextFrame();

    ScriptingObject* board = Check("Board");
    ASSERT_NE(nullptr, board);
    ASSERT_NE(nullptr, GameCenter::GetLeaderboardHolder(board));
    // Disposing releases the holder and detaches it from the script object. A second dispose finds
    // none and leaves the count unchanged.
    Check("DisposeBoard");
    EXPECT_EQ(nullptr, GameCenter::GetLeaderboardHolder(board));
    EXPECT_EQ(before, GameCenter::GetLeaderboardHolderCount());
    Check("DisposeBoard");
    EXPECT_EQ(before, GameCenter::GetLeaderboardHolderCount());
    EXPECT_FALSE(GameCenter::IsLeaderboardLoading(board)) << "no holder: not loading";
    Check("DropBoard");
}

TEST_F(GameCenterScoresTest, TheLeaderboardsScreenAppliesATimeScopeOnlyWithAnIdentifier)
{
    SignIn();
    LogCapture log;
    // The script-side call passes no identifier, so the logged line shows every leaderboard and no
    // time scope. The direct call with "best" and 1 logs both.
    ScriptingInvocation show(GetGameCenterScriptingClasses().gameCenterPlatform, "ShowLeaderboardUI");
    show.Invoke();
    GameCenter::ShowSpecificLeaderboardUI("best", 1);
    // Waits for the service before scanning the captured log, so both screen requests have been
    // handled.
    m_Service.WaitUntilIdle();
    std::string lines;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.message.find("leaderboards screen is shown") != std::string::npos)
            lines += entry.message + "\n";
    EXPECT_EQ("Game service: the leaderboards screen is shown (all leaderboards)\n"
              "Game service: the leaderboards screen is shown (leaderboard \"best\", time scope 1)\n", lines);
}

TEST_F(GameCenterScoresTest, TheModuleFillsTheDeliveryStepWhenCreatedAndShutsTheServiceDownWhenDestroyed)
{
    // Clears the delivery slot so the test can see that only the create callback fills it.
    SetPlayerLoopSlot(kPlayerLoopDeliverGameCenterCallback, nullptr);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const uint32_t first = callbacks.createCallbacks.GetCount();
    // Registering adds one create callback and one destroy callback without running either; the
    // slot stays null until the create callbacks are invoked.
    RegisterGameCenterModule();
    EXPECT_EQ(first + 1, callbacks.createCallbacks.GetCount());
    EXPECT_EQ(first + 1, callbacks.destroyCallbacks.GetCount());
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopDeliverGameCenterCallback));
    callbacks.createCallbacks.Invoke();
    EXPECT_EQ(&GameCenter::DeliverQueuedCallback, GetPlayerLoopSlot(kPlayerLoopDeliverGameCenterCallback));

    // Destroying the module ends the service's thread and drops what waits.
    SignIn();
    ReportScore(5, "best");
    m_Service.WaitUntilIdle();
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    // Destroying clears the slot and drops the queued answer without delivering it, so the checks
    // log stays empty.
    callbacks.destroyCallbacks.Invoke();
    EXPECT_EQ(nullptr, GetPlayerLoopSlot(kPlayerLoopDeliverGameCenterCallback));
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
    EXPECT_EQ("", TakeLog());
}
}

TEST_F(GameCenterScoresTest, AchievementRequestsFromScriptsReachTheServiceAndAnswerInLaterFrames)
{
    // Before sign-in both achievement requests are answered false at once, in call order.
    ReportProgress("first", 50.0f);
    Check("ResetAchievements");
    EXPECT_EQ("progress False;reset False;", TakeLog()) << "before sign-in the script side answers at once";

    SignIn();
    ReportProgress("first", 50.0f);
    EXPECT_EQ("progress True;", NextFrame());
    ReportProgress("first", 50.0f);
    // Reporting the same 50 again is no rise over the cached progress, so it is answered false.
    EXPECT_EQ("progress False;", NextFrame()) << "no rise over the cached progress";
    ReportProgress("first", 60.0f);
    EXPECT_EQ("progress True;", NextFrame());
    ReportProgress("", 70.0f);
    // An empty achievement identifier is answered false a frame later.
    EXPECT_EQ("progress False;", NextFrame());

    Check("LoadAchievements");
    // The load shows the last accepted progress, 60.
    EXPECT_EQ("achievements 1 [ first:60 ];", NextFrame());
    Check("ResetAchievements");
    EXPECT_EQ("reset True;", NextFrame());
    Check("LoadAchievements");
    // After the reset the load returns no achievements.
    EXPECT_EQ("achievements 0 [ ];", NextFrame());
}

/*
 * Runs the achievement entry points against a local game service and a recorded script side. Each
 * test signs a player in from a text profile, makes requests, waits for the service thread to go
 * idle, then delivers queued callbacks and checks the recorded calls. The fixture clears the
 * achievement cache before and after each test, because the cache outlives any one service. The
 * Report and Load helpers each wrap one request and return the first value the script received, so
 * the tests read a report's outcome as "1" or "0" and a load as its serialized array.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Modules/GameCenter/Public/AchievementWrapper.h"
#include "Modules/GameCenter/Public/GameCenterTestFixture.h"
#include "Runtime/Testing/FileSizeLimit.h"

namespace
{
using namespace GameCenterTesting;
using ::testing::MatchesRegex;

// The profile most tests sign in with: one player and the achievements first-level and secret,
// whose description fields the descriptions test expects back as written here.
const char kPlayer[] =
    "mirux-game-service 1\nalias Ann\nplayer G:1001\n"
    "achievement first-level 10 0 First steps | Done | Finish the first level\n"
    "achievement secret 5 1 Hidden one\n";

// Reads raw bytes so the state file can be compared exactly before and after a report.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

class AchievementWrapperTest : public GameCenterTest
{
protected:
    void SetUp() override
    {
        GameCenterTest::SetUp();
        // Clears the process-wide cache and banner choice, so no test sees progress cached by the
        // one before it.
        AchievementWrapper::Forget();
        // Path of the service's state file under the fixture root; tests compare it, overwrite it
        // and reopen it after a restart.
        m_StatePath = m_Root + "/GameService.defaults";
    }
    void TearDown() override
    {
        // Repeated here so a cache built against this test's service does not outlive the test.
        AchievementWrapper::Forget();
        GameCenterTest::TearDown();
    }
    // Reports and runs the frames until the answer is delivered; its success.
    std::string Report(const char* identifier, double percent)
    {
        Calls().clear();
        GameCenter::ReportProgress(identifier, percent, m_Callback);
        // The answer comes from the completion thread as a queued record; waiting for idle and
        // then delivering one record reproduces one frame's delivery step.
        m_Service.WaitUntilIdle();
        EXPECT_EQ(1, GameCenter::GetQueuedCallbackCount());
        GameCenter::DeliverQueuedCallback();
        // A missing or different last call becomes "no answer", so the expectation shows it
        // instead of reading from an empty list.
        if (Calls().empty() || Calls().back().method != "ProgressCallbackWrapper" || Calls().back().object != m_Callback)
            return "no answer";
        return Calls().back().values.at(0);
    }
    // Loads the achievements; the array handed over.
    std::string Load()
    {
        Calls().clear();
        GameCenter::LoadAchievements(m_Callback);
        m_Service.WaitUntilIdle();
        // A load calls its callback straight from the completion thread, without the queue, so
        // there is nothing to deliver and exactly one call is expected.
        EXPECT_EQ("AchievementCallbackWrapper", Methods());
        return Calls().empty() ? "" : Calls().back().values.at(0);
    }

    std::string m_StatePath;
    // Null until a test creates a script object; queued records hold a strong handle to it until
    // delivery.
    ScriptingObject* m_Callback = nullptr;
};

TEST_F(AchievementWrapperTest, ProgressIsSentOnlyWhenItRaisesTheCachedValueAndIsKeptAcrossARestart)
{
    SignIn(kPlayer);
    m_Callback = NewObject();

    // The first report loads the cache quietly, then sends.
    EXPECT_EQ("1", Report("first-level", 50.0));
    // The quiet load never reaches the script, so AchievementCallbackWrapper must not appear among
    // the calls.
    EXPECT_EQ(std::string::npos, Methods().find("AchievementCallbackWrapper"));
    double cached = 0.0;
    ASSERT_TRUE(AchievementWrapper::GetCachedPercent("first-level", cached));
    EXPECT_EQ(50.0, cached);

    // Reports of 50 and 49 against a cached 50 are not sent, so the state file must stay
    // byte-for-byte the same.
    const std::string before = ReadWholeFile(m_StatePath);
    EXPECT_EQ("0", Report("first-level", 50.0));
    EXPECT_EQ("0", Report("first-level", 49.0));
    EXPECT_EQ(before, ReadWholeFile(m_StatePath));
    // 60 is above the cached 50, so it is sent.
    EXPECT_EQ("1", Report("first-level", 60.0));

    // A completed achievement takes no more reports.
    EXPECT_EQ("1", Report("secret", 100.0));
    // secret is now at 100, so even a report that names it again is refused.
    EXPECT_EQ("0", Report("secret", 10.0));

    // The next run reads what the file keeps.
    m_Service.Shutdown();
    // Stopping the service, forgetting the cache and reusing the same state file acts as a
    // restart: progress must come back from the file.
    AchievementWrapper::Forget();
    m_Service.SetStatePath(m_StatePath);
    SignIn(kPlayer);
    // Each element starts with the identifier and the percent; the last field only has to be a
    // positive integer, so a regex is used.
    EXPECT_THAT(Load(), MatchesRegex("\\[\\{\"first-level\",60,0,0,[1-9][0-9]*\\},\\{\"secret\",100,1,1,[1-9][0-9]*\\}\\]"));
    ASSERT_TRUE(AchievementWrapper::GetCachedPercent("first-level", cached));
    EXPECT_EQ(60.0, cached);
    EXPECT_EQ("0", Report("first-level", 60.0));
}

TEST_F(AchievementWrapperTest, ReportsTheServiceRefusesDeliverZeroAndCanBeSentAgain)
{
    SignIn(kPlayer);
    m_Callback = NewObject();
    EXPECT_EQ("1", Report("first-level", 50.0));

    // The state file cannot be written: nothing is kept, and the cache
    // goes back so that the same report is sent once the file can be.
    {
        // While this object lives, writes to the state file fail, so the service refuses both
        // reports.
        FileSizeLimit limit;
        EXPECT_EQ("0", Report("first-level", 70.0));
        // A refused report for an achievement that was not cached removes it again rather than
        // leaving 20 behind.
        EXPECT_EQ("0", Report("new-one", 20.0));
    }
    double cached = 0.0;
    ASSERT_TRUE(AchievementWrapper::GetCachedPercent("first-level", cached));
    EXPECT_EQ(50.0, cached);
    EXPECT_FALSE(AchievementWrapper::GetCachedPercent("new-one", cached));
    // The cache went back to 50, so 70 raises it and is sent this time.
    EXPECT_EQ("1", Report("first-level", 70.0));

    // Bad input from a script.
    EXPECT_EQ("0", Report("", 30.0));
    // The empty identifier, NaN and infinity each still get one queued answer of 0.
    EXPECT_EQ("0", Report("first-level", std::nan("")));
    EXPECT_EQ("0", Report("first-level", HUGE_VAL));
    // The empty identifier leaves no cache entry.
    EXPECT_FALSE(AchievementWrapper::GetCachedPercent("", cached));
}

TEST_F(AchievementWrapperTest, AFailedLoadGivesAnEmptyArrayOrAFailedReport)
{
    // Signed out: the load fails.
    LoadService(kPlayer);
    // With the profile loaded but no player signed in, the load fails.
    m_Callback = NewObject();
    // A failed load still calls back, with an empty array, and leaves no cache, so the next
    // report's quiet load also fails and answers 0.
    EXPECT_EQ("[]", Load());
    EXPECT_EQ(m_Callback, Calls().back().object);
    EXPECT_FALSE(AchievementWrapper::HasCache());
    EXPECT_EQ("0", Report("first-level", 10.0));

    // A foreign state file: the first report's load fails, the file stays.
    const std::string foreign = "<plist version=\"1.0\"><dict/></plist>\n";
    // The quiet load fails on this file, and the refused report must leave it as it was.
    std::ofstream(m_StatePath, std::ios::binary) << foreign;
    SignIn(kPlayer);
    EXPECT_EQ("0", Report("first-level", 10.0));
    EXPECT_EQ(foreign, ReadWholeFile(m_StatePath));

    // Without the service nothing is answered.
    LocalGameService absent;
    // A separate service instance replaces the fixture's; none of the four requests may queue
    // anything.
    GameCenter::SetService(&absent);
    GameCenter::ReportProgress("first-level", 10.0, m_Callback);
    GameCenter::LoadAchievements(m_Callback);
    GameCenter::LoadAchievementDescriptions(m_Callback);
    GameCenter::ResetAllAchievements();
    absent.WaitUntilIdle();
    EXPECT_EQ(0, GameCenter::GetQueuedCallbackCount());
    // Restored explicitly, because SetService also drops the shared state built for the replaced
    // service.
    GameCenter::SetService(&m_Service);
}

TEST_F(AchievementWrapperTest, AResetKeepsTheCacheUntilTheNextLoad)
{
    SignIn(kPlayer);
    m_Callback = NewObject();
    EXPECT_EQ("1", Report("first-level", 60.0));
    GameCenter::ResetAllAchievements();
    m_Service.WaitUntilIdle();
    GameCenter::DeliverQueuedCallback();
    // A reset answers through the queue, with 1 for success.
    EXPECT_EQ("TriggerResetAchievementCallback", Calls().back().method);
    EXPECT_EQ((std::vector<std::string>{"1"}), Calls().back().values);

    // The cache still holds 60 after the reset, so the same report is not sent.
    EXPECT_EQ("0", Report("first-level", 60.0));
    // The load after the reset finds no progress and replaces the cache with an empty one.
    EXPECT_EQ("[]", Load());
    // With no cached value left, 60 raises the progress and is sent.
    EXPECT_EQ("1", Report("first-level", 60.0));
}

TEST_F(AchievementWrapperTest, DescriptionsArriveDirectlyAndTheCallbackAfterTheLastImage)
{
    SignIn(kPlayer);
    m_Callback = NewObject();
    GameCenter::LoadAchievementDescriptions(m_Callback);
    // Forcing a collection while the load is in flight shows that the held callback is still the
    // same object at delivery.
    ScriptingGCCollect(1);
    m_Service.WaitUntilIdle();
    // No description has an image here, so none is set.
    EXPECT_EQ("ClearAchievementDescriptions,SetAchievementDescription,SetAchievementDescription", Methods());
    ASSERT_EQ(3u, Calls().size());
    // The clear carries the number of descriptions, and each set call carries the description's
    // index.
    EXPECT_EQ((std::vector<std::string>{"2"}), Calls()[0].values);
    EXPECT_EQ((std::vector<std::string>{"{\"first-level\",\"First steps\",null,\"Done\",\"Finish the first level\",0,10}", "0"}), Calls()[1].values);
    EXPECT_EQ((std::vector<std::string>{"{\"secret\",\"Hidden one\",null,\"\",\"\",1,5}", "1"}), Calls()[2].values);
    // Only the completion callback is queued; the clear and the descriptions were invoked directly
    // from the completion thread.
    ASSERT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("TriggerAchievementDescriptionCallback", Calls().back().method);
    EXPECT_EQ(m_Callback, Calls().back().object);

    // No descriptions: cleared at once, the callback queued.
    SignIn("mirux-game-service 1\nalias Ann\nplayer G:1001\n");
    // A profile with no achievements.
    GameCenter::LoadAchievementDescriptions(m_Callback);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("ClearAchievementDescriptions", Methods());
    EXPECT_EQ((std::vector<std::string>{"0"}), Calls()[0].values);
    EXPECT_EQ(1, GameCenter::GetQueuedCallbackCount());
    GameCenter::DeliverQueuedCallback();

    // A failed load: both queued, the clear first.
    LoadService(kPlayer);
    // On a failed load nothing is invoked directly; the clear with count 0 and the callback are
    // both queued and delivered in that order.
    Calls().clear();
    GameCenter::LoadAchievementDescriptions(m_Callback);
    m_Service.WaitUntilIdle();
    EXPECT_EQ("", Methods());
    GameCenter::DeliverQueuedCallback();
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("ClearAchievementDescriptions,TriggerAchievementDescriptionCallback", Methods());
    EXPECT_EQ((std::vector<std::string>{"0"}), Calls()[0].values);
}

TEST_F(AchievementWrapperTest, TheAchievementsScreenIsShownAndDismissed)
{
    SignIn(kPlayer);
    GameCenter::ShowAchievementsUI();
    m_Service.WaitUntilIdle();
    // Once the service is idle, the screen is no longer reported as shown.
    EXPECT_FALSE(AchievementWrapper::IsAchievementsUIShown());
    // The focus comes back at the next delivery step, on the main thread.
    GameCenter::DeliverQueuedCallback();
    EXPECT_EQ("", Methods());
}
}

/*
 * Tests of score reporting and leaderboard queries, run against a state file in a temporary folder
 * with a fixed clock. Each helper posts one request and waits for the completion thread to go
 * idle, so results are read only after the handler ran. The first test covers the sign-in and
 * identifier errors, keeping the best score, and scores read by a second service on the same file.
 * The second steps the clock through the time scopes and checks the range filter, the player
 * filter and the query errors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/GameService/LocalGameService.h"
#include "Runtime/Testing/TemporaryFolderTest.h"

namespace
{
// The time the test clock returns; SetUp resets it, and tests move it forward to age stored
// scores.
int64_t s_Now = 1800000000;
int64_t TestClock()
{
    return s_Now;
}

class LocalGameServiceScores : public TemporaryFolderTest
{
protected:
    LocalGameServiceScores() : TemporaryFolderTest("mirux-scores") {}
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        m_Service.SetStatePath(m_Root + "/GameService.defaults");
        std::string error;
        // Only the format line, alias and player: no friends, users or achievements.
        ASSERT_TRUE(m_Service.LoadFromText("mirux-game-service 1\nalias Ann\nplayer G:1001\n", error)) << error;
        m_Service.SetClock(&TestClock);
        s_Now = 1800000000;
    }
    void SignIn()
    {
        m_Service.Authenticate([](bool, const std::string*) {});
        m_Service.WaitUntilIdle();
    }
    std::string Report(const std::string& leaderboard, int64_t value)
    {
        // Stays "?" if the handler never ran.
        std::string result = "?";
        m_Service.ReportScore(leaderboard, value, [&result](const std::string* error) { result = error != nullptr ? *error : "ok"; });
        m_Service.WaitUntilIdle();
        return result;
    }
    std::string Load(LocalLeaderboard& board)
    {
        // Wraps the caller's board without owning it: the empty deleter never frees it, and the
        // wait below keeps the board alive until the work is done.
        std::shared_ptr<LocalLeaderboard> shared(&board, [](LocalLeaderboard*) {});
        std::string result = "?";
        m_Service.LoadScores(shared, [&result](const std::string* error) { result = error != nullptr ? *error : "ok"; });
        m_Service.WaitUntilIdle();
        EXPECT_FALSE(board.IsLoading());
        return result;
    }

    LocalGameService m_Service;
};

TEST_F(LocalGameServiceScores, KeepsThePlayersBestScoreWithItsDate)
{
    EXPECT_EQ("the player is not signed in", Report("best", 5));
    SignIn();
    EXPECT_EQ("ok", Report("best", 50));
    s_Now += 10;
    // Lower than 50: "ok", but the stored score and its date stay.
    EXPECT_EQ("ok", Report("best", 30));
    EXPECT_EQ("ok", Report("other", -7));
    EXPECT_EQ("the leaderboard identifier is empty", Report("", 1));
    EXPECT_EQ("the leaderboard identifier is not UTF-8", Report("bad\xC0\xAF", 1));

    LocalLeaderboard board;
    board.identifier = "best";
    ASSERT_EQ("ok", Load(board));
    ASSERT_EQ(1u, board.scores.size());
    EXPECT_EQ(50, board.scores[0].value);
    EXPECT_EQ(1800000000, board.scores[0].date);
    EXPECT_EQ("50", board.scores[0].formattedValue);
    EXPECT_EQ("G:1001", board.scores[0].playerID);
    EXPECT_EQ(1, board.scores[0].rank);
    EXPECT_TRUE(board.hasLocalPlayerScore);
    EXPECT_EQ(1u, board.maxRange);
    EXPECT_EQ("best", board.title);

    // Above 32 bits, it is kept whole; as a new best it also takes the later date.
    EXPECT_EQ("ok", Report("best", 4294967296LL));
    ASSERT_EQ("ok", Load(board));
    EXPECT_EQ(4294967296LL, board.scores[0].value);
    EXPECT_EQ(1800000010, board.scores[0].date);

    // Kept in the state file: another player on the same file ranks beside it after a restart.
    m_Service.Shutdown();
    // A second service with its own player reads the same file once the first one's Shutdown has
    // let its thread finish.
    LocalGameService restarted;
    restarted.SetStatePath(m_Root + "/GameService.defaults");
    restarted.SetClock(&TestClock);
    std::string error;
    ASSERT_TRUE(restarted.LoadFromText("mirux-game-service 1\nalias Bo\nplayer G:2002\n", error)) << error;
    restarted.Authenticate([](bool, const std::string*) {});
    // 60 is below 4294967296, so this player ranks second and localPlayerScore carries rank 2.
    restarted.ReportScore("best", 60, [](const std::string*) {});
    std::shared_ptr<LocalLeaderboard> shared = std::make_shared<LocalLeaderboard>();
    shared->identifier = "best";
    restarted.LoadScores(shared, [](const std::string*) {});
    // The three requests ran in order on one thread, so one wait covers them.
    restarted.WaitUntilIdle();
    ASSERT_EQ(2u, shared->scores.size());
    EXPECT_EQ("G:1001", shared->scores[0].playerID);
    EXPECT_EQ(4294967296LL, shared->scores[0].value);
    EXPECT_EQ("G:2002", shared->scores[1].playerID);
    EXPECT_EQ(2, shared->scores[1].rank);
    EXPECT_TRUE(shared->hasLocalPlayerScore);
    EXPECT_EQ(2, shared->localPlayerScore.rank);
    restarted.Shutdown();
}

TEST_F(LocalGameServiceScores, QueriesSelectByTimePlayersAndRange)
{
    SignIn();
    ASSERT_EQ("ok", Report("best", 10));
    // Each row gives how far the clock moved past the report, the query, and the counts expected.
    // Two days is outside the day but inside the week, and eight days is outside the week.
    // Location 2 returns nothing yet matches one, and a list holding only G:2002 matches nothing.
    const struct
    {
        int64_t laterBy;
        int timeScope;
        int rangeLocation;
        bool onlyOthers;
        size_t scores;
        uint32_t maxRange;
    } cases[] = {
        {0, LocalLeaderboard::kTimeScopeToday, 1, false, 1, 1},
        {2 * 24 * 3600, LocalLeaderboard::kTimeScopeToday, 1, false, 0, 0},
        {2 * 24 * 3600, LocalLeaderboard::kTimeScopeWeek, 1, false, 1, 1},
        {8 * 24 * 3600, LocalLeaderboard::kTimeScopeWeek, 1, false, 0, 0},
        {8 * 24 * 3600, LocalLeaderboard::kTimeScopeAllTime, 1, false, 1, 1},
        {0, LocalLeaderboard::kTimeScopeAllTime, 2, false, 0, 1},
        {0, LocalLeaderboard::kTimeScopeAllTime, 1, true, 0, 0},
    };
    for (const auto& entry : cases)
    {
        s_Now = 1800000000 + entry.laterBy;
        LocalLeaderboard board;
        board.identifier = "best";
        board.timeScope = entry.timeScope;
        board.rangeLocation = entry.rangeLocation;
        board.hasPlayerIDs = entry.onlyOthers;
        if (entry.onlyOthers)
            board.playerIDs = {"G:2002"};
        ASSERT_EQ("ok", Load(board));
        EXPECT_EQ(entry.scores, board.scores.size()) << entry.laterBy << " " << entry.timeScope << " " << entry.rangeLocation;
        EXPECT_EQ(entry.maxRange, board.maxRange) << entry.laterBy << " " << entry.timeScope;
    }

    LocalLeaderboard bad;
    bad.identifier = "best";
    bad.rangeLength = 0;
    // Refused by the query check before the state is read.
    EXPECT_EQ("the range length must be 1 to 100, not 0", Load(bad));
    bad.rangeLength = 10;
    bad.hasPlayerIDs = true;
    bad.playerIDs = {""};
    // An empty identifier in the player list is refused too.
    EXPECT_EQ("a player identifier is empty or not UTF-8", Load(bad));
}
}

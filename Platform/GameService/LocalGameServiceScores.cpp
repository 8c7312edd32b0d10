/*
 * Scores and leaderboards of the local game service, kept in the state file as one best-score
 * entry and one date entry per player and leaderboard. ReportScore and LoadScores post their work
 * to the completion thread, where TakeSignedInPlayer supplies the player and the time, then
 * ChangeState or ReadState works on the entries. LoadScores scans every key, keeps this
 * leaderboard's scores that pass the board's filters, ranks them and fills the board. A clock set
 * through SetClock replaces the wall clock for dates and time scopes.
 */
#include "Platform/GameService/LocalGameService.h"

#include <algorithm>
#include <ctime>

#include "Platform/Device/UserDefaults.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kScorePrefix[] = "score ";
const char kScoreDatePrefix[] = "score-date ";

// Used whenever no clock was set through SetClock.
int64_t WallClock()
{
    return int64_t(std::time(nullptr));
}

// A score dated exactly one day (or week) before now is outside. With now 1800172800, the day
// scope needs a date after 1800086400, so a score at 1800000000 is dropped while the week scope
// keeps it. Any other scope passes every score.
bool InTimeScope(const LocalScore& score, int timeScope, int64_t now)
{
    if (timeScope == LocalLeaderboard::kTimeScopeToday)
        return score.date > now - 24 * 60 * 60;
    if (timeScope == LocalLeaderboard::kTimeScopeWeek)
        return score.date > now - 7 * 24 * 60 * 60;
    return true;
}

// "score <player> <leaderboard>": the player's identifier holds no space.
std::string ScoreKey(const std::string& player, const std::string& leaderboardID)
{
    return kScorePrefix + player + " " + leaderboardID;
}

// "score-date ..." keys fail the prefix test, as their sixth character is '-'. The first space
// ends the player, who must not be empty, and the rest must equal the identifier exactly: "score
// G:1001 best" gives "G:1001" for "best" but fails for "bes".
bool ParseScoreKey(const std::string& key, const std::string& leaderboardID, std::string& player)
{
    const size_t prefix = sizeof(kScorePrefix) - 1;
    if (key.compare(0, prefix, kScorePrefix) != 0)
        return false;
    const size_t space = key.find(' ', prefix);
    if (space == std::string::npos || space == prefix || key.compare(space + 1, std::string::npos, leaderboardID) != 0)
        return false;
    player = key.substr(prefix, space - prefix);
    return true;
}
}

void LocalGameService::SetClock(int64_t (*now)())
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Clock = now;
}

// An earlier error is kept, so a bad identifier is reported rather than the sign-in. The player
// and time are filled in either way.
void LocalGameService::TakeSignedInPlayer(std::string& error, std::string& player, int64_t& now) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (error.empty() && !m_Authenticated)
        error = "the player is not signed in";
    player = m_PlayerID;
    now = (m_Clock != nullptr ? m_Clock : &WallClock)();
}

void LocalGameService::ReportScore(const std::string& leaderboardID, int64_t value, ResultHandler handler)
{
    Post([this, leaderboardID, value, handler]() {
        std::string error = CheckLeaderboardIdentifier(leaderboardID);
        std::string player;
        int64_t now = 0;
        TakeSignedInPlayer(error, player, now);
        if (error.empty())
            ChangeState([&](UserDefaults& state, std::string& changeError) {
                const std::string key = ScoreKey(player, leaderboardID);
                const UserDefaults::Value* best = state.Find(key);
                // An equal or lower score keeps the stored one and its date: 50 at time T, then 30
                // at T+10, leaves 50 dated T.
                if (best != nullptr && best->type == UserDefaults::kInteger && best->integer >= value)
                    return true;
                // If either set fails, ChangeState leaves the file as it was.
                if (!state.SetInteger(key, value) || !state.SetInteger(kScoreDatePrefix + player + " " + leaderboardID, now))
                {
                    changeError = "the game service state is full";
                    return false;
                }
                return true;
            }, error);
        handler(error.empty() ? nullptr : &error);
    });
}

void LocalGameService::LoadScores(std::shared_ptr<LocalLeaderboard> leaderboard, ResultHandler handler)
{
    // Set on the caller's thread, so the board reads as loading until the posted work ends.
    leaderboard->SetLoading(true);
    Post([this, leaderboard, handler]() {
        LocalLeaderboard& board = *leaderboard;
        std::string error = board.CheckQuery();
        std::string localPlayer;
        int64_t now = 0;
        TakeSignedInPlayer(error, localPlayer, now);
        std::vector<LocalScore> ranked;
        if (error.empty())
            ReadState([&](UserDefaults& state) {
                for (const std::string& key : state.GetKeys())
                {
                    LocalScore score;
                    if (!ParseScoreKey(key, board.identifier, score.playerID))
                        continue;
                    const UserDefaults::Value* value = state.Find(key);
                    const UserDefaults::Value* date = state.Find(kScoreDatePrefix + score.playerID + " " + board.identifier);
                    if (value == nullptr || value->type != UserDefaults::kInteger)
                        continue;
                    score.leaderboardID = board.identifier;
                    score.value = value->integer;
                    score.formattedValue = std::to_string(value->integer);
                    score.date = date != nullptr && date->type == UserDefaults::kInteger ? date->integer : 0;
                    // The service knows no friends' scores: friends only leaves the player's own.
                    const bool inPlayers = board.playerScope == LocalLeaderboard::kPlayerScopeGlobal || score.playerID == localPlayer;
                    const bool listed = !board.hasPlayerIDs || std::find(board.playerIDs.begin(), board.playerIDs.end(), score.playerID) != board.playerIDs.end();
                    if (inPlayers && listed && InTimeScope(score, board.timeScope, now))
                        ranked.push_back(score);
                }
            }, error);
        // Each answer clears the earlier results; on an error the board is left empty, with no
        // title.
        board.scores.clear();
        board.hasLocalPlayerScore = false;
        board.localPlayerScore = LocalScore();
        board.maxRange = 0;
        board.title = error.empty() ? board.identifier : std::string();
        if (error.empty())
        {
            // Higher value, then earlier date, then lower identifier: a complete order, so ties
            // always rank the same way.
            std::stable_sort(ranked.begin(), ranked.end(), [](const LocalScore& a, const LocalScore& b) {
                return a.value != b.value ? a.value > b.value : a.date != b.date ? a.date < b.date : a.playerID < b.playerID;
            });
            for (size_t i = 0; i < ranked.size(); ++i)
            {
                // Ranks count every selected score before the range cut, so the local player's
                // rank holds even outside the range.
                ranked[i].rank = int(i) + 1;
                if (ranked[i].playerID == localPlayer)
                {
                    board.hasLocalPlayerScore = true;
                    board.localPlayerScore = ranked[i];
                }
                // rangeLocation counts from 1: location 2 with one selected score returns none,
                // yet maxRange is 1.
                const size_t first = size_t(board.rangeLocation) - 1;
                if (i >= first && i < first + size_t(board.rangeLength))
                    board.scores.push_back(ranked[i]);
            }
            board.maxRange = uint32_t(ranked.size());
        }
        board.SetLoading(false);
        handler(error.empty() ? nullptr : &error);
    });
}

void LocalGameService::ShowLeaderboards(const std::string* leaderboardID, int timeScope, ScreenClosedHandler closed)
{
    // Built here, so leaderboardID need only live for the call.
    const std::string which = leaderboardID != nullptr ? "leaderboard \"" + *leaderboardID + "\", time scope " + std::to_string(timeScope) : "all leaderboards";
    Post([which, closed]() {
        LogString(("Game service: the leaderboards screen is shown (" + which + ")").c_str());
        LogString("Game service: the leaderboards screen is closed");
        closed();
    });
}

#include "Platform/GameService/LocalGameService.h"

#include <algorithm>
#include <ctime>

#include "Runtime/Logging/LogAssert.h"

namespace
{
int64_t WallClock()
{
    return int64_t(std::time(nullptr));
}

bool InTimeScope(const LocalScore& score, int timeScope, int64_t now)
{
    if (timeScope == LocalLeaderboard::kTimeScopeToday)
        return score.date > now - 24 * 60 * 60;
    if (timeScope == LocalLeaderboard::kTimeScopeWeek)
        return score.date > now - 7 * 24 * 60 * 60;
    return true;
}
}

void LocalGameService::SetClock(int64_t (*now)())
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Clock = now;
}

void LocalGameService::ReportScore(const std::string& leaderboardID, int64_t value, ResultHandler handler)
{
    Post([this, leaderboardID, value, handler]() {
        std::string error = CheckLeaderboardIdentifier(leaderboardID);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (error.empty() && !m_Authenticated)
                error = "the player is not signed in";
            if (error.empty())
            {
                std::vector<LocalScore>& scores = m_Scores[leaderboardID];
                auto own = std::find_if(scores.begin(), scores.end(), [this](const LocalScore& score) { return score.playerID == m_PlayerID; });
                if (own == scores.end())
                    own = scores.insert(scores.end(), LocalScore());
                if (own->playerID.empty() || value > own->value)
                {
                    own->leaderboardID = leaderboardID;
                    own->playerID = m_PlayerID;
                    own->value = value;
                    own->formattedValue = std::to_string(value);
                    own->date = (m_Clock != nullptr ? m_Clock : &WallClock)();
                }
            }
        }
        handler(error.empty() ? nullptr : &error);
    });
}

void LocalGameService::LoadScores(std::shared_ptr<LocalLeaderboard> leaderboard, ResultHandler handler)
{
    leaderboard->SetLoading(true);
    Post([this, leaderboard, handler]() {
        LocalLeaderboard& board = *leaderboard;
        std::string error = board.CheckQuery();
        std::vector<LocalScore> ranked;
        std::string localPlayer;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (error.empty() && !m_Authenticated)
                error = "the player is not signed in";
            const int64_t now = (m_Clock != nullptr ? m_Clock : &WallClock)();
            auto found = m_Scores.find(board.identifier);
            if (error.empty() && found != m_Scores.end())
                for (const LocalScore& score : found->second)
                {
                    // The service knows no friends' scores: friends only leaves the player's own.
                    const bool inPlayers = board.playerScope == LocalLeaderboard::kPlayerScopeGlobal || score.playerID == m_PlayerID;
                    const bool listed = !board.hasPlayerIDs || std::find(board.playerIDs.begin(), board.playerIDs.end(), score.playerID) != board.playerIDs.end();
                    if (inPlayers && listed && InTimeScope(score, board.timeScope, now))
                        ranked.push_back(score);
                }
            localPlayer = m_PlayerID;
        }
        board.scores.clear();
        board.hasLocalPlayerScore = false;
        board.localPlayerScore = LocalScore();
        board.maxRange = 0;
        board.title = error.empty() ? board.identifier : std::string();
        if (error.empty())
        {
            std::stable_sort(ranked.begin(), ranked.end(), [](const LocalScore& a, const LocalScore& b) {
                return a.value != b.value ? a.value > b.value : a.date < b.date;
            });
            for (size_t i = 0; i < ranked.size(); ++i)
            {
                ranked[i].rank = int(i) + 1;
                if (ranked[i].playerID == localPlayer)
                {
                    board.hasLocalPlayerScore = true;
                    board.localPlayerScore = ranked[i];
                }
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
    const std::string which = leaderboardID != nullptr ? "leaderboard \"" + *leaderboardID + "\", time scope " + std::to_string(timeScope) : "all leaderboards";
    Post([which, closed]() {
        LogString(("Game service: the leaderboards screen is shown (" + which + ")").c_str());
        LogString("Game service: the leaderboards screen is closed");
        closed();
    });
}

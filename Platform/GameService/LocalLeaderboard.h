// A leaderboard query of the local game service and, once loaded, its
// answer: the query is set before the load, the answer is written on the
// service's completion thread and read there by the load's handler.
//
// Query values, as the device's service numbers them:
//   player scope 0 everyone, 1 friends only;
//   time scope 0 today, 1 this week, 2 all time;
//   range: location from 1, length 1 to kMaxRangeLength.
//
// Threading: IsLoading from any thread; the rest as said above.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct LocalScore
{
    std::string leaderboardID;
    std::string playerID;
    std::string formattedValue;
    int64_t value = 0;
    // Whole seconds since 1970.
    int64_t date = 0;
    // From 1; 0 for a score not ranked.
    int rank = 0;
};

class LocalLeaderboard
{
public:
    enum { kMaxRangeLength = 100 };
    enum PlayerScope { kPlayerScopeGlobal = 0, kPlayerScopeFriendsOnly = 1 };
    enum TimeScope { kTimeScopeToday = 0, kTimeScopeWeek = 1, kTimeScopeAllTime = 2 };

    std::string identifier;
    // Only these players' scores when hasPlayerIDs is set.
    bool hasPlayerIDs = false;
    std::vector<std::string> playerIDs;
    int playerScope = kPlayerScopeGlobal;
    int timeScope = kTimeScopeAllTime;
    int rangeLocation = 1;
    int rangeLength = 25;

    // The answer of the last load.
    std::vector<LocalScore> scores;
    bool hasLocalPlayerScore = false;
    LocalScore localPlayerScore;
    uint32_t maxRange = 0;
    std::string title;

    bool IsLoading() const { return m_Loading.load(); }
    void SetLoading(bool loading) { m_Loading.store(loading); }

    // Empty when the query can be asked, else why not.
    std::string CheckQuery() const;

private:
    std::atomic<bool> m_Loading{false};
};

// Empty when the identifier names a leaderboard (not empty, UTF-8), else why not.
std::string CheckLeaderboardIdentifier(const std::string& identifier);

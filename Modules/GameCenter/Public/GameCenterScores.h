// Scores and leaderboards of the social platform: reporting a score,
// the simple load (the score at rank 1 of a leaderboard, handed over at
// once as an array), the full load through a script GcLeaderboard (filled,
// then its callback queued) and the leaderboards screen.
//
// Without the game service no request reaches it and nothing is delivered.
// A query the service cannot ask (an empty or non-UTF-8 identifier, a range
// before 1 or longer than 100, a scope out of range) is refused: logged and
// delivered as a failure.
//
// Threading: requests on the main thread; answers on the service's
// completion thread (attached to the script runtime), queued ones delivered
// on the main thread.
//
//   GameCenter::ReportScore(1200, "best.times", callbackObject);
//   GameCenter::ShowLeaderboardUI(nullptr, LocalLeaderboard::kTimeScopeAllTime);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Modules/GameCenter/Public/GameCenterRecords.h"
#include "Runtime/Mono/ScriptingTypes.h"

class LocalLeaderboard;
struct LocalScore;

namespace GameCenter
{
    // The record of a score, its texts made as script strings.
    GcScoreData MakeScoreData(const LocalScore& score);

    void ReportScore(int64_t score, const char* leaderboardID, ScriptingObject* callback);
    void LoadScores(const char* leaderboardID, ScriptingObject* callback);
    // Makes the object's holder (releasing an earlier one) and loads into it.
    void LoadLeaderboardScores(ScriptingObject* leaderboardObject, const char* leaderboardID, int rangeLocation, int rangeLength,
        const std::vector<std::string>* playerIDs, int playerScope, int timeScope, ScriptingObject* callback);
    // Empty when the query can be asked, else why not.
    std::string CheckLeaderboardQuery(const char* leaderboardID, int rangeLocation, int rangeLength, int playerScope, int timeScope);
    std::string CheckTimeScope(int timeScope);
    // No identifier: the default screen of every leaderboard, and the time
    // scope is not applied.
    void ShowLeaderboardUI(const char* leaderboardID, int timeScope);
    void ShowSpecificLeaderboardUI(const char* leaderboardID, int timeScope);
}

// The native side of a script GcLeaderboard: the holder a leaderboard load
// makes, whose address the script object keeps in its first field until
// Dispose. The holder keeps the service's leaderboard (null until the
// service made it) and the script object by a weak handle, so an object the
// script dropped is still collected and its finaliser can dispose of it.
//
// Threading: main thread, except Dispose, which the runtime's finaliser
// thread may run; the object is unreachable then, so nothing else uses the
// holder, and a load still under way keeps what it needs itself.
#pragma once

#include <memory>

#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingTypes.h"

class LocalLeaderboard;

struct GameCenterLeaderboardHolder
{
    std::shared_ptr<LocalLeaderboard> leaderboard;
    ScriptingGCHandle scriptObject;
};

namespace GameCenter
{
    // The object's holder, or null.
    GameCenterLeaderboardHolder* GetLeaderboardHolder(ScriptingObject* leaderboardObject);
    // A new holder stored in the object; an earlier one is released first.
    GameCenterLeaderboardHolder* MakeLeaderboardHolder(ScriptingObject* leaderboardObject);
    // Whether the service is still loading the holder's leaderboard; false
    // without a holder or a leaderboard.
    bool IsLeaderboardLoading(ScriptingObject* leaderboardObject);
    // Releases the holder and clears the field; nothing when it is clear.
    void DisposeLeaderboard(ScriptingObject* leaderboardObject);
    int GetLeaderboardHolderCount();
}

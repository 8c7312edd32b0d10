/*
 * Keeps one heap-allocated holder for each script GcLeaderboard in the object's cached-pointer
 * slot. MakeLeaderboardHolder disposes of any earlier holder before it stores a new one, so a slot
 * never holds two. DisposeLeaderboard clears the slot and then frees the holder. A process-wide
 * count tracks the live holders.
 */
#include "Modules/GameCenter/Public/GameCenterLeaderboard.h"

#include <atomic>

#include "Platform/GameService/LocalLeaderboard.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

namespace
{
// Atomic because DisposeLeaderboard may run on the finaliser thread while the main thread makes
// holders.
std::atomic<int> s_HolderCount{0};
}

GameCenterLeaderboardHolder* GameCenter::GetLeaderboardHolder(ScriptingObject* leaderboardObject)
{
    return static_cast<GameCenterLeaderboardHolder*>(ScriptingWrapperGetCachedPtr(leaderboardObject));
}

GameCenterLeaderboardHolder* GameCenter::MakeLeaderboardHolder(ScriptingObject* leaderboardObject)
{
    DisposeLeaderboard(leaderboardObject);
    GameCenterLeaderboardHolder* holder = MIRUX_NEW(GameCenterLeaderboardHolder, kMemMono)();
    holder->scriptObject.Acquire(leaderboardObject, kScriptingGCHandleWeak);
    ScriptingWrapperSetCachedPtr(leaderboardObject, holder);
    s_HolderCount.fetch_add(1);
    return holder;
}

bool GameCenter::IsLeaderboardLoading(ScriptingObject* leaderboardObject)
{
    GameCenterLeaderboardHolder* holder = GetLeaderboardHolder(leaderboardObject);
    return holder != nullptr && holder->leaderboard && holder->leaderboard->IsLoading();
}

void GameCenter::DisposeLeaderboard(ScriptingObject* leaderboardObject)
{
    GameCenterLeaderboardHolder* holder = GetLeaderboardHolder(leaderboardObject);
    if (holder == nullptr)
        return;
    // The slot is cleared before the delete, so the object never points at freed memory.
    ScriptingWrapperSetCachedPtr(leaderboardObject, nullptr);
    holder->scriptObject.Release();
    MIRUX_DELETE(holder, kMemMono);
    s_HolderCount.fetch_sub(1);
}

int GameCenter::GetLeaderboardHolderCount()
{
    return s_HolderCount.load();
}

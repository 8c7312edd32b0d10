// Players and friends of the social platform. A request fetches the players
// from the game service and hands each one to GameCenterPlatform at once
// ("SetFriends" / "SetUser", after "ClearFriends" / "ClearUsers" with the
// count) with a placeholder picture, then asks for every player's photo and
// hands the pictures over as they come ("SetFriendImage" / "SetUserImage");
// after the last one the script's callback is queued
// ("TriggerFriendsCallbackWrapper" with 1, "TriggerUsersCallbackWrapper").
// Errors of the service are not passed on: a failed load ends the request
// with its callback and nothing set.
//
// Each request counts its own photos, so requests in flight together each
// complete once, after their own last photo.
//
// Threading: requests from the main thread; the rest runs on the service's
// completion thread, attached to the script runtime.
//
//   GameCenter::LoadFriends(callback);     // from the script binding
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GameService/LocalGameService.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace GameCenter
{
    void LoadFriends(ScriptingObject* callback);
    // Null elements of the array are left out.
    void LoadUsers(ScriptingArray* identifiers, ScriptingObject* callback);
    void LoadUsers(const std::vector<std::string>& identifiers, ScriptingObject* callback);
}

class PlayerWrapper
{
public:
    typedef LocalGameService::Player Player;
    typedef std::function<void()> Completion;
    typedef std::function<bool(const Player& player)> IsFriendTest;

    // One request's players: the photos still awaited and what runs after
    // the last.
    struct Batch
    {
        int total = 0;
        int arrived = 0;
        Completion completion;
    };

    static void LoadFriends(Completion completion);
    static void LoadUserIds(const std::vector<std::string>& identifiers, bool friends, Completion completion);
    static void ProcessUsers(const std::vector<Player>& players, bool friends, Completion completion, IsFriendTest isFriend);
    static void ProcessNonFriendUsersUsingNewAPI(const std::vector<Player>& players, Completion completion, const std::vector<Player>& friendPlayers);
    static void LoadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const Player& player, bool friends, int index, const std::shared_ptr<Batch>& batch);
    // What a photo's arrival does: the picture to the script, then the
    // completion when it was the batch's last.
    static void HandleUserPhoto(const void* photo, const std::string* error, bool friends, int index, const std::shared_ptr<Batch>& batch);
};

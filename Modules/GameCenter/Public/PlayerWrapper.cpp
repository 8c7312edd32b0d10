/*
 * Connects the script's player requests to PlayerWrapper. Each GameCenter entry wraps the callback
 * object in a shared HeldCallback that the completion captures, so the object lives until its
 * record is queued. PlayerWrapper asks the service for players and hands each one to the script
 * with a placeholder picture. It then asks for every photo. A Batch shared by that request's photo
 * completions counts arrivals, so the completion runs once, after the request's last photo.
 */
#include "Modules/GameCenter/Public/PlayerWrapper.h"

#include <set>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Modules/GameCenter/Public/GameCenterRecords.h"
#include "Modules/GameCenter/Public/HeldCallback.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"

namespace
{
// An empty text reaches the script as null, not as an empty string.
ScriptingString* StringOrNull(const std::string& text)
{
    return text.empty() ? nullptr : ScriptingStringNew(text.c_str());
}

void InvokeWithCount(const char* methodName, int count)
{
    ScriptingArguments arguments;
    arguments.AddInt(count);
    GameCenter::InvokePlatformMethod(methodName, arguments);
}
}

void GameCenter::LoadFriends(ScriptingObject* callback)
{
    const std::shared_ptr<HeldCallback> held = HeldCallback::Make(callback);
    PlayerWrapper::LoadFriends([held]() { QueueCallback("TriggerFriendsCallbackWrapper", held->Get(), {QueuedValue::Int(1)}); });
}

void GameCenter::LoadUsers(ScriptingArray* identifiers, ScriptingObject* callback)
{
    std::vector<std::string> texts;
    const uint32_t count = ScriptingArrayLengthSafe(identifiers);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each identifier is copied into a std::string, so the list the service works on holds no
        // script strings.
        ScriptingString* text = reinterpret_cast<ScriptingString*>(ScriptingArrayGetObjectElement(identifiers, i));
        if (text != nullptr)
            texts.push_back(ScriptingStringToCoreString(text).c_str());
    }
    LoadUsers(texts, callback);
}

void GameCenter::LoadUsers(const std::vector<std::string>& identifiers, ScriptingObject* callback)
{
    const std::shared_ptr<HeldCallback> held = HeldCallback::Make(callback);
    PlayerWrapper::LoadUserIds(identifiers, false, [held]() { QueueCallback("TriggerUsersCallbackWrapper", held->Get(), {}); });
}

void PlayerWrapper::LoadFriends(Completion completion)
{
    // Without an available service, neither the completion nor the callback ever runs.
    if (!GameCenter::GetState().available)
        return;
    // The service's error is not looked at: a failed load has no players.
    GameCenter::GetService().LoadFriendPlayers([completion](const std::vector<Player>& players, const std::string*) {
        ProcessUsers(players, true, completion, [](const Player&) { return true; });
    });
}

void PlayerWrapper::LoadUserIds(const std::vector<std::string>& identifiers, bool friends, Completion completion)
{
    // An empty list completes synchronously, before the availability check, so it is answered even
    // without a service.
    if (identifiers.empty())
    {
        completion();
        return;
    }
    if (!GameCenter::GetState().available)
        return;
    GameCenter::GetService().LoadPlayers(identifiers, [friends, completion](const std::vector<Player>& players, const std::string* error) {
        ScriptingAttachThreadScope attach;
        // An empty or failed answer completes without ClearUsers or any SetUser call.
        if (players.empty() || error != nullptr)
        {
            completion();
            return;
        }
        if (friends)
        {
            ProcessUsers(players, true, completion, [](const Player&) { return true; });
            return;
        }
        // For a non-friend lookup, a second request for the friend list decides each player's
        // friend flag. Its error argument is not read, so the flags come from whatever list
        // arrives.
        GameCenter::GetService().LoadFriendPlayers([players, completion](const std::vector<Player>& friendPlayers, const std::string*) {
            ProcessNonFriendUsersUsingNewAPI(players, completion, friendPlayers);
        });
    });
}

void PlayerWrapper::ProcessNonFriendUsersUsingNewAPI(const std::vector<Player>& players, Completion completion, const std::vector<Player>& friendPlayers)
{
    // Ordered byte by byte, so a lookup is a lower bound and an equality test.
    std::set<std::string> friendIDs;
    // Empty identifiers are left out of the set, so a player without an identifier is never
    // matched as a friend.
    for (const Player& friendPlayer : friendPlayers)
    {
        if (!friendPlayer.playerID.empty())
            friendIDs.insert(friendPlayer.playerID);
    }
    ProcessUsers(players, false, completion, [friendIDs](const Player& player) { return friendIDs.count(player.playerID) != 0; });
}

void PlayerWrapper::ProcessUsers(const std::vector<Player>& players, bool friends, Completion completion, IsFriendTest isFriend)
{
    ScriptingAttachThreadScope attach;
    const int count = int(players.size());
    // The Clear call carries the player count first, before the per-index Set calls that follow.
    InvokeWithCount(friends ? "ClearFriends" : "ClearUsers", count);
    // One Batch per call, shared by every photo completion of this request. For example, three
    // friends give total 3, and the third photo to arrive runs the completion.
    std::shared_ptr<Batch> batch = std::make_shared<Batch>();
    batch->total = count;
    batch->completion = completion;
    for (int i = 0; i < count; ++i)
    {
        GcUserProfileData record;
        record.userName = StringOrNull(players[i].alias);
        record.userID = StringOrNull(players[i].playerID);
        record.isFriend = isFriend(players[i]) ? 1 : 0;
        record.image = CreatePlaceholderPlayerImage();
        ScriptingArguments arguments;
        arguments.AddStruct(&record);
        arguments.AddInt(i);
        GameCenter::InvokePlatformMethod(friends ? "SetFriends" : "SetUser", arguments);
        // Each photo request goes out right after that player's Set call, so the script always has
        // the entry before its picture.
        LoadUserPhotoAsyncAndTriggerCallbackWhenNeeded(players[i], friends, i, batch);
    }
    // With no players, no photo will ever arrive to finish the batch, so the completion runs here.
    // For example, a player with no friends gets ClearFriends with 0, then the callback.
    if (count == 0)
        completion();
}

void PlayerWrapper::LoadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const Player& player, bool friends, int index, const std::shared_ptr<Batch>& batch)
{
    GameCenter::GetService().LoadPlayerPhoto(player, [friends, index, batch](const void* photo, const std::string* error) {
        HandleUserPhoto(photo, error, friends, index, batch);
    });
}

void PlayerWrapper::HandleUserPhoto(const void* photo, const std::string* error, bool friends, int index, const std::shared_ptr<Batch>& batch)
{
    ScriptingAttachThreadScope attach;
    ScriptingArguments arguments;
    // A photo that failed still counts toward the batch; its texture is built from the error
    // instead.
    arguments.AddObject(TextureFromPlayerPhoto(photo, error));
    arguments.AddInt(index);
    GameCenter::InvokePlatformMethod(friends ? "SetFriendImage" : "SetUserImage", arguments);
    // Photos come on the one completion thread, so the count needs no lock.
    if (++batch->arrived == batch->total)
    {
        batch->arrived = 0;
        batch->completion();
    }
}

/*
 * Native functions that the scripting runtime calls for the script classes GameCenterPlatform and
 * GcLeaderboard, each registered under its script-side name by a registrar at the end. Each
 * converts script strings to UTF-8 std::string and forwards to the GameCenter namespace. Arguments
 * that GameCenter itself would refuse are checked first, so the script gets an ArgumentException
 * or NullReferenceException and no state changes. Answers to the forwarded requests do not come
 * back through these functions.
 */
#include "Modules/GameCenter/Public/GameCenterBindings.h"

#include <string>
#include <vector>

#include "Modules/GameCenter/Public/AchievementWrapper.h"
#include "Modules/GameCenter/Public/GameCenter.h"
#include "Modules/GameCenter/Public/GameCenterLeaderboard.h"
#include "Modules/GameCenter/Public/GameCenterScores.h"
#include "Modules/GameCenter/Public/PlayerWrapper.h"
#include "Platform/GameService/LocalLeaderboard.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The byte count is passed with the pointer, so the script string is built from the std::string's
// own length; the int32_t cast limits texts to what fits in 32 bits.
ScriptingString* NewScriptString(const std::string& text)
{
    return ScriptingStringNewWithLength(text.data(), int32_t(text.size()));
}

// Goes through the engine's core string. Building the std::string from c_str() ends the copy at
// the first zero byte, if there is one.
std::string ToText(ScriptingString* text)
{
    return ScriptingStringToCoreString(text).c_str();
}

void GameCenterPlatform_Internal_Authenticate()
{
    GameCenter::Authenticate();
}

ScriptingBool GameCenterPlatform_Internal_Authenticated()
{
    return ScriptingBoolFromNative(GameCenter::IsLocalPlayerAuthenticated());
}

ScriptingString* GameCenterPlatform_Internal_UserName()
{
    return NewScriptString(GameCenter::GetLocalPlayerAlias());
}

ScriptingString* GameCenterPlatform_Internal_UserID()
{
    return NewScriptString(GameCenter::GetLocalPlayerID());
}

ScriptingBool GameCenterPlatform_Internal_Underage()
{
    return ScriptingBoolFromNative(GameCenter::IsLocalPlayerUnderage());
}

// Returns whatever GetLocalPlayerImage gives, which can be null.
ScriptingObject* GameCenterPlatform_Internal_UserImage()
{
    return GameCenter::GetLocalPlayerImage();
}

void GameCenterPlatform_Internal_LoadFriends(ScriptingObject* callback)
{
    GameCenter::LoadFriends(callback);
}

void GameCenterPlatform_Internal_LoadUsers(ScriptingArray* userIDs, ScriptingObject* callback)
{
    GameCenter::LoadUsers(userIDs, callback);
}

void GameCenterPlatform_Internal_LoadAchievementDescriptions(ScriptingObject* callback)
{
    GameCenter::LoadAchievementDescriptions(callback);
}

void GameCenterPlatform_Internal_LoadAchievements(ScriptingObject* callback)
{
    GameCenter::LoadAchievements(callback);
}

void GameCenterPlatform_Internal_ReportProgress(ScriptingString* achievementID, double progress, ScriptingObject* callback)
{
    // ToText's result is a temporary, so its c_str() stays valid only until this statement ends.
    // ReportProgress must copy the ID if it keeps it past the call. The same holds for
    // ReportScore, LoadScores and ShowSpecificLeaderboardUI below.
    GameCenter::ReportProgress(ToText(achievementID).c_str(), progress, callback);
}

void GameCenterPlatform_Internal_ResetAllAchievements()
{
    GameCenter::ResetAllAchievements();
}

// The script boolean is converted to a native bool before it is stored.
void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(ScriptingBool value)
{
    GameCenter::SetShowDefaultAchievementBanner(ScriptingBoolToNative(value));
}

void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    GameCenter::ShowAchievementsUI();
}

void GameCenterPlatform_Internal_ReportScore(int64_t score, ScriptingString* leaderboardID, ScriptingObject* callback)
{
    GameCenter::ReportScore(score, ToText(leaderboardID).c_str(), callback);
}

void GameCenterPlatform_Internal_LoadScores(ScriptingString* leaderboardID, ScriptingObject* callback)
{
    GameCenter::LoadScores(ToText(leaderboardID).c_str(), callback);
}

void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    // Passes a null ID and the all-time scope. That scope is the upper bound CheckTimeScope
    // accepts, so this entry needs no check.
    GameCenter::ShowLeaderboardUI(nullptr, LocalLeaderboard::kTimeScopeAllTime);
}

void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(ScriptingString* leaderboardID, int32_t timeScope)
{
    // Checked here so that a bad scope becomes a script exception. ShowSpecificLeaderboardUI
    // checks it again but only logs.
    const std::string refused = GameCenter::CheckTimeScope(timeScope);
    if (!refused.empty())
    {
        // The message goes through "%s" so that any '%' in it is not read as a format directive.
        // The return ends the function in case the raise returns to native code.
        ScriptingRaiseArgumentException("%s", refused.c_str());
        return;
    }
    GameCenter::ShowSpecificLeaderboardUI(ToText(leaderboardID).c_str(), timeScope);
}

void GcLeaderboard_Internal_LoadScores(ScriptingObject* self, ScriptingString* leaderboardID, int32_t rangeLocation, int32_t rangeLength,
    ScriptingArray* playerIDs, int32_t playerScope, int32_t timeScope, ScriptingObject* callback)
{
    // Without a script object there is no holder to make, so the call is refused before the query
    // is checked or any service call is made.
    if (self == nullptr)
    {
        ScriptingRaiseNullReferenceException("GetRef");
        return;
    }
    // Kept in a local so that the text that is checked and the text that is loaded are the same,
    // and both pointers stay valid across the two calls.
    const std::string identifier = ToText(leaderboardID);
    // A non-empty result is the refusal text, and no holder is made. For example, a length of 0 is
    // refused here before MakeLeaderboardHolder runs.
    const std::string refused = GameCenter::CheckLeaderboardQuery(identifier.c_str(), rangeLocation, rangeLength, playerScope, timeScope);
    if (!refused.empty())
    {
        ScriptingRaiseArgumentException("%s", refused.c_str());
        return;
    }
    // A null array and an empty array differ. Null passes nullptr, so the board's hasPlayerIDs is
    // false. An empty array passes an empty list with hasPlayerIDs true.
    std::vector<std::string> players;
    if (playerIDs != nullptr)
    {
        std::vector<core::string> texts;
        ScriptingStringArrayToStringVector(playerIDs, texts);
        for (const core::string& text : texts)
            players.push_back(text.c_str());
    }
    // players lives only until this call returns. LoadLeaderboardScores copies it into the board.
    GameCenter::LoadLeaderboardScores(self, identifier.c_str(), rangeLocation, rangeLength, playerIDs != nullptr ? &players : nullptr,
        playerScope, timeScope, callback);
}

// A leaderboard that never loaded, or was disposed, is not loading.
ScriptingBool GcLeaderboard_Loading(ScriptingObject* self)
{
    // A disposed object has no holder, so IsLeaderboardLoading also answers false for it.
    return ScriptingBoolFromNative(self != nullptr && GameCenter::IsLeaderboardLoading(self));
}

void GcLeaderboard_Dispose(ScriptingObject* self)
{
    // A null object is ignored. After disposal Loading is false, and a later load makes a fresh
    // holder.
    if (self != nullptr)
        GameCenter::DisposeLeaderboard(self);
}
}

// Each entry defines the registrar function named in its first argument, binding the native
// function to the quoted "Namespace.Class::Method" name. Renaming a script method means changing
// its string here, or the binding is not found.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticate,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate", GameCenterPlatform_Internal_Authenticate)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated", GameCenterPlatform_Internal_Authenticated)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserName,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName", GameCenterPlatform_Internal_UserName)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserID,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID", GameCenterPlatform_Internal_UserID)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Underage,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage", GameCenterPlatform_Internal_Underage)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserImage,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage", GameCenterPlatform_Internal_UserImage)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadFriends,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends", GameCenterPlatform_Internal_LoadFriends)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportScore,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore", GameCenterPlatform_Internal_ReportScore)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadScores,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores", GameCenterPlatform_Internal_LoadScores)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowLeaderboardUI,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI", GameCenterPlatform_Internal_ShowLeaderboardUI)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadUsers,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers", GameCenterPlatform_Internal_LoadUsers)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowSpecificLeaderboardUI", GameCenterPlatform_Internal_ShowSpecificLeaderboardUI)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievementDescriptions,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions", GameCenterPlatform_Internal_LoadAchievementDescriptions)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievements,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements", GameCenterPlatform_Internal_LoadAchievements)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportProgress,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress", GameCenterPlatform_Internal_ReportProgress)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ResetAllAchievements,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ResetAllAchievements", GameCenterPlatform_Internal_ResetAllAchievements)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowDefaultAchievementBanner,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner", GameCenterPlatform_Internal_ShowDefaultAchievementBanner)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowAchievementsUI,
    "MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI", GameCenterPlatform_Internal_ShowAchievementsUI)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScores,
    "MiruxEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores", GcLeaderboard_Internal_LoadScores)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Loading,
    "MiruxEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", GcLeaderboard_Loading)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Dispose,
    "MiruxEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", GcLeaderboard_Dispose)

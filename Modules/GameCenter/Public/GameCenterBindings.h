// Native functions behind the script classes GameCenterPlatform and
// GcLeaderboard ("MiruxEngine.GameCenterModule.dll"): thin forwards to the
// social platform, whose answers come back later through the methods of
// GameCenterPlatform. One registrar per script-side name, in registration
// order; RegisterAllInternalCalls calls them.
//
// A leaderboard query with a range before 1, a length outside 1 to 100 or a
// scope out of range raises ArgumentException before anything changes.
//
// Threading: the main thread, except GcLeaderboard.Dispose, which the
// finaliser thread may call.
#pragma once

void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticate();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserName();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserID();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Underage();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserImage();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadFriends();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportScore();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadScores();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowLeaderboardUI();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadUsers();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScores();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Loading();
void Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Dispose();

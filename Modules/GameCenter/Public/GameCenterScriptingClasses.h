// The script classes and methods of "MiruxEngine.GameCenterModule.dll"
// (namespace "MiruxEngine.SocialPlatforms.GameCenter") that the social
// platform calls or fills: the class GameCenterPlatform, the static methods
// that receive the game service's answers, and the four record classes.
// Every entry is required: a missing one is logged by the lookup and stays
// null, and users test a slot before use.
//
// The getter builds the table on first use and registers its build and
// release with the script runtime's initialise and clean-up lists, so it is
// rebuilt when the assemblies load and cleared when the runtime goes.
//
// Threading: built on the main thread; read from any attached thread.
//
//   if (ScriptingMethod* method = GetGameCenterScriptingClasses().scoreCallbackWrapper) ...
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct GameCenterScriptingClasses
{
    ScriptingClass* gameCenterPlatform;
    ScriptingMethod* achievementCallbackWrapper;
    ScriptingMethod* authenticateCallbackWrapper;
    ScriptingMethod* clearAchievementDescriptions;
    ScriptingMethod* clearFriends;
    ScriptingMethod* clearUsers;
    ScriptingMethod* leaderboardCallbackWrapper;
    ScriptingMethod* populateLocalUser;
    ScriptingMethod* progressCallbackWrapper;
    ScriptingMethod* safeSetUserImage;
    ScriptingMethod* scoreCallbackWrapper;
    ScriptingMethod* scoreLoaderCallbackWrapper;
    ScriptingMethod* setAchievementDescription;
    ScriptingMethod* setAchievementDescriptionImage;
    ScriptingMethod* setFriendImage;
    ScriptingMethod* setFriends;
    ScriptingMethod* setUser;
    ScriptingMethod* setUserImage;
    ScriptingMethod* triggerAchievementDescriptionCallback;
    ScriptingMethod* triggerFriendsCallbackWrapper;
    ScriptingMethod* triggerResetAchievementCallback;
    ScriptingMethod* triggerUsersCallbackWrapper;
    ScriptingClass* gcAchievementData;
    ScriptingClass* gcAchievementDescriptionData;
    ScriptingClass* gcScoreData;
    ScriptingClass* gcUserProfileData;
};

// Builds the table when it is not built yet.
const GameCenterScriptingClasses& GetGameCenterScriptingClasses();
// Null while the table is not built; never builds.
const GameCenterScriptingClasses* GetGameCenterScriptingClassesIfBuilt();
void BuildGameCenterScriptingClasses();
void ReleaseGameCenterScriptingClasses();
// The static method of GameCenterPlatform with that name, from the table;
// null when the table lacks it.
ScriptingMethod* FindGameCenterPlatformMethod(const char* name);

/*
 * Resolves the module assembly's GameCenterPlatform class, its answer methods and four record
 * classes into one table shared by the social platform. FillGameCenterScriptingClasses drives the
 * method lookups from kMethodSlots, so each script name and the field it fills sit side by side.
 * ScriptingClassTable holds the one built table: the getter builds it on demand and passes in the
 * build and release functions. FindGameCenterPlatformMethod reuses the same list to map a name to
 * its already resolved slot.
 */
#include "Modules/GameCenter/Public/GameCenterScriptingClasses.h"

#include <cstring>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingClassTable.h"

namespace
{
// Pairs a script method name with a pointer to the table field that receives the method, so
// filling and lookup by name share one list.
struct MethodSlot
{
    const char* name;
    ScriptingMethod* GameCenterScriptingClasses::*slot;
};

// In the order of the table; FindGameCenterPlatformMethod searches it by name.
const MethodSlot kMethodSlots[] = {
    {"AchievementCallbackWrapper", &GameCenterScriptingClasses::achievementCallbackWrapper},
    {"AuthenticateCallbackWrapper", &GameCenterScriptingClasses::authenticateCallbackWrapper},
    {"ClearAchievementDescriptions", &GameCenterScriptingClasses::clearAchievementDescriptions},
    {"ClearFriends", &GameCenterScriptingClasses::clearFriends},
    {"ClearUsers", &GameCenterScriptingClasses::clearUsers},
    {"LeaderboardCallbackWrapper", &GameCenterScriptingClasses::leaderboardCallbackWrapper},
    {"PopulateLocalUser", &GameCenterScriptingClasses::populateLocalUser},
    {"ProgressCallbackWrapper", &GameCenterScriptingClasses::progressCallbackWrapper},
    {"SafeSetUserImage", &GameCenterScriptingClasses::safeSetUserImage},
    {"ScoreCallbackWrapper", &GameCenterScriptingClasses::scoreCallbackWrapper},
    {"ScoreLoaderCallbackWrapper", &GameCenterScriptingClasses::scoreLoaderCallbackWrapper},
    {"SetAchievementDescription", &GameCenterScriptingClasses::setAchievementDescription},
    {"SetAchievementDescriptionImage", &GameCenterScriptingClasses::setAchievementDescriptionImage},
    {"SetFriendImage", &GameCenterScriptingClasses::setFriendImage},
    {"SetFriends", &GameCenterScriptingClasses::setFriends},
    {"SetUser", &GameCenterScriptingClasses::setUser},
    {"SetUserImage", &GameCenterScriptingClasses::setUserImage},
    {"TriggerAchievementDescriptionCallback", &GameCenterScriptingClasses::triggerAchievementDescriptionCallback},
    {"TriggerFriendsCallbackWrapper", &GameCenterScriptingClasses::triggerFriendsCallbackWrapper},
    {"TriggerResetAchievementCallback", &GameCenterScriptingClasses::triggerResetAchievementCallback},
    {"TriggerUsersCallbackWrapper", &GameCenterScriptingClasses::triggerUsersCallbackWrapper},
};

// Every entry goes through a required lookup; one that is not found is logged and stays null.
void FillGameCenterScriptingClasses(GameCenterScriptingClasses& table)
{
    const char* const assembly = GameCenter::kPlatformAssembly;
    const char* const space = GameCenter::kPlatformNamespace;
    table.gameCenterPlatform = ScriptingRequireClass(assembly, space, GameCenter::kPlatformClass);
    // Writes through the pointer to member, so the loop fills whichever field the entry names.
    for (const MethodSlot& entry : kMethodSlots)
        table.*entry.slot = ScriptingRequireMethod(assembly, space, GameCenter::kPlatformClass, entry.name);
    table.gcAchievementData = ScriptingRequireClass(assembly, space, "GcAchievementData");
    table.gcAchievementDescriptionData = ScriptingRequireClass(assembly, space, "GcAchievementDescriptionData");
    table.gcScoreData = ScriptingRequireClass(assembly, space, "GcScoreData");
    table.gcUserProfileData = ScriptingRequireClass(assembly, space, "GcUserProfileData");
}

typedef ScriptingClassTable<GameCenterScriptingClasses, &FillGameCenterScriptingClasses> GameCenterTable;
}

void BuildGameCenterScriptingClasses()
{
    GameCenterTable::Build();
}

void ReleaseGameCenterScriptingClasses()
{
    GameCenterTable::Release();
}

const GameCenterScriptingClasses& GetGameCenterScriptingClasses()
{
    return GameCenterTable::Get(&BuildGameCenterScriptingClasses, &ReleaseGameCenterScriptingClasses);
}

const GameCenterScriptingClasses* GetGameCenterScriptingClassesIfBuilt()
{
    return GameCenterTable::IfBuilt();
}

// The getter builds the table on first use. Names are compared exactly and case-sensitively. A
// record class name, or any name not in kMethodSlots, returns null, and so does a listed name
// whose lookup failed.
ScriptingMethod* FindGameCenterPlatformMethod(const char* name)
{
    const GameCenterScriptingClasses& table = GetGameCenterScriptingClasses();
    for (const MethodSlot& entry : kMethodSlots)
        if (std::strcmp(entry.name, name) == 0)
            return table.*entry.slot;
    return nullptr;
}

#include "Modules/GameCenter/Public/GameCenterScriptingClasses.h"

#include <cstring>

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"

namespace
{
GameCenterScriptingClasses* s_GameCenterScriptingClasses = nullptr;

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

void FillGameCenterScriptingClasses(GameCenterScriptingClasses& table)
{
    const char* const assembly = GameCenter::kPlatformAssembly;
    const char* const space = GameCenter::kPlatformNamespace;
    table.gameCenterPlatform = ScriptingRequireClass(assembly, space, GameCenter::kPlatformClass);
    for (const MethodSlot& entry : kMethodSlots)
        table.*entry.slot = ScriptingRequireMethod(assembly, space, GameCenter::kPlatformClass, entry.name);
    table.gcAchievementData = ScriptingRequireClass(assembly, space, "GcAchievementData");
    table.gcAchievementDescriptionData = ScriptingRequireClass(assembly, space, "GcAchievementDescriptionData");
    table.gcScoreData = ScriptingRequireClass(assembly, space, "GcScoreData");
    table.gcUserProfileData = ScriptingRequireClass(assembly, space, "GcUserProfileData");
}
}

void BuildGameCenterScriptingClasses()
{
    if (s_GameCenterScriptingClasses != nullptr)
        ReleaseGameCenterScriptingClasses();
    GameCenterScriptingClasses* table = static_cast<GameCenterScriptingClasses*>(MIRUX_MALLOC(kMemScriptManager, sizeof(GameCenterScriptingClasses)));
    *table = GameCenterScriptingClasses();
    FillGameCenterScriptingClasses(*table);
    s_GameCenterScriptingClasses = table;
}

void ReleaseGameCenterScriptingClasses()
{
    MIRUX_FREE(kMemScriptManager, s_GameCenterScriptingClasses);
    s_GameCenterScriptingClasses = nullptr;
}

const GameCenterScriptingClasses& GetGameCenterScriptingClasses()
{
    if (s_GameCenterScriptingClasses == nullptr)
    {
        BuildGameCenterScriptingClasses();
        RegisterRuntimeInitializeAndCleanupCallbacks(&BuildGameCenterScriptingClasses, &ReleaseGameCenterScriptingClasses);
    }
    return *s_GameCenterScriptingClasses;
}

const GameCenterScriptingClasses* GetGameCenterScriptingClassesIfBuilt()
{
    return s_GameCenterScriptingClasses;
}

ScriptingMethod* FindGameCenterPlatformMethod(const char* name)
{
    const GameCenterScriptingClasses& table = GetGameCenterScriptingClasses();
    for (const MethodSlot& entry : kMethodSlots)
        if (std::strcmp(entry.name, name) == 0)
            return table.*entry.slot;
    return nullptr;
}

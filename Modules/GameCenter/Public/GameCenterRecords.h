// The records the native side fills for GameCenterPlatform, laid out as the
// script side's sequential structs of the same names: script strings and
// objects are references (8 bytes), numbers 32-bit ints unless noted. They
// are passed by value to a direct call (ScriptingArguments::AddStruct), which
// runs while the record is on the caller's stack, where the collector sees
// the references; GcAchievementData is also the element of a script array.
#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct GcUserProfileData
{
    ScriptingString* userName = nullptr;
    ScriptingString* userID = nullptr;
    int32_t isFriend = 0;
    ScriptingObject* image = nullptr;
};

struct GcAchievementDescriptionData
{
    ScriptingString* identifier = nullptr;
    ScriptingString* title = nullptr;
    ScriptingObject* image = nullptr;
    ScriptingString* achievedDescription = nullptr;
    ScriptingString* unachievedDescription = nullptr;
    int32_t hidden = 0;
    int32_t points = 0;
};

struct GcAchievementData
{
    ScriptingString* identifier = nullptr;
    double percentCompleted = 0.0;
    int32_t completed = 0;
    int32_t hidden = 0;
    // Whole seconds since 1970.
    int32_t lastReportedDate = 0;
};

static_assert(sizeof(GcUserProfileData) == 32, "the script side's layout");
static_assert(sizeof(GcAchievementDescriptionData) == 48, "the script side's layout");
static_assert(sizeof(GcAchievementData) == 32, "an array element of the script side");

// Turning a script PlayableAsset (a script behaviour whose class derives from
// MiruxEngine.Playables.PlayableAsset) into playables, for the director.
//
// Threading: main thread (scripts run).
#pragma once

#include <cstdint>

#include "Modules/Director/HandleNode.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;

bool IsPlayableAsset(int32_t instanceID);
// False when the id is no playable asset or the script entry point is
// missing ("Could not find GetPlayableAssetDuration method" is logged then).
bool GetPlayableAssetDuration(int32_t instanceID, double& duration);
// The null handle unless the asset's script made a valid playable; logs
// "Could not find Create Playable method" when its entry point is missing.
PlayableHandle CreatePlayableFromAsset(int32_t instanceID, PlayableGraphHandle graph, Object* owner);

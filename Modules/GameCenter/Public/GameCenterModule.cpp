/*
 * Ties the social platform to module start-up and teardown. Creation registers the per-frame
 * delivery step, and destruction calls GameCenter::Shutdown.
 */
#include "Modules/GameCenter/Public/GameCenterModule.h"

#include "Modules/GameCenter/Public/GameCenter.h"
#include "Runtime/Misc/ModuleCallbacks.h"

namespace
{
void CreateGameCenterModule()
{
    GameCenter::RegisterDeliveryStep();
}

void DestroyGameCenterModule()
{
    GameCenter::Shutdown();
}
}

void RegisterGameCenterModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), &CreateGameCenterModule, &DestroyGameCenterModule);
}

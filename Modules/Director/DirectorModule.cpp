/*
 * Hooks the playable-graph manager's create and destroy functions into the module callbacks for
 * engine start and shut-down.
 */
#include "Modules/Director/DirectorModule.h"

#include "Modules/Director/PlayableGraphManager.h"
#include "Runtime/Misc/ModuleCallbacks.h"

void RegisterDirectorModule()
{
    AddModuleCallbacks(GetModuleCallbacks(), &CreatePlayableGraphManager, &DestroyPlayableGraphManager);
}

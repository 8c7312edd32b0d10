// The two lists of legacy Animation components that the player loop
// advances: the frame list (slot 67) and the physics list of components
// that animate physics (slot 44, inside the fixed-step loop). Each pass
// puts a component back at the list's tail before stepping it, so one that
// leaves or is destroyed during the pass leaves the lists intact and one
// that joins is not stepped until the next pass.
//
// Made when the Animation class initialises, freed when it is cleaned up.
//
// Threading: main thread only.
#pragma once

#include "Modules/Animation/Legacy/Animation.h"

struct LegacyAnimationManager
{
    AnimationListNode frameList;
    AnimationListNode physicsList;
};

void CreateLegacyAnimationManager();
void DestroyLegacyAnimationManager();
LegacyAnimationManager* GetLegacyAnimationManager();
// One pass over the list that the time manager's step calls for.
void LegacyAnimationUpdate(LegacyAnimationManager& manager);

// The script classes and methods of "MiruxEngine.PhysicsModule.dll" the
// engine creates or fills: the collider classes its wrappers take, the hit
// and collision records, and the two ray queries. ContactPoint and
// RaycastHit are optional; a missing required entry is logged by the
// look-up and stays null, and users test a slot before use.
//
// Threading: built on the main thread; read from any attached thread.
//
//   ScriptingArray* hits = RaycastHitsToScriptingArray(list, GetPhysicsModuleScriptingClasses().raycastHit);
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct PhysicsModuleScriptingClasses
{
    ScriptingClass* boxCollider;
    ScriptingClass* capsuleCollider;
    ScriptingClass* collider;
    ScriptingClass* collision;
    ScriptingClass* contactPoint;
    ScriptingClass* controllerColliderHit;
    ScriptingClass* meshCollider;
    ScriptingMethod* physics_Raycast;
    ScriptingMethod* physics_RaycastAll;
    ScriptingClass* raycastHit;
    ScriptingClass* sphereCollider;
};

enum { kPhysicsModuleScriptingClassesSlotCount = 11 };

// Builds the table when it is not built yet.
const PhysicsModuleScriptingClasses& GetPhysicsModuleScriptingClasses();
// Null while the table is not built; never builds.
const PhysicsModuleScriptingClasses* GetPhysicsModuleScriptingClassesIfBuilt();
void BuildPhysicsModuleScriptingClasses();
void ReleasePhysicsModuleScriptingClasses();

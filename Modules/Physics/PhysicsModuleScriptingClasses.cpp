/*
 * Looks up the physics module's script classes and methods once and keeps them in a shared table.
 * The fill function resolves every slot by name from a single assembly and namespace, and the
 * table template controls when the table is built, read and released.
 */
#include "Modules/Physics/PhysicsModuleScriptingClasses.h"

#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingClassTable.h"

// Adding a field means raising the slot count as well, otherwise the build fails here.
static_assert(sizeof(PhysicsModuleScriptingClasses) == kPhysicsModuleScriptingClassesSlotCount * sizeof(void*), "one pointer per slot");

namespace
{
void FillPhysicsModuleScriptingClasses(PhysicsModuleScriptingClasses& table)
{
    const char* const assembly = "MiruxEngine.PhysicsModule.dll";
    const char* const space = "MiruxEngine";
    table.boxCollider = ScriptingRequireClass(assembly, space, "BoxCollider");
    table.capsuleCollider = ScriptingRequireClass(assembly, space, "CapsuleCollider");
    table.collider = ScriptingRequireClass(assembly, space, "Collider");
    table.collision = ScriptingRequireClass(assembly, space, "Collision");
    // Find rather than Require, because this entry and RaycastHit may be missing.
    table.contactPoint = ScriptingFindClass(assembly, space, "ContactPoint");
    table.controllerColliderHit = ScriptingRequireClass(assembly, space, "ControllerColliderHit");
    table.meshCollider = ScriptingRequireClass(assembly, space, "MeshCollider");
    // Methods are looked up on the Physics class by name alone, with no signature given.
    table.physics_Raycast = ScriptingRequireMethod(assembly, space, "Physics", "Raycast");
    table.physics_RaycastAll = ScriptingRequireMethod(assembly, space, "Physics", "RaycastAll");
    table.raycastHit = ScriptingFindClass(assembly, space, "RaycastHit");
    table.sphereCollider = ScriptingRequireClass(assembly, space, "SphereCollider");
}

typedef ScriptingClassTable<PhysicsModuleScriptingClasses, &FillPhysicsModuleScriptingClasses> PhysicsModuleTable;
}

void BuildPhysicsModuleScriptingClasses()
{
    PhysicsModuleTable::Build();
}

void ReleasePhysicsModuleScriptingClasses()
{
    PhysicsModuleTable::Release();
}

const PhysicsModuleScriptingClasses& GetPhysicsModuleScriptingClasses()
{
    // Passes its own build and release functions so the template can build the table on first use.
    return PhysicsModuleTable::Get(&BuildPhysicsModuleScriptingClasses, &ReleasePhysicsModuleScriptingClasses);
}

const PhysicsModuleScriptingClasses* GetPhysicsModuleScriptingClassesIfBuilt()
{
    return PhysicsModuleTable::IfBuilt();
}

/*
 * Implements the script-facing physics calls by forwarding to the default physics scene or to the
 * physics manager. Each query turns the script's direction into a unit vector with
 * NormalizedQueryDirection and stops early when that fails. Results go back in one of two ways.
 * One is a bool plus a filled hit record, whose native collider is then swapped for its script
 * wrapper. The other is a new script array of hits, built through the module's RaycastHit class.
 * The registrars at the end bind each function to its script-side name.
 */
#include "Modules/Physics/PhysicsBindings.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModuleScriptingClasses.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
ScriptingArray* NewRaycastHitArray(const dynamic_array<RaycastHit>& hits)
{
    // Every array-returning query builds its result here, with the module's RaycastHit script
    // class.
    return RaycastHitsToScriptingArray(hits, GetPhysicsModuleScriptingClasses().raycastHit);
}

ScriptingArray* EmptyRaycastHitArray()
{
    // A temporary empty list still yields a real script array, so a failed normalisation hands
    // scripts an empty array.
    return NewRaycastHitArray(dynamic_array<RaycastHit>(kMemTempAlloc));
}

void Physics_INTERNAL_get_gravity(Vector3f* value)
{
    const PhysicsManager* manager = GetPhysicsManager();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f::zero;
}

void Physics_INTERNAL_set_gravity(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetGravity(*value);
}

ScriptingBool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
    int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (!NormalizedQueryDirection(*direction, unit))
        return ScriptingBoolFromNative(false);
    // The layer mask is reinterpreted as unsigned, so -1 becomes a mask with every bit set.
    return ScriptingBoolFromNative(GetDefaultPhysicsScene().RaycastTest(Ray(*origin, unit), uint32_t(layerMask), queryTriggerInteraction, maxDistance));
}

ScriptingBool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit, float maxDistance, int32_t layerMask,
    int32_t queryTriggerInteraction)
{
    hit->collider = nullptr;
    Vector3f unit;
    if (!NormalizedQueryDirection(*direction, unit))
        return ScriptingBoolFromNative(false);
    if (!GetDefaultPhysicsScene().RaycastClosest(Ray(*origin, unit), *hit, uint32_t(layerMask), queryTriggerInteraction, maxDistance))
        return ScriptingBoolFromNative(false);
    // Done only after a hit, since the scene writes a native collider into the record.
    hit->ColliderToScripting();
    return ScriptingBoolFromNative(true);
}

ScriptingArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
    int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (!NormalizedQueryDirection(*direction, unit))
        return EmptyRaycastHitArray();
    // The scene's hit list is converted into a script array whatever its length, including zero.
    return NewRaycastHitArray(GetDefaultPhysicsScene().RaycastAll(Ray(*origin, unit), uint32_t(layerMask), queryTriggerInteraction, maxDistance));
}

ScriptingBool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
    RaycastHit* hit, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    hit->collider = nullptr;
    Vector3f unit;
    if (!NormalizedQueryDirection(*direction, unit))
        return ScriptingBoolFromNative(false);
    // The capsule spans point1 to point2 with the given radius and is swept along the unit
    // direction up to maxDistance.
    if (!GetDefaultPhysicsScene().SweepClosest(*point1, *point2, radius, unit, *hit, uint32_t(layerMask), queryTriggerInteraction, maxDistance))
        return ScriptingBoolFromNative(false);
    hit->ColliderToScripting();
    return ScriptingBoolFromNative(true);
}

ScriptingArray* Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
    float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (!NormalizedQueryDirection(*direction, unit))
        return EmptyRaycastHitArray();
    return NewRaycastHitArray(
        GetDefaultPhysicsScene().SweepAll(*point1, *point2, radius, unit, uint32_t(layerMask), queryTriggerInteraction, maxDistance));
}

int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, ScriptingArray* results,
    const Quaternionf* orientation, int32_t layerMask, int32_t queryTriggerInteraction)
{
    // The script array's length caps how many colliders the scene may write.
    const uint32_t capacity = ScriptingArrayLengthSafe(results);
    // The script array holds wrappers; the scene writes native colliders.
    dynamic_array<Collider*> buffer(kMemTempAlloc);
    // Leaving the slots uninitialised is enough, because only the first written entries are read
    // back.
    buffer.resize_uninitialized(capacity);
    // With capacity 0 the scene gets a null buffer and a count of 0.
    const int32_t written = GetDefaultPhysicsScene().OverlapNonAlloc(*center, *halfExtents, *orientation, capacity != 0 ? buffer.data() : nullptr,
        int32_t(capacity), uint32_t(layerMask), queryTriggerInteraction);
    // Entries from index written onward keep what the script array already held: with capacity 8
    // and 3 overlaps, only indices 0 to 2 change.
    for (int32_t i = 0; i < written; ++i)
        ScriptingArraySetObjectElement(results, uint32_t(i), ScriptingWrapperFor(buffer[size_t(i)]));
    return written;
}

void Physics_IgnoreCollision(ScriptingObject* collider1, ScriptingObject* collider2, ScriptingBool ignore)
{
    // Both wrappers are resolved before the manager is fetched; if either yields no native
    // collider, nothing changes.
    Collider* first = ScriptingWrapperToNativeOrThrow<Collider>(collider1);
    if (first == nullptr)
        return;
    Collider* second = ScriptingWrapperToNativeOrThrow<Collider>(collider2);
    if (second == nullptr)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreCollision(*first, *second, ScriptingBoolToNative(ignore));
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_get_gravity, "MiruxEngine.Physics::INTERNAL_get_gravity", Physics_INTERNAL_get_gravity)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_set_gravity, "MiruxEngine.Physics::INTERNAL_set_gravity", Physics_INTERNAL_set_gravity)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_CALL_RaycastAll, "MiruxEngine.Physics::INTERNAL_CALL_RaycastAll", Physics_INTERNAL_CALL_RaycastAll)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_CALL_CapsuleCastAll, "MiruxEngine.Physics::INTERNAL_CALL_CapsuleCastAll",
    Physics_INTERNAL_CALL_CapsuleCastAll)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_CALL_OverlapBoxNonAlloc, "MiruxEngine.Physics::INTERNAL_CALL_OverlapBoxNonAlloc",
    Physics_INTERNAL_CALL_OverlapBoxNonAlloc)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_IgnoreCollision, "MiruxEngine.Physics::IgnoreCollision", Physics_IgnoreCollision)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_Raycast, "MiruxEngine.Physics::INTERNAL_CALL_Internal_Raycast",
    Physics_INTERNAL_CALL_Internal_Raycast)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_CapsuleCast, "MiruxEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
    Physics_INTERNAL_CALL_Internal_CapsuleCast)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_RaycastTest, "MiruxEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
    Physics_INTERNAL_CALL_Internal_RaycastTest)

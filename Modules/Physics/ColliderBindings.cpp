/*
 * Native entry points for script-side Collider, CapsuleCollider and CharacterController members.
 * Each one resolves the script wrapper with ScriptingWrapperToNativeOrThrow. When that yields
 * null, getters return false, null or 0, and setters and out-parameter writers leave everything
 * untouched. The registrars at the end bind each function to its script-side "Class::member" name.
 */
#include "Modules/Physics/ColliderBindings.h"

#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/Rigidbody.h"
#include "Platform/PhysicsWorld/GeometryQuery.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The script side's Bounds: centre, then extents.
struct ScriptBounds
{
    // GetBounds fills both fields in place through its two references.
    Vector3f center;
    Vector3f extents;
};

// A null collider reads as disabled.
ScriptingBool Collider_get_enabled(ScriptingObject* self)
{
    Collider* collider = ScriptingWrapperToNativeOrThrow<Collider>(self);
    return ScriptingBoolFromNative(collider != nullptr && collider->GetEnabled());
}

// Goes through SetEnabled, which destroys the shape and rebuilds it only when the value actually
// changes.
void Collider_set_enabled(ScriptingObject* self, ScriptingBool enabled)
{
    if (Collider* collider = ScriptingWrapperToNativeOrThrow<Collider>(self))
        collider->SetEnabled(ScriptingBoolToNative(enabled));
}

// The dynamic_cast narrows the attached PhysicsBody to Rigidbody. A body of another type, or a
// shape on its own static actor, reaches ScriptingWrapperFor as null.
ScriptingObject* Collider_get_attachedRigidbody(ScriptingObject* self)
{
    Collider* collider = ScriptingWrapperToNativeOrThrow<Collider>(self);
    return collider != nullptr ? ScriptingWrapperFor(dynamic_cast<Rigidbody*>(collider->GetAttachedRigidbody())) : nullptr;
}

void Collider_set_isTrigger(ScriptingObject* self, ScriptingBool trigger)
{
    if (Collider* collider = ScriptingWrapperToNativeOrThrow<Collider>(self))
        collider->SetIsTrigger(ScriptingBoolToNative(trigger));
}

// Reads the stored material reference, so it answers even when the collider has no shape.
ScriptingObject* Collider_get_sharedMaterial(ScriptingObject* self)
{
    Collider* collider = ScriptingWrapperToNativeOrThrow<Collider>(self);
    return collider != nullptr ? ScriptingWrapperFor(collider->GetMaterial().Dereference()) : nullptr;
}

// With a null collider, *bounds keeps whatever the caller passed in.
void Collider_INTERNAL_get_bounds(ScriptingObject* self, ScriptBounds* bounds)
{
    if (Collider* collider = ScriptingWrapperToNativeOrThrow<Collider>(self))
        collider->GetBounds(bounds->center, bounds->extents);
}

// hit->collider is cleared before the cast, so a miss leaves no collider from an earlier hit.
// Collider::Raycast already treats distance 0 as a miss.
ScriptingBool Collider_INTERNAL_CALL_Internal_Raycast(ScriptingObject* self, const Ray* ray, RaycastHit* hit, float maxDistance)
{
    Collider* collider = ScriptingWrapperToNativeOrThrow<Collider>(self);
    if (collider == nullptr)
        return ScriptingBoolFromNative(false);
    hit->collider = nullptr;
    PhysicsWorld::RaycastHit kitHit;
    if (!collider->Raycast(ray->origin, ray->direction, kitHit, maxDistance))
        return ScriptingBoolFromNative(false);
    hit->point = Vector3f(kitHit.position.x, kitHit.position.y, kitHit.position.z);
    hit->normal = Vector3f(kitHit.normal.x, kitHit.normal.y, kitHit.normal.z);
    // The kit hit carries no face index here, so -1 is reported. The barycentric coordinate comes
    // from the hit's u and v.
    hit->faceID = -1;
    hit->distance = kitHit.distance;
    hit->barycentricCoordinate = Vector2f(kitHit.u, kitHit.v);
    // ColliderToScripting runs last, once collider holds this collider.
    hit->collider = collider;
    hit->ColliderToScripting();
    return ScriptingBoolFromNative(true);
}

// A null capsule reads as radius 0.
float CapsuleCollider_get_radius(ScriptingObject* self)
{
    CapsuleCollider* capsule = ScriptingWrapperToNativeOrThrow<CapsuleCollider>(self);
    return capsule != nullptr ? capsule->GetRadius() : 0.0f;
}

float CapsuleCollider_get_height(ScriptingObject* self)
{
    CapsuleCollider* capsule = ScriptingWrapperToNativeOrThrow<CapsuleCollider>(self);
    return capsule != nullptr ? capsule->GetHeight() : 0.0f;
}

// A null capsule leaves the height untouched.
void CapsuleCollider_set_height(ScriptingObject* self, float height)
{
    if (CapsuleCollider* capsule = ScriptingWrapperToNativeOrThrow<CapsuleCollider>(self))
        capsule->SetHeight(height);
}

// The result of Move is passed back as an int32; a null controller returns 0.
int32_t CharacterController_INTERNAL_CALL_Move(ScriptingObject* self, const Vector3f* motion)
{
    CharacterController* controller = ScriptingWrapperToNativeOrThrow<CharacterController>(self);
    return controller != nullptr ? int32_t(controller->Move(*motion)) : 0;
}

// A null controller reads as not grounded.
ScriptingBool CharacterController_get_isGrounded(ScriptingObject* self)
{
    CharacterController* controller = ScriptingWrapperToNativeOrThrow<CharacterController>(self);
    return ScriptingBoolFromNative(controller != nullptr && controller->IsGrounded());
}

// A null controller leaves *velocity unchanged.
void CharacterController_INTERNAL_get_velocity(ScriptingObject* self, Vector3f* velocity)
{
    if (CharacterController* controller = ScriptingWrapperToNativeOrThrow<CharacterController>(self))
        *velocity = controller->GetVelocity();
}

// A null controller reads as radius 0.
float CharacterController_get_radius(ScriptingObject* self)
{
    CharacterController* controller = ScriptingWrapperToNativeOrThrow<CharacterController>(self);
    return controller != nullptr ? controller->GetRadius() : 0.0f;
}

// A null controller reads as height 0.
float CharacterController_get_height(ScriptingObject* self)
{
    CharacterController* controller = ScriptingWrapperToNativeOrThrow<CharacterController>(self);
    return controller != nullptr ? controller->GetHeight() : 0.0f;
}
}

// Each registrar binds the script-side "Class::member" name to the function above it.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Collider_get_enabled, "MiruxEngine.Collider::get_enabled", Collider_get_enabled)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Collider_set_enabled, "MiruxEngine.Collider::set_enabled", Collider_set_enabled)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Collider_get_attachedRigidbody, "MiruxEngine.Collider::get_attachedRigidbody", Collider_get_attachedRigidbody)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Collider_set_isTrigger, "MiruxEngine.Collider::set_isTrigger", Collider_set_isTrigger)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Collider_get_sharedMaterial, "MiruxEngine.Collider::get_sharedMaterial", Collider_get_sharedMaterial)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Collider_INTERNAL_get_bounds, "MiruxEngine.Collider::INTERNAL_get_bounds", Collider_INTERNAL_get_bounds)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Collider_INTERNAL_CALL_Internal_Raycast, "MiruxEngine.Collider::INTERNAL_CALL_Internal_Raycast",
    Collider_INTERNAL_CALL_Internal_Raycast)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CapsuleCollider_get_radius, "MiruxEngine.CapsuleCollider::get_radius", CapsuleCollider_get_radius)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CapsuleCollider_get_height, "MiruxEngine.CapsuleCollider::get_height", CapsuleCollider_get_height)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CapsuleCollider_set_height, "MiruxEngine.CapsuleCollider::set_height", CapsuleCollider_set_height)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CharacterController_INTERNAL_CALL_Move, "MiruxEngine.CharacterController::INTERNAL_CALL_Move",
    CharacterController_INTERNAL_CALL_Move)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CharacterController_get_isGrounded, "MiruxEngine.CharacterController::get_isGrounded",
    CharacterController_get_isGrounded)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CharacterController_INTERNAL_get_velocity, "MiruxEngine.CharacterController::INTERNAL_get_velocity",
    CharacterController_INTERNAL_get_velocity)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CharacterController_get_radius, "MiruxEngine.CharacterController::get_radius", CharacterController_get_radius)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_CharacterController_get_height, "MiruxEngine.CharacterController::get_height", CharacterController_get_height)

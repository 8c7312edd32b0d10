/*
 * Native functions behind script-side names of MiruxEngine.Rigidbody, each joined to its name by
 * one registrar at the end. Every function first converts the script wrapper to the native
 * Rigidbody and, when that yields null, does nothing or returns a neutral value (0 or false).
 * Vectors cross by pointer: getters write into a caller-supplied out pointer, and setters read
 * from a pointer the caller owns. The templates take a member-function pointer as a parameter, so
 * one body serves several properties; hand-written functions cover calls with more than one
 * argument or with no template to match.
 */
#include "Modules/Physics/RigidbodyBindings.h"

#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"

namespace
{
// The getter and setter of one vector property, by reference.
template<Vector3f (Rigidbody::*Get)() const>
void RigidbodyWriteVector(ScriptingObject* self, Vector3f* value)
{
    // On null the out value is left untouched, so the script side sees whatever it passed in; on
    // success it is overwritten with the getter's result.
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        *value = (body->*Get)();
}

// Mirror of the getter above: the vector is copied out of the caller's storage and handed to the
// setter, which decides any clamping or zeroing of frozen axes.
template<void (Rigidbody::*Set)(const Vector3f&)>
void RigidbodyReadVector(ScriptingObject* self, const Vector3f* value)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        (body->*Set)(*value);
}

// A null body yields 0.0f rather than calling through, so a float getter always returns a number.
template<float (Rigidbody::*Get)() const>
float RigidbodyGetFloat(ScriptingObject* self)
{
    Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self);
    return body != nullptr ? (body->*Get)() : 0.0f;
}

// Shared by drag, angular drag and maximum angular velocity; the value goes to the setter
// unchanged.
template<void (Rigidbody::*Set)(float)>
void RigidbodySetFloat(ScriptingObject* self, float value)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        (body->*Set)(value);
}

// The script-side boolean is turned into a native bool before the call; shared by useGravity and
// isKinematic.
template<void (Rigidbody::*Set)(bool)>
void RigidbodySetBool(ScriptingObject* self, ScriptingBool value)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        (body->*Set)(ScriptingBoolToNative(value));
}

// Written out by hand because no boolean getter template exists; the && means a null body reads as
// false without touching it.
ScriptingBool Rigidbody_get_isKinematic(ScriptingObject* self)
{
    Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self);
    return ScriptingBoolFromNative(body != nullptr && body->IsKinematic());
}

// The mode integer is passed through unchecked; Rigidbody interprets it, with 0 force, 1 impulse,
// 2 velocity change and 5 acceleration.
void Rigidbody_INTERNAL_CALL_AddForce(ScriptingObject* self, const Vector3f* force, int32_t mode)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->AddForce(*force, mode);
}

void Rigidbody_INTERNAL_CALL_AddTorque(ScriptingObject* self, const Vector3f* torque, int32_t mode)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->AddTorque(*torque, mode);
}

// Both vectors are dereferenced and copied before the call; the mode is passed through unchanged,
// as for AddForce.
void Rigidbody_INTERNAL_CALL_AddForceAtPosition(ScriptingObject* self, const Vector3f* force, const Vector3f* position, int32_t mode)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->AddForceAtPosition(*force, *position, mode);
}

// The script's position argument is the explosion centre; radius and upwardsModifier go to
// Rigidbody as given.
void Rigidbody_INTERNAL_CALL_AddExplosionForce(ScriptingObject* self, float force, const Vector3f* position, float radius, float upwardsModifier,
    int32_t mode)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}

// The result goes through an out pointer, like the vector getters, because the value is returned
// by reference to the script side.
void Rigidbody_INTERNAL_CALL_GetPointVelocity(ScriptingObject* self, const Vector3f* point, Vector3f* value)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        *value = body->GetPointVelocity(*point);
}

// Target position goes straight to MovePosition; whether the move happens at once or at the next
// step is Rigidbody's business.
void Rigidbody_INTERNAL_CALL_MovePosition(ScriptingObject* self, const Vector3f* position)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->MovePosition(*position);
}

// The rotation is passed as given; Rigidbody refuses and logs one that is not of unit length.
void Rigidbody_INTERNAL_CALL_MoveRotation(ScriptingObject* self, const Quaternionf* rotation)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->MoveRotation(*rotation);
}

// Any integer reaches SetInterpolation; out-of-range values are handled there (the tests expect 7
// to read back as 0).
void Rigidbody_set_interpolation(ScriptingObject* self, int32_t interpolation)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->SetInterpolation(interpolation);
}

void Rigidbody_INTERNAL_CALL_Sleep(ScriptingObject* self)
{
    if (Rigidbody* body = ScriptingWrapperToNativeOrThrow<Rigidbody>(self))
        body->Sleep();
}
}

// Each registrar ties one script-side name to one function; the getter and setter of one property
// are registered separately.
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_get_velocity, "MiruxEngine.Rigidbody::INTERNAL_get_velocity",
    RigidbodyWriteVector<&Rigidbody::GetVelocity>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_set_velocity, "MiruxEngine.Rigidbody::INTERNAL_set_velocity",
    RigidbodyReadVector<&Rigidbody::SetVelocity>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_get_angularVelocity, "MiruxEngine.Rigidbody::INTERNAL_get_angularVelocity",
    RigidbodyWriteVector<&Rigidbody::GetAngularVelocity>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_set_angularVelocity, "MiruxEngine.Rigidbody::INTERNAL_set_angularVelocity",
    RigidbodyReadVector<&Rigidbody::SetAngularVelocity>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_get_drag, "MiruxEngine.Rigidbody::get_drag", RigidbodyGetFloat<&Rigidbody::GetDrag>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_set_drag, "MiruxEngine.Rigidbody::set_drag", RigidbodySetFloat<&Rigidbody::SetDrag>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_get_angularDrag, "MiruxEngine.Rigidbody::get_angularDrag", RigidbodyGetFloat<&Rigidbody::GetAngularDrag>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_set_angularDrag, "MiruxEngine.Rigidbody::set_angularDrag", RigidbodySetFloat<&Rigidbody::SetAngularDrag>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_set_useGravity, "MiruxEngine.Rigidbody::set_useGravity", RigidbodySetBool<&Rigidbody::SetUseGravity>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_get_isKinematic, "MiruxEngine.Rigidbody::get_isKinematic", Rigidbody_get_isKinematic)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_set_isKinematic, "MiruxEngine.Rigidbody::set_isKinematic", RigidbodySetBool<&Rigidbody::SetIsKinematic>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddForce, "MiruxEngine.Rigidbody::INTERNAL_CALL_AddForce", Rigidbody_INTERNAL_CALL_AddForce)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddTorque, "MiruxEngine.Rigidbody::INTERNAL_CALL_AddTorque", Rigidbody_INTERNAL_CALL_AddTorque)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddForceAtPosition, "MiruxEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
    Rigidbody_INTERNAL_CALL_AddForceAtPosition)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddExplosionForce, "MiruxEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
    Rigidbody_INTERNAL_CALL_AddExplosionForce)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_GetPointVelocity, "MiruxEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity",
    Rigidbody_INTERNAL_CALL_GetPointVelocity)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_get_centerOfMass, "MiruxEngine.Rigidbody::INTERNAL_get_centerOfMass",
    RigidbodyWriteVector<&Rigidbody::GetCenterOfMass>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_get_worldCenterOfMass, "MiruxEngine.Rigidbody::INTERNAL_get_worldCenterOfMass",
    RigidbodyWriteVector<&Rigidbody::GetWorldCenterOfMass>)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_MovePosition, "MiruxEngine.Rigidbody::INTERNAL_CALL_MovePosition",
    Rigidbody_INTERNAL_CALL_MovePosition)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_MoveRotation, "MiruxEngine.Rigidbody::INTERNAL_CALL_MoveRotation",
    Rigidbody_INTERNAL_CALL_MoveRotation)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_set_interpolation, "MiruxEngine.Rigidbody::set_interpolation", Rigidbody_set_interpolation)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_INTERNAL_CALL_Sleep, "MiruxEngine.Rigidbody::INTERNAL_CALL_Sleep", Rigidbody_INTERNAL_CALL_Sleep)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Rigidbody_set_maxAngularVelocity, "MiruxEngine.Rigidbody::set_maxAngularVelocity",
    RigidbodySetFloat<&Rigidbody::SetMaxAngularVelocity>)

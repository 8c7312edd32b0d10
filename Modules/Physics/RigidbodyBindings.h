// Native functions behind the script class MiruxEngine.Rigidbody: every
// member forwards to the rigid body, which zeroes frozen axes, ignores a
// zero force, refuses a rotation that is not unit length ("Rotation
// quaternions must be unit length.") and hands non-finite vectors to the
// kit, whose refusals it logs. One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_Rigidbody_INTERNAL_get_velocity();
void Register_MiruxEngine_Rigidbody_INTERNAL_set_velocity();
void Register_MiruxEngine_Rigidbody_INTERNAL_get_angularVelocity();
void Register_MiruxEngine_Rigidbody_INTERNAL_set_angularVelocity();
void Register_MiruxEngine_Rigidbody_get_drag();
void Register_MiruxEngine_Rigidbody_set_drag();
void Register_MiruxEngine_Rigidbody_get_angularDrag();
void Register_MiruxEngine_Rigidbody_set_angularDrag();
void Register_MiruxEngine_Rigidbody_set_useGravity();
void Register_MiruxEngine_Rigidbody_get_isKinematic();
void Register_MiruxEngine_Rigidbody_set_isKinematic();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddForce();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddTorque();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddForceAtPosition();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddExplosionForce();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_GetPointVelocity();
void Register_MiruxEngine_Rigidbody_INTERNAL_get_centerOfMass();
void Register_MiruxEngine_Rigidbody_INTERNAL_get_worldCenterOfMass();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_MovePosition();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_MoveRotation();
void Register_MiruxEngine_Rigidbody_set_interpolation();
void Register_MiruxEngine_Rigidbody_INTERNAL_CALL_Sleep();
void Register_MiruxEngine_Rigidbody_set_maxAngularVelocity();

// Native functions behind the script classes MiruxEngine.Collider,
// MiruxEngine.CapsuleCollider and MiruxEngine.CharacterController: the
// collider's enabled state, attached body, trigger flag, material, bounds
// and its own raycast; the capsule's radius and height; the controller's
// move (answering the collision flags 1 sides, 2 above, 4 below), ground
// contact, velocity, radius and height. One registrar per script-side name.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_Collider_get_enabled();
void Register_MiruxEngine_Collider_set_enabled();
void Register_MiruxEngine_Collider_get_attachedRigidbody();
void Register_MiruxEngine_Collider_set_isTrigger();
void Register_MiruxEngine_Collider_get_sharedMaterial();
void Register_MiruxEngine_Collider_INTERNAL_get_bounds();
void Register_MiruxEngine_Collider_INTERNAL_CALL_Internal_Raycast();
void Register_MiruxEngine_CapsuleCollider_get_radius();
void Register_MiruxEngine_CapsuleCollider_get_height();
void Register_MiruxEngine_CapsuleCollider_set_height();
void Register_MiruxEngine_CharacterController_INTERNAL_CALL_Move();
void Register_MiruxEngine_CharacterController_get_isGrounded();
void Register_MiruxEngine_CharacterController_INTERNAL_get_velocity();
void Register_MiruxEngine_CharacterController_get_radius();
void Register_MiruxEngine_CharacterController_get_height();

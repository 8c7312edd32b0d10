// Native functions behind the script class MiruxEngine.Physics: gravity,
// the ray and capsule queries with and without hit records, the box
// overlap into the caller's array and collision ignoring. One registrar per
// script-side name; RegisterAllInternalCalls calls them.
//
// Every query normalises its direction first; a direction of length
// 0.00001 or less (or not a number) makes no query: false, or a new empty
// array, never null. The forms with a hit record clear its collider before
// anything else, so a miss leaves it none and the rest untouched. Hits
// reach scripts with their colliders as wrappers. Distances, masks and
// trigger interactions pass unchanged (infinity means no limit).
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_Physics_INTERNAL_get_gravity();
void Register_MiruxEngine_Physics_INTERNAL_set_gravity();
void Register_MiruxEngine_Physics_INTERNAL_CALL_RaycastAll();
void Register_MiruxEngine_Physics_INTERNAL_CALL_CapsuleCastAll();
void Register_MiruxEngine_Physics_INTERNAL_CALL_OverlapBoxNonAlloc();
void Register_MiruxEngine_Physics_IgnoreCollision();
void Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_Raycast();
void Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_CapsuleCast();
void Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_RaycastTest();

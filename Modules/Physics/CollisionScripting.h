// The script objects of physics messages: the Collision a collision
// receiver gets (the other side's body and collider, velocities and
// normals from the receiver's side, its contacts as a ContactPoint array)
// and the ControllerColliderHit of a character controller's move. Both are
// made from the physics script classes' table and filled field by field.
// Until the script runtime has built that table (once the assemblies are
// loaded) or without the physics assembly they are null, and receivers that
// take the parameter are not called; nothing is looked up before then.
//
// InstallPhysicsScriptingConverters sets the controller's hit converter and
// puts the table's build and release on the runtime's initialise and
// clean-up lists; the physics module's IPhysics answers
// CollisionToScripting with CollisionToScriptingObject.
//
// Threading: main thread (message delivery).
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct Collision;
struct ControllerColliderHit;

ScriptingObject* CollisionToScriptingObject(const Collision& record);
ScriptingObject* ControllerColliderHitToScriptingObject(const ControllerColliderHit& hit);
void InstallPhysicsScriptingConverters();

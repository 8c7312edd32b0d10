// The messages the animation, particle and physics modules send, and the
// application life-cycle messages the shell sends to every game object.
// They are defined here, in the core, so that a build without one of those
// modules still knows every message name and the message registry indexes
// the same list in every build.
//
// Threading: defined during static initialisation, read-only afterwards.
// Limits: the Collider-carrying trigger messages hold no parameter type
// while no collider class is part of the build.
//
//   MessageData data;
//   data.SetData(true, GetNonObjectType(100001));    // "bool": one byte
//   SendMessageToAllGameObjects(kOnApplicationPause, data);
#pragma once

#include "Runtime/BaseClasses/MessageIdentifier.h"

// Animation module.
extern MessageIdentifier kOnAnimatorMove;
// The argument is the module's root-motion record ("RootMotionData").
extern MessageIdentifier kOnAnimatorMoveBuiltin;
// The argument is the layer index ("int").
extern MessageIdentifier kOnAnimatorIK;

// Particle module.
// The argument is the other game object.
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnParticleTrigger;

// Physics module.
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
// The argument is the contact record ("Collision").
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
// The argument is the break force ("float").
extern MessageIdentifier kOnJointBreak;
// The argument is the new velocity ("Vector3f").
extern MessageIdentifier kOnDidVelocityChange;

// Application life cycle.
// The argument is the paused or focused state ("bool", one byte).
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationFocus;
// Sent without an argument.
extern MessageIdentifier kOnApplicationQuit;

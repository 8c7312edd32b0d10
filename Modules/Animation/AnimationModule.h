// The animation room: animation clips with their curves, events and stored
// form, the motion data the animator evaluates, and the legacy Animation
// component that plays clips by name.
//
// Where each kind of file goes:
//   Modules/Animation/          this header, the module object behind
//                               IAnimation with its registrar, the table of
//                               the module's script classes, and the room's
//                               test support.
//   Modules/Animation/Binding/  curves driving plain fields of script
//                               objects (script playables' behaviours).
//   Modules/Animation/Clip/     Motion and AnimationClip, the curve records
//                               (compressed rotation curves included), the
//                               events and the clip binding constant.
//   Modules/Animation/motion/   motion memory (the three allocators, offset
//                               pointers), the muscle clip constant, human
//                               poses and the human value name table.
//   Modules/Animation/Legacy/   AnimationState, the Animation component with
//                               its binding and blending, the update lists of
//                               the player loop and the event delivery to
//                               scripts.
//
// Threading: main thread, except reads of stored clips, which may run on the
// loading thread, and the marking of script caches, which runs where they
// are built. Limits: the blend's fast pass takes 32 states, more use
// the general pass; only transform channels and a game object's active flag
// bind until the generic binding system and the renderers' seam exist.
#pragma once

#include "Modules/Animation/Clip/AnimationClip.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/MotionAnimation.h"

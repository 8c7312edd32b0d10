// Delivery of animation events to the scripts of the animated game object:
// every script component whose class has a method of the event's name gets
// it, with no argument or one chosen by the parameter's class (float, int,
// string, the script AnimationEvent record, an engine object or an enum),
// under execution restriction 1; a returned enumerator starts a coroutine.
// Methods of another shape are reported and skipped.
//
// Threading: main thread only.
#pragma once

#include "Modules/Animation/Clip/AnimationEvent.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace Mirux
{
class Component;
}

// Always true: a failed delivery is reported, never returned.
bool FireAnimationEvent(const AnimationEvent& event, Mirux::Component& component, AnimationState* stateSender,
                        const AnimatorStateInfoRecord* animatorStateInfo, const AnimatorClipInfoRecord* animatorClipInfo);
// Fills a script AnimationEvent (`record`, of the module table's class) from
// the event and its three delivery fields.
void MarshalAnimationEvent(const AnimationEvent& event, ScriptingObject* record);
// The legacy states' dispatcher (installed with the Animation class).
void DispatchLegacyAnimationEvent(const AnimationEvent& event, Mirux::Component& component, AnimationState& state);

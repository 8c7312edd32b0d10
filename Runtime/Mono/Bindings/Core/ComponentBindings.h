// Native functions behind the script classes MiruxEngine.Component and
// MiruxEngine.Behaviour: the component's transform and game object, its
// component queries and messages (on its game object), and a behaviour's
// enabled state. One registrar per script-side name; RegisterAllInternalCalls
// calls them.
//
// Every function takes its receiver through the binding convention; the
// transform of a component without a game object raises MiruxException
// "The component is not attached to any game object!".
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_Component_get_transform();
void Register_MiruxEngine_Component_get_gameObject();
void Register_MiruxEngine_Component_GetComponentFastPath();
void Register_MiruxEngine_Component_GetComponentsForListInternal();
void Register_MiruxEngine_Component_SendMessageUpwards();
void Register_MiruxEngine_Component_SendMessage();
void Register_MiruxEngine_Component_BroadcastMessage();
void Register_MiruxEngine_Behaviour_get_enabled();
void Register_MiruxEngine_Behaviour_set_enabled();
void Register_MiruxEngine_Behaviour_get_isActiveAndEnabled();

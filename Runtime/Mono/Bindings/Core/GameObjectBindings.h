// Native functions behind the script class MiruxEngine.GameObject: creation
// (with a Transform, named "New Game Object" without a name), component
// queries and adding, activity, layer, tag, scene, lookup by path or tag and
// messages by name. One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Every instance function takes its receiver through the binding
// convention, except set_tag, which looks the tag name up (and logs a bad
// one) before it checks the receiver. Primitive objects are refused with an
// error until the build has primitive meshes.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_GameObject_CreatePrimitive();
void Register_MiruxEngine_GameObject_GetComponent();
void Register_MiruxEngine_GameObject_GetComponentFastPath();
void Register_MiruxEngine_GameObject_GetComponentByName();
void Register_MiruxEngine_GameObject_GetComponentInChildren();
void Register_MiruxEngine_GameObject_GetComponentInParent();
void Register_MiruxEngine_GameObject_GetComponentsInternal();
void Register_MiruxEngine_GameObject_get_transform();
void Register_MiruxEngine_GameObject_get_layer();
void Register_MiruxEngine_GameObject_set_layer();
void Register_MiruxEngine_GameObject_get_active();
void Register_MiruxEngine_GameObject_SetActive();
void Register_MiruxEngine_GameObject_get_activeSelf();
void Register_MiruxEngine_GameObject_get_activeInHierarchy();
void Register_MiruxEngine_GameObject_get_tag();
void Register_MiruxEngine_GameObject_set_tag();
void Register_MiruxEngine_GameObject_FindGameObjectWithTag();
void Register_MiruxEngine_GameObject_SendMessageUpwards();
void Register_MiruxEngine_GameObject_SendMessage();
void Register_MiruxEngine_GameObject_BroadcastMessage();
void Register_MiruxEngine_GameObject_Internal_AddComponentWithType();
void Register_MiruxEngine_GameObject_Internal_CreateGameObject();
void Register_MiruxEngine_GameObject_Find();
void Register_MiruxEngine_GameObject_INTERNAL_get_scene();

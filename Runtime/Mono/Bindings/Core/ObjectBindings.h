// Native functions behind the script class MiruxEngine.Object: cloning and
// instantiating (copies named "<name>(Clone)"), destroying (delayed, or at
// once with the asset flag carried but never used), finding live scene
// objects by type, name, hide flags, keeping an object across scene loads,
// the text form and the instance-identifier offset. One registrar per
// script-side name; RegisterAllInternalCalls calls them.
//
// Receivers are checked through the binding convention, except that
// Destroy, DestroyObject, DestroyImmediate, DontDestroyOnLoad and ToString
// take a null or destroyed object as null and raise nothing.
//
// Threading: the functions run on the thread of the calling script code
// (the main thread).
#pragma once

#include "Runtime/Containers/CoreString.h"

class Object;

// "null" for null; else "<name> (<type>)", the type being a script
// component's full script class name, otherwise "MiruxEngine.<native class>".
core::string ObjectToDebugString(Object* object);

void Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject();
void Register_MiruxEngine_Object_Internal_CloneSingle();
void Register_MiruxEngine_Object_Internal_CloneSingleWithParent();
void Register_MiruxEngine_Object_INTERNAL_CALL_Internal_InstantiateSingle();
void Register_MiruxEngine_Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent();
void Register_MiruxEngine_Object_Destroy();
void Register_MiruxEngine_Object_DestroyObject();
void Register_MiruxEngine_Object_DestroyImmediate();
void Register_MiruxEngine_Object_FindObjectsOfType();
void Register_MiruxEngine_Object_get_name();
void Register_MiruxEngine_Object_set_name();
void Register_MiruxEngine_Object_DontDestroyOnLoad();
void Register_MiruxEngine_Object_get_hideFlags();
void Register_MiruxEngine_Object_set_hideFlags();
void Register_MiruxEngine_Object_ToString();

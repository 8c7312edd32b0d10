// Native functions behind the script class MiruxEngine.ScriptableObject:
// the native side of a scriptable object constructed by a script, and
// creation from a type (awoken at once). One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_ScriptableObject_Internal_CreateScriptableObject();
void Register_MiruxEngine_ScriptableObject_CreateInstanceFromType();

// Native functions behind the script class MiruxEngine.Resources: every
// loaded object of a type, assets by path from the resource manager
// (backslashes read as "/", matched lower-cased, dependencies first, then
// the object of the wanted script class or the game object's component of
// that type), built-in resources and unused-asset collection. One
// registrar per script-side name; RegisterAllInternalCalls calls them.
//
// Threading: main thread; loads may wait for the loading thread.
#pragma once

void Register_MiruxEngine_Resources_FindObjectsOfTypeAll();
void Register_MiruxEngine_Resources_Load();
void Register_MiruxEngine_Resources_GetBuiltinResource();
void Register_MiruxEngine_Resources_UnloadUnusedAssets();

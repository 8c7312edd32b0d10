// Native function behind the script class MiruxEngine.PhysicMaterial: a
// script-made material is a new engine material, reset, awoken, named with
// the given text (none: unnamed) and bound to the script object.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_PhysicMaterial_Internal_CreateDynamicsMaterial();

// The scene-world destruction of a single-mode load: every game object that
// is neither persistent nor marked to be kept (hide-flag value 4) is
// destroyed, root game objects first; then the loaded scenes leave the scene
// list (scenes still loading stay), GlobalCallbacks::afterPreviousSceneUnloaded
// runs and "UnloadTime: %f ms\n" is printed.
//
// Threading: main thread only.
//
//   DestroyLoadedSceneObjects();
#pragma once

#include <cstdint>

// Hide-flag value that marks objects a single-mode load must keep (bit 15 of the flag word).
const uint32_t kSceneLoadKeepMark = 4;

void DestroyLoadedSceneObjects();

// The scene-world destruction of a single-mode load: every game object that
// is neither persistent nor marked to be kept (hide-flag value 4) is
// destroyed, root game objects first; then the loaded scenes leave the scene
// list (scenes still loading stay) and "UnloadTime: %f ms\n" is printed.
//
// Threading: main thread only.
//
//   DestroyLoadedSceneObjects();
#pragma once

void DestroyLoadedSceneObjects();

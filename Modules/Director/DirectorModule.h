// The director room: playable handles and pools, playables, outputs, graphs
// and the graph manager that evaluates them in the player loop's director
// stages. Animation and audio playables build on these classes.
//
// Threading: main thread, except the pools and the change queue (any thread)
// and the evaluation of all-native graphs (one job per graph while the main
// thread waits).
//
//   RegisterDirectorModule();   // from the generated module list
#pragma once

// Engine start creates the graph manager (and fills its player-loop slots);
// shut-down destroys it.
void RegisterDirectorModule();

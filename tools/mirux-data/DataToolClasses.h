// The engine classes the data tool builds and dumps. A class that gains a
// serialized form is added to the list in DataToolClasses.cpp, and from then
// on descriptions may name it and files without type trees dump through it.
//
// Threading: main thread, with the engine started (InitMainThreadAndStatics).
//
//   RegisterDataToolClasses();     // once per process
//   InitializeDataToolClasses();
//   ... build and dump ...
//   CleanupDataToolClasses();
#pragma once

// Registers the classes with the type registry and numbers them; a second
// call does nothing.
void RegisterDataToolClasses();
// The classes' initialise and clean-up callbacks.
void InitializeDataToolClasses();
void CleanupDataToolClasses();

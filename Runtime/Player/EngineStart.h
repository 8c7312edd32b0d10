// Bringing the engine up and taking it down again, in the order the shell
// calls it through the engine bridge (EngineBridge.h): InitMainThreadAndStatics,
// PlayerInitEngineNoGraphics on a data folder, PlayerInitEngineGraphics,
// PrepareFirstSceneLoad, PlayerLoop once a frame, PlayerCleanup, then
// ShutdownMainThreadAndStatics. Also the housekeeping after every scene load
// and the removal of the previous scene's objects before a single-mode load.
//
// Failures of the two start phases are console prints (never log entries)
// answered with false; the caller prints its own line through
// kEngineStartFailureFormat and ends the process with exit code 1. Nothing
// created before a failure is torn down.
//
// Threading: main thread only. Threads started here: "BatchDeleteObjects"
// and "AsyncReadManager" (engine start), the job system's workers (graphics
// start); stopped in that order at clean-up. Object creation is locked while
// the shut-down deletes the remaining objects.
//
//   InitMainThreadAndStatics();
//   if (!PlayerInitEngineNoGraphics(dataFolder, applicationFolder))
//   {
//       ConsolePrint(kEngineStartFailureFormat, "engine intialization failed");
//       return 1;
//   }
//   PlayerInitEngineGraphics();
//   PrepareFirstSceneLoad(false);
//   ... PlayerLoop() every frame
//   PlayerCleanup(true);
//   ShutdownMainThreadAndStatics();
#pragma once

#include "Runtime/Containers/CoreString.h"

class LoadSceneOperation;

// The shell's line for a fatal start-up failure.
extern const char* const kEngineStartFailureFormat;

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
bool InitializeEngineNoGraphics();
void RegisterBuiltinResourceFiles(const core::string& applicationFolder);

bool PlayerInitEngineGraphics();
// Does nothing (and answers true) once graphics are initialised.
bool InitializeEngineGraphics();

// The first scene's operation when asynchronous (the caller holds one
// reference), else null.
LoadSceneOperation* PrepareFirstSceneLoad(bool async);
LoadSceneOperation* LoadFirstScene(bool async);

bool PlayerCleanup(bool forced);
void CleanupEngine();
bool CleanupEngineGraphics();
void DestroyAllObjectsForShutdown();

void AfterSceneLoad();
void UnloadPreviousScene();

// Process flags.
bool IsEngineGraphicsInitialized();
bool IsDebuggerWaitRequested();

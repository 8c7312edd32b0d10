// Start and stop of the script runtime. ScriptingInitialize runs once per
// process on the main thread, before any engine start-up step that uses
// scripts; ScriptingShutdown once during the engine's clean-up, after the
// scenes and objects are gone.
//
// Start order: preemptive thread suspension, the system tree for the core
// library and the script folder on the assembly path, the root domain, then
// the internal-call registrars (Mono drops registrations made before its
// start), the command line and the configuration text. An uncaught
// exception on a script thread ends the process with exit code 1 (the
// runtime's policy cannot be changed); the engine's hook logs it first.
//
// Threading: main thread only.
//
//   if (!ScriptingInitialize(managed, managed, argc, argv, &RegisterAllInternalCalls))
//       ... "VX2QRT intialization failed", exit 1
#pragma once

#include "Runtime/Containers/CoreString.h"

// False when the runtime gave no root domain (or was already shut down).
bool ScriptingInitialize(const char* configurationFolder, const char* dataFolder, int argc, const char* const* argv,
    void (*registerInternalCalls)());
// Removes the log's stack-trace callback and the engine's hooks, runs the
// finalisers already queued and stops collection: the runtime is left to
// end with the process, which follows. Nothing when the runtime never
// started; the runtime cannot start again afterwards.
void ScriptingShutdown();
bool IsScriptingInitialized();
// The folder the script assemblies are opened from (the data folder given
// to ScriptingInitialize).
core::string GetScriptingAssemblyFolder();

#if defined(__SANITIZE_ADDRESS__)
// Hands the script heap's blocks in use to the leak checker as roots: a
// native record that only a script object points to is not a leak, one
// that nothing points to still is. ScriptingInitialize arranges it before
// the checker's exit-time check.
void RegisterScriptingHeapWithLeakChecker();
#endif

// The script runtime inside the data tool, for files with script components:
// a component's stored fields are its script class's, so its type tree and
// bytes come from an instance of that class. The runtime starts the first
// time a build or a dump meets a script asset or a script component, on the
// built assemblies of a Managed folder, with a script manager that lists
// every assembly there (the engine's two first, as the player lists them).
//
// The folder is the Managed folder beside the file written or read (as
// Data/Managed lies beside the player's data files) unless the command line
// names one. The runtime cannot stop and start again in one process, so it
// runs until the process ends; the script manager is destroyed with the
// tool's classes.
//
// Threading: main thread.
//
//   std::string error;
//   if (!StartDataToolScripting(error))
//       messages.errors.push_back("script components need the script runtime: " + error);
#pragma once

#include <string>

// Where the assemblies are looked for; set before the first start.
void SetDataToolManagedFolder(const std::string& folder);
const std::string& GetDataToolManagedFolder();

// Starts the runtime and the script manager once; later calls answer the
// first one's result. False, with the reason, when the folder holds no
// engine assemblies or the runtime does not start.
bool StartDataToolScripting(std::string& error);
bool IsDataToolScriptingStarted();

// A script manager a description builds takes the manager slot when it is
// made; the tool's own manager, which holds the loaded assemblies, takes it back.
void RestoreDataToolScriptManager();

// Destroys the tool's script manager (before the classes are cleaned up).
void StopDataToolScripting();

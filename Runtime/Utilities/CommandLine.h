// The process's command line, kept for the whole run and queried by switch
// name. A switch is "-" plus its name, matched case-insensitively (ASCII
// letters only) against a whole argument; its values are the arguments that
// follow its first occurrence, up to the next switch or an empty argument
// ("-" alone and "-" followed by a digit are values, not switches).
//
// Threading: written once on the main thread at start-up, before any other
// engine thread exists; read-only afterwards, so any thread may query. The
// argument vector is not copied and must live for the whole process.
// Until ParseCommandLineOptions runs, every switch is absent.
//
//   ParseCommandLineOptions(argc, argv);
//   if (HasCommandLineArgument("batchmode")) ...
//   core::string mode = GetCommandLineArgumentValue("force-gfx-jobs");
#pragma once

#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/CoreString.h"

typedef std::vector<core::string, stl_allocator<core::string, kMemUtility, 16> > CommandLineValues;

// Stores the arguments and reads the core's switches: batchmode, runTests,
// runEditorTests, automated and stackTraceLogType ("None", "ScriptOnly", "Full").
void ParseCommandLineOptions(int argc, const char* const* argv);
bool HasCommandLineArgument(const char* name);
CommandLineValues GetCommandLineArgumentValues(const char* name);
// The first value, or the empty string.
core::string GetCommandLineArgumentValue(const char* name);

// The arguments as stored by ParseCommandLineOptions (0 and null before).
int GetCommandLineArgc();
const char* const* GetCommandLineArgv();

bool IsBatchMode();
void SetBatchMode(bool batchMode);
// False in batch mode, in test runs and in automated runs.
bool IsInteractiveSession();

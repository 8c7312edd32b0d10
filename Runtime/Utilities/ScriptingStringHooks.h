// The script-string operations this room needs from the scripting bridge,
// which sits above it: the bridge installs them here at start-up. Until a
// complete table is installed, the script-string entry points of this room
// (UTF16String's assignment from a script string, CRC32OfScriptString) log an
// error and give an empty result.
//
// Threading: installed on the main thread before the script runtime runs any
// code; read without a lock afterwards.
//
//   ScriptingStringHooks hooks = { &StringChars, &StringLength, &StringToCoreStringByRef };
//   InstallScriptingStringHooks(hooks);
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

// The script runtime's string object; opaque below the scripting bridge.
struct ScriptingStringObject;

struct ScriptingStringHooks
{
    // The string's UTF-16 code units; valid only while the string lives.
    const uint16_t* (*ScriptingStringChars)(ScriptingStringObject* text);
    // The number of UTF-16 code units.
    int32_t (*ScriptingStringLength)(ScriptingStringObject* text);
    // A new engine string with the UTF-8 form; a null string gives the empty string.
    core::string (*ScriptingStringToCoreStringByRef)(ScriptingStringObject* const& text);
};

// A table with any null entry counts as none installed.
void InstallScriptingStringHooks(const ScriptingStringHooks& hooks);
// Null while no complete table is installed.
const ScriptingStringHooks* GetScriptingStringHooks();
// Logs that a script string was refused because no table is installed.
void ReportMissingScriptingStringHooks(const char* caller);

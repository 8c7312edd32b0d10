/*
 * Holds one process-wide table of script-string callbacks and a flag saying whether a complete
 * table is present; the getter hands out the table only while the flag is set.
 */
#include "Runtime/Utilities/ScriptingStringHooks.h"

#include <atomic>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
ScriptingStringHooks s_ScriptingStringHooks = {};
std::atomic<bool> s_ScriptingStringHooksInstalled{false};
}

void InstallScriptingStringHooks(const ScriptingStringHooks& hooks)
{
    // The flag is cleared before the copy and set with release order only after it, so an
    // acquiring reader that sees true also sees every entry.
    s_ScriptingStringHooksInstalled.store(false, std::memory_order_release);
    s_ScriptingStringHooks = hooks;
    const bool complete = hooks.ScriptingStringChars != nullptr && hooks.ScriptingStringLength != nullptr
        && hooks.ScriptingStringToCoreStringByRef != nullptr;
    s_ScriptingStringHooksInstalled.store(complete, std::memory_order_release);
}

const ScriptingStringHooks* GetScriptingStringHooks()
{
    return s_ScriptingStringHooksInstalled.load(std::memory_order_acquire) ? &s_ScriptingStringHooks : nullptr;
}

void ReportMissingScriptingStringHooks(const char* caller)
{
    ErrorString(FormatString("%s: script strings cannot be read before the scripting bridge has installed its string hooks.", caller).c_str());
}

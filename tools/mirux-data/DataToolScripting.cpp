/*
 * Starts the script runtime once per process on the assemblies of a chosen folder and keeps the
 * script manager it makes. SetDataToolManagedFolder must come before the first
 * StartDataToolScripting. That first start lists the folder's .dll files (the two engine ones
 * first, then the rest sorted), starts the runtime if it is not already running, gives a new
 * MonoManager those names and checks that each image opened. The outcome and its error stay in
 * file statics, so later starts return them without trying again. RestoreDataToolScriptManager and
 * StopDataToolScripting act only on the manager made here.
 */
#include "DataToolScripting.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
// Both names must be present in the folder, and they lead the assembly list in this order.
const char* const kEngineAssemblies[] = { "MiruxEngine.dll", "MiruxEngine.CoreModule.dll" };

std::string s_ManagedFolder;
// Set on the first start whatever its outcome, so a failed start is never retried; s_Started and
// s_StartError keep that outcome for every later call.
bool s_StartTried = false;
bool s_Started = false;
std::string s_StartError;
MonoManager* s_Manager = nullptr;

// The engine's assemblies first, then every other assembly by name.
bool ListAssemblies(const std::string& folder, std::vector<std::string>& names, std::string& error)
{
    std::error_code failure;
    std::filesystem::directory_iterator entries(folder, failure);
    if (failure)
    {
        error = "the folder " + folder + " cannot be read: " + failure.message();
        return false;
    }
    std::vector<std::string> others;
    for (const std::filesystem::directory_entry& entry : entries)
    {
        const std::string name = entry.path().filename().string();
        // Only regular files whose name is longer than ".dll" and ends in it are kept; an entry
        // whose type cannot be read makes is_regular_file answer false, so it is skipped.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0 && entry.is_regular_file(failure))
            others.push_back(name);
    }
    for (const char* engine : kEngineAssemblies)
    {
        std::vector<std::string>::iterator found = std::find(others.begin(), others.end(), engine);
        if (found == others.end())
        {
            error = std::string("the folder ") + folder + " holds no " + engine;
            return false;
        }
        others.erase(found);
        names.push_back(engine);
    }
    // Sorting makes the order independent of the directory listing: a folder listing z.dll before
    // a.dll still yields the engine pair, then a.dll, z.dll.
    std::sort(others.begin(), others.end());
    names.insert(names.end(), others.begin(), others.end());
    return true;
}

bool Start(std::string& error)
{
    if (s_ManagedFolder.empty())
    {
        error = "no folder of script assemblies is known";
        return false;
    }
    std::vector<std::string> assemblies;
    if (!ListAssemblies(s_ManagedFolder, assemblies, error))
        return false;
    // A runtime that is already running is left as it is; only a fresh start can fail here.
    if (!IsScriptingInitialized()
        && !ScriptingInitialize(s_ManagedFolder.c_str(), s_ManagedFolder.c_str(), 0, nullptr, &RegisterAllInternalCalls))
    {
        error = "the script runtime did not start on " + s_ManagedFolder;
        return false;
    }
    s_Manager = NewObject<MonoManager>();
    for (const std::string& name : assemblies)
        s_Manager->m_AssemblyNames.push_back(core::string(name.c_str(), name.size()));
    s_Manager->LoadAssembliesAndBuildTables();
    // Images are checked by position, so index i matches the order in which the names were pushed
    // above.
    for (size_t i = 0; i < assemblies.size(); i++)
    {
        if (s_Manager->GetAssemblyImage(i) == nullptr)
        {
            error = "the assembly " + s_ManagedFolder + "/" + assemblies[i] + " did not open";
            return false;
        }
    }
    return true;
}
}

void SetDataToolManagedFolder(const std::string& folder)
{
    s_ManagedFolder = folder;
}

const std::string& GetDataToolManagedFolder()
{
    return s_ManagedFolder;
}

bool StartDataToolScripting(std::string& error)
{
    if (!s_StartTried)
    {
        s_StartTried = true;
        s_Started = Start(s_StartError);
    }
    error = s_StartError;
    return s_Started;
}

bool IsDataToolScriptingStarted()
{
    return s_Started;
}

void RestoreDataToolScriptManager()
{
    // Does nothing before a start or after a stop, since only the manager made here is put back.
    if (s_Manager != nullptr)
        SetManagerInContext(ManagerContext::kMonoManager, s_Manager);
}

void StopDataToolScripting()
{
    if (s_Manager == nullptr)
        return;
    RestoreDataToolScriptManager();
    DestroySingleObject(s_Manager);
    // Cleared so a second stop or a later restore does nothing.
    s_Manager = nullptr;
}

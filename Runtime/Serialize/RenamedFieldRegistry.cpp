/*
 * Keeps one process-wide registry of former field names, created and freed by the run-time
 * initialise and clean-up hooks registered below. Registration finds or makes the set for a (type
 * name, current name) key and appends the former name unless an equal text is already there.
 * Readers look the set up by the same key and test a stored name against it with Contains.
 */
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Null outside the span between CreateInstance and DestroyInstance; Get and the free
// RegisterRenamedField both depend on that.
RenamedFieldRegistry* s_RenamedFieldRegistry = nullptr;

RegisterRuntimeInitializeAndCleanup s_RenamedFieldRegistryRegistration(&RenamedFieldRegistry::CreateInstance, &RenamedFieldRegistry::DestroyInstance, 0);
}

RenamedFieldRegistry* RenamedFieldRegistry::Get()
{
    return s_RenamedFieldRegistry;
}

void RenamedFieldRegistry::CreateInstance(void*)
{
    // A second call keeps the existing registry and every name already in it.
    if (s_RenamedFieldRegistry == nullptr)
        s_RenamedFieldRegistry = MIRUX_NEW(RenamedFieldRegistry, kMemSerialization)();
}

void RenamedFieldRegistry::DestroyInstance(void*)
{
    MIRUX_DELETE(s_RenamedFieldRegistry, kMemSerialization);
    // Reset so that later registrations are refused with an error instead of reaching a deleted
    // registry.
    s_RenamedFieldRegistry = nullptr;
}

void RenamedFieldRegistry::RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName)
{
    if (typeName == nullptr || formerName == nullptr || currentName == nullptr)
    {
        ErrorString("A renamed field needs a type name, a former name and a current name");
        return;
    }
    RenameMap::iterator entry = m_Renames.find(Key(typeName, currentName));
    if (entry == m_Renames.end())
        entry = m_Renames.insert(std::make_pair(Key(typeName, currentName), FormerNames(kMemSerialization))).first;
    // Duplicates are judged by text, so the same former name passed through two different pointers
    // is stored once.
    if (!Contains(&entry->second, formerName))
        entry->second.push_back(formerName);
}

const RenamedFieldRegistry::FormerNames* RenamedFieldRegistry::FindFormerNames(const char* typeName, const char* currentName) const
{
    if (typeName == nullptr || currentName == nullptr)
        return nullptr;
    const RenameMap::const_iterator entry = m_Renames.find(Key(typeName, currentName));
    // The returned pointer is only usable while the map entry exists, which lasts until
    // DestroyInstance.
    return entry != m_Renames.end() ? &entry->second : nullptr;
}

bool RenamedFieldRegistry::Contains(const FormerNames* names, const char* name)
{
    if (names == nullptr || name == nullptr)
        return false;
    for (const char* former : *names)
    {
        if (std::strcmp(former, name) == 0)
            return true;
    }
    return false;
}

void RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName)
{
    RenamedFieldRegistry* registry = RenamedFieldRegistry::Get();
    if (registry == nullptr)
    {
        ErrorString("Renamed fields cannot be registered before the engine has started");
        return;
    }
    registry->RegisterRenamedField(typeName, formerName, currentName);
}

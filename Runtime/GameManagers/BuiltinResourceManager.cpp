/*
 * Finds the engine's built-in resources by name and class through a table, loading each on first
 * request and destroying them all at clean-up, behind one static instance. GetResource and the
 * scripting entry ResourcesGetBuiltinResource both depend on RegisterBuiltinResources having
 * filled that table.
 */
#include "Runtime/GameManagers/BuiltinResourceManager.h"


#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/StaticInstanceHolder.h"

namespace
{
// Created at static-instance initialization with the resource memory label;
// GetBuiltinResourceManager dereferences it without a check.
StaticInstance<BuiltinResourceManager> s_BuiltinResourceManager(kMemResource, 16, "BuiltinResourceManager", "",
    kStaticInstanceCreateOnInitialize, 0);
}

BuiltinResourceManager::BuiltinResourceManager()
    : m_Table(kMemResource)
{
}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    m_Table.RegisterBuiltinResources();
}

void BuiltinResourceManager::RegisterBuiltinResources(const TypeRegistry& registry)
{
    m_Table.RegisterBuiltinResources(registry);
}

Object* BuiltinResourceManager::GetResource(const Type* type, const core::string& name)
{
    // Only the splash texture may be asked for before registration.
    if (!m_Table.IsRegistered() && name != "Soft.psd")
        return nullptr;

    const BuiltinResourceEntry* entry = m_Table.FindEntry(name.c_str(), type);
    // A missing entry and an entry with instance ID 0 both end at the error below.
    const int32_t instanceID = entry != nullptr ? entry->instanceID : 0;
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    // A null type, a failed load or an object of an unrelated class all fall through to the error.
    if (object != nullptr && type != nullptr && object->IsDerivedFrom(type))
        return object;

    const core::string message = "The resource " + name + " could not be loaded from the resource file!";
    ErrorString(message.c_str());
    return nullptr;
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const BuiltinResourceEntry& entry : m_Table.GetEntries())
    {
        // Only objects already in memory are destroyed; entries whose object never loaded are
        // skipped before the table is emptied.
        if (Object* object = Object::IDToPointer(entry.instanceID))
            DestroySingleObject(object);
    }
    m_Table.Clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *s_BuiltinResourceManager.Get();
}

ResourcesCallResult ResourcesGetBuiltinResource(const Type* type, const core::string& path)
{
    // A null type or an empty path returns its exception without reaching the manager; a failed
    // lookup still reports no exception, only a null object.
    if (type == nullptr)
        return ResourcesCallResult{nullptr, kResourcesNullReferenceException, "(null)"};
    if (path.empty())
        return ResourcesCallResult{nullptr, kResourcesArgumentException, "Invalid path"};
    Object* object = GetBuiltinResourceManager().GetResource(type, path);
    return ResourcesCallResult{object, kResourcesNoException, ""};
}

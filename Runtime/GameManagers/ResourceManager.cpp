/*
 * Loads assets by path name for the resource manager and moves its data through transfer passes.
 * Transfer copies the path multimap into a temporary vector-backed "map" for the stream. Reads and
 * pointer remaps rebuild the multimap from that vector, and each read re-sorts the dependency
 * table by instance identifier so FindDependencyRecord can binary-search it. Load turns
 * backslashes into slashes and GetPathRange lower-cases the key. Each entry that dereferences has
 * its dependencies preloaded before the match function chooses it or one of its components.
 * ResourcesLoad checks the type and supplies the native class match when none is given.
 */
#include "Runtime/GameManagers/ResourceManager.h"

#include <algorithm>
#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/StringHelpers.h"

namespace
{
typedef std::pair<core::string, PPtr<Object> > ResourceManagerStoredEntry;
typedef std::vector<ResourceManagerStoredEntry, stl_allocator<ResourceManagerStoredEntry, kMemResource> > ResourceManagerStoredEntries;

// The container as stored: "map", an "Array" of "pair", with no alignment
// of its own after the array (every entry already ends aligned).
struct ResourceManagerStoredContainer
{
    ResourceManagerStoredEntries entries;
};

// Orders records by instance identifier. Used with stable_sort, so records with equal identifiers
// keep their read order and lower_bound finds the first of them.
bool ResourceManagerDependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

// Compares a record with a bare identifier, so lower_bound can search without building a record.
bool ResourceManagerRecordBefore(const ResourceManager_Dependency& record, int32_t instanceID)
{
    return record.m_Object.GetInstanceID() < instanceID;
}

// The native Resources.Load rule: the class or a subclass, else the first
// such component of a game object.
Object* ResourceManagerMatchNativeType(Object* object, void* userData)
{
    const Type* wanted = static_cast<const Type*>(userData);
    // For example, wanting Transform: a Transform or subclass returns itself, a game object
    // returns its first Transform component, and anything else gives null.
    if (object->IsDerivedFrom(wanted))
        return object;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->QueryComponentByType(wanted);
    return nullptr;
}

// The class of an object: its own when loaded, else the one its file records.
const Type* ResourceManagerClassOf(int32_t instanceID)
{
    // A loaded object answers directly; otherwise the persistent manager's record is used, and the
    // result is null when there is no persistent manager.
    if (Object* loaded = Object::IDToPointer(instanceID))
        return loaded->GetType();
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->GetClassOfObject(instanceID) : nullptr;
}
}

template<>
struct SerializeTraits<ResourceManagerStoredContainer>
{
    typedef ResourceManagerStoredContainer value_type;
    static const char* GetTypeString(const value_type* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        // Written as an array of pairs, so the stored name "map" describes the layout only; the
        // multimap itself is never streamed.
        transfer.TransferSTLStyleArray(data.entries);
    }
};

template<class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Object);
    TRANSFER(m_Dependencies);
}

Type ResourceManager::s_TypeRecord;

ResourceManager::ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

ResourceManager::~ResourceManager()
{
}

void ResourceManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<ResourceManager>("ResourceManager", "", kClassID, kTypeNoFlags));
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);

    ResourceManagerStoredContainer container;
    // The checked reader leaves a field the data lacks as it was, so it
    // starts from the current contents; the stream reader replaces them.
    const bool startFromContents = !TransferFunction::IsReading() || TransferFunction::IsSafeTypeTreeReading();
    if (startFromContents)
    {
        container.entries.reserve(m_Container.size());
        for (const ContainerEntry& entry : m_Container)
            container.entries.push_back(ResourceManagerStoredEntry(entry.first, entry.second));
    }
    transfer.Transfer(container, "m_Container");
    // A remap pass may rewrite the pointers in the temporary copy. Rebuilding m_Container keeps
    // those changes, which would otherwise be lost with the copy.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Container.clear();
        // A multimap inserts after the entries of an equal key: read order is kept.
        for (ResourceManagerStoredEntry& entry : container.entries)
            m_Container.insert(ContainerEntry(std::move(entry.first), entry.second));
    }

    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Sorting after every read keeps the order that FindDependencyRecord's binary search needs,
    // whatever order the data had.
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

void ResourceManager::SortDependentAssets()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &ResourceManagerDependencyLess);
}

ResourceManager::ContainerRange ResourceManager::GetPathRange(const core::string& path) const
{
    core::string key(path);
    // For example, "Prefabs/Hero" becomes the key "prefabs/hero"; a stored key containing capitals
    // can never equal it.
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = ToLower(key[i]);
    return m_Container.equal_range(key);
}

const ResourceManager_Dependency* ResourceManager::FindDependencyRecord(int32_t instanceID) const
{
    DependencyTable::const_iterator found =
        std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID, &ResourceManagerRecordBefore);
    // lower_bound gives the first record whose identifier is not less than the wanted one; any
    // other identifier there means the asset has no record.
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*found;
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    // Null when scripts are not part of the build: then no dependency is one.
    const Type* scriptType = TypeRegistry::Get().FindTypeByName("MonoScript");

    // The walk is depth first in stored order; an explicit stack keeps a
    // long chain of records in the data from exhausting the call stack.
    struct Frame
    {
        const ResourceManager_Dependency* record;
        size_t next;
    };
    std::vector<Frame> stack;
    std::set<int32_t> visited;
    // Skips identifiers already walked in this pass and those without a record; only recorded
    // assets are marked, so unrecorded ones are looked up again each time they appear.
    auto enter = [&](int32_t walked)
    {
        if (visited.count(walked) != 0)
            return;
        const ResourceManager_Dependency* record = FindDependencyRecord(walked);
        if (record == nullptr)
            return;
        visited.insert(walked);
        stack.push_back(Frame{record, 0});
    };
    // Pass 1 dereferences only script-class dependencies and pass 2 dereferences all of them.
    // visited is cleared so each pass walks the whole graph.
    for (int pass = 1; pass <= 2; ++pass)
    {
        visited.clear();
        enter(instanceID);
        while (!stack.empty())
        {
            // Everything needed from top is read before enter runs, because its push_back may
            // reallocate the stack and invalidate the reference.
            Frame& top = stack.back();
            if (top.next == top.record->m_Dependencies.size())
            {
                stack.pop_back();
                continue;
            }
            const int32_t dependency = top.record->m_Dependencies[top.next++].GetInstanceID();
            // For example, if A needs [S, B] and B needs [S], with S a script, pass 1 loads S
            // twice (once per edge) and pass 2 loads S, B and S again. Entering S happens only
            // once per pass.
            if (pass == 2 || (scriptType != nullptr && ResourceManagerClassOf(dependency) == scriptType))
                DereferenceInstanceID(dependency);
            enter(dependency);
        }
    }
}

Object* ResourceManager::Load(const core::string& path, ResourceMatchFunction match, void* userData)
{
    core::string query(path);
    for (size_t i = 0; i < query.size(); ++i)
    {
        // For example, "Prefabs\\Hero" becomes "Prefabs/Hero" before lowering.
        if (query[i] == '\\')
            query[i] = '/';
    }
    const ContainerRange range = GetPathRange(query);
    for (Container::const_iterator it = range.first; it != range.second; ++it)
    {
        const int32_t instanceID = it->second.GetInstanceID();
        // Entries whose asset does not load are skipped before any preloading is done.
        if (DereferenceInstanceID(instanceID) == nullptr)
            continue;
        PreloadDependencies(instanceID);
        // The pointer is fetched again after preloading rather than reused, and the entry is
        // skipped if it is now null.
        Object* object = DereferenceInstanceID(instanceID);
        if (object == nullptr)
            continue;
        if (Object* result = match(object, userData))
            return result;
    }
    return nullptr;
}

ResourceManager* GetResourceManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kResourceManager);
    // Gives null both when the slot is empty and when it holds an object of another class.
    if (manager == nullptr || !manager->Is<ResourceManager>())
        return nullptr;
    return static_cast<ResourceManager*>(manager);
}

ResourcesCallResult ResourcesLoad(const core::string& path, const Type* type, ResourceMatchFunction match, void* userData)
{
    // Checked before the manager lookup, so a null type raises the exception even when no manager
    // exists.
    if (type == nullptr)
        return ResourcesCallResult{nullptr, kResourcesNullReferenceException, "(null)"};
    if (match == nullptr)
    {
        match = &ResourceManagerMatchNativeType;
        // userData is untyped, so the const is removed here and restored by
        // ResourceManagerMatchNativeType's cast.
        userData = const_cast<Type*>(type);
    }
    ResourceManager* manager = GetResourceManager();
    Object* object = manager != nullptr ? manager->Load(path, match, userData) : nullptr;
    // A missing manager and a path with no match both give a null object with no exception.
    return ResourcesCallResult{object, kResourcesNoException, ""};
}

/*
 * Implements the script manager's load step and the lookups built from it. AwakeFromLoad runs
 * LoadAssembliesAndBuildTables, which opens one image per stored assembly name, runs the startup
 * script methods, then fills the common-class table and the two engine-type maps in that order,
 * because the maps read common classes. m_Images stays index-aligned with m_AssemblyNames, so
 * image lookups and the first-assembly fallback work by position. Per-class script caches live in
 * a map guarded by m_ScriptCachesMutex. Entries are taken out under the lock and released after
 * the lock is dropped.
 */
#include "Runtime/Mono/Bridge/MonoManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MethodLookupCache.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/Bridge/ScriptingInternalCallCoverage.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/ScriptSerializationQueries.h"
#include "Runtime/Mono/Serialization/SerializationCommandTable.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Lookups of engine classes name this assembly. FindClassInImage widens such a lookup to the
// following images when this assembly is the last match and sits first in the list.
const char* const kEngineAssembly = "MiruxEngine.dll";
// FindEngineClassByName searches these in this order, so a class name present in two namespaces
// resolves to the earlier one.
const char* const kEngineClassNamespaces[] =
{
    "MiruxEngine", "MiruxEngine.Audio", "MiruxEngine.Playables", "MiruxEngine.Playables.Audio", "MiruxEngine.U2D",
    "MiruxEngine.AI", "MiruxEngine.Profiling", "MiruxEngine.XR", "MiruxEngine.Rendering", "MiruxEngine.Tilemaps",
    "MiruxEngine.Video",
};

// Equal to the name, or to its last path component without the extension.
bool AssemblyNameMatches(const char* wanted, const char* imageName)
{
    // A null on either side matches nothing and never reaches strcmp.
    if (wanted == nullptr || imageName == nullptr)
        return false;
    if (strcmp(wanted, imageName) == 0)
        return true;
    // An image named "MiruxGame.dll" matches a wanted "MiruxGame.dll" by the strcmp above and a
    // wanted "MiruxGame" through this stem. The tests' "MiruxEngine.CoreModule" lookup depends on
    // the stem match.
    const core::string stem = DeletePathNameExtension(GetLastPathNameComponent(imageName));
    return stem == wanted;
}

// Returns the first hit across the namespace list, or null when no namespace holds the name.
ScriptingClass* FindEngineClassByName(const MonoManager& manager, const char* name)
{
    for (const char* namespaceName : kEngineClassNamespaces)
    {
        if (ScriptingClass* klass = manager.FindClassInImage(kEngineAssembly, namespaceName, name))
            return klass;
    }
    return nullptr;
}

// Invokes a startup method with no arguments; whatever the invocation returns is ignored.
void InvokeStartupMethod(ScriptingMethod* method)
{
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}
}

ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_CommonClasses()
    , m_AssemblyTypes(kMemDynamicArray)
{
}

ScriptingManager::~ScriptingManager()
{
}

Type MonoManager::s_TypeRecord;

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : ScriptingManager(label, mode)
{
    // Script assets loaded with the managers find their classes through the slot.
    SetManagerInContext(ManagerContext::kMonoManager, this);
}

// The slot is cleared only while it still holds this manager. A manager constructed later that
// took the slot keeps it.
MonoManager::~MonoManager()
{
    SetStackTraceCallback(nullptr);
    ReleaseAllScriptCaches();
    if (GetManagerFromContext(ManagerContext::kMonoManager) == this)
        SetManagerInContext(ManagerContext::kMonoManager, nullptr);
}

void MonoManager::RegisterClass(TypeRegistry& registry)
{
    TypeRegistrationDesc desc = MakeTypeDescriptor<MonoManager>("MonoManager", "", 116, kTypeNoFlags);
    registry.RegisterType(desc);
}

// Swaps the map out under the lock, then releases each cache with the mutex no longer held. The
// member map is left empty.
void MonoManager::ReleaseAllScriptCaches()
{
    std::map<uint64_t, MonoScriptCache*> caches;
    {
        Mutex::AutoLock lock(m_ScriptCachesMutex);
        caches.swap(m_ScriptCaches);
    }
    for (auto& entry : caches)
        MonoScriptCache::ReleaseWithoutManager(entry.second);
}

bool MonoManager::NamesCorlib(const char* assemblyName)
{
    return assemblyName != nullptr && (strcmp(assemblyName, "mscorlib.dll") == 0 || strcmp(assemblyName, "mscorlib") == 0);
}

ScriptingClass* MonoManager::FindClassInImage(const char* assemblyName, const char* namespaceName, const char* name) const
{
    if (NamesCorlib(assemblyName))
        return ScriptingClassFromName(ScriptingGetCorlibImage(), namespaceName, name);
    // m_Images is sized from the names, so an empty name list means no image was opened.
    if (m_AssemblyNames.empty())
        return nullptr;

    ScriptingClass* found = nullptr;
    int lastMatch = -1;
    // Every image whose name matches is searched. The result from the last one searched is kept,
    // even when it is null, and lastMatch records that image's index.
    for (size_t i = 0; i < m_Images.size(); ++i)
    {
        ScriptingImage* image = m_Images[i];
        if (image == nullptr || !AssemblyNameMatches(assemblyName, ScriptingImageGetName(image)))
            continue;
        found = ScriptingClassFromName(image, namespaceName, name);
        lastMatch = int(i);
    }
    if (found != nullptr)
        return found;
    // Only a lookup whose last matching image sits at index 0 falls back. No match (-1) or a match
    // elsewhere stops here. Example: "MiruxEngine.dll" at index 0 lacks Object, so the scan goes
    // on and finds it at index 1. "MiruxEngine.CoreModule.dll" at index 1 lacks GameStartup and
    // returns null.
    if (lastMatch != 0)
        return nullptr;
    // The fallback scans indices 1 through kFirstAssemblyFallbackCount - 1, at most 43 images, in
    // list order and returns the first class found. Images beyond that are never searched.
    const size_t end = std::min(m_Images.size(), size_t(kFirstAssemblyFallbackCount));
    for (size_t i = 1; i < end; ++i)
    {
        if (m_Images[i] == nullptr)
            continue;
        if (ScriptingClass* klass = ScriptingClassFromName(m_Images[i], namespaceName, name))
            return klass;
    }
    return nullptr;
}

// A linear scan that returns the first index holding exactly this pointer, or -1.
int MonoManager::GetImageIndex(ScriptingImage* image) const
{
    for (size_t i = 0; i < m_Images.size(); ++i)
    {
        if (m_Images[i] == image)
            return int(i);
    }
    return -1;
}

ScriptingImage* MonoManager::GetAssemblyImage(size_t index) const
{
    return index < m_Images.size() ? m_Images[index] : nullptr;
}

// Indexed by runtime type index. A type whose index lies past the table built by RebuildClassMaps
// gives null.
ScriptingClass* MonoManager::GetClassForNativeType(const Type* type) const
{
    if (type == nullptr)
        return nullptr;
    const uint32_t index = type->GetRuntimeTypeIndex();
    return index < m_ClassByTypeIndex.size() ? m_ClassByTypeIndex[index] : nullptr;
}

// A binary search. It relies on RebuildClassMaps leaving m_ClassToType sorted by class pointer
// with one pair per class.
const Type* MonoManager::FindNativeTypeForClass(ScriptingClass* klass) const
{
    auto it = std::lower_bound(m_ClassToType.begin(), m_ClassToType.end(), klass,
        [](const std::pair<ScriptingClass*, const Type*>& entry, ScriptingClass* wanted) { return entry.first < wanted; });
    return it != m_ClassToType.end() && it->first == klass ? it->second : nullptr;
}

MonoScriptCache* MonoManager::FindScriptCache(uint64_t key)
{
    Mutex::AutoLock lock(m_ScriptCachesMutex);
    auto it = m_ScriptCaches.find(key);
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

// insert never replaces. A second cache under a key already present leaves the map as it was,
// which AcquireScriptCache detects by comparing pointers afterwards.
void MonoManager::RegisterScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    Mutex::AutoLock lock(m_ScriptCachesMutex);
    m_ScriptCaches.insert(std::make_pair(cache->GetKey(), cache));
}

// The entry is removed only while the map's reference is the only one (count 1). With other
// holders it stays registered. The release itself runs after the lock is dropped.
void MonoManager::ReleaseScriptCache(uint64_t key)
{
    MonoScriptCache* dropped = nullptr;
    {
        Mutex::AutoLock lock(m_ScriptCachesMutex);
        auto it = m_ScriptCaches.find(key);
        if (it == m_ScriptCaches.end() || it->second->GetReferenceCount() > 1)
            return;
        dropped = it->second;
        m_ScriptCaches.erase(it);
    }
    MonoScriptCache::ReleaseWithoutManager(dropped);
}

MonoScriptCache* MonoManager::GetOrBuildScriptCache(ScriptingClass* klass, Object* host, int32_t executionOrder)
{
    // Two threads building one class at once each make a cache; registering
    // keeps the first and the loser's is released by its caller as usual.
    if (MonoScriptCache* existing = FindScriptCache(MonoScriptCache::KeyForClass(klass)))
    {
        // An execution order of zero leaves the shared cache's order unchanged. Any other value
        // overwrites it for every user of that cache.
        if (executionOrder != 0)
            existing->SetExecutionOrder(executionOrder);
        return existing;
    }
    return MonoScriptCache::Build(klass, host, executionOrder);
}

MonoScriptCache* MonoManager::AcquireScriptCache(ScriptingClass* klass, Object* host, int32_t executionOrder)
{
    MonoScriptCache* cache = GetOrBuildScriptCache(klass, host, executionOrder);
    // True when the returned cache is not the one registered under its key, meaning
    // GetOrBuildScriptCache had to build it.
    const bool built = FindScriptCache(cache->GetKey()) != cache;
    cache->RetainAndRegister();
    // A cache this call built that another thread registered first meanwhile
    // is not in the map: its first reference is dropped here instead.
    if (built && FindScriptCache(cache->GetKey()) != cache)
        MonoScriptCache::ReleaseWithoutManager(cache);
    return cache;
}

// lower_bound finds the insert position in the sorted list. An equal reference already there is a
// duplicate and is skipped. Adding 30, 10, 20, 10 leaves 10, 20, 30.
void MonoManager::AddScript(int32_t instanceID)
{
    const PPtr<MonoScript> reference = PPtr<MonoScript>::FromInstanceID(instanceID);
    auto it = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), reference);
    if (it == m_Scripts.end() || *it != reference)
        m_Scripts.insert(it, reference);
}

// The base class awakens first. The assembly names read in by Transfer are then opened.
void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    LoadAssembliesAndBuildTables();
}

void MonoManager::LoadAssemblies()
{
    // Every entry starts null. An empty, refused or unopenable name therefore leaves a null at its
    // own index, and the later images keep their positions.
    m_Images.assign(m_AssemblyNames.size(), nullptr);
    const core::string folder = GetScriptingAssemblyFolder();
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const core::string& name = m_AssemblyNames[i];
        if (name.empty())
            continue;
        // A name with a path separator would open a file outside the folder.
        if (name.find('/') != core::string::npos || name == ".." || name == ".")
        {
            ErrorString(FormatString("Script assembly name '%s' is not a file name; it is not loaded.", name.c_str()).c_str());
            continue;
        }
        m_Images[i] = ScriptingOpenAssemblyImage(AppendPathName(folder, name).c_str());
    }
}

void MonoManager::LoadAssembliesAndBuildTables()
{
    // Without a script domain nothing is loaded, and every table keeps its previous contents.
    if (ScriptingDomainGet() == nullptr)
        return;
    // Classes may have changed: methods looked up by name are found again.
    ClearMethodLookupCache();
    LoadAssemblies();
    // Mono finds out about a missing native function only at its first call,
    // and its exception then names nothing.
    for (ScriptingImage* image : m_Images)
    {
        if (image != nullptr)
            ReportUnregisteredInternalCalls(image);
    }

    // The startup methods run in this order before any table is filled. Each one absent from the
    // build is skipped.
    const CoreModuleScriptingClasses& core = GetCoreModuleScriptingClasses();
    // Console output of scripts goes to the engine's console from here on.
    if (core.classLibraryInitializer_Init != nullptr)
        InvokeStartupMethod(core.classLibraryInitializer_Init);
    if (core.miruxSynchronizationContext_InitializeSynchronizationContext != nullptr)
        InvokeStartupMethod(core.miruxSynchronizationContext_InitializeSynchronizationContext);
    if (ScriptingClass* handler = FindClassInImage(kEngineAssembly, "MiruxEngine", "UnhandledExceptionHandler"))
    {
        if (ScriptingMethod* method = ScriptingFindMethod(handler, "RegisterUECatcher", -1))
            InvokeStartupMethod(method);
    }

    // SetupCommonClasses must come before RebuildClassMaps, which pairs the common boolean, int32
    // and single classes with engine types. The stack trace callback and the
    // didLoadScriptAssemblies listeners come last, after every table is in place.
    SetupCommonClasses();
    BuildSerializationCommandTables();
    InstallScriptSerializationQueries();
    RebuildClassMaps();
    SetStackTraceCallback(&ScriptingExtractStackTraceForLog);
    GlobalCallbacks::Get().didLoadScriptAssemblies.Invoke();
}

void MonoManager::SetupCommonClasses()
{
    // The core-module table's builder is registered as one of these callbacks, so the table is
    // built before it is read below. It can still be absent, hence the null checks.
    ExecuteScriptingRuntimeInitializeCallbacks();
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    // Reset to defaults so that nothing from an earlier load survives in fields that
    // FillCommonScriptingClasses leaves unset.
    m_CommonClasses = CommonScriptingClasses();
    m_CommonClasses.engineImage = core != nullptr && core->object != nullptr ? ScriptingClassGetImage(core->object) : nullptr;
    FillCommonScriptingClasses(m_CommonClasses);
}

void MonoManager::RebuildClassMaps()
{
    TypeRegistry& registry = TypeRegistry::Get();
    dynamic_array<const Type*> types(kMemTempAlloc);
    // Every registered type derived from Object gets an entry. The table is sized for all runtime
    // types, so the entries of every other type stay null.
    registry.FindAllDerivedTypes(TypeOf<Object>(), types, 0);

    m_ClassByTypeIndex.assign(registry.GetRuntimeTypeCount(), nullptr);
    m_ClassToType.clear();

    ScriptingClass* scriptObject = FindClassInImage(kEngineAssembly, "MiruxEngine", "Object");
    for (const Type* type : types)
    {
        // A type's own class is the engine class with the same name. It is accepted only when it
        // derives from the script Object class.
        ScriptingClass* own = FindEngineClassByName(*this, type->GetName());
        if (own != nullptr && !ScriptingClassIsSubclassOf(own, scriptObject))
            own = nullptr;
        ScriptingClass* mapped = own;
        // A type without an own class climbs its engine base types until one of them has such a
        // class. Example: HostTestBehaviour has none, so it maps to Behaviour's class.
        for (const Type* base = type->GetBaseClass(); mapped == nullptr && base != nullptr; base = base->GetBaseClass())
        {
            ScriptingClass* candidate = FindEngineClassByName(*this, base->GetName());
            if (candidate != nullptr && ScriptingClassIsSubclassOf(candidate, scriptObject))
                mapped = candidate;
        }
        const uint32_t index = type->GetRuntimeTypeIndex();
        if (index < m_ClassByTypeIndex.size())
            m_ClassByTypeIndex[index] = mapped;
        // Only own classes enter the reverse map. FindNativeTypeForClass on Behaviour's class
        // therefore gives Behaviour, never a derived type mapped onto it.
        if (own != nullptr)
            m_ClassToType.push_back(std::make_pair(own, type));
    }

    // Classes that are not engine Object types are paired with non-object types by fixed ids. They
    // are appended after the loop, so on a shared class the loop's pair survives the dedup below.
    const std::pair<const char*, int32_t> pseudo[] = { {"Collision", 100004}, {"Collision2D", 100007} };
    for (const auto& entry : pseudo)
    {
        if (ScriptingClass* klass = FindEngineClassByName(*this, entry.first))
            m_ClassToType.push_back(std::make_pair(klass, GetNonObjectType(entry.second)));
    }
    if (m_CommonClasses.boolean != nullptr)
        m_ClassToType.push_back(std::make_pair(m_CommonClasses.boolean, GetNonObjectType(100001)));
    if (m_CommonClasses.int32 != nullptr)
        m_ClassToType.push_back(std::make_pair(m_CommonClasses.int32, GetNonObjectType(100000)));
    if (m_CommonClasses.single != nullptr)
        m_ClassToType.push_back(std::make_pair(m_CommonClasses.single, GetNonObjectType(100002)));

    // stable_sort keeps insertion order among the pairs of one class, and unique keeps the first
    // of each run, so the earlier pair wins. Sorting by pointer is what FindNativeTypeForClass's
    // lower_bound requires.
    std::stable_sort(m_ClassToType.begin(), m_ClassToType.end(),
        [](const std::pair<ScriptingClass*, const Type*>& a, const std::pair<ScriptingClass*, const Type*>& b) { return a.first < b.first; });
    m_ClassToType.erase(std::unique(m_ClassToType.begin(), m_ClassToType.end(),
        [](const std::pair<ScriptingClass*, const Type*>& a, const std::pair<ScriptingClass*, const Type*>& b) { return a.first == b.first; }),
        m_ClassToType.end());
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    // The field order below is the stored layout, tagged with kStoredVersion.
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

CommonScriptingClasses& GetCommonScriptingClasses()
{
    return GetMonoManager().m_CommonClasses;
}

MonoManager& GetMonoManager()
{
    // Dereferences GetMonoManagerPtr without a null check.
    return *GetMonoManagerPtr();
}

MonoManager* GetMonoManagerPtr()
{
    // Null when the slot is empty or holds an object that is not a MonoManager.
    Object* manager = GetManagerFromContext(ManagerContext::kMonoManager);
    return manager != nullptr && manager->Is<MonoManager>() ? static_cast<MonoManager*>(manager) : nullptr;
}

// The script manager: global manager slot 5, loaded from the global managers
// file. Its load step opens the build's script assemblies and prepares what
// the rest of the bridge reads: the images, the core-library class table,
// the engine-type to script-class maps and the per-class script caches.
//
// Threading: loaded and destroyed on the main thread. The tables are written
// only while it loads and read afterwards from any attached thread. The
// script-cache map is also used by the loading thread (script assets awaken
// there), so it is guarded by its own mutex.
//
//   MonoManager& manager = GetMonoManager();
//   ScriptingClass* klass = manager.FindClassInImage("MiruxGame.dll", "", "Player");
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Threads/Mutex.h"

class MonoScript;
class MonoScriptCache;

// The build's script assets, stored as a "set" of references.
class MonoScriptSet : public std::vector<PPtr<MonoScript>, stl_allocator<PPtr<MonoScript>, kMemScriptManager> >
{
};

template<>
struct SerializeTraits<MonoScriptSet> : SerializeTraitsForArray<MonoScriptSet>
{
    static const char* GetTypeString(const MonoScriptSet* = nullptr) { return "set"; }
};

// The manager's data; not a registered class of its own (MonoManager's base
// in the class registry is GlobalGameManager).
class ScriptingManager : public GlobalGameManager
{
public:
    typedef std::vector<core::string, stl_allocator<core::string, kMemScriptManager> > AssemblyNameList;

    ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    virtual bool IsEditorManager() const { return false; }

    MonoScriptSet m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClass*, stl_allocator<ScriptingClass*, kMemScriptManager> > m_ClassByTypeIndex;
    std::map<uint64_t, MonoScriptCache*> m_ScriptCaches;
    std::vector<std::pair<ScriptingClass*, const Type*>, stl_allocator<std::pair<ScriptingClass*, const Type*>, kMemScriptManager> > m_ClassToType;
    AssemblyNameList m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    std::vector<ScriptingImage*, stl_allocator<ScriptingImage*, kMemScriptManager> > m_Images;
    Mutex m_ScriptCachesMutex;
};

class MonoManager : public ScriptingManager
{
    MIRUX_DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kStoredVersion = 3, kFirstAssemblyFallbackCount = 44 };

    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // "mscorlib.dll" or "mscorlib".
    static bool NamesCorlib(const char* assemblyName);
    // A lookup naming the first assembly of the list also searches the
    // others (the first is the engine's front assembly).
    ScriptingClass* FindClassInImage(const char* assemblyName, const char* namespaceName, const char* name) const;
    int GetImageIndex(ScriptingImage* image) const;
    // Null past the list or for an assembly that did not open.
    ScriptingImage* GetAssemblyImage(size_t index) const;
    size_t GetAssemblyCount() const { return m_Images.size(); }

    ScriptingClass* GetClassForNativeType(const Type* type) const;
    // The engine type paired with exactly this class; no base walk.
    const Type* FindNativeTypeForClass(ScriptingClass* klass) const;

    MonoScriptCache* FindScriptCache(uint64_t key);
    // Keeps an already registered cache under the key.
    void RegisterScriptCache(MonoScriptCache* cache);
    void ReleaseScriptCache(uint64_t key);
    // The registered cache of the class, or a new one; the map keeps the
    // new cache's first reference, the caller takes its own.
    MonoScriptCache* GetOrBuildScriptCache(ScriptingClass* klass, Object* host, int32_t executionOrder);
    // The class's cache with a reference for the caller, registered so later
    // users share it; the caller lets go with Release.
    MonoScriptCache* AcquireScriptCache(ScriptingClass* klass, Object* host, int32_t executionOrder);

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    // Adds the script's identifier, keeping the list sorted without duplicates.
    void AddScript(int32_t instanceID);
    const MonoScriptSet& GetScripts() const { return m_Scripts; }

    // Opens the assemblies and builds the tables (the load step).
    void LoadAssembliesAndBuildTables();
    void RebuildClassMaps();
    void SetupCommonClasses();

private:
    void LoadAssemblies();
    void ReleaseAllScriptCaches();
};

CommonScriptingClasses& GetCommonScriptingClasses();
// The manager of slot 5; the slot must hold one.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

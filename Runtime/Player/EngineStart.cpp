/*
 * Brings the engine up in stages and takes it down again. PlayerInitEngineNoGraphics sets the data
 * folder, the persistent manager and built-in resource remaps. It then initialises types, modules
 * and the player loop, and loads globalgamemanagers. PlayerInitEngineGraphics then runs the
 * graphics-dependent setup and loads the manager assets, after which LoadFirstScene loads the
 * build settings' first scene. PlayerCleanup pauses and cleans up the engine, destroying objects
 * in stages before classes and modules are cleaned up. It then removes the persistent manager,
 * read manager, scripting and jobs, with global callbacks invoked between the stages.
 */
#include "Runtime/Player/EngineStart.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ScriptExecutionOrder.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/GameManagers/UnusedAssets.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Graphics/RenderTextures/RenderTexture.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/ModuleCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/SceneManager/DestroyLoadedSceneObjects.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogEntryOnce.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Version.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "artifacts/generated/RegisterAllClasses.h"

// Three spaces before the failure text and a newline after it, the shape of the lines the start
// tests search for.
const char* const kEngineStartFailureFormat = "   %s\n";

namespace
{
// Set by InitializeEngineGraphics and cleared by CleanupEngineGraphics. While it is set, a second
// graphics init does nothing.
bool s_EngineGraphicsInitialized = false;
// The environment variable is read once per process, even if init runs again.
bool s_DebuggerWaitRequested = false;
bool s_DebuggerWaitChecked = false;

bool IsEngineStartSceneObject(const Object& object)
{
    // Scene objects are the ones that are not persistent.
    return !object.IsPersistent();
}

// Unlike IsEngineStartRoot, this also accepts a game object that has no Transform.
bool IsEngineStartRootOrDetached(GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    return transform == nullptr || transform->GetParent() == nullptr;
}

bool IsEngineStartRoot(GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    return transform != nullptr && transform->GetParent() == nullptr;
}

// Identifiers, not pointers: destroying a root takes its children with it.
void CollectEngineStartSceneGameObjects(dynamic_array<int32_t>& ids, bool skipKept)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<GameObject>(), objects, true);
    for (Object* object : objects)
    {
        if (!IsEngineStartSceneObject(*object))
            continue;
        // Objects carrying the keep mark are left for the later pass that does not skip them.
        if (skipKept && (object->GetHideFlags() & kSceneLoadKeepMark) != 0)
            continue;
        ids.push_back(object->GetInstanceID());
    }
}

void DestroyEngineStartRootsAmong(const dynamic_array<int32_t>& ids, bool (*isRoot)(GameObject&))
{
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        // Null when an earlier root's destruction already took this object along as a child.
        if (gameObject != nullptr && isRoot(*gameObject))
            DestroyObjectImmediate(gameObject, true);
    }
}

void DestroyEngineStartRoots(bool skipKept, bool (*isRoot)(GameObject&))
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectEngineStartSceneGameObjects(ids, skipKept);
    DestroyEngineStartRootsAmong(ids, isRoot);
}

// Deletes the registered objects that pass the filter; managers in the
// table are left to the caller so that their slots can be cleared first.
void DeleteEngineStartObjects(bool (*keep)(Object&))
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // IDs are gathered first and resolved one at a time, because deleting one object may already
    // have removed another.
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), ids, true);
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && !keep(*object))
            DeleteObject(object);
    }
}

// Script components still in memory, in script execution order, hear their
// destruction callbacks before the objects are deleted.
void RunScriptComponentDestructionCallbacks()
{
    UnusedAssetScripting* scripting = GetUnusedAssetScripting();
    const Type* scriptComponent = TypeRegistry::Get().FindTypeByName("MonoBehaviour");
    // Does nothing when there is no unused-asset scripting or no MonoBehaviour type is registered.
    if (scripting == nullptr || scriptComponent == nullptr)
        return;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindAllDerivedObjectIDs(scriptComponent, ids, true);
    // A stable sort keeps the registry's order among components with equal execution order.
    std::stable_sort(ids.begin(), ids.end(), &CompareScriptExecutionOrder);
    for (int32_t id : ids)
    {
        if (Object* object = Object::IDToPointer(id))
            scripting->RunDestructionCallbacks(*object);
    }
}

bool KeepEngineStartManagerOrKept(Object& object)
{
    return object.Is<GameManager>() || (object.GetHideFlags() & kSceneLoadKeepMark) != 0;
}

bool KeepEngineStartManager(Object& object)
{
    return object.Is<GameManager>();
}

bool KeepEngineStartNothing(Object&)
{
    return false;
}
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

bool IsDebuggerWaitRequested()
{
    return s_DebuggerWaitRequested;
}

void RegisterBuiltinResourceFiles(const core::string& applicationFolder)
{
    PathNamePersistentManager& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
    // Maps the lower-case key to the resources file in the application folder's Data directory.
    manager.SetPathRemap("library/mirux default resources", AppendPathName(applicationFolder, "Data/mirux default resources"));
    // The remap table is keyed by the lower-case path.
    manager.SetPathRemap("resources/mirux_builtin_extra", "Resources/mirux_builtin_extra");
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    if (!s_DebuggerWaitChecked)
    {
        s_DebuggerWaitChecked = true;
        s_DebuggerWaitRequested = getenv("MIRUX_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr;
    }

    FileSystem::SetDataFolder(dataFolder.c_str());
    // Made only if absent, so a second start reuses the existing persistent manager.
    if (GetPersistentManagerPtr() == nullptr)
        InitPersistentManager();
    RegisterBuiltinResourceFiles(applicationFolder);

    if (!InitializeEngineNoGraphics())
    {
        ConsolePrint("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    GetFileSystem()->InstallPlayerDataArchive(dataFolder.c_str(), AppendPathName(dataFolder, "data.mirux3d").c_str());

    const core::string managersPath = AppendPathName(dataFolder, "globalgamemanagers");
    // A missing managers file ends start with false after printing the data folder.
    if (!IsFileCreated(managersPath))
    {
        ConsolePrint("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }

    // An empty string means the load succeeded, and anything else is printed as the failure.
    const core::string error = LoadGlobalManagers(managersPath);
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }

    GlobalCallbacks::Get().engineStartedWithoutGraphics.Invoke();
    return true;
}

bool InitializeEngineNoGraphics()
{
    // The calling thread is marked as main before anything that depends on it runs.
    CurrentThread::SetMainThread();
    InitializeBatchDelete();

    TypeRegistry& registry = TypeRegistry::Get();
    // All classes are registered before types are initialised. The message handler is then built
    // from this registry.
    RegisterAllClasses(registry);
    registry.InitializeAllTypes();
    BuildUnusedAssetNoTraversalSet();

    if (GetAsyncReadManagerPtr() == nullptr)
        CreateAsyncReadManager();
    MessageHandler::Get().Initialize(registry, TypeOf<Object>());
    FindManagerClasses();

    ModuleCallbacks& modules = GetModuleCallbacks();
    EnsureModulesRegistered(modules);
    // Module create callbacks run before InitializeAllClasses. This function always returns true.
    modules.createCallbacks.Invoke();

    registry.InitializeAllClasses();
    RegisterPlayerLoopCallbacks();
    InstallRenderTextureDeviceHooks();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrint("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }

    const GfxDevice* device = GetGfxDevicePtr();
    // With no device, the requirements are checked against kGfxRendererNone.
    const core::string unsupported = CheckGraphicsAPIRequirements(GetGraphicsCaps(), device != nullptr ? device->GetRenderer() : int(kGfxRendererNone));
    if (!unsupported.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }

    const core::string dataFolder = FileSystem::GetDataFolder();
    const core::string error = LoadManagerAssets(AppendPathName(dataFolder, "globalgamemanagers"),
        AppendPathName(dataFolder, "globalgamemanagers.assets"), ManagerContext::kAllGlobalManagersMask);
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }

    SetShaderTimeParameters(-1.0f);
    GlobalCallbacks::Get().managerAssetsLoaded.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    // Returns early once graphics are initialised, so the one-time steps below run once per
    // cleanup cycle.
    if (s_EngineGraphicsInitialized)
        return true;

    ConsolePrint("Initialize engine version: %s\n", GetEngineVersionString());
    InitializeJobSystem();
    TypeRegistry::Get().PostInitializeAllClasses();
    MessageHandler::Get().ResolveCallbacks();
    InitGlobalMaximumLOD();
    GetErrorShader();
    InitializeSharedPassContext();

    s_EngineGraphicsInitialized = true;
    GlobalCallbacks::Get().graphicsInitialized.Invoke();
    return true;
}

LoadSceneOperation* PrepareFirstSceneLoad(bool async)
{
    // Listeners hear beforeFirstSceneLoad before any loading starts.
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    return LoadFirstScene(async);
}

LoadSceneOperation* LoadFirstScene(bool async)
{
    TimeManager* time = GetTimeManager();
    if (time != nullptr)
        time->ResetTime(true);

    BuildSettings* settings = GetBuildSettings();
    // Without build settings the scene path is empty, and the loader still gets level0 and
    // sharedassets0.assets from the data folder.
    const core::string path = settings != nullptr ? settings->GetScenePathAt(0) : core::string();
    const core::string dataFolder = FileSystem::GetDataFolder();
    const core::string levelPath = AppendPathName(dataFolder, "level0");
    const core::string sharedAssetsPath = AppendPathName(dataFolder, "sharedassets0.assets");

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // An async load returns its operation. A sync load finishes inside LoadSceneNow and returns
    // null.
    if (async)
        return scenes.CreateSceneAndLoad(path, levelPath, sharedAssetsPath, 0, RuntimeSceneManager::kLoadFirstScene, false);
    scenes.LoadSceneNow(path, levelPath, sharedAssetsPath, 0, RuntimeSceneManager::kLoadFirstScene);
    return nullptr;
}

bool PlayerCleanup(bool forced)
{
    // Pausing comes first, so no further frames do work while teardown runs. The function always
    // returns true.
    SetPlayerPause(kPlayerPaused);
    RequestQuitFromPlayer(forced);
    GlobalCallbacks::Get().beforePlayerCleanup.Invoke();
    PlayerPrefs::Sync();
    // The preload manager goes before any objects are destroyed.
    DestroyPreloadManager();

    CleanupEngine();

    CleanupPersistentManager();
    // The render thread's upload passes read through the read manager: the
    // work issued so far runs to its end before the manager goes.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FinishRendering();
    DestroyAsyncReadManager();
    ScriptingShutdown();
    ShutdownJobSystem();
    DestroyJobSystem();
    return true;
}

void CleanupEngine()
{
    // Objects are destroyed while the message handler and classes still exist, so their teardown
    // can still dispatch.
    DestroyAllObjectsForShutdown();

    MessageHandler::Get().Cleanup();
    TypeRegistry::Get().CleanupAllClasses();

    ModuleCallbacks& modules = GetModuleCallbacks();
    EnsureModulesRegistered(modules);
    modules.destroyCallbacks.Invoke();

    CleanupEngineGraphics();
    CleanupBatchDelete();
    FinishJobQueues();
}

bool CleanupEngineGraphics()
{
    CleanupSharedPassContext();
    Shader::ReleaseDefaultRuntimeShader();
    ResetGlobalMaximumLODInitialization();
    // Clearing the flag lets a later InitializeEngineGraphics run its steps again.
    s_EngineGraphicsInitialized = false;
    return true;
}

void DestroyAllObjectsForShutdown()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeDestroyAllObjects.Invoke();

    // First pass: scene roots without the keep mark, including game objects with no Transform.
    // Second pass: the kept ones too, but only those that have a Transform with no parent.
    DestroyEngineStartRoots(true, &IsEngineStartRootOrDetached);
    DestroyEngineStartRoots(false, &IsEngineStartRoot);
    // Runs after the roots are gone, on the script components still in memory.
    RunScriptComponentDestructionCallbacks();

    // The persistent manager's lock comes before the object-creation lock,
    // as everywhere else: the managers are made unpersistent inside.
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent != nullptr)
        persistent->Lock();
    LockObjectCreation();
    // Deletes everything except managers and kept objects, then announces that scene objects are
    // gone, and then deletes the kept objects.
    DeleteEngineStartObjects(&KeepEngineStartManagerOrKept);
    callbacks.afterSceneObjectsDestroyed.Invoke();
    DeleteEngineStartObjects(&KeepEngineStartManager);

    // Slots are walked from last to 1. Each manager is made unpersistent before it is deleted, and
    // its slot is then cleared.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerFromContext(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), PersistentManager::kDontDestroyFromFile);
        DeleteObject(manager);
        SetManagerInContext(slot, nullptr);
    }
    // Slot 0 is only cleared here. Whatever remains, that object included, is deleted by the final
    // pass that keeps nothing.
    SetManagerInContext(0, nullptr);
    DeleteEngineStartObjects(&KeepEngineStartNothing);

    UnlockObjectCreation();
    if (persistent != nullptr)
        persistent->Unlock();
    callbacks.afterAllObjectsDestroyed.Invoke();
}

void AfterSceneLoad()
{
    // Listeners run before once-only messages are cleared and before delayed calls run.
    GlobalCallbacks::Get().afterSceneLoaded.Invoke();
    // A new level reports its once-only problems again.
    ClearLoggedMessages();
    if (IPhysics* physics = GetIPhysics())
        physics->AwakePhysicsManager();
    DelayedCallManager* delayed = GetDelayedCallManager();
    // Runs the delayed calls queued for after loading completes.
    if (delayed != nullptr)
        delayed->Update(DelayedCallManager::kAfterLoadingCompleted);
}

void UnloadPreviousScene()
{
    // The device's jobs may still read what the sweep destroys.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->WaitAsyncJobs();
    // The scene loader's sweep is the one the engine uses: destroys what is
    // neither persistent nor kept, drops the loaded scenes, runs
    // afterPreviousSceneUnloaded and prints the time it took.
    DestroyLoadedSceneObjects();
}

/*
 * Runs one scene load in two halves. Perform, on the loading thread, reads the PreloadData list
 * from the shared-assets file, loads those assets and then the whole shared-assets file, and
 * finally loads the level file's non-manager objects with fresh IDs into an awake queue.
 * IntegrateSlice and IntegrateOnMainThread finish the load on the main thread. Shared objects
 * reach the base integration queues through AddCreatedObject, while level-file objects are only
 * recorded in m_SceneObjects and are awoken as one batch. Progress moves from a local float on the
 * loading thread, through m_PerformProgress, into the atomic m_SceneProgress; it holds at 0.9
 * until main-thread integration sets it to 1.
 */
#include "Runtime/SceneManager/LoadSceneOperation.h"

#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/AssetBundleManager.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IProceduralMaterialQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneManager/DestroyLoadedSceneObjects.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneManagerHooks.h"
#include "Runtime/Serialize/IDCollectorFunctor.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"

// Sent with the scene's build index as its int argument, and only by loads in kLoadSingle mode.
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts);

namespace
{
// Shared by every LoadSceneOperation; ReportTimings invokes it once per load with that load's
// timings.
LoadSceneOperation::TimingCallbacks s_SceneLoadTimingCallbacks;

// Maps a 0-based level-manager index to the class registered at kOcclusionCullingSettings + index
// in the manager context. For example, kLightmapSettings - kOcclusionCullingSettings selects the
// kLightmapSettings slot.
const Type* LevelManagerClass(int index)
{
    return GetManagerContext().m_ManagerClasses[ManagerContext::kOcclusionCullingSettings + index];
}
}

LoadSceneOperation::TimingCallbacks& LoadSceneOperation::GetSceneLoadTimingCallbacks()
{
    return s_SceneLoadTimingCallbacks;
}

// Progress starts at 0 and activation is allowed. m_PerformProgress stays null outside Perform, so
// PublishProgress does nothing then. The scene reference taken here is released in the destructor.
LoadSceneOperation::LoadSceneOperation(MemLabelIdentifier label, Scene& scene, const core::string& levelPath, int32_t mode, bool completesNextFrame)
    : LoadOperation(label)
    , m_Scene(&scene)
    , m_LevelPath(levelPath.c_str(), levelPath.size(), label)
    , m_AwakeQueue(kMemSceneLoad)
    , m_Mode(mode)
    , m_AllowSceneActivation(true)
    , m_SceneProgress(0.0f)
    , m_PerformProgress(nullptr)
    , m_ExtraPassDone(false)
    , m_CompletesNextFrame(completesNextFrame)
    , m_RaisedMaterialLoads(false)
    , m_PreloadDataID(0)
    , m_PreloadAssets(kMemSceneLoad)
    , m_SceneObjects(kMemSceneLoad)
{
    scene.Retain();
}

// Undoes Perform's increment of the procedural-material load count only when Perform made it, then
// drops the constructor's scene reference.
LoadSceneOperation::~LoadSceneOperation()
{
    if (m_RaisedMaterialLoads)
    {
        if (IProceduralMaterialQueue* materials = GetIProceduralMaterialQueue())
            materials->DecrementLoadsInProgress();
    }
    m_Scene->Release();
}

float LoadSceneOperation::GetProgress()
{
    // The acquire load pairs with the release stores in PublishProgress, Perform and
    // IntegrateOnMainThread.
    return m_SceneProgress.load(std::memory_order_acquire);
}

// Runs from the object-created callbacks on the loading thread, copying Perform's local progress
// into the atomic so that other threads can read it. It runs once per created object.
void LoadSceneOperation::PublishProgress()
{
    if (m_PerformProgress != nullptr)
        m_SceneProgress.store(*m_PerformProgress, std::memory_order_release);
}

bool LoadSceneOperation::GetAllowSceneActivation()
{
    return m_AllowSceneActivation.load(std::memory_order_acquire);
}

void LoadSceneOperation::SetAllowSceneActivation(bool allow)
{
    m_AllowSceneActivation.store(allow, std::memory_order_release);
}

bool LoadSceneOperation::CompletesNextFrame()
{
    return m_CompletesNextFrame;
}

void LoadSceneOperation::ReportTimings(float performMs, float mainThreadIntegrationMs, float slicedIntegrationMs, float totalMs)
{
    s_SceneLoadTimingCallbacks.Invoke(m_Scene->GetBuildIndex(), performMs, mainThreadIntegrationMs, slicedIntegrationMs, totalMs, m_Scene->GetPath());
}

core::string LoadSceneOperation::GetDebugName()
{
    return "LoadScene " + m_Scene->GetPath();
}

// The LoadProgress callback for the preload and shared assets. When the created object is the
// PreloadData being waited for, its list is read here; this is the path taken when Perform found
// it not yet loaded. Every non-null object goes into m_HandedOver, so HandOverPendingObjects never
// queues it a second time.
void LoadSceneOperation::SharedObjectCreated(Object* object, void* operation)
{
    LoadSceneOperation& self = *static_cast<LoadSceneOperation*>(operation);
    if (object == nullptr)
        return;
    if (object->GetInstanceID() == self.m_PreloadDataID && object->GetType()->IsDerivedFrom(TypeOf<PreloadData>()))
        self.ReadPreloadList(*static_cast<PreloadData*>(object));
    self.m_HandedOver.insert(object->GetInstanceID());
    self.AddCreatedObject(*object);
    self.PublishProgress();
}

void LoadSceneOperation::LevelObjectCreated(Object* object, void* operation)
{
    // The level file's objects are recorded, never handed to the integration queues.
    LoadSceneOperation& self = *static_cast<LoadSceneOperation*>(operation);
    // A null object is not recorded, but progress is published either way.
    if (object != nullptr)
        self.m_SceneObjects.push_back(object);
    self.PublishProgress();
}

// Replaces the list rather than appending to it. Null references (instance ID 0) are dropped, and
// the dependency names are kept for CollectPreloadDependencies.
void LoadSceneOperation::ReadPreloadList(const PreloadData& preload)
{
    m_PreloadAssets.clear();
    for (const PPtr<Object>& asset : preload.GetAssets())
    {
        if (asset.GetInstanceID() != 0)
            m_PreloadAssets.push_back(asset.GetInstanceID());
    }
    m_PreloadDependencies = preload.GetDependencies();
}

void LoadSceneOperation::HandOverPendingObjects(PersistentManager& persistent)
{
    // Objects read on the side (references met while reading) wait in the
    // activation queue; they reach the main thread through the queues too.
    dynamic_array<int32_t> pending(kMemTempAlloc);
    persistent.CopyActivationOrder(pending);
    for (int32_t instanceID : pending)
    {
        // Skips objects already given to the queues by SharedObjectCreated or by an earlier call
        // of this method. This matters because Perform calls it twice.
        if (m_HandedOver.count(instanceID) != 0)
            continue;
        if (Object* object = persistent.GetReadyObjectFromActivationQueue(instanceID))
        {
            m_HandedOver.insert(instanceID);
            AddCreatedObject(*object);
        }
    }
}

// Steps run in a fixed order: preload list, preload assets, whole shared file, pending objects,
// level file, pending objects again, lighting data, closing streams, and finally progress 0.9.
void LoadSceneOperation::Perform()
{
    // Counts as a procedural-material load until the destructor; the flag records that a decrement
    // is owed.
    if (IProceduralMaterialQueue* materials = GetIProceduralMaterialQueue())
    {
        materials->IncrementLoadsInProgress();
        m_RaisedMaterialLoads = true;
    }
    IEnlighten* lighting = GetIEnlighten();
    // Computed once; the later lighting-data step in this call uses the same value.
    const bool realtimeGI = lighting != nullptr && lighting->HasRealtimeGI();
    if (realtimeGI)
        lighting->OnSceneLoadBegin();

    PersistentManager* persistent = GetPersistentManagerPtr();
    // Without a persistent manager nothing is read, and progress goes straight to the 0.9 that
    // ends Perform.
    if (persistent == nullptr)
    {
        m_SceneProgress.store(0.9f, std::memory_order_release);
        return;
    }

    // The preload list from the shared-assets file's PreloadData.
    const core::string& sharedAssetsPath = m_Scene->GetSharedAssetsPath();
    // An empty shared-assets path means no preload list and no shared file load, so only the level
    // file is read.
    if (!sharedAssetsPath.empty())
    {
        // The PreloadData is looked for at local ID 1 of the shared-assets file.
        m_PreloadDataID = persistent->GetInstanceIDFromPathAndLocalID(sharedAssetsPath, 1);
        Object* preload = InstanceIDToObjectThreadSafe(m_PreloadDataID, 1);
        // When it is already loaded the list is read directly, but only if the object really
        // derives from PreloadData.
        if (preload != nullptr)
        {
            if (preload->GetType()->IsDerivedFrom(TypeOf<PreloadData>()))
                ReadPreloadList(*static_cast<PreloadData*>(preload));
        }
        else if (persistent->GetSerializedFile(sharedAssetsPath) != nullptr)
        {
            // Loads just that one object; SharedObjectCreated recognises it by m_PreloadDataID and
            // reads the list.
            LoadProgress preloadProgress;
            preloadProgress.AddCallback(&LoadSceneOperation::SharedObjectCreated, this);
            persistent->LoadObjects(&m_PreloadDataID, 1, preloadProgress, false);
        }
        // The list is replaced by the whole closure, its own entries included.
        if (!m_PreloadDependencies.empty())
            GetAssetBundleManager().CollectPreloadDependencies(m_PreloadAssets, m_PreloadDependencies, false);
    }

    // Known to the manager first, so that a missing file reports its error.
    persistent->InsertPathName(m_LevelPath, true);
    // An error is logged but the load goes on. With an unreadable level file the object list below
    // comes back empty, and the scene still ends up loaded with no roots.
    const core::string loadError = persistent->GetLoadErrorMessage(m_LevelPath);
    if (!loadError.empty())
        ErrorString(loadError.c_str());

    dynamic_array<int64_t> keptLocalIDs(kMemSceneLoad);
    {
        // Held only while the file's object table is copied out.
        persistent->Lock();
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        dynamic_array<const Type*> classes(kMemTempAlloc);
        persistent->GetObjectsOfFile(m_LevelPath, localIDs, classes);
        // A scene never loads global managers.
        const Type* globalManager = TypeOf<GlobalGameManager>();
        keptLocalIDs.reserve(localIDs.size());
        // Walks localIDs and classes in step and stops at the shorter of the two. Entries with no
        // class, or with a class derived from GlobalGameManager, are dropped. Example: 5 entries,
        // one with a null class and one global manager, leave 3 kept local IDs.
        for (size_t i = 0; i < localIDs.size() && i < classes.size(); ++i)
        {
            if (classes[i] != nullptr && !classes[i]->IsDerivedFrom(globalManager))
                keptLocalIDs.push_back(localIDs[i]);
        }
        persistent->Unlock();
    }

    // Raised here on the loading thread, published to readers by the callbacks.
    float performProgress = 0.0f;
    // Points at this stack variable only while Perform runs. It is set back to null before return,
    // because PublishProgress would otherwise read a dead frame.
    m_PerformProgress = &performProgress;
    LoadProgress progress;
    progress.output = &performProgress;
    progress.scale = 0.9f;
    // Every created object raises the output by scale/total. Example: 10 preload assets and 90
    // kept level objects give a total of 100.
    progress.total = float(m_PreloadAssets.size() + keptLocalIDs.size());
    progress.AddCallback(&LoadSceneOperation::SharedObjectCreated, this);

    if (!m_PreloadAssets.empty())
        persistent->LoadObjects(m_PreloadAssets.data(), m_PreloadAssets.size(), progress, true);
    if (!sharedAssetsPath.empty() && persistent->GetSerializedFile(sharedAssetsPath) != nullptr)
    {
        dynamic_array<int32_t> sharedIDs(kMemTempAlloc);
        persistent->LoadFileCompletely(sharedAssetsPath, nullptr, sharedIDs, -1, false, progress);
    }
    {
        persistent->Lock();
        // Objects read on the side while the shared assets loaded join the queues before the level
        // file is read.
        HandOverPendingObjects(*persistent);
        persistent->Unlock();
    }

    if (!keptLocalIDs.empty())
    {
        persistent->Lock();
        // A separate record continues from the shared phase's output, scale, total and done count,
        // so progress does not restart for the level file. It uses LevelObjectCreated, so level
        // objects are recorded rather than handed over.
        LoadProgress levelProgress;
        levelProgress.output = progress.output;
        levelProgress.scale = progress.scale;
        levelProgress.total = progress.total;
        levelProgress.done = progress.done;
        m_SceneObjects.reserve(keptLocalIDs.size());
        levelProgress.AddCallback(&LoadSceneOperation::LevelObjectCreated, this);
        dynamic_array<int32_t> instanceIDs(kMemSceneLoad);
        // Fresh identifiers: the scene's objects are not persistent, and a
        // scene loaded twice gets two sets of objects.
        persistent->LoadFileCompletely(m_LevelPath, keptLocalIDs.data(), instanceIDs, int32_t(keptLocalIDs.size()), true, levelProgress);
        dynamic_array<int32_t> created(kMemTempAlloc);
        created.reserve(instanceIDs.size());
        for (int32_t instanceID : instanceIDs)
        {
            // Zero marks a requested object that was not created, and it is left out of the awake
            // queue.
            if (instanceID != 0)
                created.push_back(instanceID);
        }
        m_AwakeQueue.Reserve(created.size());
        // The created level objects go into m_AwakeQueue, to be awoken as one batch by
        // AwakeSceneObjects.
        persistent->MoveObjectsToAwakeQueue(created.data(), created.size(), m_AwakeQueue);
        // The second pass picks up objects read on the side during the level file; objects from
        // the first pass are skipped through m_HandedOver.
        HandOverPendingObjects(*persistent);
        persistent->Unlock();
    }

    // Runs on the loading thread before progress reaches 0.9; IntegrateSlice does not touch scene
    // lighting until this call has returned.
    if (realtimeGI && lighting->WantsSceneLightingData())
        lighting->LoadSceneLightingData(m_Scene->GetHandle(), m_LevelPath);

    // Each stream is closed after reading unless the persistent manager holds that path in memory.
    if (!persistent->IsPathHeldInMemory(m_LevelPath))
        persistent->UnloadStream(m_LevelPath, false);
    if (!sharedAssetsPath.empty() && !persistent->IsPathHeldInMemory(sharedAssetsPath))
        persistent->UnloadStream(sharedAssetsPath, false);

    // Cleared first, so that no later callback reads the local. Then 0.9 marks the end of Perform;
    // only IntegrateOnMainThread raises it to 1.
    m_PerformProgress = nullptr;
    m_SceneProgress.store(0.9f, std::memory_order_release);
}

// A linear search in file order that returns the first object of the type or of a subclass. It
// returns null for a null type, when nothing matches, or after IntegrateOnMainThread has cleared
// the list.
Object* LoadSceneOperation::FindSceneObjectOfClass(const Type* type) const
{
    if (type == nullptr)
        return nullptr;
    for (Object* object : m_SceneObjects)
    {
        if (object->GetType()->IsDerivedFrom(type))
            return object;
    }
    return nullptr;
}

bool LoadSceneOperation::IntegrateSlice(int timeLimitMs)
{
    // The base class's slices come first, and while they report false, so does this one.
    if (!LoadOperation::IntegrateSlice(timeLimitMs))
        return false;
    // Before Perform has ended the loading thread still fills the scene's
    // object list: it must not be read, and the preload manager does not
    // finish the operation whatever this returns.
    if (GetStatus() != kStatusPerformed)
        return true;
    // The scene is activated one step after its assets are integrated.
    if (!m_ExtraPassDone)
    {
        // The first call after Perform and the base integration reports false once, which delays
        // activation by one slice.
        m_ExtraPassDone = true;
        return false;
    }
    IEnlighten* lighting = GetIEnlighten();
    if (lighting != nullptr && lighting->HasRealtimeGI())
    {
        // When realtime GI is on and the scene holds a lightmap-settings object, lighting decides
        // the result. A false result from it asks for more slices.
        if (Object* lightmapSettings = FindSceneObjectOfClass(LevelManagerClass(ManagerContext::kLightmapSettings - ManagerContext::kOcclusionCullingSettings)))
            return lighting->IntegrateSceneLighting(timeLimitMs, m_Scene->GetHandle(), lightmapSettings, m_Mode);
    }
    // No realtime GI, or no lightmap-settings object: integration is complete.
    return true;
}

// Collects every object referenced from each root of the DontDestroyOnLoad scene, starting from
// the root's game object, or from the transform itself when it has none. It then sets
// kSceneLoadKeepMark on each of those objects. Only objects that lacked the mark are listed in
// marked, so the caller clears just those, and marks set elsewhere survive.
void LoadSceneOperation::MarkPersistentObjects(dynamic_array<int32_t>& marked)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    Scene& keep = manager.GetDontDestroyOnLoadScene();
    std::set<int32_t> reachable;
    for (Transform* root = keep.GetFirstRoot(); root != nullptr; root = keep.GetNextRoot(*root))
    {
        GameObject* gameObject = root->GetGameObjectPtr();
        CollectReferencedObjects(gameObject != nullptr ? static_cast<Object*>(gameObject) : root, reachable);
    }
    for (int32_t instanceID : reachable)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || (object->GetHideFlags() & kSceneLoadKeepMark) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kSceneLoadKeepMark);
        marked.push_back(instanceID);
    }
}

// Registers the queue's instance IDs, then assigns level managers. For each scene object and each
// slot whose class it derives from, the first match in file order fills the slot, and any later
// match only logs "Multiple managers". Default managers are created in every mode, but installed
// only when replaceLevelManagers is true. The before-awake and after-awake callbacks surround the
// batch awake.
void LoadSceneOperation::AwakeSceneObjects(bool replaceLevelManagers)
{
    m_AwakeQueue.RegisterObjectInstanceIDs();

    Scene& scene = *m_Scene;
    for (Object* object : m_SceneObjects)
    {
        for (int i = 0; i < Scene::kLevelManagerCount; ++i)
        {
            const Type* type = LevelManagerClass(i);
            if (type == nullptr || !object->GetType()->IsDerivedFrom(type))
                continue;
            // Zero means the slot is still empty.
            if (scene.GetLevelManager(i) == 0)
                scene.SetLevelManager(i, object->GetInstanceID());
            else
            {
                const core::string message = FormatString("Multiple managers are loaded of type: %s", type->GetName());
                ErrorString(message.c_str());
            }
        }
    }
    RuntimeSceneManager::CreateDefaultLevelManagers(scene);
    if (replaceLevelManagers)
        RuntimeSceneManager::InstallLevelManagers(scene);

    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedBeforeAwake.Invoke(scene.GetHandle(), m_AwakeQueue, m_Mode);
    m_AwakeQueue.AwakeFromLoadAll();
    callbacks.sceneLoadedAfterAwake.Invoke(scene.GetHandle(), m_AwakeQueue, m_Mode);
}

void LoadSceneOperation::IntegrateOnMainThread()
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.BeginIntegration(*m_Scene);
    // The base integration hands over the created assets before any scene object is awoken.
    LoadOperation::IntegrateOnMainThread();

    // Additive loads destroy nothing and leave the existing level managers installed.
    if (m_Mode == RuntimeSceneManager::kLoadAdditive)
        AwakeSceneObjects(false);
    else
    {
        InvokeKeyboardLoseFocusHooks();
        dynamic_array<int32_t> marked(kMemTempAlloc);
        // Marking happens before any destruction, so the sweep spares everything the
        // DontDestroyOnLoad roots reach.
        MarkPersistentObjects(marked);
        if (IAudio* audio = GetIAudio())
            audio->OnScenesUnloading();
        // When the hooks report that they ran, the sweep is not repeated here.
        if (!InvokeUnloadPreviousSceneHooks())
            DestroyLoadedSceneObjects();
        // Clears only the marks this load set, and only after destruction, so the objects are
        // unmarked again for the next load.
        for (int32_t instanceID : marked)
        {
            if (Object* object = Object::IDToPointer(instanceID))
                object->SetHideFlags(object->GetHideFlags() & ~kSceneLoadKeepMark);
        }

        AwakeSceneObjects(true);
        InvokePostLevelLoadHooks();
        // Only kLoadSingle sends the script message; levelWasLoaded and the time manager's mark
        // follow in every non-additive mode.
        if (m_Mode == RuntimeSceneManager::kLoadSingle)
        {
            MessageData data;
            data.SetData<int32_t>(m_Scene->GetBuildIndex(), TypeRegistry::Get().FindTypeByName("int"));
            SendMessageToAllGameObjects(kOnLevelWasLoaded, data);
        }
        GlobalCallbacks::Get().levelWasLoaded.Invoke();
        if (TimeManager* time = GetTimeManager())
            time->MarkSceneLoaded();
        // Only the first scene of the run wakes the physics manager.
        if (m_Mode == RuntimeSceneManager::kLoadFirstScene)
        {
            if (IPhysics* physics = GetIPhysics())
                physics->AwakePhysicsManager();
        }
    }

    // Runs in every mode, after awake, with whatever object fills the lightmap-settings slot.
    if (IEnlighten* lighting = GetIEnlighten())
    {
        const int lightmapIndex = ManagerContext::kLightmapSettings - ManagerContext::kOcclusionCullingSettings;
        lighting->ApplySceneLighting(Object::IDToPointer(m_Scene->GetLevelManager(lightmapIndex)), m_Mode);
        if (lighting->HasRealtimeGI())
            lighting->OnSceneLoaded(m_Scene->GetHandle(), m_Mode);
    }

    // In the tests' event order, the active-scene change and script-loaded hooks fire from here,
    // after lighting.
    manager.SceneLoaded(*m_Scene, m_Mode);
    if (m_Mode == RuntimeSceneManager::kLoadFirstScene)
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoad);

    // Emptying the queue and the object list frees them. Progress 1 then marks the load as
    // finished for GetProgress readers.
    m_AwakeQueue.Clear();
    m_SceneObjects.clear();
    m_SceneProgress.store(1.0f, std::memory_order_release);
}

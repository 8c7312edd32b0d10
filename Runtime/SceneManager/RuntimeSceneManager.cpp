/*
 * Keeps the process-wide list of scenes and moves each one through not-loaded, loading, loaded and
 * unloading states. A load resolves a name or build index to file paths, adds the scene to
 * m_Scenes, retains it in m_LoadingScenes and queues an operation on the preload manager.
 * SceneLoaded later marks the scene loaded, drops the loading reference and activates the scene
 * when none is active. Each list holds its own reference, which RemoveFromList, the drop and
 * unload helpers or the destructor release. The active scene's level managers are installed into
 * the manager context, and global callbacks relay unload and activation events to the scene hooks.
 */
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/AssetBundleManager.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManagerHooks.h"
#include "Runtime/SceneManager/UnloadSceneOperation.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringHelpers.h"

namespace
{
// Set by runtime initialization or on first use of GetRuntimeSceneManager and cleared at cleanup;
// GetRuntimeSceneManagerPtr returns it as is, so its callers may see nullptr.
RuntimeSceneManager* s_RuntimeSceneManager = nullptr;

// Does nothing when a manager already exists, so the initialize hook and GetRuntimeSceneManager
// can both call it; a new manager also becomes the transform scene interface.
void CreateRuntimeSceneManager(void*)
{
    if (s_RuntimeSceneManager != nullptr)
        return;
    s_RuntimeSceneManager = MIRUX_NEW(RuntimeSceneManager, kMemSceneManager)();
    SetTransformSceneInterface(s_RuntimeSceneManager);
}

void DestroyRuntimeSceneManager(void*)
{
    if (s_RuntimeSceneManager == nullptr)
        return;
    // Clears the transform scene interface only if it still points here, leaving one that was
    // replaced in place.
    if (GetTransformSceneInterface() == s_RuntimeSceneManager)
        SetTransformSceneInterface(nullptr);
    MIRUX_DELETE(s_RuntimeSceneManager, kMemSceneManager);
    s_RuntimeSceneManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RuntimeSceneManagerRegistration(CreateRuntimeSceneManager, DestroyRuntimeSceneManager, 0);

// Returns nullptr when the build-settings slot is empty or holds some other type; ResolveScene
// checks for that before any lookup.
BuildSettings* SceneManagerBuildSettings()
{
    Object* settings = GetManagerFromContext(ManagerContext::kBuildSettings);
    if (settings == nullptr || !settings->Is<BuildSettings>())
        return nullptr;
    return static_cast<BuildSettings*>(settings);
}

// The bundle's own path of a scene asked for by name or path.
core::string SceneManagerBundleScenePath(IAssetBundle& bundle, const core::string& request)
{
    // A request of "Level1" also tries "Assets/Level1.mirux" and matches a bundle path such as
    // "Assets/Maps/Level1.mirux" by its file name without extension. The first bundle path that
    // matches in any of the three ways wins, and with none the request comes back unchanged.
    const core::string completed = "Assets/" + request + ".mirux";
    for (const core::string& path : bundle.GetScenePaths())
    {
        if (path == request || path == completed || DeletePathNameExtension(GetLastPathNameComponent(path)) == request)
            return path;
    }
    return request;
}
}

// Creates the manager on first use when the initialize hook has not yet run, unlike
// GetRuntimeSceneManagerPtr.
RuntimeSceneManager& GetRuntimeSceneManager()
{
    if (s_RuntimeSceneManager == nullptr)
        CreateRuntimeSceneManager(nullptr);
    return *s_RuntimeSceneManager;
}

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    return s_RuntimeSceneManager;
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemSceneManager)
    , m_LoadingScenes(kMemSceneManager)
    , m_ActiveScene(nullptr)
    , m_IntegratingScenes(kMemSceneManager)
    , m_DontDestroyOnLoadScene(kMemSceneManager, core::string("DontDestroyOnLoad"), core::string(), -1, Scene::kLoaded)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The manager passes itself as user data so the static callback can reach its scene list; the
    // destructor unregisters the same three callbacks.
    callbacks.markObjectsInUse.Register(nullptr, &RuntimeSceneManager::MarkLevelManagersReachable, this);
    callbacks.sceneUnloaded.Register(&RuntimeSceneManager::ForwardSceneUnloaded);
    callbacks.activeSceneChanged.Register(&RuntimeSceneManager::ForwardActiveSceneChanged);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.markObjectsInUse.Unregister(&RuntimeSceneManager::MarkLevelManagersReachable, this);
    callbacks.sceneUnloaded.Unregister(&RuntimeSceneManager::ForwardSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&RuntimeSceneManager::ForwardActiveSceneChanged);
    // Releases the one reference each list holds, so a scene that sits in several lists gets
    // several releases.
    for (Scene* scene : m_LoadingScenes)
        scene->Release();
    for (Scene* scene : m_IntegratingScenes)
        scene->Release();
    for (Scene* scene : m_Scenes)
        scene->Release();
}

// Keeps every level manager of the listed scenes alive through an unused-asset scan, with a zero
// instance ID marking an empty slot. The DontDestroyOnLoad scene is not scanned.
void RuntimeSceneManager::MarkLevelManagersReachable(void* manager, UnusedAssetScan& scan)
{
    RuntimeSceneManager& self = *static_cast<RuntimeSceneManager*>(manager);
    for (Scene* scene : self.m_Scenes)
    {
        for (int i = 0; i < Scene::kLevelManagerCount; ++i)
        {
            if (scene->GetLevelManager(i) != 0)
                scan.MarkReachableInstanceID(scene->GetLevelManager(i));
        }
    }
}

void RuntimeSceneManager::ForwardSceneUnloaded(int32_t sceneHandle)
{
    InvokeSceneUnloadedHooks(sceneHandle);
}

void RuntimeSceneManager::ForwardActiveSceneChanged(Scene* previous, Scene* active)
{
    // A null scene is reported as handle 0.
    InvokeActiveSceneChangedHooks(previous != nullptr ? previous->GetHandle() : 0, active != nullptr ? active->GetHandle() : 0);
}

// Fills resolved from a name when buildIndex is -1, or else from a build index. A name is first
// looked up as an asset-bundle scene whose level file is held in memory; that case returns early
// with the level file plus ".sharedAssets" as its shared-assets path. Otherwise the build
// settings' scene list is searched. Any other negative index, an out-of-range index or a name
// found nowhere leaves both paths empty and returns false.
bool RuntimeSceneManager::ResolveScene(const core::string& name, int32_t buildIndex, ResolvedScene& resolved)
{
    // Cleared first so a failed lookup hands back no stale paths.
    resolved = ResolvedScene();
    BuildSettings* settings = SceneManagerBuildSettings();
    if (buildIndex == -1)
    {
        core::string levelFile;
        IAssetBundle* bundle = nullptr;
        PersistentManager* persistent = GetPersistentManagerPtr();
        if (!name.empty() && GetAssetBundleManager().FindSceneFile(name, levelFile, bundle) && bundle != nullptr && persistent != nullptr &&
            persistent->IsPathHeldInMemory(levelFile))
        {
            resolved.path = SceneManagerBundleScenePath(*bundle, name);
            resolved.levelPath = levelFile;
            resolved.sharedAssetsPath = levelFile + ".sharedAssets";
            return true;
        }
        const int index = settings != nullptr && !name.empty() ? settings->GetSceneIndex(name) : -1;
        if (index >= 0)
        {
            resolved.buildIndex = index;
            resolved.path = settings->GetScenePathAt(index);
            resolved.levelPath = settings->GetLevelPathName(index);
        }
    }
    else if (buildIndex >= 0)
    {
        if (settings == nullptr || size_t(buildIndex) >= settings->GetSceneCount())
            return false;
        resolved.buildIndex = buildIndex;
        resolved.path = settings->GetScenePathAt(buildIndex);
        resolved.levelPath = settings->GetLevelPathName(buildIndex);
    }
    if (resolved.path.empty() && resolved.levelPath.empty())
        return false;
    // Build-settings scenes use a shared-assets file named by build index, so index 3 gives
    // "sharedassets3.assets".
    resolved.sharedAssetsPath = FormatString("sharedassets%d.assets", int(resolved.buildIndex));
    return true;
}

LoadSceneOperation* RuntimeSceneManager::LoadScene(const core::string& name, int32_t buildIndex, int32_t mode, bool completesNextFrame)
{
    ResolvedScene resolved;
    if (ResolveScene(name, buildIndex, resolved))
        return CreateSceneAndLoad(resolved.path, resolved.levelPath, resolved.sharedAssetsPath, resolved.buildIndex, mode, completesNextFrame);

    // The message depends on what the caller gave. A non-negative index names the build settings,
    // and a non-empty name also names asset bundles. An empty name with a negative index gets the
    // invalid-name text.
    core::string message;
    if (buildIndex >= 0)
        message = FormatString(
            "Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
            int(buildIndex));
    else if (!name.empty())
        message = FormatString(
            "Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
            name.c_str());
    else
        message = FormatString("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", int(buildIndex));
    ErrorString(message.c_str());
    return nullptr;
}

LoadSceneOperation* RuntimeSceneManager::CreateSceneAndLoad(const core::string& path, const core::string& levelPath,
    const core::string& sharedAssetsPath, int32_t buildIndex, int32_t mode, bool completesNextFrame)
{
    // Accepts only modes from kLoadSingle through kLoadFirstScene; for any other mode the error is
    // logged and no scene is created.
    if (mode < kLoadSingle || mode > kLoadFirstScene)
    {
        const core::string message = FormatString("Cannot load scene '%s': invalid load mode %d", path.c_str(), int(mode));
        ErrorString(message.c_str());
        return nullptr;
    }
    // The scene joins m_Scenes as not loaded before its operation exists, so lookups by path, name
    // or build index see it while it loads.
    Scene* scene = Scene::Create(kMemSceneLoad, path, sharedAssetsPath, buildIndex, Scene::kNotLoaded);
    m_Scenes.push_back(scene);

    LoadSceneOperation* operation = MIRUX_NEW(LoadSceneOperation, kMemFile)(kMemFile, *scene, levelPath, mode, completesNextFrame);
    scene->SetState(Scene::kLoading);
    // This extra reference belongs to m_LoadingScenes; SceneLoaded drops it through
    // RemoveFromList, and UnloadLoadingScenes drops it directly.
    scene->Retain();
    m_LoadingScenes.push_back(scene);
    GetPreloadManager().Enqueue(operation);

    if (mode == kLoadSingle)
    {
        // Single-mode loads leave the replaced scenes' assets behind.
        if (UnloadUnusedAssetsOperation* collect = CreateUnloadUnusedAssetsOperation(true))
            collect->Release();
    }
    // The caller holds a reference to the operation; LoadSceneNow gives its reference up after
    // FinishAll.
    return operation;
}

Scene* RuntimeSceneManager::LoadSceneNow(const core::string& path, const core::string& levelPath, const core::string& sharedAssetsPath,
    int32_t buildIndex, int32_t mode)
{
    // Queues the same load as the async path, then drains the preload queue with FinishAll before
    // returning. nullptr means an invalid mode or a scene that left m_Scenes during the wait.
    LoadSceneOperation* operation = CreateSceneAndLoad(path, levelPath, sharedAssetsPath, buildIndex, mode, false);
    if (operation == nullptr)
        return nullptr;
    Scene& scene = operation->GetScene();
    // The scene list keeps its own reference; this one spans FinishAll.
    scene.Retain();
    GetPreloadManager().FinishAll();
    operation->Release();
    // A scene removed meanwhile (quit) must not be handed out.
    Scene* result = std::find(m_Scenes.begin(), m_Scenes.end(), &scene) != m_Scenes.end() ? &scene : nullptr;
    scene.Release();
    return result;
}

// Fills each empty level-manager slot with a fresh default object; slot i maps to context entry
// kOcclusionCullingSettings + i, and slots already holding an instance ID are left alone. Each new
// object is reset and then awakened before its ID is stored.
void RuntimeSceneManager::CreateDefaultLevelManagers(Scene& scene)
{
    ManagerContext& context = GetManagerContext();
    for (int i = 0; i < Scene::kLevelManagerCount; ++i)
    {
        if (scene.GetLevelManager(i) != 0)
            continue;
        // Level-manager classes the build lacks have no default.
        const Type* type = context.m_ManagerClasses[ManagerContext::kOcclusionCullingSettings + i];
        if (type == nullptr || type->isAbstract)
            continue;
        Object* manager = Object::Produce(type, type, 0, kMemBaseObject, kCreateLocked);
        if (manager == nullptr)
            continue;
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        scene.SetLevelManager(i, manager->GetInstanceID());
    }
}

// Copies every slot, empty ones included, over the matching context entries, so the previous
// active scene's managers are replaced.
void RuntimeSceneManager::InstallLevelManagers(Scene& scene)
{
    for (int i = 0; i < Scene::kLevelManagerCount; ++i)
        SetManagerInContext(ManagerContext::kOcclusionCullingSettings + i, Object::IDToPointer(scene.GetLevelManager(i)));
}

Scene* RuntimeSceneManager::CreateEmptyScene()
{
    // An empty scene has no path, build index -1 and starts loaded, unlike a queued load; it is
    // not activated here.
    Scene* scene = Scene::Create(kMemSceneManager, core::string(), core::string(), -1, Scene::kLoaded);
    m_Scenes.push_back(scene);
    CreateDefaultLevelManagers(*scene);
    return scene;
}

Scene* RuntimeSceneManager::CreateEmptySceneAndActivate()
{
    Scene* scene = CreateEmptyScene();
    SetActiveScene(scene);
    return scene;
}

// Allows an unload only for a listed scene that is neither mid-load nor mid-unload. A not-loaded
// scene may always go, but a loaded one only while another listed scene is loaded. This keeps the
// last loaded scene, and the caller gets a warning instead.
bool RuntimeSceneManager::CanUnload(Scene& scene)
{
    if (std::find(m_Scenes.begin(), m_Scenes.end(), &scene) == m_Scenes.end())
        return false;
    const int32_t state = scene.GetState();
    if (state == Scene::kLoading || state == Scene::kUnloading)
        return false;
    if (state == Scene::kNotLoaded)
        return true;
    for (Scene* other : m_Scenes)
    {
        if (other != &scene && other->IsLoaded())
            return true;
    }
    const core::string message = FormatString(
        "Unloading the last loaded scene %s(build index: %d), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
        scene.GetPath().c_str(), int(scene.GetBuildIndex()));
    WarningString(message.c_str());
    return false;
}

UnloadSceneOperation* RuntimeSceneManager::UnloadSceneAsync(Scene& scene)
{
    if (!CanUnload(scene))
        return nullptr;
    // The operation carries the handle, not the pointer. The scene is marked unloading at once, so
    // CanUnload refuses a second request while this one is queued.
    UnloadSceneOperation* operation = MIRUX_NEW(UnloadSceneOperation, kMemDefault)(kMemDefault, scene.GetHandle());
    scene.SetState(Scene::kUnloading);
    GetPreloadManager().Enqueue(operation);
    return operation;
}

bool RuntimeSceneManager::UnloadSceneNow(Scene& scene)
{
    if (!CanUnload(scene))
        return false;
    // Sets unloading first, as the queued path does, then unloads and removes in one call.
    scene.SetState(Scene::kUnloading);
    UnloadAndRemoveScene(scene);
    return true;
}

// Ignores scenes no longer listed, so a second removal is harmless. RemoveFromList drops the
// list's reference only after the unload, which keeps the scene alive through UnloadScene.
void RuntimeSceneManager::UnloadAndRemoveScene(Scene& scene)
{
    if (std::find(m_Scenes.begin(), m_Scenes.end(), &scene) == m_Scenes.end())
        return;
    UnloadScene(scene);
    RemoveFromList(m_Scenes, scene);
}

void RuntimeSceneManager::UnloadScene(Scene& scene)
{
    // Before any root is destroyed, activation passes to the first other loaded scene in list
    // order, or to nullptr when there is none.
    if (m_ActiveScene == &scene)
    {
        Scene* next = nullptr;
        for (Scene* other : m_Scenes)
        {
            if (other != &scene && other->IsLoaded())
            {
                next = other;
                break;
            }
        }
        MakeActive(next);
    }

    // Destroying a root unlinks it; a root that stays (destruction refused)
    // is unlinked here so that the loop ends.
    while (Transform* root = scene.GetFirstRoot())
    {
        GameObject* gameObject = root->GetGameObjectPtr();
        if (gameObject != nullptr)
            DestroyObjectImmediate(gameObject);
        else
            DestroyObjectImmediate(root);
        if (scene.GetFirstRoot() == root)
            Scene::RemoveRootObject(*root);
    }

    // Listeners hear of the unload after the roots are gone but before the level managers are
    // destroyed and the state returns to not loaded.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(scene.GetHandle());
    scene.DestroyLevelManagers();
    scene.SetState(Scene::kNotLoaded);
}

// A null scene leaves the manager context as it was; listeners still get both scenes, and
// ForwardActiveSceneChanged turns them into handles.
void RuntimeSceneManager::MakeActive(Scene* scene)
{
    Scene* previous = m_ActiveScene;
    m_ActiveScene = scene;
    if (scene != nullptr)
        InstallLevelManagers(*scene);
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous, scene);
}

bool RuntimeSceneManager::SetActiveScene(Scene* scene)
{
    // Refuses null, not-yet-loaded and already-active scenes, so this call raises
    // activeSceneChanged only for a real change.
    if (scene == nullptr || !scene->IsLoaded() || scene == m_ActiveScene)
        return false;
    MakeActive(scene);
    return true;
}

Scene* RuntimeSceneManager::GetActiveScene()
{
    // With no active scene, the scene on top of the integration stack stands in, so code running
    // during integration sees that scene.
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

Scene* RuntimeSceneManager::FindSceneByHandle(int32_t handle)
{
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetHandle() == handle)
            return scene;
    }
    // The DontDestroyOnLoad scene is not in m_Scenes, so it is checked last here, and the other
    // lookups never find it.
    return m_DontDestroyOnLoadScene.GetHandle() == handle ? &m_DontDestroyOnLoadScene : nullptr;
}

// A text with a slash is compared with the whole scene name; otherwise only the part after the
// last slash counts. The compare ignores case and needs equal lengths: "Levels/Forest" matches
// "forest" and "levels/FOREST" but not "Forest2" or "els/forest".
bool RuntimeSceneManager::SceneNameMatches(const core::string& sceneName, const core::string& text)
{
    const bool wholeName = text.find('/') != core::string::npos;
    const size_t slash = sceneName.rfind('/');
    const size_t start = wholeName || slash == core::string::npos ? 0 : slash + 1;
    if (sceneName.size() - start != text.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (ToLower(sceneName[start + i]) != ToLower(text[i]))
            return false;
    }
    return true;
}

// Returns the first listed scene whose name matches; unlike FindSceneByName, this ignores case
// and, when text has no slash, anything before the last slash.
Scene* RuntimeSceneManager::FindSceneByPath(const core::string& text)
{
    for (Scene* scene : m_Scenes)
    {
        if (SceneNameMatches(scene->GetName(), text))
            return scene;
    }
    return nullptr;
}

Scene* RuntimeSceneManager::FindSceneByExactPath(const core::string& path)
{
    // Exact, case-sensitive compare; the first listed match wins.
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetPath() == path)
            return scene;
    }
    return nullptr;
}

Scene* RuntimeSceneManager::FindSceneByName(const core::string& name)
{
    // Exact, case-sensitive compare of the scene name; the first listed match wins.
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetName() == name)
            return scene;
    }
    return nullptr;
}

// Scenes made by CreateEmptyScene carry build index -1, so a query for -1 can return one of them.
Scene* RuntimeSceneManager::FindSceneByBuildIndex(int32_t buildIndex)
{
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    }
    return nullptr;
}

void RuntimeSceneManager::GetScenesNotUnloaded(dynamic_array<Scene*>& scenes) const
{
    // Clears the output first; loading and unloading scenes count as not unloaded.
    scenes.clear();
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetState() != Scene::kNotLoaded)
            scenes.push_back(scene);
    }
}

void RuntimeSceneManager::MergeScenes(Scene& source, Scene& destination)
{
    // Moves every root of source into destination, tells listeners, then removes source, so its
    // unload destroys no game objects. Merging a scene into itself does nothing.
    if (&source == &destination)
        return;
    while (Transform* root = source.GetFirstRoot())
    {
        Scene::RemoveRootObject(*root);
        Scene::AddRootObject(destination, *root);
    }
    GlobalCallbacks::Get().scenesMerged.Invoke(&source, &destination);
    source.SetState(Scene::kUnloading);
    UnloadAndRemoveScene(source);
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    // Accepts a GameObject or a component, which stands for its GameObject; null and other objects
    // return false. Only root objects move: the transform is unlinked from its scene and added to
    // the DontDestroyOnLoad scene.
    if (object == nullptr)
        return false;
    GameObject* gameObject = nullptr;
    if (object->Is<Mirux::Component>())
        gameObject = static_cast<Mirux::Component*>(object)->GetGameObjectPtr();
    else if (object->Is<GameObject>())
        gameObject = static_cast<GameObject*>(object);
    if (gameObject == nullptr)
        return false;

    Transform* transform = gameObject->QueryComponent<Transform>();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    Scene::RemoveRootObject(*transform);
    Scene::AddRootObject(m_DontDestroyOnLoadScene, *transform);
    return true;
}

void RuntimeSceneManager::BeginIntegration(Scene& scene)
{
    // Pushes the scene onto the integration stack with its own reference; SceneLoaded pops it and
    // releases that reference.
    scene.Retain();
    m_IntegratingScenes.push_back(&scene);
}

void RuntimeSceneManager::SceneLoaded(Scene& scene, int32_t mode)
{
    // While integration is under way, the loaded state goes to the top of the stack, and the scene
    // passed in keeps its state.
    if (!m_IntegratingScenes.empty())
    {
        Scene* top = m_IntegratingScenes.back();
        top->SetState(Scene::kLoaded);
        m_IntegratingScenes.pop_back();
        top->Release();
    }
    else
        scene.SetState(Scene::kLoaded);
    // Drops the loading list's reference; a scene that is not in that list is skipped.
    RemoveFromList(m_LoadingScenes, scene);
    // A scene becomes active on load only when nothing is active and it is still listed, so a
    // scene removed during the load is not activated.
    if (m_ActiveScene == nullptr && std::find(m_Scenes.begin(), m_Scenes.end(), &scene) != m_Scenes.end())
        MakeActive(&scene);

    InvokeSceneLoadedHooks(scene.GetHandle(), mode);
}

void RuntimeSceneManager::DropLoadedScenes()
{
    // Sends sceneUnloaded for each loaded scene before any list changes, then keeps only scenes
    // still loading and releases the rest. The active scene is cleared without an
    // activeSceneChanged event. Loaded scenes lose their level managers and root links before
    // release, and m_LoadingScenes keeps its references.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (Scene* scene : m_Scenes)
    {
        if (scene->IsLoaded())
            callbacks.sceneUnloaded.Invoke(scene->GetHandle());
    }

    dynamic_array<Scene*> kept(kMemSceneManager);
    dynamic_array<Scene*> dropped(kMemTempAlloc);
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetState() == Scene::kLoading)
            kept.push_back(scene);
        else
            dropped.push_back(scene);
    }
    // kept uses the scene-manager label because it becomes m_Scenes after the swap.
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
    for (Scene* scene : dropped)
    {
        if (scene->IsLoaded())
        {
            scene->DestroyLevelManagers();
            scene->UnlinkAllRoots();
        }
        scene->Release();
    }
}

void RuntimeSceneManager::UnloadLoadingScenes()
{
    dynamic_array<Scene*> loading(kMemTempAlloc);
    // Taking the list first leaves m_LoadingScenes empty while scenes unload, so the loop walks a
    // list nothing else holds.
    loading.swap(m_LoadingScenes);
    for (Scene* scene : loading)
    {
        // The scene list's reference keeps the record alive through the unload.
        const bool listed = std::find(m_Scenes.begin(), m_Scenes.end(), scene) != m_Scenes.end();
        scene->Release();
        if (listed)
            UnloadAndRemoveScene(*scene);
    }
}

// Erases the first match only and releases the reference that entry held; a scene not in the list
// is left untouched.
void RuntimeSceneManager::RemoveFromList(dynamic_array<Scene*>& list, Scene& scene)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == &scene)
        {
            list.erase(list.begin() + i);
            scene.Release();
            return;
        }
    }
}

void RuntimeSceneManager::AddRootObject(Scene& scene, Transform& root)
{
    Scene::AddRootObject(scene, root);
}

// The scene argument is unused; the root is unlinked from whichever scene holds it.
void RuntimeSceneManager::RemoveRootObject(Scene&, Transform& root)
{
    Scene::RemoveRootObject(root);
}

Scene* RuntimeSceneManager::GetIntegratingScene()
{
    // Top of the integration stack, or nullptr when no scene is integrating.
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

int32_t RuntimeSceneManager::GetSceneHandle(const Scene& scene)
{
    return scene.GetHandle();
}

/*
 * Drives whole scene loads through the runtime scene manager and the preload manager, using files
 * written by test helpers or by an external data tool. The first test records the order of every
 * step in a first-scene load and a single load, using module stubs, hooks and global callbacks.
 * The others cover a broken level file, a 10,000-object background load and unload, realtime-GI
 * lighting waiting for the loading thread, and preload assets being read once. Events go into one
 * static list, which each test clears before the loads it measures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneManager/DestroyLoadedSceneObjects.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManagerHooks.h"
#include "Runtime/SceneManager/SceneTestSupport.h"
#include "Runtime/SceneManager/UnloadSceneOperation.h"
#include "Runtime/Testing/BuildFolder.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class LoadSceneOperationTest : public SceneTest
{
};

// A function-local static, so that stubs, hooks and free callbacks, none of which carry any
// context, can all append to one list.
std::vector<std::string>& LoadSceneTestEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

// One object implements three module interfaces. HasRealtimeGI is false, so IntegrateSlice's
// lighting path and OnSceneLoaded are never reached, and only the recording overrides show up in
// the events.
class LoadSceneTestModules : public IAudio, public IEnlighten, public IPhysics
{
public:
    void OnScenesUnloading() override { LoadSceneTestEvents().push_back("audio"); }
    bool HasRealtimeGI() override { return false; }
    void OnSceneLoadBegin() override {}
    bool WantsSceneLightingData() override { return false; }
    void LoadSceneLightingData(int32_t, const core::string&) override {}
    bool IntegrateSceneLighting(int, int32_t, Object*, int32_t) override { return true; }
    void OnSceneLoaded(int32_t, int32_t) override {}
    void ApplySceneLighting(Object*, int32_t mode) override { LoadSceneTestEvents().push_back("lighting " + std::to_string(mode)); }
    void AwakePhysicsManager() override { LoadSceneTestEvents().push_back("physics"); }
};

// The mode is appended, so the expected lists tell the first-scene load (2) from the single load
// (0).
void LoadSceneTestBeforeAwake(int32_t, AwakeFromLoadQueue&, int32_t mode)
{
    LoadSceneTestEvents().push_back("before awake " + std::to_string(mode));
}

void LoadSceneTestAfterAwake(int32_t, AwakeFromLoadQueue&, int32_t mode)
{
    LoadSceneTestEvents().push_back("after awake " + std::to_string(mode));
}

void LoadSceneTestLevelWasLoaded()
{
    LoadSceneTestEvents().push_back("level was loaded");
}

void LoadSceneTestPreviousSceneUnloaded()
{
    LoadSceneTestEvents().push_back("previous unloaded");
}

// Entries are positional in SceneManagerHooks' field order; each appends its label, with the mode
// where one is passed.
const SceneManagerHooks kLoadSceneTestHooks = {
    [](int32_t, int32_t mode) { LoadSceneTestEvents().push_back("script loaded " + std::to_string(mode)); },
    [](int32_t) { LoadSceneTestEvents().push_back("script unloaded"); },
    [](int32_t, int32_t) { LoadSceneTestEvents().push_back("script active changed"); },
    [] { LoadSceneTestEvents().push_back("keyboard"); },
    [] { LoadSceneTestEvents().push_back("post load"); },
    // As the engine's: its own steps around the loader's sweep.
    [] {
        LoadSceneTestEvents().push_back("unload previous");
        DestroyLoadedSceneObjects();
    },
};

// Every game object reachable from the scene's roots.
std::vector<int32_t> LoadSceneTestGameObjects(const Scene& scene)
{
    // Depth-first with an explicit stack, so a deep hierarchy does not recurse; the order found is
    // not file order.
    std::vector<int32_t> found;
    std::vector<Transform*> pending;
    for (Transform* root = scene.GetFirstRoot(); root != nullptr; root = scene.GetNextRoot(*root))
        pending.push_back(root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        found.push_back(transform->GetGameObject().GetInstanceID());
        for (size_t i = 0; i < transform->GetChildCount(); ++i)
            pending.push_back(transform->GetChild(i));
    }
    return found;
}
}

TEST_F(LoadSceneOperationTest, SingleAndFirstSceneLoadsRunTheirStepsInOrder)
{
    {
        // Each level file holds one hierarchy with a SceneTestListener.
        SceneTestFile level0;
        level0.AddHierarchy("A", 0, TypeOf<SceneTestListener>());
        ASSERT_TRUE(level0.Write(PathOf("level0")));
        SceneTestFile level1;
        level1.AddHierarchy("B", 0, TypeOf<SceneTestListener>());
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    LoadSceneTestModules modules;
    SetIAudio(&modules);
    SetIEnlighten(&modules);
    SetIPhysics(&modules);
    AddSceneManagerHooks(&kLoadSceneTestHooks);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedBeforeAwake.Register(&LoadSceneTestBeforeAwake);
    callbacks.sceneLoadedAfterAwake.Register(&LoadSceneTestAfterAwake);
    callbacks.levelWasLoaded.Register(&LoadSceneTestLevelWasLoaded);
    callbacks.afterPreviousSceneUnloaded.Register(&LoadSceneTestPreviousSceneUnloaded);
    // Cleared once after registration and again after the empty scene is made, so only the two
    // loads' events are counted.
    LoadSceneTestEvents().clear();

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    LoadSceneTestEvents().clear();
    // The synchronous first-scene load; the events it records form the first list.
    ASSERT_NE(nullptr, scenes.LoadSceneNow("Assets/Scenes/First.mirux", "level0", "sharedassets0.assets", 0, RuntimeSceneManager::kLoadFirstScene));
    const std::vector<std::string> first = LoadSceneTestEvents();
    LoadSceneTestEvents().clear();
    // A single load with build index -1, set to complete on the next frame.
    LoadSceneOperation* load = scenes.LoadScene("Second", -1, RuntimeSceneManager::kLoadSingle, true);
    ASSERT_NE(nullptr, load);
    // Completing next frame: one frame finishes it.
    GetPreloadManager().IntegrateFrame();
    EXPECT_TRUE(load->IsDone());
    load->Release();
    const std::vector<std::string> second = LoadSceneTestEvents();

    // Everything registered is removed again, in reverse order of setup, before the results are
    // checked.
    callbacks.sceneLoadedBeforeAwake.Unregister(&LoadSceneTestBeforeAwake);
    callbacks.sceneLoadedAfterAwake.Unregister(&LoadSceneTestAfterAwake);
    callbacks.levelWasLoaded.Unregister(&LoadSceneTestLevelWasLoaded);
    callbacks.afterPreviousSceneUnloaded.Unregister(&LoadSceneTestPreviousSceneUnloaded);
    RemoveSceneManagerHooks(&kLoadSceneTestHooks);
    SetIPhysics(nullptr);
    SetIEnlighten(nullptr);
    SetIAudio(nullptr);

    // Dropping the replaced scenes leaves no active scene without an event;
    // the loaded scene's activation raises it.
    EXPECT_EQ((std::vector<std::string>{"keyboard", "audio", "unload previous", "script unloaded", "previous unloaded",
                  "before awake 2", "after awake 2", "post load", "level was loaded", "physics", "lighting 2",
                  "script active changed", "script loaded 2"}),
        first);
    EXPECT_EQ((std::vector<std::string>{"keyboard", "audio", "unload previous", "script unloaded", "previous unloaded",
                  "before awake 0", "after awake 0", "post load", "level was loaded", "lighting 0",
                  "script active changed", "script loaded 0"}),
        second);
    EXPECT_EQ(std::vector<int>{1}, SceneTestListener::Received());
}

TEST_F(LoadSceneOperationTest, SharedAssetsLoadFirstAndABrokenLevelFileStillGivesALoadedScene)
{
    int32_t assetID = 0;
    {
        SceneTestFile shared;
        // The PreloadData gets local ID 1, which Perform looks up, and the listed asset gets local
        // ID 2, as the lookups at the end assume.
        PreloadData& preload = shared.AddObject<PreloadData>();
        PreloadData& asset = shared.AddObject<PreloadData>();
        asset.SetName("asset");
        preload.GetAssets().push_back(PPtr<Object>::FromInstanceID(asset.GetInstanceID()));
        ASSERT_TRUE(shared.Write(PathOf("sharedassets1.assets")));
        // The level file is plain text, so reading it fails.
        const char garbage[] = "not a serialized file, but long enough to be read as a header of one";
        ASSERT_TRUE(WriteBytesToFile(garbage, sizeof(garbage), core::string(PathOf("level1").c_str())));
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    LogCapture log;
    LoadSceneOperation* load = scenes.LoadScene("", 1, RuntimeSceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, load);
    // Even so, the load finishes and leaves a loaded scene with no roots.
    RunFramesUntilDone(*load);
    ASSERT_TRUE(load->IsDone());
    EXPECT_EQ(Scene::kLoaded, load->GetScene().GetState());
    EXPECT_EQ(0u, load->GetScene().GetRootCount());
    load->Release();

    bool reported = false;
    for (const LogCapture::Entry& entry : log.Entries())
        // These bytes read as a header of a far newer file.
        reported = reported || entry.message == "Failed to load 'level1' because its serialized file version is higher than what this version of Mirux supports.";
    EXPECT_TRUE(reported);
    // The asset came in through the preload list even though the level file failed.
    assetID = GetPersistentManager().GetInstanceIDFromPathAndLocalID("sharedassets1.assets", 2);
    Object* asset = Object::IDToPointer(assetID);
    ASSERT_NE(nullptr, asset);
    EXPECT_STREQ("asset", asset->GetName());
    // Shared assets stay loaded after the scene load, so the test destroys both objects itself.
    DestroySingleObject(asset);
    DestroySingleObject(Object::IDToPointer(GetPersistentManager().GetInstanceIDFromPathAndLocalID("sharedassets1.assets", 1)));
}

namespace
{
// The data tool's description of `roots` root game objects with `children`
// child game objects each, every one with its transform.
std::string LoadSceneTestHierarchyDescription(int roots, int children)
{
    std::string objects;
    // Every reference points into the same file (file 0) by local ID.
    auto reference = [](int64_t local) { return "{ \"file\": 0, \"local\": " + std::to_string(local) + " }"; };
    auto add = [&](int64_t gameObject, const char* name, int64_t father, const std::vector<int64_t>& childTransforms) {
        // Each game object's transform takes the next local ID.
        const int64_t transform = gameObject + 1;
        std::string childList;
        for (int64_t child : childTransforms)
            childList += (childList.empty() ? "" : ", ") + reference(child);
        objects += std::string(objects.empty() ? "" : ",\n") + "{ \"class\": \"GameObject\", \"local\": " + std::to_string(gameObject)
            + ", \"fields\": { \"m_Name\": \"" + name + "\", \"m_IsActive\": true, \"m_Component\": [ { \"component\": "
            + reference(transform) + " } ] } },\n{ \"class\": \"Transform\", \"local\": " + std::to_string(transform)
            + ", \"fields\": { \"m_GameObject\": " + reference(gameObject)
            + (father != 0 ? ", \"m_Father\": " + reference(father) : std::string()) + ", \"m_Children\": [ " + childList + " ] } }";
    };
    for (int root = 0; root < roots; ++root)
    {
        // Each root block uses 2 * (children + 1) consecutive local IDs starting at 1. With 99
        // children, root 0 uses 1 to 200 and root 1 starts at 201.
        const int64_t first = int64_t(root) * 2 * (children + 1) + 1;
        std::vector<int64_t> childTransforms;
        for (int child = 0; child < children; ++child)
            childTransforms.push_back(first + 2 + 2 * child + 1);
        add(first, "Root", 0, childTransforms);
        for (int child = 0; child < children; ++child)
            add(first + 2 + 2 * child, "Child", first + 1, {});
    }
    return "{ \"objects\": [\n" + objects + "\n] }\n";
}
}

TEST_F(LoadSceneOperationTest, TenThousandObjectsLoadInTheBackgroundAndUnloadCompletely)
{
    const int kRoots = 100;
    const int kChildren = 99;
    {
        // Built by the data tool, so that the tool and the loader meet on the same bytes.
        const std::string tool = ExecutableAncestorFolder(3) + "/tools/mirux-data/mirux-data";
        ASSERT_TRUE(PathExists(tool)) << tool;
        const std::string description = PathOf("level2.json");
        std::ofstream(description) << LoadSceneTestHierarchyDescription(kRoots, kChildren);
        // Paths are single-quoted for the shell; the tool's output is shown if it fails.
        const CommandRun built = RunCommandCapturingOutput("'" + tool + "' build '" + description + "' '" + PathOf("level2") + "'");
        ASSERT_EQ(0, built.exitCode) << built.output;
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* base = scenes.CreateEmptySceneAndActivate();
    // Loaded additively, so the empty base scene stays the active one.
    LoadSceneOperation* load = scenes.LoadScene("Big", -1, RuntimeSceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, load);
    // Frames run while the loading thread reads; progress never falls back.
    float lastProgress = 0.0f;
    bool monotonic = true;
    const int frames = RunFramesUntil([&] {
        const float progress = load->GetProgress();
        monotonic = monotonic && progress >= lastProgress;
        lastProgress = progress;
        return load->IsDone();
    });
    ASSERT_TRUE(load->IsDone());
    // Taking more than one frame shows the load was spread over frames rather than done at once.
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(monotonic);
    Scene& scene = load->GetScene();
    EXPECT_EQ(base, scenes.GetActiveScene());
    EXPECT_EQ(size_t(kRoots), scene.GetRootCount());
    const std::vector<int32_t> gameObjects = LoadSceneTestGameObjects(scene);
    // 100 roots with 99 children each give 10,000 game objects.
    EXPECT_EQ(size_t(kRoots * (kChildren + 1)), gameObjects.size());
    std::set<int32_t> alive;
    for (int32_t instanceID : gameObjects)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
        ASSERT_NE(nullptr, gameObject);
        // Perform loads the level file with fresh, non-persistent identifiers.
        EXPECT_FALSE(gameObject->IsPersistent());
        alive.insert(instanceID);
        alive.insert(gameObject->QueryComponent<Transform>()->GetInstanceID());
    }
    // Game objects plus their transforms give 20,000 distinct instance IDs.
    EXPECT_EQ(size_t(2 * kRoots * (kChildren + 1)), alive.size());

    // The unload starts before the load's reference is released.
    UnloadSceneOperation* unload = scenes.UnloadSceneAsync(scene);
    ASSERT_NE(nullptr, unload);
    load->Release();
    RunFramesUntilDone(*unload);
    ASSERT_TRUE(unload->IsDone());
    unload->Release();
    size_t survivors = 0;
    for (int32_t instanceID : alive)
        survivors += Object::IDToPointer(instanceID) != nullptr ? 1 : 0;
    // Every game object and transform from the load must be gone.
    EXPECT_EQ(0u, survivors);
    // Only the base scene remains.
    EXPECT_EQ(1u, scenes.GetSceneCount());
}

namespace
{
// A realtime-GI runtime whose scene lighting data load (on the loading
// thread, at the end of Perform) waits until the test lets it go.
class LoadSceneTestBlockingLighting : public IEnlighten
{
public:
    bool HasRealtimeGI() override { return true; }
    void OnSceneLoadBegin() override {}
    bool WantsSceneLightingData() override { return true; }
    void LoadSceneLightingData(int32_t, const core::string&) override
    {
        // Signals the main thread that the loading thread has reached the lighting step; the loop
        // then polls released every millisecond.
        entered = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool IntegrateSceneLighting(int, int32_t, Object*, int32_t) override
    {
        // Counts calls before and after release; the test expects none before.
        ++(released ? callsAfterPerform : callsDuringPerform);
        return true;
    }
    void OnSceneLoaded(int32_t, int32_t) override {}
    void ApplySceneLighting(Object*, int32_t) override {}

    // The two flags are atomics because the loading thread and the main thread share them.
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    int callsDuringPerform = 0;
    int callsAfterPerform = 0;
};
}

TEST_F(LoadSceneOperationTest, SceneLightingIsIntegratedOnlyAfterTheLoadingThreadIsDone)
{
    {
        SceneTestFile level1;
        level1.AddHierarchy("Root", 0);
        // Gives IntegrateSlice a scene object of the lightmap-settings class to pass to
        // IntegrateSceneLighting.
        level1.AddObject<SceneTestLightmapSettings>();
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    LoadSceneTestBlockingLighting lighting;
    SetIEnlighten(&lighting);
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    LoadSceneOperation* load = scenes.LoadScene("", 1, RuntimeSceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, load);
    // Frames go on while the loading thread is still inside Perform.
    RunFramesUntil([&lighting] { return lighting.entered.load(); });
    // Five more frames run while Perform is still blocked; none may reach IntegrateSceneLighting.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().IntegrateFrame();
    // Lets the loading thread finish Perform, after which lighting integration may run.
    lighting.released = true;
    RunFramesUntilDone(*load);
    SetIEnlighten(nullptr);
    EXPECT_TRUE(load->IsDone());
    load->Release();
    EXPECT_EQ(0, lighting.callsDuringPerform);
    EXPECT_GE(lighting.callsAfterPerform, 1);
}

TEST_F(LoadSceneOperationTest, PreloadAssetsWithBundleDependenciesAreReadOnce)
{
    {
        SceneTestFile shared;
        PreloadData& preload = shared.AddObject<PreloadData>();
        SceneTestCountedAsset& asset = shared.AddObject<SceneTestCountedAsset>();
        preload.GetAssets().push_back(PPtr<Object>::FromInstanceID(asset.GetInstanceID()));
        // No bundle of that name is loaded: the closure is the list itself.
        preload.GetDependencies().push_back(core::string("absent-bundle"));
        ASSERT_TRUE(shared.Write(PathOf("sharedassets1.assets")));
        SceneTestFile level1;
        level1.AddHierarchy("Root", 0);
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    SceneTestCountedAsset::Reads().clear();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    LoadSceneOperation* load = scenes.LoadScene("", 1, RuntimeSceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, load);
    RunFramesUntilDone(*load);
    EXPECT_TRUE(load->IsDone());
    load->Release();

    PersistentManager& persistent = GetPersistentManager();
    // Local ID 2 is the counted asset, since the PreloadData took local ID 1.
    const int32_t assetID = persistent.GetInstanceIDFromPathAndLocalID("sharedassets1.assets", 2);
    ASSERT_NE(nullptr, Object::IDToPointer(assetID));
    // Read exactly once, although it is both on the preload list and in the shared-assets file
    // that is loaded completely afterwards.
    EXPECT_EQ(1, SceneTestCountedAsset::Reads()[assetID]);
    // Shared assets outlive the load, so the test destroys them itself.
    DestroySingleObject(Object::IDToPointer(assetID));
    DestroySingleObject(Object::IDToPointer(persistent.GetInstanceIDFromPathAndLocalID("sharedassets1.assets", 1)));
}

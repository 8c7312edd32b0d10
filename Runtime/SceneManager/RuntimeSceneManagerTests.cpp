/*
 * Exercises the runtime scene manager on top of the SceneTest fixture. The classes registered
 * below give the tests a listener, two classes under level-manager names and a counted asset. Each
 * test writes level files with SceneTestFile and loads them through LoadScene or LoadSceneNow. It
 * then drives the preload manager frame by frame with RunFramesUntil or RunFramesUntilDone, and
 * checks the scene list, the active scene, the manager table and the exact log or console text.
 * LogCapture and ConsoleCapture record only what happens while they exist, so where each one is
 * created decides which messages a test sees.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneTestSupport.h"
#include "Runtime/SceneManager/UnloadSceneOperation.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

Type SceneTestListener::s_TypeRecord;
Type SceneTestRenderSettings::s_TypeRecord;
Type SceneTestLightmapSettings::s_TypeRecord;
Type SceneTestCountedAsset::s_TypeRecord;

void SceneTestListener::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SceneTestListener>("SceneTestListener", "", 92001, kTypeNoFlags));
}

void SceneTestRenderSettings::RegisterClass(TypeRegistry& registry)
{
    // Under the level manager's own name, so that the manager table expects it.
    registry.RegisterType(MakeTypeDescriptor<SceneTestRenderSettings>("RenderSettings", "", 104, kTypeNoFlags));
}

void SceneTestLightmapSettings::RegisterClass(TypeRegistry& registry)
{
    // Like the render settings class, this registers under the level manager's own name so the
    // manager table accepts it as that manager.
    registry.RegisterType(MakeTypeDescriptor<SceneTestLightmapSettings>("LightmapSettings", "", 157, kTypeNoFlags));
}

void SceneTestCountedAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SceneTestCountedAsset>("SceneTestCountedAsset", "", 92002, kTypeNoFlags));
}

namespace
{
::testing::Environment* const s_SceneTestEnvironment = ::testing::AddGlobalTestEnvironment(new SceneTestEnvironment);

// Keeps the messages of one log type in capture order. Tests compare the whole vector, so an extra
// or a missing message of that type fails the check.
std::vector<std::string> SceneTestMessages(const LogCapture& log, LogType type)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == type)
            messages.push_back(entry.message);
    }
    return messages;
}

class RuntimeSceneManagerTest : public SceneTest
{
};
}

// Worked cases for sceneName "Scenes/Level1": "level1" has no slash, so it is compared with
// "Level1" ignoring case and matches. "nes/Level1" and "/Level1" contain a slash, so they are
// compared with the whole name and fail. "Level10" and "Level" show that the comparison is
// equality, not a prefix test. An empty text matches only an empty scene name.
TEST(RuntimeSceneManagerNames, ANameWithoutASlashMatchesTheLastPartAndOneWithASlashTheWholeNameIgnoringCase)
{
    struct Case
    {
        const char* sceneName;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        { "Scenes/Level1", "level1", true },
        { "Scenes/Level1", "scenes/level1", true },
        { "Scenes/Level1", "SCENES/LEVEL1", true },
        { "Scenes/Level1", "Level", false },
        { "Scenes/Level1", "Level10", false },
        { "Scenes/Level1", "nes/Level1", false },
        { "Scenes/Level1", "/Level1", false },
        { "Level1", "level1", true },
        { "Level1", "a/level1", false },
        { "", "", true },
        { "Level1", "", false },
    };
    // The scene name and text are streamed with each failure so the failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, RuntimeSceneManager::SceneNameMatches(core::string(c.sceneName), core::string(c.text)))
            << c.sceneName << " / " << c.text;
}

// Every unresolvable request returns null, logs exactly one error with the given text and leaves
// the scene list empty.
TEST_F(RuntimeSceneManagerTest, RequestsThatCannotBeResolvedLogTheirErrorAndCreateNothing)
{
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        const char* error;
    };
    const Case cases[] = {
        // The build settings list three scenes: index 3 is one past the end.
        {"", 3,
            "Scene with build index: 3 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"Missing", -1,
            "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        // A negative index other than -1 with no name falls to the last text.
        {"", -5, "Cannot load scene: Invalid scene name (empty string) and invalid build index -5"},
    };
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    for (const Case& c : cases)
    {
        // A new capture for each case, so each case's errors are checked on their own.
        LogCapture log;
        EXPECT_EQ(nullptr, scenes.LoadScene(c.name, c.buildIndex, RuntimeSceneManager::kLoadAdditive, false)) << c.error;
        EXPECT_EQ(std::vector<std::string>{c.error}, SceneTestMessages(log, kLogTypeError));
        EXPECT_EQ(0u, scenes.GetSceneCount());
    }
    // A load mode from outside 0-2 is refused before anything is made.
    LogCapture log;
    // The error names the path "First" resolves to, so resolution happens before the mode check.
    // The mode is refused even though the name is valid.
    EXPECT_EQ(nullptr, scenes.LoadScene("First", -1, 7, false));
    EXPECT_EQ(std::vector<std::string>{"Cannot load scene 'Assets/Scenes/First.mirux': invalid load mode 7"}, SceneTestMessages(log, kLogTypeError));
    EXPECT_EQ(0u, scenes.GetSceneCount());
}

// In these expectations the level file and shared-assets file follow the build index: "Second"
// resolves to index 1, "level1" and "sharedassets1.assets"; index 2 gives "level2" and
// "sharedassets2.assets".
TEST_F(RuntimeSceneManagerTest, ResolvesNamesPathsAndIndexesThroughTheBuildSettings)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    RuntimeSceneManager::ResolvedScene resolved;
    ASSERT_TRUE(scenes.ResolveScene("Second", -1, resolved));
    EXPECT_EQ(1, resolved.buildIndex);
    EXPECT_EQ("Assets/Scenes/Second.mirux", resolved.path);
    EXPECT_EQ("level1", resolved.levelPath);
    EXPECT_EQ("sharedassets1.assets", resolved.sharedAssetsPath);

    // The same ResolvedScene is reused, so the second call must overwrite every field it checks.
    ASSERT_TRUE(scenes.ResolveScene("", 2, resolved));
    EXPECT_EQ("Assets/Scenes/Big.mirux", resolved.path);
    EXPECT_EQ("level2", resolved.levelPath);
    EXPECT_EQ("sharedassets2.assets", resolved.sharedAssetsPath);

    // Without build settings nothing resolves.
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    EXPECT_FALSE(scenes.ResolveScene("", 0, resolved));
    EXPECT_FALSE(scenes.ResolveScene("First", -1, resolved));
}

// Both unload calls are refused, and each logs the warning once. The text shows build index -1
// because an empty scene has none. The refused scene stays loaded and active.
TEST_F(RuntimeSceneManagerTest, UnloadingTheLastLoadedSceneIsRefusedWithTheWarning)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* only = scenes.CreateEmptySceneAndActivate();
    {
        LogCapture log;
        EXPECT_EQ(nullptr, scenes.UnloadSceneAsync(*only));
        EXPECT_FALSE(scenes.UnloadSceneNow(*only));
        const std::string warning =
            "Unloading the last loaded scene (build index: -1), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.";
        EXPECT_EQ((std::vector<std::string>{warning, warning}), SceneTestMessages(log, kLogTypeWarning));
    }
    EXPECT_EQ(Scene::kLoaded, only->GetState());
    EXPECT_EQ(only, scenes.GetActiveScene());

    // With a second loaded scene the active one may go: the other becomes active.
    Scene* other = scenes.CreateEmptyScene();
    std::vector<std::pair<Scene*, Scene*> > changes;
    // A lambda without captures converts to the plain function pointer that Register takes. The
    // void* argument carries the vector that collects the changes.
    auto record = [](void* list, Scene* previous, Scene* active) {
        static_cast<std::vector<std::pair<Scene*, Scene*> >*>(list)->push_back(std::make_pair(previous, active));
    };
    void (*recorder)(void*, Scene*, Scene*) = record;
    // The callback is registered only around the unload, so the single recorded change is the one
    // the unload causes: the remaining loaded scene becomes active.
    GlobalCallbacks::Get().activeSceneChanged.Register(nullptr, recorder, &changes);
    const int32_t onlyHandle = only->GetHandle();
    EXPECT_TRUE(scenes.UnloadSceneNow(*only));
    GlobalCallbacks::Get().activeSceneChanged.Unregister(recorder, &changes);
    EXPECT_EQ(other, scenes.GetActiveScene());
    // UnloadSceneNow also removes the scene from the list, so its old handle finds nothing.
    EXPECT_EQ(nullptr, scenes.FindSceneByHandle(onlyHandle));
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(other, changes[0].second);
}

TEST_F(RuntimeSceneManagerTest, ActivationNeedsALoadedSceneAndInstallsItsLevelManagers)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* first = scenes.CreateEmptySceneAndActivate();
    Scene* second = scenes.CreateEmptyScene();
    // Empty scenes get a default object of every level-manager class the build has.
    const int renderIndex = ManagerContext::kRenderSettings - ManagerContext::kOcclusionCullingSettings;
    ASSERT_NE(0, first->GetLevelManager(renderIndex));
    ASSERT_NE(0, second->GetLevelManager(renderIndex));
    EXPECT_EQ(0, first->GetLevelManager(0));
    // The active scene's level managers are the ones installed in the manager table.
    EXPECT_EQ(Object::IDToPointer(first->GetLevelManager(renderIndex)), GetManagerFromContext(ManagerContext::kRenderSettings));

    // Refused: the scene that is already active, null, and a scene in the loading state. The state
    // is switched by hand to show that only a loaded scene is accepted.
    EXPECT_FALSE(scenes.SetActiveScene(first));
    EXPECT_FALSE(scenes.SetActiveScene(nullptr));
    second->SetState(Scene::kLoading);
    EXPECT_FALSE(scenes.SetActiveScene(second));
    second->SetState(Scene::kLoaded);
    EXPECT_TRUE(scenes.SetActiveScene(second));
    EXPECT_EQ(Object::IDToPointer(second->GetLevelManager(renderIndex)), GetManagerFromContext(ManagerContext::kRenderSettings));

    // Unloading destroys the managers; the table keeps no pointer to them.
    const int32_t secondManager = second->GetLevelManager(renderIndex);
    EXPECT_TRUE(scenes.UnloadSceneNow(*second));
    EXPECT_EQ(nullptr, Object::IDToPointer(secondManager));
    EXPECT_EQ(Object::IDToPointer(first->GetLevelManager(renderIndex)), GetManagerFromContext(ManagerContext::kRenderSettings));
}

TEST_F(RuntimeSceneManagerTest, RootsJoinTheActiveSceneInOrderAndDontDestroyOnLoadTakesOnlyRoots)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* scene = scenes.CreateEmptySceneAndActivate();
    GameObject* a = NewObject<GameObject>();
    a->Reset();
    AddComponentUnchecked(*a, TypeOf<Transform>());
    GameObject* b = NewObject<GameObject>();
    b->Reset();
    AddComponentUnchecked(*b, TypeOf<Transform>());
    GameObject* child = NewObject<GameObject>();
    child->Reset();
    AddComponentUnchecked(*child, TypeOf<Transform>());
    // The child is parented under a, so only a and b are roots, listed in creation order. The
    // child still reports the scene's handle.
    child->QueryComponent<Transform>()->SetParent(a->QueryComponent<Transform>());

    dynamic_array<Transform*> roots(kMemTempAlloc);
    scene->GetRoots(roots);
    ASSERT_EQ(2u, roots.size());
    EXPECT_EQ(a->QueryComponent<Transform>(), roots[0]);
    EXPECT_EQ(b->QueryComponent<Transform>(), roots[1]);
    EXPECT_EQ(scene->GetHandle(), child->GetScene());

    {
        LogCapture log;
        // A non-root transform is refused with a warning, and the child stays in its scene.
        EXPECT_FALSE(scenes.DontDestroyOnLoad(child->QueryComponent<Transform>()));
        EXPECT_EQ(std::vector<std::string>{"DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."},
            SceneTestMessages(log, kLogTypeWarning));
    }
    EXPECT_EQ(scene->GetHandle(), child->GetScene());
    EXPECT_FALSE(scenes.DontDestroyOnLoad(m_Settings));

    // A component stands for its game object.
    EXPECT_TRUE(scenes.DontDestroyOnLoad(a->QueryComponent<Transform>()));
    EXPECT_EQ(1u, scene->GetRootCount());
    EXPECT_EQ(scenes.GetDontDestroyOnLoadScene().GetHandle(), child->GetScene());
    EXPECT_EQ(&scenes.GetDontDestroyOnLoadScene(), scenes.FindSceneByHandle(a->GetScene()));

    // Destroying b unlinks its root node, so the scene's count reaches 0.
    DestroyObjectImmediate(b);
    EXPECT_EQ(0u, scene->GetRootCount());
}

TEST_F(RuntimeSceneManagerTest, FirstSceneGetsNoOnLevelWasLoadedAndASingleLoadReplacesItWithTheSecond)
{
    {
        // The second argument of AddHierarchy is the root's child count. level0 has one root with
        // two children; level1 has two roots, each carrying a listener.
        SceneTestFile level0;
        level0.AddHierarchy("FirstRoot", 2, TypeOf<SceneTestListener>());
        ASSERT_TRUE(level0.Write(PathOf("level0")));
        SceneTestFile level1;
        level1.AddHierarchy("SecondRoot", 1, TypeOf<SceneTestListener>());
        level1.AddHierarchy("SecondOther", 0, TypeOf<SceneTestListener>());
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // An empty active scene exists first so the test can show that the first-scene load drops it
    // and takes over as active.
    scenes.CreateEmptySceneAndActivate();
    Scene* first = scenes.LoadSceneNow("Assets/Scenes/First.mirux", "level0", "sharedassets0.assets", 0, RuntimeSceneManager::kLoadFirstScene);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(Scene::kLoaded, first->GetState());
    EXPECT_EQ("First", first->GetName());
    // The empty scene was dropped by the first scene's load, which became active.
    EXPECT_EQ(1u, scenes.GetSceneCount());
    EXPECT_EQ(first, scenes.GetActiveScene());
    ASSERT_EQ(1u, first->GetRootCount());
    Transform* firstRoot = first->GetFirstRoot();
    EXPECT_STREQ("FirstRoot", firstRoot->GetGameObject().GetName());
    EXPECT_EQ(2u, firstRoot->GetChildCount());
    EXPECT_TRUE(firstRoot->GetGameObject().IsActive());
    EXPECT_NE(nullptr, firstRoot->GetGameObject().QueryComponent<SceneTestListener>());
    // A load in first-scene mode sends no level-loaded message to listeners.
    EXPECT_TRUE(SceneTestListener::Received().empty());
    const int32_t firstRootID = firstRoot->GetGameObject().GetInstanceID();

    // The console capture starts before the single load so it catches the "UnloadTime: ... ms"
    // line that the load prints.
    ConsoleCapture console;
    LoadSceneOperation* load = scenes.LoadScene("Second", -1, RuntimeSceneManager::kLoadSingle, false);
    ASSERT_NE(nullptr, load);
    Scene& second = load->GetScene();
    EXPECT_EQ(Scene::kLoading, second.GetState());
    // While the new scene is loading, the old scene stays active.
    EXPECT_EQ(first, scenes.GetActiveScene());
    RunFramesUntilDone(*load);
    ASSERT_TRUE(load->IsDone());
    EXPECT_FLOAT_EQ(1.0f, load->GetProgress());
    load->Release();

    // Both listeners of the second scene heard its build index; the first scene is gone.
    EXPECT_EQ((std::vector<int>{1, 1}), SceneTestListener::Received());
    EXPECT_EQ(nullptr, Object::IDToPointer(firstRootID));
    ASSERT_EQ(1u, scenes.GetSceneCount());
    EXPECT_EQ(&second, scenes.GetActiveScene());
    EXPECT_EQ(2u, second.GetRootCount());
    EXPECT_NE(std::string::npos, console.Text().find("UnloadTime: "));
    EXPECT_NE(std::string::npos, console.Text().find(" ms\n"));
}

TEST_F(RuntimeSceneManagerTest, AdditiveLoadsOfOneSceneGiveTwoScenesAndKeepTheCurrentManagers)
{
    {
        SceneTestFile level1;
        level1.AddHierarchy("Root", 1, TypeOf<SceneTestListener>());
        level1.AddObject<SceneTestRenderSettings>();
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* base = scenes.CreateEmptySceneAndActivate();
    // The table's render settings come from the base scene's default managers; additive loads must
    // leave them in place.
    Object* current = GetManagerFromContext(ManagerContext::kRenderSettings);
    ASSERT_NE(nullptr, current);

    // The same scene is requested twice, once by build index and once by full path. Each request
    // creates its own scene. a, requested first, is expected to be done once b is.
    LoadSceneOperation* a = scenes.LoadScene("", 1, RuntimeSceneManager::kLoadAdditive, false);
    LoadSceneOperation* b = scenes.LoadScene("Assets/Scenes/Second.mirux", -1, RuntimeSceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    RunFramesUntilDone(*b);
    ASSERT_TRUE(a->IsDone());
    Scene& sa = a->GetScene();
    Scene& sb = b->GetScene();
    EXPECT_NE(sa.GetHandle(), sb.GetHandle());
    EXPECT_EQ(3u, scenes.GetSceneCount());
    // Name, build index and path lookups return the first match in creation order, which is sa.
    EXPECT_EQ(&sa, scenes.FindSceneByName("Second"));
    EXPECT_EQ(&sa, scenes.FindSceneByBuildIndex(1));
    EXPECT_EQ(&sa, scenes.FindSceneByExactPath("Assets/Scenes/Second.mirux"));
    EXPECT_EQ(&sb, scenes.FindSceneByHandle(sb.GetHandle()));
    // Two copies of the objects, each scene with its own render settings.
    EXPECT_EQ(1u, sa.GetRootCount());
    EXPECT_EQ(1u, sb.GetRootCount());
    EXPECT_NE(sa.GetFirstRoot(), sb.GetFirstRoot());
    const int renderIndex = ManagerContext::kRenderSettings - ManagerContext::kOcclusionCullingSettings;
    EXPECT_NE(0, sa.GetLevelManager(renderIndex));
    EXPECT_NE(sa.GetLevelManager(renderIndex), sb.GetLevelManager(renderIndex));
    // Additive loads install none of the loaded scenes' managers and leave the active scene
    // unchanged.
    EXPECT_EQ(current, GetManagerFromContext(ManagerContext::kRenderSettings));
    EXPECT_EQ(base, scenes.GetActiveScene());
    // Additive loads send no "OnLevelWasLoaded".
    EXPECT_TRUE(SceneTestListener::Received().empty());
    a->Release();
    b->Release();
}

TEST_F(RuntimeSceneManagerTest, ASecondManagerOfOneClassIsReportedAndTheFirstStays)
{
    int32_t firstManager = 0;
    {
        SceneTestFile level1;
        level1.AddHierarchy("Root", 0);
        level1.AddObject<SceneTestRenderSettings>();
        level1.AddObject<SceneTestRenderSettings>();
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    LogCapture log;
    LoadSceneOperation* load = scenes.LoadScene("", 1, RuntimeSceneManager::kLoadSingle, false);
    ASSERT_NE(nullptr, load);
    RunFramesUntilDone(*load);
    // The collection runs after the load is done: wait for it too.
    RunFramesUntil([] { return GetPreloadManager().GetPendingCount() == 0 && GetPreloadManager().GetIntegrationCount() == 0; });
    Scene& scene = load->GetScene();
    const int renderIndex = ManagerContext::kRenderSettings - ManagerContext::kOcclusionCullingSettings;
    firstManager = scene.GetLevelManager(renderIndex);
    // The second render settings object in the file gives one error, and the scene keeps the first
    // one.
    EXPECT_EQ(std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"}, SceneTestMessages(log, kLogTypeError));
    // The file's first object of the class (lowest identifier) is the scene's, and, single mode, the
    // table's. The ignored one is referenced by nothing: the unused-asset collection queued behind a
    // single-mode load frees it.
    dynamic_array<Object*> managers(kMemTempAlloc);
    // Only one object of the class is left, so the ignored duplicate was freed by the collection.
    Object::FindObjectsOfType(TypeOf<SceneTestRenderSettings>(), managers, true);
    ASSERT_EQ(1u, managers.size());
    EXPECT_EQ(managers[0]->GetInstanceID(), firstManager);
    EXPECT_EQ(managers[0], GetManagerFromContext(ManagerContext::kRenderSettings));
    load->Release();
}

TEST_F(RuntimeSceneManagerTest, WithheldActivationHoldsAtNinetyPercentAndBlocksTheNextOperation)
{
    {
        SceneTestFile level1;
        level1.AddHierarchy("Root", 3);
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* base = scenes.CreateEmptySceneAndActivate();
    // A second loaded scene, so unloading spare does not hit the refusal for the last loaded
    // scene.
    Scene* spare = scenes.CreateEmptyScene();
    LoadSceneOperation* load = scenes.LoadScene("", 1, RuntimeSceneManager::kLoadAdditive, false);
    ASSERT_NE(nullptr, load);
    // Activation is withheld before any frame runs. The unload is queued behind the load, and
    // spare switches to the unloading state at once.
    load->SetAllowSceneActivation(false);
    UnloadSceneOperation* unload = scenes.UnloadSceneAsync(*spare);
    ASSERT_NE(nullptr, unload);
    EXPECT_EQ(Scene::kUnloading, spare->GetState());

    // Frames run until the loading thread has performed both operations.
    RunFramesUntil([load, unload] {
        return load->GetStatus() == PreloadManagerOperation::kStatusPerformed && unload->GetStatus() == PreloadManagerOperation::kStatusPerformed;
    });
    for (int frame = 0; frame < 10; ++frame)
        GetPreloadManager().IntegrateFrame();
    EXPECT_FALSE(load->IsDone());
    EXPECT_FLOAT_EQ(0.9f, load->GetProgress());
    EXPECT_EQ(Scene::kLoading, load->GetScene().GetState());
    EXPECT_FALSE(unload->IsDone());
    EXPECT_EQ(spare, scenes.FindSceneByHandle(spare->GetHandle()));

    // Allowing activation lets both complete: running until the unload is done also finishes the
    // load before it.
    load->SetAllowSceneActivation(true);
    RunFramesUntilDone(*unload);
    EXPECT_TRUE(load->IsDone());
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(Scene::kLoaded, load->GetScene().GetState());
    // The lookup uses the handle held by the operation rather than the spare pointer, since the
    // scene has left the list.
    EXPECT_EQ(nullptr, scenes.FindSceneByHandle(unload->GetSceneHandle()));
    EXPECT_EQ(base, scenes.GetActiveScene());
    load->Release();
    unload->Release();
}

TEST_F(RuntimeSceneManagerTest, ObjectsKeptThroughASingleLoadLoseTheirMarkAfterwards)
{
    {
        SceneTestFile level1;
        level1.AddHierarchy("Next", 0);
        ASSERT_TRUE(level1.Write(PathOf("level1")));
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    GameObject* kept = NewObject<GameObject>();
    kept->Reset();
    AddComponentUnchecked(*kept, TypeOf<Transform>());
    GameObject* keptChild = NewObject<GameObject>();
    keptChild->Reset();
    AddComponentUnchecked(*keptChild, TypeOf<Transform>());
    keptChild->QueryComponent<Transform>()->SetParent(kept->QueryComponent<Transform>());
    // Already carrying the mark: it must keep it.
    keptChild->SetHideFlags(4);
    GameObject* dropped = NewObject<GameObject>();
    dropped->Reset();
    AddComponentUnchecked(*dropped, TypeOf<Transform>());
    // The game object itself is passed, and its child moves with it.
    ASSERT_TRUE(scenes.DontDestroyOnLoad(kept));
    const int32_t keptID = kept->GetInstanceID();
    const int32_t childID = keptChild->GetInstanceID();
    const int32_t droppedID = dropped->GetInstanceID();

    LoadSceneOperation* load = scenes.LoadScene("", 1, RuntimeSceneManager::kLoadSingle, false);
    ASSERT_NE(nullptr, load);
    RunFramesUntilDone(*load);
    load->Release();
    ASSERT_NE(nullptr, Object::IDToPointer(keptID));
    ASSERT_NE(nullptr, Object::IDToPointer(childID));
    // The object left in the old scene is destroyed by the single load.
    EXPECT_EQ(nullptr, Object::IDToPointer(droppedID));
    EXPECT_EQ(0u, kept->GetHideFlags());
    EXPECT_EQ(4u, keptChild->GetHideFlags());
}

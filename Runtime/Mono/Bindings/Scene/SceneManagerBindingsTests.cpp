// Scene management bindings called from C#, over scenes loaded from files
// of a data folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneTestFiles.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class SceneManagerBindingsTest : public PersistentManagerFolderTest
{
protected:
    // Each run of this fixture works in its own data folder under this name; the scene file
    // written in SetUp goes there.
    SceneManagerBindingsTest() : PersistentManagerFolderTest("mirux-scene-bindings") {}

    void SetUp() override
    {
        PersistentManagerFolderTest::SetUp();
        // If the base set-up failed fatally, no build settings or scenes are installed, so the
        // test body must not run against a half-built state.
        if (HasFatalFailure())
            return;
        m_Settings = MakeSceneTestBuildSettings({ "Assets/Scenes/Level1.mirux", "Assets/Scenes/Menu.mirux" });
        // The whole manager context is saved before build settings are swapped in, and TearDown
        // writes it back before those settings are destroyed.
        m_SavedContext = GetManagerContext();
        SetManagerInContext(ManagerContext::kBuildSettings, m_Settings);
        {
            SceneTestFile level0;
            level0.AddHierarchy("Alpha", 1);
            // Writes a scene file named level0 into the test folder; the LoadSceneNow call below
            // reads it by that name.
            ASSERT_TRUE(level0.Write(m_Root + "/level0"));
        }
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        scenes.CreateEmptySceneAndActivate();
        ASSERT_NE(nullptr, scenes.LoadSceneNow("Assets/Scenes/Level1.mirux", "level0", "sharedassets0.assets", 0, RuntimeSceneManager::kLoadFirstScene));
    }

    void TearDown() override
    {
        // Pending preload work is finished before the preload manager is destroyed, so no load or
        // unload is still in flight when the scenes are removed.
        if (PreloadManager* preload = GetPreloadManagerPtr())
            preload->FinishAll();
        DestroyPreloadManager();
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        // Always removes index 0 and asks again; the loop ends when GetSceneAt(0) returns null,
        // that is, when the list is empty.
        while (Scene* scene = scenes.GetSceneAt(0))
            scenes.UnloadAndRemoveScene(*scene);
        GetManagerContext() = m_SavedContext;
        DestroySingleObject(m_Settings);
        PersistentManagerFolderTest::TearDown();
    }

    // Frames about a millisecond apart until the condition holds, a minute at most.
    template<class Condition>
    static void RunFramesUntil(Condition condition)
    {
        // Waiting is capped at a minute and a timeout is not itself a failure; each caller follows
        // up with an ASSERT on the same condition.
        const std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < giveUp)
        {
            GetPreloadManager().IntegrateFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Counts scenes that report IsLoaded, not list entries, so a scene still loading
    // asynchronously does not count yet.
    static size_t LoadedScenes()
    {
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        size_t loaded = 0;
        for (size_t i = 0; i < scenes.GetSceneCount(); ++i)
            loaded += scenes.GetSceneAt(i)->IsLoaded() ? 1 : 0;
        return loaded;
    }

    BuildSettings* m_Settings = nullptr;
    ManagerContext m_SavedContext;
};
}

TEST_F(SceneManagerBindingsTest, ScenesByHandleNameAndIndexAndTheirRoots)
{
    BindingTest::RunCheck("SceneChecks", "HandlesNamesAndIndicesOfTheFirstScene");
    BindingTest::RunCheck("SceneChecks", "RootGameObjectsAndTheirList");
}

TEST_F(SceneManagerBindingsTest, TheApplicationsEntryPointsAndItsLevelMembersFollowTheActiveScene)
{
    BindingTest::RunCheck("ApplicationChecks", "EntryPointsAndLegacyLevelMembers");
}

TEST_F(SceneManagerBindingsTest, AnAdditiveCopyLoadsAndUnloadsThroughItsOperations)
{
    LogCapture capture;
    BindingTest::RunCheck("SceneChecks", "BadLoadsAndUnloadsThenAnAdditiveCopy");
    int errors = 0;
    for (const LogCapture::Entry& entry : capture.Entries())
        errors += entry.type == kLogTypeError ? 1 : 0;
    // The C# check makes three loads that cannot succeed, and each should log exactly one error.
    EXPECT_EQ(3, errors) << "one per scene that cannot be loaded";
    bool emptyName = false;
    for (const LogCapture::Entry& entry : capture.Entries())
        emptyName |= entry.message == "Cannot load scene: Invalid scene name (empty string) and invalid build index -1";
    EXPECT_TRUE(emptyName);

    // The additive copy loads over later frames; the test waits for two loaded scenes before
    // checking both.
    RunFramesUntil([] { return LoadedScenes() == 2; });
    ASSERT_EQ(2u, LoadedScenes());
    BindingTest::RunCheck("SceneChecks", "TwoScenesThenTheCopyUnloads");
    RunFramesUntil([] { return GetRuntimeSceneManager().GetSceneCount() == 1; });
    ASSERT_EQ(1u, GetRuntimeSceneManager().GetSceneCount());

    // Cleared so that the warning search below sees only messages from the next check.
    capture.Clear();
    BindingTest::RunCheck("SceneChecks", "OneSceneAgainAndTheLastCannotBeUnloaded");
    bool warned = false;
    for (const LogCapture::Entry& entry : capture.Entries())
        warned |= entry.type == kLogTypeWarning && entry.message.find("Unloading the last loaded scene") == 0;
    EXPECT_TRUE(warned);
}

TEST_F(SceneManagerBindingsTest, ImmediateUnloadsAreRefusedWhileImmediateDestructionIsForbidden)
{
    // SetExecutionRestrictions returns the previous flags, which are put back right after the
    // check.
    const uint32_t previous = SetExecutionRestrictions(kDisableImmediateDestruction);
    BindingTest::RunCheck("SceneChecks", "ImmediateUnloadDuringPhysicsCallbacksRaises");
    SetExecutionRestrictions(previous);
    // A refused immediate unload must leave the single scene in place.
    EXPECT_EQ(1u, GetRuntimeSceneManager().GetSceneCount());
}

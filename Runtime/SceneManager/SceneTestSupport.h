// Test support of the scene room: the classes scene tests register (a
// listener component recording "OnLevelWasLoaded", a stand-in render
// settings level manager) and a fixture that gives each test a data folder,
// a persistent manager, build settings and an empty scene list. Scene files
// come from SceneTestFiles.h. Main thread only.
//
//   class MyTest : public SceneTest {};
//   TEST_F(MyTest, Loads) { SceneTestFile file; ...; ASSERT_TRUE(file.Write(PathOf("level0"))); }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/RegisterClassesForTests.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneTestFiles.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

extern MessageIdentifier kOnLevelWasLoaded;

// Records the build index of every "OnLevelWasLoaded" it receives.
class SceneTestListener : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(SceneTestListener, Mirux::Component)
public:
    SceneTestListener(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
    static std::vector<int>& Received()
    {
        static std::vector<int> s_Received;
        return s_Received;
    }
};

// Stands in for the render settings level manager (entry 25).
class SceneTestRenderSettings : public LevelGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(SceneTestRenderSettings, LevelGameManager)
public:
    SceneTestRenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

// Stands in for the lightmap settings level manager (entry 26).
class SceneTestLightmapSettings : public LevelGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(SceneTestLightmapSettings, LevelGameManager)
public:
    SceneTestLightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

// An asset that counts how often it is read from a file.
class SceneTestCountedAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(SceneTestCountedAsset, NamedObject)
public:
    SceneTestCountedAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoadThreaded() override { ++Reads()[GetInstanceID()]; }
    static std::map<int32_t, int>& Reads()
    {
        static std::map<int32_t, int> s_Reads;
        return s_Reads;
    }
};

inline void SceneTestRecordLevelWasLoaded(Mirux::Component&, int32_t, MessageData& data)
{
    SceneTestListener::Received().push_back(data.GetData<int32_t>());
}

class SceneTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterObjectModelForTests<EditorExtension, NamedObject, Mirux::Component, GameObject, Transform, GameManager, LevelGameManager, GlobalGameManager,
            BuildSettings, PreloadData, SceneTestListener, SceneTestRenderSettings, SceneTestLightmapSettings, SceneTestCountedAsset>();
        GameObject::InitializeClass();
        Transform::InitializeClass();
        FindManagerClasses();

        MessageHandler& handler = MessageHandler::Get();
        handler.Initialize(TypeRegistry::Get(), TypeOf<Object>());
        handler.RegisterMessageCallback(TypeOf<SceneTestListener>(), kOnLevelWasLoaded, &SceneTestRecordLevelWasLoaded, nullptr);
        handler.ResolveCallbacks();
    }

    void TearDown() override
    {
        Transform::CleanupClass();
        GameObject::CleanupClass();
    }
};

// Each test: a data folder of its own, a persistent manager, build settings
// listing `SceneCount()` scenes and no scene at all.
class SceneTest : public PersistentManagerFolderTest
{
protected:
    SceneTest() : PersistentManagerFolderTest("mirux-scene") {}

    void SetUp() override
    {
        PersistentManagerFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Settings = MakeSceneTestBuildSettings({"Assets/Scenes/First.mirux", "Assets/Scenes/Second.mirux", "Assets/Scenes/Big.mirux"});
        m_SavedContext = GetManagerContext();
        SetManagerInContext(ManagerContext::kBuildSettings, m_Settings);
        SceneTestListener::Received().clear();
    }

    void TearDown() override
    {
        if (PreloadManager* preload = GetPreloadManagerPtr())
            preload->FinishAll();
        DestroyPreloadManager();
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        while (Scene* scene = scenes.GetSceneAt(0))
            scenes.UnloadAndRemoveScene(*scene);
        Scene& kept = scenes.GetDontDestroyOnLoadScene();
        while (Transform* root = kept.GetFirstRoot())
        {
            DestroyObjectImmediate(root->GetGameObjectPtr());
            if (kept.GetFirstRoot() == root)
                Scene::RemoveRootObject(*root);
        }
        GetManagerContext() = m_SavedContext;
        DestroySingleObject(m_Settings);
        PersistentManagerFolderTest::TearDown();
    }


    // The scene test files take standard strings.
    std::string PathOf(const char* name) const { return m_Root + "/" + name; }

    // Runs frames (about a millisecond apart) until the condition holds;
    // gives up after a minute so that a hang fails instead of blocking.
    template<class Condition>
    static int RunFramesUntil(Condition condition)
    {
        const std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int frames = 0;
        while (!condition() && std::chrono::steady_clock::now() < giveUp)
        {
            GetPreloadManager().IntegrateFrame();
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    }

    static int RunFramesUntilDone(AsyncOperation& operation)
    {
        return RunFramesUntil([&operation] { return operation.IsDone(); });
    }

    BuildSettings* m_Settings = nullptr;
    ManagerContext m_SavedContext;
};

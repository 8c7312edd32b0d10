// A script event wired in a scene file to another object's methods, the file
// built by the data tool with the event's fields under the names older data
// uses, then loaded as a scene and invoked from C#.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/ScriptingHostTestSupport.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneTestFiles.h"
#include "Runtime/Serialize/PersistentManagerFolderTest.h"
#include "Runtime/Testing/BuildFolder.h"
#include "Runtime/Testing/CommandRun.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Door (1-4) holds the listener, Holder (5-8) the event. Its stored calls:
// a float call, a call without argument (state 1), one that is off, and one
// taking the event's argument.
const char kLevelDescription[] = R"({ "objects": [
  { "class": "MonoScript", "local": 5, "fields": { "m_Name": "StoredEventHolder", "m_ClassName": "StoredEventHolder",
      "m_Namespace": "MiruxTests", "m_AssemblyName": "MiruxTests.Checks.dll" } },
  { "class": "GameObject", "local": 6, "fields": { "m_Name": "Holder", "m_IsActive": true,
      "m_Component": [ { "component": { "file": 0, "local": 7 } }, { "component": { "file": 0, "local": 8 } } ] } },
  { "class": "Transform", "local": 7, "fields": { "m_GameObject": { "file": 0, "local": 6 } } },
  { "class": "MonoBehaviour", "local": 8,
    "storedNames": { "m_PersistentCalls": "m_PersistentListeners", "m_Calls": "m_Listeners", "m_Target": "instance",
      "m_MethodName": "methodName", "m_Mode": "mode", "m_Arguments": "arguments", "m_CallState": "m_Enabled",
      "m_ObjectArgument": "objectArgument", "m_ObjectArgumentAssemblyTypeName": "objectArgumentAssemblyTypeName",
      "m_IntArgument": "intArgument", "m_FloatArgument": "floatArgument", "m_StringArgument": "stringArgument" },
    "fields": { "m_GameObject": { "file": 0, "local": 6 }, "m_Enabled": 1, "m_Script": { "file": 0, "local": 5 },
      "onHit": { "m_PersistentListeners": { "m_Listeners": [
        { "instance": { "file": 0, "local": 4 }, "methodName": "Value", "mode": 4, "arguments": { "floatArgument": 2.5 }, "m_Enabled": 2 },
        { "instance": { "file": 0, "local": 4 }, "methodName": "NoArgument", "mode": 1, "m_Enabled": 1 },
        { "instance": { "file": 0, "local": 4 }, "methodName": "Value", "mode": 4, "arguments": { "floatArgument": 7 }, "m_Enabled": 0 },
        { "instance": { "file": 0, "local": 4 }, "methodName": "Value", "mode": 0, "m_Enabled": 2 } ] } } } },
  { "class": "MonoScript", "local": 1, "fields": { "m_Name": "EventListener", "m_ClassName": "EventListener",
      "m_Namespace": "MiruxTests", "m_AssemblyName": "MiruxTests.Checks.dll" } },
  { "class": "GameObject", "local": 2, "fields": { "m_Name": "Door", "m_IsActive": true,
      "m_Component": [ { "component": { "file": 0, "local": 3 } }, { "component": { "file": 0, "local": 4 } } ] } },
  { "class": "Transform", "local": 3, "fields": { "m_GameObject": { "file": 0, "local": 2 } } },
  { "class": "MonoBehaviour", "local": 4, "fields": { "m_GameObject": { "file": 0, "local": 2 }, "m_Enabled": 1,
      "m_Script": { "file": 0, "local": 1 } } }
] }
)";

class StoredEventSceneTest : public PersistentManagerFolderTest
{
protected:
    StoredEventSceneTest() : PersistentManagerFolderTest("mirux-stored-event") {}

    void SetUp() override
    {
        PersistentManagerFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Settings = MakeSceneTestBuildSettings({ "Assets/Scenes/Wired.mirux" });
        m_SavedContext = GetManagerContext();
        SetManagerInContext(ManagerContext::kBuildSettings, m_Settings);
    }

    void TearDown() override
    {
        if (PreloadManager* preload = GetPreloadManagerPtr())
            preload->FinishAll();
        DestroyPreloadManager();
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        while (Scene* scene = scenes.GetSceneAt(0))
            scenes.UnloadAndRemoveScene(*scene);
        GetManagerContext() = m_SavedContext;
        DestroySingleObject(m_Settings);
        PersistentManagerFolderTest::TearDown();
    }

    // The data tool on a folder holding the engine's assemblies and the
    // checks assembly, whose classes the script components use.
    std::string BuildLevel()
    {
        const std::string tool = ExecutableAncestorFolder(3) + "/tools/mirux-data/mirux-data";
        if (!PathExists(tool))
            return "no data tool at " + tool;
        const std::string managed = m_Root + "/Managed";
        const std::string engine = ScriptingHost::ManagedFolder();
        const std::string checks = ScriptingHost::ChecksFolder();
        const CommandRun linked = RunCommandCapturingOutput("mkdir -p '" + managed + "' && ln -s '" + engine + "/MiruxEngine.dll' '" + engine
            + "/MiruxEngine.CoreModule.dll' '" + checks + "/MiruxTests.Checks.dll' '" + managed + "/'");
        if (linked.exitCode != 0)
            return linked.output;
        std::ofstream(m_Root + "/level0.json") << kLevelDescription;
        const CommandRun built = RunCommandCapturingOutput("'" + tool + "' --managed '" + managed + "' build '" + m_Root + "/level0.json' '"
            + m_Root + "/level0'");
        return built.exitCode == 0 ? std::string() : built.output;
    }

    BuildSettings* m_Settings = nullptr;
    ManagerContext m_SavedContext;
};
}

TEST_F(StoredEventSceneTest, AnEventStoredUnderItsFormerNamesCallsTheWiredMethodsOfAnotherObject)
{
    ASSERT_EQ("", BuildLevel());
    LogCapture log;
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    ASSERT_NE(nullptr, scenes.LoadSceneNow("Assets/Scenes/Wired.mirux", "level0", "sharedassets0.assets", 0, RuntimeSceneManager::kLoadFirstScene));
    BindingTest::RunCheck("StoredEventChecks", "TheLoadedEventCallsTheWiredMethods");
    for (const LogCapture::Entry& entry : log.Entries())
        ADD_FAILURE() << "logged: " << entry.message;
}

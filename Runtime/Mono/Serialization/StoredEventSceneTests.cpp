// A script event wired in a scene file to another object's methods, the file
// built by the data tool with the event's fields under the names older data
// uses, then loaded as a scene and invoked from C#.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Mono/BindingTestSupport.h"
#include "Runtime/Mono/Components/MonoScript.h"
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
// Door holds the listener, Holder the event; each is a script, a game
// object, its transform and its script component, numbered from $D and $H.
// The event's stored calls: a float call, a call without argument (state 1),
// one that is off, and one taking the event's argument.
const char kLevelTemplate[] = R"({ "objects": [
  { "class": "MonoScript", "local": $H1, "fields": { "m_Name": "StoredEventHolder", "m_ClassName": "StoredEventHolder",
      "m_Namespace": "MiruxTests", "m_AssemblyName": "MiruxTests.Checks.dll" } },
  { "class": "GameObject", "local": $H2, "fields": { "m_Name": "Holder", "m_IsActive": true,
      "m_Component": [ { "component": { "file": 0, "local": $H3 } }, { "component": { "file": 0, "local": $H4 } } ] } },
  { "class": "Transform", "local": $H3, "fields": { "m_GameObject": { "file": 0, "local": $H2 } } },
  { "class": "MonoBehaviour", "local": $H4,
    "storedNames": { "m_PersistentCalls": "m_PersistentListeners", "m_Calls": "m_Listeners", "m_Target": "instance",
      "m_MethodName": "methodName", "m_Mode": "mode", "m_Arguments": "arguments", "m_CallState": "m_Enabled",
      "m_ObjectArgument": "objectArgument", "m_ObjectArgumentAssemblyTypeName": "objectArgumentAssemblyTypeName",
      "m_IntArgument": "intArgument", "m_FloatArgument": "floatArgument", "m_StringArgument": "stringArgument" },
    "fields": { "m_GameObject": { "file": 0, "local": $H2 }, "m_Enabled": 1, "m_Script": { "file": 0, "local": $H1 },
      "onHit": { "m_PersistentListeners": { "m_Listeners": [
        { "instance": { "file": 0, "local": $D4 }, "methodName": "Value", "mode": 4, "arguments": { "floatArgument": 2.5 }, "m_Enabled": 2 },
        { "instance": { "file": 0, "local": $D4 }, "methodName": "NoArgument", "mode": 1, "m_Enabled": 1 },
        { "instance": { "file": 0, "local": $D4 }, "methodName": "Value", "mode": 4, "arguments": { "floatArgument": 7 }, "m_Enabled": 0 },
        { "instance": { "file": 0, "local": $D4 }, "methodName": "Value", "mode": 0, "m_Enabled": 2 } ] } } } },
  { "class": "MonoScript", "local": $D1, "fields": { "m_Name": "EventListener", "m_ClassName": "EventListener",
      "m_Namespace": "MiruxTests", "m_AssemblyName": "MiruxTests.Checks.dll" } },
  { "class": "GameObject", "local": $D2, "fields": { "m_Name": "Door", "m_IsActive": true,
      "m_Component": [ { "component": { "file": 0, "local": $D3 } }, { "component": { "file": 0, "local": $D4 } } ] } },
  { "class": "Transform", "local": $D3, "fields": { "m_GameObject": { "file": 0, "local": $D2 } } },
  { "class": "MonoBehaviour", "local": $D4, "fields": { "m_GameObject": { "file": 0, "local": $D2 }, "m_Enabled": 1,
      "m_Script": { "file": 0, "local": $D1 } } }
] }
)";

// The level with Door's objects numbered from doorFirst and Holder's from
// holderFirst.
std::string LevelDescription(int doorFirst, int holderFirst)
{
    std::string text = kLevelTemplate;
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at))
    {
        const int first = text[at + 1] == 'D' ? doorFirst : holderFirst;
        const std::string local = std::to_string(first + (text[at + 2] - '1'));
        text.replace(at, 3, local);
        at += local.size();
    }
    return text;
}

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
        // The level's scripts outlive its scene; the next test's level hands
        // out the same identifiers.
        dynamic_array<Object*> scripts(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<MonoScript>(), scripts);
        for (Object* script : scripts)
        {
            if (script->GetInstanceID() > 0)
                DestroySingleObject(script);
        }
        GetManagerContext() = m_SavedContext;
        DestroySingleObject(m_Settings);
        PersistentManagerFolderTest::TearDown();
    }

    // The data tool on a folder holding the engine's assemblies and the
    // checks assembly, whose classes the script components use.
    std::string BuildLevel(const std::string& description)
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
        std::ofstream(m_Root + "/level0.json") << description;
        const CommandRun built = RunCommandCapturingOutput("'" + tool + "' --managed '" + managed + "' build '" + m_Root + "/level0.json' '"
            + m_Root + "/level0'");
        return built.exitCode == 0 ? std::string() : built.output;
    }

    BuildSettings* m_Settings = nullptr;
    ManagerContext m_SavedContext;
};

// The two numberings the level is loaded in.
struct StoredEventOrder
{
    const char* name;
    int doorFirst;
    int holderFirst;
};

void PrintTo(const StoredEventOrder& order, std::ostream* stream)
{
    *stream << order.name;
}

class StoredEventOrderTest : public StoredEventSceneTest, public ::testing::WithParamInterface<StoredEventOrder>
{
};
}

// Numbered with Door first, every script is read before the component that
// uses it. Numbered with Holder first, its event's calls refer to Door's
// component before Door's script has been read: the component is made while
// Holder is read and must still get its script.
INSTANTIATE_TEST_SUITE_P(Orders, StoredEventOrderTest,
    ::testing::Values(StoredEventOrder{"DoorFirst", 1, 5}, StoredEventOrder{"HolderFirst", 5, 1}),
    [](const ::testing::TestParamInfo<StoredEventOrder>& info) { return std::string(info.param.name); });

TEST_P(StoredEventOrderTest, AnEventStoredUnderItsFormerNamesCallsTheWiredMethodsOfAnotherObject)
{
    ASSERT_EQ("", BuildLevel(LevelDescription(GetParam().doorFirst, GetParam().holderFirst)));
    LogCapture log;
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateEmptySceneAndActivate();
    ASSERT_NE(nullptr, scenes.LoadSceneNow("Assets/Scenes/Wired.mirux", "level0", "sharedassets0.assets", 0, RuntimeSceneManager::kLoadFirstScene));
    BindingTest::RunCheck("StoredEventChecks", "TheLoadedEventCallsTheWiredMethods");
    for (const LogCapture::Entry& entry : log.Entries())
        ADD_FAILURE() << "logged: " << entry.message;
}

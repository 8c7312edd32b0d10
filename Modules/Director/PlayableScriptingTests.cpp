// The playable script API end to end: a C# PlayableBehaviour in a script
// playable under a script output, driven by the director's stage steps, and
// the handle checks as scripts meet them.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Director/PlayableAssetCalls.h"
#include "Modules/Director/PlayableGraphManager.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingRuntime.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "artifacts/generated/RegisterAllInternalCalls.h"

namespace
{
::testing::Environment* const s_PlayableScriptingEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, TimeManager, EditorExtension, NamedObject, Mirux::Component, Behaviour, MonoBehaviour, MonoManager,
        TextAsset, MonoScript>);

// Opened once and cached for the rest of the process, so every test shares one loaded test
// assembly.
ScriptingImage* s_PlayableChecksImage = nullptr;

bool StartPlayableChecks()
{
    if (s_PlayableChecksImage != nullptr)
        return true;
    // Scripting is initialized only if nothing has done so yet, with all internal calls
    // registered.
    if (!IsScriptingInitialized() && !ScriptingInitialize(MIRUX_MANAGED_DIR, MIRUX_MANAGED_DIR, 0, nullptr, &RegisterAllInternalCalls))
        return false;
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    // Loads the two engine assemblies and builds the class tables the core-class lookups depend
    // on.
    manager->LoadAssembliesAndBuildTables();
    s_PlayableChecksImage = ScriptingOpenAssemblyImage(MIRUX_DIRECTOR_CHECKS_DIR "/MiruxTests.Director.dll");
    // Setup succeeds only if the test assembly's image opened.
    return s_PlayableChecksImage != nullptr;
}

ScriptingMethod* PlayableCheck(const char* name, int arguments)
{
    // Looks up a static check by name and argument count in PlayableChecks.
    return ScriptingFindMethod(ScriptingClassFromName(s_PlayableChecksImage, "MiruxTests.Director", "PlayableChecks"), name, arguments);
}

std::string PlayableCheckText(const char* name, void* structArgument = nullptr, ScriptingObject* objectArgument = nullptr, bool withObject = false)
{
    // The argument count is 1 when a struct or an object argument is given, else 0.
    ScriptingInvocation invocation(PlayableCheck(name, structArgument != nullptr || withObject ? 1 : 0));
    if (structArgument != nullptr)
        invocation.Arguments().AddStruct(structArgument);
    if (withObject)
        invocation.Arguments().AddObject(objectArgument);
    ScriptingObject* exception = nullptr;
    ScriptingString* text = invocation.InvokeReturnString(&exception);
    // Any managed exception becomes the text "exception", so a test can compare it with a plain
    // string.
    if (exception != nullptr)
        return "exception";
    // A null return becomes "null". The text is copied into a std::string before the scripting
    // string can go away.
    return text != nullptr ? ScriptingStringToCoreString(text).c_str() : "null";
}

// Stands in for the player loop's time-update step and only advances the time manager.
void PlayableScriptingUpdateTime()
{
    GetTimeManager()->Update();
}

class PlayableScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test if scripting or the test assembly cannot be set up.
        ASSERT_TRUE(StartPlayableChecks());
        CreatePlayableGraphManager();
        // Drains whatever the managed log holds from earlier tests. The result is thrown away so
        // each test reads only its own entries.
        PlayableCheckText("TakeLog");
    }
    void TearDown() override { DestroyPlayableGraphManager(); }

    // The director's time step and stage 2 step as the player loop runs them.
    static void DirectorFrame(float delta)
    {
        // Samples director time with the given delta, then runs stage 2, where script outputs
        // process their subtrees.
        GetPlayableGraphManager().SampleTime({1.0f, delta, delta}, nullptr);
        GetPlayableGraphManager().RunStage(2);
    }
};
}

TEST_F(PlayableScriptingTest, ABehaviourUnderAScriptOutputGetsItsLifeCycleThroughThePlayerLoop)
{
    // The frame clock advances exactly 1/32 s per frame at a capture rate.
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    // At a capture rate of 32, each frame advances exactly 1/32 s = 0.03125, the value in the
    // expected logs.
    time->SetCaptureFramerate(32);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    // Saved here and put back after the loop runs, so later tests get the original time-update
    // step.
    const PlayerLoopFunction previousUpdateTime = GetPlayerLoopSlot(kPlayerLoopUpdateTime);
    SetPlayerLoopSlot(kPlayerLoopUpdateTime, &PlayableScriptingUpdateTime);

    PlayableGraphHandle graph = GetPlayableGraphManager().CreateGraph();
    // Scaled-time mode makes the graph step by the time manager's delta.
    graph.GetTarget()->SetTimeUpdateMode(kDirectorUpdateScaledTime);
    // The managed Build check builds the graph's playables and output from the graph handle passed
    // by value.
    ASSERT_EQ("ok", PlayableCheckText("Build", &graph));
    EXPECT_EQ("OnPlayableCreate;", PlayableCheckText("TakeLog"));
    EXPECT_FALSE(graph.GetTarget()->IsAllNative()) << "a script playable leaves the job lists";

    graph.GetTarget()->Play();
    PlayerLoop();
    // The logs are captured before cleanup and compared afterwards, so the player-loop slot and
    // time manager are restored before the expectations run.
    const std::string first = PlayableCheckText("TakeLog");
    PlayerLoop();
    PlayerLoop();
    const std::string next = PlayableCheckText("TakeLog");
    // Destroying the graph makes the next player loop deliver pause, stop and destroy.
    PlayableGraphManager::DestroyGraph(graph);
    PlayerLoop();
    const std::string last = PlayableCheckText("TakeLog");

    SetPlayerLoopSlot(kPlayerLoopUpdateTime, previousUpdateTime);
    SetManagerInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);

    EXPECT_EQ("OnGraphStart;OnBehaviourPlay;PrepareFrame 0.03125;ProcessFrame 0.03125 null;", first);
    // Two more loops give two prepare and process pairs, each stepping 0.03125.
    EXPECT_EQ("PrepareFrame 0.03125;ProcessFrame 0.03125 null;PrepareFrame 0.03125;ProcessFrame 0.03125 null;", next);
    EXPECT_EQ("OnBehaviourPause;OnGraphStop;OnPlayableDestroy;", last);
}

TEST_F(PlayableScriptingTest, BadHandlesRaiseTheirTextsBeforeAnythingChanges)
{
    PlayableGraphHandle graph = GetPlayableGraphManager().CreateGraph();
    const std::string expected =
        "True\n"
        "ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method\n"
        "ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.\n"
        "InvalidOperationException: This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.\n"
        "ArgumentException: Playable Input Count cannot be a negative number.\n"
        "False\nTrue\nFalse\nTrue\n"
        "IndexOutOfRangeException: inputIndex 0 is greater than the number of available inputs (0).\n"
        "True 0\n";
    // The managed check prints one line per case, in order. Any change in an exception text or in
    // check order shows up here.
    EXPECT_EQ(expected, PlayableCheckText("HandleChecks", &graph));

    // A playable destroyed behind the script's back.
    PlayableGraph& g = *graph.GetTarget();
    // Uses the first root the managed checks left in the graph.
    PlayableHandle stale = g.GetRootPlayable(0);
    ASSERT_TRUE(stale.IsValid());
    g.DestroyPlayable(stale);
    // Flushing pending destruction makes the held handle stale.
    g.DestroyPendingPlayables();
    EXPECT_EQ("False\nInvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.\nTrue\n",
        PlayableCheckText("StaleHandle", &stale));

    // An output given the deleted playable as its source refuses it instead
    // of reading the playable through its node.
    PlayableOutputHandle output = ScriptPlayableOutput::CreateScriptOutput(g, "Stale");
    ScriptingInvocation invocation(PlayableCheck("SetSource", 2));
    invocation.Arguments().AddStruct(&output);
    invocation.Arguments().AddStruct(&stale);
    ScriptingString* text = invocation.InvokeReturnString();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.", std::string(ScriptingStringToCoreString(text).c_str()));
    // The refused source leaves the output with no source.
    EXPECT_EQ(nullptr, output.GetTarget()->GetSourcePlayable());
}

TEST_F(PlayableScriptingTest, ExposedReferencesPreferAFoundEntryEvenWhenItsObjectIsGone)
{
    // A plain core Object is given as the fallback argument to the resolve checks.
    ScriptingObject* fallback = ScriptingObjectNew(GetCoreModuleScriptingClasses().object);
    EXPECT_EQ("True True True", PlayableCheckText("ResolveChecks", nullptr, fallback, true));
}

TEST_F(PlayableScriptingTest, ScriptPlayableAssetsReportTheirDurationAndMakeTheirPlayables)
{
    MonoBehaviour* asset = NewObject<MonoBehaviour>();
    asset->Reset();
    // Attaches the TwoInputAsset script, so the behaviour acts as a script playable asset.
    asset->SetScriptClass(ScriptingClassFromName(s_PlayableChecksImage, "MiruxTests.Director", "TwoInputAsset"), nullptr);
    ASSERT_NE(nullptr, asset->GetInstance());
    const int32_t id = asset->GetInstanceID();
    EXPECT_TRUE(IsPlayableAsset(id));
    // Instance ID 0 is not an asset, and the duration query below fails for it too.
    EXPECT_FALSE(IsPlayableAsset(0));

    double duration = 0.0;
    EXPECT_TRUE(GetPlayableAssetDuration(id, duration));
    // 2.5 is the duration the managed asset reports.
    EXPECT_EQ(2.5, duration);
    EXPECT_FALSE(GetPlayableAssetDuration(0, duration));

    PlayableGraphHandle graph = GetPlayableGraphManager().CreateGraph();
    PlayableHandle made = CreatePlayableFromAsset(id, graph, nullptr);
    ASSERT_TRUE(made.IsValid());
    // The made playable has the asset's two inputs and belongs to the graph passed in.
    EXPECT_EQ(2, made.GetTarget()->GetInputCount());
    EXPECT_EQ(graph.GetTarget(), made.GetTarget()->GetGraph());
    // A Null graph gives a Null playable rather than a playable with no graph.
    EXPECT_EQ(PlayableHandle::Null(), CreatePlayableFromAsset(id, PlayableGraphHandle::Null(), nullptr));
    DestroySingleObject(asset);
}

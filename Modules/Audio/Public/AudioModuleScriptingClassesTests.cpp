// The audio module's script class table and its calls into scripts: every
// required entry found, the configuration change reaching C# handlers with
// its flag, a throwing handler logged, the manager's update and a source's
// play going through the installed record, and the clip's PCM entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioManagedCalls.h"
#include "Modules/Audio/Public/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
::testing::Environment* const s_AudioTableEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager, EditorExtension, NamedObject, SampleClip, AudioClip, Mirux::Component,
        GameObject, Transform, Behaviour, AudioBehaviour, AudioSource, MonoBehaviour, MonoManager, TextAsset, MonoScript>);

// The checks assembly's image. Once it is non-null, the scripts count as started and later set-ups
// skip the work.
ScriptingImage* s_AudioTableChecks = nullptr;

// The runtime and the script manager in charge with the engine's audio
// assembly and the checks among its images; other tests of this program
// may have made the manager already.
bool StartAudioTableScripts()
{
    // Runs once per process; every later SetUp returns here.
    if (s_AudioTableChecks != nullptr)
        return true;
    if (!AudioTest::StartScriptRuntime())
        return false;
    // Reuses a script manager that another test made; otherwise it makes one and loads the two
    // core assemblies.
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
    {
        manager = NewObject<MonoManager>();
        manager->m_AssemblyNames.push_back("MiruxEngine.dll");
        manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
        manager->LoadAssembliesAndBuildTables();
    }
    // Each assembly is first looked for among the manager's loaded images. It is opened from its
    // build directory only when absent, and a failed open fails the whole start.
    const std::pair<const char*, std::string> wanted[] = {
        {"MiruxEngine.AudioModule.dll", MIRUX_MANAGED_DIR "/MiruxEngine.AudioModule.dll"},
        {"MiruxTests.Audio.dll", MIRUX_AUDIO_CHECKS_DIR "/MiruxTests.Audio.dll"},
    };
    for (const auto& entry : wanted)
    {
        ScriptingImage* image = nullptr;
        // Walks names and images together up to the shorter list, so a name without an image
        // counts as not loaded.
        for (size_t i = 0; i < manager->m_AssemblyNames.size() && i < manager->m_Images.size(); ++i)
            if (manager->m_AssemblyNames[i] == entry.first)
                image = manager->m_Images[i];
        if (image == nullptr)
        {
            image = ScriptingOpenAssemblyImage(entry.second.c_str());
            if (image == nullptr)
                return false;
            manager->m_AssemblyNames.push_back(entry.first);
            manager->m_Images.push_back(image);
        }
        // Overwritten on each pass, so after the loop it holds the checks assembly, the last
        // entry.
        s_AudioTableChecks = image;
    }
    return true;
}

// A static method of a checks class without arguments, ready to invoke.
ScriptingInvocation AudioCheck(const char* className, const char* method)
{
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // missing class or method is reported by name.
    ScriptingClass* klass = ScriptingClassFromName(s_AudioTableChecks, "MiruxTests.Audio", className);
    EXPECT_NE(nullptr, klass) << className;
    // Looks the method up with zero parameters, so only parameterless checks can go through this
    // helper.
    ScriptingInvocation invocation(klass != nullptr ? ScriptingFindMethod(klass, method, 0) : nullptr);
    EXPECT_NE(nullptr, invocation.GetMethod()) << method;
    return invocation;
}

void CallAudioCheck(const char* className, const char* method)
{
    AudioCheck(className, method).Invoke();
}

int32_t ConfigurationCalls()
{
    return AudioCheck("ConfigurationHandlers", "GetCalls").InvokeReturnInt();
}

// Counts the manager's calls through the record before handing them on.
int s_UpdatesSeen = 0;
int s_PlaysSeen = 0;

// Each counter passes the call on to the real one afterwards, so the script side still sees the
// update or play.
void CountingUpdate()
{
    ++s_UpdatesSeen;
    GetAudioScriptingManagedCalls().invokeOnAudioManagerUpdate();
}

void CountingPlay(AudioSource& source)
{
    ++s_PlaysSeen;
    GetAudioScriptingManagedCalls().invokeOnAudioSourcePlay(source);
}

class AudioScriptCallsTest : public AudioTest::AudioObjectFixture
{
protected:
    void SetUp() override
    {
        AudioObjectFixture::SetUp();
        // Stops the test body when the runtime or an assembly cannot be started.
        ASSERT_TRUE(StartAudioTableScripts());
    }
    void TearDown() override
    {
        // Removes the installed record first, so no later test calls into these handlers. The C#
        // side then stops listening.
        SetAudioManagedCalls(nullptr);
        CallAudioCheck("ConfigurationHandlers", "StopListening");
        AudioObjectFixture::TearDown();
    }
};

TEST_F(AudioScriptCallsTest, TheTableFindsEveryRequiredEntryAndLeavesTheAbsentOptionalOneEmpty)
{
    LogCapture log;
    // Built under the log capture, so any log the look-ups write is counted.
    BuildAudioModuleScriptingClasses();
    EXPECT_EQ(0u, log.Entries().size());
    const AudioModuleScriptingClasses& table = GetAudioModuleScriptingClasses();
    const void* const required[] = {table.audioClipPlayable, table.audioMixerPlayable, table.audioPlayableOutput,
        table.audioClip_InvokePCMReaderCallback_Internal, table.audioClip_InvokePCMSetPositionCallback_Internal,
        table.audioSettings_InvokeOnAudioConfigurationChanged, table.audioSettings_InvokeOnAudioManagerUpdate, table.audioSettings_InvokeOnAudioSourcePlay};
    for (size_t i = 0; i < sizeof(required) / sizeof(required[0]); ++i)
        EXPECT_NE(nullptr, required[i]) << "slot " << i;
    EXPECT_EQ(nullptr, table.webCamDevice);
}

TEST_F(AudioScriptCallsTest, AConfigurationChangeReachesScriptHandlersWithItsFlagAndAThrowIsLogged)
{
    // Installs the real record so the manager's reload reaches the script handlers.
    SetAudioManagedCalls(&GetAudioScriptingManagedCalls());
    CallAudioCheck("ConfigurationHandlers", "Listen");
    // A reload counts as one configuration change, so the count goes to 1. The direct call then
    // makes it 2, with its flag true.
    m_Manager->ReloadFMOD();
    EXPECT_EQ(1, ConfigurationCalls());
    Audio_InvokeOnAudioConfigurationChanged(true);
    EXPECT_EQ(2, ConfigurationCalls());
    EXPECT_TRUE(AudioCheck("ConfigurationHandlers", "GetLastFlag").InvokeReturnBool());

    CallAudioCheck("ConfigurationHandlers", "ListenAndThrow");
    // The capture starts after ListenAndThrow, so only the reload's log is examined. Exactly one
    // entry must carry the handler's message.
    LogCapture log;
    m_Manager->ReloadFMOD();
    const std::vector<LogCapture::Entry>& entries = log.Entries();
    EXPECT_EQ(1, std::count_if(entries.begin(), entries.end(),
                     [](const LogCapture::Entry& entry) { return entry.message.find("the handler refuses") != std::string::npos; }));
}

TEST_F(AudioScriptCallsTest, UpdatesAndPlaysGoThroughTheInstalledRecord)
{
    // Configuration changes keep the real call; only update and play go through the counters.
    const AudioManagedCalls counting = {&Audio_InvokeOnAudioConfigurationChanged, &CountingUpdate, &CountingPlay};
    SetAudioManagedCalls(&counting);
    // The counters are static across tests, so the checks compare with the values read here, not
    // with zero.
    const int updates = s_UpdatesSeen;
    const int plays = s_PlaysSeen;
    LogCapture log;
    m_Manager->Update();
    EXPECT_EQ(updates + 1, s_UpdatesSeen);

    GameObject& gameObject = MakeAudioTestObject();
    AudioSource& source = AddIdleSource(gameObject);
    gameObject.Activate();
    // One play from script must raise exactly one play call through the installed record.
    source.PlayFromScript(0);
    EXPECT_EQ(plays + 1, s_PlaysSeen);
    EXPECT_EQ(0u, log.Entries().size()) << log.Entries().front().message;
}

TEST_F(AudioScriptCallsTest, ThePCMEntryPointsCallOnlyTheCallbacksThatAreSet)
{
    AudioClip* clip = NewObject<AudioClip>();
    // The script manager may predate the audio assembly here, so the
    // wrapper is made with the audio assembly's class directly.
    ScriptingClass* clipClass = ScriptingFindClass("MiruxEngine.AudioModule.dll", "MiruxEngine", "AudioClip");
    ASSERT_NE(nullptr, clipClass);
    // An existing wrapper is reused; a new one is made only when the clip has none.
    ScriptingObject* wrapper = ScriptingGetLiveWrapper(*clip);
    if (wrapper == nullptr)
        wrapper = ScriptingCreateWrapperForObject(clipClass, clip);
    ScriptingClass* klass = ScriptingClassFromName(s_AudioTableChecks, "MiruxTests.Audio", "ClipCallbackChecks");
    ScriptingArguments arguments;
    arguments.AddObject(wrapper);
    ScriptingObject* exception = nullptr;
    // The C# check drives both PCM entry points on the wrapper. An empty returned string and no
    // escaping exception mean it passed.
    ScriptingObject* answer = ScriptingInvokeMethod(ScriptingFindMethod(klass, "EntryPointsCallOnlyTheCallbacksThatAreSet", 1), nullptr, arguments, &exception);
    EXPECT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, answer);
    EXPECT_STREQ("", ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(answer)).c_str());
    DestroySingleObject(clip);
}
}

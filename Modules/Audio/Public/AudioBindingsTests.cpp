// The audio script functions, called through the script runtime on the
// audio module's own script classes: what registers, the pitch and delayed
// play warnings with the source's identifier, one-shots of missing clips,
// extension properties, the listener volume and lookup, and the low-pass
// cutoff.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

using AudioTest::AudioFixture;
using AudioTest::ResourceFile;

namespace
{
::testing::Environment* const s_BindingsEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager, EditorExtension, NamedObject, SampleClip, AudioClip,
        Mirux::Component, GameObject, Transform, Behaviour, AudioBehaviour, AudioSource, AudioListener, AudioFilter, AudioLowPassFilter,
        AudioMixer, AudioMixerGroup, AudioMixerSnapshot, MonoBehaviour, MonoManager, TextAsset, MonoScript>);

// Set once the audio module image has opened; while it is non-null StartScripts returns at once,
// so the runtime and manager are built only for the first test that gets this far.
ScriptingImage* s_AudioImage = nullptr;

// The runtime and a script manager over the engine and audio assemblies, once per process.
bool StartScripts()
{
    if (s_AudioImage != nullptr)
        return true;
    // A runtime that fails to start leaves the image null, so each later SetUp tries again and
    // fails its ASSERT.
    if (!AudioTest::StartScriptRuntime())
        return false;
    // The manager gets the engine, core and audio assemblies by name before
    // LoadAssembliesAndBuildTables runs.
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.AudioModule.dll");
    manager->LoadAssembliesAndBuildTables();
    // Call looks classes up only in this image, so the start counts as done only when it opened.
    s_AudioImage = ScriptingOpenAssemblyImage(MIRUX_MANAGED_DIR "/MiruxEngine.AudioModule.dll");
    return s_AudioImage != nullptr;
}

// Calls the script-side method `name` of MiruxEngine.`className` on `self`
// (null for a static one); the exception the call raised, or null.
ScriptingObject* Call(const char* className, const char* name, ScriptingObject* self, ScriptingArguments arguments, ScriptingObject** result = nullptr, const char* namespaceName = "MiruxEngine")
{
    // A missing class or method fails the test through the EXPECTs and returns null without
    // invoking anything or touching `result`.
    ScriptingClass* klass = ScriptingClassFromName(s_AudioImage, namespaceName, className);
    EXPECT_NE(nullptr, klass) << className;
    // The method is matched by name and argument count, so the arguments built by the caller
    // decide which overload runs.
    ScriptingMethod* method = klass != nullptr ? ScriptingFindMethod(klass, name, arguments.GetCount()) : nullptr;
    EXPECT_NE(nullptr, method) << className << "::" << name;
    if (method == nullptr)
        return nullptr;
    ScriptingObject* exception = nullptr;
    ScriptingObject* value = ScriptingInvokeMethod(method, self, arguments, &exception);
    // `result` receives the returned object, boxed for value types, only when the caller asks for
    // it.
    if (result != nullptr)
        *result = value;
    return exception;
}

ScriptingArguments NoArguments()
{
    return ScriptingArguments();
}

ScriptingArguments FloatArgument(float value)
{
    ScriptingArguments arguments;
    arguments.AddFloat(value);
    return arguments;
}

float UnboxFloat(ScriptingObject* boxed)
{
    // A null box gives NaN, which fails any EXPECT_FLOAT_EQ against a real value instead of
    // dereferencing null.
    return boxed != nullptr ? *static_cast<const float*>(ScriptingObjectUnbox(boxed)) : std::numeric_limits<float>::quiet_NaN();
}

// Counts captured messages that contain `text` and carry the given instance ID, so a test checks
// both the warning and the object it was logged for.
int Count(const LogCapture& log, const std::string& text, int instanceID)
{
    int count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.message.find(text) != std::string::npos && entry.instanceID == instanceID ? 1 : 0;
    return count;
}

class AudioBindingsTest : public AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        ASSERT_TRUE(StartScripts());
    }
    void TearDown() override
    {
        // Objects a test destroyed itself must already be cleared from m_Objects, or they would be
        // destroyed a second time here.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        AudioFixture::TearDown();
    }
    GameObject& MakeObject()
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        m_Objects.push_back(gameObject);
        // Every object gets a Transform before any audio component is added.
        AddComponentUnchecked(*gameObject, TypeOf<Transform>());
        return *gameObject;
    }
    AudioSource& MakeSource()
    {
        GameObject& gameObject = MakeObject();
        // Each source appends a new tone to the fixture's resource file and keeps its handle in
        // m_Tone for the clip built from it.
        m_Tone = m_File.Append(SoundTest::SineWav(440.0f, 48000, 48000, 0.5f));
        AudioSource& source = *static_cast<AudioSource*>(AddComponentUnchecked(gameObject, TypeOf<AudioSource>()));
        // Play on awake is turned off before Activate, so activation leaves playback to the test.
        source.SetPlayOnAwake(false);
        source.SetAudioClip(MakeClip(m_Tone, 48000, 1, 1.0f));
        gameObject.Activate();
        return source;
    }

    // The resource file the tones are appended to, opened under the name bindings for the
    // fixture's lifetime.
    ResourceFile m_File{"bindings"};
    StreamedResource m_Tone;
    std::vector<GameObject*> m_Objects;
};
}

TEST_F(AudioBindingsTest, EveryAudioNameButThePlayableOnesIsRegistered)
{
    // Every non-playable audio binding expected to be registered, across the MiruxEngine and
    // MiruxEngine.Audio namespaces.
    const char* const registered[] = {
        "MiruxEngine.AudioSettings::GetSpatializerPluginName", "MiruxEngine.AudioSettings::GetAmbisonicDecoderPluginName",
        "MiruxEngine.AudioExtensionManager::GetAudioListener",
        "MiruxEngine.AudioClip::get_length", "MiruxEngine.AudioClip::get_samples", "MiruxEngine.AudioClip::get_frequency",
        "MiruxEngine.AudioClip::LoadAudioData", "MiruxEngine.AudioClip::get_ambisonic", "MiruxEngine.AudioClip::get_loadState",
        "MiruxEngine.AudioListener::get_volume", "MiruxEngine.AudioListener::set_volume", "MiruxEngine.AudioListener::GetNumExtensionProperties",
        "MiruxEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", "MiruxEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName",
        "MiruxEngine.AudioListener::ReadExtensionPropertyValue", "MiruxEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties",
        "MiruxEngine.AudioSource::get_volume", "MiruxEngine.AudioSource::set_volume", "MiruxEngine.AudioSource::get_pitch",
        "MiruxEngine.AudioSource::set_pitch", "MiruxEngine.AudioSource::get_time", "MiruxEngine.AudioSource::set_time",
        "MiruxEngine.AudioSource::get_timeSamples", "MiruxEngine.AudioSource::set_timeSamples", "MiruxEngine.AudioSource::get_clip",
        "MiruxEngine.AudioSource::set_clip", "MiruxEngine.AudioSource::get_outputAudioMixerGroup",
        "MiruxEngine.AudioSource::set_outputAudioMixerGroup", "MiruxEngine.AudioSource::Play", "MiruxEngine.AudioSource::Stop",
        "MiruxEngine.AudioSource::INTERNAL_CALL_Pause", "MiruxEngine.AudioSource::INTERNAL_CALL_UnPause", "MiruxEngine.AudioSource::get_isPlaying",
        "MiruxEngine.AudioSource::PlayOneShotHelper", "MiruxEngine.AudioSource::get_loop", "MiruxEngine.AudioSource::set_loop",
        "MiruxEngine.AudioSource::get_playOnAwake", "MiruxEngine.AudioSource::set_playOnAwake", "MiruxEngine.AudioSource::set_panStereo",
        "MiruxEngine.AudioSource::get_spatializeInternal", "MiruxEngine.AudioSource::GetNumExtensionProperties",
        "MiruxEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", "MiruxEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName",
        "MiruxEngine.AudioSource::ReadExtensionPropertyValue", "MiruxEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties",
        "MiruxEngine.AudioLowPassFilter::get_cutoffFrequency", "MiruxEngine.AudioLowPassFilter::set_cutoffFrequency",
        "MiruxEngine.Audio.AudioMixer::FindMatchingGroups", "MiruxEngine.Audio.AudioMixer::SetFloat", "MiruxEngine.Audio.AudioMixer::GetFloat",
        "MiruxEngine.Audio.AudioMixerSnapshot::TransitionTo",
    };
    for (const char* name : registered)
        EXPECT_TRUE(ScriptingIsInternalCallRegistered(name)) << name;
    // The playable bindings, which must not be registered.
    const char* const waiting[] = {
        "MiruxEngine.Audio.AudioClipPlayable::INTERNAL_CALL_GetClipInternal",
        "MiruxEngine.Audio.AudioMixerPlayable::INTERNAL_CALL_CreateAudioMixerPlayableInternal",
        "MiruxEngine.Playables.AudioPlayableGraphExtensions::INTERNAL_CALL_InternalCreateAudioOutput",
        "MiruxEngine.Audio.AudioPlayableOutput::INTERNAL_CALL_InternalSetTarget",
    };
    for (const char* name : waiting)
        EXPECT_FALSE(ScriptingIsInternalCallRegistered(name)) << name;
}

TEST_F(AudioBindingsTest, PitchesThatAreNotFiniteAreRefusedWithTheSourcesIdentifier)
{
    AudioSource& source = MakeSource();
    // The script wrapper of the native source; every instance call below goes through it.
    ScriptingObject* wrapper = ScriptingWrapperFor(&source);
    ASSERT_NE(nullptr, wrapper);
    const struct
    {
        float pitch;
        const char* message;
    } refused[] = {
        {std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {-std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value from script ignored!"},
    };
    // A known pitch first, so each refusal can be seen to leave it at 1.5.
    source.SetPitch(1.5f);
    for (const auto& r : refused)
    {
        LogCapture log;
        // A refused pitch raises nothing in script; the call returns no exception.
        EXPECT_EQ(nullptr, Call("AudioSource", "set_pitch", wrapper, FloatArgument(r.pitch)));
        // Exactly one warning per refused value, tagged with the source's instance ID.
        EXPECT_EQ(1, Count(log, r.message, source.GetInstanceID())) << r.pitch;
        EXPECT_FLOAT_EQ(1.5f, source.GetPitch()) << r.pitch;
    }
    // A finite value reaches the source, whose own rules apply.
    EXPECT_EQ(nullptr, Call("AudioSource", "set_pitch", wrapper, FloatArgument(-0.5f)));
    ScriptingObject* pitch = nullptr;
    EXPECT_EQ(nullptr, Call("AudioSource", "get_pitch", wrapper, NoArguments(), &pitch));
    // The getter reports whatever the source stored for -0.5, which is only required to differ
    // from 1.5.
    EXPECT_FLOAT_EQ(source.GetPitch(), UnboxFloat(pitch));
    EXPECT_NE(1.5f, source.GetPitch());

    // Once the source is gone the check still comes first (identifier 0);
    // a finite value then raises.
    DestroyObjectImmediate(&source.GetGameObject());
    // The object is gone, so m_Objects is cleared to keep TearDown from destroying it again.
    m_Objects.clear();
    LogCapture log;
    // Even with the source gone the NaN check runs first, logs with instance ID 0 and raises
    // nothing.
    EXPECT_EQ(nullptr, Call("AudioSource", "set_pitch", wrapper, FloatArgument(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(1, Count(log, "Attempt to set pitch to NaN value from script ignored!", 0));
    // A finite pitch passes the check and then reaches a wrapper with no source behind it, which
    // raises.
    EXPECT_NE(nullptr, Call("AudioSource", "set_pitch", wrapper, FloatArgument(1.0f)));
}

TEST_F(AudioBindingsTest, ADelayedPlayWarnsAndOneShotsOfMissingClipsDoNothing)
{
    AudioSource& source = MakeSource();
    ScriptingObject* wrapper = ScriptingWrapperFor(&source);
    const char kDeprecated[] = "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";
    Frame();
    {
        LogCapture log;
        ScriptingArguments second;
        // The deprecated delay argument; the test expects it to schedule the start 48000 DSP
        // frames past the clock read below.
        second.AddInt64(44100);
        EXPECT_EQ(nullptr, Call("AudioSource", "Play", wrapper, second));
        EXPECT_EQ(1, Count(log, kDeprecated, source.GetInstanceID()));
        // One second (48000 frames here) after the next update.
        const uint64_t clock = m_Manager->GetDSPClock();
        Frame();
        EXPECT_EQ(clock + 48000u, source.GetScheduledStartClock());
    }
    {
        LogCapture log;
        ScriptingArguments now;
        now.AddInt64(0);
        // A zero delay plays at once and logs no deprecation warning.
        EXPECT_EQ(nullptr, Call("AudioSource", "Play", wrapper, now));
        EXPECT_EQ(0, Count(log, kDeprecated, source.GetInstanceID()));
        EXPECT_TRUE(source.IsPlaying());
    }
    ScriptingObject* playing = nullptr;
    EXPECT_EQ(nullptr, Call("AudioSource", "Stop", wrapper, NoArguments()));
    EXPECT_EQ(nullptr, Call("AudioSource", "get_isPlaying", wrapper, NoArguments(), &playing));
    ASSERT_NE(nullptr, playing);
    // The boxed bool is read as one byte; 0 means Stop took effect.
    EXPECT_EQ(0, *static_cast<const uint8_t*>(ScriptingObjectUnbox(playing)));

    // A null clip on a destroyed source: nothing happens, nothing is raised.
    DestroyObjectImmediate(&source.GetGameObject());
    m_Objects.clear();
    ScriptingArguments oneShot;
    // A null clip and a float of 1 on a destroyed source must neither log nor raise.
    oneShot.AddObject(nullptr);
    oneShot.AddFloat(1.0f);
    LogCapture log;
    EXPECT_EQ(nullptr, Call("AudioSource", "PlayOneShotHelper", wrapper, oneShot));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AudioBindingsTest, ExtensionPropertiesAreReadByIndexAndClearedByExtension)
{
    AudioSource& source = MakeSource();
    ScriptingObject* wrapper = ScriptingWrapperFor(&source);
    // Three properties, two under extension 11, so clearing by extension can be told from clearing
    // by index.
    source.GetExtensionProperties().Add({11, 1, 0.5f});
    source.GetExtensionProperties().Add({22, 2, 1.5f});
    source.GetExtensionProperties().Add({11, 3, 2.5f});

    ScriptingObject* count = nullptr;
    EXPECT_EQ(nullptr, Call("AudioSource", "GetNumExtensionProperties", wrapper, NoArguments(), &count));
    EXPECT_EQ(3, *static_cast<const int32_t*>(ScriptingObjectUnbox(count)));
    const struct
    {
        int32_t index;
        int32_t extension;
        int32_t property;
        float value;
    } reads[] = {{0, 11, 1, 0.5f}, {2, 11, 3, 2.5f}, {3, 0, 0, 0.0f}, {-1, 0, 0, 0.0f}};
    // Index 3 is one past the end and -1 is below it; both overwrite the -7 out values with 0 and
    // read a value of 0.
    for (const auto& r : reads)
    {
        int32_t extension = -7, property = -7;
        ScriptingArguments byName;
        byName.AddObject(wrapper);
        byName.AddInt(r.index);
        byName.AddOutArgument(&extension);
        // The INTERNAL_CALL methods are static and take the wrapper as their first argument, while
        // ReadExtensionPropertyValue is called on the wrapper itself.
        EXPECT_EQ(nullptr, Call("AudioSource", "INTERNAL_CALL_ReadExtensionName", nullptr, byName));
        ScriptingArguments byProperty;
        byProperty.AddObject(wrapper);
        byProperty.AddInt(r.index);
        byProperty.AddOutArgument(&property);
        EXPECT_EQ(nullptr, Call("AudioSource", "INTERNAL_CALL_ReadExtensionPropertyName", nullptr, byProperty));
        ScriptingArguments byValue;
        byValue.AddInt(r.index);
        ScriptingObject* value = nullptr;
        EXPECT_EQ(nullptr, Call("AudioSource", "ReadExtensionPropertyValue", wrapper, byValue, &value));
        EXPECT_EQ(r.extension, extension) << r.index;
        EXPECT_EQ(r.property, property) << r.index;
        EXPECT_FLOAT_EQ(r.value, UnboxFloat(value)) << r.index;
    }

    // Clearing extension 11 removes indices 0 and 2 and leaves the extension 22 entry as the only
    // one, now at index 0.
    int32_t cleared = 11;
    ScriptingArguments clear;
    clear.AddObject(wrapper);
    clear.AddOutArgument(&cleared);
    EXPECT_EQ(nullptr, Call("AudioSource", "INTERNAL_CALL_ClearExtensionProperties", nullptr, clear));
    ASSERT_EQ(1, source.GetExtensionProperties().GetCount());
    EXPECT_EQ(22, source.GetExtensionProperties().GetExtensionName(0));
}

TEST_F(AudioBindingsTest, TheListenerVolumeAndLookupAndTheLowPassCutoff)
{
    // A non-null sentinel, so the test sees the call overwrite it with null when no listener is
    // enabled.
    ScriptingObject* listener = reinterpret_cast<ScriptingObject*>(1);
    EXPECT_EQ(nullptr, Call("AudioExtensionManager", "GetAudioListener", nullptr, NoArguments(), &listener));
    EXPECT_EQ(nullptr, listener) << "no enabled listener";

    GameObject& gameObject = MakeObject();
    AudioListener& native = *static_cast<AudioListener*>(AddComponentUnchecked(gameObject, TypeOf<AudioListener>()));
    AudioLowPassFilter& filter = *static_cast<AudioLowPassFilter*>(AddComponentUnchecked(gameObject, TypeOf<AudioLowPassFilter>()));
    gameObject.Activate();
    // Activation may not have linked the listener to the manager; it is added by hand so the
    // lookup can find it.
    if (!native.GetManagerLink().IsLinked())
        native.AddToManager();
    EXPECT_EQ(nullptr, Call("AudioExtensionManager", "GetAudioListener", nullptr, NoArguments(), &listener));
    // The returned wrapper caches a pointer to the native listener itself.
    EXPECT_EQ(&native, ScriptingWrapperGetCachedPtr(listener));

    EXPECT_EQ(nullptr, Call("AudioListener", "set_volume", nullptr, FloatArgument(0.5f)));
    // set_volume changes the manager's current volume while the stored m_Volume setting stays at
    // 1.
    EXPECT_FLOAT_EQ(0.5f, m_Manager->GetVolume());
    EXPECT_FLOAT_EQ(1.0f, m_Manager->m_Volume) << "the setting stays";
    ScriptingObject* volume = nullptr;
    EXPECT_EQ(nullptr, Call("AudioListener", "get_volume", nullptr, NoArguments(), &volume));
    EXPECT_FLOAT_EQ(0.5f, UnboxFloat(volume));

    ScriptingObject* wrapper = ScriptingWrapperFor(&filter);
    EXPECT_EQ(nullptr, Call("AudioLowPassFilter", "set_cutoffFrequency", wrapper, FloatArgument(5000.0f)));
    // The cutoff is stored as the first key of the filter's curve rather than in hertz; the getter
    // converts it back to within 0.01 Hz of 5000.
    EXPECT_NEAR(0.22692f, filter.GetCurve().GetKey(0).value, 1e-5f);
    ScriptingObject* cutoff = nullptr;
    EXPECT_EQ(nullptr, Call("AudioLowPassFilter", "get_cutoffFrequency", wrapper, NoArguments(), &cutoff));
    EXPECT_NEAR(5000.0f, UnboxFloat(cutoff), 0.01f);

    ScriptingObject* name = nullptr;
    // The static settings call hands back a script string equal to the manager's spatializer
    // plugin name.
    EXPECT_EQ(nullptr, Call("AudioSettings", "GetSpatializerPluginName", nullptr, NoArguments(), &name));
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ(m_Manager->GetSpatializerPluginName().c_str(), ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(name)).c_str());
}

// Without constant data a mixer has no runtime: its parameters answer false
// and it has no groups. A snapshot whose mixer is gone transitions nowhere
// (an unchecked null before) and raises nothing.
TEST_F(AudioBindingsTest, MixersWithoutDataAndSnapshotsWithoutAMixerAnswerQuietly)
{
    AudioMixer* mixer = NewObject<AudioMixer>();
    mixer->Reset();
    ScriptingObject* mixerWrapper = ScriptingWrapperFor(mixer);
    ASSERT_NE(nullptr, mixerWrapper);
    ScriptingArguments set;
    set.AddString("Volume");
    set.AddFloat(-6.0f);
    ScriptingObject* answer = nullptr;
    // The mixer classes live in the MiruxEngine.Audio namespace; SetFloat answers a boxed false
    // rather than raising.
    EXPECT_EQ(nullptr, Call("AudioMixer", "SetFloat", mixerWrapper, set, &answer, "MiruxEngine.Audio"));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(0, *static_cast<const uint8_t*>(ScriptingObjectUnbox(answer)));
    float value = 7.0f;
    ScriptingArguments get;
    get.AddString("Volume");
    // GetFloat also answers false; its out value is not checked.
    get.AddOutArgument(&value);
    EXPECT_EQ(nullptr, Call("AudioMixer", "GetFloat", mixerWrapper, get, &answer, "MiruxEngine.Audio"));
    EXPECT_EQ(0, *static_cast<const uint8_t*>(ScriptingObjectUnbox(answer)));
    ScriptingArguments path;
    path.AddString("Music");
    ScriptingObject* groups = nullptr;
    EXPECT_EQ(nullptr, Call("AudioMixer", "FindMatchingGroups", mixerWrapper, path, &groups, "MiruxEngine.Audio"));
    ASSERT_NE(nullptr, groups);
    // The group search returns an empty array, not null.
    EXPECT_EQ(0u, ScriptingArrayLength(reinterpret_cast<ScriptingArray*>(groups)));

    AudioMixerSnapshot* snapshot = NewObject<AudioMixerSnapshot>();
    snapshot->Reset();
    // The snapshot is pointed at the mixer directly, and the mixer is destroyed before the
    // transition.
    snapshot->m_AudioMixer = mixer;
    ScriptingObject* snapshotWrapper = ScriptingWrapperFor(snapshot);
    DestroySingleObject(mixer);
    EXPECT_EQ(nullptr, Call("AudioMixerSnapshot", "TransitionTo", snapshotWrapper, FloatArgument(1.0f), nullptr, "MiruxEngine.Audio"));
    DestroySingleObject(snapshot);
    // Once the snapshot itself is destroyed its wrapper has no native object, and the same call
    // raises.
    EXPECT_NE(nullptr, Call("AudioMixerSnapshot", "TransitionTo", snapshotWrapper, FloatArgument(1.0f), nullptr, "MiruxEngine.Audio"))
        << "a destroyed snapshot raises";
}

// Script filters: a script component's "OnAudioFilterRead" as a kit effect,
// made through the audio module, bypassed with its behaviour, fed blocks
// under the filter lock (from the kit's mixer thread on a real-time output),
// and refusing blocks whose channel count would write past the output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/ScriptCallbackBuffers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Components/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

using namespace SoundSystem;
using AudioTest::AudioObjectFixture;
using AudioTest::ResourceFile;

namespace
{
::testing::Environment* const s_CustomFilterEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager, EditorExtension, NamedObject, SampleClip, AudioClip,
        Mirux::Component, GameObject, Transform, Behaviour, AudioBehaviour, AudioSource, AudioListener, AudioFilter, AudioLowPassFilter,
        MonoBehaviour, MonoManager, TextAsset, MonoScript>);

ScriptingImage* s_ChecksImage = nullptr;

// The runtime and a script manager over the engine assemblies and the
// filter scripts, once per process.
bool StartFilterScripts()
{
    if (s_ChecksImage != nullptr)
        return true;
    if (!AudioTest::StartScriptRuntime())
        return false;
    MonoManager* manager = NewObject<MonoManager>();
    manager->m_AssemblyNames.push_back("MiruxEngine.dll");
    manager->m_AssemblyNames.push_back("MiruxEngine.CoreModule.dll");
    manager->LoadAssembliesAndBuildTables();
    s_ChecksImage = ScriptingOpenAssemblyImage(MIRUX_AUDIO_CHECKS_DIR "/MiruxTests.Audio.dll");
    if (s_ChecksImage == nullptr)
        return false;
    manager->m_AssemblyNames.push_back("MiruxTests.Audio.dll");
    manager->m_Images.push_back(s_ChecksImage);
    return true;
}

ScriptingClass* FilterScript(const char* name)
{
    return ScriptingClassFromName(s_ChecksImage, "MiruxTests.Audio", name);
}

int32_t StaticInt(const char* method)
{
    ScriptingInvocation invocation(ScriptingFindMethod(FilterScript("HalvingFilter"), method, 0));
    return invocation.InvokeReturnInt();
}

// The filter script's record of its last call ("Calls", "LastLength", ...).
int32_t HalvingField(const char* name)
{
    return StaticInt((std::string("Get") + name).c_str());
}

class CustomFilterTest : public AudioObjectFixture
{
protected:
    void SetUp() override
    {
        AudioObjectFixture::SetUp();
        ASSERT_TRUE(StartFilterScripts());
        m_Previous = GetIAudio();
        SetIAudio(&m_Module);
        ScriptingInvocation(ScriptingFindMethod(FilterScript("HalvingFilter"), "Clear", 0)).Invoke();
    }
    void TearDown() override
    {
        DestroyObjects();
        SetIAudio(m_Previous);
        AudioObjectFixture::TearDown();
    }
    // An active game object with `script` attached; a source playing a tone
    // is added first when asked.
    MonoBehaviour& MakeScripted(const char* script, AudioSource** source = nullptr)
    {
        GameObject& gameObject = MakeAudioTestObject();
        if (source != nullptr)
        {
            m_Tone = m_File.Append(SoundTest::SineWav(440.0f, 48000, 96000, 0.5f));
            *source = &AddIdleSource(gameObject);
            (*source)->SetAudioClip(MakeClip(m_Tone, 48000, 1, 2.0f));
        }
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(AddComponentUnchecked(gameObject, TypeOf<MonoBehaviour>()));
        behaviour.SetScriptClass(FilterScript(script), nullptr);
        gameObject.Activate();
        return behaviour;
    }
    static bool Bypassed(DSP* dsp)
    {
        bool bypass = false;
        dsp->getBypass(&bypass);
        return bypass;
    }

    AudioModule m_Module;
    IAudio* m_Previous = nullptr;
    ResourceFile m_File{"customfilter"};
    StreamedResource m_Tone;
};
}

TEST_F(CustomFilterTest, TheEffectFollowsItsBehavioursEnabledStateAndGoesWithIt)
{
    MonoBehaviour& behaviour = MakeScripted("HalvingFilter");
    AudioCustomFilter* filter = behaviour.GetAudioCustomFilter();
    ASSERT_NE(nullptr, filter);
    DSP* dsp = behaviour.GetAudioScriptFilterDSP();
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(dsp, m_Module.GetFilterDSP(filter));
    void* userData = nullptr;
    dsp->getUserData(&userData);
    EXPECT_EQ(filter, userData);
    EXPECT_FALSE(Bypassed(dsp));
    behaviour.SetEnabled(false);
    EXPECT_TRUE(Bypassed(dsp));
    behaviour.SetEnabled(true);
    EXPECT_FALSE(Bypassed(dsp));

    // A script without the method gets no filter.
    MonoBehaviour& plain = MakeScripted("PlainScript");
    EXPECT_EQ(nullptr, plain.GetOrCreateAudioScriptFilter());
    EXPECT_EQ(nullptr, plain.GetAudioCustomFilter());
    MonoBehaviour& inactive = *static_cast<MonoBehaviour*>(AddComponentUnchecked(MakeAudioTestObject(), TypeOf<MonoBehaviour>()));
    inactive.SetScriptClass(FilterScript("HalvingFilter"), nullptr);
    EXPECT_EQ(nullptr, inactive.GetOrCreateAudioScriptFilter()) << "an inactive game object makes no filter";

    DestroyObjectImmediate(&behaviour);
    EXPECT_EQ(kResultInvalidHandle, dsp->getBypass(nullptr)) << "clean-up released the effect";
}

TEST_F(CustomFilterTest, ABlockGoesThroughTheScriptAndBadBlocksAreLeftAlone)
{
    MonoBehaviour& behaviour = MakeScripted("HalvingFilter");
    DSP* dsp = behaviour.GetAudioScriptFilterDSP();
    ASSERT_NE(nullptr, dsp);
    DSPState state = {dsp, nullptr};
    const unsigned int frames = 512;
    std::vector<float> in(frames * 2), out(frames * 2 + 4, 9.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i) * 0.001f;

    EXPECT_EQ(kResultOK, AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), frames, 2, 2));
    EXPECT_EQ(1, HalvingField("Calls"));
    EXPECT_EQ(1024, HalvingField("LastLength"));
    EXPECT_EQ(2, HalvingField("LastChannels"));
    EXPECT_FLOAT_EQ(in[1023] * 0.5f, out[1023]);
    EXPECT_FLOAT_EQ(in[7] * 0.5f, out[7]);
    EXPECT_EQ(9.0f, out[1024]) << "nothing past the block";
    EXPECT_FALSE(behaviour.GetAudioCustomFilter()->IsInCallback());

    // More channels than the output holds, none, or more than the kit mixes.
    const struct
    {
        int inChannels;
        int outChannels;
    } refused[] = {{3, 2}, {0, 2}, {9, 9}, {-1, 2}};
    for (const auto& r : refused)
    {
        std::fill(out.begin(), out.end(), 9.0f);
        std::vector<float> big(frames * 9, 1.0f);
        EXPECT_NE(kResultOK, AudioCustomFilter::ReadCallback(&state, big.data(), out.data(), frames, r.inChannels, r.outChannels)) << r.inChannels;
        EXPECT_EQ(9.0f, out[0]) << r.inChannels;
    }
    EXPECT_EQ(1, HalvingField("Calls"));

    // A disabled behaviour leaves the output as the kit gave it.
    behaviour.SetEnabled(false);
    std::fill(out.begin(), out.end(), 9.0f);
    EXPECT_EQ(kResultOK, AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), frames, 2, 2));
    EXPECT_EQ(9.0f, out[5]);
    EXPECT_EQ(1, HalvingField("Calls"));

    // A script that throws: logged against the behaviour, the block kept.
    MonoBehaviour& throwing = MakeScripted("ThrowingFilter");
    DSPState throwingState = {throwing.GetAudioScriptFilterDSP(), nullptr};
    ASSERT_NE(nullptr, throwingState.instance);
    std::fill(out.begin(), out.end(), 9.0f);
    LogCapture log;
    EXPECT_EQ(kResultOK, AudioCustomFilter::ReadCallback(&throwingState, in.data(), out.data(), frames, 2, 2));
    EXPECT_EQ(9.0f, out[3]);
    bool logged = false;
    for (const LogCapture::Entry& entry : log.Entries())
        logged = logged || (entry.message.find("filter failed") != std::string::npos && entry.instanceID == throwing.GetInstanceID());
    EXPECT_TRUE(logged);
}

TEST_F(CustomFilterTest, OnARealTimeOutputTheScriptRunsOnTheMixerThread)
{
    StopAudio();
    StartAudio("none");
    AudioSource* source = nullptr;
    MonoBehaviour& behaviour = MakeScripted("HalvingFilter", &source);
    source->Play(0.0);
    Frame();
    DSP* dsp = behaviour.GetAudioScriptFilterDSP();
    ASSERT_NE(nullptr, dsp);
    DSP* head = nullptr;
    source->GetWetGroup()->getDSPHead(&head);
    EXPECT_EQ(dsp, head) << "the source's wet group carries the script filter";
    EXPECT_EQ(source, behaviour.GetAudioCustomFilter()->GetPlayingSource());
    for (int i = 0; i < 400 && HalvingField("Calls") < 3; ++i)
    {
        Frame();
        usleep(5000);
    }
    EXPECT_GE(HalvingField("Calls"), 3);
    EXPECT_NE(0, HalvingField("LastThread"));
    EXPECT_NE(StaticInt("CurrentThread"), HalvingField("LastThread"));
    EXPECT_GT(HalvingField("LastChannels"), 0);

    // A listener on the same object leaves the effect with the source.
    AudioListener& listener = *static_cast<AudioListener*>(AddComponentUnchecked(source->GetGameObject(), TypeOf<AudioListener>()));
    listener.ApplyFilters();
    source->GetWetGroup()->getDSPHead(&head);
    EXPECT_EQ(dsp, head);
    EXPECT_EQ(nullptr, behaviour.GetAudioCustomFilter()->GetPlayingListener());
}

// The source's chain releases the effect when the source is disabled; the
// one made for its next play belongs to an enabled behaviour and must not
// come back bypassed (it did, and stayed silent until the behaviour was
// switched off and on).
TEST_F(CustomFilterTest, AnEffectMadeAgainForARunningBehaviourIsNotBypassed)
{
    AudioSource* source = nullptr;
    MonoBehaviour& behaviour = MakeScripted("HalvingFilter", &source);
    source->Play(0.0);
    ASSERT_NE(nullptr, behaviour.GetAudioScriptFilterDSP());
    source->SetEnabled(false);
    EXPECT_EQ(nullptr, behaviour.GetAudioScriptFilterDSP());
    source->SetEnabled(true);
    source->Play(0.0);
    DSP* dsp = behaviour.GetAudioScriptFilterDSP();
    ASSERT_NE(nullptr, dsp);
    EXPECT_FALSE(Bypassed(dsp));
}

TEST_F(CustomFilterTest, ARebuiltKitSystemGivesTheEffectItsBypassBack)
{
    MonoBehaviour& enabled = MakeScripted("HalvingFilter");
    MonoBehaviour& disabled = MakeScripted("HalvingFilter");
    disabled.SetEnabled(false);
    ASSERT_NE(nullptr, enabled.GetAudioScriptFilterDSP());
    ASSERT_TRUE(Bypassed(disabled.GetAudioScriptFilterDSP()));
    m_Manager->ReloadFMOD();
    ASSERT_NE(nullptr, enabled.GetAudioScriptFilterDSP());
    ASSERT_NE(nullptr, disabled.GetAudioScriptFilterDSP());
    EXPECT_FALSE(Bypassed(enabled.GetAudioScriptFilterDSP()));
    EXPECT_TRUE(Bypassed(disabled.GetAudioScriptFilterDSP()));
}

// Without a clip, a source plays its first script filter as a voice: the
// filter's block is all there is, so the written output is the script's sine.
TEST_F(CustomFilterTest, ASourceWithoutAClipPlaysItsScriptFilterAsAVoice)
{
    StopAudio();
    const std::string path = std::string(::testing::TempDir()) + "mirux-scriptvoice-" + std::to_string(getpid()) + ".wav";
    StartAudio("wav:" + path);
    GameObject& gameObject = MakeAudioTestObject();
    AudioSource& source = AddIdleSource(gameObject);
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(AddComponentUnchecked(gameObject, TypeOf<MonoBehaviour>()));
    behaviour.SetScriptClass(FilterScript("SineFilter"), nullptr);
    gameObject.Activate();

    LogCapture playLog;
    source.Play(0.0);
    Frame();
    for (const LogCapture::Entry& entry : playLog.Entries())
        ADD_FAILURE() << entry.message;
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(&source, behaviour.GetAudioCustomFilter()->GetPlayingSource());
    DSP* head = nullptr;
    source.GetWetGroup()->getDSPHead(&head);
    EXPECT_NE(behaviour.GetAudioScriptFilterDSP(), head) << "the voice's own effect is not also a link of the chain";
    for (int i = 0; i < 40; ++i)
        Frame();
    source.Stop(true);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(nullptr, behaviour.GetAudioCustomFilter()->GetPlayingSource()) << "stop hands the filter back";
    int channels = 0;
    const std::vector<float> written = StopAndReadWriterOutput(path, channels);
    ASSERT_GT(channels, 0);
    std::vector<float> left = FirstChannelFromFirstSound(written, channels);
    ASSERT_GT(left.size(), 8000u) << "the filter's voice was mixed";
    left.resize(8000);
    // A sine of amplitude 0.25 has an RMS of 0.25 / sqrt(2); the centred
    // voice gives each side its equal-power share, 1 / sqrt(2). It crosses
    // zero twice a cycle.
    EXPECT_NEAR(0.125, SoundTest::Rms(left), 0.125 * 0.01);
    int crossings = 0;
    for (size_t i = 1; i < left.size(); ++i)
        crossings += (left[i - 1] < 0.0f) != (left[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR(2.0 * 10.0 * 8.0, crossings, 2.0);
}

TEST_F(CustomFilterTest, WithoutAClipOnlyAFirstScriptFilterTheListenerDoesNotHoldPlays)
{
    // No effect at all: play ends silently.
    GameObject& bare = MakeAudioTestObject();
    AudioSource& silent = AddIdleSource(bare);
    bare.Activate();
    {
        LogCapture log;
        silent.Play(0.0);
        EXPECT_FALSE(silent.IsPlaying());
        EXPECT_TRUE(log.Entries().empty());
    }

    // A built-in filter before the script's: only custom filters play.
    {
        AddComponentUnchecked(bare, TypeOf<AudioLowPassFilter>());
        MonoBehaviour& script = *static_cast<MonoBehaviour*>(AddComponentUnchecked(bare, TypeOf<MonoBehaviour>()));
        script.SetScriptClass(FilterScript("SineFilter"), nullptr);
        LogCapture log;
        silent.Play(0.0);
        EXPECT_FALSE(silent.IsPlaying());
        EXPECT_LE(1, AudioTest::Count(log, "Only custom filters can be played."));
    }

    // The listener took the filter first: it keeps it, with a warning.
    MonoBehaviour& behaviour = MakeScripted("SineFilter");
    GameObject& gameObject = behaviour.GetGameObject();
    AudioListener& listener = *static_cast<AudioListener*>(AddComponentUnchecked(gameObject, TypeOf<AudioListener>()));
    AudioSource& source = AddIdleSource(gameObject);
    // As if the source had come after the listener's chain took the filter.
    behaviour.GetAudioCustomFilter()->SetPlayingSource(nullptr);
    behaviour.GetAudioCustomFilter()->SetPlayingListener(&listener);
    LogCapture log;
    source.Play(0.0);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(&listener, behaviour.GetAudioCustomFilter()->GetPlayingListener());
    EXPECT_LE(1, AudioTest::Count(log, "it was attached to the AudioListener first"));
}

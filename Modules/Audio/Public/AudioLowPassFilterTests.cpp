// Built-in filters: the low-pass filter's cutoff and resonance rules, its
// version-2 curve rescale, its kit effect's life (bypassed when disabled,
// never taken out of the chain), the distance rule a source applies, the
// listener's chain, and a tone through it into the WAV writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"

using namespace SoundSystem;
using AudioTest::AudioObjectFixture;
using AudioTest::ResourceFile;

namespace
{
::testing::Environment* const s_LowPassEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager, EditorExtension, NamedObject, SampleClip, AudioClip,
        Mirux::Component, GameObject, Transform, Behaviour, AudioBehaviour, AudioSource, AudioListener, AudioFilter, AudioLowPassFilter>);

// Starts as NaN, so a read that fails shows up as NaN rather than a plausible value.
float Parameter(DSP* dsp, int index)
{
    float value = std::numeric_limits<float>::quiet_NaN();
    dsp->getParameter(index, &value, nullptr, 0);
    return value;
}

class LowPassTest : public AudioObjectFixture
{
protected:
    // An inactive game object at the position with a transform; `withSource`
    // adds a source playing a tone of `frequency` Hz.
    GameObject& MakeObject(const Vector3f& position)
    {
        GameObject& gameObject = MakeAudioTestObject();
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        return gameObject;
    }
    AudioSource& AddSource(GameObject& gameObject, float frequency)
    {
        // 96000 samples at 48000 Hz make a two-second tone, matching the 2.0 s clip built from it
        // below.
        m_Tone = m_File.Append(SoundTest::SineWav(frequency, 48000, 96000, 0.5f));
        AudioSource& source = AddIdleSource(gameObject);
        source.SetAudioClip(MakeClip(m_Tone, 48000, 1, 2.0f));
        return source;
    }
    static AudioLowPassFilter& AddLowPass(GameObject& gameObject)
    {
        // Adds the component directly, without the checks a normal add runs.
        return *static_cast<AudioLowPassFilter*>(AddComponentUnchecked(gameObject, TypeOf<AudioLowPassFilter>()));
    }
    AudioListener& MakeListener(const Vector3f& position)
    {
        GameObject& gameObject = MakeObject(position);
        AudioListener& listener = *static_cast<AudioListener*>(AddComponentUnchecked(gameObject, TypeOf<AudioListener>()));
        // Activation comes after the component is added, so the listener's enable path runs with
        // the listener already present.
        gameObject.Activate();
        return listener;
    }
    // The RMS of `frames` written frames of the left channel from the first sound on.
    double PlayThroughWriter(bool filterEnabled, float cutoff, size_t frames)
    {
        StopAudio();
        // The process ID keeps the WAV path apart from other runs that share the temp directory.
        const std::string path = std::string(::testing::TempDir()) + "mirux-lowpass-" + std::to_string(getpid()) + ".wav";
        StartAudio("wav:" + path);
        GameObject& gameObject = MakeObject(Vector3f::zero);
        AudioSource& source = AddSource(gameObject, 10000.0f);
        AudioLowPassFilter& filter = AddLowPass(gameObject);
        filter.SetCutoffFrequency(cutoff);
        gameObject.Activate();
        // Enabled state is set after activation; a disabled filter is bypassed but stays in the
        // chain, so both runs pass through the same route.
        filter.SetEnabled(filterEnabled);
        source.Play(0.0);
        // Forty frames let the kit write enough output to cover the measured window.
        for (int i = 0; i < 40; ++i)
            Frame();
        int channels = 0;
        const std::vector<float> written = StopAndReadWriterOutput(path, channels);
        std::vector<float> left = FirstChannelFromFirstSound(written, channels);
        // Past the filter's settling, inside the tone.
        if (left.size() < frames + 1024)
            return -1.0;
        // The first 1024 samples are skipped so the filter's start-up transient does not count.
        left.erase(left.begin(), left.begin() + 1024);
        left.resize(frames);
        return SoundTest::Rms(left);
    }

    ResourceFile m_File{"lowpass"};
    StreamedResource m_Tone;
};
}

TEST(AudioLowPassFilterLevels, CutoffsMapToLevelsAndBack)
{
    const struct
    {
        float hertz;
        float level;
        float readBack;
    } cases[] = {
        {5000.0f, 4990.0f / 21990.0f, 5000.0f},
        {10.0f, 0.0f, 10.0f},
        {5.0f, 0.0f, 10.0f},
        {22000.0f, 1.0f, 22000.0f},
        {30000.0f, 1.0f, 22000.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        const float level = LowPassLevelFromCutoff(c.hertz);
        EXPECT_NEAR(c.level, level, 1e-6f) << c.hertz;
        EXPECT_NEAR(c.readBack, LowPassCutoffFromLevel(level), 0.01f) << c.hertz;
    }
    // 4990 / 21990 ≈ 0.22692, the level stored when the cutoff is set to 5000 Hz.
    EXPECT_NEAR(0.22692f, LowPassLevelFromCutoff(5000.0f), 1e-5f);
    // A curve's key above 1 or below 0, or not a number, stays inside the kit's range.
    EXPECT_FLOAT_EQ(22000.0f, LowPassCutoffFromLevel(1.5f));
    EXPECT_FLOAT_EQ(10.0f, LowPassCutoffFromLevel(-0.2f));
    EXPECT_FLOAT_EQ(10.0f, LowPassCutoffFromLevel(std::numeric_limits<float>::quiet_NaN()));
}

TEST_F(LowPassTest, ResetConsistencyAndTheSetterShapeTheCurve)
{
    AudioLowPassFilter& filter = AddLowPass(MakeObject(Vector3f::zero));
    // Adding the component resets it, which leaves one default key: 10 + 0.22727273 * 21990 ≈
    // 5007.7 Hz.
    ASSERT_EQ(1, filter.GetCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(0.22727273f, filter.GetCurve().GetKey(0).value);
    EXPECT_FLOAT_EQ(1.0f, filter.m_LowpassResonanceQ);
    EXPECT_NEAR(5007.7f, filter.GetCutoffFrequency(), 0.1f);

    const struct
    {
        float q;
        float kept;
    } resonances[] = {{0.5f, 1.0f}, {12.0f, 10.0f}, {4.0f, 4.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const auto& r : resonances)
    {
        filter.m_LowpassResonanceQ = r.q;
        filter.CheckConsistency();
        EXPECT_FLOAT_EQ(r.kept, filter.m_LowpassResonanceQ) << r.q;
    }

    // The extra key shows that the setter replaces the whole curve with one key at time 0.
    filter.GetCurve().AddKey(Keyframe(1.0f, 0.9f));
    filter.SetCutoffFrequency(5000.0f);
    ASSERT_EQ(1, filter.GetCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(0.0f, filter.GetCurve().GetKey(0).time);
    EXPECT_NEAR(0.22692f, filter.GetCurve().GetKey(0).value, 1e-5f);
    EXPECT_NEAR(5000.0f, filter.GetCutoffFrequency(), 0.01f);

    // A curve emptied by a script gets its default key back at the check.
    filter.GetCurve().Assign(nullptr, nullptr);
    filter.CheckConsistency();
    ASSERT_EQ(1, filter.GetCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(0.22727273f, filter.GetCurve().GetKey(0).value);
}

TEST_F(LowPassTest, VersionTwoCurvesAreRescaledByTheSourcesMaximumDistanceAtAwake)
{
    // Writes the filter (a curve over world distance) tagged with `version`
    // and reads it back into itself, then awakes it.
    auto roundTrip = [](AudioLowPassFilter& filter, int16_t version) {
        filter.GetCurve().Assign(nullptr, nullptr);
        filter.GetCurve().AddKey(Keyframe(0.0f, 1.0f, 0.0f, -0.002f));
        filter.GetCurve().AddKey(Keyframe(500.0f, 0.0f, -0.002f, 0.0f));
        filter.m_LowpassResonanceQ = 3.0f;
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(filter, tree, 0);
        EXPECT_STREQ("AudioLowPassFilter", tree.Root().Type());
        // Overwriting the root version in the tree makes the reader see data of that version.
        tree.Nodes()[0].m_Version = version;
        dynamic_array<uint8_t> bytes(kMemSerialization);
        WriteObjectToMemory(filter, bytes, 0);
        // A reset between writing and reading makes every checked value come from the bytes.
        filter.Reset();
        MemoryCacheReader memory(bytes);
        SafeTypeTreeReader reader;
        reader.BeginReadObject(kNoTransferInstructionFlags, filter.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
        filter.VirtualTransfer(reader);
        reader.EndReadObject();
        filter.AwakeFromLoad(kDefaultAwakeFromLoad);
    };

    GameObject& withSource = MakeObject(Vector3f::zero);
    // The source's maximum distance of 500 is the divisor the awake uses.
    AddSource(withSource, 440.0f).m_MaxDistance = 500.0f;
    AudioLowPassFilter& rescaled = AddLowPass(withSource);
    roundTrip(rescaled, 2);
    EXPECT_FLOAT_EQ(3.0f, rescaled.m_LowpassResonanceQ);
    ASSERT_EQ(2, rescaled.GetCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(1.0f, rescaled.GetCurve().GetKey(1).time);
    EXPECT_FLOAT_EQ(-1.0f, rescaled.GetCurve().GetKey(1).inSlope);
    EXPECT_FLOAT_EQ(-1.0f, rescaled.GetCurve().GetKey(0).outSlope);
    EXPECT_FALSE(rescaled.NeedsCurveRescale());
    // A second awake leaves the rescaled curve alone.
    rescaled.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(1.0f, rescaled.GetCurve().GetKey(1).time);

    AudioLowPassFilter& alone = AddLowPass(MakeObject(Vector3f::zero));
    // With no source on the object, the rescale has no divisor, so the curve keeps its
    // world-distance times.
    roundTrip(alone, 2);
    ASSERT_EQ(2, alone.GetCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(500.0f, alone.GetCurve().GetKey(1).time) << "without a source the curve stays as read";

    GameObject& current = MakeObject(Vector3f::zero);
    AddSource(current, 440.0f).m_MaxDistance = 500.0f;
    AudioLowPassFilter& unchanged = AddLowPass(current);
    // Version 3 data never raises the flag, so its curve is left unscaled even though a source is
    // present.
    roundTrip(unchanged, 3);
    ASSERT_EQ(2, unchanged.GetCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(500.0f, unchanged.GetCurve().GetKey(1).time) << "current data is read as written";
}

TEST_F(LowPassTest, TheEffectIsMadeOnEnableAndBypassedNotRemovedWhenDisabled)
{
    GameObject& gameObject = MakeObject(Vector3f::zero);
    AudioSource& source = AddSource(gameObject, 440.0f);
    AudioLowPassFilter& filter = AddLowPass(gameObject);
    filter.m_LowpassResonanceQ = 2.5f;
    EXPECT_EQ(nullptr, filter.GetDSP()) << "no effect before the filter is enabled in an active object";
    gameObject.Activate();
    DSP* dsp = filter.GetDSP();
    ASSERT_NE(nullptr, dsp);
    DSPType type = kDSPTypeUnknown;
    dsp->getType(&type);
    EXPECT_EQ(kDSPTypeLowPass, type);
    // Parameter 1 is the resonance, pushed to the effect when the filter is enabled.
    EXPECT_FLOAT_EQ(2.5f, Parameter(dsp, 1)) << "the resonance is pushed when the filter is enabled";
    bool bypass = true;
    dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);

    source.Play(0.0);
    DSP* head = nullptr;
    source.GetWetGroup()->getDSPHead(&head);
    EXPECT_EQ(dsp, head) << "the source's wet group carries the filter";

    filter.SetEnabled(false);
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    source.GetWetGroup()->getDSPHead(&head);
    EXPECT_EQ(dsp, head) << "a disabled filter stays in the chain";
    filter.SetEnabled(true);
    dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);

    // BypassEffects switches every built-in filter off.
    source.m_BypassEffects = true;
    // SetEffectsActive reads m_BypassEffects, so the field is set before each call.
    source.SetEffectsActive(true);
    bool active = true;
    dsp->getActive(&active);
    EXPECT_FALSE(active);
    source.m_BypassEffects = false;
    source.SetEffectsActive(true);
    dsp->getActive(&active);
    EXPECT_TRUE(active);

    // Disabling the source releases its effects; the filter makes a new one on request.
    source.SetEnabled(false);
    EXPECT_EQ(nullptr, filter.GetDSP());
    EXPECT_NE(nullptr, filter.GetOrCreateDSP());
}

TEST_F(LowPassTest, ASourceAppliesTheCurveByDistanceEachUpdate)
{
    // The listener sits at the origin and the source at 25 with a maximum distance of 50, so the
    // curve is read at 0.5. The linear 0-to-1 curve gives level 0.5, which is 11005 Hz.
    MakeListener(Vector3f::zero);
    GameObject& gameObject = MakeObject(Vector3f(0.0f, 0.0f, 25.0f));
    AudioSource& source = AddSource(gameObject, 440.0f);
    source.m_MaxDistance = 50.0f;
    AudioLowPassFilter& filter = AddLowPass(gameObject);
    filter.GetCurve().Assign(nullptr, nullptr);
    filter.GetCurve().AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    filter.GetCurve().AddKey(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
    gameObject.Activate();
    source.Play(0.0);
    Frame();
    ASSERT_NE(nullptr, filter.GetDSP());
    EXPECT_NEAR(0.5f * 21990.0f + 10.0f, Parameter(filter.GetDSP(), 0), 1.0f);

    // One key: its value whatever the distance.
    filter.SetCutoffFrequency(2000.0f);
    // After the move the ratio is 0.8, yet the single key still gives 2000 Hz.
    gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 40.0f));
    Frame();
    EXPECT_NEAR(2000.0f, Parameter(filter.GetDSP(), 0), 0.5f);

    // A key that is not a number never reaches the kit as one.
    filter.GetCurve().GetKey(0).value = std::numeric_limits<float>::quiet_NaN();
    // The cache is invalidated so that evaluation sees the edited key.
    filter.GetCurve().InvalidateCache();
    Frame();
    // A NaN level maps to the 10 Hz floor.
    EXPECT_FLOAT_EQ(10.0f, Parameter(filter.GetDSP(), 0));
}

TEST_F(LowPassTest, TheListenerPutsItsFiltersOnTheListenerPathAndPushesTheFirstKey)
{
    GameObject& gameObject = MakeObject(Vector3f::zero);
    AudioLowPassFilter& filter = AddLowPass(gameObject);
    filter.SetCutoffFrequency(3000.0f);
    AudioListener& listener = *static_cast<AudioListener*>(AddComponentUnchecked(gameObject, TypeOf<AudioListener>()));
    gameObject.Activate();
    // Calls AddToManager only if activation did not already link the listener, so the listener is
    // not added twice.
    if (!listener.GetManagerLink().IsLinked())
        listener.AddToManager();
    ASSERT_NE(nullptr, filter.GetDSP());
    DSP* head = nullptr;
    m_Manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
    // The listener's only filter sits at the head of the manager's listener path.
    EXPECT_EQ(filter.GetDSP(), head);
    listener.PushAttributes();
    // PushAttributes sends the first key's cutoff, 3000 Hz, to the effect as parameter 0.
    EXPECT_NEAR(3000.0f, Parameter(filter.GetDSP(), 0), 0.5f);

    listener.ReleaseFilters();
    // After the release, the filter holds no effect.
    EXPECT_EQ(nullptr, filter.GetDSP());
}

TEST_F(LowPassTest, ATenKilohertzToneThroughAOneKilohertzCutoffDropsTwentyDecibels)
{
    // The same 10 kHz tone is measured with the filter bypassed and then active, each time with a
    // 1 kHz cutoff.
    const double open = PlayThroughWriter(false, 1000.0f, 16384);
    const double filtered = PlayThroughWriter(true, 1000.0f, 16384);
    ASSERT_GT(open, 0.01) << "the bypassed filter passes the tone";
    ASSERT_GE(filtered, 0.0);
    // -20 dB means the filtered RMS is at most a tenth of the open RMS. The 1e-9 floor keeps the
    // logarithm finite if the output is silent.
    EXPECT_LE(20.0 * std::log10(std::max(filtered, 1e-9) / open), -20.0);
}

// Audio sources: playback into the WAV writer (level, spectrum, scheduled
// and deprecated delayed starts), play and stop rules, one-shots, position,
// pitch and clip setters, play-on-awake, the version-1 and version-2 reads,
// and the spatial half: rolloff, reverb send, Doppler, groups and routing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManagedCalls.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/StoredReadTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

using namespace SoundSystem;
using AudioTest::AudioFixture;
using AudioTest::Count;
using AudioTest::ResourceFile;

// An audio source as its version-1 data stores it.
class StoredAudioSourceV1 : public Behaviour
{
    // It is declared as a Behaviour with its own type record so the type tree can describe what
    // its Transfer writes. AddToManager and RemoveFromManager are empty, so it joins no manager.
    MIRUX_DECLARE_OBJECT_CLASS(StoredAudioSourceV1, Behaviour)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    StoredAudioSourceV1(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    // version selects the layout Transfer writes: 1 for the early fields, any other value for the
    // version-2 fields. The conversion test changes it between two reads.
    int version = 1;
    float volume = 1.0f;
    // These are written only in the version-1 layout. With volume 1 and factor 1, the reader is
    // expected to build a custom curve whose values are all 1.
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    // maxDistance and rolloff are written only by the version-2 branch; the test adds two keys to
    // rolloff before that read.
    float maxDistance = 10.0f;
    AnimationCurve rolloff;
};

Type StoredAudioSourceV1::s_TypeRecord;

void StoredAudioSourceV1::RegisterClass(TypeRegistry& registry)
{
    // Registers the type under its name with this persistent ID and no flags, which lets NewObject
    // create it and the test environment list it.
    registry.RegisterType(MakeTypeDescriptor<StoredAudioSourceV1>("StoredAudioSourceV1", "", 1900281, kTypeNoFlags));
}

template<class TransferFunction>
void StoredAudioSourceV1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Tagging the stream with the object's version lets the reader recognise older data; the test
    // checks IsLoadedFromOlderVersion after the read.
    transfer.SetVersion(version);
    // These locals only fill fields of the version-1 layout. Their fixed values (no clip, play on
    // awake off, loop on, pitch 1) are what gets written, and nothing is kept after the call.
    PPtr<AudioClip> clip;
    bool playOnAwake = false, loop = true;
    float pitch = 1.0f;
    if (version == 1)
    {
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        // Realigns the stream after the one-byte bool so the floats that follow land where the
        // version-1 layout puts them; the Align after Loop does the same at the end.
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
        return;
    }
    // Version 2: the later fields, curves over world distance.
    transfer.Transfer(volume, "m_Volume");
    // The version-2 curve is over world distance, and the reader is expected to rescale it by
    // MaxDistance, so both fields are written together.
    transfer.Transfer(maxDistance, "MaxDistance");
    transfer.Transfer(rolloff, "rolloffCustomCurve");
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(StoredAudioSourceV1)

namespace
{
::testing::Environment* const s_AudioSourceEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager, EditorExtension, NamedObject, SampleClip, AudioClip,
        Mirux::Component, GameObject, Transform, Behaviour, AudioBehaviour, AudioSource, AudioListener, StoredAudioSourceV1>);

// Counts calls of the managed play hook; SetUp sets it to 0 before each test.
int s_PlayHooks = 0;
void CountPlayHook(AudioSource&)
{
    ++s_PlayHooks;
}

class AudioSourceTest : public AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // A 440 Hz sine with 96000 samples at 48000 Hz lasts two seconds, which matches the 48000
        // and 2.0f that ToneClip passes.
        m_Tone = m_File.Append(SoundTest::SineWav(440.0f, 48000, 96000));
        m_Calls.invokeOnAudioSourcePlay = &CountPlayHook;
        // Installs the call table so that Play reaches CountPlayHook; TearDown clears it first,
        // before the objects are destroyed.
        SetAudioManagedCalls(&m_Calls);
        s_PlayHooks = 0;
    }
    void TearDown() override
    {
        SetAudioManagedCalls(nullptr);
        // Every object made by MakeSource or MakeListener is destroyed here, so tests do not clean
        // up their own sources.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        AudioFixture::TearDown();
    }
    // An active game object at the position with a reset source (play on
    // awake off unless asked) playing `clip`.
    AudioSource& MakeSource(const Vector3f& position, AudioClip* clip, bool playOnAwake = false)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        m_Objects.push_back(gameObject);
        // The Transform is added before the AudioSource so the source has a position from the
        // start. Play on awake and the clip are set before Activate, the point at which an awake
        // source starts in the play-on-awake test.
        Transform& transform = *static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
        transform.SetPosition(position);
        AudioSource& source = *static_cast<AudioSource*>(AddComponentUnchecked(*gameObject, TypeOf<AudioSource>()));
        source.SetPlayOnAwake(playOnAwake);
        source.SetAudioClip(clip);
        gameObject->Activate();
        return source;
    }
    AudioListener& MakeListener(const Vector3f& position)
    {
        GameObject* gameObject = NewObject<GameObject>();
        gameObject->Reset();
        m_Objects.push_back(gameObject);
        Transform& transform = *static_cast<Transform*>(AddComponentUnchecked(*gameObject, TypeOf<Transform>()));
        transform.SetPosition(position);
        AudioListener& listener = *static_cast<AudioListener*>(AddComponentUnchecked(*gameObject, TypeOf<AudioListener>()));
        gameObject->Activate();
        // Activation may already link the listener; AddToManager is called only when it did not,
        // so the listener is never added twice.
        if (!listener.GetManagerLink().IsLinked())
            listener.AddToManager();
        return listener;
    }
    // Dereferences the query without a check, so it is valid only for sources made by MakeSource,
    // which always adds a Transform.
    static Transform& TransformOf(AudioSource& source) { return *source.GetGameObject().QueryComponent<Transform>(); }
    // Each call builds a new clip object over the same tone, so two calls give distinct clips; the
    // play-rules test relies on that to switch clips.
    AudioClip* ToneClip() { return MakeClip(m_Tone, 48000, 1, 2.0f); }

    // Restarts audio on the WAV writer into a fresh file.
    std::string StartWriter(const std::string& tag)
    {
        StopAudio();
        // The process id keeps concurrent runs from writing the same file.
        const std::string path = std::string(::testing::TempDir()) + "mirux-source-" + tag + "-" + std::to_string(getpid()) + ".wav";
        StartAudio("wav:" + path);
        return path;
    }
    // Stops audio (closing the writer) and reads the written channels.
    std::vector<float> StopWriter(const std::string& path, int& channels)
    {
        // Objects are destroyed before StopAudio so their voices are gone when the writer closes.
        // The file is then read and deleted, and audio restarts without a writer.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        StopAudio();
        const std::vector<float> written = SoundTest::ReadWriterFile(path, channels);
        std::remove(path.c_str());
        StartAudio();
        return written;
    }

    ResourceFile m_File{"source"};
    StreamedResource m_Tone;
    AudioManagedCalls m_Calls = {};
    std::vector<GameObject*> m_Objects;
};

// Returns the frame that holds the first non-zero sample by dividing its index by the channel
// count: with 2 channels, a first non-zero at index 7 gives frame 3. If every sample is zero, it
// returns the sample count.
size_t FirstNonZeroFrame(const std::vector<float>& interleaved, int channels)
{
    for (size_t i = 0; i < interleaved.size(); ++i)
        if (interleaved[i] != 0.0f)
            return i / static_cast<size_t>(channels);
    return interleaved.size();
}
}

TEST_F(AudioSourceTest, AResetTwoDimensionalSourcePlaysItsToneAtHalfVolume)
{
    const std::string path = StartWriter("level");
    m_Tone = m_File.Append(SoundTest::SineWav(440.0f, 48000, 96000));
    AudioSource& source = MakeSource(Vector3f(5.0f, 0.0f, 0.0f), ToneClip());
    MakeListener(Vector3f::zero);
    source.SetVolume(0.5f);
    source.Play(0.0);
    for (int i = 0; i < 40; ++i)
        Frame();
    int channels = 0;
    const std::vector<float> written = StopWriter(path, channels);
    ASSERT_EQ(2, channels);
    const size_t first = FirstNonZeroFrame(written, channels);
    // The later checks need 32768 whole stereo frames after the first sound, about 0.68 s at 48000
    // Hz.
    ASSERT_LT(first + 32768, written.size() / 2);
    // A pan level of 0: centre panned, no distance attenuation, whatever the position.
    // 32768 frames from the first sound on, before the silence the stop leaves.
    std::vector<float> left = SoundTest::ChannelOf(written, 2, 0, first);
    std::vector<float> right = SoundTest::ChannelOf(written, 2, 1, first);
    left.resize(32768);
    right.resize(32768);
    // Volume 0.5 times 0.70710678 (the RMS of a unit sine) times cos(π/4) for centre panning gives
    // 0.5 × 0.7071 × 0.7071 = 0.25.
    const double expected = 0.5 * 0.70710678 * std::cos(M_PI / 4.0);
    EXPECT_NEAR(expected, SoundTest::Rms(left), 0.01 * expected);
    EXPECT_NEAR(SoundTest::Rms(left), SoundTest::Rms(right), 1e-4);
    // The tolerance is one bin of a 16384-point spectrum at 48000 Hz, about 2.93 Hz.
    EXPECT_NEAR(440.0, SoundTest::PeakFrequency(left, 16384, 48000), 48000.0 / 16384.0);
}

TEST_F(AudioSourceTest, ADelayedScriptPlayStartsOneSecondAfterTheNextUpdatesClock)
{
    const std::string path = StartWriter("delayed");
    m_Tone = m_File.Append(SoundTest::SineWav(440.0f, 48000, 96000));
    AudioSource& source = MakeSource(Vector3f::zero, ToneClip());
    Frame();
    LogCapture log;
    // 44100 samples at the script rate become -1.0 seconds, which is 48000 ticks on the 48000 Hz
    // DSP clock.
    source.PlayFromScript(44100);
    EXPECT_EQ(1, Count(log, "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"));
    EXPECT_TRUE(source.IsPlaying());
    const uint64_t clock = m_Manager->GetDSPClock();
    // The next update fixes the scheduled start, so the clock is read just before this Frame and
    // the start is checked after it.
    Frame();
    EXPECT_EQ(clock + 48000u, source.GetScheduledStartClock());
    for (int i = 0; i < 60; ++i)
        Frame();
    int channels = 0;
    const std::vector<float> written = StopWriter(path, channels);
    // The tone's first sample is 0: its first audible frame is the next one.
    EXPECT_EQ(clock + 48000u + 1u, FirstNonZeroFrame(written, channels));
}

TEST_F(AudioSourceTest, DistanceAttenuationAndDopplerReachTheVoice)
{
    struct Run
    {
        float distance;
        double rms;
        float factor;
    };
    // Each run records the channel's distance attenuation and the RMS of 16384 left-channel
    // samples at its distance.
    Run runs[] = {{1.0f, 0.0, 0.0f}, {10.0f, 0.0, 0.0f}};
    for (Run& run : runs)
    {
        const std::string path = StartWriter("distance");
        m_Tone = m_File.Append(SoundTest::SineWav(440.0f, 48000, 96000));
        MakeListener(Vector3f::zero);
        AudioSource& source = MakeSource(Vector3f(0.0f, 0.0f, run.distance), ToneClip());
        // Raising the pan level key to 1 makes distance attenuation apply. InvalidateCache is
        // needed because the key is edited in place.
        source.m_PanLevelCustomCurve.GetKey(0).value = 1.0f;
        source.m_PanLevelCustomCurve.InvalidateCache();
        source.Play(0.0);
        for (int i = 0; i < 30; ++i)
            Frame();
        run.factor = source.GetMainChannel()->m_DistanceAttenuation;
        int channels = 0;
        const std::vector<float> written = StopWriter(path, channels);
        std::vector<float> left = SoundTest::ChannelOf(written, 2, 0, FirstNonZeroFrame(written, channels));
        left.resize(16384);
        run.rms = SoundTest::Rms(left);
    }
    EXPECT_FLOAT_EQ(1.0f, runs[0].factor);
    // The factor at 10 units is a tenth of the one at 1 unit, and the recorded level drops by the
    // same ratio within 1%.
    EXPECT_FLOAT_EQ(0.1f, runs[1].factor);
    EXPECT_NEAR(0.1 * runs[0].rms, runs[1].rms, 0.01 * 0.1 * runs[0].rms);

    // Approaching at 34 units per update (no time manager: a reciprocal frame time of 1).
    const std::string path = StartWriter("doppler");
    m_Tone = m_File.Append(SoundTest::SineWav(440.0f, 48000, 96000));
    MakeListener(Vector3f::zero);
    AudioSource& source = MakeSource(Vector3f(0.0f, 0.0f, 3000.0f), ToneClip());
    source.m_PanLevelCustomCurve.GetKey(0).value = 1.0f;
    source.m_PanLevelCustomCurve.InvalidateCache();
    // A minimum distance of 5000 keeps the source, which starts at 3000, inside the unattenuated
    // range for the whole approach, so only the pitch changes.
    source.m_MinDistance = 5000.0f;
    source.m_MaxDistance = 10000.0f;
    source.Play(0.0);
    Frame();
    for (int i = 1; i < 40; ++i)
    {
        // The source moves 34 units closer each update; from the second move on, the Doppler pitch
        // must read 1.1.
        TransformOf(source).SetPosition(Vector3f(0.0f, 0.0f, 3000.0f - 34.0f * i));
        Frame();
        if (i >= 2)
        {
            ASSERT_NEAR(1.1f, source.GetParameterCache().dopplerPitch, 1e-5f) << i;
        }
    }
    int channels = 0;
    const std::vector<float> written = StopWriter(path, channels);
    // Analyses the last 16384 frames of the left channel, written while the source was
    // approaching.
    const std::vector<float> left = SoundTest::ChannelOf(written, 2, 0, written.size() / 2 - 16384);
    // 440 Hz × 1.1 = 484 Hz.
    EXPECT_NEAR(484.0, SoundTest::PeakFrequency(left, 16384, 48000), 48000.0 / 16384.0);
}

TEST_F(AudioSourceTest, PlayStopAndPauseFollowTheirRules)
{
    AudioClip* clip = ToneClip();
    AudioSource& source = MakeSource(Vector3f::zero, clip);
    source.Play(0.0);
    EXPECT_TRUE(source.IsPlaying()) << "scheduled for the next update";
    // Play runs the managed hook at once, not on the next update.
    EXPECT_EQ(1, s_PlayHooks);
    Frame();
    EXPECT_TRUE(source.IsPlaying());
    source.PlayOneShot(clip, 0.5f);
    SoundChannel firstHandle = source.GetMainChannel();

    // Play again: a new main voice, the one-shot kept.
    source.Play(0.0);
    EXPECT_FALSE(firstHandle.IsValid());
    EXPECT_TRUE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.GetOneShots().IsEmpty());
    // Three hooks counted: the first Play, the one-shot and the second Play.
    EXPECT_EQ(3, s_PlayHooks);

    // Paused by script, Play resumes the same voice without the hook.
    Frame();
    source.Pause();
    // A double negative: it asserts that the main voice is paused.
    EXPECT_FALSE(source.GetMainChannel()->m_Paused == false);
    const SoundChannelInstance* paused = source.GetMainChannel().GetInstance();
    source.Play(0.0);
    // A voice paused by script is resumed in place: same instance, no longer paused, and no
    // further hook.
    EXPECT_EQ(paused, source.GetMainChannel().GetInstance());
    EXPECT_FALSE(source.GetMainChannel()->m_Paused);
    EXPECT_EQ(3, s_PlayHooks);

    // A one-shot while paused by script starts and resumes the main voice.
    source.Pause();
    source.PlayOneShot(clip, 1.0f);
    EXPECT_FALSE(source.GetMainChannel()->m_Paused);

    // The same clip changes nothing; another stops everything.
    source.SetAudioClip(clip);
    EXPECT_TRUE(source.GetMainChannel().IsValid());
    source.SetAudioClip(ToneClip());
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_TRUE(source.GetOneShots().IsEmpty());
    EXPECT_FALSE(source.IsPlaying());

    // A disabled source refuses with its warning and no hook.
    source.SetEnabled(false);
    LogCapture log;
    const int hooks = s_PlayHooks;
    source.Play(0.0);
    source.PlayOneShot(clip, 1.0f);
    // Both Play and PlayOneShot refuse, so the warning appears twice.
    EXPECT_EQ(2, Count(log, "Can not play a disabled audio source"));
    EXPECT_EQ(hooks, s_PlayHooks);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
}

TEST_F(AudioSourceTest, PitchAndPauseReachTheOneShotsAsWellAsTheMainVoice)
{
    AudioClip* clip = ToneClip();
    AudioSource& source = MakeSource(Vector3f::zero, clip);
    source.Play(0.0);
    Frame();
    source.PlayOneShot(clip, 1.0f);
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    ASSERT_FALSE(source.GetOneShots().IsEmpty());
    const SoundChannel oneShot = source.GetOneShots().First()->GetOwner()->channel;
    ASSERT_TRUE(oneShot.IsValid());

    source.SetPitch(1.5f);
    // SetPitch, Pause and UnPause reach the one-shot's channel as well as the main one.
    EXPECT_EQ(1.5f, source.GetMainChannel()->m_Pitch);
    EXPECT_EQ(1.5f, oneShot->m_Pitch);
    source.Pause();
    EXPECT_TRUE(source.GetMainChannel()->m_Paused);
    EXPECT_TRUE(oneShot->m_Paused);
    source.UnPause();
    EXPECT_FALSE(source.GetMainChannel()->m_Paused);
    EXPECT_FALSE(oneShot->m_Paused);
}

TEST_F(AudioSourceTest, PositionPitchAndTheirBadValues)
{
    AudioSource& source = MakeSource(Vector3f::zero, ToneClip());
    source.SetTime(0.5f);
    EXPECT_EQ(0.0f, source.GetTime()) << "no voice yet";
    // 0.5 s × 48000 Hz = 24000 samples. The position is stored even with no voice, though GetTime
    // reads 0 until one exists.
    EXPECT_EQ(24000u, source.GetTimeSamples());
    source.Play(0.0);
    Frame();
    EXPECT_NEAR(0.5f, source.GetTime(), 0.05f);
    source.Stop(true);
    EXPECT_EQ(24000u, source.GetTimeSamples()) << "the position survives stop";
    source.Play(0.0);
    unsigned int position = 0;
    source.GetMainChannel()->GetPositionPCM(&position);
    EXPECT_EQ(24000u, position);

    struct TimeCase
    {
        float seconds;
        unsigned int samples;
    };
    // Out-of-range times clamp: negative and NaN give 0, and 1e30 gives the largest unsigned
    // 32-bit value.
    const TimeCase times[] = {{-1.0f, 0u}, {std::numeric_limits<float>::quiet_NaN(), 0u}, {1e30f, 0xFFFFFFFFu}};
    for (const TimeCase& c : times)
    {
        source.Stop(true);
        source.SetTime(c.seconds);
        EXPECT_EQ(c.samples, source.GetTimeSamples()) << c.seconds;
    }

    source.SetPitch(1.5f);
    LogCapture log;
    source.SetPitch(std::numeric_limits<float>::quiet_NaN());
    source.SetPitch(std::numeric_limits<float>::infinity());
    // The native SetPitch logs its own warnings and keeps the earlier 1.5.
    EXPECT_EQ(1, Count(log, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(1, Count(log, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(1.5f, source.GetPitch());
    // With compression format 2 and compressed-in-memory loading on the clip, a negative pitch is
    // refused too.
    source.GetAudioClip()->m_CompressionFormat = 2;
    source.GetAudioClip()->m_LoadType = SampleClip::kCompressedInMemory;
    source.SetPitch(-1.0f);
    EXPECT_EQ(1, Count(log, "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!"));
    EXPECT_EQ(1.5f, source.GetPitch());
}

TEST_F(AudioSourceTest, PlayOnAwakeWithoutAListenerWaitsForTheFirstUpdate)
{
    AudioClip* clip = ToneClip();
    AudioSource& early = MakeSource(Vector3f::zero, clip, true);
    // Without a listener, the awake source has no voice until the first Frame but is already
    // linked to the manager.
    EXPECT_FALSE(early.GetMainChannel().IsValid());
    EXPECT_TRUE(early.GetManagerLink().IsLinked());
    Frame();
    EXPECT_TRUE(early.GetMainChannel().IsValid());
    EXPECT_TRUE(early.IsPlaying());

    MakeListener(Vector3f::zero);
    AudioSource& late = MakeSource(Vector3f::zero, clip, true);
    EXPECT_TRUE(late.GetMainChannel().IsValid()) << "a listener exists: played at once";

    // A streamed clip still loading counts as playing.
    AudioClip* stream = MakeClip(m_Tone, 48000, 1, 2.0f, SampleClip::kStreaming);
    // A streaming clip that loads in the background still reports IsPlaying after one update.
    stream->m_LoadInBackground = true;
    AudioSource& streaming = MakeSource(Vector3f::zero, stream);
    streaming.Play(0.0);
    Frame();
    EXPECT_TRUE(streaming.IsPlaying());
}

TEST_F(AudioSourceTest, OlderVersionsAreConvertedOnRead)
{
    StoredAudioSourceV1* stored = NewObject<StoredAudioSourceV1>();
    AudioSource* source = NewObject<AudioSource>();
    source->Reset();
    source->m_MaxDistance = 1.0f;
    ReadStoredThroughTypeTree(*stored, *source);
    // Version-1 data is turned into a custom rolloff curve.
    EXPECT_EQ(AudioSource::kRolloffCustom, source->m_RolloffMode);
    EXPECT_TRUE(source->IsLoadedFromOlderVersion());
    // Every expected key time is at most 1, so by the formula below each expected value is 1.
    const float times[] = {0.0f, 0.1f, 0.2f, 0.4f, 0.8f, 1.0f};
    ASSERT_EQ(6, source->m_RolloffCustomCurve.GetKeyCount());
    for (int i = 0; i < 6; ++i)
    {
        const Keyframe& key = source->m_RolloffCustomCurve.GetKey(i);
        EXPECT_FLOAT_EQ(times[i], key.time) << i;
        // Volume 1 and factor 1: 1 / x beyond 1, capped at the maximum volume.
        EXPECT_FLOAT_EQ(std::min(1.0f, key.time > 1.0f ? 1.0f / key.time : 1.0f), key.value) << i;
    }

    // Version 2: the curves are stored over world distance.
    stored->version = 2;
    stored->maxDistance = 10.0f;
    stored->rolloff.AddKey(Keyframe(0.0f, 1.0f, 0.0f, -0.1f));
    stored->rolloff.AddKey(Keyframe(10.0f, 0.0f, -0.1f, 0.0f));
    source->Reset();
    ReadStoredThroughTypeTree(*stored, *source);
    ASSERT_EQ(2, source->m_RolloffCustomCurve.GetKeyCount());
    // The key at 10 units with MaxDistance 10 becomes time 10 / 10 = 1, and its slope of -0.1 per
    // unit becomes -0.1 × 10 = -1.
    EXPECT_FLOAT_EQ(1.0f, source->m_RolloffCustomCurve.GetKey(1).time);
    EXPECT_FLOAT_EQ(-1.0f, source->m_RolloffCustomCurve.GetKey(1).inSlope);
    DestroySingleObject(source);
    DestroySingleObject(stored);
}

TEST_F(AudioSourceTest, RolloffReverbSendAndDopplerFollowTheCache)
{
    AudioSource& source = MakeSource(Vector3f::zero, ToneClip());
    struct RolloffCase
    {
        const char* what;
        int mode;
        float minDistance;
        float maxDistance;
        float scale;
        float distance;
        float expected;
    };
    // The log values fit min / (min + scale × (distance − min)): 2 / (2 + 6) = 0.25 at 8 units,
    // and 2 / (2 + 2 × 10) = 2/22 at 12 units with scale 2. The linear values fit (max − distance)
    // / (max − min): (10 − 6) / 8 = 0.5.
    const RolloffCase rolloffs[] = {
        {"log inside the minimum", 0, 2.0f, 500.0f, 1.0f, 1.0f, 1.0f},
        {"log beyond it", 0, 2.0f, 500.0f, 1.0f, 8.0f, 0.25f},
        {"log scale 2", 0, 2.0f, 500.0f, 2.0f, 12.0f, 2.0f / 22.0f},
        {"log at 0 with minimum 0", 0, 0.0f, 500.0f, 1.0f, 0.0f, 0.0f},
        {"linear at the minimum", 1, 2.0f, 10.0f, 1.0f, 2.0f, 1.0f},
        {"linear half way", 1, 2.0f, 10.0f, 1.0f, 6.0f, 0.5f},
        {"linear beyond the maximum", 1, 2.0f, 10.0f, 1.0f, 20.0f, 0.0f},
        {"linear without a range", 1, 5.0f, 5.0f, 1.0f, 20.0f, 1.0f},
        {"custom by distance / maximum", 2, 1.0f, 10.0f, 1.0f, 5.0f, 0.5f},
        {"custom without a maximum", 2, 0.0f, 0.0f, 1.0f, 5.0f, 1.0f},
        {"unknown mode", 9, 1.0f, 10.0f, 1.0f, 5.0f, 1.0f},
    };
    for (const RolloffCase& c : rolloffs)
    {
        m_Manager->m_RolloffScale = c.scale;
        source.m_RolloffMode = c.mode;
        source.m_MinDistance = c.minDistance;
        source.m_MaxDistance = c.maxDistance;
        EXPECT_NEAR(c.expected, source.CalculateRolloff(c.distance), 1e-6f) << c.what;
    }
    // Restores the scale and the distances so the last rolloff case does not affect the reverb and
    // Doppler checks.
    m_Manager->m_RolloffScale = 1.0f;
    source.m_MinDistance = 1.0f;
    source.m_MaxDistance = 500.0f;

    struct ReverbCase
    {
        float mix;
        bool bypass;
        int room;
    };
    // Mix 0.5 gives -602, which is 2000 × log10(0.5) rounded. Mix 0 and a bypassed source both
    // give -10000, and 1.1 gives 1000.
    const ReverbCase reverbs[] = {{1.1f, false, 1000}, {0.5f, false, -602}, {0.0f, false, -10000}, {1.0f, true, -10000}};
    for (const ReverbCase& c : reverbs)
    {
        source.m_ReverbZoneMixCustomCurve.GetKey(0).value = c.mix;
        source.m_ReverbZoneMixCustomCurve.InvalidateCache();
        source.m_BypassReverbZones = c.bypass;
        // UpdateParameterCache runs after each change because the cache, not the fields, is read
        // back.
        source.UpdateParameterCache();
        EXPECT_EQ(c.room, source.GetParameterCache().reverbRoom) << c.mix;
    }

    // Without a listener: distance 0, curves sampled at 0, no Doppler.
    EXPECT_EQ(0.0f, source.GetParameterCache().distance);
    EXPECT_EQ(1.0f, source.GetParameterCache().dopplerPitch);

    // Receding at 34 units per update: 0.9.
    MakeListener(Vector3f::zero);
    source.m_PanLevelCustomCurve.GetKey(0).value = 1.0f;
    source.m_PanLevelCustomCurve.InvalidateCache();
    // Two updates 34 units apart, moving away from the listener at the origin, give the receding
    // pitch.
    TransformOf(source).SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    source.UpdateParameterCache();
    TransformOf(source).SetPosition(Vector3f(134.0f, 0.0f, 0.0f));
    source.UpdateParameterCache();
    EXPECT_NEAR(0.9f, source.GetParameterCache().dopplerPitch, 1e-5f);
    // The cached distance is the listener-to-source distance, here 134.
    EXPECT_FLOAT_EQ(134.0f, source.GetParameterCache().distance);
}

TEST_F(AudioSourceTest, VoicesPlayIntoTheDryGroupUnderTheWetGroupOrTheOutput)
{
    AudioSource& source = MakeSource(Vector3f::zero, ToneClip());
    source.Play(0.0);
    // Play creates the dry and wet groups before any Frame.
    ChannelGroup* dry = source.GetDryGroup();
    ChannelGroup* wet = source.GetWetGroup();
    ASSERT_NE(nullptr, dry);
    ASSERT_NE(nullptr, wet);
    char name[32] = {};
    dry->getName(name, sizeof(name));
    EXPECT_STREQ("ASrcDryGroup", name);
    wet->getName(name, sizeof(name));
    EXPECT_STREQ("ASrcWetGroup", name);
    ChannelGroup* parent = nullptr;
    dry->getParentGroup(&parent);
    // The routing chain is voice → dry group → wet group → the manager's FX group.
    EXPECT_EQ(wet, parent);
    wet->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parent);
    ChannelGroup* voiceGroup = nullptr;
    Frame();
    source.GetMainChannel()->GetFMODChannel()->getChannelGroup(&voiceGroup);
    EXPECT_EQ(dry, voiceGroup);

    source.m_BypassEffects = true;
    source.m_BypassListenerEffects = true;
    // With both bypass flags set, UpdateOutputRouting moves both groups under the manager's no-FX
    // group.
    source.UpdateOutputRouting();
    dry->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_NoFX_UseVolume(), parent);
    wet->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_NoFX_UseVolume(), parent);

    // Disabling releases the groups; the next play makes them again.
    source.SetEnabled(false);
    // Disabling frees the groups and unlinks the source from the manager.
    EXPECT_EQ(nullptr, source.GetDryGroup());
    EXPECT_FALSE(source.GetManagerLink().IsLinked());
}

TEST_F(AudioSourceTest, AMissingSpatializerIsReportedAtEverySetUpAndTheSourcePansItself)
{
    // Names a spatializer plugin that does not exist, so every spatializer set-up fails.
    m_Manager->m_SpatializerPlugin = "Absent";
    AudioSource& source = MakeSource(Vector3f::zero, ToneClip());
    LogCapture log;
    source.m_Spatialize = true;
    source.Play(0.0);
    source.PlayOneShot(source.GetAudioClip(), 1.0f);
    // At least two failures: one for the main voice's set-up and one for the one-shot's.
    EXPECT_GE(Count(log, "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings"), 2);
    Frame();
    // Without a spatializer, the main voice takes its distance attenuation from the parameter
    // cache.
    EXPECT_FLOAT_EQ(source.GetParameterCache().distanceAttenuation, source.GetMainChannel()->m_DistanceAttenuation);
}

namespace
{
// Answers one velocity for every body.
class FixedVelocityPhysics : public IPhysics
{
public:
    void AwakePhysicsManager() override {}
    // A fixed (0, 7, 0) lets the test tell physics velocity from a frame difference.
    Vector3f GetRigidbodyVelocity(Mirux::Component&) override { return Vector3f(0.0f, 7.0f, 0.0f); }
};
}

TEST_F(AudioSourceTest, ABodysSourceTakesItsVelocityFromPhysicsAndUpdatesInTheFixedStep)
{
    AudioSource& source = MakeSource(Vector3f(1.0f, 0.0f, 0.0f), ToneClip());
    // The registry tests' stand-in for the physics room's class 54.
    const Type* rigidbody = TypeRegistry::Get().FindTypeByPersistentID(54);
    ASSERT_NE(nullptr, rigidbody);
    AddComponentUnchecked(source.GetGameObject(), rigidbody);

    // Without a physics module the frame difference stands in.
    IPhysics* previous = GetIPhysics();
    // With no physics interface, velocity is the change in position between two cache updates: 3 −
    // 1 = 2 along x.
    SetIPhysics(nullptr);
    source.UpdateParameterCache();
    TransformOf(source).SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    source.UpdateParameterCache();
    EXPECT_FLOAT_EQ(2.0f, source.GetParameterCache().velocity.x);

    FixedVelocityPhysics physics;
    SetIPhysics(&physics);
    // Once the interface is set, the body's velocity replaces the frame difference, so x reads 0.
    source.UpdateParameterCache();
    EXPECT_FLOAT_EQ(7.0f, source.GetParameterCache().velocity.y);
    EXPECT_FLOAT_EQ(0.0f, source.GetParameterCache().velocity.x);
    // Puts back the interface that was there before the test.
    SetIPhysics(previous);

    source.Play(0.0);
    Frame();
    // After Play and one update, a source with a body reports velocity mode 1.
    EXPECT_EQ(1, source.GetVelocityMode());
}

TEST(AudioExtensionPropertiesTest, ClearingOneExtensionKeepsTheOthers)
{
    AudioExtensionProperties properties;
    properties.Add({1, 10, 0.5f});
    properties.Add({2, 20, 1.5f});
    properties.Add({1, 30, 2.5f});
    // Clear(1) removes every entry of extension 1 (two here) and keeps the rest in order.
    properties.Clear(1);
    ASSERT_EQ(1, properties.GetCount());
    EXPECT_EQ(2, properties.GetExtensionName(0));
    EXPECT_EQ(20, properties.GetPropertyName(0));
    EXPECT_EQ(1.5f, properties.GetValue(0));
    // The out-of-range indices 1 and -1 read as 0.
    EXPECT_EQ(0, properties.GetExtensionName(1));
    EXPECT_EQ(0.0f, properties.GetValue(-1));
}

TEST_F(AudioSourceTest, ASourceDestroyedWhilePlayingStopsItsVoices)
{
    AudioSource& source = MakeSource(Vector3f::zero, ToneClip());
    source.Play(0.0);
    source.PlayOneShot(source.GetAudioClip(), 1.0f);
    Frame();
    SoundChannel main = source.GetMainChannel();
    ASSERT_TRUE(main.IsValid());
    // Destroying the source stops its voices, removes it from the manager's sources and leaves no
    // channel.
    DestroySingleObject(&source);
    EXPECT_FALSE(main.IsValid());
    EXPECT_TRUE(m_Manager->GetSources().IsEmpty());
    EXPECT_TRUE(Sounds().m_Channels.IsEmpty());
}

TEST(MovieAudioRecordTest, RingBuffersArePowersOfTwoAndBadFormatsMakeNone)
{
    struct Case
    {
        int channels;
        int rate;
        uint32_t size;
    };
    // The sizes are one second of 4-byte samples rounded up to a power of two: 1 × 48000 × 4 =
    // 192000 → 262144, and 2 × 44100 × 4 = 352800 → 524288. Zero or more than 8 channels, or a
    // rate of 0 or below or above 192000, gives 0 and no record.
    const Case cases[] = {
        {1, 48000, 262144u}, {2, 44100, 524288u}, {8, 192000, 8388608u}, {1, 1, 4u},
        {0, 48000, 0u}, {9, 48000, 0u}, {1, 0, 0u}, {1, -5, 0u}, {2, 192001, 0u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.size, MovieAudioRingBufferSize(c.channels, c.rate)) << c.channels << " x " << c.rate;
        MovieAudioRecord* record = CreateMovieAudioRecord(c.channels, c.rate);
        EXPECT_EQ(c.size != 0, record != nullptr) << c.channels << " x " << c.rate;
        DestroyMovieAudioRecord(record);
    }
}

TEST(MovieAudioRecordTest, ReadsCopyWholeFramesSkipAndFillTheRestWithSilence)
{
    // 2 channels at 4000 Hz is 32000 bytes, rounded up to 32768.
    MovieAudioRecord* record = CreateMovieAudioRecord(2, 4000);
    ASSERT_NE(nullptr, record);
    const uint32_t size = record->bufferSize;
    // Writes `frames` stereo frames, with both samples of frame i holding first + i. Offsets are
    // masked with size − 1, which wraps correctly only because the size is a power of two; the
    // write position advances 8 bytes per frame.
    auto write = [&](uint32_t frames, float first) {
        for (uint32_t i = 0; i < frames * 2; ++i)
        {
            const uint32_t at = (record->writePosition.load() + i * 4) & (size - 1);
            const float value = first + static_cast<float>(i / 2);
            std::memcpy(record->buffer + at, &value, 4);
        }
        record->writePosition.fetch_add(frames * 8);
    };

    // 100 frames unread, 256 asked: 100 copied, 156 silent.
    write(100, 1.0f);
    std::vector<float> out(512, -1.0f);
    // 100 frames are available and 256 are asked for: 200 floats are copied, the remaining 312 are
    // set to 0, and the read position catches up with the write position.
    ReadMovieAudio(*record, out.data(), 256, 2);
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(100.0f, out[199]);
    EXPECT_EQ(0.0f, out[200]);
    EXPECT_EQ(0.0f, out[511]);
    EXPECT_EQ(record->writePosition.load(), record->readPosition.load());

    // Frames to skip are dropped first.
    write(10, 1.0f);
    // Skipping 4 of the 10 new frames (values 1 to 10) means the first frame read holds 5.
    record->framesToSkip = 4;
    ReadMovieAudio(*record, out.data(), 2, 2);
    EXPECT_EQ(5.0f, out[0]);
    EXPECT_EQ(6.0f, out[2]);
    EXPECT_EQ(0u, record->framesToSkip.load());

    // Across the end of the buffer the copy goes on from its start.
    const uint32_t toEnd = size - (record->readPosition.load() & (size - 1));
    record->readPosition = record->writePosition.load();
    record->writePosition.fetch_add(toEnd - 8);
    // Both positions now sit 8 bytes (one frame) before the end, so of the next 3 frames the first
    // lands at the end and the other two at the start.
    record->readPosition.fetch_add(toEnd - 8);
    write(3, 7.0f);
    ReadMovieAudio(*record, out.data(), 3, 2);
    EXPECT_EQ(7.0f, out[0]);
    EXPECT_EQ(8.0f, out[2]);
    EXPECT_EQ(9.0f, out[4]);
    DestroyMovieAudioRecord(record);
}

TEST_F(AudioSourceTest, MovieAudioPlaysThroughTheSourceUntilItsCleanUp)
{
    AudioSource& source = MakeSource(Vector3f::zero, nullptr);
    // Zero channels or a zero rate give no record.
    EXPECT_EQ(nullptr, source.CreateMovieAudio(0, 48000));
    EXPECT_EQ(nullptr, source.CreateMovieAudio(2, 0));
    MovieAudioRecord* record = source.CreateMovieAudio(1, 22050);
    ASSERT_NE(nullptr, record);
    ASSERT_TRUE(record->channel.IsValid());
    ChannelGroup* group = nullptr;
    record->channel->GetFMODChannel()->getChannelGroup(&group);
    // The movie voice plays into the source's dry group, and creating it links the source to the
    // manager.
    EXPECT_EQ(source.GetDryGroup(), group);
    EXPECT_TRUE(source.GetManagerLink().IsLinked());
    Frame();
    // Stopping the clip's voices keeps the movie's.
    source.Stop(true);
    EXPECT_TRUE(source.GetManagerLink().IsLinked());
    // Releasing marks the record released, ends its voice and unlinks the source; the caller still
    // destroys the record itself.
    source.ReleaseMovieAudio();
    EXPECT_TRUE(record->released);
    EXPECT_FALSE(record->channel.IsValid());
    EXPECT_FALSE(source.GetManagerLink().IsLinked());
    DestroyMovieAudioRecord(record);
}

TEST_F(AudioSourceTest, AManagerPauseShiftsAScheduledStartByThePausedTicks)
{
    AudioSource& source = MakeSource(Vector3f::zero, ToneClip());
    Frame();
    // -1.0 seconds puts the start 48000 DSP ticks after the next update at 48000 Hz.
    source.Play(-1.0);
    const uint64_t clock = m_Manager->GetDSPClock();
    Frame();
    ASSERT_EQ(clock + 48000u, source.GetScheduledStartClock());
    // A manager pause pauses the main voice too.
    m_Manager->SetPause(true);
    EXPECT_TRUE(source.GetMainChannel()->m_Paused) << "the manager re-applies its sources' pause";
    const uint64_t pausedAt = m_Manager->GetDSPClock();
    for (int i = 0; i < 5; ++i)
        Frame();
    const uint64_t paused = m_Manager->GetDSPClock() - pausedAt;
    ASSERT_GT(paused, 0u);
    m_Manager->SetPause(false);
    EXPECT_FALSE(source.GetMainChannel()->m_Paused);
    // After the manager resumes, the start has moved by exactly the ticks spent paused, both in
    // the source and in the voice's delay.
    EXPECT_EQ(clock + 48000u + paused, source.GetScheduledStartClock());
    unsigned int high = 0, low = 0;
    // The voice reports its delay as two 32-bit halves, which are joined below into one 64-bit
    // clock value.
    source.GetMainChannel()->getDelay(kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(clock + 48000u + paused, static_cast<uint64_t>(high) << 32 | low);
    // A pause by script alone shifts nothing.
    source.Pause();
    for (int i = 0; i < 3; ++i)
        Frame();
    source.UnPause();
    EXPECT_EQ(clock + 48000u + paused, source.GetScheduledStartClock());
}

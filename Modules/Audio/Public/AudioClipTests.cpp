// Audio clips: the kit mode and effective load type, loading with the asset
// (on the loading thread and on the main thread) and on request from WAV and
// Ogg Vorbis bytes in a resource file, sharing and streams, voices waiting
// for a loading sound, unloading, bad clips, downloads, movie audio and the
// script PCM limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/Testing/LogCapture.h"

using namespace SoundSystem;
using AudioTest::AudioFixture;
using AudioTest::Count;
using AudioTest::ResourceFile;

namespace
{
::testing::Environment* const s_AudioClipEnvironment = ::testing::AddGlobalTestEnvironment(
    new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager, EditorExtension, NamedObject, SampleClip, AudioClip>);

// Builds one resource file holding padding, a WAV sound, an Ogg Vorbis sound and more padding.
// m_Wav and m_Ogg keep the offset and size of each sound, so every clip reads a window of a shared
// file.
class AudioClipTest : public AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // 100 bytes before the sounds and 50 after, so every range is a window.
        m_File.Append(std::vector<uint8_t>(100, 0xAB));
        // One second of mono sine: 44100 frames at 44100 Hz, which the tests below expect back as
        // sample count and rate.
        m_Wav = m_File.Append(SoundTest::SineWav(440.0f, 44100, 44100, 0.5f));
        // Half a second at 48 kHz: 24000 frames, which is why Ogg clips are made with a length of
        // 0.5.
        m_Ogg = m_File.Append(SoundTest::EncodeVorbisSine(440.0f, 48000, 24000));
        m_File.Append(std::vector<uint8_t>(50, 0xCD));
    }

    ResourceFile m_File{"clip"};
    StreamedResource m_Wav;
    StreamedResource m_Ogg;
};

// A download whose bytes arrive in steps.
class TestDownload : public IAudioDownloadSource
{
public:
    explicit TestDownload(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    // Counting references lets the download tests check that a clip holds exactly one while alive
    // and drops it when destroyed.
    void Retain() override { ++m_References; }
    void Release() override { --m_References; }
    // Done only once every byte has arrived; Receive is the only thing that advances m_Received.
    uint32_t IsDone() override { return m_Received == m_Bytes.size() ? 1u : 0u; }
    void Lock() override { m_Lock.lock(); }
    void Unlock() override { m_Lock.unlock(); }
    uint64_t GetTotalSize() override { return m_Bytes.size(); }
    // Hands out the whole buffer, so callers must bound their reads by GetReceivedSize, not by the
    // vector's size.
    const uint8_t* GetReceivedData() override { return m_Bytes.data(); }
    uint64_t GetReceivedSize() override { return m_Received; }

    // Clamped at the total size, so an oversized step such as Receive(1000000) just completes the
    // download.
    void Receive(size_t count) { m_Received = std::min(m_Bytes.size(), m_Received + count); }
    int References() const { return m_References; }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Received = 0;
    int m_References = 0;
    // Backs Lock and Unlock so readers can take the same lock the audio side expects.
    std::mutex m_Lock;
};
}

TEST(AudioClipMode, ModeBitsAndEffectiveLoadTypeFollowTheFormatFacts)
{
    struct Case
    {
        const char* what;
        int channels;
        int loadType;
        float length;
        int compression;
        bool background;
        Mode expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Neighbouring cases differ in one fact. The 0.4 s and 0.5 s mono streams show that a short
    // enough stream is loaded compressed instead of streamed. The NaN case shows that an unknown
    // length keeps streaming. The two six-channel cases show that only a non-PCM compression turns
    // a compressed clip into a stream.
    const Case cases[] = {
        {"mono stream of 0.4 s loads compressed", 1, 2, 0.4f, 1, false, 0x252},
        {"mono stream of 0.5 s streams", 1, 2, 0.5f, 1, false, 0xD2},
        {"a stream of NaN seconds streams", 2, 2, nan, 1, false, 0xD2},
        {"six channels compressed non-PCM stream", 6, 1, 3.0f, 1, false, 0xD2},
        {"six channels compressed PCM stays compressed", 6, 1, 3.0f, 0, false, 0x252},
        {"format 5 is hardware", 2, 0, 1.0f, 5, false, 0x132},
        {"format 6 is software", 2, 0, 1.0f, 6, false, 0x152},
        {"background loading does not block", 2, 0, 1.0f, 0, true, 0x10152},
        {"an unknown load type adds no creation bit", 2, 7, 1.0f, 0, false, 0x52},
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = NewObject<AudioClip>();
        // Reset puts the fresh clip on its defaults before the case's five facts are set, so the
        // expected mode depends only on them.
        clip->Reset();
        clip->m_Channels = c.channels;
        clip->m_LoadType = c.loadType;
        clip->m_Length = c.length;
        clip->m_CompressionFormat = c.compression;
        clip->m_LoadInBackground = c.background;
        EXPECT_EQ(c.expected, clip->CalculateFMODMode()) << c.what;
        // IsStreamed must agree with the stream-creation bit of the mode just computed, for every
        // case.
        EXPECT_EQ((c.expected & kModeCreateStream) != 0, clip->IsStreamed()) << c.what;
        DestroySingleObject(clip);
    }
}

TEST(AudioClipMode, ScriptsSeeTheLoadStatesMappedAndUnknownOnesAsNone)
{
    // Internal states 1 and 2 both read as loading (1), 3 as loaded (2), 4 as failed (3). State 5
    // and the negative state fall back to unloaded (0).
    const int expected[] = {0, 1, 1, 2, 3, 0};
    for (int state = 0; state <= 5; ++state)
        EXPECT_EQ(expected[state], AudioClip::ScriptLoadStateOf(state)) << state;
    EXPECT_EQ(0, AudioClip::ScriptLoadStateOf(-1));
}

TEST(AudioClipMode, TrackersAddAccurateTimeBlockAndSayWhyEachTime)
{
    AudioClip* clip = NewObject<AudioClip>();
    clip->Reset();
    clip->m_Channels = 2;
    clip->m_IsTrackerFormat = true;
    clip->m_LoadInBackground = true;
    clip->m_LoadType = SampleClip::kCompressedInMemory;
    LogCapture log;
    const Mode mode = clip->CalculateFMODMode();
    // Computed twice to prove the warning is logged on every call, not once per clip, hence the
    // count of 2 below.
    clip->CalculateFMODMode();
    // Background loading was asked for, but a tracker drops the non-blocking bit and gains
    // accurate time instead.
    EXPECT_EQ(0u, mode & kModeNonBlocking);
    EXPECT_NE(0u, mode & kModeAccurateTime);
    EXPECT_EQ(2, Count(log, "At present background loading of tracked music files is not supported"));
    // A tracker kept compressed plays as a stream.
    clip->m_LoadInBackground = false;
    EXPECT_TRUE(clip->IsStreamed());
    DestroySingleObject(clip);
}

TEST_F(AudioClipTest, WavAndOggClipsLoadWithTheAssetOnEitherThread)
{
    struct Case
    {
        const char* what;
        StreamedResource* resource;
        int rate;
        unsigned int frames;
    };
    const Case cases[] = {{"wav", &m_Wav, 44100, 44100}, {"ogg", &m_Ogg, 48000, 24000}};
    for (const Case& c : cases)
    {
        // As the loading thread and then the main thread wake a loaded clip.
        AudioClip* threaded = MakeClip(*c.resource, c.rate, 1, static_cast<float>(c.frames) / c.rate);
        // A real second thread runs the threaded awake, and it is joined before checking so the
        // main-thread step sees its result.
        std::thread loading([threaded]() { threaded->AwakeFromLoadThreaded(); });
        loading.join();
        EXPECT_EQ(0, threaded->GetLoadState()) << c.what << ": nothing is touched on the loading thread";
        // Only this main-thread awake creates the sound; the threaded step left the state at 0.
        threaded->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
        EXPECT_EQ(SoundHandle::kLoadStateReady, threaded->GetLoadState()) << c.what;
        EXPECT_EQ(c.frames, threaded->GetSoundHandle().GetLengthPCM()) << c.what;
        EXPECT_EQ(c.frames, threaded->GetSampleCount()) << c.what;
        EXPECT_EQ(static_cast<unsigned int>(c.rate), threaded->GetFrequency()) << c.what;

        // Woken without a loading thread: a preloading clip loads at once.
        AudioClip* direct = MakeClip(*c.resource, c.rate, 1, 0.5f);
        direct->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(SoundHandle::kLoadStateReady, direct->GetLoadState()) << c.what;
        EXPECT_TRUE(direct->IsReadyToPlay()) << c.what;
        // 2 is the script's loaded state.
        EXPECT_EQ(2, direct->GetScriptLoadState()) << c.what;
    }

    // A clip that does not preload has no sound until asked; asking twice
    // lists it once.
    AudioClip* lazy = MakeClip(m_Wav, 44100, 1, 1.0f);
    lazy->m_PreloadAudioData = false;
    lazy->AwakeFromLoad(kDefaultAwakeFromLoad);
    // 0 is unloaded: without preloading, the awake creates no sound.
    EXPECT_EQ(0, lazy->GetLoadState());
    EXPECT_TRUE(lazy->LoadAudioData());
    EXPECT_TRUE(lazy->LoadAudioData());
    EXPECT_EQ(SoundHandle::kLoadStateReady, lazy->GetLoadState());
    int listed = 0;
    // Walks the modified-clips list and counts the nodes owned by this clip. Two LoadAudioData
    // calls must leave exactly one entry.
    for (AudioListNode<SampleClip>* node = Sounds().GetModifiedClips().First(); node != Sounds().GetModifiedClips().End(); node = node->Next())
        listed += node->GetOwner() == lazy ? 1 : 0;
    EXPECT_EQ(1, listed);
    // The end of play unloads what scripts loaded.
    Sounds().OnExitPlayMode();
    EXPECT_EQ(0, lazy->GetLoadState());
    EXPECT_TRUE(Sounds().GetModifiedClips().IsEmpty());
}

// Unused-asset collection deletes clips on the batch-delete thread: the
// clip's sound goes in its main-thread clean-up, and the empty handle left
// must not stop the process there (it did).
TEST_F(AudioClipTest, AClipDeletedOnTheBatchDeleteThreadLetsItsSoundGoOnTheMainThread)
{
    // The test starts and tears down its own batch-delete thread, so none may already be running.
    ASSERT_FALSE(IsBatchDeleteRunning());
    AudioClip* clip = MakeClip(m_Wav, 44100, 1, 1.0f);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(SoundHandle::kLoadStateReady, clip->GetLoadState());
    // The fixture no longer destroys it: the batch does.
    m_Clips.erase(std::remove(m_Clips.begin(), m_Clips.end(), clip), m_Clips.end());
    InitializeBatchDelete();
    // A batch with room for one object carries the loaded clip to the delete thread.
    BatchDelete batch = CreateBatchDelete(1);
    batch.objects[batch.objectCount++] = clip;
    CommitBatchDelete(batch);
    // There are no expectations past this point: the test passes if the process survives the
    // commit and the clean-up.
    CleanupBatchDelete();
}

TEST_F(AudioClipTest, ClipsOnTheSameBytesShareAndAStreamsSecondVoiceOpensItsOwnSound)
{
    AudioClip* first = MakeClip(m_Wav, 44100, 1, 1.0f);
    AudioClip* second = MakeClip(m_Wav, 44100, 1, 1.0f);
    first->LoadAudioData();
    second->LoadAudioData();
    ASSERT_NE(nullptr, first->GetSoundHandle().GetInstance());
    // Two non-streaming clips on the same byte range end up with one shared sound instance.
    EXPECT_EQ(first->GetSoundHandle().GetInstance(), second->GetSoundHandle().GetInstance());

    AudioClip* streamed = MakeClip(m_Ogg, 48000, 1, 0.5f, SampleClip::kStreaming);
    SoundChannel one = streamed->CreateChannel(true, 0);
    ASSERT_TRUE(one.IsValid());
    SoundHandle::Instance* firstInstance = streamed->GetSoundHandle().GetInstance();
    // A second voice on a streamed clip needs its own decoder, so a new instance is opened rather
    // than reusing the first.
    SoundChannel two = streamed->CreateChannel(true, 0);
    ASSERT_TRUE(two.IsValid());
    SoundHandle::Instance* secondInstance = streamed->GetSoundHandle().GetInstance();
    EXPECT_NE(firstInstance, secondInstance);
    // The clip's handle now points at the newest instance, which links back to the earlier one
    // through m_NextSibling.
    EXPECT_EQ(firstInstance, secondInstance->m_NextSibling);
    // A second clip on the stream's bytes never shares it either.
    AudioClip* other = MakeClip(m_Ogg, 48000, 1, 0.5f, SampleClip::kStreaming);
    other->LoadAudioData();
    // A separate clip on the same streamed bytes gets its own instance too.
    EXPECT_NE(secondInstance, other->GetSoundHandle().GetInstance());
}

TEST_F(AudioClipTest, AVoiceAskedForWhileTheClipLoadsStartsWhenReadyWithItsSettings)
{
    AudioClip* clip = MakeClip(m_Wav, 44100, 1, 1.0f);
    // Background loading keeps the clip pending, so the voice below is created before any sound
    // exists.
    clip->m_LoadInBackground = true;
    SoundChannel voice = clip->CreateChannel(true, 0);
    ASSERT_TRUE(voice.IsValid());
    // Pitch 1.5, volume 0.25, position 1000 and unpaused are all set while the sound is still
    // loading; each must be applied once it is ready.
    voice->m_Pitch = 1.5f;
    voice->UpdatePitch();
    voice->m_OwnerVolume = 0.25f;
    voice->UpdateVolume();
    voice->SetPositionPCM(1000);
    voice->m_Paused = false;
    voice->UpdatePauseState();
    // Pumps the audio system until the pending load settles.
    UpdateUntilSettled(clip->GetSoundHandle());
    ASSERT_EQ(SoundHandle::kLoadStateReady, clip->GetLoadState());
    // One more frame lets the waiting voice start on a kit channel.
    Frame();
    ASSERT_TRUE(voice.IsValid());
    Channel* kit = voice->GetFMODChannel();
    ASSERT_NE(nullptr, kit);
    float frequency = 0.0f, volume = 0.0f;
    kit->getFrequency(&frequency);
    kit->getVolume(&volume);
    // The clip's rate scaled by pitch: 44100 × 1.5 = 66150 Hz.
    EXPECT_FLOAT_EQ(44100.0f * 1.5f, frequency);
    EXPECT_FLOAT_EQ(0.25f, volume);
    unsigned int position = 0;
    kit->getPosition(&position, kTimeUnitPCM);
    // At least 1000 rather than equal, since playback may have moved on during the frame.
    EXPECT_GE(position, 1000u);
    bool playing = false;
    kit->isPlaying(&playing);
    EXPECT_TRUE(playing);
}

TEST_F(AudioClipTest, UnloadingALoadingClipWaitsAndEmptiesEveryHandle)
{
    AudioClip* clip = MakeClip(m_Ogg, 48000, 1, 0.5f);
    clip->m_LoadInBackground = true;
    clip->LoadAudioData();
    // A copy of the handle shows that unloading empties every copy of it, not just the clip's own.
    SoundHandle copy = clip->GetSoundHandle();
    ASSERT_TRUE(copy.IsValid());
    LogCapture log;
    // The clip is still loading in the background, so unloading logs the warning once.
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(1, Count(log, "Dynamically unloading a sound that hasn't finished loading yet."));
    EXPECT_FALSE(copy.IsValid());
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    // After the wait nothing may linger on the disposed or loading lists.
    EXPECT_TRUE(Sounds().GetDisposedList().IsEmpty());
    EXPECT_TRUE(Sounds().GetLoadingList().IsEmpty());

    // A loaded clip unloads without the warning; a preloading one is listed.
    clip->m_LoadInBackground = false;
    clip->LoadAudioData();
    log.Clear();
    clip->UnloadAudioData();
    EXPECT_EQ(0, Count(log, "Dynamically unloading"));
    // Unloading a preloading clip leaves it on the modified-clips list until the clip is
    // destroyed.
    EXPECT_FALSE(Sounds().GetModifiedClips().IsEmpty());
    DestroyClip(clip);
    EXPECT_TRUE(Sounds().GetModifiedClips().IsEmpty());
}

TEST_F(AudioClipTest, BadClipsGetAnEmptyHandleAndNoCrash)
{
    // The Ogg range's end plus the 50-byte tail is the whole file's size.
    const size_t fileSize = m_Ogg.m_Offset + m_Ogg.m_Size + 50;
    StreamedResource pastEnd = m_Wav;
    // Starting 10 bytes before the end, the WAV's full size runs past the file.
    pastEnd.m_Offset = fileSize - 10;
    StreamedResource missing = m_Wav;
    missing.m_Source = "/nonexistent/mirux.resource";
    struct Case
    {
        const char* what;
        StreamedResource resource;
    };
    const Case cases[] = {{"a range past the file's end", pastEnd}, {"a missing file", missing}};
    for (const Case& c : cases)
    {
        LogCapture log;
        AudioClip* clip = MakeClip(c.resource, 44100, 1, 1.0f);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Each bad resource logs the creation error exactly once and leaves the clip unloaded,
        // with no voice and not ready to play.
        EXPECT_EQ(1, Count(log, "Error: Cannot create FMOD::Sound instance for resource")) << c.what;
        EXPECT_EQ(0, clip->GetLoadState()) << c.what;
        EXPECT_FALSE(clip->CreateChannel(true, 0).IsValid()) << c.what;
        EXPECT_FALSE(clip->IsReadyToPlay()) << c.what;
    }

    // A failed open on the loading thread leaves nothing pending (and does
    // not stop the process).
    {
        LogCapture log;
        AudioClip* clip = MakeClip(missing, 44100, 1, 1.0f);
        // The same missing file, this time opened through the loading-thread path and then
        // finished on the main thread.
        std::thread loading([clip]() { clip->AwakeFromLoadThreaded(); });
        loading.join();
        clip->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
        EXPECT_EQ(1, Count(log, "Error: Cannot create FMOD::Sound instance for resource"));
        EXPECT_EQ(0, clip->GetLoadState());
    }

    // Format facts that cannot be right are answered without undefined conversions.
    AudioClip* odd = MakeClip(m_Wav, -44100, 1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0u, odd->GetSampleCount());
    EXPECT_EQ(0u, odd->GetFrequency());
    odd->m_Frequency = 44100;
    // 1e30 s at 44100 Hz is far beyond 32 bits, so the sample count saturates at 0xFFFFFFFF.
    odd->m_Length = 1e30f;
    EXPECT_EQ(0xFFFFFFFFu, odd->GetSampleCount());
}

TEST_F(AudioClipTest, ScriptClipsRefuseChannelAndSizeLimitsAndCopyOnlyWhatTheScriptHolds)
{
    struct LengthCase
    {
        int channels;
        int frames;
        bool accepted;
        unsigned int bytes;
    };
    // Bytes are channels × frames × 4-byte floats. 2 × 1000 × 4 = 8000, and 8 × 134217727 × 4 =
    // 4294967264 still fits in 32 bits. One frame more reaches 2^32 and is refused, as are 0 or 9
    // channels and a negative frame count.
    const LengthCase lengths[] = {
        {2, 1000, true, 8000},
        {8, 134217727, true, 4294967264u},
        {8, 134217728, false, 0},
        {0, 1000, false, 0},
        {9, 1000, false, 0},
        {2, -1, false, 0},
    };
    for (const LengthCase& c : lengths)
    {
        // Preset to 123 to prove that a refused length writes 0 rather than leaving the output
        // alone.
        unsigned int bytes = 123;
        EXPECT_EQ(c.accepted, AudioClip::ScriptPCMByteLength(c.channels, c.frames, bytes)) << c.channels << " x " << c.frames;
        EXPECT_EQ(c.bytes, bytes) << c.channels << " x " << c.frames;
    }

    // The kit asks for 16 bytes; a script array of 2 floats fills 8 and the rest is silence.
    uint8_t buffer[16];
    // Filled with 0x7F so any byte the copy left untouched would show up in the reads below.
    std::memset(buffer, 0x7F, sizeof(buffer));
    const float samples[2] = {0.25f, -0.5f};
    AudioClip::CopyScriptSamples(buffer, sizeof(buffer), samples, 2);
    float read[4];
    std::memcpy(read, buffer, sizeof(read));
    EXPECT_EQ(0.25f, read[0]);
    EXPECT_EQ(-0.5f, read[1]);
    EXPECT_EQ(0.0f, read[2]);
    EXPECT_EQ(0.0f, read[3]);

    // A script clip outside the limits gets no sound, with a clear error.
    AudioClip* clip = MakeClip(StreamedResource(), 44100, 9, 1.0f);
    AudioClip::LegacyData& legacy = clip->GetOrCreateLegacyData();
    legacy.scriptCreated = true;
    legacy.scriptLength = 44100;
    legacy.soundFormat = kSoundFormatPCMFloat;
    LogCapture log;
    // Nine channels is past the limit, so no sound is made and the error names both the channel
    // and frame counts.
    EXPECT_FALSE(clip->ReloadFMODSound());
    EXPECT_EQ(1, Count(log, "9 channels of 44100 sample frames"));
    // Inside them the kit creates a user sound of that many bytes.
    clip->m_Channels = 2;
    ASSERT_TRUE(clip->ReloadFMODSound());
    // With two channels the user sound is created and reports the 44100 frames the script asked
    // for.
    EXPECT_EQ(44100u, clip->GetSoundHandle().GetLengthPCM());
    EXPECT_EQ(0, legacy.state);
}

TEST_F(AudioClipTest, DownloadClipsTakeTheirTypeFromTheURLAndWaitForTheirBytes)
{
    AudioModule module;
    LogCapture log;
    // 22050 frames at 22050 Hz, one second of sound.
    TestDownload download(SoundTest::SineWav(440.0f, 22050, 22050));
    struct UrlCase
    {
        const char* url;
        bool stream;
        bool made;
        const char* message;
    };
    // An .mpeg ending gives no known type. An .XM ending is a tracker, which cannot be streamed.
    const UrlCase urls[] = {
        {"http://127.0.0.1/song.mpeg", false, false, "Unable to determine the audio type from the URL (http://127.0.0.1/song.mpeg) . Please specify the type."},
        {"http://127.0.0.1/song.XM", true, false, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime"},
    };
    for (const UrlCase& c : urls)
    {
        log.Clear();
        EXPECT_EQ(nullptr, module.CreateAudioClipForStream(&download, c.url, c.stream, false, 0)) << c.url;
        EXPECT_EQ(1, Count(log, c.message)) << c.url;
    }
    // Refused creations must not keep a reference to the download.
    EXPECT_EQ(0, download.References());

    // The upper-case extension with a query string after it still resolves to WAV.
    AudioClip* clip = module.CreateAudioClipForStream(&download, "http://127.0.0.1/Tone.WAV?x=1", false, false, 0);
    ASSERT_NE(nullptr, clip);
    m_Clips.push_back(clip);
    EXPECT_EQ(kAudioTypeWAV, clip->GetLegacyData()->audioType);
    // A created clip holds one reference to the download until it is destroyed.
    EXPECT_EQ(1, download.References());
    // Not a stream: nothing is created before the last byte.
    download.Receive(4000);
    EXPECT_FALSE(clip->IsReadyToPlay());
    download.Receive(1000000);
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(22050u, clip->GetSampleCount());
    // 22050 frames at 22050 Hz is 1.0 s, within 1e-3.
    EXPECT_NEAR(1.0f, clip->GetLengthSeconds(), 1e-3f);
    EXPECT_EQ(22050u, clip->GetFrequency());
    DestroyClip(clip);
    // Destroying the clip released its one reference.
    EXPECT_EQ(0, download.References());
}

TEST(AudioClipDownloadFiles, ReadsAndSeeksStayInsideTheBytesReceived)
{
    TestDownload download(std::vector<uint8_t>(100, 7));
    unsigned int size = 0;
    void* handle = nullptr;
    void* record = nullptr;
    // The file name passed to the callbacks is the download source's own address, cast to a string
    // pointer.
    const char* name = reinterpret_cast<const char*>(static_cast<IAudioDownloadSource*>(&download));
    EXPECT_EQ(kResultInvalidParam, AudioClip::StreamFileOpen(nullptr, &size, &handle, &record));
    // Before any byte arrives, opening reports not ready instead of failing.
    EXPECT_EQ(kResultNotReady, AudioClip::StreamFileOpen(name, &size, &handle, &record));
    download.Receive(60);
    // After 60 of 100 bytes the open succeeds and already reports the full size of 100.
    ASSERT_EQ(kResultOK, AudioClip::StreamFileOpen(name, &size, &handle, &record));
    EXPECT_EQ(100u, size);
    uint8_t buffer[64];
    unsigned int read = 0;
    // Asking for 64 bytes with 60 received copies 60 and signals end of file.
    EXPECT_EQ(kResultFileEOF, AudioClip::StreamFileRead(handle, buffer, 64, &read, record));
    EXPECT_EQ(60u, read);
    // At the end of what arrived: nothing copied, end of file.
    EXPECT_EQ(kResultFileEOF, AudioClip::StreamFileRead(handle, buffer, 8, &read, record));
    EXPECT_EQ(0u, read);
    // Position 61 lies past the 60 received bytes, so the seek fails, while 10 lies inside.
    EXPECT_EQ(kResultFileCouldNotSeek, AudioClip::StreamFileSeek(handle, 61, record));
    EXPECT_EQ(kResultOK, AudioClip::StreamFileSeek(handle, 10, record));
    // Eight bytes from offset 10 end at 18, within the 60 received, so the read is whole and
    // returns OK.
    EXPECT_EQ(kResultOK, AudioClip::StreamFileRead(handle, buffer, 8, &read, record));
    EXPECT_EQ(8u, read);
    EXPECT_EQ(kResultInvalidParam, AudioClip::StreamFileRead(nullptr, buffer, 8, &read, record));
    EXPECT_EQ(kResultOK, AudioClip::StreamFileClose(handle, record));
}

TEST_F(AudioClipTest, MovieClipsReadTheirQueueWholeAndReportTheKitsRate)
{
    AudioClip* clip = MakeClip(StreamedResource(), 0, 0, 0.0f);
    int movie = 0;
    // A movie clip has no download and an empty URL; it keeps the movie pointer it was given.
    ASSERT_TRUE(clip->InitStream(nullptr, "", &movie, false, false, 0));
    EXPECT_EQ(0u, clip->GetSampleCount());
    EXPECT_EQ(0.0f, clip->GetLengthSeconds());
    // The clip reports a rate of 22050 although nothing set one.
    EXPECT_EQ(22050u, clip->GetFrequency());
    EXPECT_EQ(&movie, clip->GetMoviePlayback());

    std::vector<uint8_t> out(4096);
    void* buffer = out.data();
    clip->GetLegacyData()->queuedData.assign(4000, 1);
    // 4000 queued bytes cannot fill a 4096-byte request, so it is refused and the queue left
    // whole.
    EXPECT_FALSE(clip->GetQueuedAudioData(&buffer, 4096));
    EXPECT_EQ(4000u, clip->GetLegacyData()->queuedData.size());
    clip->GetLegacyData()->queuedData.assign(5000, 2);
    // From 5000 queued bytes, 4096 are copied and 5000 − 4096 = 904 remain. The last output byte
    // holds a queued value.
    EXPECT_TRUE(clip->GetQueuedAudioData(&buffer, 4096));
    EXPECT_EQ(904u, clip->GetLegacyData()->queuedData.size());
    EXPECT_EQ(2, out[4095]);

    // A clip without legacy data refuses, naming the operation.
    AudioClip* plain = MakeClip(m_Wav, 44100, 1, 1.0f);
    LogCapture log;
    EXPECT_FALSE(plain->GetQueuedAudioData(&buffer, 16));
    // The error names the full native signature of the refused operation.
    EXPECT_EQ(1, Count(log, "Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy AudioClip!"));

    // So do the kit's read callbacks on its sound, each with its own result.
    plain->LoadAudioData();
    // A loaded plain clip's kit sound lets the callbacks below be called directly on a clip
    // without legacy data.
    SoundHandle::Instance* instance = plain->GetSoundHandle().GetInstance();
    ASSERT_NE(nullptr, instance);
    SoundSystem::Sound* sound = instance->m_Sound;
    ASSERT_NE(nullptr, sound);
    uint8_t bytes[16] = {};
    const struct
    {
        SoundSystem::Result result;
        SoundSystem::Result expected;
        const char* message;
    } callbacks[] = {
        { AudioClip::moviepcmread(sound, bytes, sizeof(bytes)), SoundSystem::kResultFileNotFound,
            "Trying to call static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int) on non-legacy AudioClip!" },
        { AudioClip::ScriptPCMReadCallback(sound, bytes, sizeof(bytes)), SoundSystem::kResultFileEOF,
            "Trying to call static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int) on non-legacy AudioClip!" },
        { AudioClip::ScriptPCMSetPositionCallback(sound, 0, 0, SoundSystem::kTimeUnitPCM), SoundSystem::kResultFileCouldNotSeek,
            "Trying to call static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT) on non-legacy AudioClip!" },
    };
    for (const auto& callback : callbacks)
    {
        EXPECT_EQ(callback.expected, callback.result) << callback.message;
        EXPECT_EQ(1, Count(log, callback.message));
    }
}

TEST_F(AudioClipTest, EncoderDelayedClipsLoopFromTheirFirstRealSample)
{
    // Two seconds of sound after the encoder's 2112 priming frames, and a tail.
    const StreamedResource primed = m_File.Append(SoundTest::SineWav(440.0f, 44100, 92000, 0.5f));
    AudioClip* clip = MakeClip(primed, 44100, 1, 2.0f);
    // With compression format 7 the loop points skip the priming frames: they start at 2112 and
    // end at 2112 + 2 × 44100 = 90312, leaving 92000 − 90312 = 1688 frames of tail outside the
    // loop.
    clip->m_CompressionFormat = 7;
    clip->LoadAudioData();
    ASSERT_EQ(SoundHandle::kLoadStateReady, clip->GetLoadState());
    unsigned int start = 0, end = 0;
    ASSERT_EQ(kResultOK, clip->GetSoundHandle()->m_Sound->getLoopPoints(&start, kTimeUnitPCM, &end, kTimeUnitPCM));
    EXPECT_EQ(2112u, start);
    EXPECT_EQ(90312u, end);
}

TEST_F(AudioClipTest, AStreamsClipLetsItGoWhenItsVoiceEnds)
{
    AudioClip* streamed = MakeClip(m_Ogg, 48000, 1, 0.5f, SampleClip::kStreaming);
    SoundChannel voice = streamed->CreateChannel(true, 0);
    ASSERT_TRUE(voice.IsValid());
    ASSERT_TRUE(streamed->GetSoundHandle().IsValid());
    // Stopping a streamed clip's only voice also releases the clip's sound.
    voice->Stop();
    EXPECT_FALSE(voice.IsValid());
    EXPECT_FALSE(streamed->GetSoundHandle().IsValid());
    // A sample is kept.
    AudioClip* sample = MakeClip(m_Wav, 44100, 1, 1.0f);
    SoundChannel other = sample->CreateChannel(true, 0);
    ASSERT_TRUE(other.IsValid());
    other->Stop();
    // A sample clip keeps its sound after its voice stops.
    EXPECT_TRUE(sample->GetSoundHandle().IsValid());
}

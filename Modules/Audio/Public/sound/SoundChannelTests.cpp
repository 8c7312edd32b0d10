// Sound channels: settings buffered while the sound loads and applied when
// the voice arrives, clamping toward the kit, the mix volume and frequency
// products, the end of playback emptying every handle, and the pending
// voices of loading sounds and streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/SoundSystem/SoundTestSupport.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"

using namespace SoundSystem;

namespace
{
::testing::Environment* const s_SoundChannelEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager>);

// Each test gets the audio fixture's set-up plus one resource file holding a generated tone, which
// every handle in these tests opens.
class SoundChannelTest : public AudioTest::AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // Nothing below can load a sound without a sound manager, so set-up fails here instead of
        // in every test.
        ASSERT_NE(nullptr, GetSoundManager());
        // 0.25 s of a 440 Hz tone at 44100 Hz.
        m_Resource = m_File.Append(SoundTest::SineWav(440.0f, 44100, 11025));
    }
    // Each call opens the whole sound (sub-sound index -1) with no clip; the last argument is
    // false here, while a second voice on a stream asks the manager with true.
    SoundHandle Handle(Mode mode, uint32_t flags = 0)
    {
        return Sounds().GetHandle(m_Resource, -1, mode, flags, WeakPtr<SampleClip>(), false);
    }

    AudioTest::ResourceFile m_File{"sound-channel"};
    StreamedResource m_Resource;
};

// A non-blocking load leaves the sound loading, so the new channel has no kit voice yet and sits
// in the sound's pending list; every setting below must go to the parameter buffer.
TEST_F(SoundChannelTest, SettingsMadeWhileTheSoundLoadsReachTheVoiceWhenItStarts)
{
    SoundHandle handle = Handle(kModeDefault | kModeNonBlocking | kMode3D);
    ASSERT_TRUE(handle.IsValid());
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_EQ(nullptr, channel->GetFMODChannel());
    EXPECT_TRUE(channel->m_PendingLink.IsLinked());

    // The starting values are the opposite of what is expected, so the checks prove the queries
    // wrote them.
    bool playing = true, isVirtual = false;
    EXPECT_EQ(kResultOK, channel->isPlaying(&playing));
    EXPECT_EQ(kResultOK, channel->isVirtual(&isVirtual));
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);

    // Traced: volume 0.8 × 0.5 = 0.4 because the one-shot scale is on; pitch 2 × the base
    // frequency 44100 = 88200 once a voice exists.
    channel->m_OwnerVolume = 0.8f;
    channel->m_OneShotVolumeScale = 0.5f;
    channel->m_UseOneShotVolumeScale = true;
    channel->UpdateVolume();
    channel->m_Pitch = 2.0f;
    channel->UpdatePitch();
    const Vector position = {1.0f, 2.0f, 3.0f};
    const Vector velocity = {0.0f, 0.0f, -4.0f};
    // Two calls each pass one null pointer; the voice later reports both the position and the
    // velocity, so a null argument leaves the other buffered value as it was.
    EXPECT_EQ(kResultOK, channel->set3DAttributes(&position, nullptr));
    EXPECT_EQ(kResultOK, channel->set3DAttributes(nullptr, &velocity));
    EXPECT_EQ(kResultOK, channel->set3DMinMaxDistance(2.0f, 50.0f));
    EXPECT_EQ(kResultOK, channel->SetPositionPCM(1000));
    EXPECT_EQ(kResultOK, channel->setDelay(kDelayDSPClockEnd, 7, 9));
    EXPECT_EQ(kResultOK, channel->setMute(true));

    // Queries answer from the buffer.
    unsigned int pcm = 0, high = 0, low = 0;
    EXPECT_EQ(kResultOK, channel->GetPositionPCM(&pcm));
    EXPECT_EQ(1000u, pcm);
    EXPECT_EQ(kResultOK, channel->getDelay(kDelayDSPClockEnd, &high, &low));
    EXPECT_EQ(7u, high);
    EXPECT_EQ(9u, low);
    EXPECT_TRUE(channel->m_Buffer.anyPending);

    // Polls at most 500 frames with 1 ms sleeps, and stops as soon as the sound is ready and the
    // voice attached.
    for (int i = 0; i < 500 && channel->GetFMODChannel() == nullptr; ++i)
    {
        Frame();
        usleep(1000);
    }
    Channel* voice = channel->GetFMODChannel();
    ASSERT_NE(nullptr, voice);
    EXPECT_FALSE(channel->m_PendingLink.IsLinked());
    EXPECT_FALSE(channel->m_Buffer.anyPending);
    // The base frequency is read from the sound on attach and matches the 44100 Hz rate of the
    // tone written in set-up.
    EXPECT_FLOAT_EQ(44100.0f, channel->m_BaseFrequency);

    float volume = 0, frequency = 0, minDistance = 0, maxDistance = 0;
    bool paused = false, mute = false;
    Vector gotPosition = {}, gotVelocity = {};
    voice->getVolume(&volume);
    voice->getFrequency(&frequency);
    voice->getPaused(&paused);
    voice->getMute(&mute);
    voice->getPosition(&pcm, kTimeUnitPCM);
    voice->get3DAttributes(&gotPosition, &gotVelocity);
    voice->get3DMinMaxDistance(&minDistance, &maxDistance);
    // The buffered values arrive on the voice: 0.4 volume and 88200 Hz as traced above, paused
    // because the channel was created paused.
    EXPECT_FLOAT_EQ(0.4f, volume);
    EXPECT_FLOAT_EQ(88200.0f, frequency);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(mute);
    EXPECT_EQ(1000u, pcm);
    EXPECT_FLOAT_EQ(3.0f, gotPosition.z);
    EXPECT_FLOAT_EQ(-4.0f, gotVelocity.z);
    EXPECT_FLOAT_EQ(2.0f, minDistance);
    EXPECT_FLOAT_EQ(50.0f, maxDistance);
    voice->getDelay(kDelayDSPClockEnd, &high, &low);
    EXPECT_EQ(7u, high);
    EXPECT_EQ(9u, low);

    // A regular voice ignores the one-shot scale.
    channel->m_UseOneShotVolumeScale = false;
    // With the scale off, the volume is the owner's 0.8 alone.
    channel->UpdateVolume();
    voice->getVolume(&volume);
    EXPECT_FLOAT_EQ(0.8f, volume);
}

// Without non-blocking mode the sound is ready at once, so the channel is created with its voice
// and every setting goes straight to the kit.
TEST_F(SoundChannelTest, AnAttachedVoiceGetsClampedValuesWhileTheBufferKeepsThemAsGiven)
{
    SoundHandle handle = Handle(kModeDefault | kMode3D);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    Channel* voice = channel->GetFMODChannel();
    ASSERT_NE(nullptr, voice);

    struct Case
    {
        float min, max, sentMin, sentMax;
    };
    // Traced cases: min -5 is sent as 0; max 2 below min 10 is sent as 10; 1 and 500 pass
    // unchanged. In every case the buffer keeps the values as given.
    const Case cases[] = {{-5.0f, 2.0f, 0.0f, 2.0f}, {10.0f, 2.0f, 10.0f, 10.0f}, {1.0f, 500.0f, 1.0f, 500.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(kResultOK, channel->set3DMinMaxDistance(c.min, c.max));
        float minDistance = 0, maxDistance = 0;
        voice->get3DMinMaxDistance(&minDistance, &maxDistance);
        EXPECT_FLOAT_EQ(c.sentMin, minDistance) << c.min << ", " << c.max;
        EXPECT_FLOAT_EQ(c.sentMax, maxDistance) << c.min << ", " << c.max;
        EXPECT_FLOAT_EQ(c.min, channel->m_Buffer.minDist);
        EXPECT_FLOAT_EQ(c.max, channel->m_Buffer.maxDist);
    }
    // Pan level 1.7 reaches the voice as 1 and spread 400 as 360; the spread is not marked pending
    // because the voice was attached.
    EXPECT_EQ(kResultOK, channel->set3DPanLevel(1.7f));
    EXPECT_EQ(kResultOK, channel->set3DSpread(400.0f));
    float level = 0, spread = 0;
    voice->get3DPanLevel(&level);
    voice->get3DSpread(&spread);
    EXPECT_FLOAT_EQ(1.0f, level);
    EXPECT_FLOAT_EQ(360.0f, spread);
    EXPECT_FLOAT_EQ(400.0f, channel->m_Buffer.spread);
    EXPECT_FALSE(channel->m_Buffer.spreadPending);

    // Looping goes through the voice's mode.
    EXPECT_EQ(kResultOK, channel->SetLoop(true));
    Mode mode = 0;
    voice->getMode(&mode);
    EXPECT_NE(0u, mode & kModeLoopNormal);
    // No decoder plug-in is selected.
    EXPECT_EQ(nullptr, channel->CreateAmbisonicDecoder(nullptr));
}

// A channel of a loading sound has no voice, so Stop destroys it at once and every copy of its
// handle reads empty.
TEST_F(SoundChannelTest, StoppingOrEndingEmptiesEveryHandleAndTheRecordOutlivesTheChannel)
{
    // Waiting: destroyed at once.
    SoundHandle loading = Handle(kModeDefault | kModeNonBlocking);
    SoundChannel waiting = loading.CreateChannel(true);
    SoundChannel copy = waiting;
    SoundChannel::Record* record = waiting.GetRecord();
    ASSERT_TRUE(copy.IsValid());
    waiting->Stop();
    EXPECT_FALSE(waiting.IsValid());
    EXPECT_FALSE(copy.IsValid());
    // Both handles still count on the record after the instance is gone, so the record stays
    // readable; each handle's destructor drops one.
    EXPECT_EQ(2, record->GetRefCount());
    EXPECT_TRUE(loading->m_PendingChannels.IsEmpty());
    EXPECT_TRUE(Sounds().m_Channels.IsEmpty());

    // Attached: the kit's end callback inside stop destroys it.
    SoundHandle ready = Handle(kModeDefault);
    // A ready sound started unpaused has a voice, and Stop ends it through the kit's end callback.
    SoundChannel stopped = ready.CreateChannel(false);
    ASSERT_NE(nullptr, stopped->GetFMODChannel());
    stopped->Stop();
    EXPECT_FALSE(stopped.IsValid());
    EXPECT_TRUE(ready->m_Channels.IsEmpty());

    // Played to its end: the kit's update ends it.
    SoundChannel played = ready.CreateChannel(false);
    ASSERT_TRUE(played.IsValid());
    // The tone lasts 0.25 s (11025 samples at 44100 Hz); up to 2000 frames with 0.5 ms sleeps
    // leave room for the kit's update to end it.
    for (int i = 0; i < 2000 && played.IsValid(); ++i)
    {
        Frame();
        usleep(500);
    }
    EXPECT_FALSE(played.IsValid());
}

TEST_F(SoundChannelTest, OnlyTheEndOfAChannelsOwnVoiceDestroysIt)
{
    SoundHandle handle = Handle(kModeDefault);
    SoundChannel channel = handle.CreateChannel(true);
    Channel* voice = channel->GetFMODChannel();
    ASSERT_NE(nullptr, voice);
    // The rolloff callback returns the owner's attenuation, here 0.1, for a voice carrying this
    // channel's user data.
    channel->m_DistanceAttenuation = 0.1f;
    EXPECT_FLOAT_EQ(0.1f, SoundChannelInstance::GetDistanceAttenuationForVoice(voice));

    // A virtual-voice callback leaves the channel alive; only an end callback destroys it.
    EXPECT_EQ(kResultOK, SoundChannelInstance::FMODChannelCallback(voice, kChannelCallbackVirtualVoice, nullptr, nullptr));
    EXPECT_TRUE(channel.IsValid());

    // A voice whose user data is another kind of record.
    SoundChannelInstance::UserData foreign = {channel->m_UserData.tag ^ 1u, channel.GetInstance(), "other"};
    voice->setUserData(&foreign);
    EXPECT_EQ(kResultOK, SoundChannelInstance::FMODChannelCallback(voice, kChannelCallbackEnd, nullptr, nullptr));
    EXPECT_TRUE(channel.IsValid());
    EXPECT_FLOAT_EQ(1.0f, SoundChannelInstance::GetDistanceAttenuationForVoice(voice));

    voice->setUserData(&channel->m_UserData);
    EXPECT_EQ(kResultOK, SoundChannelInstance::FMODChannelCallback(voice, kChannelCallbackEnd, nullptr, nullptr));
    EXPECT_FALSE(channel.IsValid());
    // The pointer starts non-null so the check proves the end callback cleared the voice's user
    // data; the voice is stopped by hand afterwards because it is still in the kit.
    void* data = &foreign;
    voice->getUserData(&data);
    EXPECT_EQ(nullptr, data);
    voice->stop();
}

// Rebuilds by hand what CreateChannel leaves when the kit defers a start: a waiting channel on
// both lists of a ready sound.
TEST_F(SoundChannelTest, AChannelTheKitDeferredOnAReadySoundStartsOnALaterUpdate)
{
    SoundHandle handle = Handle(kModeDefault);
    ASSERT_EQ(SoundHandle::kLoadStateReady, handle.GetLoadState());
    // What a deferred start leaves behind: a waiting channel of a loaded sound.
    SoundChannel channel = SoundChannel::Create(handle, true);
    handle->m_PendingChannels.PushBack(channel->m_PendingLink);
    handle->m_Channels.PushBack(channel->m_SoundLink);
    channel->m_OwnerVolume = 0.3f;
    // The manager's update starts the waiting channel; the volume 0.3 set before it had a voice is
    // applied and the channel stays paused as created.
    Sounds().Update();
    ASSERT_NE(nullptr, channel->GetFMODChannel());
    EXPECT_TRUE(handle->m_PendingChannels.IsEmpty());
    float volume = 0;
    bool paused = false;
    channel->GetFMODChannel()->getVolume(&volume);
    channel->GetFMODChannel()->getPaused(&paused);
    EXPECT_FLOAT_EQ(0.3f, volume);
    EXPECT_TRUE(paused);
}

// A stream instance is never shared: the first voice uses the existing instance, a second one
// opens another instance and the handle moves to it.
TEST_F(SoundChannelTest, ASecondVoiceOnAStreamOpensAnotherInstanceAndTheHandleFollowsIt)
{
    const Mode mode = kModeDefault | kModeCreateStream;
    SoundHandle handle = Handle(mode, SoundHandle::kFlagStream);
    ASSERT_EQ(SoundHandle::kLoadStateReady, handle.GetLoadState());
    SoundHandle::Instance* first = handle.GetInstance();
    SoundChannel one = handle.CreateChannel(true);
    ASSERT_TRUE(one.IsValid());
    EXPECT_EQ(first, handle.GetInstance());
    SoundChannel two = handle.CreateChannel(true);
    ASSERT_TRUE(two.IsValid());
    SoundHandle::Instance* second = handle.GetInstance();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, two->GetSoundHandle().GetInstance());
    // LinkSibling puts the new instance right before the first in the ring, so the second's next
    // sibling is the first.
    EXPECT_EQ(first, second->m_NextSibling);
    EXPECT_NE(nullptr, two->GetFMODChannel());
}

// Disposing the instance stops every channel on it and empties its list; the extra handle keeps
// the record counted.
TEST_F(SoundChannelTest, DisposingASoundStopsItsChannelsAndRefusesNewOnes)
{
    SoundHandle handle = Handle(kModeDefault);
    SoundChannel a = handle.CreateChannel(true);
    SoundHandle loading = Handle(kModeDefault | kModeNonBlocking);
    SoundChannel b = handle.CreateChannel(false);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    SoundHandle::Instance* instance = handle.GetInstance();
    SoundHandle keep = handle;
    instance->Dispose();
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_TRUE(instance->m_Channels.IsEmpty());

    LogCapture log;
    // The disposed instance is called directly, because the handle itself now reads empty and
    // would return before the disposed check; the test expects exactly one logged error.
    EXPECT_FALSE(instance->CreateChannel(keep, true).IsValid());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Error: Trying to play disposed sound!\n", log.Entries()[0].message);
    // An empty handle gives an empty channel.
    EXPECT_FALSE(SoundHandle().CreateChannel(true).IsValid());
}
}

/*
 * Exercises AudioManager against the sound kit's null non-real-time output, which SetUp selects
 * through MIRUX_AUDIO_OUTPUT before creating each fixture's manager. Every test gets a new manager
 * with default settings from Reset, and TearDown closes its system with MainThreadCleanup before
 * destroying it. Most tests change the public serialized fields and then call AwakeFromLoad, which
 * builds the system or applies the change, and inspect the result through the kit objects the
 * manager exposes. Two file-level statics are shared with callbacks on the global
 * audioConfigurationChanged list, so each test that registers one unregisters it before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioPluginHostState.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Testing/LogCapture.h"

using namespace SoundSystem;
using AudioTest::Count;

namespace
{
::testing::Environment* const s_AudioManagerTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager>);

std::string NameOf(ChannelGroup* group)
{
    // Zero-filled so the result is an empty, terminated string even if getName writes nothing.
    char name[64] = {};
    group->getName(name, sizeof(name));
    return name;
}

class AudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With "none-nrt", each Update in these tests mixes exactly one block, which the clock and
        // pause tests count on.
        setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
        m_Manager = NewObject<AudioManager>();
        // Reset sets the defaults the tests assume: speaker mode 2, rate 0, buffer 0, 512 virtual
        // and 32 real voices.
        m_Manager->Reset();
    }
    void TearDown() override
    {
        // The kit system is closed while the manager still exists; only then is the object
        // destroyed.
        m_Manager->MainThreadCleanup();
        DestroySingleObject(m_Manager);
    }

    AudioManager* m_Manager = nullptr;
};

// Counts notifications across a test; each test zeroes it after registering its callback.
int s_ConfigurationChanges = 0;
// The manager the nesting callback changes; set by the test that registers that callback.
AudioManager* s_NestingManager = nullptr;

void CountConfigurationChange()
{
    ++s_ConfigurationChanges;
}

// Changes the configuration again from inside the notification.
void ChangeConfigurationAgain()
{
    ++s_ConfigurationChanges;
    // Toggles between 512 and 256, so each call differs from the active buffer size and forces one
    // more rebuild and notification.
    s_NestingManager->m_DSPBufferSize = s_NestingManager->m_DSPBufferSize == 512 ? 256 : 512;
    s_NestingManager->AwakeFromLoad(kDefaultAwakeFromLoad);
}
}

TEST_F(AudioManagerTest, CheckConsistencyClampsEverySettingIntoItsRange)
{
    struct Case
    {
        const char* name;
        void (*set)(AudioManager&);
        bool (*holds)(const AudioManager&);
    };
    const Case cases[] = {
        {"volume 1.5", [](AudioManager& m) { m.m_Volume = 1.5f; }, [](const AudioManager& m) { return m.m_Volume == 1.0f; }},
        {"rolloff -2", [](AudioManager& m) { m.m_RolloffScale = -2.0f; }, [](const AudioManager& m) { return m.m_RolloffScale == 0.0f; }},
        {"doppler 11", [](AudioManager& m) { m.m_DopplerFactor = 11.0f; }, [](const AudioManager& m) { return m.m_DopplerFactor == 10.0f; }},
        {"speaker mode 0", [](AudioManager& m) { m.m_DefaultSpeakerMode = 0; }, [](const AudioManager& m) { return m.m_DefaultSpeakerMode == 1; }},
        {"speaker mode 9", [](AudioManager& m) { m.m_DefaultSpeakerMode = 9; }, [](const AudioManager& m) { return m.m_DefaultSpeakerMode == 7; }},
        {"sample rate 192000", [](AudioManager& m) { m.m_SampleRate = 192000; }, [](const AudioManager& m) { return m.m_SampleRate == 96000; }},
        {"buffer -1", [](AudioManager& m) { m.m_DSPBufferSize = -1; }, [](const AudioManager& m) { return m.m_DSPBufferSize == 0; }},
        {"buffer 10000", [](AudioManager& m) { m.m_DSPBufferSize = 10000; }, [](const AudioManager& m) { return m.m_DSPBufferSize == 8192; }},
        {"virtual 5000", [](AudioManager& m) { m.m_VirtualVoiceCount = 5000; }, [](const AudioManager& m) { return m.m_VirtualVoiceCount == 4095; }},
        {"real 0", [](AudioManager& m) { m.m_RealVoiceCount = 0; }, [](const AudioManager& m) { return m.m_RealVoiceCount == 1; }},
        {"real 300", [](AudioManager& m) { m.m_RealVoiceCount = 300; }, [](const AudioManager& m) { return m.m_RealVoiceCount == 255; }},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the defaults, so no value set by an earlier case can hide a clamp.
        m_Manager->Reset();
        c.set(*m_Manager);
        m_Manager->CheckConsistency();
        EXPECT_TRUE(c.holds(*m_Manager)) << c.name;
    }
}

TEST_F(AudioManagerTest, StreamLayoutEndsWithTwoEmptyNamesTwoBoolsAndPadding)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*m_Manager, bytes, 0);
    // 32 bytes of eight 4-byte numeric fields, then 12 bytes of tail.
    ASSERT_EQ(44u, bytes.size());
    float volume = 0.0f;
    std::memcpy(&volume, bytes.data(), 4);
    EXPECT_EQ(1.0f, volume);
    int32_t virtualVoices = 0;
    std::memcpy(&virtualVoices, bytes.data() + 24, 4);
    EXPECT_EQ(512, virtualVoices);
    // Two empty names take eight zero bytes at offset 32, then m_DisableAudio (0) and
    // m_VirtualizeEffects (1), then two padding bytes that round the stream to 44.
    const uint8_t tail[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(0, std::memcmp(tail, bytes.data() + 32, sizeof(tail)));

    AudioManager* copy = NewObject<AudioManager>();
    copy->Reset();
    // Set to false so that reading back true proves the flag came from the stream.
    copy->m_VirtualizeEffects = false;
    m_Manager->m_SampleRate = 22050;
    WriteObjectToMemory(*m_Manager, bytes, 0);
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_EQ(22050, copy->m_SampleRate);
    EXPECT_TRUE(copy->m_VirtualizeEffects);
    DestroySingleObject(copy);
}

TEST_F(AudioManagerTest, AwakeOnNoSoundBuildsTheGroupTreeWithTheMasterEffect)
{
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    // The Reset defaults unchanged: zero rate and buffer mean the kit's own values, yet the stored
    // configuration keeps the zeros.
    const AudioManager::Configuration expected = {2, 0, 0, 512, 32};
    EXPECT_TRUE(expected == m_Manager->GetActiveConfiguration());

    ChannelGroup* master = m_Manager->GetChannelGroup_FMODMaster();
    DSP* head = nullptr;
    master->getDSPHead(&head);
    char name[32] = {};
    head->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("MasterDSP", name);
    // The unit takes its input's width; the definition declares 64 channels.
    int channels = -1;
    head->getInfo(nullptr, nullptr, &channels, nullptr, nullptr);
    // A channel count of 0 in getInfo while the definition says 64 shows the unit follows its
    // input rather than its declared width.
    EXPECT_EQ(0, channels);
    ASSERT_NE(nullptr, GetAudioEffectState(head));
    EXPECT_EQ(64u, GetAudioEffectState(head)->wrapper->GetDefinition().channels);

    int groups = 0;
    master->getNumGroups(&groups);
    // The master holds only the two IgnoreVol groups; each UseVol group hangs one level lower,
    // under its IgnoreVol sibling.
    ASSERT_EQ(2, groups);
    ChannelGroup* child = nullptr;
    master->getGroup(0, &child);
    EXPECT_EQ("FX_IgnoreVol", NameOf(child));
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_IgnoreVolume(), child);
    master->getGroup(1, &child);
    EXPECT_EQ("NoFX_IgnoreVol", NameOf(child));
    ChannelGroup* parent = nullptr;
    m_Manager->GetChannelGroup_FX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_IgnoreVolume(), parent);
    m_Manager->GetChannelGroup_NoFX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_NoFX_IgnoreVolume(), parent);

    // The master effect advances the host clock by every block.
    const uint64_t before = GetAudioPluginHostState().currentDSPClock.load();
    m_Manager->Update();
    // One Update with the kit's default 1024-sample buffer moves the host clock by one block of
    // 1024.
    EXPECT_EQ(before + 1024, GetAudioPluginHostState().currentDSPClock.load());
    EXPECT_EQ(1u, GetAudioPluginHostState().flags.load() & AudioPluginHostState::kFlagUpdated);
    EXPECT_EQ(48000u, GetAudioPluginHostState().sampleRate.load());
}

TEST_F(AudioManagerTest, VolumeAndRolloffApplyWithoutARebuildTheBufferSizeRebuilds)
{
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&CountConfigurationChange);
    s_ConfigurationChanges = 0;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    DSP* masterDSP = m_Manager->GetMasterDSP();
    m_Manager->m_Volume = 0.25f;
    m_Manager->m_RolloffScale = 3.0f;
    // Volume and rolloff are not part of Configuration, so this awake keeps the same master effect
    // and sends no notification.
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(masterDSP, m_Manager->GetMasterDSP());
    EXPECT_EQ(0, s_ConfigurationChanges);
    float volume = 0.0f;
    m_Manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    float rolloff = 0.0f;
    m_Manager->GetFMODSystem()->get3DSettings(nullptr, nullptr, &rolloff);
    EXPECT_EQ(3.0f, rolloff);

    m_Manager->m_DSPBufferSize = 256;
    // A new buffer size changes Configuration, so the system is rebuilt and listeners are notified
    // once.
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(1, s_ConfigurationChanges);
    unsigned int length = 0;
    m_Manager->GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(256u, length);
    EXPECT_EQ(256, m_Manager->GetActiveConfiguration().dspBufferSize);

    // Back to 0: the kit's own length, read before the first change.
    m_Manager->m_DSPBufferSize = 0;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Manager->GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    // 1024 is the length the kit reported before any explicit size was applied; 0 restores it
    // rather than passing 0 to the kit.
    EXPECT_EQ(1024u, length);
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&CountConfigurationChange);
}

TEST_F(AudioManagerTest, NestedConfigurationChangesRunTwiceThenLogTheRecursion)
{
    LogCapture log;
    s_NestingManager = m_Manager;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&ChangeConfigurationAgain);
    s_ConfigurationChanges = 0;
    m_Manager->m_DSPBufferSize = 512;
    // 0 to 512 notifies (count 1), the callback's change to 256 notifies again (count 2), and its
    // change back to 512 hits the two-deep limit, which logs once instead of notifying.
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&ChangeConfigurationAgain);
    EXPECT_EQ(2, s_ConfigurationChanges);
    EXPECT_EQ(1, Count(log, "It appears that OnAudioConfigurationChanged is being called recursively"));
    // The refused third notification still leaves a running system.
    EXPECT_NE(nullptr, m_Manager->GetFMODSystem());
}

TEST_F(AudioManagerTest, AnOutputRefusingInitFallsBackToTheNullOutputOnce)
{
    // A wav output into a folder that does not exist makes the output fail to initialize.
    setenv("MIRUX_AUDIO_OUTPUT", "wav:/nonexistent-folder/audio.wav", 1);
    LogCapture log;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(nullptr, m_Manager->GetFMODSystem());
    EXPECT_FALSE(m_Manager->IsAudioDisabled());
    EXPECT_EQ(1, Count(log, "FMOD failed to initialize the output device, attempting to initialize the null output."));
    EXPECT_EQ(0, Count(log, "This version of FMOD does not support debug output"));
    // Restored so the failing output does not outlive this test.
    setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
}

TEST_F(AudioManagerTest, DisabledAudioCreatesNoSystem)
{
    m_Manager->m_DisableAudio = true;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, m_Manager->GetFMODSystem());
    // With no system the clock reads 0 and no definitions are returned.
    EXPECT_EQ(0u, m_Manager->GetDSPClock());
    int count = -1;
    EXPECT_EQ(nullptr, m_Manager->GetAudioEffectDefinitions(count));
    EXPECT_EQ(0, count);
}

TEST_F(AudioManagerTest, TwoPausedSecondsAt48000HzAdd96000PausedTicks)
{
    // At 48000 Hz with 960-sample blocks, each Update adds 960 ticks, so 100 updates are 96000
    // ticks, two seconds.
    m_Manager->m_SampleRate = 48000;
    m_Manager->m_DSPBufferSize = 960;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // One unpaused block runs first, so its ticks must not be counted as paused.
    m_Manager->Update();
    m_Manager->SetPlayerPaused(true);
    EXPECT_TRUE(m_Manager->IsPaused(true));
    for (int i = 0; i < 100; ++i)
        m_Manager->Update();
    // A second pause while already paused keeps the first start point; the following unpause adds
    // the 96000 once.
    m_Manager->SetPlayerPaused(true);
    m_Manager->SetPlayerPaused(false);
    EXPECT_EQ(96000u, m_Manager->GetPausedTicks());
    // Unpausing when not paused adds nothing.
    m_Manager->SetPlayerPaused(false);
    EXPECT_EQ(96000u, m_Manager->GetPausedTicks());

    m_Manager->SetPause(true);
    // The listener pause counts only when not ignored, but its time is still added: one block
    // gives 96000 + 960.
    EXPECT_FALSE(m_Manager->IsPaused(true));
    EXPECT_TRUE(m_Manager->IsPaused(false));
    m_Manager->Update();
    m_Manager->SetPause(false);
    EXPECT_EQ(96000u + 960u, m_Manager->GetPausedTicks());
}

TEST_F(AudioManagerTest, SelectingDriversByIdentifier)
{
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    System* system = m_Manager->GetFMODSystem();
    Guid current = {};
    char name[64];
    ASSERT_EQ(kResultOK, system->getDriverInfo(0, name, sizeof(name), &current));
    EXPECT_TRUE(m_Manager->SetOutputDriverByGUID(&current));
    // A null identifier is accepted as well as the identifier of driver 0; an identifier matching
    // no driver is refused.
    EXPECT_TRUE(m_Manager->SetOutputDriverByGUID(nullptr));
    Guid unknown = {};
    unknown.data1 = 0x1234;
    EXPECT_FALSE(m_Manager->SetOutputDriverByGUID(&unknown));
    // The reopen notification returns kResultInvalidParam when given a name in the second data
    // pointer and kResultOK with none.
    EXPECT_EQ(kResultInvalidParam, AudioManager::SystemCallback(system, kSystemCallbackDeviceReopen, nullptr, name));
    EXPECT_EQ(kResultOK, AudioManager::SystemCallback(system, kSystemCallbackDeviceReopen, nullptr, nullptr));
    EXPECT_EQ(kResultOK, AudioManager::SystemCallback(system, kSystemCallbackDeviceListChanged, nullptr, nullptr));
}

TEST_F(AudioManagerTest, SpeakerModeAboveTheDeviceFallsToItUnlessItIsTheMatrixMode)
{
    const struct
    {
        int asked;
        SpeakerMode running;
    } cases[] = {{6, kSpeakerModeStereo}, {7, kSpeakerModeMatrixStereo}, {1, kSpeakerModeMono}};
    for (const auto& c : cases)
    {
        // Each case closes the previous system and restores defaults so the asked mode is the only
        // difference.
        m_Manager->MainThreadCleanup();
        m_Manager->Reset();
        m_Manager->m_DefaultSpeakerMode = c.asked;
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem()) << c.asked;
        SpeakerMode mode = kSpeakerModeRaw;
        m_Manager->GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(c.running, mode) << c.asked;
        // The active configuration keeps what was asked: a second awake does not rebuild.
        DSP* master = m_Manager->GetMasterDSP();
        // Because the stored configuration holds the asked mode, not the running one, the second
        // awake sees no change and keeps the same master effect.
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(master, m_Manager->GetMasterDSP()) << c.asked;
    }
}

TEST_F(AudioManagerTest, SoundsReadTheirBytesThroughTheEngineFileSystem)
{
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    System* system = m_Manager->GetFMODSystem();
    ASSERT_NE(nullptr, system);
    // A resource file: 100 bytes before the sound, 50 after it.
    const float samples[4] = {0.5f, -0.5f, 0.25f, -0.25f};
    const uint8_t header[44] = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0, 1, 0,
        0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 32, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0};
    const size_t wavSize = sizeof(header) + sizeof(samples);
    // 100 leading and 50 trailing filler bytes of 0xAB around 60 bytes of sound (44 header plus
    // four 4-byte floats), so only the offset and length given below find it.
    std::vector<uint8_t> file(100 + wavSize + 50, 0xAB);
    std::memcpy(file.data() + 100, header, sizeof(header));
    std::memcpy(file.data() + 100 + sizeof(header), samples, sizeof(samples));
    // The process id keeps parallel test processes from sharing one file.
    const std::string path = std::string(::testing::TempDir()) + "audio-resource-" + std::to_string(::getpid()) + ".resource";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    CreateSoundExInfo info = {};
    info.size = sizeof(info);
    // The sound is read from byte 100 for 60 bytes; the four stored floats give a length of 4 PCM
    // samples.
    info.fileOffset = 100;
    info.length = static_cast<unsigned int>(wavSize);
    info.suggestedSoundType = kSoundTypeResource;
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOK, system->createSound(path.c_str(), kModeCreateSample | kMode3D, &info, &sound));
    unsigned int length = 0;
    sound->getLength(&length, kTimeUnitPCM);
    EXPECT_EQ(4u, length);
    sound->release();
    std::remove(path.c_str());
    // With the file removed, the same request must reach the file again and fail with
    // kResultFileNotFound.
    EXPECT_EQ(kResultFileNotFound, system->createSound(path.c_str(), kModeCreateSample, &info, &sound));
}

TEST_F(AudioManagerTest, ARateTheKitRefusesFallsBackToTheCurrentRateSilently)
{
    LogCapture log;
    // The kit refuses 4000 Hz, so the system keeps its current 48000 Hz and nothing starting with
    // "FMOD failed" is logged.
    m_Manager->m_SampleRate = 4000;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    int rate = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(0, Count(log, "FMOD failed"));
    // The system is closed so the next awake builds a new one at 22050 Hz, which the kit accepts.
    m_Manager->MainThreadCleanup();
    m_Manager->m_SampleRate = 22050;
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(22050, rate);
}

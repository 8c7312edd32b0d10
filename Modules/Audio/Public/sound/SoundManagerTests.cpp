// Sound instances and handles: sharing of ready sounds, streams that are
// never shared, non-blocking loads polled by the update, failures, weak
// handles after disposal and the frees the disposed list waits for.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioTestSupport.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/SoundSystem/SoundTestSupport.h"
#include "Runtime/BaseClasses/TestClassesEnvironment.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"

using namespace SoundSystem;

namespace
{
::testing::Environment* const s_SoundManagerEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestClassesEnvironment<GameManager, GlobalGameManager, AudioManager>);

// Each test gets a sound manager and a resource file with the tone between padding, so every open
// must honour the resource's offset and size.
class SoundManagerTest : public AudioTest::AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        ASSERT_NE(nullptr, GetSoundManager());
        // A resource file: 100 bytes of padding, a 0.5 s tone, 50 bytes of padding.
        m_File.Append(std::vector<uint8_t>(100, 0xAB));
        // Append returns the range it wrote, so m_Resource starts after the 100 padding bytes and
        // covers only the tone.
        m_Resource = m_File.Append(SoundTest::SineWav(440.0f, 44100, 22050));
        m_File.Append(std::vector<uint8_t>(50, 0xCD));
    }

    AudioTest::ResourceFile m_File{"sound-manager"};
    StreamedResource m_Resource;
};

TEST_F(SoundManagerTest, ReadySoundsOnTheSameBytesAreSharedStreamsAreNot)
{
    const Mode mode = kModeDefault;
    SoundHandle first = Sounds().GetHandle(m_Resource, -1, mode, 0, WeakPtr<SampleClip>(), false);
    // In blocking mode the instance is ready on return and lands in the loaded list, where the
    // second request finds it.
    ASSERT_EQ(SoundHandle::kLoadStateReady, first.GetLoadState());
    // 22050 PCM samples at 44100 Hz is 0.5 s, which is the 500 ms checked next.
    EXPECT_EQ(22050u, first.GetLengthPCM());
    EXPECT_FLOAT_EQ(500.0f, first.GetLengthMS());
    SoundHandle second = Sounds().GetHandle(m_Resource, -1, mode, 0, WeakPtr<SampleClip>(), false);
    EXPECT_EQ(first.GetInstance(), second.GetInstance());

    struct Case
    {
        const char* what;
        int subSound;
        Mode mode;
        uint32_t flags;
        bool forceNew;
    };
    // Each case changes one key of the sharing match (sub-sound index or mode) or skips the
    // search, and must get an instance of its own.
    const Case different[] = {
        {"another sub-sound index", 0, mode, 0, false},
        {"another mode", -1, mode | kModeLoopNormal, 0, false},
        {"forced", -1, mode, 0, true},
    };
    for (const Case& c : different)
    {
        SoundHandle other = Sounds().GetHandle(m_Resource, c.subSound, c.mode, c.flags, WeakPtr<SampleClip>(), c.forceNew);
        EXPECT_TRUE(other.IsValid()) << c.what;
        EXPECT_NE(first.GetInstance(), other.GetInstance()) << c.what;
    }

    const Mode streamMode = mode | kModeCreateStream;
    // Stream-flagged instances are never matched by the sharing search, so each stream request
    // opens its own.
    SoundHandle stream = Sounds().GetHandle(m_Resource, -1, streamMode, SoundHandle::kFlagStream, WeakPtr<SampleClip>(), false);
    ASSERT_EQ(SoundHandle::kLoadStateReady, stream.GetLoadState());
    SoundHandle stream2 = Sounds().GetHandle(m_Resource, -1, streamMode, SoundHandle::kFlagStream, WeakPtr<SampleClip>(), false);
    EXPECT_NE(stream.GetInstance(), stream2.GetInstance());
    // Sharing never hands out a stream, even to a request that is not one.
    EXPECT_NE(stream.GetInstance(), Sounds().GetHandle(m_Resource, -1, streamMode, 0, WeakPtr<SampleClip>(), false).GetInstance());
}

TEST_F(SoundManagerTest, NonBlockingLoadsArePolledAndKeptForReuseWhenReleased)
{
    const Mode mode = kModeDefault | kModeNonBlocking;
    SoundHandle handle = Sounds().GetHandle(m_Resource, -1, mode, 0, WeakPtr<SampleClip>(), false);
    ASSERT_TRUE(handle.IsValid());
    SoundHandle::Instance* instance = handle.GetInstance();
    // Loading sounds are not shared, and report no length yet.
    SoundHandle meanwhile = Sounds().GetHandle(m_Resource, -1, mode, 0, WeakPtr<SampleClip>(), false);
    EXPECT_NE(instance, meanwhile.GetInstance());
    meanwhile.Release();
    handle.Release();
    // A released handle reports a length of 0.
    EXPECT_EQ(0u, handle.GetLengthPCM());

    // The raw instance is wrapped again, which relies on the loading instance living on after both
    // handles were released.
    SoundHandle poll(instance);
    UpdateUntilSettled(poll);
    ASSERT_EQ(SoundHandle::kLoadStateReady, poll.GetLoadState());
    // m_UpdateCount rises with each Update that polls the instance, so a positive count shows the
    // load was finished by polling.
    EXPECT_GT(instance->m_UpdateCount, 0);
    EXPECT_EQ(22050u, poll.GetLengthPCM());
    // Once ready, the instance sits in the loaded list, so the same non-blocking request now
    // shares it.
    EXPECT_EQ(instance, Sounds().GetHandle(m_Resource, -1, mode, 0, WeakPtr<SampleClip>(), false).GetInstance());
}

TEST_F(SoundManagerTest, FailedLoadsGiveEmptyHandlesOrStateFourThenAreFreed)
{
    LogCapture log;
    StreamedResource missing = m_Resource;
    missing.m_Source = "/tmp/mirux-no-such-sound.resource";
    // A missing file fails the blocking open at once, giving an empty handle.
    EXPECT_FALSE(Sounds().GetHandle(missing, -1, kModeDefault, 0, WeakPtr<SampleClip>(), false).IsValid());
    int creationErrors = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        creationErrors += entry.message.find("Error: Cannot create FMOD::Sound instance for resource /tmp/mirux-no-such-sound.resource, (") == 0;
    EXPECT_EQ(1, creationErrors);

    StreamedResource garbage = m_Resource;
    // Offset 0 with size 100 covers only the 0xAB padding, which is not a sound.
    garbage.m_Offset = 0;
    garbage.m_Size = 100;
    SoundHandle failing = Sounds().GetHandle(garbage, -1, kModeDefault | kModeNonBlocking, 0, WeakPtr<SampleClip>(), false);
    // The call succeeds; the background open fails.
    ASSERT_TRUE(failing.IsValid());
    // The load is polled by hand, for at most 500 rounds about 1 ms apart, so the manager's Update
    // does not dispose it before its state is checked.
    for (int i = 0; i < 500 && failing.GetLoadState() == SoundHandle::kLoadStateLoadingContainer; ++i)
    {
        m_Manager->GetFMODSystem()->update();
        failing->UpdateLoadState();
        usleep(1000);
    }
    EXPECT_EQ(SoundHandle::kLoadStateFailed, failing.GetLoadState());
    EXPECT_EQ(0u, failing.GetLengthPCM());
    // The next update disposes and frees it.
    Sounds().Update();
    EXPECT_FALSE(failing.IsValid());
    EXPECT_TRUE(Sounds().GetDisposedList().IsEmpty());
    EXPECT_TRUE(Sounds().GetLoadingList().IsEmpty());
}

TEST_F(SoundManagerTest, DisposedInstancesEmptyEveryHandleAndAreFreedOnce)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, -1, kModeDefault, 0, WeakPtr<SampleClip>(), false);
    SoundHandle copy = handle;
    // Disposing the instance empties every handle to it, the copy as well.
    handle->Dispose();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateNone, copy.GetLoadState());
    // The instance was ready, so this update frees it and leaves none waiting.
    Sounds().Update();
    EXPECT_TRUE(Sounds().GetDisposedList().IsEmpty());
    EXPECT_EQ(0, Sounds().GetStatistics().disposedWaiting);
    // The handles still hold the record; releasing them afterwards is safe.
    copy.Release();
    handle.Release();

    // A ready sound whose last handle goes is disposed, and freed by the flush.
    SoundHandle last = Sounds().GetHandle(m_Resource, -1, kModeDefault, 0, WeakPtr<SampleClip>(), false);
    last.Release();
    EXPECT_FALSE(Sounds().GetDisposedList().IsEmpty());
    // The flush keeps updating until the disposed list is empty.
    Sounds().FlushDisposedSounds();
    EXPECT_TRUE(Sounds().GetLoadedList().IsEmpty());
}

TEST_F(SoundManagerTest, ClosingWaitsForSoundsStillOpening)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, -1, kModeDefault | kModeNonBlocking, 0, WeakPtr<SampleClip>(), false);
    ASSERT_TRUE(handle.IsValid());
    // The sound manager's destructor polls loads still running to an end before freeing them;
    // afterwards the handle is empty and no sound manager remains.
    m_Manager->CloseFMOD();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(nullptr, m_Manager->GetSoundManager());
}
}

namespace
{
// Each operation, even on an empty handle, runs on a worker thread and must abort the whole
// process.
TEST(SoundHandleDeathTest, OperationsOffTheMainThreadStopTheProcess)
{
    const struct
    {
        const char* name;
        void (*call)();
    } operations[] = {
        { "GetLoadState", [] { SoundHandle().GetLoadState(); } },
        { "Release", [] { SoundHandle().Release(); } },
        { "operator->", [] { SoundHandle handle; (void)handle.operator->(); } },
    };
    // The empty pattern accepts any output, so only the signal is checked, and the operation's
    // name labels a failure.
    for (const auto& operation : operations)
    {
        // The message goes to the log (standard output); the abort is what a caller sees.
        EXPECT_EXIT(
            {
                std::thread worker(operation.call);
                worker.join();
            },
            ::testing::KilledBySignal(SIGABRT), "")
            << operation.name;
    }
}
}

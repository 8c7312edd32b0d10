/*
 * Tests the media loader against a media layer that has no decoder: the composition rate
 * arithmetic, opens that fail at once or later through the error callback, clip bytes served by
 * the resource loader, refused requests, callbacks dropped after close or termination, clip facts
 * before tracks load, alpha detection and the audio tap. Each fixture test gets a fresh loader
 * tied to a recording owner and an error record. An open that succeeds only shows its later
 * failure once DrainMediaQueues has run the blocks it posted. Tear-down drains again, so nothing
 * the loader queued outlives the test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Media/MediaQueue.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/PlayerPriv.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// Accepts every audio track and keeps only the latest delivery from the tap, so a test can see
// both whether audio arrived and what it was.
class RecordingOwner : public PlayerPriv
{
public:
    bool IsAudioTrackEnabled(uint16_t) const override { return true; }
    bool RoutesAudioTrackToSource(uint16_t) const override { return true; }
    bool PrepareAudioTrack(uint16_t, uint32_t, uint32_t) override { return true; }
    void HandleAudioSamples(uint16_t track, const float* samples, uint32_t frames) override
    {
        lastTrack = track;
        // frames * 2 matches the two interleaved channels the tap test prepares; each delivery
        // replaces the previous samples.
        delivered.assign(samples, samples + frames * 2);
        ++deliveries;
    }

    uint16_t lastTrack = 0;
    std::vector<float> delivered;
    int deliveries = 0;
};

struct ErrorRecord
{
    std::vector<std::string> messages;

    // The message is copied into a std::string so that tests can compare it with plain string
    // literals.
    static void Record(void* target, const core::string& message)
    {
        static_cast<ErrorRecord*>(target)->messages.push_back(message.c_str());
    }
};

// Runs everything the media layer has queued so far: the high-priority
// queue's blocks, then the main-queue blocks they posted.
void DrainMediaQueues()
{
    PlatformSemaphore done;
    done.Create();
    // This marker block is queued behind whatever the loader has already put on the high-priority
    // queue; waiting for its signal lets that earlier work get its turn.
    GetMediaGlobalQueue(kMediaQueueHigh).DispatchAsync([&done] { done.Signal(); });
    done.WaitForSignal();
    // RunOnce(0.0) does not wait, so the loop keeps pumping the main queue until the marker posted
    // here has run.
    bool ran = false;
    ShellRunLoop::Main().DispatchAsync([&ran] { ran = true; });
    while (!ran)
        ShellRunLoop::Main().RunOnce(0.0);
}

std::string AbsolutePath(const char* path)
{
    // Expected file URLs use the absolute path as the runtime resolves it, so they do not depend
    // on the working directory.
    return PathToAbsolutePath(core::string(path)).c_str();
}
}

TEST(CompositionRateTest, MultiplierIsThePowerOfTwoNearestTheRate)
{
    // next is the expected multiplier. The tolerance is half the absolute player rate: with rate 5
    // and multiplier 1, the multiplier becomes 4, the player rate 5 / 4 = 1.25 and the tolerance
    // 0.625.
    struct Case { int32_t multiplier; float rate; bool pending; int32_t next; float playerRate; double tolerance; };
    const Case cases[] = {
        { 1, 5.0f, false, 4, 1.25f, 0.625 },
        { 4, 1.5f, false, 2, 0.75f, 0.375 },
        { 2, 0.3f, false, 1, 0.3f, 0.15 },
        // 2 is not above 2 x 1.
        { 1, 2.0f, false, 1, 2.0f, 1.0 },
        { 4, 2.0f, false, 2, 1.0f, 0.5 },
        // 3 is above 2 / 2 and not above 2 x 2: kept.
        { 2, 3.0f, false, 2, 1.5f, 0.75 },
        { 1, -5.0f, false, 4, -1.25f, 0.625 },
        { 1, 0.0f, false, 1, 0.0f, 0.0 },
        // A change waiting for its seek keeps the multiplier.
        { 1, 5.0f, true, 1, 5.0f, 2.5 },
        // Far beyond any clip's rate: the largest power that fits.
        { 1, 1e30f, false, 1 << 30, 1e30f / float(1 << 30), 1e30 * 0.5 / double(1 << 30) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.multiplier << " " << c.rate << " " << c.pending);
        CompositionRate result;
        ASSERT_TRUE(ComputeCompositionRate(c.multiplier, c.rate, c.pending, result));
        EXPECT_EQ(result.multiplier, c.next);
        EXPECT_FLOAT_EQ(result.playerRate, c.playerRate);
        // The tolerance is checked relative to its size, so the 1e30 case is judged to six digits
        // and not against an absolute bound.
        EXPECT_NEAR(result.toleranceSeconds, c.tolerance, 1e-6 * std::fabs(c.tolerance));
    }
    CompositionRate result;
    // Rates that are not finite are refused outright, whatever the multiplier.
    for (float bad : { NAN, INFINITY, -INFINITY })
        EXPECT_FALSE(ComputeCompositionRate(1, bad, false, result));
}

class AVFoundationMediaLoaderTest : public TemporaryFolderTest
{
protected:
    AVFoundationMediaLoaderTest() : TemporaryFolderTest("mirux-medialoader") {}

    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        m_Loader = AVFoundationMediaLoader::Create(&m_Owner, false);
        m_Loader->SetErrorCallback(&ErrorRecord::Record, &m_Errors);
    }

    void TearDown() override
    {
        // The loader is released before draining, so its queued blocks find it gone and do nothing
        // before the folder is deleted.
        m_Loader.reset();
        DrainMediaQueues();
        TemporaryFolderTest::TearDown();
    }

    // A sparse clip file of size bytes with a marker byte at each multiple
    // of 131072 (its index).
    std::string MakeClip(const char* name, int64_t size)
    {
        const std::string path = m_Root + "/" + name;
        // ftruncate makes the file sparse, so even 20 MiB costs only the marker bytes.
        const int file = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        EXPECT_GE(file, 0);
        EXPECT_EQ(ftruncate(file, size), 0);
        for (int64_t offset = 0; offset < size; offset += 131072)
        {
            // The marker is the 131072-byte piece index, kept to 8 bits. The first byte of a
            // response therefore shows which piece it came from; 20 MiB gives 160 pieces, so the
            // value does not wrap.
            const unsigned char marker = static_cast<unsigned char>(offset / 131072);
            EXPECT_EQ(pwrite(file, &marker, 1, offset), 1);
        }
        close(file);
        return path;
    }

    RecordingOwner m_Owner;
    ErrorRecord m_Errors;
    std::shared_ptr<AVFoundationMediaLoader> m_Loader;
};

TEST_F(AVFoundationMediaLoaderTest, OpeningAnyURLReportsTheLoadFailureOnceWithStatus2)
{
    struct Case { const char* text; std::string url; bool backslashWarning; };
    const Case cases[] = {
        { "http://127.0.0.1:9/clip.mp4", "http://127.0.0.1:9/clip.mp4", false },
        { "HTTPS://127.0.0.1:9/clip.mp4", "HTTPS://127.0.0.1:9/clip.mp4", false },
        { "FILE://movies/a.mp4", "file://" + AbsolutePath("movies/a.mp4"), false },
        { "movies\\b c.mp4", "file://" + PercentEscapePath(AbsolutePath("movies/b c.mp4")), true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_Errors.messages.clear();
        m_Loader->Close();
        // Each case starts from a closed loader with the error callback installed afresh.
        m_Loader->SetErrorCallback(&ErrorRecord::Record, &m_Errors);
        LogCapture log;

        // The open itself succeeds and status stays 0. The failure only arrives once the queued
        // key loads come back on the main queue.
        ASSERT_TRUE(m_Loader->OpenWithURL(c.text));
        EXPECT_EQ(m_Loader->GetStatus(), 0);
        EXPECT_TRUE(m_Errors.messages.empty());
        DrainMediaQueues();

        ASSERT_EQ(m_Errors.messages.size(), 1u);
        EXPECT_EQ(m_Errors.messages[0], "Player failed to load \"" + c.url + "\"");
        EXPECT_EQ(m_Loader->GetStatus(), 2);
        EXPECT_FALSE(m_Loader->IsReady());

        bool warned = false;
        for (const LogCapture::Entry& entry : log.Entries())
            warned |= entry.message.find("contains '\\' which is explicitly forbidden by RFC 2396") != std::string::npos
                && entry.message.find(c.text) != std::string::npos;
        EXPECT_EQ(warned, c.backslashWarning);
    }
}

TEST_F(AVFoundationMediaLoaderTest, OpensThatFailAtOnceLeaveStatus2WithoutACallback)
{
    const std::string clip = MakeClip("clip.mp4", 1000);
    struct Case { const char* label; std::string path; uint64_t offset; uint64_t size; };
    // Every case fails inside OpenWithFile, with status 2 and no error callback. On the 1000-byte
    // clip, offset 1001 lies past its end, and 500 + 501 = 1001 bytes overruns it.
    const Case cases[] = {
        { "missing file", m_Root + "/none.mp4", 0, 0 },
        { "empty path", "", 0, 0 },
        { "offset past the data", clip, 1001, 0 },
        { "size past the data", clip, 500, 501 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(m_Loader->OpenWithFile(c.path.c_str(), c.offset, c.size));
        EXPECT_EQ(m_Loader->GetStatus(), 2);
    }

    // A second clip while one is open fails and closes the first.
    m_Loader->SetErrorCallback(&ErrorRecord::Record, &m_Errors);
    // Offset 0 with size 0 opens the whole 1000-byte file.
    ASSERT_TRUE(m_Loader->OpenWithFile(clip.c_str(), 0, 0));
    EXPECT_FALSE(m_Loader->OpenWithFile(clip.c_str(), 0, 0));
    EXPECT_EQ(m_Loader->GetStatus(), 2);
    DrainMediaQueues();
    // Neither the refused second open nor the work the first clip had queued reports anything
    // through the callback.
    EXPECT_TRUE(m_Errors.messages.empty());

    // Status is reset by hand because the refused open left it at 2. The empty URL is then refused
    // without touching the status at all.
    m_Loader->SetStatus(0);
    m_Loader->SetErrorCallback(&ErrorRecord::Record, &m_Errors);
    EXPECT_FALSE(m_Loader->OpenWithURL(""));
    EXPECT_EQ(m_Loader->GetStatus(), 0);
    DrainMediaQueues();
    EXPECT_TRUE(m_Errors.messages.empty());
}

TEST_F(AVFoundationMediaLoaderTest, ClipDataIsServedInPiecesOfAtMost8MiBPerCall)
{
    const int64_t size = 20 * 1024 * 1024;
    // The space in the file name has to appear as %20 in the miruxvideo URL.
    const std::string clip = MakeClip("clip one.mp4", size);
    ASSERT_TRUE(m_Loader->OpenWithFile(clip.c_str(), 0, 0));
    const MediaURL url = MediaURL::WithSchemeAndPath("miruxvideo", clip);
    EXPECT_NE(url.text.find("clip%20one.mp4"), std::string::npos);

    MediaResourceLoadingRequest request(url, true, true, 0, size);
    // One call answers at most 8388608 bytes of the 20 MiB asked, that is 8388608 / 131072 = 64
    // reads. Response i starts with marker i, so the pieces come in order from offset 0.
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(request));
    EXPECT_TRUE(request.IsFinished());
    ASSERT_NE(request.GetContentInformationRequest(), nullptr);
    // The content information gives an MPEG-4 type, the full file length and byte-range access.
    EXPECT_EQ(request.GetContentInformationRequest()->contentType, "public.mpeg-4");
    EXPECT_EQ(request.GetContentInformationRequest()->contentLength, size);
    EXPECT_TRUE(request.GetContentInformationRequest()->byteRangeAccessSupported);
    EXPECT_EQ(request.GetRespondedLength(), 8 * 1024 * 1024);
    ASSERT_EQ(request.GetResponses().size(), 64u);
    for (size_t i = 0; i < request.GetResponses().size(); ++i)
    {
        ASSERT_EQ(request.GetResponses()[i]->Length(), 131072u);
        EXPECT_EQ(static_cast<const unsigned char*>(request.GetResponses()[i]->Bytes())[0], i);
    }

    // Asking past the clip's end: what is there is answered, then the empty
    // read leaves the request unhandled.
    MediaResourceLoadingRequest tail(url, false, true, size - 131072 - 10, 1000000);
    EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(tail));
    EXPECT_EQ(tail.GetRespondedLength(), 131072 + 10);
    EXPECT_FALSE(tail.IsFinished());
}

TEST_F(AVFoundationMediaLoaderTest, RequestsOutsideTheClipOrSchemeAreRefused)
{
    const std::string clip = MakeClip("clip.mp4", 300000);
    ASSERT_TRUE(m_Loader->OpenWithFile(clip.c_str(), 0, 0));
    const MediaURL url = MediaURL::WithSchemeAndPath("miruxvideo", clip);

    struct Case { const char* label; MediaURL url; int64_t offset; int64_t length; };
    // An offset equal to the file size counts as past the data, just as negative offsets and
    // lengths do; none of these requests is finished.
    const Case cases[] = {
        { "other scheme", MediaURL::FileURL(clip), 0, 100 },
        { "offset past the data", url, 300000, 100 },
        { "negative offset", url, -1, 100 },
        { "negative length", url, 0, -100 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MediaResourceLoadingRequest request(c.url, false, true, c.offset, c.length);
        EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(request));
        EXPECT_FALSE(request.IsFinished());
    }

    // A request for content information alone, with zero length, is still answered with the clip's
    // length.
    MediaResourceLoadingRequest information(url, true, false, 0, 0);
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(information));
    EXPECT_EQ(information.GetContentInformationRequest()->contentLength, 300000);
    EXPECT_TRUE(AVFoundationMediaLoader::SchemeSupported("miruxvideo"));
    // Scheme matching is case-sensitive.
    EXPECT_FALSE(AVFoundationMediaLoader::SchemeSupported("MIRUXVIDEO"));

    // After the load failure the data is no longer served.
    DrainMediaQueues();
    EXPECT_EQ(m_Loader->GetStatus(), 2);
}

TEST_F(AVFoundationMediaLoaderTest, AClipClosedOrTerminatedBeforeItsKeysLoadReportsNothing)
{
    // Closing before the keys load drops the error report, and status stays 0.
    ASSERT_TRUE(m_Loader->OpenWithURL("movies/a.mp4"));
    m_Loader->Close();
    m_Loader->SetErrorCallback(&ErrorRecord::Record, &m_Errors);
    DrainMediaQueues();
    EXPECT_TRUE(m_Errors.messages.empty());
    EXPECT_EQ(m_Loader->GetStatus(), 0);

    ASSERT_TRUE(m_Loader->OpenWithURL("movies/a.mp4"));
    // StopOutput terminates the loader; the blocks it queued then see IsTerminated and report
    // nothing.
    m_Loader->StopOutput();
    EXPECT_TRUE(m_Loader->IsTerminated());
    DrainMediaQueues();
    EXPECT_TRUE(m_Errors.messages.empty());

    std::shared_ptr<AVFoundationMediaLoader> gone = AVFoundationMediaLoader::Create(&m_Owner, false);
    ASSERT_TRUE(gone->OpenWithURL("movies/a.mp4"));
    // Dropping the last reference while the keys load leaves the queued blocks to find the loader
    // gone; the drain just has to run them safely.
    gone.reset();
    DrainMediaQueues();
}

TEST_F(AVFoundationMediaLoaderTest, BeforeTheTracksAreReadTheClipHasNoFactsAndIgnoresControls)
{
    std::shared_ptr<AVFoundationMediaLoader> splitAlpha = AVFoundationMediaLoader::Create(&m_Owner, true);
    for (AVFoundationMediaLoader* loader : { m_Loader.get(), splitAlpha.get() })
    {
        SCOPED_TRACE(loader->HasSplitAlpha());
        // Before any tracks load, the time scale is 1000000000 and every size, duration and rate
        // is 0. The pixel format is 1 only for a split-alpha loader.
        EXPECT_EQ(loader->GetTimeScale(), 1000000000);
        EXPECT_EQ(loader->GetWidth(), 0u);
        EXPECT_EQ(loader->GetHeight(), 0u);
        EXPECT_EQ(loader->GetDuration(), 0.0);
        EXPECT_EQ(loader->GetFrameRate(), 0.0);
        EXPECT_EQ(loader->GetPixelFormat(), loader->HasSplitAlpha() ? 1 : 0);
        EXPECT_EQ(loader->GetCurrentTime().value, 0);
        EXPECT_EQ(loader->GetCompositionRateMultiplier(), 0);

        // Looping and Play are ignored without a player, and SetEffectivePlayerRate leaves the
        // multiplier at 0 without a composition.
        loader->SetLoop(true);
        EXPECT_FALSE(loader->GetLoop());
        loader->Play();
        EXPECT_FALSE(loader->IsPlaying());
        EXPECT_FALSE(loader->IsReady());
        loader->SetEffectivePlayerRate(5.0f);
        EXPECT_EQ(loader->GetCompositionRateMultiplier(), 0);

        loader->SetPlaybackRate(2.5f);
        // NaN and infinity are refused, so 2.5 stays in place.
        loader->SetPlaybackRate(NAN);
        loader->SetPlaybackRate(INFINITY);
        EXPECT_EQ(loader->GetPlaybackRate(), 2.5f);

        // A track index equal to the track count (none before configuration).
        EXPECT_EQ(loader->GetNumAudioTracks(), 0);
        loader->SetDirectAudioVolume(0.5f, 0);
        loader->SetDirectAudioMute(true, 0);
        EXPECT_EQ(loader->GetDirectAudioVolume(0), 0.0f);
        EXPECT_FALSE(loader->GetDirectAudioMute(0));
        EXPECT_TRUE(loader->GetAudioLanguageCode(0).empty());
        EXPECT_EQ(loader->GetNumAudioChannels(0), 0);

        // 600/600 is one second of clip time, and no frame is there for it without an output.
        MediaTime time = MediaTime::Make(600, 600);
        EXPECT_EQ(loader->CopyPixelBufferForItemTime(time), nullptr);
        EXPECT_FALSE(loader->CanStep());
    }
}

TEST(AVFoundationMediaLoaderAlphaTest, AlphaComesFromTheFirstFormatDescription)
{
    struct Case { const char* label; std::vector<MediaFormatDescription> descriptions; bool alpha; };
    // Builds a description from a subtype and a depth alone; HasAlphaChannel reads nothing else
    // here.
    auto description = [](uint32_t subtype, int32_t depth) {
        MediaFormatDescription d;
        d.mediaSubtype = subtype;
        d.depth = depth;
        return d;
    };
    const uint32_t bgra = 0x42475241, ap4h = 0x61703468, avc1 = 0x61766331;
    // Only the first description counts: the H.264 case has a bgra description second and still
    // reports no alpha. For ap4h the answer follows the depth, 32 against 24.
    const Case cases[] = {
        { "none", {}, false },
        { "32-bit ARGB", { description(32, 0) }, true },
        { "BGRA", { description(bgra, 0) }, true },
        { "ap4h with alpha", { description(ap4h, 32) }, true },
        { "ap4h without alpha", { description(ap4h, 24) }, false },
        { "H.264", { description(avc1, 24), description(bgra, 0) }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MediaAssetTrack track;
        track.formatDescriptions = c.descriptions;
        EXPECT_EQ(AVFoundationMediaLoader::HasAlphaChannel(track), c.alpha);
    }
}

namespace
{
struct SourceAudio
{
    std::vector<std::vector<float>> channels;
    bool fails = false;

    // Points each buffer at a channel's samples with its size in bytes; fails makes the fetch
    // return false and leaves the list untouched.
    static bool Fetch(MediaAudioBufferList& list, uint32_t, void* context)
    {
        SourceAudio* source = static_cast<SourceAudio*>(context);
        if (source->fails)
            return false;
        list.buffers.clear();
        for (std::vector<float>& channel : source->channels)
            list.buffers.push_back(MediaAudioBuffer{ channel.data(), static_cast<uint32_t>(channel.size() * sizeof(float)) });
        return true;
    }
};
}

TEST(AVFoundationMediaLoaderTapTest, TappedAudioIsInterleavedForTheOwnerAndSilencedForTheDevice)
{
    RecordingOwner owner;
    // The tap is set up with the owner, track 3, a frame limit of 4 and 2 channels, in that order.
    void* storage = AVFoundationMediaLoader::TapInitialize(&owner);
    AVFoundationMediaLoader::SetTapTrackIndex(storage, 3);
    AVFoundationMediaLoader::TapPrepare(storage, 4, 2);

    SourceAudio source;
    source.channels = { { 1.0f, 2.0f, 3.0f }, { -1.0f, -2.0f, -3.0f } };
    MediaAudioBufferList list;
    // Three frames within the limit reach the owner interleaved as pairs, while the call returns 0
    // and empties every buffer, so the device hears silence.
    EXPECT_EQ(AVFoundationMediaLoader::TapProcess(storage, 3, list, &SourceAudio::Fetch, &source), 0u);
    EXPECT_EQ(owner.deliveries, 1);
    EXPECT_EQ(owner.lastTrack, 3);
    EXPECT_EQ(owner.delivered, (std::vector<float>{ 1.0f, -1.0f, 2.0f, -2.0f, 3.0f, -3.0f }));
    for (const MediaAudioBuffer& buffer : list.buffers)
        EXPECT_EQ(buffer.byteSize, 0u);

    // More frames than prepared for: the audio plays as fetched.
    EXPECT_EQ(AVFoundationMediaLoader::TapProcess(storage, 5, list, &SourceAudio::Fetch, &source), 5u);
    EXPECT_EQ(owner.deliveries, 1);
    EXPECT_NE(list.buffers[0].byteSize, 0u);

    source.fails = true;
    // A failed fetch returns 0 frames and delivers nothing.
    EXPECT_EQ(AVFoundationMediaLoader::TapProcess(storage, 3, list, &SourceAudio::Fetch, &source), 0u);
    EXPECT_EQ(owner.deliveries, 1);
    // Finalize releases the storage that TapInitialize returned; it is not used after this.
    AVFoundationMediaLoader::TapFinalize(storage);
}

// The media loader of the video player: opens a clip from a file range of
// the game's data (served to the media layer through the "miruxvideo"
// scheme) or from a URL, prepares the asset, item and player, reports
// readiness, errors and the clip's end through callbacks, and offers
// playback control, clip facts, per-track audio and the frame output.
// Rates the player does not handle well are reached by speeding the
// composition up by a power of two (the composition rate multiplier) and
// playing at the remainder.
//
// On this machine the media layer has no decoder: an open that gets as far
// as the asset reports "Player failed to load \"<url>\"" through the error
// callback and sets status 2.
//
// Threading: main thread. Work the media layer starts elsewhere (key loads,
// seek completions, observers) comes back through the main queue, and each
// such block first checks that the loader still lives and is not
// terminated. ReportError may be called from any thread. The resource
// loader runs on the high-priority global queue.
//
//   std::shared_ptr<AVFoundationMediaLoader> loader = AVFoundationMediaLoader::Create(owner, false);
//   loader->SetErrorCallback(&OnError, this);
//   if (!loader->OpenWithURL("movies/intro.mp4")) ... status 2
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/Media/MediaResourceLoadingRequest.h"
#include "Runtime/Containers/CoreString.h"

class PlayerPriv;
class VideoDataFileProvider;

typedef void (*MediaLoaderErrorCallback)(void* target, const core::string& message);
typedef void (*MediaLoaderCallback)(void* target);

// The multiplier and player rate for an asked rate (Algorithm of
// SetEffectivePlayerRate): tolerance is the seek tolerance in seconds.
struct CompositionRate
{
    int32_t multiplier;
    float playerRate;
    double toleranceSeconds;
};
// False for a rate that is not a finite number.
bool ComputeCompositionRate(int32_t multiplier, float rate, bool changePending, CompositionRate& result);

struct DirectAudioInfo
{
    float volume;
    // 0 or 1.
    float mute;
};

// Storage of one audio processing tap.
struct AudioTapStorage;

class AVFoundationMediaLoader : public MediaResourceLoaderDelegate, public std::enable_shared_from_this<AVFoundationMediaLoader>
{
public:
    enum { kStatusNormal = 0, kStatusError = 2 };
    enum { kReadSize = 131072, kMaxBytesPerRequestCall = 8388608, kMaxTracksLoadRetries = 4 };

    static std::shared_ptr<AVFoundationMediaLoader> Create(PlayerPriv* owner, bool hasSplitAlpha);
    ~AVFoundationMediaLoader() override;

    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    bool OpenWithURL(const core::string& text);
    bool Open(const MediaURL& url);
    void Prepare(const std::shared_ptr<MediaAsset>& asset, const std::vector<std::string>& keys);
    void Close();

    bool IsReady() const;
    bool IsPlaying() const;
    bool IsTerminated() const { return m_PlayerPriv.load() == nullptr; }

    void Play();
    void Pause();
    void Stop();
    void SeekTo(const MediaTime& time, bool doCallbacks, MediaLoaderCallback completion, void* completionTarget,
        const MediaTime& toleranceBefore, const MediaTime& toleranceAfter);
    void SeekTo(const MediaTime& time);
    bool CanStep() const;
    void StepForwards();

    // A rate that is not a finite number is refused; the previous one stays.
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }

    double GetFrameRate() const;
    double GetDuration() const;
    int GetTimeScale() const;
    unsigned GetWidth() const;
    unsigned GetHeight() const;
    int GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    MediaTime GetCurrentTime() const;

    bool GetLoop() const { return m_Looping; }
    void SetLoop(bool loop);
    int GetStatus() const { return m_Status; }
    void SetStatus(int status) { m_Status = status; }

    void SetErrorCallback(MediaLoaderErrorCallback callback, void* target);
    void SetReadyCallback(MediaLoaderCallback callback, void* target);
    void SetReachedEndCallback(MediaLoaderCallback callback, void* target);

    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static bool SchemeSupported(const std::string& scheme);

    // The media layer's observers and notifications.
    void ObserveItemStatus();
    void ObserveCurrentItem(bool hasItem);
    void PlayerReachedEnd();
    void HandleStallNotification();

    // Output, audio and resource loading.
    void ConfigureOutput();
    bool ConfigureAudioOutput();
    void StopOutput();
    // time (clip time) becomes item time; null when no new frame is there.
    MediaPixelBuffer* CopyPixelBufferForItemTime(MediaTime& time);
    uint16_t GetNumAudioTracks() const { return static_cast<uint16_t>(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;
    static bool HasAlphaChannel(const MediaAssetTrack& track);

    bool ShouldWaitForLoadingOfRequestedResource(MediaResourceLoadingRequest& request) override;
    void DidCancelLoadingRequest(MediaResourceLoadingRequest&) override {}
    void OutputMediaDataWillChange() {}

    // The tap callbacks (the media layer calls them).
    static void* TapInitialize(void* clientData);
    static void TapPrepare(void* storage, uint32_t maxFrames, uint32_t channelsPerFrame);
    static uint32_t TapProcess(void* storage, uint32_t frames, MediaAudioBufferList& buffers,
        bool (*fetchSource)(MediaAudioBufferList& buffers, uint32_t frames, void* context), void* fetchContext);
    static void TapFinalize(void* storage);
    static void SetTapTrackIndex(void* storage, uint16_t track);

private:
    AVFoundationMediaLoader(PlayerPriv* owner, bool hasSplitAlpha);

    void ClearState();
    void AfterObserving(bool wasReadyWithTracks);
    void CallErrorCallback(const core::string& message);
    std::shared_ptr<VideoDataFileProvider> GetDataProvider();
    bool OpenFailed();

    std::shared_ptr<MediaAsset> m_Asset;
    std::shared_ptr<MediaPlayerItem> m_PlayerItem;
    std::shared_ptr<MediaComposition> m_Composition;
    int32_t m_CompositionRateMultiplier = 0;
    MediaTime m_PendingSeekTime;
    bool m_ChangingCompositionRateMultiplier = false;
    std::shared_ptr<MediaPlayer> m_Player;
    std::shared_ptr<MediaPlayerItemVideoOutput> m_VideoOutput;

    // Also read by the resource loader's queue.
    std::mutex m_DataProviderMutex;
    std::shared_ptr<VideoDataFileProvider> m_DataProvider;

    std::vector<std::shared_ptr<MediaAudioProcessingTap>> m_AudioTaps;
    std::vector<DirectAudioInfo> m_DirectAudioInfos;

    bool m_Initialized = false;
    bool m_PlayerReady = false;
    bool m_PlayerItemReady = false;
    std::atomic<bool> m_AssetTracksReady{ false };
    int32_t m_FailedLoadTracksAttempts = 0;
    bool m_ShouldStartPlaying = false;

    double m_TrackWidth = 0.0;
    double m_TrackHeight = 0.0;
    int32_t m_TimeScale = 0;
    double m_Duration = 0.0;
    float m_PlaybackRate = 0.0f;
    double m_FrameRate = 0.0;
    bool m_SourceHasAlpha = false;
    bool m_HasSplitAlpha;

    int32_t m_Status = kStatusNormal;

    MediaLoaderErrorCallback m_ErrorCallback = nullptr;
    void* m_ErrorCallbackTarget = nullptr;
    MediaLoaderCallback m_ReadyCallback = nullptr;
    void* m_ReadyCallbackTarget = nullptr;
    MediaLoaderCallback m_ReachedEndCallback = nullptr;
    void* m_ReachedEndCallbackTarget = nullptr;
    MediaLoaderCallback m_SeekCompletedCallback = nullptr;
    void* m_SeekCompletedCallbackTarget = nullptr;

    bool m_Looping = false;
    std::atomic<PlayerPriv*> m_PlayerPriv;
};

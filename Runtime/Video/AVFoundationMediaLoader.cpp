/*
 * Plays a clip through a platform media stack of asset, composition, player item, player and video
 * output on behalf of a PlayerPriv owner. Open creates the asset on the main queue and loads its
 * keys asynchronously. Prepare then builds the composition, item and player and attaches weakly
 * held observers. Once the item is current and the video track facts are read, ConfigureOutput
 * runs on the main queue, adds the pixel-buffer and audio outputs, and marks the loader ready.
 * Rates are served by shrinking the composition by a power-of-two multiplier, and every time that
 * crosses the player is converted by it.
 */
#include "Runtime/Video/AVFoundationMediaLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "Platform/Media/MediaQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Video/PlayerPriv.h"
#include "Runtime/Video/VideoBufferPool.h"
#include "Runtime/Video/VideoDataFileProvider.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

// Sections: rate arithmetic; creation and opening; preparation and
// observers; playback control; clip facts; errors; output and audio;
// resource loading.

namespace
{
// File-backed clips get this scheme so their byte requests reach the resource-loader delegate;
// SchemeSupported accepts only this exact, case-sensitive text.
const char* const kVideoScheme = "miruxvideo";
// GetTimeScale reports this value until the track facts are read.
const int32_t kTimeScaleBeforeTracks = 1000000000;
// Powers of two above this would not fit the multiplier.
const int kMaxMultiplierExponent = 30;

// Packs four characters into one code, first character in the top byte; for example
// 'a','b','c','d' gives 0x61626364.
constexpr uint32_t FourCharCode(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
const uint32_t kPixelFormat32ARGB = 32;
const uint32_t kPixelFormat32BGRA = FourCharCode('B', 'G', 'R', 'A');
const uint32_t kCodecProRes4444 = FourCharCode('a', 'p', '4', 'h');

// Case-insensitive. Only these schemes go to the player unchanged, and they skip the duration key
// in Open.
bool IsHttpScheme(const std::string& scheme)
{
    return EqualsIgnoringCase(scheme, "http") || EqualsIgnoringCase(scheme, "https");
}

bool StartsWithFileSchemeIgnoringCase(const std::string& text)
{
    static const char kPrefix[] = "file://";
    if (text.size() < 7)
        return false;
    for (size_t i = 0; i < 7; ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i])
            return false;
    }
    return true;
}

// A zero tolerance on both sides asks the player for an exact seek.
MediaTime ExactTime()
{
    return MediaTime::Zero();
}
}

// Per-tap state. TapInitialize creates it, TapFinalize deletes it, and TapPrepare sizes samples to
// hold interleaved floats. The main thread sets the stopped flag and the audio thread reads it.
struct AudioTapStorage
{
    PlayerPriv* owner = nullptr;
    dynamic_array<float> samples{ kMemVideo };
    uint16_t trackIndex = 0;
    // Set by the main thread, read by the audio thread.
    std::atomic<bool> stopped{ false };
};

// ---- Rate arithmetic ----

bool ComputeCompositionRate(int32_t multiplier, float rate, bool changePending, CompositionRate& result)
{
    // A non-finite rate is refused, and result is left untouched.
    if (!std::isfinite(rate))
        return false;
    const float speed = std::fabs(rate);
    int32_t next = multiplier;
    // The multiplier is re-picked only while no change is in flight and the speed has left the
    // band (multiplier/2, 2×multiplier]. With multiplier 4 (integer 4/2 = 2), speeds above 2 and
    // up to 8 keep it. With multiplier 1, any speed up to 2 keeps it.
    if (!changePending && ((multiplier >= 2 && speed <= static_cast<float>(multiplier / 2)) || speed > 2.0f * multiplier))
    {
        // Rounds log2 of the speed to the nearest integer, clamped below at 0 and above at
        // kMaxMultiplierExponent. Speed 6 gives log2 ≈ 2.585, floor(3.085) = 3, so the multiplier
        // is 8. Speed 0 gives -inf, clamped to 0, so the multiplier is 1.
        const double exponent = std::floor(std::max(std::log2(static_cast<double>(speed)), 0.0) + 0.5);
        next = 1 << static_cast<int>(std::min(exponent, static_cast<double>(kMaxMultiplierExponent)));
    }
    // Catches a multiplier of 0 that was passed in and not re-picked.
    if (next < 1)
        next = 1;
    result.multiplier = next;
    // The player runs at the rest of the rate. Rate -6 at multiplier 8 gives player rate -0.75 and
    // a tolerance of 6 × 0.5 / 8 = 0.375 s.
    result.playerRate = rate / static_cast<float>(next);
    result.toleranceSeconds = speed * 0.5 / next;
    return true;
}

// ---- Creation and opening ----

std::shared_ptr<AVFoundationMediaLoader> AVFoundationMediaLoader::Create(PlayerPriv* owner, bool hasSplitAlpha)
{
    // Ownership by shared_ptr is required: Open and every handler use weak_from_this, which is
    // empty for an object not owned by one.
    return std::shared_ptr<AVFoundationMediaLoader>(new AVFoundationMediaLoader(owner, hasSplitAlpha));
}

AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* owner, bool hasSplitAlpha)
    : m_HasSplitAlpha(hasSplitAlpha)
    , m_PlayerPriv(owner)
{
    // Leaves the multiplier at 0, so seeks and rate changes do nothing until track facts set it to
    // 1.
    ClearState();
}

AVFoundationMediaLoader::~AVFoundationMediaLoader()
{
    // Close detaches the observers, the output and the resource delegate before the members are
    // destroyed.
    Close();
}

std::shared_ptr<VideoDataFileProvider> AVFoundationMediaLoader::GetDataProvider()
{
    // Handing back a copy under the lock keeps the provider alive for the caller even if Close
    // resets it on another thread.
    std::lock_guard<std::mutex> lock(m_DataProviderMutex);
    return m_DataProvider;
}

bool AVFoundationMediaLoader::OpenFailed()
{
    // Close clears the status, so the error status is set after it.
    Close();
    m_Status = kStatusError;
    return false;
}

bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    // Fails if a provider already exists from an earlier file open, or if the path is empty.
    if (GetDataProvider() || path.empty())
        return OpenFailed();
    std::shared_ptr<VideoDataFileProvider> provider = std::make_shared<VideoDataFileProvider>();
    {
        std::lock_guard<std::mutex> lock(m_DataProviderMutex);
        m_DataProvider = provider;
    }
    if (!provider->Open(path, offset, size))
        return OpenFailed();
    // The custom scheme keeps the player from reading the path itself, so its byte requests come
    // to ShouldWaitForLoadingOfRequestedResource.
    if (!Open(MediaURL::WithSchemeAndPath(kVideoScheme, path.c_str())))
        return OpenFailed();
    return true;
}

bool AVFoundationMediaLoader::OpenWithURL(const core::string& text)
{
    // Empty text fails without OpenFailed, so the status is left as it was.
    if (text.empty())
        return false;
    std::string urlText(text.c_str(), text.size());
    if (urlText.find('\\') != std::string::npos)
    {
        WarningString(FormatString("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'.\n%s\n", text.c_str()).c_str());
        std::replace(urlText.begin(), urlText.end(), '\\', '/');
    }

    MediaURL url;
    bool opened;
    if (MediaURL::Parse(urlText, url) && IsHttpScheme(url.scheme))
    {
        opened = Open(url);
    }
    else
    {
        const std::string path = StartsWithFileSchemeIgnoringCase(urlText) ? urlText.substr(7) : urlText;
        const core::string absolute = PathToAbsolutePath(core::string(path.c_str(), path.size()));
        opened = Open(MediaURL::FileURL(absolute.c_str()));
    }
    return opened ? true : OpenFailed();
}

bool AVFoundationMediaLoader::Open(const MediaURL& url)
{
    // Refuses while an asset is held, which is why Prepare resets m_Asset before retrying.
    if (m_Asset)
        return false;

    std::shared_ptr<MediaAsset> asset;
    // Off the main thread, creation is dispatched synchronously to the main queue and skipped
    // after termination. That leaves asset null, so Open fails.
    if (CurrentThread::IsMainThread())
    {
        asset = MediaAsset::Create(url, true);
    }
    else
    {
        DispatchSyncToMainQueue([this, &asset, &url] {
            if (!IsTerminated())
                asset = MediaAsset::Create(url, true);
        });
    }
    if (!asset)
        return false;
    m_Asset = asset;

    // Only file-backed clips have a provider, so only they get the delegate, which is served on
    // the high-priority global queue.
    if (GetDataProvider())
        asset->SetResourceLoaderDelegate(this, &GetMediaGlobalQueue(kMediaQueueHigh));

    // Readiness and track facts are reset, so a reopen during a tracks retry starts from scratch.
    m_PlayerReady = false;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_TrackWidth = 0.0;
    m_TrackHeight = 0.0;
    m_Duration = 0.0;
    m_FrameRate = 0.0;
    m_SourceHasAlpha = false;
    m_Initialized = true;

    std::vector<std::string> keys = { "playable", "tracks" };
    if (!IsHttpScheme(url.scheme))
        keys.push_back("duration");

    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    // The completion may arrive on any queue, so it hops to the main queue. The weak pointer lets
    // a destroyed loader drop the result, and the captured asset lets Prepare match it against
    // m_Asset.
    asset->LoadValuesAsynchronously(keys, [weak, asset, keys] {
        DispatchAsyncToMainQueue([weak, asset, keys] {
            std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
            if (self && !self->IsTerminated())
                self->Prepare(asset, keys);
        });
    });
    return true;
}

// ---- Preparation and observers ----

void AVFoundationMediaLoader::Prepare(const std::shared_ptr<MediaAsset>& asset, const std::vector<std::string>& keys)
{
    // A clip closed (or replaced) while its keys loaded is no longer ours to
    // report on.
    if (!asset || asset != m_Asset)
        return;
    // Every requested key must be loaded. A failed "tracks" key is retried by reopening the same
    // URL up to kMaxTracksLoadRetries times, and the counter resets only after full success. Any
    // other failed key, or exhausted retries or a failed reopen, sets the error status and
    // reports.
    for (const std::string& key : keys)
    {
        if (asset->GetStatusOfValue(key) == kMediaKeyLoaded)
            continue;
        if (key == "tracks" && ++m_FailedLoadTracksAttempts <= kMaxTracksLoadRetries)
        {
            // The delegate and asset are dropped first because Open refuses while an asset is
            // held.
            asset->SetResourceLoaderDelegate(nullptr, nullptr);
            m_Asset.reset();
            if (Open(asset->GetURL()))
                return;
        }
        m_Status = kStatusError;
        ReportError("Player failed to load \"%s\"", asset->GetURL().text.c_str());
        return;
    }

    m_FailedLoadTracksAttempts = 0;
    if (!asset->IsPlayable())
        WarningString("Video may not be playable.");

    m_Composition = MediaComposition::Create();
    m_Composition->InsertTimeRangeOfAsset(asset);
    // The composition starts at half the asset's duration. ObserveItemStatus rescales it to the
    // full duration when track facts arrive and sets the multiplier to 1.
    m_Composition->ScaleTimeRangeToDuration(asset->GetDuration().MultipliedByRatio(1, 2));

    m_PlayerItem = MediaPlayerItem::Create(m_Composition, asset);
    if (!m_PlayerItem)
    {
        ReportError("Player failed to create playback item for [%s]", asset->GetURL().text.c_str());
        return;
    }
    m_PlayerItem->SetTimePitchAlgorithm(kMediaTimePitchTimeDomain);

    // Observers hold only weak pointers, so a notification arriving after the loader is gone does
    // nothing.
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_PlayerItem->SetStatusObserver([weak] {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
            self->ObserveItemStatus();
    });
    m_PlayerItem->SetPlayedToEndHandler([weak] {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
            self->PlayerReachedEnd();
    });
    m_PlayerItem->SetPlaybackStalledHandler([weak] {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
            self->HandleStallNotification();
    });
    // Reads the item's current status once now, as well as on later observer calls.
    ObserveItemStatus();

    m_Player = MediaPlayer::Create(m_PlayerItem);
    if (!m_Player)
    {
        ReportError("Player failed to initialize with [%s]", asset->GetURL().text.c_str());
        return;
    }
    m_Player->SetCurrentItemObserver([weak](bool hasItem) {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
            self->ObserveCurrentItem(hasItem);
    });
    m_Player->ReplaceCurrentItem(m_PlayerItem);
}

void AVFoundationMediaLoader::ObserveItemStatus()
{
    if (!m_PlayerItem || !m_Asset)
        return;
    // Readiness before this call is captured, so AfterObserving acts only on the transition into
    // being ready with tracks.
    const bool wasReadyWithTracks = m_PlayerItemReady && m_AssetTracksReady;
    const MediaPlayerItemStatus status = m_PlayerItem->GetStatus();
    if (status == kMediaPlayerItemStatusFailed)
    {
        ReportError("Error decoding %s\n%s", m_Asset->GetURL().text.c_str(), m_PlayerItem->GetErrorDescription().c_str());
    }
    else if (status == kMediaPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
    {
        const std::vector<MediaAssetTrack> tracks = m_Asset->GetTracks(kMediaTypeVideo);
        if (tracks.empty())
        {
            ReportError("No video tracks found in %s", m_Asset->GetURL().text.c_str());
        }
        else
        {
            const MediaAssetTrack& track = tracks[0];
            if (!track.formatDescriptions.empty())
            {
                m_TrackWidth = track.formatDescriptions[0].presentationWidth;
                m_TrackHeight = track.formatDescriptions[0].presentationHeight;
            }
            else
            {
                m_TrackWidth = track.naturalWidth;
                m_TrackHeight = track.naturalHeight;
            }
            m_TimeScale = track.naturalTimeScale;
            m_Duration = track.duration.Seconds();
            m_FrameRate = track.nominalFrameRate;
            m_SourceHasAlpha = HasAlphaChannel(track);
            m_AssetTracksReady = true;
            // Setting the multiplier to 1 is what lets SeekTo and SetEffectivePlayerRate act at
            // all.
            m_CompositionRateMultiplier = 1;
            if (m_Composition)
                m_Composition->ScaleTimeRangeToDuration(m_Asset->GetDuration());
            // The same varispeed-then-time-domain pair that SetEffectivePlayerRate applies after
            // rescaling the composition.
            m_PlayerItem->SetTimePitchAlgorithm(kMediaTimePitchVarispeed);
            m_PlayerItem->SetTimePitchAlgorithm(kMediaTimePitchTimeDomain);
        }
    }
    AfterObserving(wasReadyWithTracks);
}

void AVFoundationMediaLoader::ObserveCurrentItem(bool hasItem)
{
    const bool wasReadyWithTracks = m_PlayerItemReady && m_AssetTracksReady;
    // Only sets the flag; a notification without an item leaves it as it was.
    if (hasItem)
        m_PlayerItemReady = true;
    AfterObserving(wasReadyWithTracks);
}

void AVFoundationMediaLoader::AfterObserving(bool wasReadyWithTracks)
{
    // Acts only on the first notification where both flags hold. ConfigureOutput also returns
    // early once an output exists.
    if (wasReadyWithTracks || !m_PlayerItemReady || !m_AssetTracksReady)
        return;
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    DispatchAsyncToMainQueue([weak] {
        std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
        if (self && !self->IsTerminated())
            self->ConfigureOutput();
    });
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    // End notifications are ignored while the multiplier changes, since the composition is being
    // rescaled and re-seeked.
    if (m_ChangingCompositionRateMultiplier)
        return;
    // Looping seeks to zero without callbacks, and the reached-end callback still fires on every
    // end.
    if (m_Looping)
        SeekTo(MediaTime::Zero());
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    DispatchAsyncToMainQueue([weak] {
        std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
        if (self && !self->IsTerminated() && self->m_ReachedEndCallback != nullptr)
            self->m_ReachedEndCallback(self->m_ReachedEndCallbackTarget);
    });
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    // Resumes by seeking to the current clip time, converted through the multiplier like any other
    // seek.
    const MediaTime now = GetCurrentTime();
    WarningString(FormatString("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.", now.Seconds()).c_str());
    SeekTo(now);
}

void AVFoundationMediaLoader::ClearState()
{
    // Clears callbacks as well, so after Close the owner must set them again. m_PlaybackRate and
    // m_TimeScale are not touched here.
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = MediaTime::Invalid();
    m_ChangingCompositionRateMultiplier = false;
    m_TrackWidth = 0.0;
    m_TrackHeight = 0.0;
    m_Duration = 0.0;
    m_SourceHasAlpha = false;
    m_PlayerReady = false;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_FailedLoadTracksAttempts = 0;
    m_ShouldStartPlaying = false;
    m_Status = kStatusNormal;
    m_Looping = false;
    m_ErrorCallback = nullptr;
    m_ErrorCallbackTarget = nullptr;
    m_ReadyCallback = nullptr;
    m_ReadyCallbackTarget = nullptr;
    m_ReachedEndCallback = nullptr;
    m_ReachedEndCallbackTarget = nullptr;
    m_SeekCompletedCallback = nullptr;
    m_SeekCompletedCallbackTarget = nullptr;
    m_Initialized = false;
}

void AVFoundationMediaLoader::Close()
{
    // The order matters: pause, detach handlers and output, take the item off the player, clear
    // the delegate, then release. The provider is reset under its lock because resource requests
    // read it from another queue.
    if (m_Player)
        m_Player->Pause();
    if (m_PlayerItem)
    {
        m_PlayerItem->SetStatusObserver(nullptr);
        m_PlayerItem->SetPlayedToEndHandler(nullptr);
        m_PlayerItem->SetPlaybackStalledHandler(nullptr);
        if (m_VideoOutput)
            m_PlayerItem->RemoveOutput(m_VideoOutput);
    }
    if (m_Player)
    {
        m_Player->SetCurrentItemObserver(nullptr);
        m_Player->ReplaceCurrentItem(nullptr);
    }
    if (m_Asset)
        m_Asset->SetResourceLoaderDelegate(nullptr, nullptr);
    m_AudioTaps.clear();
    m_DirectAudioInfos.clear();
    m_VideoOutput.reset();
    m_Asset.reset();
    m_PlayerItem.reset();
    m_Composition.reset();
    m_Player.reset();
    {
        std::lock_guard<std::mutex> lock(m_DataProviderMutex);
        m_DataProvider.reset();
    }
    ClearState();
}

// ---- Playback control ----

bool AVFoundationMediaLoader::IsReady() const
{
    return m_Player != nullptr && m_PlayerReady;
}

bool AVFoundationMediaLoader::IsPlaying() const
{
    // The intent flag is required too, so a player still running after Pause is not reported as
    // playing.
    return IsReady() && m_Player->GetRate() != 0.0f && m_ShouldStartPlaying;
}

void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        // A stored rate of 0 becomes 1, so Play after SetPlaybackRate(0) plays at normal speed.
        if (m_PlaybackRate == 0.0f)
            m_PlaybackRate = 1.0f;
        SetEffectivePlayerRate(m_PlaybackRate);
    }
    // Remembered even when not ready; ConfigureOutput calls Play once the output is set.
    m_ShouldStartPlaying = true;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Player)
        m_Player->Pause();
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->Pause();
        // The seek to zero passes doCallbacks with a null completion, so no seek-completed
        // callback fires for it.
        m_SeekCompletedCallback = nullptr;
        m_SeekCompletedCallbackTarget = nullptr;
        SeekTo(MediaTime::Zero(), true, nullptr, nullptr, ExactTime(), ExactTime());
    }
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::SeekTo(const MediaTime& time, bool doCallbacks, MediaLoaderCallback completion,
    void* completionTarget, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter)
{
    // With doCallbacks, the given completion replaces any stored one. Without it, the stored one
    // is kept but not called for this seek.
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completionTarget;
    }
    // Nothing to move before a player exists; the pending time stays clear.
    if (!m_Player || m_CompositionRateMultiplier < 1)
        return;
    // Holds the clip-time target until the seek finishes. GetCurrentTime reports it during a
    // multiplier change, and SetEffectivePlayerRate reuses it while it is still valid.
    m_PendingSeekTime = time;
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    // Clip time divided by the multiplier gives composition time; 10 s at multiplier 4 seeks the
    // player to 2.5 s.
    m_Player->SeekTo(time.MultipliedByRatio(1, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter,
        [weak, doCallbacks](bool finished) {
            // A seek reported as unfinished leaves the pending time and any multiplier change in
            // place.
            if (!finished)
                return;
            DispatchAsyncToMainQueue([weak, doCallbacks] {
                std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
                if (!self || self->IsTerminated())
                    return;
                self->m_PendingSeekTime = MediaTime::Invalid();
                // Finishing the seek ends the multiplier change. The stored rate is applied again
                // with the change flag clear, so the player rate is recomputed for the new
                // composition.
                if (self->m_ChangingCompositionRateMultiplier)
                {
                    self->m_ChangingCompositionRateMultiplier = false;
                    self->SetEffectivePlayerRate(self->m_PlaybackRate);
                }
                if (doCallbacks && self->m_SeekCompletedCallback != nullptr)
                    self->m_SeekCompletedCallback(self->m_SeekCompletedCallbackTarget);
            });
        });
}

void AVFoundationMediaLoader::SeekTo(const MediaTime& time)
{
    SeekTo(time, false, nullptr, nullptr, ExactTime(), ExactTime());
}

bool AVFoundationMediaLoader::CanStep() const
{
    return m_PlayerItem && m_PlayerItem->CanStepForward();
}

void AVFoundationMediaLoader::StepForwards()
{
    if (CanStep())
        m_PlayerItem->StepByCount(1);
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    // The rate is stored even when not playing, and Play applies it later.
    if (!std::isfinite(rate))
    {
        WarningString(FormatString("Video playback rate %f refused: not a finite number.", rate).c_str());
        return;
    }
    m_PlaybackRate = rate;
    if (IsReady() && m_ShouldStartPlaying)
        SetEffectivePlayerRate(rate);
}

void AVFoundationMediaLoader::SetEffectivePlayerRate(float rate)
{
    CompositionRate next;
    // The finite check runs before anything else, so a bad rate warns even before the player
    // exists.
    if (!ComputeCompositionRate(m_CompositionRateMultiplier, rate, m_ChangingCompositionRateMultiplier, next))
    {
        WarningString(FormatString("Video playback rate %f refused: not a finite number.", rate).c_str());
        return;
    }
    // Without a prepared player there is nothing to speed up.
    if (!m_Player || !m_PlayerItem || m_CompositionRateMultiplier < 1)
        return;
    const int32_t current = m_CompositionRateMultiplier;
    // Nothing to do when the multiplier stays the same and the player already runs at the computed
    // rate.
    if (next.multiplier == current && m_Player->GetRate() == next.playerRate)
        return;

    m_Player->Pause();
    // The clip position is captured before the multiplier changes, by scaling composition time by
    // the old multiplier: 2.5 s at multiplier 4 is clip 10 s. A target still pending from an
    // unfinished seek is kept instead.
    if (!m_PendingSeekTime.IsValid())
        m_PendingSeekTime = m_PlayerItem->GetCurrentTime().MultipliedByRatio(current, 1);
    if (next.multiplier != current)
    {
        m_CompositionRateMultiplier = next.multiplier;
        m_ChangingCompositionRateMultiplier = true;
        // The composition shrinks to duration / multiplier, so a 60 s clip at multiplier 8 spans
        // 7.5 s.
        if (m_Composition && m_Asset)
            m_Composition->ScaleTimeRangeToDuration(m_Asset->GetDuration().MultipliedByRatio(1, next.multiplier));
        m_PlayerItem->SetTimePitchAlgorithm(kMediaTimePitchVarispeed);
        m_PlayerItem->SetTimePitchAlgorithm(kMediaTimePitchTimeDomain);
    }
    const MediaTime tolerance = MediaTime::WithSeconds(next.toleranceSeconds, GetTimeScale());
    // Tolerance is allowed only on the side the playback moves toward. Forward playback may land
    // up to the tolerance after the target, reverse playback up to the tolerance before it, and a
    // rate of 0 allows both sides.
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, rate > 0.0f ? ExactTime() : tolerance,
        rate < 0.0f ? ExactTime() : tolerance);
    // Set right after issuing the seek. When the multiplier changed, the seek's completion
    // recomputes and reapplies the rate.
    m_Player->SetRate(next.playerRate);
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    // Ignored before the loader is ready, so looping has to be set after the ready callback.
    if (!IsReady())
        return;
    m_Looping = loop;
    m_Player->SetActionAtItemEnd(loop ? kMediaPlayerActionAtItemEndNone : kMediaPlayerActionAtItemEndPause);
}

// ---- Clip facts ----

double AVFoundationMediaLoader::GetFrameRate() const
{
    // All clip facts read 0 until the track facts are in.
    return m_AssetTracksReady ? m_FrameRate : 0.0;
}

double AVFoundationMediaLoader::GetDuration() const
{
    return m_AssetTracksReady ? m_Duration : 0.0;
}

int AVFoundationMediaLoader::GetTimeScale() const
{
    return m_AssetTracksReady ? m_TimeScale : kTimeScaleBeforeTracks;
}

unsigned AVFoundationMediaLoader::GetWidth() const
{
    const unsigned width = m_AssetTracksReady ? static_cast<unsigned>(m_TrackWidth) : 0u;
    // Split-alpha clips report half the track width: 1920 becomes 960.
    return m_HasSplitAlpha ? width >> 1 : width;
}

unsigned AVFoundationMediaLoader::GetHeight() const
{
    return m_AssetTracksReady ? static_cast<unsigned>(m_TrackHeight) : 0u;
}

int AVFoundationMediaLoader::GetPixelFormat() const
{
    // Split-alpha clips always report 1. Other clips report 1 only when the source track has
    // alpha.
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

MediaTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return MediaTime::Zero();
    // While the multiplier changes, the player's composition time is in flux, so the pending
    // target is reported instead.
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    // Composition time multiplied by the multiplier gives clip time: 2.5 s at multiplier 4 is 10
    // s.
    return m_PlayerItem ? m_PlayerItem->GetCurrentTime().MultipliedByRatio(m_CompositionRateMultiplier, 1) : MediaTime::Zero();
}

// ---- Errors and callbacks ----

void AVFoundationMediaLoader::SetErrorCallback(MediaLoaderErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(MediaLoaderCallback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(MediaLoaderCallback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

void AVFoundationMediaLoader::CallErrorCallback(const core::string& message)
{
    if (m_ErrorCallback != nullptr)
        m_ErrorCallback(m_ErrorCallbackTarget, message);
}

// Formats first. On the main thread the error callback runs at once; elsewhere the message is
// copied into a main-queue task that holds a weak pointer and checks for termination.
void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const core::string message = FormatStringV(format, args);
    va_end(args);

    if (CurrentThread::IsMainThread())
    {
        CallErrorCallback(message);
        return;
    }
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    DispatchAsyncToMainQueue([weak, message] {
        std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
        if (self && !self->IsTerminated())
            self->CallErrorCallback(message);
    });
}

bool AVFoundationMediaLoader::SchemeSupported(const std::string& scheme)
{
    return scheme == kVideoScheme;
}

// ---- Output and audio ----

void AVFoundationMediaLoader::ConfigureOutput()
{
    // Runs at most once per player item, since an existing output returns early.
    if (m_VideoOutput || !m_PlayerItem)
        return;
    MediaPixelBufferAttributes attributes;
    // Requests BGRA buffers compatible with Metal, OpenGL ES and IOSurface.
    attributes.pixelFormat = kPixelFormat32BGRA;
    attributes.metalCompatible = true;
    attributes.openGLESCompatible = true;
    attributes.ioSurfaceProperties = true;
    m_VideoOutput = MediaPlayerItemVideoOutput::Create(attributes);
    if (!m_VideoOutput)
    {
        ReportError("Player failed to create video output.");
        return;
    }
    m_PlayerItem->AddOutput(m_VideoOutput);
    ConfigureAudioOutput();

    bool videoEnabled = false;
    // Keeps only the first video track of the item enabled and disables every later one.
    for (MediaPlayerItemTrack& track : m_PlayerItem->GetTracks())
    {
        if (track.assetTrack.mediaType != kMediaTypeVideo)
            continue;
        track.enabled = !videoEnabled;
        videoEnabled = true;
    }
    // The ready flag is set before the callback, so IsReady holds inside it; a Play requested
    // earlier is then honoured.
    m_PlayerReady = true;
    if (m_ReadyCallback != nullptr)
        m_ReadyCallback(m_ReadyCallbackTarget);
    if (m_ShouldStartPlaying)
        Play();
}

bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    // Having no asset, no item or no audio tracks counts as success. A missing owner, for example
    // after StopOutput, is a failure.
    if (!m_Asset || !m_PlayerItem)
        return true;
    const std::vector<MediaAssetTrack> audioTracks = m_Asset->GetTracks(kMediaTypeAudio);
    const size_t count = audioTracks.size();
    if (count < 1)
        return true;
    PlayerPriv* owner = m_PlayerPriv.load();
    if (owner == nullptr)
        return false;

    // Indexed by audio track. Disabled and direct tracks keep null entries.
    m_AudioTaps.assign(count, nullptr);
    std::shared_ptr<MediaAudioMix> mix = std::make_shared<MediaAudioMix>();
    bool anyDirect = false;
    for (size_t i = 0; i < count; ++i)
    {
        const uint16_t index = static_cast<uint16_t>(i);
        const bool enabled = owner->IsAudioTrackEnabled(index);
        // Item tracks are matched to asset audio tracks by trackID, and each match takes the
        // owner's enabled state.
        for (MediaPlayerItemTrack& track : m_PlayerItem->GetTracks())
        {
            if (track.assetTrack.mediaType == kMediaTypeAudio && track.assetTrack.trackID == audioTracks[i].trackID)
                track.enabled = enabled;
        }
        if (!enabled)
            continue;
        // Tracks not routed to an audio source play straight to the device and are tracked in
        // m_DirectAudioInfos instead of getting a tap.
        if (!owner->RoutesAudioTrackToSource(index))
        {
            anyDirect = true;
            continue;
        }
        // A track without a format description falls back to a default-constructed one.
        MediaFormatDescription format;
        if (!audioTracks[i].formatDescriptions.empty())
            format = audioTracks[i].formatDescriptions[0];
        // Any preparation or tap failure returns false at once, before the mix is set on the item.
        if (!owner->PrepareAudioTrack(index, format.channelsPerFrame, static_cast<uint32_t>(format.sampleRate)))
            return false;
        MediaAudioProcessingTap::Callbacks callbacks = { &TapInitialize, &TapPrepare, &TapProcess, &TapFinalize };
        std::shared_ptr<MediaAudioProcessingTap> tap = MediaAudioProcessingTap::Create(callbacks, owner);
        if (!tap)
            return false;
        // The tap's storage learns its track index so TapProcess can report samples against the
        // right track.
        SetTapTrackIndex(tap->GetStorage(), index);
        m_AudioTaps[i] = tap;
        MediaAudioMixInputParameters parameters;
        parameters.trackID = audioTracks[i].trackID;
        parameters.tap = tap;
        mix->inputParameters.push_back(parameters);
    }
    if (anyDirect)
        m_DirectAudioInfos.assign(count, DirectAudioInfo{ 1.0f, 0.0f });
    m_PlayerItem->SetAudioMix(mix);
    return true;
}

void AVFoundationMediaLoader::StopOutput()
{
    // Clearing the owner makes a later ConfigureAudioOutput fail. Each tap keeps its own owner
    // pointer, so its stopped flag is what ends delivery.
    m_PlayerPriv.store(nullptr);
    if (!m_PlayerItem || !m_PlayerItem->GetAudioMix())
        return;
    for (const MediaAudioMixInputParameters& parameters : m_PlayerItem->GetAudioMix()->inputParameters)
    {
        if (parameters.tap && parameters.tap->GetStorage() != nullptr)
            static_cast<AudioTapStorage*>(parameters.tap->GetStorage())->stopped.store(true, std::memory_order_relaxed);
    }
}

MediaPixelBuffer* AVFoundationMediaLoader::CopyPixelBufferForItemTime(MediaTime& time)
{
    // The caller's time is converted in place to composition time. A multiplier of 0 is treated as
    // 1.
    time = time.MultipliedByRatio(1, m_CompositionRateMultiplier > 0 ? m_CompositionRateMultiplier : 1);
    if (!m_VideoOutput || !m_VideoOutput->HasNewPixelBufferForItemTime(time))
        return nullptr;
    return m_VideoOutput->CopyPixelBufferForItemTime(time);
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    if (!m_Asset)
        return core::string();
    const std::vector<MediaAssetTrack> tracks = m_Asset->GetTracks(kMediaTypeAudio);
    // An out-of-range track gives an empty string.
    if (track >= tracks.size())
        return core::string();
    return core::string(tracks[track].languageCode.c_str());
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    if (!m_Asset)
        return 0;
    const std::vector<MediaAssetTrack> tracks = m_Asset->GetTracks(kMediaTypeAudio);
    if (track >= tracks.size() || tracks[track].formatDescriptions.empty())
        return 0;
    return static_cast<uint16_t>(tracks[track].formatDescriptions[0].channelsPerFrame);
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    // Ignored unless ConfigureAudioOutput created direct entries.
    if (track >= m_DirectAudioInfos.size())
        return;
    DirectAudioInfo& info = m_DirectAudioInfos[track];
    if (info.volume == volume)
        return;
    info.volume = volume;
    // While muted, the new volume is only stored, and unmuting applies it. The new mix carries
    // parameters for this track alone.
    if (info.mute != 0.0f || !m_Asset || !m_PlayerItem)
        return;
    const std::vector<MediaAssetTrack> tracks = m_Asset->GetTracks(kMediaTypeAudio);
    if (track >= tracks.size())
        return;
    std::shared_ptr<MediaAudioMix> mix = std::make_shared<MediaAudioMix>();
    MediaAudioMixInputParameters parameters;
    parameters.trackID = tracks[track].trackID;
    parameters.volumeAtTimeZero = volume;
    mix->inputParameters.push_back(parameters);
    m_PlayerItem->SetAudioMix(mix);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size())
        return;
    DirectAudioInfo& info = m_DirectAudioInfos[track];
    // Mute is stored as 1 or 0 in a float.
    const float value = mute ? 1.0f : 0.0f;
    if (info.mute == value)
        return;
    info.mute = value;
    if (!m_Asset || !m_PlayerItem)
        return;
    const std::vector<MediaAssetTrack> tracks = m_Asset->GetTracks(kMediaTypeAudio);
    if (track >= tracks.size())
        return;
    std::shared_ptr<MediaAudioMix> mix = std::make_shared<MediaAudioMix>();
    MediaAudioMixInputParameters parameters;
    parameters.trackID = tracks[track].trackID;
    parameters.volumeAtTimeZero = mute ? 0.0f : info.volume;
    mix->inputParameters.push_back(parameters);
    m_PlayerItem->SetAudioMix(mix);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

bool AVFoundationMediaLoader::HasAlphaChannel(const MediaAssetTrack& track)
{
    if (track.formatDescriptions.empty())
        return false;
    const MediaFormatDescription& description = track.formatDescriptions[0];
    // The two 32-bit uncompressed formats always count as alpha, ProRes 4444 only when its depth
    // is 32, and anything else never does.
    if (description.mediaSubtype == kPixelFormat32ARGB || description.mediaSubtype == kPixelFormat32BGRA)
        return true;
    if (description.mediaSubtype == kCodecProRes4444)
        return description.depth == 32;
    return false;
}

void* AVFoundationMediaLoader::TapInitialize(void* clientData)
{
    // The tap owns this storage until TapFinalize deletes it.
    AudioTapStorage* storage = new AudioTapStorage();
    storage->owner = static_cast<PlayerPriv*>(clientData);
    return storage;
}

void AVFoundationMediaLoader::TapPrepare(void* storage, uint32_t maxFrames, uint32_t channelsPerFrame)
{
    // Sized to maxFrames × channels floats and zero-filled.
    if (storage != nullptr)
        static_cast<AudioTapStorage*>(storage)->samples.resize_initialized(size_t(maxFrames) * channelsPerFrame, 0.0f);
}

uint32_t AVFoundationMediaLoader::TapProcess(void* storage, uint32_t frames, MediaAudioBufferList& buffers,
    bool (*fetchSource)(MediaAudioBufferList& buffers, uint32_t frames, void* context), void* fetchContext)
{
    AudioTapStorage* tap = static_cast<AudioTapStorage*>(storage);
    // Returns 0 frames when there is no storage, no fetch function, or the fetch fails.
    if (tap == nullptr || fetchSource == nullptr || !fetchSource(buffers, frames, fetchContext))
        return 0;
    const size_t channels = buffers.buffers.size();
    // When the storage is too small for this call, the fetched frames pass through to the device
    // untouched.
    if (tap->samples.size() < size_t(frames) * channels)
        return frames;
    // One buffer per channel is interleaved, so sample j of channel b lands at j × channels + b;
    // with two channels, frame 3 of channel 1 lands at 7. Frames past a buffer's data become 0.
    for (size_t b = 0; b < channels; ++b)
    {
        const MediaAudioBuffer& buffer = buffers.buffers[b];
        const size_t available = buffer.data != nullptr ? buffer.byteSize / sizeof(float) : 0;
        for (size_t j = 0; j < frames; ++j)
            tap->samples[j * channels + b] = j < available ? buffer.data[j] : 0.0f;
    }
    // Silence for the device: the samples go to the engine's audio source.
    for (MediaAudioBuffer& buffer : buffers.buffers)
        buffer.byteSize = 0;
    // Once StopOutput sets the flag, samples are no longer delivered.
    if (!tap->stopped.load(std::memory_order_relaxed) && tap->owner != nullptr)
        tap->owner->HandleAudioSamples(tap->trackIndex, tap->samples.data(), frames);
    return 0;
}

void AVFoundationMediaLoader::TapFinalize(void* storage)
{
    delete static_cast<AudioTapStorage*>(storage);
}

void AVFoundationMediaLoader::SetTapTrackIndex(void* storage, uint16_t track)
{
    if (storage != nullptr)
        static_cast<AudioTapStorage*>(storage)->trackIndex = track;
}

// ---- Resource loading ----

bool AVFoundationMediaLoader::ShouldWaitForLoadingOfRequestedResource(MediaResourceLoadingRequest& request)
{
    // Declines any request that is not for the custom scheme, and declines when no provider
    // exists.
    if (!SchemeSupported(request.GetURL().scheme))
        return false;
    std::shared_ptr<VideoDataFileProvider> provider = GetDataProvider();
    if (!provider)
        return false;

    if (MediaContentInformationRequest* information = request.GetContentInformationRequest())
    {
        // Reports the provider's size as the content length and allows byte-range access.
        information->contentType = "public.mpeg-4";
        information->contentLength = static_cast<int64_t>(provider->GetSize());
        information->byteRangeAccessSupported = true;
    }
    // A request that only asks for content information finishes at once.
    if (!request.HasDataRequest())
    {
        request.FinishLoading();
        return true;
    }
    // A negative offset or length is declined.
    if (request.GetRequestedOffset() < 0 || request.GetRequestedLength() < 0)
        return false;

    const int64_t requested = request.GetRequestedLength();
    int64_t remaining = requested;
    int64_t offset = request.GetRequestedOffset();
    // Reads at most kReadSize per piece into a pooled buffer. Each piece is handed over without a
    // copy, and ReturnVideoBuffer takes the buffer back. A zero read returns the buffer and
    // declines, even if earlier pieces were already sent.
    while (remaining > 0)
    {
        void* buffer = TakeVideoBuffer();
        if (buffer == nullptr)
            return false;
        const uint64_t want = static_cast<uint64_t>(std::min<int64_t>(remaining, kReadSize));
        const uint64_t read = provider->Read(static_cast<uint64_t>(offset), buffer, want);
        if (read == 0)
        {
            ReturnVideoBuffer(buffer);
            return false;
        }
        request.RespondWithData(MediaData::WithoutCopy(buffer, static_cast<size_t>(read), &ReturnVideoBuffer));
        remaining -= static_cast<int64_t>(read);
        offset += static_cast<int64_t>(read);
        // Once the clip plays, each call answers one piece so that seeks are
        // served without waiting behind a long read.
        if (m_AssetTracksReady || request.IsCancelled() || requested - remaining >= kMaxBytesPerRequestCall)
            break;
    }
    request.FinishLoading();
    return true;
}

// The playback chain over an asset: a composition that holds the asset's
// time range (and can stretch it in time), a player item that plays the
// composition, and a player that drives the item: rate, seeks, the action
// at the item's end.
//
// Without a decoder an item never becomes ready to play: its status stays
// unknown, its time only moves by seeks, and it has no tracks.
//
// Threading: main thread, except that seek completions run on the
// high-priority global queue; the status, current-item, played-to-end and
// stall handlers would run on any thread.
//
//   auto composition = MediaComposition::Create();
//   composition->InsertTimeRangeOfAsset(asset);
//   auto item = MediaPlayerItem::Create(composition, asset);
//   auto player = MediaPlayer::Create(item);
//   player->SeekTo(MediaTime::Zero(), MediaTime::Zero(), MediaTime::Zero(), [](bool finished) { ... });
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaOutputs.h"
#include "Platform/Media/MediaTime.h"

class MediaComposition
{
public:
    static std::shared_ptr<MediaComposition> Create();

    // The asset's whole range at time 0.
    void InsertTimeRangeOfAsset(const std::shared_ptr<MediaAsset>& asset);
    // Stretches the whole range to last duration.
    void ScaleTimeRangeToDuration(const MediaTime& duration);
    MediaTime GetDuration() const { return m_Duration; }
    const std::shared_ptr<MediaAsset>& GetAsset() const { return m_Asset; }

private:
    MediaComposition() {}
    std::shared_ptr<MediaAsset> m_Asset;
    MediaTime m_Duration;
};

enum MediaPlayerItemStatus
{
    kMediaPlayerItemStatusUnknown,
    kMediaPlayerItemStatusReadyToPlay,
    kMediaPlayerItemStatusFailed,
};

enum MediaTimePitchAlgorithm
{
    kMediaTimePitchTimeDomain,
    kMediaTimePitchVarispeed,
};

struct MediaPlayerItemTrack
{
    MediaAssetTrack assetTrack;
    bool enabled = true;
};

class MediaPlayerItem
{
public:
    static std::shared_ptr<MediaPlayerItem> Create(const std::shared_ptr<MediaComposition>& composition,
        const std::shared_ptr<MediaAsset>& asset);

    MediaPlayerItemStatus GetStatus() const { return m_Status; }
    // Empty unless the status is failed.
    const std::string& GetErrorDescription() const { return m_Error; }
    const std::shared_ptr<MediaAsset>& GetAsset() const { return m_Asset; }

    MediaTime GetCurrentTime() const;
    void SetCurrentTime(const MediaTime& time);

    void SetTimePitchAlgorithm(MediaTimePitchAlgorithm algorithm) { m_TimePitchAlgorithm = algorithm; }
    MediaTimePitchAlgorithm GetTimePitchAlgorithm() const { return m_TimePitchAlgorithm; }

    bool CanStepForward() const { return false; }
    void StepByCount(int frames);

    std::vector<MediaPlayerItemTrack>& GetTracks() { return m_Tracks; }

    void AddOutput(const std::shared_ptr<MediaPlayerItemVideoOutput>& output);
    void RemoveOutput(const std::shared_ptr<MediaPlayerItemVideoOutput>& output);
    void SetAudioMix(const std::shared_ptr<MediaAudioMix>& mix) { m_AudioMix = mix; }
    const std::shared_ptr<MediaAudioMix>& GetAudioMix() const { return m_AudioMix; }

    // Observers and notifications; null handlers remove them.
    void SetStatusObserver(std::function<void()> observer) { m_StatusObserver = std::move(observer); }
    void SetPlayedToEndHandler(std::function<void()> handler) { m_PlayedToEnd = std::move(handler); }
    void SetPlaybackStalledHandler(std::function<void()> handler) { m_Stalled = std::move(handler); }

private:
    MediaPlayerItem() {}

    std::shared_ptr<MediaComposition> m_Composition;
    std::shared_ptr<MediaAsset> m_Asset;
    MediaPlayerItemStatus m_Status = kMediaPlayerItemStatusUnknown;
    std::string m_Error;
    mutable std::mutex m_TimeMutex;
    MediaTime m_CurrentTime = MediaTime::Zero();
    MediaTimePitchAlgorithm m_TimePitchAlgorithm = kMediaTimePitchTimeDomain;
    std::vector<MediaPlayerItemTrack> m_Tracks;
    std::vector<std::shared_ptr<MediaPlayerItemVideoOutput>> m_Outputs;
    std::shared_ptr<MediaAudioMix> m_AudioMix;
    std::function<void()> m_StatusObserver;
    std::function<void()> m_PlayedToEnd;
    std::function<void()> m_Stalled;
};

enum MediaPlayerActionAtItemEnd
{
    kMediaPlayerActionAtItemEndPause,
    kMediaPlayerActionAtItemEndNone,
};

class MediaPlayer
{
public:
    static std::shared_ptr<MediaPlayer> Create(const std::shared_ptr<MediaPlayerItem>& item);

    float GetRate() const { return m_Rate; }
    void SetRate(float rate) { m_Rate = rate; }
    void Pause() { m_Rate = 0.0f; }

    const std::shared_ptr<MediaPlayerItem>& GetCurrentItem() const { return m_Item; }
    // Null takes the item off; the current-item observer hears the change.
    void ReplaceCurrentItem(const std::shared_ptr<MediaPlayerItem>& item);
    void SetCurrentItemObserver(std::function<void(bool hasItem)> observer) { m_CurrentItemObserver = std::move(observer); }

    void SetActionAtItemEnd(MediaPlayerActionAtItemEnd action) { m_ActionAtItemEnd = action; }
    MediaPlayerActionAtItemEnd GetActionAtItemEnd() const { return m_ActionAtItemEnd; }

    // Moves the item to time (item time); completion(true) runs on the
    // high-priority global queue, completion(false) when a later seek
    // interrupted this one.
    void SeekTo(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
        std::function<void(bool finished)> completion);

private:
    MediaPlayer() {}

    std::shared_ptr<MediaPlayerItem> m_Item;
    float m_Rate = 0.0f;
    MediaPlayerActionAtItemEnd m_ActionAtItemEnd = kMediaPlayerActionAtItemEndPause;
    std::function<void(bool)> m_CurrentItemObserver;
    std::shared_ptr<std::atomic<uint64_t>> m_SeekGeneration = std::make_shared<std::atomic<uint64_t>>(0);
};

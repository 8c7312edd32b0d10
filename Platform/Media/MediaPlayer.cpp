/*
 * Implements the playback chain over an asset that never decodes: the composition takes its
 * duration from the asset, and the item's time moves only when the player seeks. Each seek takes a
 * new number from a counter shared with its completion, so a completion can tell whether a later
 * seek has replaced it.
 */
#include "Platform/Media/MediaPlayer.h"

#include <algorithm>

#include "Platform/Media/MediaQueue.h"

std::shared_ptr<MediaComposition> MediaComposition::Create()
{
    return std::shared_ptr<MediaComposition>(new MediaComposition());
}

void MediaComposition::InsertTimeRangeOfAsset(const std::shared_ptr<MediaAsset>& asset)
{
    m_Asset = asset;
    // A null asset, or one with no duration, leaves the duration invalid.
    m_Duration = asset ? asset->GetDuration() : MediaTime::Invalid();
}

void MediaComposition::ScaleTimeRangeToDuration(const MediaTime& duration)
{
    // An invalid duration is ignored, so the current duration stays.
    if (duration.IsValid())
        m_Duration = duration;
}

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::Create(const std::shared_ptr<MediaComposition>& composition,
    const std::shared_ptr<MediaAsset>& asset)
{
    // A composition is required, but the asset may be null.
    if (!composition)
        return nullptr;
    std::shared_ptr<MediaPlayerItem> item(new MediaPlayerItem());
    item->m_Composition = composition;
    item->m_Asset = asset;
    return item;
}

MediaTime MediaPlayerItem::GetCurrentTime() const
{
    std::lock_guard<std::mutex> lock(m_TimeMutex);
    return m_CurrentTime;
}

void MediaPlayerItem::SetCurrentTime(const MediaTime& time)
{
    std::lock_guard<std::mutex> lock(m_TimeMutex);
    m_CurrentTime = time;
}

void MediaPlayerItem::StepByCount(int)
{
    // Stepping needs decoded frames.
}

void MediaPlayerItem::AddOutput(const std::shared_ptr<MediaPlayerItemVideoOutput>& output)
{
    // A null output is ignored, and an output that is already in the list is not added twice.
    if (output && std::find(m_Outputs.begin(), m_Outputs.end(), output) == m_Outputs.end())
        m_Outputs.push_back(output);
}

void MediaPlayerItem::RemoveOutput(const std::shared_ptr<MediaPlayerItemVideoOutput>& output)
{
    // Removing an output that was never added does nothing.
    m_Outputs.erase(std::remove(m_Outputs.begin(), m_Outputs.end(), output), m_Outputs.end());
}

std::shared_ptr<MediaPlayer> MediaPlayer::Create(const std::shared_ptr<MediaPlayerItem>& item)
{
    std::shared_ptr<MediaPlayer> player(new MediaPlayer());
    player->m_Item = item;
    return player;
}

void MediaPlayer::ReplaceCurrentItem(const std::shared_ptr<MediaPlayerItem>& item)
{
    // The observer is told whether an item is now set, even when the item has not changed.
    m_Item = item;
    if (m_CurrentItemObserver)
        m_CurrentItemObserver(item != nullptr);
}

void MediaPlayer::SeekTo(const MediaTime& time, const MediaTime&, const MediaTime&,
    std::function<void(bool finished)> completion)
{
    // Example: seek A takes number 1, then seek B takes number 2 before A's completion runs. A's
    // completion sees 2, not 1, and gets false, while B's gets true.
    const uint64_t generation = ++*m_SeekGeneration;
    // An invalid time leaves the item where it is, but the completion still runs.
    if (m_Item && time.IsValid())
        m_Item->SetCurrentTime(time);
    // The completion holds its own reference to the counter, so it can still read it after the
    // player is gone.
    std::shared_ptr<std::atomic<uint64_t>> current = m_SeekGeneration;
    GetMediaGlobalQueue(kMediaQueueHigh).DispatchAsync([current, generation, completion] {
        if (completion)
            completion(current->load() == generation);
    });
}

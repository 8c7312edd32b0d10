/*
 * Implements a MediaAsset that can never load anything. Create refuses an empty URL. A load marks
 * its keys as loading, then a task on the high-priority queue marks those same keys as failed and
 * runs the completion. Every access to the key table or the delegate holds m_Mutex, so other
 * threads can ask for a status while a load is running.
 */
#include "Platform/Media/MediaAsset.h"

#include "Platform/Media/MediaQueue.h"

std::shared_ptr<MediaAsset> MediaAsset::Create(const MediaURL& url, bool preferPreciseDurationAndTiming)
{
    if (url.IsEmpty())
        return nullptr;
    // The constructor is private, so make_shared cannot be used here; the asset is built with new
    // and handed straight to a shared_ptr.
    return std::shared_ptr<MediaAsset>(new MediaAsset(url, preferPreciseDurationAndTiming));
}

MediaAsset::MediaAsset(const MediaURL& url, bool preferPreciseDurationAndTiming)
    : m_URL(url)
    , m_PreferPreciseDurationAndTiming(preferPreciseDurationAndTiming)
{
}

void MediaAsset::SetResourceLoaderDelegate(MediaResourceLoaderDelegate* delegate, SerialDispatchQueue* queue)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Delegate = delegate;
    // Clearing the delegate also clears the queue, so a queue is never kept without a delegate.
    m_DelegateQueue = delegate != nullptr ? queue : nullptr;
}

MediaResourceLoaderDelegate* MediaAsset::GetResourceLoaderDelegate() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Delegate;
}

void MediaAsset::LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A key that is already known is set back to loading instead of being added again. A key
        // repeated in keys is found by its first entry, so the table never holds two entries for
        // one key.
        for (const std::string& key : keys)
        {
            bool known = false;
            for (auto& entry : m_KeyStatus)
            {
                if (entry.first == key)
                {
                    entry.second = kMediaKeyLoading;
                    known = true;
                }
            }
            if (!known)
                m_KeyStatus.emplace_back(key, kMediaKeyLoading);
        }
    }
    // Nothing can decode the clip, so every key ends as failed. The asset
    // stays alive until its completion has run.
    std::shared_ptr<MediaAsset> self = shared_from_this();
    // The keys are copied because the task runs after the caller's vector may be gone.
    std::vector<std::string> loading(keys);
    GetMediaGlobalQueue(kMediaQueueHigh).DispatchAsync([self, loading, completion] {
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            // Only the keys of this request are failed; keys from other requests keep their
            // status.
            for (auto& entry : self->m_KeyStatus)
            {
                for (const std::string& key : loading)
                {
                    if (entry.first == key)
                        entry.second = kMediaKeyFailed;
                }
            }
        }
        // A load with no completion still fails its keys.
        if (completion)
            completion();
    });
}

MediaKeyStatus MediaAsset::GetStatusOfValue(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A key that was never asked for gives kMediaKeyUnknown.
    for (const auto& entry : m_KeyStatus)
    {
        if (entry.first == key)
            return entry.second;
    }
    return kMediaKeyUnknown;
}

std::string MediaAsset::GetErrorOfValue(const std::string& key) const
{
    // Only a failed key has error text; a key that is still loading gives an empty string.
    return GetStatusOfValue(key) == kMediaKeyFailed ? std::string(GetNotAvailableMessage()) : std::string();
}

std::vector<MediaAssetTrack> MediaAsset::GetTracks(MediaType) const
{
    return std::vector<MediaAssetTrack>();
}

const char* MediaAsset::GetNotAvailableMessage()
{
    return "Video playback is not available: this platform has no video decoder.";
}

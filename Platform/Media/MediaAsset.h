// A media asset opened from a URL: its keys ("playable", "tracks",
// "duration") load asynchronously, then its tracks and facts can be read.
// Clips inside the game's data reach it through a resource-loading delegate
// (the private scheme the engine registers).
//
// This machine has no video decoder: every key of every asset fails to load
// (status kMediaKeyFailed with the error text GetNotAvailableMessage), so a
// player built on these assets reports its clip as not loadable through its
// own error paths, and an asset has no tracks.
//
// Threading: an asset may be used from any thread; the completion of a load
// runs on the high-priority global queue.
//
//   std::shared_ptr<MediaAsset> asset = MediaAsset::Create(url, true);
//   asset->LoadValuesAsynchronously({ "playable", "tracks" }, [asset] {
//       if (asset->GetStatusOfValue("playable") != kMediaKeyLoaded) ...
//   });
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaURL.h"

class SerialDispatchQueue;
class MediaResourceLoadingRequest;

enum MediaKeyStatus
{
    kMediaKeyUnknown,
    kMediaKeyLoading,
    kMediaKeyLoaded,
    kMediaKeyFailed,
};

enum MediaType
{
    kMediaTypeVideo,
    kMediaTypeAudio,
};

// The first format description of a track, as far as the engine reads it.
struct MediaFormatDescription
{
    uint32_t mediaSubtype = 0;
    // Pixel depth from the description's extensions; 0 when it gives none.
    int32_t depth = 0;
    double presentationWidth = 0.0;
    double presentationHeight = 0.0;
    // The richest decodable audio format.
    uint32_t channelsPerFrame = 0;
    double sampleRate = 0.0;
};

struct MediaAssetTrack
{
    int32_t trackID = 0;
    MediaType mediaType = kMediaTypeVideo;
    double naturalWidth = 0.0;
    double naturalHeight = 0.0;
    int32_t naturalTimeScale = 0;
    MediaTime duration;
    float nominalFrameRate = 0.0f;
    std::string languageCode;
    std::vector<MediaFormatDescription> formatDescriptions;
};

class MediaResourceLoaderDelegate
{
public:
    virtual ~MediaResourceLoaderDelegate() {}
    // True when the delegate serves the request (now or later).
    virtual bool ShouldWaitForLoadingOfRequestedResource(MediaResourceLoadingRequest& request) = 0;
    virtual void DidCancelLoadingRequest(MediaResourceLoadingRequest& request) = 0;
};

class MediaAsset : public std::enable_shared_from_this<MediaAsset>
{
public:
    static std::shared_ptr<MediaAsset> Create(const MediaURL& url, bool preferPreciseDurationAndTiming);

    const MediaURL& GetURL() const { return m_URL; }
    bool PrefersPreciseDurationAndTiming() const { return m_PreferPreciseDurationAndTiming; }

    // Null clears the delegate.
    void SetResourceLoaderDelegate(MediaResourceLoaderDelegate* delegate, SerialDispatchQueue* queue);
    MediaResourceLoaderDelegate* GetResourceLoaderDelegate() const;

    void LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion);
    MediaKeyStatus GetStatusOfValue(const std::string& key) const;
    // The error of a failed key; empty otherwise.
    std::string GetErrorOfValue(const std::string& key) const;

    bool IsPlayable() const { return false; }
    MediaTime GetDuration() const { return MediaTime::Invalid(); }
    std::vector<MediaAssetTrack> GetTracks(MediaType type) const;

    static const char* GetNotAvailableMessage();

private:
    MediaAsset(const MediaURL& url, bool preferPreciseDurationAndTiming);

    MediaURL m_URL;
    bool m_PreferPreciseDurationAndTiming;
    mutable std::mutex m_Mutex;
    std::vector<std::pair<std::string, MediaKeyStatus>> m_KeyStatus;
    MediaResourceLoaderDelegate* m_Delegate = nullptr;
    SerialDispatchQueue* m_DelegateQueue = nullptr;
};

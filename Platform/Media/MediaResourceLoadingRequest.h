// A media asset's request for bytes of a resource that its resource-loading
// delegate serves (clips inside the game's data files): what it asks for
// (the content information, a byte range), the data answered so far and
// whether it was finished or cancelled.
//
// Answered data is kept by the request (as the decoder would hold it) and
// released with it; a MediaData without a copy gives its bytes back through
// its release function then.
//
// Threading: a request is served by one thread at a time; Cancel may come
// from any thread.
//
//   MediaResourceLoadingRequest request(url, true, 0, 1 << 20);
//   request.RespondWithData(MediaData::WithoutCopy(buffer, 4096, [](void* b) { Give(b); }));
//   request.FinishLoading();
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Media/MediaURL.h"

// Bytes handed to the media layer without a copy.
class MediaData
{
public:
    typedef std::function<void(void*)> ReleaseFunction;

    // release(bytes) runs when the last holder lets go.
    static std::shared_ptr<MediaData> WithoutCopy(void* bytes, size_t length, ReleaseFunction release);
    ~MediaData();
    MediaData(const MediaData&) = delete;
    MediaData& operator=(const MediaData&) = delete;

    const void* Bytes() const { return m_Bytes; }
    size_t Length() const { return m_Length; }

private:
    MediaData(void* bytes, size_t length, ReleaseFunction release);

    void* m_Bytes;
    size_t m_Length;
    ReleaseFunction m_Release;
};

struct MediaContentInformationRequest
{
    std::string contentType;
    int64_t contentLength = 0;
    bool byteRangeAccessSupported = false;
};

class MediaResourceLoadingRequest
{
public:
    // Without a data range when hasDataRequest is false.
    MediaResourceLoadingRequest(const MediaURL& url, bool hasContentInformationRequest,
        bool hasDataRequest, int64_t requestedOffset, int64_t requestedLength);

    const MediaURL& GetURL() const { return m_URL; }

    // Null when the request does not ask for it.
    MediaContentInformationRequest* GetContentInformationRequest();
    bool HasDataRequest() const { return m_HasDataRequest; }
    int64_t GetRequestedOffset() const { return m_RequestedOffset; }
    int64_t GetRequestedLength() const { return m_RequestedLength; }

    void RespondWithData(std::shared_ptr<MediaData> data);
    const std::vector<std::shared_ptr<MediaData>>& GetResponses() const { return m_Responses; }
    int64_t GetRespondedLength() const { return m_RespondedLength; }

    void FinishLoading() { m_Finished = true; }
    bool IsFinished() const { return m_Finished; }
    void Cancel() { m_Cancelled.store(true); }
    bool IsCancelled() const { return m_Cancelled.load(); }

private:
    MediaURL m_URL;
    bool m_HasContentInformationRequest;
    MediaContentInformationRequest m_ContentInformation;
    bool m_HasDataRequest;
    int64_t m_RequestedOffset;
    int64_t m_RequestedLength;
    std::vector<std::shared_ptr<MediaData>> m_Responses;
    int64_t m_RespondedLength = 0;
    bool m_Finished = false;
    std::atomic<bool> m_Cancelled{ false };
};

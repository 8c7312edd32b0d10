/*
 * Implements the data holder that takes bytes without a copy, and the loading request that keeps
 * every answered chunk and its running length.
 */
#include "Platform/Media/MediaResourceLoadingRequest.h"

// The constructor is private, so the object is made with new and not through make_shared.
std::shared_ptr<MediaData> MediaData::WithoutCopy(void* bytes, size_t length, ReleaseFunction release)
{
    return std::shared_ptr<MediaData>(new MediaData(bytes, length, std::move(release)));
}

MediaData::MediaData(void* bytes, size_t length, ReleaseFunction release)
    : m_Bytes(bytes)
    , m_Length(length)
    , m_Release(std::move(release))
{
}

MediaData::~MediaData()
{
    // Without a release function the bytes are left alone; with one, it runs once, when the last
    // shared_ptr goes away.
    if (m_Release)
        m_Release(m_Bytes);
}

MediaResourceLoadingRequest::MediaResourceLoadingRequest(const MediaURL& url, bool hasContentInformationRequest,
    bool hasDataRequest, int64_t requestedOffset, int64_t requestedLength)
    : m_URL(url)
    , m_HasContentInformationRequest(hasContentInformationRequest)
    , m_HasDataRequest(hasDataRequest)
    , m_RequestedOffset(requestedOffset)
    , m_RequestedLength(requestedLength)
{
}

MediaContentInformationRequest* MediaResourceLoadingRequest::GetContentInformationRequest()
{
    // The pointer refers into this request and stays valid only while the request lives.
    return m_HasContentInformationRequest ? &m_ContentInformation : nullptr;
}

void MediaResourceLoadingRequest::RespondWithData(std::shared_ptr<MediaData> data)
{
    // A null response is dropped and adds nothing to the total.
    if (!data)
        return;
    // For example, two 4096-byte responses give a responded length of 8192.
    m_RespondedLength += static_cast<int64_t>(data->Length());
    m_Responses.push_back(std::move(data));
}

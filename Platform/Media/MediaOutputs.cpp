/*
 * Implements the outputs for a machine with no decoder: the video output never has a frame to hand
 * out. An audio tap calls initialize when it is created and finalize when it is destroyed, passing
 * finalize the storage that initialize returned.
 */
#include "Platform/Media/MediaOutputs.h"

std::shared_ptr<MediaPlayerItemVideoOutput> MediaPlayerItemVideoOutput::Create(const MediaPixelBufferAttributes& attributes)
{
    return std::shared_ptr<MediaPlayerItemVideoOutput>(new MediaPlayerItemVideoOutput(attributes));
}

bool MediaPlayerItemVideoOutput::HasNewPixelBufferForItemTime(const MediaTime&) const
{
    return false;
}

MediaPixelBuffer* MediaPlayerItemVideoOutput::CopyPixelBufferForItemTime(const MediaTime&)
{
    return nullptr;
}

std::shared_ptr<MediaAudioProcessingTap> MediaAudioProcessingTap::Create(const Callbacks& callbacks, void* clientData)
{
    // initialize and process are required; prepare and finalize may be null.
    if (callbacks.initialize == nullptr || callbacks.process == nullptr)
        return nullptr;
    // initialize runs before the tap object exists; the storage it returns is kept for the
    // callbacks and for finalize.
    void* storage = callbacks.initialize(clientData);
    return std::shared_ptr<MediaAudioProcessingTap>(new MediaAudioProcessingTap(callbacks, storage));
}

MediaAudioProcessingTap::~MediaAudioProcessingTap()
{
    if (m_Callbacks.finalize != nullptr)
        m_Callbacks.finalize(m_Storage);
}

// What leaves a player item: the pixel-buffer output that hands decoded
// frames to the engine, and the audio mix whose input parameters set a
// track's volume or run its samples through an audio processing tap.
//
// This machine has no decoder: an output never has a new pixel buffer and a
// tap is only called by code that feeds it samples itself.
//
// Threading: outputs and mixes are set up on the main thread; a tap's
// process callback runs on the thread that feeds it (the system's audio
// thread where one exists).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Media/MediaTime.h"

struct MediaPixelBufferAttributes
{
    // Four-character code, 'BGRA' for 32-bit BGRA.
    uint32_t pixelFormat = 0;
    bool metalCompatible = false;
    bool openGLESCompatible = false;
    bool ioSurfaceProperties = false;
};

// Decoded frames would be handed out as retained pixel buffers.
struct MediaPixelBuffer;

class MediaPlayerItemVideoOutput
{
public:
    static std::shared_ptr<MediaPlayerItemVideoOutput> Create(const MediaPixelBufferAttributes& attributes);
    const MediaPixelBufferAttributes& GetAttributes() const { return m_Attributes; }

    bool HasNewPixelBufferForItemTime(const MediaTime& itemTime) const;
    // Null when there is none; the caller releases what it gets.
    MediaPixelBuffer* CopyPixelBufferForItemTime(const MediaTime& itemTime);

private:
    explicit MediaPlayerItemVideoOutput(const MediaPixelBufferAttributes& attributes) : m_Attributes(attributes) {}
    MediaPixelBufferAttributes m_Attributes;
};

// Non-interleaved float buffers of one block of audio.
struct MediaAudioBuffer
{
    float* data = nullptr;
    uint32_t byteSize = 0;
};

struct MediaAudioBufferList
{
    std::vector<MediaAudioBuffer> buffers;
};

class MediaAudioProcessingTap
{
public:
    struct Callbacks
    {
        // Returns the tap's storage.
        void* (*initialize)(void* clientData);
        void (*prepare)(void* storage, uint32_t maxFrames, uint32_t channelsPerFrame);
        // Fetches the source audio through fetchSource, then returns the
        // frames to play.
        uint32_t (*process)(void* storage, uint32_t frames, MediaAudioBufferList& buffers,
            bool (*fetchSource)(MediaAudioBufferList& buffers, uint32_t frames, void* context), void* fetchContext);
        void (*finalize)(void* storage);
    };

    // Runs initialize; null when there are no callbacks.
    static std::shared_ptr<MediaAudioProcessingTap> Create(const Callbacks& callbacks, void* clientData);
    ~MediaAudioProcessingTap();
    MediaAudioProcessingTap(const MediaAudioProcessingTap&) = delete;
    MediaAudioProcessingTap& operator=(const MediaAudioProcessingTap&) = delete;

    void* GetStorage() const { return m_Storage; }
    const Callbacks& GetCallbacks() const { return m_Callbacks; }

private:
    MediaAudioProcessingTap(const Callbacks& callbacks, void* storage) : m_Callbacks(callbacks), m_Storage(storage) {}
    Callbacks m_Callbacks;
    void* m_Storage;
};

struct MediaAudioMixInputParameters
{
    int32_t trackID = 0;
    // Negative: no volume set (the track's own).
    float volumeAtTimeZero = -1.0f;
    std::shared_ptr<MediaAudioProcessingTap> tap;
};

struct MediaAudioMix
{
    std::vector<MediaAudioMixInputParameters> inputParameters;
};

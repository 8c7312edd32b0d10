// Movie audio played through an audio source: the video player writes float
// samples into the record's ring buffer and the "Video Audio" kit effect,
// played on a voice of its own, reads them on the mixer thread.
//
// Threading: the record is made, attached and released on the main thread;
// the ring buffer has one producer (the movie side, advancing the write
// position) and one consumer (the effect's read callback, advancing the read
// position); both positions and the frames-to-skip count are atomics.
// Limits: 1 to 8 channels, 1 to 192000 Hz (other values make no record).
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

struct MovieAudioRecord
{
    AudioListNode<MovieAudioRecord> link;
    SoundSystem::DSP* dsp;
    SoundChannel channel;
    // A power of two of bytes; a position's offset is the counter & (size - 1).
    uint8_t* buffer;
    uint32_t bufferSize;
    std::atomic<uint32_t> readPosition;
    std::atomic<uint32_t> writePosition;
    int channels;
    int sampleRate;
    bool released;
    std::atomic<uint64_t> framesToSkip;

    MovieAudioRecord();
};

// The ring buffer's size for the format: 2^floor(log2(channels × rate × 8 − 1))
// bytes, about half a second to a second of floats; 0 for a format outside
// the limits.
uint32_t MovieAudioRingBufferSize(int channels, int sampleRate);
// The record with its ring buffer, or null for a format outside the limits.
MovieAudioRecord* CreateMovieAudioRecord(int channels, int sampleRate);
void DestroyMovieAudioRecord(MovieAudioRecord* record);
// The effect and its playing voice; false (logged) when the kit refuses.
bool CreateMovieAudioDSP(MovieAudioRecord& record);
void ReleaseMovieAudioDSP(MovieAudioRecord& record);
// The effect's read: skips pending frames, then copies whole frames of
// `channels` floats from the ring buffer; what it cannot fill is silence.
void ReadMovieAudio(MovieAudioRecord& record, float* out, unsigned int frames, int channels);

/*
 * Keeps a movie's decoded audio in a byte ring buffer and plays it through a custom DSP on the
 * audio system. CreateMovieAudioRecord sizes and zeroes the buffer, and CreateMovieAudioDSP starts
 * a channel whose read callback drains it through ReadMovieAudio. ReadMovieAudio first drops any
 * frames requested in framesToSkip, then copies whole frames and pads with silence. Read and write
 * positions are free-running 32-bit counters masked by the power-of-two buffer size.
 * DestroyMovieAudioRecord releases the DSP before freeing the buffer the callback reads.
 */
#include "Modules/Audio/Public/MovieAudio.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryManager.h"

using namespace SoundSystem;

// All counters start at zero, so the buffer begins empty and no frames are pending a skip.
MovieAudioRecord::MovieAudioRecord()
    : link(this)
    , dsp(nullptr)
    , buffer(nullptr)
    , bufferSize(0)
    , readPosition(0)
    , writePosition(0)
    , channels(0)
    , sampleRate(0)
    , released(false)
    , framesToSkip(0)
{
}

uint32_t MovieAudioRingBufferSize(int channels, int sampleRate)
{
    // Outside these the size would be the logarithm of zero or wider than
    // 32 bits.
    if (channels < 1 || channels > 8 || sampleRate < 1 || sampleRate > 192000)
        return 0;
    // Eight bytes per channel per unit of sampleRate, which is two seconds of float samples; the
    // minus one makes an exact power of two round down to half of itself.
    const uint64_t bytes = static_cast<uint64_t>(channels) * static_cast<uint64_t>(sampleRate) * 8u - 1u;
    uint32_t size = 1;
    // Finds the largest power of two not above bytes, so the buffer holds between one and two
    // seconds. For 2 channels at 48000 Hz, bytes is 767999 and size ends at 524288.
    while ((static_cast<uint64_t>(size) << 1) <= bytes)
        size <<= 1;
    return size;
}

MovieAudioRecord* CreateMovieAudioRecord(int channels, int sampleRate)
{
    const uint32_t size = MovieAudioRingBufferSize(channels, sampleRate);
    // A size of 0 marks rejected input; anything smaller than one float could not hold a sample.
    if (size < sizeof(float))
        return nullptr;
    void* memory = MallocWithLabel(sizeof(MovieAudioRecord), alignof(MovieAudioRecord), kMemVideo, kAllocateOptionNone, __FILE__, __LINE__);
    MovieAudioRecord* record = new (memory) MovieAudioRecord();
    // The buffer starts zeroed, so stale memory is never read as audio.
    record->buffer = static_cast<uint8_t*>(MallocWithLabel(size, 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__));
    std::memset(record->buffer, 0, size);
    record->bufferSize = size;
    record->channels = channels;
    record->sampleRate = sampleRate;
    return record;
}

void DestroyMovieAudioRecord(MovieAudioRecord* record)
{
    if (record == nullptr)
        return;
    // The DSP is released first because its user data points at this record and its buffer.
    ReleaseMovieAudioDSP(*record);
    FreeWithLabel(record->buffer, kMemAudio);
    record->~MovieAudioRecord();
    FreeWithLabel(record, kMemVideo);
}

namespace
{
Result MovieAudioReadCallback(DSPState* state, float*, float* out, unsigned int length, int inChannels, int)
{
    void* data = nullptr;
    DSP* dsp = state != nullptr ? state->instance : nullptr;
    // Without a DSP or user data, the callback returns success and leaves out unwritten.
    if (dsp == nullptr || MIRUX_AUDIO_CHECK(dsp->getUserData((void**)&data)) != kResultOK || data == nullptr)
        return kResultOK;
    MovieAudioRecord& record = *static_cast<MovieAudioRecord*>(data);
    ReadMovieAudio(record, out, length, inChannels > 0 ? inChannels : record.channels);
    return kResultOK;
}
}

void ReadMovieAudio(MovieAudioRecord& record, float* out, unsigned int frames, int channels)
{
    // The mask is correct only because bufferSize is a power of two. Unsigned subtraction of the
    // counters stays right across 32-bit wraparound.
    const uint32_t mask = record.bufferSize - 1;
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * sizeof(float);
    const uint32_t recordFrameBytes = static_cast<uint32_t>(record.channels) * sizeof(float);

    // Frames the movie side asked to drop, in at most two contiguous parts.
    for (int part = 0; part < 2 && record.framesToSkip.load() != 0; ++part)
    {
        const uint32_t read = record.readPosition.load(std::memory_order_relaxed);
        const uint32_t unread = record.writePosition.load(std::memory_order_acquire) - read;
        const uint64_t wanted = record.framesToSkip.load() * recordFrameBytes;
        const uint32_t toEnd = record.bufferSize - (read & mask);
        // The unread span can cross the buffer end once, so the loop takes at most two parts, each
        // capped at the buffer end, the unread bytes and the frames still wanted.
        const uint32_t dropped = static_cast<uint32_t>(std::min<uint64_t>(wanted, std::min(toEnd, unread)));
        if (dropped == 0)
            break;
        record.readPosition.fetch_add(dropped, std::memory_order_release);
        record.framesToSkip.fetch_sub(std::min<uint64_t>(record.framesToSkip.load(), dropped / recordFrameBytes));
    }

    const size_t wantedBytes = static_cast<size_t>(frames) * frameBytes;
    size_t copied = 0;
    uint32_t read = record.readPosition.load(std::memory_order_relaxed);
    uint32_t unread = record.writePosition.load(std::memory_order_acquire) - read;
    uint32_t offset = read & mask;
    const uint32_t contiguous = std::min(record.bufferSize - offset, unread);
    const size_t first = std::min<size_t>(contiguous, wantedBytes);
    // Only whole frames are copied. Because wantedBytes is a multiple of frameBytes, a contiguous
    // part that reaches wantedBytes copies it all.
    const size_t whole = frameBytes != 0 ? first - first % frameBytes : 0;
    std::memcpy(out, record.buffer + offset, whole);
    copied = whole;
    if (copied == wantedBytes)
        record.readPosition.fetch_add(static_cast<uint32_t>(wantedBytes), std::memory_order_release);
    else
    {
        // Past the whole contiguous part (a partial frame at the end of the
        // buffer is skipped), then on from the start of the buffer.
        record.readPosition.fetch_add(contiguous, std::memory_order_release);
        // For example, with a 64-byte buffer, 8-byte frames, read at 60 and 20 bytes unread, the 4
        // bytes at the end are skipped and 16 bytes are then read from offset 0.
        read += contiguous;
        unread -= contiguous;
        offset = read & mask;
        const size_t second = std::min<size_t>(std::min(record.bufferSize - offset, unread), wantedBytes - copied);
        // Less than one frame at the start is consumed without copying, and the zero fill below
        // covers its place.
        if (second < frameBytes)
            record.readPosition.fetch_add(static_cast<uint32_t>(second), std::memory_order_release);
        else
        {
            const size_t more = second - second % frameBytes;
            std::memcpy(reinterpret_cast<uint8_t*>(out) + copied, record.buffer + offset, more);
            copied += more;
            record.readPosition.fetch_add(static_cast<uint32_t>(more), std::memory_order_release);
        }
    }
    // Whatever the ring could not supply is written as silence, so out is always fully written.
    if (copied < wantedBytes)
        std::memset(reinterpret_cast<uint8_t*>(out) + copied, 0, wantedBytes - copied);
}

bool CreateMovieAudioDSP(MovieAudioRecord& record)
{
    AudioManager* manager = GetAudioManagerPtr();
    System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return false;
    DSPDescription dspdesc;
    std::memset(&dspdesc, 0, sizeof(dspdesc));
    std::strcpy(dspdesc.name, "Video Audio");
    dspdesc.channels = record.channels;
    dspdesc.read = &MovieAudioReadCallback;
    // The record must outlive the DSP, because the read callback reaches it through this pointer.
    dspdesc.userData = &record;
    DSP* m_DSP = nullptr;
    if (MIRUX_AUDIO_CHECK(system->createDSP(&dspdesc, &m_DSP)) != kResultOK || m_DSP == nullptr)
        return false;
    Channel* channel = nullptr;
    if (MIRUX_AUDIO_CHECK(system->playDSP(kChannelFree, m_DSP, true, &channel)) != kResultOK || channel == nullptr)
    {
        // The DSP is freed when no channel could play it, so a failed call leaves the record
        // without a DSP.
        MIRUX_AUDIO_CHECK(m_DSP->release());
        return false;
    }
    MIRUX_AUDIO_CHECK(channel->setMode(static_cast<Mode>(82)));
    // The channel plays at the record's sample rate rather than the system's.
    MIRUX_AUDIO_CHECK(channel->setFrequency(static_cast<float>(record.sampleRate)));
    record.dsp = m_DSP;
    record.channel = SoundChannel::Create(SoundHandle(), true);
    record.channel->SetFMODChannel(channel);
    // The channel is unpaused through the SoundChannel so that its own pause state stays
    // consistent with the underlying channel.
    record.channel->m_Paused = false;
    record.channel->UpdatePauseState();
    return true;
}

void ReleaseMovieAudioDSP(MovieAudioRecord& record)
{
    if (record.channel.IsValid())
        record.channel->Stop();
    record.channel.Release();
    if (record.dsp != nullptr)
    {
        DSP* dsp = record.dsp;
        MIRUX_AUDIO_CHECK(dsp->release());
        // Clearing the pointer lets a second call, such as from DestroyMovieAudioRecord, skip the
        // release.
        record.dsp = nullptr;
    }
}

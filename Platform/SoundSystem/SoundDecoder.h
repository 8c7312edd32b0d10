// Decoders turn a sound's bytes into interleaved float frames. WAV and raw
// PCM are ours; Ogg Vorbis goes through libvorbisfile, MPEG through
// libmpg123, tracker modules (IT, MOD, S3M, XM) through libopenmpt. Every
// decoder reads only through its SoundSource and refuses data it cannot
// trust with kResultFormat (or kResultFileBad for a file that ends early):
// 1-8 channels, 1-192000 Hz.
//
// Threading: a decoder is used by one thread at a time.
#pragma once

#include <cstdint>

#include "Platform/SoundSystem/SoundSource.h"
#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
namespace Detail
{
const int kMaxSoundChannels = 8;
const int kMaxSoundRate = 192000;
const uint64_t kUnknownLength = ~0ull;

struct DecoderInfo
{
    SoundType type = kSoundTypeUnknown;
    SoundFormat format = kSoundFormatPCMFloat;
    int channels = 0;
    int rate = 0;
    int bits = 32;
    // Frames; kUnknownLength when the container does not say.
    uint64_t frames = kUnknownLength;
};

struct DecoderOpenParams
{
    Mode mode = 0;
    // Raw data and user sounds: the layout the creation data gives.
    SoundFormat rawFormat = kSoundFormatNone;
    int rawChannels = 0;
    int rawRate = 0;
    // Tracker modules render at this rate.
    int renderRate = 48000;
};

class SoundDecoder
{
public:
    virtual ~SoundDecoder() {}
    virtual Result Open(SoundSource& source, const DecoderOpenParams& params) = 0;
    // Up to `frames` frames; *framesRead 0 means the end.
    virtual Result Read(float* out, uint32_t frames, uint32_t* framesRead) = 0;
    virtual Result Seek(uint64_t frame) = 0;
    const DecoderInfo& GetInfo() const { return m_Info; }

protected:
    DecoderInfo m_Info;
};

bool IsValidLayout(int channels, int rate);

SoundDecoder* CreateWavDecoder();
SoundDecoder* CreateRawDecoder();
SoundDecoder* CreateVorbisDecoder();
SoundDecoder* CreateMpegDecoder();
SoundDecoder* CreateTrackerDecoder();

// Opens the right decoder for the bytes: the hinted type first (a hint that
// does not match answers kResultFormat), else by content.
Result OpenDecoder(SoundSource& source, SoundType hint, const DecoderOpenParams& params, SoundDecoder** decoder);
void DestroyDecoder(SoundDecoder* decoder);

// Sample conversion shared by WAV and raw data.
void ConvertToFloat(const uint8_t* in, SoundFormat format, int bits, uint32_t samples, float* out);
}
}

/*
 * Chooses, creates and opens a decoder for a sound source, and converts WAV and raw PCM samples to
 * floats. OpenDecoder settles the type: raw mode first, then a concrete hint, else the first bytes
 * via ProbeType. TryOpen builds that one decoder through CreateForType, rewinds the source and
 * opens it. A decoder that fails to open is destroyed, so the caller gets null, and each call
 * tries only one type.
 */
#include "Platform/SoundSystem/SoundDecoder.h"

#include <cstring>

#include "Platform/SoundSystem/SoundMemory.h"

namespace SoundSystem
{
namespace Detail
{
bool IsValidLayout(int channels, int rate)
{
    // Both bounds are inclusive: 8 channels at 192000 Hz passes, while 0 channels or 192001 Hz
    // fails.
    return channels >= 1 && channels <= kMaxSoundChannels && rate >= 1 && rate <= kMaxSoundRate;
}

void ConvertToFloat(const uint8_t* in, SoundFormat format, int bits, uint32_t samples, float* out)
{
    if (format == kSoundFormatPCMFloat)
    {
        if (bits == 64)
        {
            for (uint32_t i = 0; i < samples; ++i)
            {
                double value;
                // memcpy reads each 8-byte double without assuming the input is aligned, and each
                // value is then narrowed to float.
                std::memcpy(&value, in + i * 8, 8);
                out[i] = static_cast<float>(value);
            }
        }
        else
        {
            // Any other float width is copied as 32-bit floats, unchanged.
            std::memcpy(out, in, samples * sizeof(float));
        }
        return;
    }
    switch (bits)
    {
    case 8:
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = (static_cast<int>(in[i]) - 128) * (1.0f / 128.0f);
        break;
    case 16:
        for (uint32_t i = 0; i < samples; ++i)
            out[i] = static_cast<int16_t>(in[i * 2] | (in[i * 2 + 1] << 8)) * (1.0f / 32768.0f);
        break;
    case 24:
        for (uint32_t i = 0; i < samples; ++i)
        {
            // The three bytes fill the top of a 32-bit word, and the signed shift right by 8
            // sign-extends them; for example FF FF FF gives -1, about -1.2e-7.
            const int32_t value = static_cast<int32_t>((in[i * 3] << 8) | (in[i * 3 + 1] << 16) | (static_cast<uint32_t>(in[i * 3 + 2]) << 24)) >> 8;
            out[i] = value * (1.0f / 8388608.0f);
        }
        break;
    case 32:
        for (uint32_t i = 0; i < samples; ++i)
        {
            int32_t value;
            std::memcpy(&value, in + i * 4, 4);
            // The scaling is done in double, since float cannot hold every 32-bit value exactly.
            out[i] = static_cast<float>(value * (1.0 / 2147483648.0));
        }
        break;
    default:
        // Any other bit depth produces silence for every sample.
        std::memset(out, 0, samples * sizeof(float));
        break;
    }
}

namespace
{
SoundDecoder* CreateForType(SoundType type)
{
    switch (type)
    {
    case kSoundTypeWAV: return CreateWavDecoder();
    case kSoundTypeRaw: return CreateRawDecoder();
    case kSoundTypeOggVorbis: return CreateVorbisDecoder();
    case kSoundTypeMPEG: return CreateMpegDecoder();
    case kSoundTypeIT:
    case kSoundTypeMOD:
    case kSoundTypeS3M:
    case kSoundTypeXM: return CreateTrackerDecoder();
    default: return nullptr;
    }
}

SoundType ProbeType(SoundSource& source)
{
    uint8_t head[12] = {};
    size_t got = 0;
    source.Seek(0);
    source.Read(head, sizeof(head), &got);
    // The source is rewound both before and after the probe, so the decoder opens from byte 0.
    source.Seek(0);
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return kSoundTypeWAV;
    if (got >= 4 && std::memcmp(head, "OggS", 4) == 0)
        return kSoundTypeOggVorbis;
    if (got >= 3 && std::memcmp(head, "ID3", 3) == 0)
        return kSoundTypeMPEG;
    // This is an MPEG frame sync: 0xFF followed by a byte whose top three bits are set.
    if (got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0)
        return kSoundTypeMPEG;
    // Tracker formats have no common signature; libopenmpt probes them.
    return kSoundTypeIT;
}

Result TryOpen(SoundSource& source, SoundType type, const DecoderOpenParams& params, SoundDecoder** decoder)
{
    SoundDecoder* candidate = CreateForType(type);
    if (candidate == nullptr)
        return kResultFormat;
    // The source is rewound again because a probe or an earlier reader may have moved it.
    source.Seek(0);
    const Result result = candidate->Open(source, params);
    if (result != kResultOK)
    {
        DestroyDecoder(candidate);
        return result;
    }
    *decoder = candidate;
    return kResultOK;
}
}

Result OpenDecoder(SoundSource& source, SoundType hint, const DecoderOpenParams& params, SoundDecoder** decoder)
{
    *decoder = nullptr;
    // Raw mode or a raw hint wins over any other hint and skips probing.
    if ((params.mode & kModeOpenRaw) != 0 || hint == kSoundTypeRaw)
        return TryOpen(source, kSoundTypeRaw, params, decoder);
    // A concrete hint is tried alone, with no fallback to probing if it fails to open. Unknown and
    // resource hints go to ProbeType instead.
    if (hint != kSoundTypeUnknown && hint != kSoundTypeResource)
        return TryOpen(source, hint, params, decoder);
    return TryOpen(source, ProbeType(source), params, decoder);
}

void DestroyDecoder(SoundDecoder* decoder)
{
    KitDelete(decoder);
}
}
}

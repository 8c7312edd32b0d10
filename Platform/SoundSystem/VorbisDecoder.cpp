// Ogg Vorbis through libvorbisfile, reading through the sound's source.
#include <vorbis/vorbisfile.h>

#include <cstring>

#include "Platform/SoundSystem/SoundDecoder.h"
#include "Platform/SoundSystem/SoundMemory.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// Works like fread: it returns whole items read, so size 1 and count 4096 gives the byte count;
// size 0 returns 0 before the division.
size_t VorbisRead(void* buffer, size_t size, size_t count, void* source)
{
    size_t got = 0;
    if (size == 0)
        return 0;
    static_cast<SoundSource*>(source)->Read(buffer, size * count, &got);
    return got / size;
}

int VorbisSeek(void* source, ogg_int64_t offset, int whence)
{
    return static_cast<SoundSource*>(source)->SeekFrom(offset, whence) == kResultOK ? 0 : -1;
}

long VorbisTell(void* source)
{
    return static_cast<long>(static_cast<SoundSource*>(source)->Tell());
}

class VorbisDecoder : public SoundDecoder
{
public:
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }

    Result Open(SoundSource& source, const DecoderOpenParams&) override
    {
        // No close callback is given, so ov_clear leaves the source open.
        const ov_callbacks callbacks = {&VorbisRead, &VorbisSeek, nullptr, &VorbisTell};
        if (ov_open_callbacks(&source, &m_File, nullptr, 0, callbacks) != 0)
            return kResultFormat;
        // Set right after a successful open so the destructor clears the file even when the layout
        // checks below refuse it.
        m_Open = true;
        // Link -1 asks for the current bitstream.
        vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->rate > kMaxSoundRate || !IsValidLayout(info->channels, static_cast<int>(info->rate)))
            return kResultFormat;
        m_Info.type = kSoundTypeOggVorbis;
        m_Info.format = kSoundFormatPCMFloat;
        m_Info.channels = info->channels;
        m_Info.rate = static_cast<int>(info->rate);
        m_Info.bits = 16;
        // The total is asked only of a seekable stream; anything else, or an error from
        // ov_pcm_total, gives an unknown length.
        const ogg_int64_t total = ov_seekable(&m_File) ? ov_pcm_total(&m_File, -1) : OV_EINVAL;
        m_Info.frames = total >= 0 ? static_cast<uint64_t>(total) : kUnknownLength;
        return kResultOK;
    }

    Result Read(float* out, uint32_t frames, uint32_t* framesRead) override
    {
        *framesRead = 0;
        while (*framesRead < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            // Returns up to the asked frames per channel as planar buffers, and sets section to
            // the link they came from.
            const long got = ov_read_float(&m_File, &pcm, static_cast<int>(frames - *framesRead), &section);
            // A hole marks lost or corrupt data between pages; decoding goes on past it.
            if (got == OV_HOLE)
                continue;
            // An error after some frames still returns those frames as success.
            if (got < 0)
                return *framesRead > 0 ? kResultOK : kResultFileBad;
            if (got == 0)
                break;
            vorbis_info* info = ov_info(&m_File, section);
            // A chained stream that changes its layout cannot continue in one sound.
            if (info == nullptr || info->channels != m_Info.channels)
                return kResultFormat;
            // The planar buffers are interleaved: with 2 channels and got 3, dst receives L0 R0 L1
            // R1 L2 R2 starting at framesRead × 2.
            float* dst = out + static_cast<size_t>(*framesRead) * m_Info.channels;
            for (long frame = 0; frame < got; ++frame)
                for (int channel = 0; channel < m_Info.channels; ++channel)
                    *dst++ = pcm[channel][frame];
            *framesRead += static_cast<uint32_t>(got);
        }
        return kResultOK;
    }

    Result Seek(uint64_t frame) override
    {
        // Seeks to an exact sample frame.
        return ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0 ? kResultOK : kResultFileCouldNotSeek;
    }

private:
    OggVorbis_File m_File;
    bool m_Open = false;
};
}

SoundDecoder* CreateVorbisDecoder()
{
    return KitNew<VorbisDecoder>();
}
}
}

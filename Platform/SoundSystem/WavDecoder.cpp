// RIFF WAVE: PCM 8 (unsigned), 16, 24 and 32 bit, IEEE float 32 and 64 bit,
// plain or extensible format chunks. Sizes are checked against the file
// before anything is read: a chunk that claims more bytes than the file has
// is refused (a data size of 0 or 0xFFFFFFFF, written by streaming writers,
// means "to the end of the file").
#include <cstring>

#include "Platform/SoundSystem/SoundDecoder.h"
#include "Platform/SoundSystem/SoundMemory.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
uint32_t ReadLE32(const uint8_t* p)
{
    // The top byte is widened first so that shifting it by 24 stays unsigned; bytes 01 02 03 04
    // give 0x04030201.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Interleaved PCM frames of one size from a data offset on: what WAV and
// raw data share once their layout is known. A short read that is not the
// end of the data answers the source's failure with the frames before it.
class PcmDecoder : public SoundDecoder
{
public:
    Result Read(float* out, uint32_t frames, uint32_t* framesRead) override
    {
        *framesRead = 0;
        // A read stops at the end of the data: with 10 frames left and 100 asked, want is 10.
        const uint64_t left = m_Info.frames - m_Frame;
        uint32_t want = frames > left ? static_cast<uint32_t>(left) : frames;
        uint8_t scratch[4096];
        // Frames per pass through the 4096-byte buffer: 1024 for 16-bit stereo (4 bytes a frame),
        // 227 for 24-bit 6-channel (18 bytes).
        const uint32_t perChunk = static_cast<uint32_t>(sizeof(scratch) / m_FrameBytes);
        while (want > 0)
        {
            const uint32_t count = want < perChunk ? want : perChunk;
            size_t got = 0;
            const Result result = m_Source->Read(scratch, count * m_FrameBytes, &got);
            // Trailing bytes of a partial frame are dropped; only whole frames are converted and
            // counted.
            const uint32_t whole = static_cast<uint32_t>(got / m_FrameBytes);
            ConvertToFloat(scratch, m_Info.format, m_Info.bits, whole * m_Info.channels, out + static_cast<size_t>(*framesRead) * m_Info.channels);
            *framesRead += whole;
            m_Frame += whole;
            want -= whole;
            // End of file counts as success with the frames so far; any other failure is passed on
            // with them.
            if (result != kResultOK || whole < count)
                return result == kResultFileEOF ? kResultOK : result;
        }
        return kResultOK;
    }

    Result Seek(uint64_t frame) override
    {
        // A frame equal to the frame count is allowed, as the end position.
        if (frame > m_Info.frames)
            return kResultInvalidPosition;
        m_Frame = frame;
        // Byte offset of the frame, e.g. data at 44 with 4-byte frames puts frame 1000 at 4044.
        return m_Source->Seek(m_DataOffset + frame * m_FrameBytes) == kResultOK ? kResultOK : kResultFileCouldNotSeek;
    }

protected:
    SoundSource* m_Source = nullptr;
    // Byte where frame 0 starts; the raw decoder leaves it 0, so its frames count from the start
    // of the source.
    uint64_t m_DataOffset = 0;
    uint64_t m_Frame = 0;
    uint32_t m_FrameBytes = 1;
};

class WavDecoder : public PcmDecoder
{
public:
    Result Open(SoundSource& source, const DecoderOpenParams&) override
    {
        m_Source = &source;
        uint8_t header[12];
        size_t got = 0;
        // The 12-byte RIFF header must name RIFF and WAVE; its size field is not used, and the
        // source's size bounds the chunk walk instead.
        if (source.Read(header, 12, &got) != kResultOK || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
            return kResultFormat;
        const uint64_t fileSize = source.Size();
        uint64_t position = 12;
        bool haveFormat = false;
        // Each chunk is an 8-byte header (id, little-endian size) followed by its body; the walk
        // needs a full header before the file ends.
        while (position + 8 <= fileSize)
        {
            uint8_t chunk[8];
            if (source.Seek(position) != kResultOK || source.Read(chunk, 8, &got) != kResultOK)
                return kResultFileBad;
            const uint32_t size = ReadLE32(chunk + 4);
            const uint64_t body = position + 8;
            if (std::memcmp(chunk, "fmt ", 4) == 0)
            {
                // fmt must hold at least the 16 basic bytes and lie wholly inside the file.
                if (size < 16 || body + size > fileSize)
                    return kResultFormat;
                // Zeroed so a short fmt leaves the extensible fields 0; at most 40 bytes are read,
                // and the walk skips any rest.
                uint8_t format[40] = {};
                const size_t want = size < sizeof(format) ? size : sizeof(format);
                if (source.Read(format, want, &got) != kResultOK)
                    return kResultFileBad;
                if (!ParseFormat(format, want))
                    return kResultFormat;
                haveFormat = true;
            }
            else if (std::memcmp(chunk, "data", 4) == 0)
            {
                // data before fmt is refused, since its frame size is not known yet.
                if (!haveFormat)
                    return kResultFormat;
                uint64_t dataSize = size;
                if (size == 0 || size == 0xFFFFFFFFu)
                    dataSize = fileSize - body;
                else if (body + dataSize > fileSize)
                    return kResultFileBad;
                m_DataOffset = body;
                // Frames round down: 1001 bytes of 4-byte frames give 250.
                m_Info.frames = dataSize / m_FrameBytes;
                m_Info.type = kSoundTypeWAV;
                m_Frame = 0;
                // Leaves the source at frame 0 for the first Read.
                return source.Seek(m_DataOffset) == kResultOK ? kResultOK : kResultFileBad;
            }
            // Bodies of odd size are padded by one byte: a 9-byte chunk at 12 puts the next header
            // at 30.
            position = body + size + (size & 1);
        }
        // The walk reached the end without a data chunk.
        return kResultFormat;
    }

private:
    bool ParseFormat(const uint8_t* format, size_t size)
    {
        uint16_t tag = ReadLE16(format);
        const int channels = ReadLE16(format + 2);
        // Rates above the int range become 0 instead of wrapping negative.
        const int rate = static_cast<int>(ReadLE32(format + 4) > 0x7FFFFFFF ? 0 : ReadLE32(format + 4));
        const uint16_t blockAlign = ReadLE16(format + 12);
        const int bits = ReadLE16(format + 14);
        // Extensible format: the real tag is the first two bytes of the sub-format at offset 24,
        // which needs the full 40 bytes.
        if (tag == 0xFFFE)
        {
            if (size < 40)
                return false;
            tag = ReadLE16(format + 24);
        }
        if (!IsValidLayout(channels, rate))
            return false;
        // Tag 1 is integer PCM and tag 3 IEEE float; a float file's 32 or 64 bits are kept in bits
        // for the conversion.
        if (tag == 1)
        {
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return false;
            m_Info.format = bits == 8 ? kSoundFormatPCM8 : bits == 16 ? kSoundFormatPCM16 : bits == 24 ? kSoundFormatPCM24 : kSoundFormatPCM32;
        }
        else if (tag == 3)
        {
            if (bits != 32 && bits != 64)
                return false;
            m_Info.format = kSoundFormatPCMFloat;
        }
        else
        {
            return false;
        }
        // E.g. 2 channels of 24 bits give 6 bytes, which the block align must equal.
        m_FrameBytes = static_cast<uint32_t>(channels * bits / 8);
        if (blockAlign != m_FrameBytes)
            return false;
        m_Info.channels = channels;
        m_Info.rate = rate;
        m_Info.bits = bits;
        return true;
    }
};

// Headerless PCM in the layout the creation data gives.
class RawDecoder : public PcmDecoder
{
public:
    Result Open(SoundSource& source, const DecoderOpenParams& params) override
    {
        m_Source = &source;
        int bits = 0;
        // The format fixes the sample size; float is 32 bits, and any other format is refused.
        switch (params.rawFormat)
        {
        case kSoundFormatPCM8: bits = 8; break;
        case kSoundFormatPCM16: bits = 16; break;
        case kSoundFormatPCM24: bits = 24; break;
        case kSoundFormatPCM32: bits = 32; break;
        case kSoundFormatPCMFloat: bits = 32; break;
        default: return kResultFormat;
        }
        if (!IsValidLayout(params.rawChannels, params.rawRate))
            return kResultFormat;
        m_Info.type = kSoundTypeRaw;
        m_Info.format = params.rawFormat;
        m_Info.bits = bits;
        m_Info.channels = params.rawChannels;
        m_Info.rate = params.rawRate;
        // E.g. PCM24 mono gives 3 bytes a frame.
        m_FrameBytes = static_cast<uint32_t>(bits / 8 * params.rawChannels);
        // The whole source is data; a trailing partial frame is not counted.
        m_Info.frames = source.Size() / m_FrameBytes;
        return kResultOK;
    }
};
}

SoundDecoder* CreateWavDecoder()
{
    return KitNew<WavDecoder>();
}

SoundDecoder* CreateRawDecoder()
{
    return KitNew<RawDecoder>();
}
}
}

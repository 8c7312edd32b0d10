// MPEG audio (layers 1-3) through libmpg123 with float output, reading
// through the sound's source. mpg123_scan gives exact lengths when the mode
// asks for accurate time or an MPEG search.
#include <mpg123.h>

#include <cstdio>
#include <mutex>

#include "Platform/SoundSystem/SoundDecoder.h"
#include "Platform/SoundSystem/SoundMemory.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// Read callback handed to mpg123. End of file still counts as success with the bytes obtained, so
// a short final read delivers its data and a later zero count marks the end; any other failure
// becomes -1, a read error to the library.
mpg123_ssize_t MpegRead(void* source, void* buffer, size_t size)
{
    size_t got = 0;
    const Result result = static_cast<SoundSource*>(source)->Read(buffer, size, &got);
    if (result != kResultOK && result != kResultFileEOF)
        return -1;
    return static_cast<mpg123_ssize_t>(got);
}

// Seek callback: whence is passed through unchanged, and the new absolute position comes from
// Tell; -1 signals failure.
off_t MpegSeek(void* source, off_t offset, int whence)
{
    SoundSource* s = static_cast<SoundSource*>(source);
    if (s->SeekFrom(offset, whence) != kResultOK)
        return -1;
    return static_cast<off_t>(s->Tell());
}

// Open sets up the handle on a SoundSource, Read pulls interleaved float frames, Seek moves by
// frame; all three share m_Handle and m_Info.
class MpegDecoder : public SoundDecoder
{
public:
    // The handle is non-null only after mpg123_new succeeded, so it is closed and then deleted
    // only in that case.
    ~MpegDecoder() override
    {
        if (m_Handle != nullptr)
        {
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }

    Result Open(SoundSource& source, const DecoderOpenParams& params) override
    {
        static std::once_flag s_Init;
        // call_once keeps the one-time library setup correct when two sounds open at once.
        std::call_once(s_Init, [] { mpg123_init(); });
        int error = MPG123_OK;
        m_Handle = mpg123_new(nullptr, &error);
        if (m_Handle == nullptr)
            return kResultMemory;
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
        // All accepted formats are cleared, then only 32-bit float mono or stereo at the listed
        // rates is allowed; the check after getformat rejects anything else.
        mpg123_format_none(m_Handle);
        static const long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
        for (long rate : kRates)
            mpg123_format(m_Handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        // The SoundSource pointer given to open_handle arrives as the source argument of MpegRead
        // and MpegSeek, so the source must outlive this decoder.
        if (mpg123_replace_reader_handle(m_Handle, &MpegRead, &MpegSeek, nullptr) != MPG123_OK)
            return kResultFormat;
        if (mpg123_open_handle(m_Handle, &source) != MPG123_OK)
            return kResultFormat;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_Handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32)
            return kResultFormat;
        if (rate > kMaxSoundRate || !IsValidLayout(channels, static_cast<int>(rate)))
            return kResultFormat;
        // Scanning reads the whole stream to count frames exactly; without it the length may be an
        // estimate or negative.
        if ((params.mode & (kModeAccurateTime | kModeMpegSearch)) != 0)
            mpg123_scan(m_Handle);
        const off_t length = mpg123_length(m_Handle);
        m_Info.type = kSoundTypeMPEG;
        m_Info.format = kSoundFormatPCMFloat;
        m_Info.channels = channels;
        m_Info.rate = static_cast<int>(rate);
        m_Info.bits = 16;
        // mpg123_length counts samples per channel, i.e. frames; zero or an error value becomes
        // kUnknownLength.
        m_Info.frames = length > 0 ? static_cast<uint64_t>(length) : kUnknownLength;
        return kResultOK;
    }

    // mpg123_read works in bytes. For stereo, frameBytes is 8, so asking for 100 frames requests
    // 800 bytes and 800 bytes done adds 100 frames.
    Result Read(float* out, uint32_t frames, uint32_t* framesRead) override
    {
        *framesRead = 0;
        const size_t frameBytes = sizeof(float) * m_Info.channels;
        while (*framesRead < frames)
        {
            size_t done = 0;
            unsigned char* dst = reinterpret_cast<unsigned char*>(out + static_cast<size_t>(*framesRead) * m_Info.channels);
            const int result = mpg123_read(m_Handle, dst, (frames - *framesRead) * frameBytes, &done);
            *framesRead += static_cast<uint32_t>(done / frameBytes);
            if (result == MPG123_DONE)
                break;
            // A format change mid-stream is accepted only if channels and rate stay the same;
            // decoding then continues.
            if (result == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_Handle, &rate, &channels, &encoding);
                if (channels != m_Info.channels || rate != m_Info.rate)
                    return kResultFormat;
                continue;
            }
            // An error after some frames were read returns them with kResultOK; an error with
            // nothing read reports a bad file.
            if (result != MPG123_OK)
                return *framesRead > 0 ? kResultOK : kResultFileBad;
            // Success with zero bytes ends the loop instead of spinning.
            if (done == 0)
                break;
        }
        return kResultOK;
    }

    Result Seek(uint64_t frame) override
    {
        // The offset is in frames; mpg123_seek returns the new offset or a negative error.
        return mpg123_seek(m_Handle, static_cast<off_t>(frame), SEEK_SET) >= 0 ? kResultOK : kResultFileCouldNotSeek;
    }

private:
    mpg123_handle* m_Handle = nullptr;
};
}

// Allocated through KitNew; the caller owns the decoder.
SoundDecoder* CreateMpegDecoder()
{
    return KitNew<MpegDecoder>();
}
}
}

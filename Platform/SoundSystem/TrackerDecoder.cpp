// Tracker modules (IT, MOD, S3M, XM) through libopenmpt's C interface,
// rendered as stereo at the system's output rate.
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <string_view>

#include "Platform/SoundSystem/SoundDecoder.h"
#include "Platform/SoundSystem/SoundMemory.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// Adapts SoundSource::Read to libopenmpt's stream read callback: it returns the byte count read
// and drops the result code, so a failed or short read reaches the library only as fewer bytes.
size_t TrackerRead(void* source, void* buffer, size_t bytes)
{
    size_t got = 0;
    static_cast<SoundSource*>(source)->Read(buffer, bytes, &got);
    return got;
}

int TrackerSeek(void* source, int64_t offset, int whence)
{
    // The origin is passed on unchanged, which this check keeps valid; the library expects 0 on
    // success and -1 on failure.
    static_assert(OPENMPT_STREAM_SEEK_SET == SEEK_SET && OPENMPT_STREAM_SEEK_CUR == SEEK_CUR, "the module library's seek origins are the C library's");
    return static_cast<SoundSource*>(source)->SeekFrom(offset, whence) == kResultOK ? 0 : -1;
}

int64_t TrackerTell(void* source)
{
    return static_cast<int64_t>(static_cast<SoundSource*>(source)->Tell());
}

class TrackerDecoder : public SoundDecoder
{
public:
    ~TrackerDecoder() override
    {
        if (m_Module != nullptr)
            openmpt_module_destroy(m_Module);
    }

    Result Open(SoundSource& source, const DecoderOpenParams& params) override
    {
        openmpt_stream_callbacks callbacks = {&TrackerRead, &TrackerSeek, &TrackerTell};
        int error = 0;
        const char* message = nullptr;
        // Library logging and errors are silenced; a failed load leaves m_Module null, and the
        // message string, if any, is freed here either way.
        m_Module = openmpt_module_create2(callbacks, &source, &openmpt_log_func_silent, nullptr, &openmpt_error_func_ignore, nullptr, &error, &message, nullptr);
        if (message != nullptr)
            openmpt_free_string(message);
        if (m_Module == nullptr)
            return kResultFormat;
        // The render rate is used only if IsValidLayout accepts it with 2 channels, else 48000.
        m_Rate = IsValidLayout(2, params.renderRate) ? params.renderRate : 48000;
        const double seconds = openmpt_module_get_duration_seconds(m_Module);
        m_Info.type = TypeOf(openmpt_module_get_metadata(m_Module, "type"));
        m_Info.format = kSoundFormatPCMFloat;
        m_Info.channels = 2;
        m_Info.rate = m_Rate;
        m_Info.bits = 16;
        // Length in frames is the duration times the rate, e.g. 125.5 s at 48000 gives 6,024,000;
        // a non-finite or non-positive duration is reported as unknown.
        m_Info.frames = std::isfinite(seconds) && seconds > 0.0 ? static_cast<uint64_t>(seconds * m_Rate) : kUnknownLength;
        return kResultOK;
    }

    // Renders interleaved stereo, so out must hold frames × 2 floats; the count rendered falls
    // below frames at the end of the song and is 0 after it.
    Result Read(float* out, uint32_t frames, uint32_t* framesRead) override
    {
        *framesRead = static_cast<uint32_t>(openmpt_module_read_interleaved_float_stereo(m_Module, m_Rate, frames, out));
        return kResultOK;
    }

    Result Seek(uint64_t frame) override
    {
        // Positions by time: frame 96000 at 48000 Hz seeks to 2.0 s.
        openmpt_module_set_position_seconds(m_Module, static_cast<double>(frame) / m_Rate);
        return kResultOK;
    }

private:
    static SoundType TypeOf(const char* type)
    {
        // Any type other than mod, s3m or xm, or no type at all, counts as IT; the metadata string
        // is freed once compared.
        SoundType result = kSoundTypeIT;
        if (type != nullptr)
        {
            const std::string_view name(type);
            if (name == "mod")
                result = kSoundTypeMOD;
            else if (name == "s3m")
                result = kSoundTypeS3M;
            else if (name == "xm")
                result = kSoundTypeXM;
            openmpt_free_string(type);
        }
        return result;
    }

    openmpt_module* m_Module = nullptr;
    int m_Rate = 48000;
};
}

SoundDecoder* CreateTrackerDecoder()
{
    return KitNew<TrackerDecoder>();
}
}
}

/*
 * Builds the outputs the mixer writes blocks into, picks one by type, lists the OpenAL devices
 * that open and reads an output override from the environment. Each Output is started with rate,
 * channels, block length and block count. The caller then loops WaitForSpace, which returns when a
 * block can be taken or quit is set, and Write, which hands over one interleaved float block.
 * Stop, also run by DestroyOutput, releases the device or file. The silent output paces by the
 * clock, the WAV writer appends to a file, and OpenAL refills the buffers the device has played.
 */
#include "Platform/SoundSystem/SoundOutput.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Platform/SoundSystem/DriverMessages.h"
#include "Platform/SoundSystem/SoundMemory.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// Paces itself like a device: one block per block duration.
class NoSoundOutput : public Output
{
public:
    explicit NoSoundOutput(bool realTime) : m_RealTime(realTime) {}

    Result Start(int rate, int, uint32_t blockLength, int) override
    {
        // Example: 1024 frames at 48000 Hz give 21,333,333 ns per block.
        m_BlockDuration = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * blockLength / rate));
        // The first block is due at once.
        m_Next = std::chrono::steady_clock::now();
        return kResultOK;
    }

    bool IsRealTime() const override { return m_RealTime; }

    bool WaitForSpace(const std::atomic<bool>& quit) override
    {
        while (!quit.load())
        {
            const auto now = std::chrono::steady_clock::now();
            if (now >= m_Next)
            {
                // Deadlines advance by whole blocks, so a wake-up a few milliseconds late does not
                // shift the schedule.
                m_Next += m_BlockDuration;
                // After a long stall, do not race to catch up.
                if (m_Next < now)
                    m_Next = now + m_BlockDuration;
                return true;
            }
            const auto wait = m_Next - now;
            // Each sleep lasts at most 5 ms, so a quit request is noticed within about 5 ms.
            std::this_thread::sleep_for(wait < std::chrono::milliseconds(5) ? wait : std::chrono::nanoseconds(std::chrono::milliseconds(5)));
        }
        // This returns false only once quit has been set.
        return false;
    }

    // Blocks are discarded; only the pacing in WaitForSpace matters.
    void Write(const float*, uint32_t) override {}

private:
    bool m_RealTime;
    std::chrono::nanoseconds m_BlockDuration{0};
    std::chrono::steady_clock::time_point m_Next;
};

// 32-bit float WAV; the sizes in the header are kept current after every
// block so the file is readable while the system runs.
class WavWriterOutput : public Output
{
public:
    explicit WavWriterOutput(const std::string& path) : m_Path(path) {}
    ~WavWriterOutput() override { Stop(); }

    Result Start(int rate, int channels, uint32_t, int) override
    {
        // "wb" truncates any existing file at the path.
        m_File = std::fopen(m_Path.c_str(), "wb");
        if (m_File == nullptr)
            return kResultOutputInit;
        m_Channels = channels;
        m_DataBytes = 0;
        // The header is 44 bytes: a 16-byte fmt chunk, format tag 3 (IEEE float) and 32 bits per
        // sample. Both size fields stay zero until UpdateSizes fills them.
        uint8_t header[44] = {};
        std::memcpy(header, "RIFF", 4);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        Put32(header + 16, 16);
        Put16(header + 20, 3);
        Put16(header + 22, static_cast<uint16_t>(channels));
        Put32(header + 24, static_cast<uint32_t>(rate));
        // The byte rate for 48000 Hz stereo is 48000 * 2 * 4 = 384000.
        Put32(header + 28, static_cast<uint32_t>(rate * channels * 4));
        Put16(header + 32, static_cast<uint16_t>(channels * 4));
        Put16(header + 34, 32);
        std::memcpy(header + 36, "data", 4);
        if (std::fwrite(header, 1, sizeof(header), m_File) != sizeof(header))
        {
            std::fclose(m_File);
            m_File = nullptr;
            return kResultOutputInit;
        }
        // For the still-empty data chunk this writes sizes of 36 and 0.
        UpdateSizes();
        return kResultOK;
    }

    // The writer reports non-real-time for either WAV output type.
    bool IsRealTime() const override { return false; }

    void Write(const float* interleaved, uint32_t frames) override
    {
        if (m_File == nullptr)
            return;
        const size_t bytes = static_cast<size_t>(frames) * m_Channels * sizeof(float);
        // Only a complete write adds to the data size, so bytes from a short write are not counted
        // in the header.
        if (std::fwrite(interleaved, 1, bytes, m_File) == bytes)
            m_DataBytes += bytes;
        UpdateSizes();
    }

    void Stop() override
    {
        if (m_File == nullptr)
            return;
        UpdateSizes();
        std::fclose(m_File);
        m_File = nullptr;
    }

private:
    static void Put32(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }

    static void Put16(uint8_t* p, uint16_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }

    void UpdateSizes()
    {
        // The size is capped so that the RIFF size, data plus 36, still fits in 32 bits.
        const uint64_t capped = m_DataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFull - 36 : m_DataBytes;
        uint8_t size[4];
        Put32(size, static_cast<uint32_t>(capped + 36));
        // The RIFF size sits at offset 4 and the data size at offset 40. The position then returns
        // to the end for the next block.
        std::fseek(m_File, 4, SEEK_SET);
        std::fwrite(size, 1, 4, m_File);
        Put32(size, static_cast<uint32_t>(capped));
        std::fseek(m_File, 40, SEEK_SET);
        std::fwrite(size, 1, 4, m_File);
        std::fseek(m_File, 0, SEEK_END);
        std::fflush(m_File);
    }

    std::string m_Path;
    FILE* m_File = nullptr;
    int m_Channels = 2;
    uint64_t m_DataBytes = 0;
};

// One source, four buffers, refilled as the device plays them.
class OpenALOutput : public Output
{
public:
    explicit OpenALOutput(const std::string& device) : m_DeviceName(device) {}
    ~OpenALOutput() override { Stop(); }

    Result Start(int rate, int channels, uint32_t blockLength, int blockCount) override
    {
        QuietDriverLibraries();
        m_Device = alcOpenDevice(m_DeviceName.empty() ? nullptr : m_DeviceName.c_str());
        if (m_Device == nullptr)
            return kResultOutputInit;
        // The device is asked for the mixer's rate, and the attribute list ends with 0.
        const ALCint attributes[] = {ALC_FREQUENCY, rate, 0};
        m_Context = alcCreateContext(m_Device, attributes);
        // Each failure goes through Stop, which frees whichever of source, context and device
        // exist.
        if (m_Context == nullptr || alcMakeContextCurrent(m_Context) != ALC_TRUE)
        {
            Stop();
            return kResultOutputInit;
        }
        // Without the float extension, Upload converts each block to 16-bit.
        m_Float = alIsExtensionPresent("AL_EXT_float32") == AL_TRUE;
        m_Format = ChooseFormat(channels);
        if (m_Format == 0)
        {
            Stop();
            return kResultOutputFormat;
        }
        m_Channels = channels;
        m_Rate = rate;
        // The count is clamped to 2..8 because m_Buffers holds 8, so a count of 10 becomes 8 and a
        // count of 1 becomes 2.
        m_BufferCount = blockCount < 2 ? 2 : blockCount > 8 ? 8 : blockCount;
        alGenSources(1, &m_Source);
        alGenBuffers(m_BufferCount, m_Buffers);
        // Every buffer is queued with a silent block before play, so the first WaitForSpace waits
        // for the device to finish one.
        std::vector<float> silence(static_cast<size_t>(blockLength) * channels, 0.0f);
        for (int i = 0; i < m_BufferCount; ++i)
        {
            Upload(m_Buffers[i], silence.data(), blockLength);
            alSourceQueueBuffers(m_Source, 1, &m_Buffers[i]);
        }
        alSourcePlay(m_Source);
        if (alGetError() != AL_NO_ERROR)
        {
            Stop();
            return kResultOutputInit;
        }
        return kResultOK;
    }

    bool IsRealTime() const override { return true; }

    bool WaitForSpace(const std::atomic<bool>& quit) override
    {
        while (!quit.load())
        {
            ALint processed = 0;
            alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
            // A processed buffer is one the device has played; Write unqueues and refills it.
            if (processed > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void Write(const float* interleaved, uint32_t frames) override
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_Source, 1, &buffer);
        // With no processed buffer to reuse, the block is dropped.
        if (buffer == 0)
            return;
        Upload(buffer, interleaved, frames);
        alSourceQueueBuffers(m_Source, 1, &buffer);
        ALint state = 0;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        // The source is restarted if it ran dry and stopped between writes.
        if (state != AL_PLAYING)
            alSourcePlay(m_Source);
    }

    void Stop() override
    {
        if (m_Source != 0)
        {
            alSourceStop(m_Source);
            // This detaches the buffers from the source so they can be deleted.
            alSourcei(m_Source, AL_BUFFER, 0);
            alDeleteSources(1, &m_Source);
            alDeleteBuffers(m_BufferCount, m_Buffers);
            m_Source = 0;
        }
        if (m_Context != nullptr)
        {
            // The context stops being current before it is destroyed.
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_Context);
            m_Context = nullptr;
        }
        if (m_Device != nullptr)
        {
            alcCloseDevice(m_Device);
            m_Device = nullptr;
        }
    }

private:
    ALenum ChooseFormat(int channels)
    {
        // Mono and stereo always get a format: float32 when the extension is present, else 16-bit.
        if (channels == 1)
            return m_Float ? alGetEnumValue("AL_FORMAT_MONO_FLOAT32") : AL_FORMAT_MONO16;
        if (channels == 2)
            return m_Float ? alGetEnumValue("AL_FORMAT_STEREO_FLOAT32") : AL_FORMAT_STEREO16;
        // More channels need the multichannel extension. Counts other than 4, 6 and 8 get 0, which
        // Start reports as kResultOutputFormat.
        if (alIsExtensionPresent("AL_EXT_MCFORMATS") != AL_TRUE)
            return 0;
        const char* name = nullptr;
        switch (channels)
        {
        case 4: name = m_Float ? "AL_FORMAT_QUAD32" : "AL_FORMAT_QUAD16"; break;
        case 6: name = m_Float ? "AL_FORMAT_51CHN32" : "AL_FORMAT_51CHN16"; break;
        case 8: name = m_Float ? "AL_FORMAT_71CHN32" : "AL_FORMAT_71CHN16"; break;
        default: return 0;
        }
        const ALenum format = alGetEnumValue(name);
        // A lookup result of -1 is treated as no format.
        return format == -1 ? 0 : format;
    }

    void Upload(ALuint buffer, const float* interleaved, uint32_t frames)
    {
        const size_t samples = static_cast<size_t>(frames) * m_Channels;
        if (m_Float)
        {
            alBufferData(buffer, m_Format, interleaved, static_cast<ALsizei>(samples * sizeof(float)), m_Rate);
            return;
        }
        m_Scratch.resize(samples);
        for (size_t i = 0; i < samples; ++i)
        {
            // Samples are clamped before scaling so none past full scale can wrap. For example,
            // 1.5 gives 32767, and 0.5 gives lrintf(16383.5) = 16384 under round-to-nearest-even.
            const float clamped = interleaved[i] < -1.0f ? -1.0f : interleaved[i] > 1.0f ? 1.0f : interleaved[i];
            m_Scratch[i] = static_cast<int16_t>(std::lrintf(clamped * 32767.0f));
        }
        alBufferData(buffer, m_Format, m_Scratch.data(), static_cast<ALsizei>(samples * sizeof(int16_t)), m_Rate);
    }

    std::string m_DeviceName;
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    ALuint m_Source = 0;
    ALuint m_Buffers[8] = {};
    int m_BufferCount = 4;
    bool m_Float = false;
    ALenum m_Format = 0;
    int m_Channels = 2;
    int m_Rate = 48000;
    std::vector<int16_t> m_Scratch;
};
}

Output* CreateOutput(OutputType type, const std::string& device, const std::string& path)
{
    switch (type)
    {
    // Both silent types share one class and differ only in what IsRealTime returns.
    case kOutputNoSound: return KitNew<NoSoundOutput>(true);
    case kOutputNoSoundNRT: return KitNew<NoSoundOutput>(false);
    case kOutputWavWriter:
    // Both WAV types build the same writer, which reports non-real-time.
    case kOutputWavWriterNRT: return KitNew<WavWriterOutput>(path);
    case kOutputOpenAL:
    // Auto-detect resolves to OpenAL.
    case kOutputAutoDetect: return KitNew<OpenALOutput>(device);
    // Any other type gives null.
    default: return nullptr;
    }
}

void DestroyOutput(Output* output)
{
    // Stop runs before deletion, and KitDelete ignores null.
    if (output != nullptr)
        output->Stop();
    KitDelete(output);
}

const std::vector<std::string>& ProbeOpenALDevices()
{
    // The list is built on the first call and kept, so devices added or removed later are not
    // seen.
    static const std::vector<std::string> s_Devices = [] {
        QuietDriverLibraries();
        std::vector<std::string> devices;
        const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
        const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
        // The list holds names separated by single NULs and ends with an empty name.
        for (const ALCchar* name = list; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        {
            // Listed is not enough: keep the devices that open.
            ALCdevice* device = alcOpenDevice(name);
            if (device == nullptr)
                continue;
            alcCloseDevice(device);
            devices.push_back(name);
        }
        return devices;
    }();
    return s_Devices;
}

OutputOverride ReadOutputOverride()
{
    OutputOverride result;
    const char* value = std::getenv("MIRUX_AUDIO_OUTPUT");
    if (value == nullptr || *value == '\0')
        return result;
    const std::string text(value);
    if (text == "none")
    {
        result.present = true;
        result.type = kOutputNoSound;
        result.name = "No sound";
    }
    else if (text == "none-nrt")
    {
        result.present = true;
        result.type = kOutputNoSoundNRT;
        result.name = "No sound (non-real-time)";
    }
    else if (text.compare(0, 4, "wav:") == 0 && text.size() > 4)
    {
        result.present = true;
        result.type = kOutputWavWriterNRT;
        result.path = text.substr(4);
        result.name = "WAV writer";
    }
    return result;
}
}
}

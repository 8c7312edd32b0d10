// Fixtures for the sound kit's tests and the audio module's: WAV bytes built
// in memory, Ogg Vorbis encoded with libvorbisenc (tests that include this
// link vorbisenc, vorbis and ogg), a system on a chosen output, the WAV
// writer's file read back, RMS and a spectrum peak.
#pragma once

#include <gtest/gtest.h>

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/SoundSystem/SoundSystem.h"

namespace SoundTest
{
// Appends the low byte first, as RIFF files store integers little-endian.
inline void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Writes the low 16 bits first, then the high 16, giving a 32-bit little-endian value.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A RIFF WAVE file: `formatTag` 1 (PCM) or 3 (float); the data bytes as given.
inline std::vector<uint8_t> MakeWav(int formatTag, int channels, int rate, int bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after this field: 4 bytes of WAVE, 24 of the fmt chunk and 8
    // of the data chunk's header make 36, plus the data.
    Put32(out, static_cast<uint32_t>(36 + data.size()));
    const char* wave = "WAVEfmt ";
    out.insert(out.end(), wave, wave + 8);
    // A 16-byte fmt chunk with no extension, so the data chunk header always starts at byte 36 and
    // the samples at byte 44.
    Put32(out, 16);
    Put16(out, static_cast<uint32_t>(formatTag));
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame. Mono 32-bit at 48000 Hz gives 192000 and 4.
    Put32(out, static_cast<uint32_t>(rate * channels * bits / 8));
    Put16(out, static_cast<uint32_t>(channels * bits / 8));
    Put16(out, static_cast<uint32_t>(bits));
    out.push_back('d');
    out.push_back('a');
    out.push_back('t');
    out.push_back('a');
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline std::vector<uint8_t> FloatBytes(const std::vector<float>& samples)
{
    // Copies each float's in-memory bytes, 4 per sample.
    std::vector<uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

inline std::vector<uint8_t> SineWav(float frequency, int rate, int frames, float amplitude = 1.0f)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / rate));
    return MakeWav(3, 1, rate, 32, FloatBytes(samples));
}

inline std::vector<uint8_t> ConstantWav(float value, int rate, int frames)
{
    return MakeWav(3, 1, rate, 32, FloatBytes(std::vector<float>(static_cast<size_t>(frames), value)));
}

// Ogg Vorbis of a mono sine, encoded here with libvorbisenc.
inline std::vector<uint8_t> EncodeVorbisSine(float frequency, int rate, int frames)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::vector<uint8_t> out;
    auto flushPage = [&](ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentPacket, codePacket;
    // The three header packets are flushed onto their own pages before any audio page is produced.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codePacket);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        flushPage(page);
    int written = 0;
    bool end = false;
    while (!end)
    {
        // Feeds the sine in slices of up to 1024 frames. Once all frames are written, chunk is
        // zero or less, and the else branch tells the encoder the input has ended.
        const int chunk = std::min(1024, frames - written);
        if (chunk > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, chunk);
            for (int i = 0; i < chunk; ++i)
                buffer[0][i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * frequency * (written + i) / rate));
            vorbis_analysis_wrote(&dsp, chunk);
            written += chunk;
        }
        else
        {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    flushPage(page);
                    // Only the page carrying the end-of-stream flag, produced after the end was
                    // signalled, stops the outer loop.
                    if (ogg_page_eos(&page))
                        end = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

inline SoundSystem::Sound* SoundFromMemory(SoundSystem::System* system, const std::vector<uint8_t>& bytes, SoundSystem::Mode mode)
{
    SoundSystem::CreateSoundExInfo info = {};
    info.size = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    SoundSystem::Sound* sound = nullptr;
    // With kModeOpenMemory the name argument carries the bytes and info.length gives their count.
    // EXPECT_EQ records a failure but lets the test continue.
    EXPECT_EQ(SoundSystem::kResultOK, system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | SoundSystem::kModeOpenMemory, &info, &sound));
    return sound;
}

// A system on the output MIRUX_AUDIO_OUTPUT names for the test's scope.
class ScopedOutput
{
public:
    explicit ScopedOutput(const std::string& value)
    {
        // Remembers whether the variable was set, and its value, so the destructor can restore it
        // exactly or unset it.
        const char* previous = std::getenv("MIRUX_AUDIO_OUTPUT");
        m_Had = previous != nullptr;
        if (m_Had)
            m_Previous = previous;
        setenv("MIRUX_AUDIO_OUTPUT", value.c_str(), 1);
    }
    ~ScopedOutput()
    {
        if (m_Had)
            setenv("MIRUX_AUDIO_OUTPUT", m_Previous.c_str(), 1);
        else
            unsetenv("MIRUX_AUDIO_OUTPUT");
    }

private:
    bool m_Had = false;
    std::string m_Previous;
};

inline SoundSystem::System* StartSystem(int virtualVoices = 64, int realVoices = 32, unsigned int blockLength = 1024)
{
    SoundSystem::System* system = nullptr;
    EXPECT_EQ(SoundSystem::kResultOK, SoundSystem::System_Create(&system));
    // Four blocks of blockLength frames each. The software channel count is set before init, whose
    // first argument is the total voice count.
    EXPECT_EQ(SoundSystem::kResultOK, system->setDSPBufferSize(blockLength, 4));
    EXPECT_EQ(SoundSystem::kResultOK, system->setSoftwareChannels(realVoices));
    EXPECT_EQ(SoundSystem::kResultOK, system->init(virtualVoices, 0, nullptr));
    return system;
}

inline uint64_t Clock(SoundSystem::System* system)
{
    unsigned int high = 0, low = 0;
    system->getDSPClock(&high, &low);
    // Joins the two 32-bit halves, so high 1 and low 5 give 4294967301.
    return static_cast<uint64_t>(high) << 32 | low;
}

// The float WAV the writer produced: interleaved samples and channel count.
inline std::vector<float> ReadWriterFile(const std::string& path, int& channels)
{
    std::vector<float> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    // A missing file gives no samples and leaves channels as it was.
    if (file == nullptr)
        return samples;
    uint8_t header[44];
    // Reads the writer's 44-byte header, taking the channel count from bytes 22-23 and the data
    // size from bytes 40-43, both little-endian.
    if (std::fread(header, 1, 44, file) == 44)
    {
        channels = header[22] | (header[23] << 8);
        const uint32_t bytes = header[40] | (header[41] << 8) | (header[42] << 16) | (static_cast<uint32_t>(header[43]) << 24);
        samples.resize(bytes / 4);
        // Shrinks the vector to the floats actually read when the file is shorter than its header
        // says.
        samples.resize(std::fread(samples.data(), 4, samples.size(), file));
    }
    std::fclose(file);
    return samples;
}

inline std::vector<float> ChannelOf(const std::vector<float>& interleaved, int channels, int channel, size_t from = 0)
{
    std::vector<float> out;
    // Steps one frame at a time from frame `from`. For stereo channel 1 from frame 2, it reads
    // indices 5, 7, 9 and so on.
    for (size_t i = from * channels + channel; i < interleaved.size(); i += channels)
        out.push_back(interleaved[i]);
    return out;
}

inline double Rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    // An empty input gives 0 rather than dividing by zero.
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

// The frequency of the strongest bin of a radix-2 FFT over the first
// `size` samples (a power of two).
inline double PeakFrequency(const std::vector<float>& samples, size_t size, int rate)
{
    std::vector<std::complex<double>> a(size);
    // Samples past the input stay zero, which pads a short input to size.
    for (size_t i = 0; i < size && i < samples.size(); ++i)
        a[i] = samples[i];
    // Bit-reversal reordering: j is i with its bits reversed, built by adding one from the top bit
    // down. Swapping only when i < j moves each pair once.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterfly passes over spans of 2, 4 and so on up to size, with the twiddle wn stepping by
    // 1/length of a turn.
    for (size_t length = 2; length <= size; length <<= 1)
    {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / length);
        for (size_t i = 0; i < size; i += length)
        {
            std::complex<double> wn = 1.0;
            for (size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * wn;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                wn *= w;
            }
        }
    }
    // The search starts at bin 1 to skip the constant term, and stops below size / 2 because the
    // upper half mirrors the lower for real input.
    size_t best = 1;
    for (size_t k = 1; k < size / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    // Converts the bin to hertz: bin 85 of a 4096-point FFT at 48000 Hz is 85 * 48000 / 4096,
    // about 996.1 Hz.
    return static_cast<double>(best) * rate / size;
}
}

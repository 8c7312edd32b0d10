// fuzz-sounddecoder: arbitrary bytes as a sound in memory. The first byte
// picks the type hint (none, WAV, Ogg Vorbis, MPEG, MOD, IT, XM, S3M) and
// whether the sound is a sample or a stream; the rest are the sound's bytes.
// An accepted sound is played for a few blocks on the exact no-sound output;
// a refused one must answer a kit error and leave no sound.
//
// Seeds: WAV files of several sample formats and a small MOD module, in
// "<executable>-corpus".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/SoundSystem/SoundSystem.h"
#include "fuzz/FuzzSupport.h"

using namespace SoundSystem;

namespace
{
// Indexed by selector % 8, in the same order as the hint list above.
const SoundType kSoundDecoderFuzzHints[] = {kSoundTypeUnknown, kSoundTypeWAV, kSoundTypeOggVorbis, kSoundTypeMPEG, kSoundTypeMOD, kSoundTypeIT, kSoundTypeXM, kSoundTypeS3M};
// Created once at start-up and shared by every run.
System* s_SoundDecoderFuzzSystem = nullptr;

// Appends the low `bytes` bytes of value, least significant first: Put(out, 0x1234, 2) appends
// 0x34, 0x12.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Builds a WAV with one 16-byte fmt chunk and one data chunk, whose RIFF size is 36 plus the data
// length. Samples are a half-amplitude sine; tag 3 stores 32-bit floats and every other tag stores
// integer PCM.
std::vector<uint8_t> Wav(int tag, int channels, int rate, int bits, int frames)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < frames * channels; ++i)
    {
        const double s = 0.5 * std::sin(i * 0.05);
        if (tag == 3)
        {
            const float f = static_cast<float>(s);
            uint32_t word;
            std::memcpy(&word, &f, 4);
            Put(data, word, 4);
        }
        else
        {
            // Scales to the largest positive value: at 16 bits, s=0.5 gives 0.5 × 32767 = 16383.
            // 8-bit data is offset by 128, and Put keeps only bits/8 bytes, so 24-bit samples take
            // 3 bytes.
            Put(data, static_cast<uint32_t>(static_cast<int32_t>(s * ((1u << (bits - 1)) - 1))) + (bits == 8 ? 128u : 0u), bits / 8);
        }
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Put(out, static_cast<uint32_t>(36 + data.size()), 4);
    const char* wave = "WAVEfmt ";
    out.insert(out.end(), wave, wave + 8);
    Put(out, 16, 4);
    Put(out, static_cast<uint32_t>(tag), 2);
    Put(out, static_cast<uint32_t>(channels), 2);
    Put(out, static_cast<uint32_t>(rate), 4);
    // Byte rate and block align follow from the format: 22050 × 2 × 16 / 8 = 88200 bytes per
    // second, with a block align of 4.
    Put(out, static_cast<uint32_t>(rate * channels * bits / 8), 4);
    Put(out, static_cast<uint32_t>(channels * bits / 8), 2);
    Put(out, static_cast<uint32_t>(bits), 2);
    const char* tagData = "data";
    out.insert(out.end(), tagData, tagData + 4);
    Put(out, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Lays out a 20-byte zero block, 31 headers of 30 bytes (only the first has set bytes), two bytes,
// 128 zero bytes, the "M.K." tag, a 1024-byte block with three set bytes, then 128 bytes
// alternating between two values every 8 bytes.
std::vector<uint8_t> Module()
{
    std::vector<uint8_t> out(20, 0);
    for (int s = 0; s < 31; ++s)
    {
        std::vector<uint8_t> header(30, 0);
        if (s == 0)
        {
            header[23] = 64;
            header[25] = 64;
            header[29] = 64;
        }
        out.insert(out.end(), header.begin(), header.end());
    }
    out.push_back(1);
    out.push_back(127);
    out.insert(out.end(), 128, 0);
    const char* tag = "M.K.";
    out.insert(out.end(), tag, tag + 4);
    std::vector<uint8_t> pattern(1024, 0);
    pattern[0] = 0x01;
    pattern[1] = 0xAC;
    pattern[2] = 0x10;
    out.insert(out.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 128; ++i)
        out.push_back(static_cast<uint8_t>((i / 8) % 2 ? 0x60 : 0xA0));
    return out;
}

void WriteSeed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    if (FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fputc(selector, out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

void SoundDecoderFuzzWriteSeeds(const std::string& folder)
{
    // Selector 1 gives the WAV hint as a sample, 0 no hint, 0x81 the WAV hint as a stream (0x81 %
    // 8 = 1, bit 7 set), and 4 the MOD hint.
    WriteSeed(folder + "/wav16", 1, Wav(1, 2, 22050, 16, 64));
    WriteSeed(folder + "/wav8", 0, Wav(1, 1, 8000, 8, 64));
    WriteSeed(folder + "/wav24stream", 0x81, Wav(1, 1, 44100, 24, 64));
    WriteSeed(folder + "/wavfloat", 1, Wav(3, 1, 48000, 32, 64));
    WriteSeed(folder + "/mod", 4, Module());
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The no-sound output is chosen before the system is created and initialised below.
    setenv("MIRUX_AUDIO_OUTPUT", "none-nrt", 1);
    const int result = FuzzInitialize(argc, argv, SoundDecoderFuzzWriteSeeds);
    System_Create(&s_SoundDecoderFuzzSystem);
    // Buffer size is set before init, with 8 channels; every run plays on this system.
    s_SoundDecoderFuzzSystem->setDSPBufferSize(256, 4);
    s_SoundDecoderFuzzSystem->init(8, 0, nullptr);
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An input needs the selector plus at least one sound byte.
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    CreateSoundExInfo info = {};
    info.size = sizeof(info);
    // The length counts only the bytes after the selector.
    info.length = static_cast<unsigned int>(size - 1);
    info.suggestedSoundType = kSoundDecoderFuzzHints[selector % 8];
    // Bit 7 picks a stream over a sample, separately from the hint: 0x83 is an MPEG-hinted stream.
    const Mode mode = kModeOpenMemory | kModeLoopNormal | ((selector & 0x80) != 0 ? kModeCreateStream : kModeCreateSample);
    Sound* sound = nullptr;
    const Result result = s_SoundDecoderFuzzSystem->createSound(reinterpret_cast<const char*>(data + 1), mode, &info, &sound);
    if (result != kResultOK)
    {
        // A refusal must leave no sound and return a known result code; anything else aborts.
        if (sound != nullptr || result > kResultLastCode)
            std::abort();
        return 0;
    }
    unsigned int length = 0;
    sound->getLength(&length, kTimeUnitPCM);
    Channel* channel = nullptr;
    if (s_SoundDecoderFuzzSystem->playSound(kChannelFree, sound, false, &channel) == kResultOK)
    {
        // The frequency is raised before three updates so that decoding runs several blocks ahead.
        channel->setFrequency(96000.0f);
        for (int i = 0; i < 3; ++i)
            s_SoundDecoderFuzzSystem->update();
    }
    // The sound is released whether or not playing succeeded.
    sound->release();
    return 0;
}

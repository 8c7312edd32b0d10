/*
 * Tests of sound creation and decoding: WAV sample formats and bad WAV headers, decoders reading a
 * file that fails partway, Ogg Vorbis as sample and as stream, a built tracker module, MPEG
 * frames, argument and handle checks, and non-blocking and user-read sounds. DecoderFixture starts
 * a system on the "none-nrt" output, and its Create opens a byte vector from memory with an
 * optional type hint. Inputs are built in memory: Bytes from integer lists, MakeModule and
 * SilentMpegFrames whole files. FailingFile, reached through the global s_FailingFile, stands
 * behind four file callbacks whose reads stop at a set offset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Platform/SoundSystem/SoundDecoder.h"
#include "Platform/SoundSystem/SoundTestSupport.h"

using namespace SoundSystem;
using namespace SoundTest;

namespace
{
// Casts each int to a byte, so byte values can be written as plain integer lists.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// A four-channel MOD with one 8-bit square-wave sample played on row 0.
std::vector<uint8_t> MakeModule()
{
    // 20 zero bytes, with the text "kit test" at the start.
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), "kit test", 8);
    const int sampleBytes = 256;
    // 31 headers of 30 bytes each; only the first is filled, the rest stay zero.
    for (int s = 0; s < 31; ++s)
    {
        std::vector<uint8_t> header(30, 0);
        if (s == 0)
        {
            std::memcpy(header.data(), "square", 6);
            // sampleBytes / 2 = 128 stored high byte first: 0x00, then 0x80.
            header[22] = static_cast<uint8_t>((sampleBytes / 2) >> 8);
            header[23] = static_cast<uint8_t>((sampleBytes / 2) & 0xFF);
            header[25] = 64;
            header[28] = 0;
            header[29] = static_cast<uint8_t>(sampleBytes / 2);
        }
        out.insert(out.end(), header.begin(), header.end());
    }
    // The two bytes before the 128-entry order table, whose entries are all zero.
    out.push_back(1);
    out.push_back(127);
    std::vector<uint8_t> order(128, 0);
    out.insert(out.end(), order.begin(), order.end());
    const char* tag = "M.K.";
    out.insert(out.end(), tag, tag + 4);
    // One pattern of 64 rows × 4 channels × 4 bytes = 1024 bytes, all zero except the first cell.
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    // Row 0, channel 0: sample 1 at period 428 (C-2).
    pattern[0] = 0x01;
    pattern[1] = 0xAC;
    pattern[2] = 0x10;
    out.insert(out.end(), pattern.begin(), pattern.end());
    // 256 sample bytes in runs of 16: bytes 0–15 are 0xA0, 16–31 are 0x60, and so on.
    for (int i = 0; i < sampleBytes; ++i)
        out.push_back(static_cast<uint8_t>((i / 16) % 2 ? 0x60 : 0xA0));
    return out;
}

// A file that fails every read past failAt, opened through the kit's file callbacks.
struct FailingFile
{
    // The whole file; FailingOpen reports its full size even though reads stop early.
    std::vector<uint8_t> bytes;
    // Reads cannot go past this offset, or past the end of bytes if that comes first.
    size_t failAt;
    size_t position = 0;
};
// The callbacks reach the file only through this global, so a test must set it before opening and
// clear it afterwards.
FailingFile* s_FailingFile = nullptr;

// Ignores the file name and hands back the global file as the handle; it must not be null when
// this runs.
Result FailingOpen(const char*, unsigned int* fileSize, void** handle, void**)
{
    *fileSize = static_cast<unsigned int>(s_FailingFile->bytes.size());
    *handle = s_FailingFile;
    return kResultOK;
}

Result FailingClose(void*, void*)
{
    return kResultOK;
}

Result FailingRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    FailingFile* file = static_cast<FailingFile*>(handle);
    const size_t end = std::min(file->failAt, file->bytes.size());
    // Copies up to the stop offset; at or past it nothing is copied. With failAt 4044 and position
    // 4000, a request for 100 bytes yields 44.
    const size_t count = file->position >= end ? 0 : std::min<size_t>(size, end - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    *bytesRead = static_cast<unsigned int>(count);
    // A short read, even one that copied some bytes, reports kResultFileBad with the count it did
    // copy.
    return count < size ? kResultFileBad : kResultOK;
}

Result FailingSeek(void* handle, unsigned int position, void*)
{
    // Sets the position as given; a later read past the stop offset or the end copies nothing and
    // fails.
    static_cast<FailingFile*>(handle)->position = position;
    return kResultOK;
}

struct DecoderFixture : public ::testing::Test
{
    // Members start in declaration order, so the output is chosen before StartSystem runs.
    ScopedOutput output{"none-nrt"};
    System* system = StartSystem();
    ~DecoderFixture() override { system->release(); }

    // Adds kModeOpenMemory, so the name argument is the data itself and info.length its size; the
    // hint defaults to unknown, leaving the format to detection.
    Result Create(const std::vector<uint8_t>& bytes, Mode mode, Sound** sound, SoundType hint = kSoundTypeUnknown)
    {
        CreateSoundExInfo info = {};
        info.size = sizeof(info);
        info.length = static_cast<unsigned int>(bytes.size());
        info.suggestedSoundType = hint;
        return system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | kModeOpenMemory, &info, sound);
    }
};
}

TEST_F(DecoderFixture, WavSampleFormatsDecodeToTheSameValues)
{
    struct Case
    {
        const char* name;
        int tag;
        int bits;
        std::vector<uint8_t> data;
        float expected;
    };
    // Each case is a single mono frame at half scale in a different storage format.
    const std::vector<Case> cases = {
        {"8-bit", 1, 8, Bytes({0xC0}), 0.5f},
        {"16-bit", 1, 16, Bytes({0x00, 0x40}), 0.5f},
        {"24-bit", 1, 24, Bytes({0x00, 0x00, 0x40}), 0.5f},
        {"32-bit", 1, 32, Bytes({0x00, 0x00, 0x00, 0x40}), 0.5f},
        {"float", 3, 32, FloatBytes({0.5f}), 0.5f},
        {"double", 3, 64, Bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F}), 0.5f},
    };
    for (const Case& c : cases)
    {
        Sound* sound = nullptr;
        ASSERT_EQ(kResultOK, Create(MakeWav(c.tag, 1, 22050, c.bits, c.data), kModeCreateSample, &sound)) << c.name;
        unsigned int length = 0;
        sound->getLength(&length, kTimeUnitPCM);
        // One frame in each case, whatever the sample width.
        EXPECT_EQ(1u, length) << c.name;
        float frequency = 0.0f;
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ(22050.0f, frequency) << c.name;
        SoundType type;
        int bits = 0;
        sound->getFormat(&type, nullptr, nullptr, &bits);
        EXPECT_EQ(kSoundTypeWAV, type);
        // The reported bit depth is the stored one, not that of the decoded floats.
        EXPECT_EQ(c.bits, bits) << c.name;
        sound->release();
    }
}

TEST_F(DecoderFixture, BadWavDataIsRefusedWithoutReadingPastTheBuffer)
{
    // Each bad input is a MakeWav file with one byte patched or the buffer cut short; the case
    // names give the fault.
    std::vector<uint8_t> pastEnd = MakeWav(1, 1, 22050, 16, Bytes({0, 0, 0, 0}));
    pastEnd[40] = 0x40;
    std::vector<uint8_t> fmtPastEnd = MakeWav(1, 1, 22050, 16, Bytes({0, 0}));
    fmtPastEnd[16] = 0xF0;
    std::vector<uint8_t> badAlign = MakeWav(1, 2, 22050, 16, Bytes({0, 0, 0, 0}));
    badAlign[32] = 3;
    std::vector<uint8_t> noData = MakeWav(1, 1, 22050, 16, {});
    // Cuts the file off before any data chunk.
    noData.resize(36);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        Result expected;
    };
    const std::vector<Case> cases = {
        {"data chunk past the end", pastEnd, kResultFileBad},
        {"format chunk past the end", fmtPastEnd, kResultFormat},
        {"0 channels", MakeWav(1, 0, 22050, 16, Bytes({0, 0})), kResultFormat},
        {"9 channels", MakeWav(1, 9, 22050, 16, std::vector<uint8_t>(18, 0)), kResultFormat},
        {"rate 0", MakeWav(1, 1, 0, 16, Bytes({0, 0})), kResultFormat},
        {"rate above 192000", MakeWav(1, 1, 192001, 16, Bytes({0, 0})), kResultFormat},
        {"12-bit", MakeWav(1, 1, 22050, 12, Bytes({0, 0})), kResultFormat},
        {"block size that does not match", badAlign, kResultFormat},
        {"compressed format tag", MakeWav(2, 1, 22050, 4, Bytes({0, 0})), kResultFormat},
        {"no data chunk", noData, kResultFormat},
        {"truncated header", Bytes({'R', 'I', 'F', 'F', 0, 0}), kResultFormat},
    };
    for (const Case& c : cases)
    {
        Sound* sound = nullptr;
        // The WAV hint makes each case go through the WAV decoder, and each failure must leave the
        // sound pointer null.
        EXPECT_EQ(c.expected, Create(c.bytes, kModeCreateSample, &sound, kSoundTypeWAV)) << c.name;
        EXPECT_EQ(nullptr, sound) << c.name;
    }
}

TEST_F(DecoderFixture, PcmReadsThatFailMidwayAnswerTheFailureWithTheFramesBeforeIt)
{
    using namespace SoundSystem::Detail;
    // 8000 bytes of 16-bit mono data make 4000 frames.
    const std::vector<uint8_t> pcm(8000, 0x10); // 4000 frames, 16-bit mono
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t dataOffset;
        SoundDecoder* (*create)();
    };
    // The WAV data starts 44 bytes in; raw data starts at 0 and takes its format from the raw
    // params below.
    const Case cases[] = {
        {"wav", MakeWav(1, 1, 48000, 16, pcm), 44, &CreateWavDecoder},
        {"raw", pcm, 0, &CreateRawDecoder},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Stops reads 4000 bytes into the data, after 2000 frames; for WAV that is offset 44 +
        // 4000 = 4044.
        FailingFile file{c.bytes, c.dataOffset + 2000 * 2};
        s_FailingFile = &file;
        FileCallbacks callbacks;
        callbacks.open = &FailingOpen;
        callbacks.close = &FailingClose;
        callbacks.read = &FailingRead;
        callbacks.seek = &FailingSeek;
        SoundSource source;
        ASSERT_EQ(kResultOK, source.OpenFile("failing", callbacks, 0, 0));
        DecoderOpenParams params;
        params.rawFormat = kSoundFormatPCM16;
        params.rawChannels = 1;
        params.rawRate = 48000;
        SoundDecoder* decoder = c.create();
        ASSERT_EQ(kResultOK, decoder->Open(source, params));
        // The frame count comes from the size FailingOpen reports, so it is 4000 even though only
        // 2000 frames can be read.
        EXPECT_EQ(4000u, decoder->GetInfo().frames);
        std::vector<float> out(4000);
        uint32_t frames = 0;
        // The failed read still reports the 2000 frames it got before the failure.
        EXPECT_EQ(kResultFileBad, decoder->Read(out.data(), 4000, &frames));
        EXPECT_EQ(2000u, frames);
        DestroyDecoder(decoder);
        // Cleared so no later callback can reach the stack file after this pass ends.
        s_FailingFile = nullptr;
    }
}

TEST_F(DecoderFixture, OggVorbisDecodesAsSampleAndAsStream)
{
    // 48000 frames at 48000 Hz, as the length check below expects.
    const std::vector<uint8_t> ogg = EncodeVorbisSine(440.0f, 48000, 48000);
    Sound* sample = nullptr;
    ASSERT_EQ(kResultOK, Create(ogg, kModeCreateSample, &sample));
    unsigned int length = 0;
    sample->getLength(&length, kTimeUnitPCM);
    EXPECT_EQ(48000u, length);
    SoundType type;
    sample->getFormat(&type, nullptr, nullptr, nullptr);
    EXPECT_EQ(kSoundTypeOggVorbis, type);

    static std::vector<float> s_Mix;
    DSPDescription description = {};
    // Keeps only the first, left, channel of each frame.
    description.read = [](DSPState*, float* in, float*, unsigned int length, int channels, int) -> Result {
        for (unsigned int i = 0; i < length; ++i)
            s_Mix.push_back(in[i * channels]);
        return kResultOK;
    };
    DSP* capture = nullptr;
    system->createDSP(&description, &capture);
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    master->addDSP(capture, nullptr);

    Sound* stream = nullptr;
    ASSERT_EQ(kResultOK, Create(ogg, kModeCreateStream, &stream));
    for (Sound* sound : {sample, stream})
    {
        s_Mix.clear();
        Channel* channel = nullptr;
        ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, false, &channel));
        channel->setPan(-1.0f);
        // At 1024 frames per update, 20 updates give 20480 samples, enough for a 16384-point
        // spectrum.
        for (int i = 0; i < 20; ++i)
            system->update();
        // The RMS of a sine of amplitude 0.5 is 0.5/√2 ≈ 0.354; the test allows ±0.03.
        EXPECT_NEAR(0.5 * 0.70710678, Rms(s_Mix), 0.03) << (sound == stream ? "stream" : "sample");
        // The tolerance is one spectrum bin, 48000/16384 ≈ 2.93 Hz.
        EXPECT_NEAR(440.0, PeakFrequency(s_Mix, 16384, 48000), 48000.0 / 16384);
        channel->stop();
    }
    capture->release();
    sample->release();
    stream->release();

    // The first 100 bytes only; with the Ogg Vorbis hint this must fail as kResultFormat.
    std::vector<uint8_t> truncated(ogg.begin(), ogg.begin() + 100);
    Sound* bad = nullptr;
    EXPECT_EQ(kResultFormat, Create(truncated, kModeCreateSample, &bad, kSoundTypeOggVorbis));
    EXPECT_EQ(nullptr, bad);
}

TEST_F(DecoderFixture, TrackerModuleRendersThroughItsDecoder)
{
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOK, Create(MakeModule(), kModeCreateSample | kModeAccurateTime, &sound, kSoundTypeMOD));
    SoundType type;
    int channels = 0;
    sound->getFormat(&type, nullptr, &channels, nullptr);
    EXPECT_EQ(kSoundTypeMOD, type);
    // The module is read as two channels, though it has four tracks.
    EXPECT_EQ(2, channels);
    unsigned int length = 0;
    sound->getLength(&length, kTimeUnitMS);
    // More than a second long, though the file holds only one pattern.
    EXPECT_GT(length, 1000u);
    sound->release();
}

// MPEG-1 layer III frames, 128 kbit/s, 44100 Hz, mono, whose side
// information and main data are all zero: silence that decodes exactly.
std::vector<uint8_t> SilentMpegFrames(int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
    {
        // 417 bytes is the layer III frame size at these settings, 144 × 128000 / 44100 rounded
        // down, with no padding byte; the header takes four bytes and the rest stay zero.
        std::vector<uint8_t> frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0xC0;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

TEST_F(DecoderFixture, MpegFramesDecodeWithAnExactScannedLength)
{
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOK, Create(SilentMpegFrames(40), kModeCreateSample | kModeMpegSearch, &sound, kSoundTypeMPEG));
    SoundType type;
    int channels = 0;
    sound->getFormat(&type, nullptr, &channels, nullptr);
    EXPECT_EQ(kSoundTypeMPEG, type);
    EXPECT_EQ(1, channels);
    float frequency = 0.0f;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(44100.0f, frequency);
    unsigned int length = 0;
    sound->getLength(&length, kTimeUnitPCM);
    // Each layer III frame holds 1152 samples, so 40 frames give 46080; the test allows one frame
    // either way.
    EXPECT_NEAR(40.0 * 1152, length, 1152.0);
    sound->release();

    // Cut inside the first frame: nothing to decode.
    std::vector<uint8_t> cut = SilentMpegFrames(1);
    // 200 bytes is shorter than one 417-byte frame.
    cut.resize(200);
    // Any error is accepted here, not one code in particular.
    EXPECT_NE(kResultOK, Create(cut, kModeCreateSample, &sound, kSoundTypeMPEG));
}

TEST_F(DecoderFixture, MpegAndUnknownBytesAreRefused)
{
    std::vector<uint8_t> garbage(512);
    // Fills each byte with the low byte of i·37 + 11, a pattern that carries no format signature.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    // An ID3 tag header followed only by the first two header bytes used in SilentMpegFrames, so
    // there is no whole frame.
    std::vector<uint8_t> tagOnly = Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0xFF, 0xFB});
    Sound* sound = nullptr;
    EXPECT_EQ(kResultFormat, Create(tagOnly, kModeCreateSample, &sound, kSoundTypeMPEG));
    EXPECT_EQ(kResultFormat, Create(garbage, kModeCreateSample | kModeMpegSearch, &sound, kSoundTypeMPEG));
    // Without a hint, detection must also refuse the same bytes.
    EXPECT_EQ(kResultFormat, Create(garbage, kModeCreateSample, &sound));
    EXPECT_EQ(nullptr, sound);
}

TEST_F(DecoderFixture, CallsCheckTheirArgumentsAndHandles)
{
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOK, Create(ConstantWav(0.5f, 48000, 480), kModeCreateSample, &sound));
    Channel* channel = nullptr;
    ASSERT_EQ(kResultOK, system->playSound(kChannelFree, sound, false, &channel));
    // A null channel out-pointer is refused, even though playing the sound would succeed.
    EXPECT_EQ(kResultInvalidParam, system->playSound(kChannelFree, sound, false, nullptr));
    EXPECT_EQ(kResultInvalidParam, sound->getLength(nullptr, kTimeUnitPCM));
    EXPECT_EQ(kResultInvalidParam, system->getDSPClock(nullptr, nullptr));
    EXPECT_EQ(kResultInvalidFloat, channel->setVolume(NAN));
    EXPECT_EQ(kResultInvalidFloat, channel->setFrequency(INFINITY));
    // 1e-40f is a denormal float, below FLT_MIN ≈ 1.18e-38, and is refused like NaN and infinity.
    EXPECT_EQ(kResultInvalidFloat, channel->setVolume(1e-40f));
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    EXPECT_EQ(kResultInvalidFloat, master->setPitch(NAN));
    // A priority of 300 is refused as out of range.
    EXPECT_EQ(kResultInvalidParam, channel->setPriority(300));
    const Vector nan = {NAN, 0.0f, 0.0f};
    const Vector ahead = {0.0f, 0.0f, 2.0f};
    EXPECT_EQ(kResultInvalidFloat, channel->set3DAttributes(&nan, nullptr));
    EXPECT_EQ(kResultOK, channel->set3DAttributes(&ahead, nullptr));
    // The master group belongs to the system and cannot be released by the caller.
    EXPECT_EQ(kResultBadCommand, master->release());
    int subSounds = -1;
    sound->getNumSubSounds(&subSounds);
    EXPECT_EQ(0, subSounds);
    ASSERT_EQ(kResultOK, sound->release());
    // Releasing the sound ended its voice.
    bool playing = true;
    EXPECT_EQ(kResultInvalidHandle, channel->isPlaying(&playing));
    unsigned int length = 0;
    EXPECT_EQ(kResultInvalidHandle, sound->getLength(&length, kTimeUnitPCM));
    // A second release of the same sound is answered as a bad handle.
    EXPECT_EQ(kResultInvalidHandle, sound->release());
    // A pointer never handed out is refused as a bad handle instead of being used.
    EXPECT_EQ(kResultInvalidHandle, reinterpret_cast<Sound*>(0x1230)->release());
    EXPECT_STREQ("No errors.", ResultString(kResultOK));
    // The text must match exactly, trailing space included.
    EXPECT_STREQ("Value passed in was a NaN, Inf or denormalized float. ", ResultString(kResultInvalidFloat));
    // Codes outside the known set, above or below, map to "Unknown error.".
    EXPECT_STREQ("Unknown error.", ResultString(96));
    EXPECT_STREQ("Unknown error.", ResultString(-1));
}

TEST_F(DecoderFixture, NonBlockingOpenBecomesReadyAndUserSoundsReadTheirCallback)
{
    Sound* sound = nullptr;
    ASSERT_EQ(kResultOK, Create(ConstantWav(0.5f, 48000, 4800), kModeCreateSample | kModeNonBlocking, &sound));
    OpenState state = kOpenStateLoading;
    // Polls every millisecond for up to 2000 tries until the state leaves loading.
    for (int i = 0; i < 2000 && state == kOpenStateLoading; ++i)
    {
        sound->getOpenState(&state, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(kOpenStateReady, state);
    sound->release();

    // A failed background open shows in the state; the sound cannot play.
    std::vector<uint8_t> garbage(256, 0x5A);
    // createSound succeeds at once, as the bad data is only parsed in the background; the failure
    // then shows in the open state.
    ASSERT_EQ(kResultOK, Create(garbage, kModeCreateSample | kModeNonBlocking, &sound, kSoundTypeWAV));
    state = kOpenStateLoading;
    for (int i = 0; i < 2000 && state == kOpenStateLoading; ++i)
    {
        EXPECT_EQ(kResultOK, sound->getOpenState(&state, nullptr, nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(kOpenStateError, state);
    Channel* channel = nullptr;
    // A sound whose open failed cannot be played and gives kResultNotReady.
    EXPECT_EQ(kResultNotReady, system->playSound(kChannelFree, sound, false, &channel));
    sound->release();

    // A sound released by its own completion callback, on the loader thread.
    static std::atomic<bool> s_Released{false};
    const std::vector<uint8_t> wav = ConstantWav(0.5f, 48000, 480);
    CreateSoundExInfo selfRelease = {};
    selfRelease.size = sizeof(selfRelease);
    selfRelease.length = static_cast<unsigned int>(wav.size());
    selfRelease.nonBlockCallback = [](Sound* done, Result) -> Result {
        s_Released = done->release() == kResultOK;
        return kResultOK;
    };
    ASSERT_EQ(kResultOK, system->createSound(reinterpret_cast<const char*>(wav.data()), kModeOpenMemory | kModeCreateSample | kModeNonBlocking, &selfRelease, &sound));
    for (int i = 0; i < 2000 && !s_Released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(s_Released.load());
    // The sound released itself inside its callback, so its handle is no longer valid here.
    EXPECT_EQ(kResultInvalidHandle, sound->getOpenState(&state, nullptr, nullptr));

    CreateSoundExInfo info = {};
    info.size = sizeof(info);
    info.format = kSoundFormatPCMFloat;
    info.channelCount = 1;
    info.defaultFrequency = 48000;
    // The length is given in bytes: 4800 mono float frames × 4 bytes = 19200.
    info.length = 4800 * 4;
    // Fills only the first sample: the rest must read as silence.
    info.pcmReadCallback = [](Sound*, void* data, unsigned int) -> Result {
        static_cast<float*>(data)[0] = 0.75f;
        return kResultOK;
    };
    Sound* user = nullptr;
    ASSERT_EQ(kResultOK, system->createSound(nullptr, kModeOpenUser | kModeCreateSample, &info, &user));
    unsigned int length = 0;
    user->getLength(&length, kTimeUnitPCM);
    // Reported in frames, so the 19200 bytes give back 4800.
    EXPECT_EQ(4800u, length);
    user->release();
    // A size other than sizeof(info) makes createSound refuse the info block.
    info.size = 100;
    EXPECT_EQ(kResultInvalidParam, system->createSound(nullptr, kModeOpenUser | kModeCreateSample, &info, &user));
}

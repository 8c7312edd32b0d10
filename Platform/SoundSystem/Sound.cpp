/*
 * Loads sounds, feeds streams and implements the Sound handle methods. OpenSound picks a decoder
 * (the user PCM callback or a container decoder from OpenDecoder) and copies its format. It then
 * either decodes everything into sound->pcm and drops decoder and source, or, for streams,
 * allocates a ring that FillStream refills. StreamThreadMain runs queued non-blocking opens, frees
 * sounds released from its own thread and, in real-time mode, fills each ready stream while
 * marking it streamBusy so release can wait. Public methods resolve the handle, mostly lock
 * system->lock, and convert between frames and time units.
 */
#include "Platform/SoundSystem/Sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/SoundSystem/Channel.h"
#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundSystemImpl.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// Frames per decoder read; it also sets the stream ring's minimum size (twice this, 8192 frames)
// and the stack scratch size in FillStream.
const uint32_t kDecodeChunkFrames = 4096;

// Bits per sample for a format; 0 marks a format the user decoder rejects.
int BitsOf(SoundFormat format)
{
    switch (format)
    {
    case kSoundFormatPCM8: return 8;
    case kSoundFormatPCM16: return 16;
    case kSoundFormatPCM24: return 24;
    case kSoundFormatPCM32:
    case kSoundFormatPCMFloat: return 32;
    default: return 0;
    }
}

// Open-user sounds: the PCM read callback fills bytes in the creation
// data's format.
class UserPCMDecoder : public SoundDecoder
{
public:
    // The sound must outlive the decoder, which reads its callbacks, byte length and handle.
    explicit UserPCMDecoder(SoundImpl* sound) : m_Sound(sound) {}

    // The source is unused; the format comes from the creation info. Length is whole frames:
    // 16-bit stereo gives 4-byte frames, so 176400 bytes give 44100 frames, and a trailing partial
    // frame is dropped.
    Result Open(SoundSource&, const DecoderOpenParams& params) override
    {
        const int bits = BitsOf(params.rawFormat);
        if (bits == 0 || !IsValidLayout(params.rawChannels, params.rawRate) || m_Sound->pcmRead == nullptr)
            return kResultFormat;
        m_Info.type = kSoundTypeUser;
        m_Info.format = params.rawFormat;
        m_Info.bits = bits;
        m_Info.channels = params.rawChannels;
        m_Info.rate = params.rawRate;
        m_FrameBytes = static_cast<uint32_t>(bits / 8 * params.rawChannels);
        m_Info.frames = m_Sound->lengthBytes / m_FrameBytes;
        return kResultOK;
    }

    // Reads are clamped to the frames left, so once m_Frame reaches the length, Read returns zero
    // frames, which callers take as the end.
    Result Read(float* out, uint32_t frames, uint32_t* framesRead) override
    {
        *framesRead = 0;
        const uint64_t left = m_Info.frames - m_Frame;
        const uint32_t want = frames > left ? static_cast<uint32_t>(left) : frames;
        if (want == 0)
            return kResultOK;
        const size_t bytes = static_cast<size_t>(want) * m_FrameBytes;
        m_Scratch.resize(bytes);
        // A callback that fills nothing leaves silence, never stale bytes.
        std::memset(m_Scratch.data(), 0, bytes);
        const Result result = m_Sound->pcmRead(HandleAs<Sound>(m_Sound->handle), m_Scratch.data(), static_cast<unsigned int>(bytes));
        // kResultNotReady is treated like success, so the frames are delivered as the zeroed
        // silence.
        if (result != kResultOK && result != kResultNotReady)
            return result;
        ConvertToFloat(m_Scratch.data(), m_Info.format, m_Info.bits, want * m_Info.channels, out);
        *framesRead = want;
        m_Frame += want;
        return kResultOK;
    }

    // A target equal to the length is allowed and makes the next Read return nothing. The callback
    // gets subsound 0 and the frame in PCM units, and its result is returned after m_Frame has
    // already moved.
    Result Seek(uint64_t frame) override
    {
        if (frame > m_Info.frames)
            return kResultInvalidPosition;
        m_Frame = frame;
        if (m_Sound->pcmSetPosition != nullptr)
            return m_Sound->pcmSetPosition(HandleAs<Sound>(m_Sound->handle), 0, static_cast<unsigned int>(frame), kTimeUnitPCM);
        return kResultOK;
    }

private:
    SoundImpl* m_Sound;
    uint64_t m_Frame = 0;
    uint32_t m_FrameBytes = 1;
    // Reused between reads so each call only resizes.
    std::vector<uint8_t> m_Scratch;
};

// Decodes the whole sound into one float buffer. A known length fixes the capacity; an unknown one
// starts at 4096 frames and doubles (4096, 8192, 16384...) until the decoder returns no frames or
// 2^30 floats would be passed.
Result DecodeWhole(SoundImpl* sound)
{
    SoundDecoder* decoder = sound->decoder;
    const int channels = sound->channels;
    uint64_t capacity = sound->lengthFrames != kUnknownLength ? sound->lengthFrames : kDecodeChunkFrames;
    // 4 GiB of floats is far past any clip this engine plays.
    if (capacity * channels > (1ull << 30))
        return kResultMemory;
    // max(capacity, 1) keeps a zero-length sound from asking for a zero-byte block, which could
    // come back null and be reported as out of memory.
    float* pcm = static_cast<float*>(KitAlloc(static_cast<size_t>(std::max<uint64_t>(capacity, 1) * channels * sizeof(float)), kMemorySampleData));
    if (pcm == nullptr)
        return kResultMemory;
    uint64_t frames = 0;
    while (true)
    {
        // With a known length a full buffer ends decoding even if the decoder has more; only
        // unknown lengths grow.
        if (frames == capacity)
        {
            if (sound->lengthFrames != kUnknownLength)
                break;
            capacity *= 2;
            if (capacity * channels > (1ull << 30))
            {
                KitFree(pcm, kMemorySampleData);
                return kResultMemory;
            }
            float* grown = static_cast<float*>(KitRealloc(pcm, static_cast<size_t>(capacity * channels * sizeof(float)), kMemorySampleData));
            if (grown == nullptr)
            {
                KitFree(pcm, kMemorySampleData);
                return kResultMemory;
            }
            pcm = grown;
        }
        const uint64_t room = capacity - frames;
        uint32_t got = 0;
        // Each read is at most one chunk and never past the buffer's capacity.
        const Result result = decoder->Read(pcm + frames * channels, static_cast<uint32_t>(std::min<uint64_t>(room, kDecodeChunkFrames)), &got);
        if (result != kResultOK)
        {
            KitFree(pcm, kMemorySampleData);
            return result;
        }
        // Success with zero frames is the end of the data.
        if (got == 0)
            break;
        frames += got;
    }
    // A container that promised more frames than it holds is truncated.
    if (sound->lengthFrames != kUnknownLength && frames < sound->lengthFrames && sound->type != kSoundTypeUser)
    {
        std::memset(pcm + frames * channels, 0, static_cast<size_t>((sound->lengthFrames - frames) * channels * sizeof(float)));
        // A decode that yields nothing at all is a bad file rather than an empty sound.
        if (frames == 0)
        {
            KitFree(pcm, kMemorySampleData);
            return kResultFileBad;
        }
        sound->lengthFrames = frames;
    }
    // In every path the stored length becomes the number of frames actually decoded.
    sound->lengthFrames = frames;
    sound->pcm = pcm;
    return kResultOK;
}
}

// Runs on the caller's thread or on the stream thread for non-blocking opens; fills the sound's
// format fields, sample data or stream ring, and loop points.
Result OpenSound(SoundImpl* sound)
{
    SystemImpl* system = sound->system;
    const CreateSoundExInfo* info = sound->hasCreateInfo ? &sound->createInfo : nullptr;
    DecoderOpenParams params;
    params.mode = sound->mode;
    params.renderRate = system->sampleRate;
    if (info != nullptr)
    {
        params.rawFormat = info->format;
        params.rawChannels = info->channelCount;
        params.rawRate = info->defaultFrequency;
    }
    Result result;
    // Open-user sounds need creation info: its length is the byte count the PCM callback will
    // serve.
    if ((sound->mode & kModeOpenUser) != 0)
    {
        if (info == nullptr)
            return kResultInvalidParam;
        sound->lengthBytes = info->length;
        sound->decoder = KitNew<UserPCMDecoder>(sound);
        result = sound->decoder->Open(sound->source, params);
    }
    else
    {
        // Memory mode reads the sound's own copy of the data; otherwise a file is opened by
        // userFileName or name, within the offset and length window from the creation info.
        if ((sound->mode & kModeOpenMemory) != 0)
            result = sound->source.OpenMemory(sound->memoryCopy.data(), sound->memoryCopy.size());
        else
            result = sound->source.OpenFile(sound->userFileName != nullptr ? sound->userFileName : sound->name.c_str(), sound->fileCallbacks, info != nullptr ? info->fileOffset : 0, info != nullptr ? info->length : 0);
        if (result != kResultOK)
            return result;
        result = OpenDecoder(sound->source, info != nullptr ? info->suggestedSoundType : kSoundTypeUnknown, params, &sound->decoder);
    }
    if (result != kResultOK)
        return result;
    const DecoderInfo& decoded = sound->decoder->GetInfo();
    sound->type = decoded.type;
    sound->format = decoded.format;
    sound->bits = decoded.bits;
    sound->channels = decoded.channels;
    sound->defaultFrequency = static_cast<float>(decoded.rate);
    sound->lengthFrames = decoded.frames;
    // A non-stream sound keeps only pcm; the decoder and source are closed even when decoding
    // failed.
    if (!sound->isStream)
    {
        result = DecodeWhole(sound);
        DestroyDecoder(sound->decoder);
        sound->decoder = nullptr;
        sound->source.Close();
        if (result != kResultOK)
            return result;
    }
    else
    {
        // The ring holds one second at the decoded rate or 8192 frames, whichever is larger: 48000
        // Hz gives 48000 frames, 8000 Hz gives 8192.
        const uint32_t capacity = static_cast<uint32_t>(std::max(decoded.rate, static_cast<int>(kDecodeChunkFrames * 2)));
        sound->ring.data = static_cast<float*>(KitAlloc(static_cast<size_t>(capacity) * sound->channels * sizeof(float), kMemoryStreamDecode));
        if (sound->ring.data == nullptr)
            return kResultMemory;
        sound->ring.capacityFrames = capacity;
    }
    sound->loopStart = 0;
    // loopEnd is inclusive: a 1000-frame sound gets 999. An unknown or empty length gets
    // 0xFFFFFFFF.
    sound->loopEnd = sound->lengthFrames != kUnknownLength && sound->lengthFrames > 0 ? static_cast<uint32_t>(std::min<uint64_t>(sound->lengthFrames - 1, 0xFFFFFFFFu)) : 0xFFFFFFFFu;
    // Only streams honour the initial seek, since decoded sounds have no decoder left; the seek's
    // result is not checked.
    if (info != nullptr && info->initialSeekPosition != 0 && sound->isStream)
        sound->decoder->Seek(info->initialSeekPosition);
    return kResultOK;
}

// Releases decoder, source, sample data and ring, setting each pointer to null so FillStream's
// checks then see no stream.
void FreeSoundData(SoundImpl* sound)
{
    if (sound->decoder != nullptr)
        DestroyDecoder(sound->decoder);
    sound->decoder = nullptr;
    sound->source.Close();
    KitFree(sound->pcm, kMemorySampleData);
    sound->pcm = nullptr;
    KitFree(sound->ring.data, kMemoryStreamDecode);
    sound->ring.data = nullptr;
}

// Producer side of the ring. written and read are ever-growing frame counters and a frame's slot
// is counter modulo capacity, so written minus read is the fill level. Returns true if any frames
// were added.
bool FillStream(SoundImpl* sound)
{
    if (sound->decoder == nullptr || sound->ring.data == nullptr)
        return false;
    StreamRing& ring = sound->ring;
    // Seeks requested by ResetStream are applied here, so the stream decoder is only driven from
    // this function.
    if (sound->seekPending.load())
    {
        const uint64_t target = sound->seekTarget.load();
        sound->decoder->Seek(target);
        sound->decodePosition = target;
        ring.finished.store(false);
        // Everything buffered so far is stale; the reader drops it.
        ring.read.store(ring.written.load());
        sound->seekPending.store(false);
    }
    bool wrote = false;
    // Holds one chunk at the most channels a sound may have.
    float scratch[kDecodeChunkFrames * kMaxSoundChannels];
    const int channels = sound->channels;
    // At most 8 chunks per call so one stream cannot hold the thread; it also stops when fewer
    // than 1024 frames are free.
    for (int round = 0; round < 8 && !ring.finished.load(); ++round)
    {
        const uint64_t used = ring.written.load() - ring.read.load();
        const uint64_t free = ring.capacityFrames - used;
        if (free < kDecodeChunkFrames / 4)
            break;
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(free, kDecodeChunkFrames));
        const bool loop = sound->streamLoop.load();
        const uint64_t loopEnd = static_cast<uint64_t>(sound->loopEnd) + 1;
        // While looping with a known length, reads stop at the loop end: with loopEnd 999 and
        // decodePosition 900, at most 100 frames are read.
        if (loop && sound->lengthFrames != kUnknownLength && sound->decodePosition < loopEnd)
            want = static_cast<uint32_t>(std::min<uint64_t>(want, loopEnd - sound->decodePosition));
        uint32_t got = 0;
        const Result result = sound->decoder->Read(scratch, want, &got);
        if (got > 0)
        {
            const uint64_t start = ring.written.load();
            // Copied frame by frame because a chunk can wrap past the ring's end.
            for (uint32_t i = 0; i < got; ++i)
            {
                const uint64_t slot = (start + i) % ring.capacityFrames;
                std::memcpy(ring.data + slot * channels, scratch + static_cast<size_t>(i) * channels, channels * sizeof(float));
            }
            // written is advanced only after the frames are copied, so the reader never sees
            // unfilled slots.
            ring.written.store(start + got);
            sound->decodePosition += got;
            wrote = true;
        }
        const bool atLoopEnd = loop && sound->lengthFrames != kUnknownLength && sound->decodePosition >= loopEnd;
        if (result != kResultOK || got == 0 || atLoopEnd)
        {
            // A clean end or reaching the loop end while looping rewinds to loopStart and keeps
            // filling within the same round budget; errors or a non-looping end set finished,
            // which stops filling until a seek clears it.
            if (loop && result == kResultOK && (got == 0 || atLoopEnd))
            {
                sound->decoder->Seek(sound->loopStart);
                sound->decodePosition = sound->loopStart;
                continue;
            }
            ring.finished.store(true);
        }
    }
    return wrote;
}

// Only records the request; a second call before FillStream runs replaces the target.
void ResetStream(SoundImpl* sound, uint64_t frame)
{
    sound->seekTarget.store(frame);
    sound->seekPending.store(true);
}

// Wakes on a notification or every 5 ms. Opens are taken one per pass in queue order, and
// openingSound tells release which sound is mid-open.
void StreamThreadMain(SystemImpl* system)
{
    while (true)
    {
        SoundImpl* opening = nullptr;
        {
            std::unique_lock<std::mutex> guard(system->streamLock);
            system->streamWake.wait_for(guard, std::chrono::milliseconds(5));
            if (system->streamQuit)
                return;
            if (!system->pendingOpens.empty())
            {
                opening = system->pendingOpens.front();
                system->pendingOpens.erase(system->pendingOpens.begin());
                system->openingSound = opening;
            }
        }
        if (opening != nullptr)
        {
            const Result result = OpenSound(opening);
            opening->openState.store(result == kResultOK ? kOpenStateReady : kOpenStateError);
            // The completion callback runs on this thread after the state is published and without
            // either lock held.
            if (opening->nonBlock != nullptr)
                opening->nonBlock(HandleAs<Sound>(opening->handle), result);
            std::lock_guard<std::mutex> guard(system->streamLock);
            system->openingSound = nullptr;
            system->streamIdle.notify_all();
        }
        FreeSoundsReleasedOnStreamThread(system);
        // Streams are filled here only for real-time systems.
        if (!system->realTime)
            continue;
        std::vector<SoundImpl*> streams;
        {
            // Streams are gathered under the system lock and marked busy; the filling itself runs
            // without it.
            std::lock_guard<std::mutex> guard(system->lock);
            for (SoundImpl* sound : system->sounds)
                if (sound->isStream && sound->openState.load() == kOpenStateReady && !sound->releasing.load())
                {
                    sound->streamBusy.store(true);
                    streams.push_back(sound);
                }
        }
        for (SoundImpl* sound : streams)
            FillStream(sound);
        // Busy flags are cleared under streamLock and waiters notified, so release's wait on
        // streamBusy sees the change.
        std::lock_guard<std::mutex> guard(system->streamLock);
        for (SoundImpl* sound : streams)
            sound->streamBusy.store(false);
        system->streamIdle.notify_all();
    }
}

// The list is taken under streamLock and the sounds freed outside it.
void FreeSoundsReleasedOnStreamThread(SystemImpl* system)
{
    std::vector<SoundImpl*> released;
    {
        std::lock_guard<std::mutex> guard(system->streamLock);
        released.swap(system->releasedOnStreamThread);
    }
    for (SoundImpl* sound : released)
    {
        FreeSoundData(sound);
        KitDelete(sound);
    }
}
}

using namespace Detail;

namespace
{
SoundImpl* ResolveSound(const Sound* sound)
{
    return static_cast<SoundImpl*>(HandleResolve(HandleOf(sound), kHandleSound));
}

// Declares the named record pointer, returns on an invalid handle and keeps the system lock held
// for the rest of the method.
#define MIRUX_SOUND_SOUND(name)                              \
    SoundImpl* name = ResolveSound(this);                    \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->system->lock)

// Milliseconds use defaultFrequency, which setDefaults can change: 1500 ms at 44100 Hz is 66150
// frames. PCM bytes divide by bytes per frame, at least 1; any other unit is taken as frames.
uint64_t FramesFromUnit(const SoundImpl* sound, unsigned int value, TimeUnit unit)
{
    switch (unit)
    {
    case kTimeUnitMS: return static_cast<uint64_t>(value) * static_cast<uint64_t>(sound->defaultFrequency) / 1000u;
    case kTimeUnitPCMBytes: return value / static_cast<uint64_t>(std::max(1, sound->channels * sound->bits / 8));
    default: return value;
    }
}

// The reverse conversion, with the rate floored at 1 Hz; only the frame unit is clamped to 32
// bits.
unsigned int UnitFromFrames(const SoundImpl* sound, uint64_t frames, TimeUnit unit)
{
    switch (unit)
    {
    case kTimeUnitMS: return static_cast<unsigned int>(frames * 1000u / static_cast<uint64_t>(std::max(1.0f, sound->defaultFrequency)));
    case kTimeUnitPCMBytes: return static_cast<unsigned int>(frames * static_cast<uint64_t>(sound->channels * sound->bits / 8));
    default: return static_cast<unsigned int>(std::min<uint64_t>(frames, 0xFFFFFFFFu));
    }
}
}

// Release order: drop or wait out a pending open, stop the sound's voices, unlink it under the
// system lock, then free it once the stream thread is not filling it, or hand it to that thread
// when called from it.
Result Sound::release()
{
    SoundImpl* sound = ResolveSound(this);
    if (sound == nullptr)
        return kResultInvalidHandle;
    SystemImpl* system = sound->system;
    // From one of the sound's own callbacks on the stream thread, waiting for
    // that thread would never end; it is not running anything else meanwhile.
    const bool onStreamThread = std::this_thread::get_id() == system->streamThread.get_id();
    // A non-blocking open still queued or running finishes (or is dropped) first.
    {
        std::unique_lock<std::mutex> guard(system->streamLock);
        // A queued open is removed; one already running is waited for unless this is the stream
        // thread.
        system->pendingOpens.erase(std::remove(system->pendingOpens.begin(), system->pendingOpens.end(), sound), system->pendingOpens.end());
        if (!onStreamThread)
            system->streamIdle.wait(guard, [&] { return system->openingSound != sound; });
    }
    std::vector<Channel*> voices;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        for (VoiceImpl* voice : system->voices)
            if (voice->inUse && !voice->retired && voice->sound == sound)
                voices.push_back(HandleAs<Channel>(voice->handle));
    }
    // Voices are collected under the lock and stopped after it is released.
    for (Channel* channel : voices)
        channel->stop();
    {
        std::unique_lock<std::mutex> guard(system->lock);
        // releasing keeps the stream thread from picking the sound up again.
        sound->releasing.store(true);
        system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), sound), system->sounds.end());
        HandleDestroy(sound->handle);
        WaitForBlock(system, guard);
    }
    if (!onStreamThread)
    {
        std::unique_lock<std::mutex> guard(system->streamLock);
        // Waits for any fill of this sound already in progress to finish.
        system->streamIdle.wait(guard, [&] { return !sound->streamBusy.load(); });
        FreeSoundData(sound);
        KitDelete(sound);
    }
    else
    {
        // The stream thread may still be inside this sound's decoder: the
        // record goes once it has let go (see StreamThreadMain).
        std::lock_guard<std::mutex> guard(system->streamLock);
        system->releasedOnStreamThread.push_back(sound);
    }
    return kResultOK;
}

Result Sound::getSystemObject(System** system)
{
    MIRUX_SOUND_SOUND(sound);
    return CopyOut(system, HandleAs<System>(sound->system->handle));
}

// Raw bytes use the source size when it is non-zero, else frames times bytes per frame; an unknown
// length reads 0xFFFFFFFF in every other unit.
Result Sound::getLength(unsigned int* length, TimeUnit unit)
{
    MIRUX_SOUND_SOUND(sound);
    if (length == nullptr)
        return kResultInvalidParam;
    if (sound->openState.load() != kOpenStateReady)
        return kResultNotReady;
    if (unit == kTimeUnitRawBytes)
    {
        *length = static_cast<unsigned int>(std::min<uint64_t>(sound->source.Size() != 0 ? sound->source.Size() : sound->lengthFrames * sound->channels * sound->bits / 8, 0xFFFFFFFFu));
        return kResultOK;
    }
    *length = sound->lengthFrames == kUnknownLength ? 0xFFFFFFFFu : UnitFromFrames(sound, sound->lengthFrames, unit);
    return kResultOK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    MIRUX_SOUND_SOUND(sound);
    if (frequency != nullptr)
        *frequency = sound->defaultFrequency;
    if (volume != nullptr)
        *volume = sound->defaultVolume;
    if (pan != nullptr)
        *pan = sound->defaultPan;
    if (priority != nullptr)
        *priority = sound->defaultPriority;
    return kResultOK;
}

Result Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    MIRUX_SOUND_SOUND(sound);
    if (!std::isfinite(frequency) || !std::isfinite(volume) || !std::isfinite(pan))
        return kResultInvalidFloat;
    // Priority must lie in 0 to 256 inclusive.
    if (priority < 0 || priority > 256)
        return kResultInvalidParam;
    sound->defaultFrequency = frequency;
    sound->defaultVolume = volume;
    sound->defaultPan = pan;
    sound->defaultPriority = priority;
    return kResultOK;
}

Result Sound::getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits)
{
    MIRUX_SOUND_SOUND(sound);
    if (type != nullptr)
        *type = sound->type;
    if (format != nullptr)
        *format = sound->format;
    if (channels != nullptr)
        *channels = sound->channels;
    if (bits != nullptr)
        *bits = sound->bits;
    return kResultOK;
}

// Uses no system lock, only atomic reads. A stream's percentage is fill over capacity: 4096 of
// 8192 frames gives 50.
Result Sound::getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving)
{
    SoundImpl* sound = ResolveSound(this);
    if (sound == nullptr)
        return kResultInvalidHandle;
    const OpenState current = static_cast<OpenState>(sound->openState.load());
    if (state != nullptr)
        *state = current;
    if (percentBuffered != nullptr)
    {
        if (sound->isStream && sound->ring.capacityFrames != 0)
            *percentBuffered = static_cast<unsigned int>((sound->ring.written.load() - sound->ring.read.load()) * 100 / sound->ring.capacityFrames);
        else
            *percentBuffered = current == kOpenStateReady ? 100 : 0;
    }
    if (starving != nullptr)
        *starving = false;
    // A failed open is reported through the state; the call itself succeeds.
    return kResultOK;
}

// Sounds here never have subsounds.
Result Sound::getNumSubSounds(int* numSubSounds)
{
    MIRUX_SOUND_SOUND(sound);
    return CopyOut(numSubSounds, 0);
}

Result Sound::getSubSound(int, Sound** subSound)
{
    MIRUX_SOUND_SOUND(sound);
    if (subSound == nullptr)
        return kResultInvalidParam;
    *subSound = nullptr;
    return kResultSubsounds;
}

// The end is clamped to the last frame: in a 1000-frame sound, 5000 becomes 999. start must then
// be below end, so a loop spans at least two frames.
Result Sound::setLoopPoints(unsigned int loopStart, TimeUnit startUnit, unsigned int loopEnd, TimeUnit endUnit)
{
    MIRUX_SOUND_SOUND(sound);
    if (sound->openState.load() != kOpenStateReady)
        return kResultNotReady;
    uint64_t start = FramesFromUnit(sound, loopStart, startUnit);
    uint64_t end = FramesFromUnit(sound, loopEnd, endUnit);
    // Points past the sound (an encoder's padding counted in) end at its last frame.
    if (sound->lengthFrames != kUnknownLength && sound->lengthFrames > 0)
        end = std::min<uint64_t>(end, sound->lengthFrames - 1);
    if (start >= end)
        return kResultInvalidParam;
    sound->loopStart = static_cast<uint32_t>(start);
    sound->loopEnd = static_cast<uint32_t>(end);
    return kResultOK;
}

Result Sound::getLoopPoints(unsigned int* loopStart, TimeUnit startUnit, unsigned int* loopEnd, TimeUnit endUnit)
{
    MIRUX_SOUND_SOUND(sound);
    if (loopStart != nullptr)
        *loopStart = UnitFromFrames(sound, sound->loopStart, startUnit);
    if (loopEnd != nullptr)
        *loopEnd = UnitFromFrames(sound, sound->loopEnd, endUnit);
    return kResultOK;
}

// Only loop and 2D/3D bits change. Any loop bit clears the old loop bits first, so LoopNormal
// followed by setMode(LoopOff) leaves only LoopOff; other bits are ignored.
Result Sound::setMode(Mode mode)
{
    MIRUX_SOUND_SOUND(sound);
    const Mode changeable = kModeLoopOff | kModeLoopNormal | kModeLoopBidi | kMode2D | kMode3D;
    if ((mode & kModeLoopOff) != 0 || (mode & (kModeLoopNormal | kModeLoopBidi)) != 0)
        sound->mode &= ~(kModeLoopOff | kModeLoopNormal | kModeLoopBidi);
    if ((mode & (kMode2D | kMode3D)) != 0)
        sound->mode &= ~(kMode2D | kMode3D);
    sound->mode |= mode & changeable;
    return kResultOK;
}

Result Sound::getMode(Mode* mode)
{
    MIRUX_SOUND_SOUND(sound);
    return CopyOut(mode, sound->mode);
}

Result Sound::getName(char* name, int nameLength)
{
    MIRUX_SOUND_SOUND(sound);
    if (name == nullptr || nameLength <= 0)
        return kResultInvalidParam;
    // snprintf truncates to nameLength - 1 characters and always terminates.
    std::snprintf(name, static_cast<size_t>(nameLength), "%s", sound->name.c_str());
    return kResultOK;
}

// Read by PCM callbacks on kit threads; no lock.
Result Sound::setUserData(void* userData)
{
    SoundImpl* sound = ResolveSound(this);
    if (sound == nullptr)
        return kResultInvalidHandle;
    sound->userData = userData;
    return kResultOK;
}

Result Sound::getUserData(void** userData)
{
    SoundImpl* sound = ResolveSound(this);
    if (sound == nullptr)
        return kResultInvalidHandle;
    return CopyOut(userData, sound->userData);
}
}

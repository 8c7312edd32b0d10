/*
 * Implements the System object of the sound kit. Each method turns the caller's pointer back into
 * a SystemImpl and works on it under that object's mutex. Settings such as output type, speaker
 * mode, block size and format may only change before init. init opens an output, builds the root
 * unit, the master group and a fixed pool of voices, then starts a stream thread and, for
 * real-time outputs only, a mixer thread. update runs on the main thread: it refreshes 3D voices,
 * asks the rolloff callback, mixes and writes one block itself when no mixer thread runs, and
 * delivers end callbacks. close tears everything down in a fixed order.
 */
#include "Platform/SoundSystem/System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "Platform/SoundSystem/Channel.h"
#include "Platform/SoundSystem/ChannelGroup.h"
#include "Platform/SoundSystem/DSP.h"
#include "Platform/SoundSystem/Reverb.h"
#include "Platform/SoundSystem/Sound.h"
#include "Platform/SoundSystem/SoundMemory.h"
#include "Platform/SoundSystem/SoundSystemImpl.h"

namespace SoundSystem
{
namespace Detail
{
namespace
{
// getVersion reports this value unchanged.
const unsigned int kKitVersion = 0x00010100;

// Gives each device name a Guid that depends only on the name, so one device gets the same Guid on
// every probe. The low 64 bits of the first hash fill data1 (bits 0-31), data2 (bits 32-47) and
// data3 (bits 48-63). The eight bytes of the second hash, lowest first, fill data4.
Guid GuidFromName(const std::string& name)
{
    // Two FNV-1a passes with different bases fill the 16 bytes.
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (unsigned char c : name)
    {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0x100000001b3ull;
    }
    Guid guid;
    guid.data1 = static_cast<uint32_t>(a);
    guid.data2 = static_cast<uint16_t>(a >> 32);
    guid.data3 = static_cast<uint16_t>(a >> 48);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = static_cast<uint8_t>(b >> (8 * i));
    return guid;
}

// True for NaN and both infinities. Every 3D setter below runs this check before it stores any
// value.
bool IsBadFloat(float value)
{
    return !std::isfinite(value);
}

// Sets the atomic quit flag and joins the mixer thread. The stream thread waits on a condition
// variable, so its flag is set under streamLock before the wake; setting it without the lock could
// lose the wakeup and leave the join blocked. close calls this before it takes system->lock.
void StopThreads(SystemImpl* system)
{
    system->quit.store(true);
    if (system->mixerThread.joinable())
        system->mixerThread.join();
    {
        std::lock_guard<std::mutex> guard(system->streamLock);
        system->streamQuit = true;
    }
    system->streamWake.notify_all();
    if (system->streamThread.joinable())
        system->streamThread.join();
}

// Clears quit so that a stop request from StopThreads or setDriver does not carry over to the new
// thread. Non-real-time outputs get no mixer thread; update mixes for them. A std::thread that
// cannot start throws system_error, which becomes kResultThreadStart.
Result StartMixerThread(SystemImpl* system)
{
    system->quit.store(false);
    if (!system->realTime)
        return kResultOK;
    try
    {
        system->mixerThread = std::thread(&MixerThreadMain, system);
    }
    catch (const std::system_error&)
    {
        return kResultThreadStart;
    }
    return kResultOK;
}

// Works in three phases. Under the lock, it collects every live voice that is not retired and has
// ended, and retires it. It then calls the callbacks with the lock released, so they may call back
// into the kit. Last, it retakes the lock and frees a slot only if the voice is still in use with
// the same handle, since a callback may already have freed or replaced it.
void DeliverEnds(SystemImpl* system)
{
    struct Ended
    {
        Channel* channel;
        ChannelCallback callback;
        VoiceImpl* voice;
    };
    std::vector<Ended> ended;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        for (VoiceImpl* voice : system->voices)
            if (voice->inUse && !voice->retired && voice->ended)
            {
                ended.push_back({HandleAs<Channel>(voice->handle), voice->callback, voice});
                RetireVoice(voice);
            }
    }
    for (const Ended& entry : ended)
        if (entry.callback != nullptr)
            entry.callback(entry.channel, kChannelCallbackEnd, nullptr, nullptr);
    std::lock_guard<std::mutex> guard(system->lock);
    for (const Ended& entry : ended)
        if (entry.voice->inUse && entry.voice->handle == HandleOf(entry.channel))
            FreeVoiceSlot(entry.voice);
}
}

// Callers answer kResultInvalidHandle when this gives null.
SystemImpl* ResolveSystem(const System* system)
{
    return static_cast<SystemImpl*>(HandleResolve(HandleOf(system), kHandleSystem));
}

// Must be called with lock held; the condition variable releases it while waiting. The target is
// read once, so blocks started later do not lengthen the wait. Example: blocksStarted 7 and
// blocksFinished 6 waits until finished reaches 7. It returns at once when nothing is mixing, or
// on the mixer thread itself, which could never finish the block it waits for.
void WaitForBlock(SystemImpl* system, std::unique_lock<std::mutex>& lock)
{
    if (!system->mixing || std::this_thread::get_id() == system->mixerThreadId)
        return;
    const uint64_t target = system->blocksStarted;
    system->blockDone.wait(lock, [&] { return system->blocksFinished >= target; });
}

// Fills drivers once per system; later calls return at once, even if the probe found nothing. The
// position of an entry in drivers is its driver id.
void EnsureDrivers(SystemImpl* system)
{
    if (system->driversProbed)
        return;
    system->driversProbed = true;
    const OutputOverride forced = ReadOutputOverride();
    // An override replaces probing with a single entry of its own output type and keeps its path
    // for OpenOutput.
    if (forced.present)
    {
        DriverEntry entry;
        entry.name = forced.name;
        entry.guid = GuidFromName(forced.name);
        entry.output = forced.type;
        system->drivers.push_back(entry);
        system->outputPath = forced.path;
        return;
    }
    for (const std::string& name : ProbeOpenALDevices())
    {
        DriverEntry entry;
        entry.name = name;
        entry.guid = GuidFromName(name);
        entry.output = kOutputOpenAL;
        system->drivers.push_back(entry);
    }
}

// Stereo, raw, matrix stereo and any value not listed all give 2 channels.
int SpeakerChannels(SpeakerMode mode)
{
    switch (mode)
    {
    case kSpeakerModeMono: return 1;
    case kSpeakerModeQuad: return 4;
    case kSpeakerModeSurround: return 5;
    case kSpeakerMode5Point1: return 6;
    case kSpeakerMode7Point1: return 8;
    default: return 2;
    }
}
}

using namespace Detail;

// Creates a system that is not yet initialised; set it up with the setters, then call init. On
// failure *system is left untouched.
Result System_Create(System** system)
{
    if (system == nullptr)
        return kResultInvalidParam;
    SystemImpl* impl = KitNew<SystemImpl>();
    if (impl == nullptr)
        return kResultMemory;
    impl->handle = HandleCreate(kHandleSystem, impl);
    *system = HandleAs<System>(impl->handle);
    return kResultOK;
}

namespace
{
// Answers kResultInvalidHandle for a dead handle. Otherwise it holds system->lock in a unique_lock
// named guard until return. A method using it must unlock guard before calling close or anything
// else that takes the lock.
#define MIRUX_SOUND_SYSTEM(name)                             \
    SystemImpl* name = ResolveSystem(this);                  \
    if (name == nullptr)                                     \
        return kResultInvalidHandle;                         \
    std::unique_lock<std::mutex> guard(name->lock)

// Also refuses with kResultUninitialized before init or after close.
#define MIRUX_SOUND_SYSTEM_RUNNING(name)                     \
    MIRUX_SOUND_SYSTEM(name);                                \
    if (!name->initialized)                                  \
        return kResultUninitialized

// Caller holds system->lock. With auto-detect, an empty driver list gives the silent output;
// otherwise the index is clamped to the last entry, so driver 5 with 2 drivers uses entry 1. An
// explicit output type gets an empty device name.
Result OpenOutput(SystemImpl* system, int driver, Output** output)
{
    OutputType type = system->outputType;
    std::string device;
    const OutputOverride forced = ReadOutputOverride();
    if (type == kOutputAutoDetect)
    {
        if (system->drivers.empty())
            type = kOutputNoSound;
        else
        {
            const DriverEntry& entry = system->drivers[std::min<size_t>(static_cast<size_t>(driver), system->drivers.size() - 1)];
            type = entry.output;
            device = entry.name;
        }
    }
    // Under the non-real-time override the silent fallback stays exact too.
    if (type == kOutputNoSound && forced.present && forced.type == kOutputNoSoundNRT)
        type = kOutputNoSoundNRT;
    const std::string path = !system->outputPath.empty() ? system->outputPath : std::string("mirux-audio.wav");
    Output* created = CreateOutput(type, device, path);
    if (created == nullptr)
        return kResultOutputInit;
    // Rate, channels and block sizes are those frozen at init. A failed start destroys the output;
    // kResultOutputFormat passes through and any other failure becomes kResultOutputInit.
    const Result result = created->Start(system->sampleRate, system->outputChannels, system->blockLength, system->blockCount);
    if (result != kResultOK)
    {
        DestroyOutput(created);
        return result == kResultOutputFormat ? result : kResultOutputInit;
    }
    *output = created;
    return kResultOK;
}
}

// close runs first, so threads stop and every owned object is freed before the handle and the
// memory go. After this the System pointer no longer resolves.
Result System::release()
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    // close takes system->lock itself, so it is called here without the lock.
    close();
    HandleDestroy(system->handle);
    KitDelete(system);
    return kResultOK;
}

// Only the channel count is used; the flags and the extra argument are ignored. The output opens
// first because its real-time answer decides whether a mixer thread runs. Each voice owns a
// voice-role unit that points back to it.
Result System::init(int maxChannels, unsigned int, void*)
{
    MIRUX_SOUND_SYSTEM(system);
    if (system->initialized)
        return kResultInitialized;
    if (maxChannels < 1 || maxChannels > 4095)
        return kResultInvalidParam;
    EnsureDrivers(system);
    // The output channel count comes from the speaker mode alone.
    system->outputChannels = SpeakerChannels(system->speakerMode);
    Output* output = nullptr;
    const Result result = OpenOutput(system, system->driver, &output);
    // Nothing else has been built yet, so returning here leaves the system uninitialised and
    // unchanged.
    if (result != kResultOK)
        return result;
    system->output = output;
    system->realTime = output->IsRealTime();
    system->root = CreateDSPImpl(system, kRoleRoot);
    system->master = CreateGroupImpl(system, "master", true);
    for (int i = 0; i < maxChannels; ++i)
    {
        VoiceImpl* voice = KitNew<VoiceImpl>();
        voice->index = static_cast<uint32_t>(i);
        voice->system = system;
        voice->unit = CreateDSPImpl(system, kRoleVoice);
        voice->unit->voiceOf = voice;
        system->voices.push_back(voice);
    }
    system->clock.store(0);
    system->blocksStarted = system->blocksFinished = 0;
    // One block of blockLength frames for each output channel, for example 1024 frames × 2 = 2048
    // floats, all zero.
    system->outputBlock.assign(static_cast<size_t>(system->blockLength) * system->outputChannels, 0.0f);
    system->streamQuit = false;
    // Set before any thread starts, so close in the failure paths below does the full teardown
    // instead of returning early.
    system->initialized = true;
    try
    {
        system->streamThread = std::thread(&StreamThreadMain, system);
    }
    catch (const std::system_error&)
    {
        // close locks system->lock and joins threads, so guard must be released first.
        guard.unlock();
        close();
        return kResultThreadStart;
    }
    if (StartMixerThread(system) != kResultOK)
    {
        guard.unlock();
        close();
        return kResultThreadStart;
    }
    return kResultOK;
}

// Before init, or when called a second time, it returns kResultOK and does nothing. Threads are
// stopped without the lock; everything after that runs under it.
Result System::close()
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        if (!system->initialized)
            return kResultOK;
    }
    StopThreads(system);
    FreeSoundsReleasedOnStreamThread(system);
    std::lock_guard<std::mutex> guard(system->lock);
    // Voices in use are retired and freed first, then each voice's unit and the voice itself, so
    // no unit is still owned by a live voice.
    for (VoiceImpl* voice : system->voices)
    {
        if (voice->inUse)
        {
            RetireVoice(voice);
            FreeVoiceSlot(voice);
        }
        DestroyDSPImpl(voice->unit);
        FreeDSPImpl(voice->unit);
        KitDelete(voice);
    }
    system->voices.clear();
    for (SoundImpl* sound : system->sounds)
    {
        HandleDestroy(sound->handle);
        FreeSoundData(sound);
        KitDelete(sound);
    }
    system->sounds.clear();
    // The loop ends only because destroying or freeing a unit removes it from dsps. The group loop
    // below relies on the same rule for groups.
    while (!system->dsps.empty())
    {
        DSPImpl* dsp = system->dsps.back();
        DestroyDSPImpl(dsp);
        FreeDSPImpl(dsp);
    }
    while (!system->groups.empty())
    {
        GroupImpl* group = system->groups.back();
        // The fader is saved before DestroyGroupImpl, so it can still be freed after the group is
        // gone.
        DSPImpl* fader = group->fader;
        DestroyGroupImpl(group);
        FreeDSPImpl(fader);
        KitDelete(group);
    }
    system->master = nullptr;
    for (ReverbImpl* reverb : system->reverbs)
    {
        HandleDestroy(reverb->handle);
        KitDelete(reverb);
    }
    system->reverbs.clear();
    DestroyDSPImpl(system->root);
    FreeDSPImpl(system->root);
    system->root = nullptr;
    // Deferred units are only freed here, not destroyed again.
    for (DSPImpl* dsp : system->deferredDSPs)
        FreeDSPImpl(dsp);
    system->deferredDSPs.clear();
    DestroyOutput(system->output);
    system->output = nullptr;
    system->initialized = false;
    return kResultOK;
}

// Must be called regularly from the main thread. The vectors updateRolloffs and updateStreams are
// members that are cleared and reused on every call.
Result System::update()
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    std::vector<SystemImpl::RolloffQuestion>& rolloffs = system->updateRolloffs;
    rolloffs.clear();
    RolloffCallback rolloff = nullptr;
    bool realTime;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        if (!system->initialized)
            return kResultUninitialized;
        realTime = system->realTime;
        rolloff = system->rolloffCallback;
        for (VoiceImpl* voice : system->voices)
            if (voice->inUse && !voice->retired && (voice->mode & kMode3D) != 0)
            {
                // Recomputes the voice's 3D state and returns the distance that is passed to the
                // rolloff callback.
                const float distance = UpdateVoice3D(system, voice);
                if (rolloff != nullptr)
                    rolloffs.push_back({HandleAs<Channel>(voice->handle), distance});
            }
    }
    // The rolloff callback runs here, on the main thread, and its answer is
    // kept per voice for the mixer: the channel it reads cannot be destroyed
    // under it.
    for (const SystemImpl::RolloffQuestion& entry : rolloffs)
    {
        const float factor = rolloff(entry.channel, entry.distance);
        std::lock_guard<std::mutex> guard(system->lock);
        // The voice is looked up again because the callback ran without the lock and the channel
        // may have stopped meanwhile. Answers that are not finite, or not above 0, become 0: NaN
        // or -1 gives 0, while 0.5 stays 0.5.
        if (VoiceImpl* voice = ResolveVoice(entry.channel))
            voice->distanceFactor = std::isfinite(factor) && factor > 0.0f ? factor : 0.0f;
    }
    // Non-real-time outputs have no mixer thread, so each update fills every ready stream, mixes
    // one block and writes it. One update therefore produces exactly one block of output.
    if (!realTime)
    {
        std::vector<SoundImpl*>& streams = system->updateStreams;
        streams.clear();
        {
            std::lock_guard<std::mutex> guard(system->lock);
            for (SoundImpl* sound : system->sounds)
                if (sound->isStream && sound->openState.load() == kOpenStateReady)
                    streams.push_back(sound);
        }
        // FillStream runs without the lock; the list was gathered under it.
        for (SoundImpl* sound : streams)
            FillStream(sound);
        MixBlock(system);
        system->output->Write(system->outputBlock.data(), system->blockLength);
    }
    // Runs after any mixing, so voices that ended in this call's block are reported in the same
    // update.
    DeliverEnds(system);
    return kResultOK;
}

Result System::setOutput(OutputType output)
{
    MIRUX_SOUND_SYSTEM(system);
    if (system->initialized)
        return kResultInitialized;
    // Accepted only before init. kOutputUnknown and values outside the enum are refused: 1 gives
    // kResultInvalidParam, while 6 (OpenAL) is stored.
    if (output < kOutputAutoDetect || output > kOutputOpenAL || output == kOutputUnknown)
        return kResultInvalidParam;
    system->outputType = output;
    return kResultOK;
}

Result System::getOutput(OutputType* output)
{
    MIRUX_SOUND_SYSTEM(system);
    return CopyOut(output, system->outputType);
}

Result System::getNumDrivers(int* numDrivers)
{
    MIRUX_SOUND_SYSTEM(system);
    if (numDrivers == nullptr)
        return kResultInvalidParam;
    // The first call probes devices.
    EnsureDrivers(system);
    *numDrivers = static_cast<int>(system->drivers.size());
    return kResultOK;
}

Result System::getDriverInfo(int id, char* name, int nameLength, Guid* guid)
{
    MIRUX_SOUND_SYSTEM(system);
    EnsureDrivers(system);
    if (id < 0 || id >= static_cast<int>(system->drivers.size()))
        return kResultInvalidParam;
    // snprintf truncates and always terminates: "Speakers" with nameLength 4 gives "Spe".
    if (name != nullptr && nameLength > 0)
        std::snprintf(name, static_cast<size_t>(nameLength), "%s", system->drivers[id].name.c_str());
    if (guid != nullptr)
        *guid = system->drivers[id].guid;
    return kResultOK;
}

Result System::getDriverCaps(int id, unsigned int* caps, int* controlPanelOutputRate, SpeakerMode* controlPanelSpeakerMode)
{
    MIRUX_SOUND_SYSTEM(system);
    EnsureDrivers(system);
    // With no device the silent output answers for driver 0.
    if (id < 0 || (id >= static_cast<int>(system->drivers.size()) && id != 0))
        return kResultInvalidParam;
    // The capabilities, rate and speaker mode are the same fixed answer for every driver; the
    // device is not asked. Driver 0 is accepted even when the list is empty.
    if (caps != nullptr)
        *caps = kCapsOutputMultichannel | kCapsOutputFormatPCM16 | kCapsOutputFormatPCMFloat;
    if (controlPanelOutputRate != nullptr)
        *controlPanelOutputRate = 48000;
    if (controlPanelSpeakerMode != nullptr)
        *controlPanelSpeakerMode = kSpeakerModeStereo;
    return kResultOK;
}

Result System::setDriver(int driver)
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    std::unique_lock<std::mutex> guard(system->lock);
    EnsureDrivers(system);
    // Uses the same range rule as getDriverCaps: ids must index drivers, except 0, which is always
    // allowed.
    if (driver < 0 || (driver >= static_cast<int>(system->drivers.size()) && driver != 0))
        return kResultInvalidParam;
    // Before init, or for the current driver, the index is only recorded and used by the next
    // init.
    if (!system->initialized || driver == system->driver)
    {
        system->driver = driver;
        return kResultOK;
    }
    // A running system moves to the new device; on failure it keeps the old one.
    guard.unlock();
    // Only the mixer thread is stopped across the swap, and it is joined without the lock held;
    // the stream thread keeps running.
    system->quit.store(true);
    if (system->mixerThread.joinable())
        system->mixerThread.join();
    guard.lock();
    Output* replacement = nullptr;
    Result result = OpenOutput(system, driver, &replacement);
    if (result == kResultOK)
    {
        DestroyOutput(system->output);
        system->output = replacement;
        // realTime is updated first so that StartMixerThread below starts a mixer thread only when
        // the new output needs one.
        system->realTime = replacement->IsRealTime();
        system->driver = driver;
    }
    else
    {
        // Every open failure is reported as kResultOutputInit, and the old output stays in place.
        result = kResultOutputInit;
    }
    StartMixerThread(system);
    return result;
}

Result System::getDriver(int* driver)
{
    MIRUX_SOUND_SYSTEM(system);
    return CopyOut(driver, system->driver);
}

Result System::setSpeakerMode(SpeakerMode mode)
{
    MIRUX_SOUND_SYSTEM(system);
    if (system->initialized)
        return kResultInitialized;
    // Accepted only before init; the valid range runs from raw through matrix stereo.
    if (mode < kSpeakerModeRaw || mode >= kSpeakerModeMax)
        return kResultInvalidSpeakerMode;
    system->speakerMode = mode;
    return kResultOK;
}

Result System::getSpeakerMode(SpeakerMode* mode)
{
    MIRUX_SOUND_SYSTEM(system);
    return CopyOut(mode, system->speakerMode);
}

Result System::setDSPBufferSize(unsigned int bufferLength, int numBuffers)
{
    MIRUX_SOUND_SYSTEM(system);
    if (system->initialized)
        return kResultInitialized;
    // Sets frames per block (16-16384) and the block count (2-16). Accepted only before init,
    // because init sizes outputBlock and the output from them.
    if (bufferLength < 16 || bufferLength > 16384 || numBuffers < 2 || numBuffers > 16)
        return kResultInvalidParam;
    system->blockLength = bufferLength;
    system->blockCount = numBuffers;
    return kResultOK;
}

Result System::getDSPBufferSize(unsigned int* bufferLength, int* numBuffers)
{
    MIRUX_SOUND_SYSTEM(system);
    if (bufferLength != nullptr)
        *bufferLength = system->blockLength;
    if (numBuffers != nullptr)
        *numBuffers = system->blockCount;
    return kResultOK;
}

Result System::setSoftwareFormat(int sampleRate, SoundFormat format, int numOutputChannels, int maxInputChannels, ResampleMethod resampleMethod)
{
    MIRUX_SOUND_SYSTEM(system);
    if (system->initialized)
        return kResultInitialized;
    // Accepted only before init; the sample rate must lie between 8000 and 192000 Hz.
    // numOutputChannels is range-checked but not stored.
    if (sampleRate < 8000 || sampleRate > 192000 || maxInputChannels < 1 || maxInputChannels > kMaxSoundChannels)
        return kResultInvalidParam;
    if (numOutputChannels < 0 || numOutputChannels > kMaxOutputChannels)
        return kResultInvalidParam;
    system->sampleRate = sampleRate;
    system->softwareFormat = format;
    system->maxInputChannels = maxInputChannels;
    system->resampler = resampleMethod;
    return kResultOK;
}

Result System::getSoftwareFormat(int* sampleRate, SoundFormat* format, int* numOutputChannels, int* maxInputChannels, ResampleMethod* resampleMethod, int* bits)
{
    MIRUX_SOUND_SYSTEM(system);
    if (sampleRate != nullptr)
        *sampleRate = system->sampleRate;
    if (format != nullptr)
        *format = system->softwareFormat;
    if (numOutputChannels != nullptr)
        *numOutputChannels = system->initialized ? system->outputChannels : SpeakerChannels(system->speakerMode);
    if (maxInputChannels != nullptr)
        *maxInputChannels = system->maxInputChannels;
    if (resampleMethod != nullptr)
        *resampleMethod = system->resampler;
    if (bits != nullptr)
        *bits = 32;
    return kResultOK;
}

Result System::setSoftwareChannels(int numSoftwareChannels)
{
    MIRUX_SOUND_SYSTEM(system);
    // Range-checked and stored at any time.
    if (numSoftwareChannels < 0 || numSoftwareChannels > 4095)
        return kResultInvalidParam;
    system->softwareChannels = numSoftwareChannels;
    return kResultOK;
}

Result System::getSoftwareChannels(int* numSoftwareChannels)
{
    MIRUX_SOUND_SYSTEM(system);
    return CopyOut(numSoftwareChannels, system->softwareChannels);
}

Result System::setStreamBufferSize(unsigned int fileBufferSize, TimeUnit unit)
{
    MIRUX_SOUND_SYSTEM(system);
    // The size must be non-zero and the unit one of the four time units.
    if (fileBufferSize == 0 || (unit != kTimeUnitMS && unit != kTimeUnitPCM && unit != kTimeUnitPCMBytes && unit != kTimeUnitRawBytes))
        return kResultInvalidParam;
    system->streamBufferSize = fileBufferSize;
    system->streamBufferUnit = unit;
    return kResultOK;
}

Result System::getStreamBufferSize(unsigned int* fileBufferSize, TimeUnit* unit)
{
    MIRUX_SOUND_SYSTEM(system);
    if (fileBufferSize != nullptr)
        *fileBufferSize = system->streamBufferSize;
    if (unit != nullptr)
        *unit = system->streamBufferUnit;
    return kResultOK;
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek, FileAsyncReadCallback asyncRead, FileAsyncCancelCallback, int)
{
    MIRUX_SOUND_SYSTEM(system);
    // Only synchronous file callbacks are accepted. open and read must be given together or both
    // left null. The cancel callback and the last argument are ignored. Sounds copy these
    // callbacks when they are created, so existing sounds keep the callbacks they had.
    if (asyncRead != nullptr)
        return kResultUnsupported;
    if ((open == nullptr) != (read == nullptr))
        return kResultInvalidParam;
    system->fileCallbacks.open = open;
    system->fileCallbacks.close = close;
    system->fileCallbacks.read = read;
    system->fileCallbacks.seek = seek;
    return kResultOK;
}

Result System::setCallback(SystemCallback callback)
{
    MIRUX_SOUND_SYSTEM(system);
    system->systemCallback = callback;
    return kResultOK;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    MIRUX_SOUND_SYSTEM(system);
    system->rolloffCallback = callback;
    return kResultOK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    MIRUX_SOUND_SYSTEM(system);
    // Non-finite values give kResultInvalidFloat before any range check. distanceFactor must be
    // above 0; the other two must be 0 or more.
    if (IsBadFloat(dopplerScale) || IsBadFloat(distanceFactor) || IsBadFloat(rolloffScale))
        return kResultInvalidFloat;
    if (distanceFactor <= 0.0f || dopplerScale < 0.0f || rolloffScale < 0.0f)
        return kResultInvalidParam;
    system->dopplerScale = dopplerScale;
    system->distanceFactor = distanceFactor;
    system->rolloffScale = rolloffScale;
    return kResultOK;
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    MIRUX_SOUND_SYSTEM(system);
    if (dopplerScale != nullptr)
        *dopplerScale = system->dopplerScale;
    if (distanceFactor != nullptr)
        *distanceFactor = system->distanceFactor;
    if (rolloffScale != nullptr)
        *rolloffScale = system->rolloffScale;
    return kResultOK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward, const Vector* up)
{
    MIRUX_SOUND_SYSTEM(system);
    if (listener != 0)
        return kResultInvalidParam;
    // There is only listener 0. Every given vector is checked before any is stored, so one bad
    // vector leaves all of them unchanged; a null vector keeps its old value.
    const Vector* vectors[4] = {position, velocity, forward, up};
    for (const Vector* vector : vectors)
        if (vector != nullptr && (IsBadFloat(vector->x) || IsBadFloat(vector->y) || IsBadFloat(vector->z)))
            return kResultInvalidFloat;
    if (position != nullptr)
        system->listener.position = *position;
    if (velocity != nullptr)
        system->listener.velocity = *velocity;
    if (forward != nullptr)
        system->listener.forward = *forward;
    if (up != nullptr)
        system->listener.up = *up;
    return kResultOK;
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up)
{
    MIRUX_SOUND_SYSTEM(system);
    if (listener != 0)
        return kResultInvalidParam;
    if (position != nullptr)
        *position = system->listener.position;
    if (velocity != nullptr)
        *velocity = system->listener.velocity;
    if (forward != nullptr)
        *forward = system->listener.forward;
    if (up != nullptr)
        *up = system->listener.up;
    return kResultOK;
}

Result System::getVersion(unsigned int* version)
{
    MIRUX_SOUND_SYSTEM(system);
    return CopyOut(version, kKitVersion);
}

Result System::createSound(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound)
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    if (sound == nullptr)
        return kResultInvalidParam;
    *sound = nullptr;
    // exInfo->size must equal 216 exactly.
    if (exInfo != nullptr && exInfo->size != static_cast<int>(sizeof(CreateSoundExInfo)))
        return kResultInvalidParam;
    const bool user = (mode & kModeOpenUser) != 0;
    // User sounds need exInfo for their length and PCM callbacks; every other sound needs a name
    // or data.
    if ((nameOrData == nullptr && !user) || (user && exInfo == nullptr))
        return kResultInvalidParam;
    if ((mode & kModeOpenMemory) != 0 && (exInfo == nullptr || exInfo->length == 0))
        return kResultInvalidParam;
    SoundImpl* impl = KitNew<SoundImpl>();
    if (impl == nullptr)
        return kResultMemory;
    impl->system = system;
    impl->mode = mode;
    // A sound with neither 2D nor 3D set becomes 2D, and one with no loop bit becomes loop-off.
    if ((impl->mode & (kMode2D | kMode3D)) == 0)
        impl->mode |= kMode2D;
    if ((impl->mode & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi)) == 0)
        impl->mode |= kModeLoopOff;
    impl->isStream = (mode & kModeCreateStream) != 0;
    if (exInfo != nullptr)
    {
        impl->createInfo = *exInfo;
        impl->hasCreateInfo = true;
        impl->pcmRead = exInfo->pcmReadCallback;
        impl->pcmSetPosition = exInfo->pcmSetPositionCallback;
        impl->nonBlock = exInfo->nonBlockCallback;
        impl->userData = exInfo->userData;
    }
    // Memory sounds copy exInfo->length bytes, so the caller's buffer does not need to outlive
    // this call.
    if ((mode & kModeOpenMemory) != 0)
        impl->memoryCopy.assign(reinterpret_cast<const uint8_t*>(nameOrData), reinterpret_cast<const uint8_t*>(nameOrData) + exInfo->length);
    else if (nameOrData != nullptr && !user)
        impl->name = nameOrData;
    if (exInfo != nullptr && exInfo->userOpen != nullptr)
    {
        impl->fileCallbacks.open = exInfo->userOpen;
        impl->fileCallbacks.close = exInfo->userClose;
        impl->fileCallbacks.read = exInfo->userRead;
        impl->fileCallbacks.seek = exInfo->userSeek;
        impl->userFileName = nameOrData;
    }
    else
    {
        std::lock_guard<std::mutex> guard(system->lock);
        impl->fileCallbacks = system->fileCallbacks;
    }
    impl->handle = HandleCreate(kHandleSound, impl);
    // Non-blocking sounds are registered in the Loading state, queued for the stream thread and
    // returned at once. playSound refuses them until they reach Ready.
    if ((mode & kModeNonBlocking) != 0)
    {
        impl->openState.store(kOpenStateLoading);
        {
            std::lock_guard<std::mutex> guard(system->lock);
            if (!system->initialized)
            {
                // Nothing else refers to the sound yet, so it is undone here.
                HandleDestroy(impl->handle);
                KitDelete(impl);
                return kResultUninitialized;
            }
            system->sounds.push_back(impl);
        }
        // Once queued, the sound may be opened, and even released by its own
        // callback, before this call returns.
        *sound = HandleAs<Sound>(impl->handle);
        {
            std::lock_guard<std::mutex> guard(system->streamLock);
            system->pendingOpens.push_back(impl);
        }
        system->streamWake.notify_all();
        return kResultOK;
    }
    // A blocking open runs on the calling thread without the lock. Only a sound that opened is
    // registered; a failure frees everything it built.
    const Result result = OpenSound(impl);
    if (result != kResultOK)
    {
        HandleDestroy(impl->handle);
        FreeSoundData(impl);
        KitDelete(impl);
        return result;
    }
    impl->openState.store(kOpenStateReady);
    std::lock_guard<std::mutex> guard(system->lock);
    system->sounds.push_back(impl);
    *sound = HandleAs<Sound>(impl->handle);
    return kResultOK;
}

Result System::createStream(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound)
{
    // The same as createSound with the stream bit added.
    return createSound(nameOrData, mode | kModeCreateStream, exInfo, sound);
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    // Parameter descriptions are required whenever numParameters is positive.
    if (description == nullptr || dsp == nullptr || description->numParameters < 0 || (description->numParameters > 0 && description->parameterDescs == nullptr))
        return kResultInvalidParam;
    *dsp = nullptr;
    DSPImpl* impl;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        impl = CreateDSPImpl(system, kRoleEffect);
        if (impl == nullptr)
            return kResultMemory;
        impl->description = *description;
        // A name with no terminator loses its last character: a full 32-byte name keeps 31.
        impl->description.name[sizeof(impl->description.name) - 1] = '\0';
        impl->userData = description->userData;
        for (int i = 0; i < description->numParameters; ++i)
            impl->parameters.push_back(description->parameterDescs[i].defaultValue);
        system->dsps.push_back(impl);
    }
    // The create callback runs without the lock. If it fails, the unit is destroyed and the
    // callback's own result is returned.
    if (description->create != nullptr)
    {
        const Result result = description->create(&impl->state);
        if (result != kResultOK)
        {
            std::lock_guard<std::mutex> guard(system->lock);
            DestroyDSPImpl(impl);
            FreeDSPImpl(impl);
            return result;
        }
    }
    *dsp = HandleAs<DSP>(impl->handle);
    return kResultOK;
}

Result System::createDSPByType(DSPType type, DSP** dsp)
{
    MIRUX_SOUND_SYSTEM(system);
    if (dsp == nullptr)
        return kResultInvalidParam;
    *dsp = nullptr;
    std::vector<float> parameters;
    switch (type)
    {
    case kDSPTypeMixer: break;
    // The low-pass starts at a cutoff of 5000 Hz and a resonance of 1; the mixer has no
    // parameters.
    case kDSPTypeLowPass: parameters = {5000.0f, 1.0f}; break;
    default: return kResultUnsupported;
    }
    DSPImpl* impl = CreateDSPImpl(system, kRoleEffect);
    if (impl == nullptr)
        return kResultMemory;
    impl->builtinType = type;
    impl->parameters = parameters;
    system->dsps.push_back(impl);
    *dsp = HandleAs<DSP>(impl->handle);
    return kResultOK;
}

Result System::createChannelGroup(const char* name, ChannelGroup** channelGroup)
{
    MIRUX_SOUND_SYSTEM_RUNNING(system);
    if (channelGroup == nullptr)
        return kResultInvalidParam;
    // Requires a running system, because groups hang under the master group that init builds.
    GroupImpl* group = CreateGroupImpl(system, name, false);
    if (group == nullptr)
        return kResultMemory;
    *channelGroup = HandleAs<ChannelGroup>(group->handle);
    return kResultOK;
}

Result System::createReverb(Reverb** reverb)
{
    MIRUX_SOUND_SYSTEM_RUNNING(system);
    if (reverb == nullptr)
        return kResultInvalidParam;
    ReverbImpl* impl = KitNew<ReverbImpl>();
    if (impl == nullptr)
        return kResultMemory;
    impl->system = system;
    impl->handle = HandleCreate(kHandleReverb, impl);
    system->reverbs.push_back(impl);
    *reverb = HandleAs<Reverb>(impl->handle);
    return kResultOK;
}

Result System::getMasterChannelGroup(ChannelGroup** channelGroup)
{
    MIRUX_SOUND_SYSTEM_RUNNING(system);
    // The master group exists only between init and close, hence the running check.
    return CopyOut(channelGroup, HandleAs<ChannelGroup>(system->master->handle));
}

Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel** channel)
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    if (channel == nullptr)
        return kResultInvalidParam;
    // With kChannelReuse, *channel on entry names a channel to stop; the new voice then takes any
    // free slot.
    Channel* reused = channelIndex == kChannelReuse ? *channel : nullptr;
    *channel = nullptr;
    SoundImpl* impl = static_cast<SoundImpl*>(HandleResolve(HandleOf(sound), kHandleSound));
    if (impl == nullptr)
        return kResultInvalidHandle;
    // Non-blocking sounds that are still loading, or that failed, give kResultNotReady.
    if (impl->openState.load() != kOpenStateReady)
        return kResultNotReady;
    if (reused != nullptr)
        reused->stop();
    Channel* previousStreamVoice = nullptr;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        if (!system->initialized)
            return kResultUninitialized;
        // A stream has one decoder: a second play restarts it.
        if (impl->isStream && impl->streamVoice != nullptr)
            previousStreamVoice = HandleAs<Channel>(impl->streamVoice->handle);
    }
    // A stream has one decoder, so its current voice is stopped first. The stop runs without the
    // lock because Channel::stop may deliver the end callback.
    if (previousStreamVoice != nullptr)
        previousStreamVoice->stop();
    std::lock_guard<std::mutex> guard(system->lock);
    if (impl->isStream)
    {
        // The stream is rewound to position 0 and the stream thread is woken to refill it.
        ResetStream(impl, 0);
        system->streamWake.notify_all();
    }
    return StartVoice(system, channelIndex == kChannelReuse ? kChannelFree : channelIndex, impl, nullptr, paused, channel);
}

Result System::playDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel)
{
    MIRUX_SOUND_SYSTEM_RUNNING(system);
    if (channel == nullptr)
        return kResultInvalidParam;
    *channel = nullptr;
    DSPImpl* impl = static_cast<DSPImpl*>(HandleResolve(HandleOf(dsp), kHandleDSP));
    if (impl == nullptr)
        return kResultInvalidHandle;
    // Only effect-role units with no outputs can be played, so a unit already connected or playing
    // gives kResultDSPInUse. A negative index takes any free slot.
    if (impl->role != kRoleEffect || !impl->outputs.empty())
        return kResultDSPInUse;
    return StartVoice(system, channelIndex < 0 ? kChannelFree : channelIndex, nullptr, impl, paused, channel);
}

Result System::getChannelsPlaying(int* channels)
{
    MIRUX_SOUND_SYSTEM(system);
    if (channels == nullptr)
        return kResultInvalidParam;
    // Counts voices in use that are neither retired nor ended, so ended voices still waiting for
    // update are not counted.
    int count = 0;
    for (VoiceImpl* voice : system->voices)
        if (voice->inUse && !voice->retired && !voice->ended)
            ++count;
    *channels = count;
    return kResultOK;
}

Result System::getDSPClock(unsigned int* high, unsigned int* low)
{
    SystemImpl* system = ResolveSystem(this);
    if (system == nullptr)
        return kResultInvalidHandle;
    if (high == nullptr || low == nullptr)
        return kResultInvalidParam;
    // The atomic clock is read without the lock and split into halves: a clock of 0x100000005
    // gives high 1 and low 5.
    const uint64_t clock = system->clock.load();
    *high = static_cast<unsigned int>(clock >> 32);
    *low = static_cast<unsigned int>(clock);
    return kResultOK;
}

Result System::setUserData(void* userData)
{
    MIRUX_SOUND_SYSTEM(system);
    system->userData = userData;
    return kResultOK;
}

Result System::getUserData(void** userData)
{
    MIRUX_SOUND_SYSTEM(system);
    return CopyOut(userData, system->userData);
}
}

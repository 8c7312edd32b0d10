// The records behind the kit's handles, shared by the object files and the
// mixer. Nothing outside Platform/SoundSystem includes this.
//
// Locking: every record of one system is guarded by SystemImpl::lock, taken
// by the public calls. The mixer takes it only to copy what a block needs
// (MixPlan) and to write the block's results back; effect callbacks, PCM
// callbacks and decoders run without it. Records a running block may still
// read are freed only after that block (WaitForBlock).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Platform/SoundSystem/SoundDecoder.h"
#include "Platform/SoundSystem/SoundHandles.h"
#include "Platform/SoundSystem/SoundOutput.h"
#include "Platform/SoundSystem/SoundTypes.h"

namespace SoundSystem
{
namespace Detail
{
struct SystemImpl;
struct SoundImpl;
struct VoiceImpl;
struct GroupImpl;
struct DSPImpl;

const int kMaxOutputChannels = 8;

struct ConnectionImpl
{
    uintptr_t handle = 0;
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
    void* userData = nullptr;
};

enum DSPRole
{
    kRoleEffect,
    kRoleFader,
    kRoleVoice,
    kRoleRoot,
};

struct DSPImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    DSPRole role = kRoleEffect;
    DSPDescription description = {};
    DSPType builtinType = kDSPTypeUnknown;
    DSPState state = {};
    void* userData = nullptr;
    std::vector<ConnectionImpl*> inputs;
    std::vector<ConnectionImpl*> outputs;
    bool bypass = false;
    bool active = true;
    // Released from inside a block on the mixer thread: skipped for the rest of it.
    bool released = false;
    // The group or voice whose chain the unit was added to.
    GroupImpl* chainGroup = nullptr;
    VoiceImpl* chainVoice = nullptr;
    // Faders and voice units.
    GroupImpl* faderOf = nullptr;
    VoiceImpl* voiceOf = nullptr;
    std::vector<float> parameters;
    // Built-in unit state, touched by the mixer only.
    float filterState[kMaxOutputChannels][4] = {};
    // Mix-time scratch (mixer only).
    float* buffer = nullptr;
    uint32_t bufferFrames = 0;
    int width = 0;
    uint64_t planStamp = 0;
    int planIndex = -1;
};

struct GroupImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    std::string name;
    GroupImpl* parent = nullptr;
    std::vector<GroupImpl*> children;
    std::vector<VoiceImpl*> voices;
    // The two lists' sizes, kept by the writers (who hold the lock) so the
    // count queries, asked of every group each frame, need no lock.
    std::atomic<int> childCount{0};
    std::atomic<int> voiceCount{0};
    // Voices here and in every group below, kept the same way, so an idle
    // check of a whole tree is one load instead of a walk.
    std::atomic<int> treeVoiceCount{0};
    DSPImpl* fader = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    // Set by mixers on every group each frame while they move; a single
    // value the mixer thread may read a block late, so it takes no lock.
    std::atomic<float> audibilityFactor{1.0f};
    bool mute = false;
    bool paused = false;
    void* userData = nullptr;
    bool isMaster = false;
};

struct VoiceImpl
{
    uintptr_t handle = 0;
    uint32_t index = 0;
    uint32_t generation = 0;
    SystemImpl* system = nullptr;
    SoundImpl* sound = nullptr;
    DSPImpl* playDSP = nullptr;
    DSPImpl* unit = nullptr;
    GroupImpl* group = nullptr;
    // Settings.
    Mode mode = 0;
    float volume = 1.0f;
    float frequency = 48000.0f;
    float pan = 0.0f;
    bool mute = false;
    bool paused = false;
    int priority = 128;
    Vector position3D = {0, 0, 0};
    Vector velocity3D = {0, 0, 0};
    Vector coneOrientation = {0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    ReverbChannelProperties reverb = {0, 0, 0, nullptr};
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    uint64_t delay[kDelayTypeCount] = {};
    bool hasDelay[kDelayTypeCount] = {};
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    // Playback position in source frames, 32.32 fixed point.
    uint64_t position = 0;
    // Bumped by setPosition, so a block that ran meanwhile does not overwrite it.
    uint32_t positionSerial = 0;
    bool inUse = false;
    // Out of the mix, its end callback not yet delivered.
    bool retired = false;
    // Written by System::update on the main thread.
    float distanceFactor = 1.0f;
    float gains3D[kMaxOutputChannels] = {};
    // Results of the last block.
    bool ended = false;
    bool isVirtual = false;
    float audibility = 0.0f;
    // Stream voices: the source position the ring's next frame belongs to.
    uint64_t streamFramesConsumed = 0;
};

struct StreamRing
{
    float* data = nullptr;
    uint32_t capacityFrames = 0;
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};
    // Set by the filler once the decoder ended without looping.
    std::atomic<bool> finished{false};
};

struct SoundImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    std::string name;
    // With file callbacks of the creation data's own, the name as the caller
    // gave it: such callers pass a handle of theirs in its place.
    const char* userFileName = nullptr;
    Mode mode = 0;
    SoundType type = kSoundTypeUnknown;
    SoundFormat format = kSoundFormatPCMFloat;
    int bits = 32;
    int channels = 0;
    float defaultFrequency = 48000.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    uint64_t lengthFrames = 0;
    uint64_t lengthBytes = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    void* userData = nullptr;
    std::atomic<int> openState{kOpenStateLoading};
    // Samples: the whole sound.
    float* pcm = nullptr;
    // Streams.
    bool isStream = false;
    SoundSource source;
    SoundDecoder* decoder = nullptr;
    StreamRing ring;
    // Decoder position of the filler, in source frames.
    uint64_t decodePosition = 0;
    std::atomic<bool> streamLoop{false};
    std::atomic<bool> seekPending{false};
    std::atomic<uint64_t> seekTarget{0};
    std::atomic<bool> streamBusy{false};
    std::atomic<bool> releasing{false};
    VoiceImpl* streamVoice = nullptr;
    // Open-user sounds.
    SoundPCMReadCallback pcmRead = nullptr;
    SoundPCMSetPositionCallback pcmSetPosition = nullptr;
    SoundNonBlockCallback nonBlock = nullptr;
    std::vector<uint8_t> userScratch;
    // Copied creation data for a non-blocking open.
    CreateSoundExInfo createInfo = {};
    bool hasCreateInfo = false;
    FileCallbacks fileCallbacks;
    std::vector<uint8_t> memoryCopy;
};

struct ReverbImpl
{
    uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    bool active = true;
    ReverbProperties properties = {};
    Vector position = {0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 10.0f;
};

struct ListenerState
{
    Vector position = {0, 0, 0};
    Vector velocity = {0, 0, 0};
    Vector forward = {0, 0, 1};
    Vector up = {0, 1, 0};
};

struct DriverEntry
{
    std::string name;
    Guid guid = {};
    OutputType output = kOutputOpenAL;
};

struct SystemImpl
{
    uintptr_t handle = 0;
    std::mutex lock;
    std::condition_variable blockDone;
    void* userData = nullptr;

    // Configuration (before init).
    OutputType outputType = kOutputAutoDetect;
    int driver = 0;
    SpeakerMode speakerMode = kSpeakerModeStereo;
    uint32_t blockLength = 1024;
    int blockCount = 4;
    int sampleRate = 48000;
    SoundFormat softwareFormat = kSoundFormatPCMFloat;
    int maxInputChannels = 8;
    ResampleMethod resampler = kResampleLinear;
    int softwareChannels = 64;
    unsigned int streamBufferSize = 16384;
    TimeUnit streamBufferUnit = kTimeUnitRawBytes;
    FileCallbacks fileCallbacks;
    SystemCallback systemCallback = nullptr;
    RolloffCallback rolloffCallback = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    ListenerState listener;
    std::vector<DriverEntry> drivers;
    bool driversProbed = false;
    std::string outputPath;

    // Running.
    bool initialized = false;
    int outputChannels = 2;
    Output* output = nullptr;
    bool realTime = false;
    GroupImpl* master = nullptr;
    DSPImpl* root = nullptr;
    std::vector<GroupImpl*> groups;
    std::vector<DSPImpl*> dsps;
    std::vector<SoundImpl*> sounds;
    std::vector<VoiceImpl*> voices;
    std::vector<ReverbImpl*> reverbs;
    std::atomic<uint64_t> clock{0};
    // Blocks started and finished by the mixer.
    uint64_t blocksStarted = 0;
    uint64_t blocksFinished = 0;
    bool mixing = false;
    std::thread::id mixerThreadId;
    std::thread mixerThread;
    std::atomic<bool> quit{false};
    std::vector<float> outputBlock;
    // Objects released while a block ran on the releasing thread itself.
    std::vector<DSPImpl*> deferredDSPs;
    // update()'s lists of the frame (the 3-D voices' rolloff questions, the
    // streams a non-real-time block fills), kept so a frame allocates nothing.
    // Main thread only, like update().
    struct RolloffQuestion
    {
        Channel* channel;
        float distance;
    };
    std::vector<RolloffQuestion> updateRolloffs;
    std::vector<SoundImpl*> updateStreams;

    // Stream and loader thread.
    std::thread streamThread;
    std::mutex streamLock;
    std::condition_variable streamWake;
    std::condition_variable streamIdle;
    std::vector<SoundImpl*> pendingOpens;
    SoundImpl* openingSound = nullptr;
    // Sounds released from their own callbacks, freed by the stream thread.
    std::vector<SoundImpl*> releasedOnStreamThread;
    bool streamQuit = false;
};

// The getters' answer: kResultInvalidParam without somewhere to write.
template <typename T>
Result CopyOut(T* out, const typename std::common_type<T>::type& value)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = value;
    return kResultOK;
}

// --- System helpers (System.cpp) ---
SystemImpl* ResolveSystem(const System* system);
// Waits until no block that started before the call still runs (no-op on
// the mixer thread and for non-real-time outputs).
void WaitForBlock(SystemImpl* system, std::unique_lock<std::mutex>& lock);
void EnsureDrivers(SystemImpl* system);
int SpeakerChannels(SpeakerMode mode);

// --- DSP graph (DSP.cpp) ---
DSPImpl* CreateDSPImpl(SystemImpl* system, DSPRole role);
Result Connect(DSPImpl* output, DSPImpl* input, float mix, ConnectionImpl** connection);
void Disconnect(ConnectionImpl* connection);
void DisconnectAll(DSPImpl* dsp, bool inputs, bool outputs);
// Puts `dsp` between `below` and everything `below` fed.
void InsertAbove(DSPImpl* below, DSPImpl* dsp);
// Takes `dsp` out of its chain, joining its inputs to its outputs.
void RemoveFromChain(DSPImpl* dsp);
bool WouldLoop(DSPImpl* output, DSPImpl* input);
DSPImpl* ChainHead(DSPImpl* bottom, GroupImpl* group, VoiceImpl* voice);
// addDSP of a group (bottom is its fader) or a voice (bottom is its unit):
// puts a free effect unit of the same system at the head of the chain.
Result AddToChain(DSPImpl* bottom, GroupImpl* group, VoiceImpl* voice, DSP* dsp, DSPConnection** connection);
// Takes the units added above bottom out of the graph; they stay alive for
// their owners, who release them.
void DetachChain(DSPImpl* bottom, GroupImpl* group, VoiceImpl* voice);
void DestroyDSPImpl(DSPImpl* dsp);
// Frees what a block may still read; lock held, block finished.
void FreeDSPImpl(DSPImpl* dsp);

// --- Groups (ChannelGroup.cpp) ---
GroupImpl* CreateGroupImpl(SystemImpl* system, const char* name, bool master);
void AttachGroup(GroupImpl* parent, GroupImpl* child);
// Publishes the group's list sizes after a change; the caller holds the lock.
void SyncGroupCounts(GroupImpl* group);
// Adds `delta` voices to the tree counts of `group` and every group above it;
// the caller holds the lock.
void AddTreeVoices(GroupImpl* group, int delta);
void DestroyGroupImpl(GroupImpl* group);

// --- Voices (Channel.cpp) ---
// The voice's end: removes it from its group and graph, invalidates its
// handle; the caller delivers the end callback after unlocking.
void RetireVoice(VoiceImpl* voice);
void AttachVoiceToGroup(VoiceImpl* voice, GroupImpl* group);
Result StartVoice(SystemImpl* system, int channelIndex, SoundImpl* sound, DSPImpl* playDSP, bool paused, Channel** channel);
VoiceImpl* ResolveVoice(const Channel* channel);
// Listener panning and, without a rolloff callback, the kit's own distance
// factor; returns the distance to the listener.
float UpdateVoice3D(SystemImpl* system, VoiceImpl* voice);
void FreeVoiceSlot(VoiceImpl* voice);

// --- Sounds (Sound.cpp) ---
Result OpenSound(SoundImpl* sound);
void FreeSoundData(SoundImpl* sound);
// Stream filling: tops the ring up; returns whether it wrote anything.
bool FillStream(SoundImpl* sound);
void ResetStream(SoundImpl* sound, uint64_t frame);
void StreamThreadMain(SystemImpl* system);
void FreeSoundsReleasedOnStreamThread(SystemImpl* system);

// --- Mixing (Mixer.cpp) ---
// Mixes one block into system->outputBlock and advances the clock.
void MixBlock(SystemImpl* system);
void MixerThreadMain(SystemImpl* system);
}
}

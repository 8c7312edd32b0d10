// Values, records and callback types shared by every object of the sound
// kit (SoundSystem.h). Numbers the engine's audio code relies on (result
// codes, mode bits, sound types, the no-sound output, delay types) are fixed;
// the rest are the kit's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SoundSystem
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

// Every kit call answers one of these; 0 is success. ResultString gives the
// text of each (codes 0-95; anything else is "Unknown error.").
enum Result
{
    kResultOK = 0,
    kResultUninitialized = 1,
    kResultInitialized = 2,
    kResultThreadStart = 3,
    kResultBadCommand = 4,
    kResultDSPConnection = 5,
    kResultDSPNotFound = 6,
    kResultDSPInUse = 7,
    kResultTooManyChannels = 8,
    kResultChannelAlloc = 10,
    kResultFileBad = 19,
    kResultFileCouldNotSeek = 20,
    kResultFileEOF = 22,
    kResultFileNotFound = 23,
    kResultFormat = 25,
    kResultInternal = 33,
    kResultInvalidFloat = 35,
    kResultInvalidHandle = 36,
    kResultInvalidParam = 37,
    kResultInvalidPosition = 38,
    kResultInvalidSpeakerMode = 39,
    kResultMemory = 43,
    kResultNeeds3D = 47,
    kResultNotReady = 54,
    kResultOutputEnumeration = 58,
    kResultOutputFormat = 59,
    kResultOutputInit = 60,
    kResultPlugin = 64,
    kResultSubsounds = 75,
    kResultUnsupported = 80,
    kResultLastCode = 95,
};

// The kit's text for a result: "No errors." for 0, "Unknown error." past 95.
const char* ResultString(int result);

// Sound and channel modes (bits).
typedef uint32_t Mode;
enum : uint32_t
{
    kModeDefault = 0x0,
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kModeLoopBidi = 0x4,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeHardware = 0x20,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenMemory = 0x800,
    kModeOpenRaw = 0x1000,
    kModeOpenOnly = 0x2000,
    kModeAccurateTime = 0x4000,
    kModeMpegSearch = 0x8000,
    kModeNonBlocking = 0x10000,
    kModeUnique = 0x20000,
    kModeIgnoreTags = 0x2000000,
};

enum TimeUnit : uint32_t
{
    kTimeUnitMS = 0x1,
    kTimeUnitPCM = 0x2,
    kTimeUnitPCMBytes = 0x4,
    kTimeUnitRawBytes = 0x8,
};

// Sample formats of user sounds and raw data.
enum SoundFormat
{
    kSoundFormatNone = 0,
    kSoundFormatPCM8 = 1,
    kSoundFormatPCM16 = 2,
    kSoundFormatPCM24 = 3,
    kSoundFormatPCM32 = 4,
    kSoundFormatPCMFloat = 5,
};

// Container types, as the engine's audio type codes number them. The
// resource hint (8) asks the kit to recognise the bytes by their content.
enum SoundType
{
    kSoundTypeUnknown = 0,
    kSoundTypeResource = 8,
    kSoundTypeIT = 10,
    kSoundTypeMOD = 12,
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeS3M = 17,
    kSoundTypeUser = 18,
    kSoundTypeWAV = 20,
    kSoundTypeXM = 21,
};

enum OpenState
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
    kOpenStateConnecting = 3,
    kOpenStateBuffering = 4,
    kOpenStateSeeking = 5,
    kOpenStatePlaying = 6,
    kOpenStateSetPosition = 7,
};

enum OutputType
{
    kOutputAutoDetect = 0,
    kOutputUnknown = 1,
    kOutputNoSound = 2,
    kOutputWavWriter = 3,
    kOutputNoSoundNRT = 4,
    kOutputWavWriterNRT = 5,
    kOutputOpenAL = 6,
};

enum SpeakerMode
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    // Surround matrix-encoded into two channels.
    kSpeakerModeMatrixStereo = 7,
    kSpeakerModeMax = 8,
};

enum ResampleMethod
{
    kResampleNoInterpolation = 0,
    kResampleLinear = 1,
};

// Driver capability bits (getDriverCaps).
enum : uint32_t
{
    kCapsNone = 0x0,
    kCapsOutputMultichannel = 0x2,
    kCapsOutputFormatPCM16 = 0x4,
    kCapsOutputFormatPCMFloat = 0x20,
};

enum DelayType
{
    kDelayEndMS = 0,
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
    kDelayDSPClockPause = 3,
    kDelayTypeCount = 4,
};

enum ChannelIndex
{
    kChannelFree = -1,
    kChannelReuse = -2,
};

enum ChannelCallbackType
{
    kChannelCallbackEnd = 0,
    kChannelCallbackVirtualVoice = 1,
};

enum SystemCallbackType
{
    kSystemCallbackDeviceListChanged = 0,
    kSystemCallbackDeviceLost = 1,
    kSystemCallbackMemoryAllocationFailed = 2,
    kSystemCallbackThreadCreated = 3,
    kSystemCallbackBadDSPConnection = 4,
    kSystemCallbackBadDSPLevel = 5,
    kSystemCallbackThreadDestroyed = 6,
    // The kit asks whether it may re-open the device named by the second
    // parameter; a non-zero answer refuses.
    kSystemCallbackDeviceReopen = 7,
};

// Memory types handed to the memory callbacks (low 16 bits).
typedef uint32_t MemoryType;
enum : uint32_t
{
    kMemoryNormal = 0x0,
    kMemoryStreamFile = 0x1,
    kMemoryStreamDecode = 0x2,
    kMemorySampleData = 0x4,
    kMemoryDSPBuffer = 0x8,
    kMemoryPlugin = 0x10,
    kMemoryAll = 0xFFFFFFFF,
};

// Built-in unit types of System::createDSPByType; any other answers
// kResultUnsupported.
enum DSPType
{
    kDSPTypeUnknown = 0,
    // Sums its inputs and passes them on.
    kDSPTypeMixer = 1,
    // Resonant low-pass: parameter 0 the cutoff in Hz, parameter 1 the resonance (Q).
    kDSPTypeLowPass = 3,
};

struct Vector
{
    float x, y, z;
};

struct Guid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct ReverbChannelProperties
{
    int direct;
    int room;
    uint32_t flags;
    DSP* connectionPoint;
};

struct ReverbProperties
{
    int instance;
    int environment;
    float environmentSize;
    float environmentDiffusion;
    int room;
    int roomHF;
    int roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int reflections;
    float reflectionsDelay;
    int reverb;
    float reverbDelay;
    float modulationTime;
    float modulationDepth;
    float hfReference;
    float lfReference;
    float diffusion;
    float density;
    uint32_t flags;
};

// Callbacks. The kit calls each on the thread named beside it.
// Sound PCM (stream/loader thread, or the calling thread for samples).
typedef Result (*SoundPCMReadCallback)(Sound* sound, void* data, unsigned int dataLength);
typedef Result (*SoundPCMSetPositionCallback)(Sound* sound, int subsound, unsigned int position, TimeUnit unit);
// Non-blocking open finished (stream/loader thread).
typedef Result (*SoundNonBlockCallback)(Sound* sound, Result result);
// Files (any kit thread).
typedef Result (*FileOpenCallback)(const char* name, unsigned int* fileSize, void** handle, void** userData);
typedef Result (*FileCloseCallback)(void* handle, void* userData);
typedef Result (*FileReadCallback)(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
typedef Result (*FileSeekCallback)(void* handle, unsigned int position, void* userData);
typedef Result (*FileAsyncReadCallback)(void* info, void* userData);
typedef Result (*FileAsyncCancelCallback)(void* handle, void* userData);
// Memory (any kit thread).
typedef void* (*MemoryAllocCallback)(unsigned int size, MemoryType type, const char* source);
typedef void* (*MemoryReallocCallback)(void* pointer, unsigned int size, MemoryType type, const char* source);
typedef void (*MemoryFreeCallback)(void* pointer, MemoryType type, const char* source);
// Main thread, inside System::update (Channel::stop also delivers the end).
typedef Result (*ChannelCallback)(Channel* channel, ChannelCallbackType type, void* commandData1, void* commandData2);
typedef Result (*SystemCallback)(System* system, SystemCallbackType type, void* commandData1, void* commandData2);
// Main thread, inside System::update; the answer is kept per voice.
typedef float (*RolloffCallback)(Channel* channel, float distance);

// Sound creation data: `size` must be sizeof(CreateSoundExInfo); zeroed
// fields are unused.
struct CreateSoundExInfo
{
    int size;
    // Bytes of the file the sound reads (0: to its end); for user sounds, the
    // PCM length in bytes.
    unsigned int length;
    unsigned int fileOffset;
    int channelCount;
    int defaultFrequency;
    SoundFormat format;
    unsigned int decodeBufferSize;
    int initialSubsound;
    SoundPCMReadCallback pcmReadCallback;
    SoundPCMSetPositionCallback pcmSetPositionCallback;
    SoundNonBlockCallback nonBlockCallback;
    void* userData;
    SoundType suggestedSoundType;
    FileOpenCallback userOpen;
    FileCloseCallback userClose;
    FileReadCallback userRead;
    FileSeekCallback userSeek;
    unsigned int initialSeekPosition;
    TimeUnit initialSeekUnit;
    uint8_t reserved[216 - 112];
};
static_assert(sizeof(CreateSoundExInfo) == 216, "creation data is 216 bytes");

struct DSPState
{
    DSP* instance;
    // The effect's own per-instance record, stored by its create callback.
    void* pluginData;
};

typedef Result (*DSPCreateCallback)(DSPState* state);
typedef Result (*DSPReleaseCallback)(DSPState* state);
typedef Result (*DSPResetCallback)(DSPState* state);
// The output block already holds a copy of the input; a callback that leaves
// it alone passes the sound through.
typedef Result (*DSPReadCallback)(DSPState* state, float* inBuffer, float* outBuffer, unsigned int length, int inChannels, int outChannels);
typedef Result (*DSPSetPositionCallback)(DSPState* state, unsigned int position);
typedef Result (*DSPSetParamCallback)(DSPState* state, int index, float value);
typedef Result (*DSPGetParamCallback)(DSPState* state, int index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min;
    float max;
    float defaultValue;
    char name[16];
    char label[16];
    const char* description;
};

struct DSPDescription
{
    char name[32];
    unsigned int version;
    // 0: the unit takes its input's channel count; otherwise the most it takes.
    int channels;
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setPosition;
    int numParameters;
    DSPParameterDesc* parameterDescs;
    DSPSetParamCallback setParameter;
    DSPGetParamCallback getParameter;
    void* userData;
};
}

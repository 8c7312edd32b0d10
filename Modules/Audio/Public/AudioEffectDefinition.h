// Native audio effects as sound-kit units. An effect definition (from a
// native plug-in, or the engine's own, such as the master effect) names its
// callbacks; a holder wraps it once into a kit unit description whose
// callbacks forward to the definition's with a per-instance effect state.
//
// Threading: holders, wrappers and CreateDSP on the main thread; the kit
// callbacks run on the kit's mixer thread and touch only their own state
// and the host record.
#pragma once

#include <cstdint>

#include "Platform/SoundSystem/SoundTypes.h"

struct AudioEffectState;
struct AudioPluginHostState;

typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
typedef int (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned int position);
typedef int (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int index, float value);
typedef int (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int index, float* value, char* valueText);
typedef int (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer, int numSamples);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "parameter definitions are 64 bytes");

struct AudioEffectDefinition
{
    enum : uint64_t
    {
        kFlagSideChainTarget = 1u << 0,
        kFlagSpatializer = 1u << 1,
    };

    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t numParameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameterDefinitions;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136, "effect definitions are 136 bytes");

// Identity matrices until the spatializing source fills them.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    void* distanceAttenuationCallback;
};
static_assert(sizeof(AudioSpatializerData) == 152, "spatializer data is 152 bytes");

class AudioEffectDefinitionWrapper;

struct AudioEffectState
{
    enum : uint32_t
    {
        kFlagsFromHost = 0x3,
        kFlagMuted = 1u << 2,
        kFlagSideChainTarget = 1u << 3,
    };

    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPClock;
    uint64_t previousDSPClock;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    AudioPluginHostState* hostState;
    AudioSpatializerData* spatializerData;
    uint32_t dspBufferLength;
    uint32_t hostAPIVersion;
    void* ambisonicData;
    // Engine side, after the 80 bytes an effect sees.
    AudioEffectDefinitionWrapper* wrapper;
    SoundSystem::DSP* dsp;
    // Floats the side-chain buffer holds; clearing never goes past it.
    uint32_t sideChainLength;
    uint8_t reserved[28];
};
static_assert(sizeof(AudioEffectState) == 128, "effect states are 128 bytes");

// The kit description built from one definition, shared (counted) by its
// holder and by every effect state made from it.
class AudioEffectDefinitionWrapper
{
public:
    explicit AudioEffectDefinitionWrapper(const AudioEffectDefinition& definition);
    ~AudioEffectDefinitionWrapper();
    AudioEffectDefinitionWrapper(const AudioEffectDefinitionWrapper&) = delete;
    AudioEffectDefinitionWrapper& operator=(const AudioEffectDefinitionWrapper&) = delete;

    void AddRef() { ++m_RefCount; }
    // Destroys the wrapper at 0.
    void Release();

    const AudioEffectDefinition& GetDefinition() const { return m_Definition; }
    SoundSystem::DSPDescription& GetDescription() { return m_Description; }

private:
    SoundSystem::DSPDescription m_Description;
    AudioEffectDefinition m_Definition;
    SoundSystem::DSPParameterDesc* m_KitParameters;
    AudioEffectParameterDefinition* m_Parameters;
    char** m_Descriptions;
    int m_RefCount;
};

class AudioEffectDefinitionHolder
{
public:
    explicit AudioEffectDefinitionHolder(const AudioEffectDefinition& definition);
    // A holder of a built-in kit unit type.
    explicit AudioEffectDefinitionHolder(SoundSystem::DSPType builtinType);
    ~AudioEffectDefinitionHolder();
    AudioEffectDefinitionHolder(const AudioEffectDefinitionHolder&) = delete;
    AudioEffectDefinitionHolder& operator=(const AudioEffectDefinitionHolder&) = delete;

    // A new unit with its own state, or null (the caller reports it).
    // `sideChainLength` is the number of floats `sideChainBuffer` holds.
    SoundSystem::DSP* CreateDSP(SoundSystem::System* system, void* effectData, float* sideChainBuffer, uint32_t sideChainLength, void* ambisonicData, AudioSpatializerData** spatializerData);

    const AudioEffectDefinition* GetDefinition() const { return m_Wrapper != nullptr ? &m_Wrapper->GetDefinition() : nullptr; }
    SoundSystem::DSPType GetBuiltinType() const { return m_BuiltinType; }
    bool m_Seen;

private:
    AudioEffectDefinitionWrapper* m_Wrapper;
    SoundSystem::DSPType m_BuiltinType;
};

// The effect state of a unit made by a holder, or null.
AudioEffectState* GetAudioEffectState(SoundSystem::DSP* dsp);

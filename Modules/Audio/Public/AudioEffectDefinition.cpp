/*
 * Wraps a plugin's AudioEffectDefinition so the kit can run it as a DSP effect. The wrapper keeps
 * its own copy of the definition and builds kit parameter descriptors from it. Its description
 * points every kit callback at the trampolines below, and each trampoline finds the instance's
 * AudioEffectState through the DSP's user data and forwards to the matching definition callback. A
 * holder owns one wrapper reference, or only a built-in kit type, and makes DSPs. Every created
 * effect allocates a state and takes its own wrapper reference, which KitRelease frees and drops.
 */
#include "Modules/Audio/Public/AudioEffectDefinition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioPluginHostState.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/Allocator/MemoryManager.h"

using namespace SoundSystem;

namespace
{
const uint32_t kAudioEffectStateVisibleSize = 80;
// Reported to plugins through each state's hostAPIVersion.
const uint32_t kAudioHostAPIVersion = 0x10400;

// Zero-filled, 16-byte-aligned audio memory with no constructor run, so T must be valid all-zero;
// it is freed with FreeWithLabel and never destroyed.
template<class T>
T* NewAudio()
{
    void* memory = MallocWithLabel(sizeof(T), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    std::memset(memory, 0, sizeof(T));
    return static_cast<T*>(memory);
}

// A null user data, as left by KitRelease, reads as an invalid handle, so a callback after release
// reaches no definition callback.
Result FetchState(DSPState* kitState, AudioEffectState** state)
{
    void* userData = nullptr;
    const Result result = kitState->instance->getUserData(&userData);
    if (result != kResultOK)
        return result;
    *state = static_cast<AudioEffectState*>(userData);
    return *state != nullptr ? kResultOK : kResultInvalidHandle;
}

// Only the host-owned flag bits are replaced; the state's other bits, such as the side-chain
// target bit set at creation, are kept. Each field is a separate relaxed load, so the copied
// values need not come from one moment.
void CopyFromHost(AudioEffectState* state)
{
    const AudioPluginHostState& host = *state->hostState;
    state->flags = (state->flags & ~AudioEffectState::kFlagsFromHost) | (host.flags.load(std::memory_order_relaxed) & AudioEffectState::kFlagsFromHost);
    state->currentDSPClock = host.currentDSPClock.load(std::memory_order_relaxed);
    state->sampleRate = host.sampleRate.load(std::memory_order_relaxed);
    state->dspBufferLength = host.dspBufferLength.load(std::memory_order_relaxed);
}

// A definition callback's failure reaches the kit as "unsupported".
Result Forwarded(int result)
{
    return result == 0 ? kResultOK : kResultUnsupported;
}

// Sets pluginData before the definition's create runs. For a spatializer, writing index i*5 gives
// the diagonal 0, 5, 10, 15 of a 4x4 matrix, so both matrices start as identity.
Result KitCreate(DSPState* kitState)
{
    AudioEffectState* state = nullptr;
    const Result fetched = FetchState(kitState, &state);
    if (fetched != kResultOK)
        return fetched;
    CopyFromHost(state);
    const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
    if ((definition.flags & AudioEffectDefinition::kFlagSpatializer) != 0)
    {
        AudioSpatializerData* data = NewAudio<AudioSpatializerData>();
        for (int i = 0; i < 4; ++i)
        {
            data->listenerMatrix[i * 5] = 1.0f;
            data->sourceMatrix[i * 5] = 1.0f;
        }
        state->spatializerData = data;
    }
    kitState->pluginData = state;
    return definition.create != nullptr ? Forwarded(definition.create(state)) : kResultOK;
}

// User data is cleared first so any later trampoline call fails in FetchState. The wrapper is kept
// in a local because the state is freed before the reference is dropped, and that drop may free
// the wrapper itself.
Result KitRelease(DSPState* kitState)
{
    AudioEffectState* state = nullptr;
    const Result fetched = FetchState(kitState, &state);
    if (fetched != kResultOK)
        return fetched;
    kitState->instance->setUserData(nullptr);
    AudioEffectDefinitionWrapper* wrapper = state->wrapper;
    const AudioEffectDefinition& definition = wrapper->GetDefinition();
    const int result = definition.release != nullptr ? definition.release(state) : 0;
    if ((definition.flags & AudioEffectDefinition::kFlagSpatializer) != 0)
        FreeWithLabel(state->spatializerData, kMemAudio);
    FreeWithLabel(state, kMemAudio);
    wrapper->Release();
    return Forwarded(result);
}

Result KitReset(DSPState* kitState)
{
    AudioEffectState* state = nullptr;
    const Result fetched = FetchState(kitState, &state);
    if (fetched != kResultOK)
        return fetched;
    const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
    return definition.reset != nullptr ? Forwarded(definition.reset(state)) : kResultOK;
}

// Side-chain handling only applies when the effect is a side-chain target with a buffer. If the
// clock advanced by exactly one block since the last read, the buffer is cleared after processing.
// Otherwise it is cleared before, so a stale block is never read. Example: previous clock 1024,
// current 1536, length 512 clears after. The cleared count is capped by sideChainLength: 512
// frames of 2 channels is 1024 floats, but a 768-float buffer clears 768.
Result KitRead(DSPState* kitState, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    AudioEffectState* state = nullptr;
    const Result fetched = FetchState(kitState, &state);
    if (fetched != kResultOK)
        return fetched;
    CopyFromHost(state);
    const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
    bool clearAfter = false;
    if (state->sideChainBuffer != nullptr && (state->flags & AudioEffectState::kFlagSideChainTarget) != 0)
    {
        // Clear only what the buffer holds: the slice is the creator's.
        const size_t floats = std::min<size_t>(static_cast<size_t>(length) * static_cast<size_t>(inChannels), state->sideChainLength);
        if (state->currentDSPClock - state->previousDSPClock != length)
            std::memset(state->sideChainBuffer, 0, floats * sizeof(float));
        else
            clearAfter = true;
    }
    const int result = definition.process != nullptr ? definition.process(state, in, out, length, inChannels, outChannels) : 0;
    if (clearAfter)
        std::memset(state->sideChainBuffer, 0, std::min<size_t>(static_cast<size_t>(length) * static_cast<size_t>(inChannels), state->sideChainLength) * sizeof(float));
    // Recorded after processing, so the next read can tell whether blocks were contiguous.
    state->previousDSPClock = state->currentDSPClock;
    return Forwarded(result);
}

// A definition without this callback makes the kit call succeed as a no-op; the same holds for the
// two parameter calls below.
Result KitSetPosition(DSPState* kitState, unsigned int position)
{
    AudioEffectState* state = nullptr;
    const Result fetched = FetchState(kitState, &state);
    if (fetched != kResultOK)
        return fetched;
    const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
    return definition.setPosition != nullptr ? Forwarded(definition.setPosition(state, position)) : kResultOK;
}

Result KitSetParameter(DSPState* kitState, int index, float value)
{
    AudioEffectState* state = nullptr;
    const Result fetched = FetchState(kitState, &state);
    if (fetched != kResultOK)
        return fetched;
    const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
    return definition.setFloatParameter != nullptr ? Forwarded(definition.setFloatParameter(state, index, value)) : kResultOK;
}

Result KitGetParameter(DSPState* kitState, int index, float* value, char* valueText)
{
    AudioEffectState* state = nullptr;
    const Result fetched = FetchState(kitState, &state);
    if (fetched != kResultOK)
        return fetched;
    const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
    return definition.getFloatParameter != nullptr ? Forwarded(definition.getFloatParameter(state, index, value, valueText)) : kResultOK;
}
}

// The reference count starts at 1, held by the creator. Names are cut to 31 characters in both
// copies. A null parameter array means zero parameters, whatever numParameters says.
AudioEffectDefinitionWrapper::AudioEffectDefinitionWrapper(const AudioEffectDefinition& definition)
    : m_Description()
    , m_Definition(definition)
    , m_KitParameters(nullptr)
    , m_Parameters(nullptr)
    , m_Descriptions(nullptr)
    , m_RefCount(1)
{
    std::snprintf(m_Description.name, sizeof(m_Description.name), "%.31s", definition.name);
    std::snprintf(m_Definition.name, sizeof(m_Definition.name), "%.31s", definition.name);
    const int count = static_cast<int>(definition.parameterDefinitions != nullptr ? definition.numParameters : 0);
    m_Description.numParameters = count;
    m_Definition.numParameters = static_cast<uint32_t>(count);
    // Parameters and descriptions are deep-copied, so the caller's definition need not outlive the
    // wrapper. Kit names and labels are cut to 15 characters, and a null description becomes an
    // empty string.
    if (count > 0)
    {
        m_KitParameters = static_cast<DSPParameterDesc*>(MallocWithLabel(sizeof(DSPParameterDesc) * count, 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__));
        std::memset(m_KitParameters, 0, sizeof(DSPParameterDesc) * count);
        m_Parameters = static_cast<AudioEffectParameterDefinition*>(MallocWithLabel(sizeof(AudioEffectParameterDefinition) * count, 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__));
        std::memcpy(m_Parameters, definition.parameterDefinitions, sizeof(AudioEffectParameterDefinition) * count);
        m_Descriptions = static_cast<char**>(MallocWithLabel(sizeof(char*) * count, 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__));
        for (int i = 0; i < count; ++i)
        {
            const AudioEffectParameterDefinition& parameter = m_Parameters[i];
            DSPParameterDesc& kit = m_KitParameters[i];
            kit.min = parameter.min;
            kit.max = parameter.max;
            kit.defaultValue = parameter.defaultValue;
            std::snprintf(kit.name, sizeof(kit.name), "%.15s", parameter.name);
            std::snprintf(kit.label, sizeof(kit.label), "%.15s", parameter.unit);
            const char* text = parameter.description != nullptr ? parameter.description : "";
            const size_t length = std::strlen(text);
            m_Descriptions[i] = static_cast<char*>(MallocWithLabel(length + 1, 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__));
            std::memcpy(m_Descriptions[i], text, length + 1);
            kit.description = m_Descriptions[i];
        }
    }
    // From here on the copy points at the wrapper's own parameter array, not the caller's.
    m_Definition.parameterDefinitions = m_Parameters;
    m_Description.parameterDescs = m_KitParameters;
    m_Description.create = &KitCreate;
    m_Description.release = &KitRelease;
    m_Description.reset = &KitReset;
    m_Description.read = &KitRead;
    m_Description.setPosition = &KitSetPosition;
    m_Description.setParameter = &KitSetParameter;
    m_Description.getParameter = &KitGetParameter;
}

AudioEffectDefinitionWrapper::~AudioEffectDefinitionWrapper()
{
    for (int i = 0; i < m_Description.numParameters; ++i)
        FreeWithLabel(m_Descriptions[i], kMemAudio);
    FreeWithLabel(m_Descriptions, kMemAudio);
    FreeWithLabel(m_KitParameters, kMemAudio);
    FreeWithLabel(m_Parameters, kMemAudio);
}

// The wrapper was built with placement new on labelled memory, so it is destroyed explicitly and
// freed with the label rather than deleted.
void AudioEffectDefinitionWrapper::Release()
{
    if (--m_RefCount > 0)
        return;
    this->~AudioEffectDefinitionWrapper();
    FreeWithLabel(this, kMemAudio);
}

AudioEffectDefinitionHolder::AudioEffectDefinitionHolder(const AudioEffectDefinition& definition)
    : m_Seen(true)
    , m_Wrapper(nullptr)
    , m_BuiltinType(kDSPTypeUnknown)
{
    void* memory = MallocWithLabel(sizeof(AudioEffectDefinitionWrapper), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    m_Wrapper = new (memory) AudioEffectDefinitionWrapper(definition);
}

// A built-in holder has no wrapper; CreateDSP asks the kit for the type and ignores the other
// arguments.
AudioEffectDefinitionHolder::AudioEffectDefinitionHolder(DSPType builtinType)
    : m_Seen(true)
    , m_Wrapper(nullptr)
    , m_BuiltinType(builtinType)
{
}

AudioEffectDefinitionHolder::~AudioEffectDefinitionHolder()
{
    if (m_Wrapper != nullptr)
        m_Wrapper->Release();
}

// The state holds the effect data, the side-chain slice and the host state. sideChainLength is
// forced to zero without a buffer.
DSP* AudioEffectDefinitionHolder::CreateDSP(System* system, void* effectData, float* sideChainBuffer, uint32_t sideChainLength, void* ambisonicData, AudioSpatializerData** spatializerData)
{
    DSP* dsp = nullptr;
    if (m_BuiltinType != kDSPTypeUnknown)
        return system->createDSPByType(m_BuiltinType, &dsp) == kResultOK ? dsp : nullptr;
    AudioEffectState* state = NewAudio<AudioEffectState>();
    state->structSize = kAudioEffectStateVisibleSize;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->sideChainLength = sideChainBuffer != nullptr ? sideChainLength : 0;
    state->ambisonicData = ambisonicData;
    state->hostState = &GetAudioPluginHostState();
    state->hostAPIVersion = kAudioHostAPIVersion;
    if ((m_Wrapper->GetDefinition().flags & AudioEffectDefinition::kFlagSideChainTarget) != 0)
        state->flags |= AudioEffectState::kFlagSideChainTarget;
    // This reference belongs to the new effect and is dropped by KitRelease, or below if creation
    // fails.
    m_Wrapper->AddRef();
    state->wrapper = m_Wrapper;
    DSPDescription& description = m_Wrapper->GetDescription();
    // The state reaches the new instance only through the description for this one call. Clearing
    // it afterwards keeps the next creation from seeing this state.
    description.userData = state;
    const Result result = system->createDSP(&description, &dsp);
    description.userData = nullptr;
    if (result != kResultOK || dsp == nullptr)
    {
        // KitCreate may already have allocated spatializer data before the kit failed, so it is
        // freed along with the state.
        if ((m_Wrapper->GetDefinition().flags & AudioEffectDefinition::kFlagSpatializer) != 0)
            FreeWithLabel(state->spatializerData, kMemAudio);
        FreeWithLabel(state, kMemAudio);
        m_Wrapper->Release();
        return nullptr;
    }
    state->dsp = dsp;
    // Hands the caller the spatializer data that KitCreate filled in, when the caller asks for it.
    if (spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    return dsp;
}

// Returns null for a null DSP or a failed user-data query.
AudioEffectState* GetAudioEffectState(DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != kResultOK)
        return nullptr;
    return static_cast<AudioEffectState*>(userData);
}

#include "Modules/Audio/Public/AudioCustomFilter.h"

#include <cstring>
#include <mutex>

#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptCallbackBuffers.h"
#include "Modules/Audio/Public/ScriptThreadAttachment.h"
#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingArguments.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"

using namespace SoundSystem;

namespace
{
// The kit mixes at most this many channels; a block claiming more is not
// one the kit made.
const int kMaxScriptFilterChannels = 8;

AudioManager* ScriptFilterAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}

// Clears the in-callback flag on every way out of the callback.
class ScriptFilterCallbackScope
{
public:
    explicit ScriptFilterCallbackScope(std::atomic<bool>& flag) : m_Flag(flag) { m_Flag.store(true, std::memory_order_relaxed); }
    ~ScriptFilterCallbackScope() { m_Flag.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool>& m_Flag;
};
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour)
    : m_SavedBypassState(false)
    , m_ScriptingDomain(nullptr)
    , m_DSP(nullptr)
    , m_Behaviour(behaviour)
    , m_InCallback(false)
{
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
}

void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = ScriptFilterAudioManager();
    if (manager == nullptr)
        return;
    m_ScriptingDomain = ScriptingDomainGet();
    System* system = manager->GetFMODSystem();
    if (m_DSP != nullptr || system == nullptr)
        return;
    // The callback only asks for the buffers; they are made here, on the main thread.
    manager->GetScriptCallbackBuffers();
    DSPDescription dspdesc;
    std::memset(&dspdesc, 0, sizeof(dspdesc));
    dspdesc.read = &AudioCustomFilter::ReadCallback;
    dspdesc.userData = this;
    const Result result = system->createDSP(&dspdesc, &m_DSP);
    CheckAudioKitResult(result, __FILE__, __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
    if (result != kResultOK)
    {
        m_DSP = nullptr;
        return;
    }
    // A behaviour that is already enabled cleared the bypass of its first
    // effect; one made again later (after its chain released it) must not
    // stay silent until the behaviour is switched off and on.
    const bool running = m_Behaviour != nullptr && m_Behaviour->IsAddedToManager();
    m_DSP->setBypass(!running);
}

DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    if (AudioSource* source = m_PlayingSource)
        source->Stop(true);
    MIRUX_AUDIO_CHECK(m_DSP->release());
    m_DSP = nullptr;
}

Result AudioCustomFilter::ReadCallback(DSPState* state, float* inBuffer, float* outBuffer, unsigned int length, int inChannels, int outChannels)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != kResultOK || userData == nullptr)
        return kResultOK;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    MonoBehaviour* behaviour = filter->m_Behaviour;
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return kResultOK;
    // The output is written with the input's channel count: a block that
    // claims more channels than the output holds would be written past it.
    if (inChannels < 1 || inChannels > kMaxScriptFilterChannels || inChannels > outChannels || inBuffer == nullptr || outBuffer == nullptr)
        return kResultInvalidParam;
    AudioManager* manager = GetAudioManagerPtr();
    ScriptCallbackBuffers* buffers = manager != nullptr ? manager->GetScriptCallbackBuffersIfCreated() : nullptr;
    if (buffers == nullptr)
        return kResultOK;

    ScriptFilterCallbackScope inCallback(filter->m_InCallback);
    ScriptThreadAttachment attachment(filter->m_ScriptingDomain);
    std::lock_guard<std::mutex> guard(buffers->GetFilterLock());
    const uint32_t count = length * static_cast<uint32_t>(inChannels);
    ScriptingArray* array = buffers->GetFilterArray(count);
    if (array == nullptr)
        return kResultOK;
    float* samples = static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
    std::memcpy(samples, inBuffer, size_t(count) * sizeof(float));

    ScriptingObject* instance = behaviour->GetInstance();
    MonoScriptCache* cache = behaviour->GetScriptCache();
    ScriptingMethod* method = cache != nullptr ? cache->GetMethod(MonoScriptCache::kOnAudioFilterRead) : nullptr;
    ScriptingObject* exception = nullptr;
    if (instance != nullptr && method != nullptr)
    {
        ScriptingInvocation invocation(instance, method);
        invocation.Arguments().AddArray(array);
        invocation.Arguments().AddInt(inChannels);
        invocation.SetInstanceID(behaviour->GetInstanceID());
        invocation.Invoke(&exception);
    }
    if (exception == nullptr)
        std::memcpy(outBuffer, samples, size_t(count) * sizeof(float));
    return kResultOK;
}

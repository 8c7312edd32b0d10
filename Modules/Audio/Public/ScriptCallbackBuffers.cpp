/*
 * Keeps two managed float arrays alive through strong GC handles and hands them to callbacks on
 * kit threads. Rebuild sizes both arrays under both locks from the kit's block length and channel
 * counts. GetArray returns the stored array when the asked length matches. For any other length it
 * returns a fresh array seeded with the stored array's leading elements; that array serves the one
 * call, and the stored array stays in place.
 */
#include "Modules/Audio/Public/ScriptCallbackBuffers.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Public/AudioKitResult.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"

using namespace SoundSystem;

ScriptCallbackBuffers::~ScriptCallbackBuffers()
{
    m_ClipReadArray.Release();
    m_FilterArray.Release();
}

ScriptingArray* ScriptCallbackBuffers::NewFloatArray(uint32_t length)
{
    if (ScriptingDomainGet() == nullptr)
        return nullptr;
    ScriptingImage* corlib = ScriptingGetCorlibImage();
    ScriptingClass* single = corlib != nullptr ? ScriptingClassFromName(corlib, "System", "Single") : nullptr;
    return single != nullptr ? ScriptingArrayNew(single, sizeof(float), length) : nullptr;
}

void ScriptCallbackBuffers::Rebuild(System* system)
{
    std::lock_guard<std::mutex> filterGuard(m_FilterLock);
    std::lock_guard<std::mutex> clipGuard(m_ClipReadLock);
    unsigned int blockLength = 0;
    int outputChannels = 0, maxInputChannels = 0;
    if (system != nullptr)
    {
        MIRUX_AUDIO_CHECK(system->getDSPBufferSize(&blockLength, NULL));
        MIRUX_AUDIO_CHECK(system->getSoftwareFormat(NULL, NULL, &outputChannels, &maxInputChannels, NULL, NULL));
    }
    // For example, a 512-frame block with 2 output and 8 input channels gives 512 × 8 = 4096
    // filter floats. Negative channel counts clamp to 0, and without a system the length is 0.
    const uint32_t filterLength = blockLength * static_cast<uint32_t>(std::max(std::max(outputChannels, maxInputChannels), 0));

    m_ClipReadArray.Release();
    m_FilterArray.Release();
    // The lengths are zeroed before allocating, so a failed allocation leaves each length at 0
    // with no array. When the clip-read array cannot be made, the filter array is not made either.
    m_ClipReadArrayLength = m_FilterArrayLength = 0;
    ScriptingArray* clipRead = NewFloatArray(kClipReadArrayLength);
    if (clipRead == nullptr)
        return;
    m_ClipReadArray.AcquireStrong(clipRead);
    m_ClipReadArrayLength = kClipReadArrayLength;
    if (ScriptingArray* filter = NewFloatArray(filterLength))
    {
        m_FilterArray.AcquireStrong(filter);
        m_FilterArrayLength = filterLength;
    }
}

ScriptingArray* ScriptCallbackBuffers::GetArray(ScriptingGCHandle& stored, uint32_t storedLength, uint32_t length)
{
    ScriptingArray* array = reinterpret_cast<ScriptingArray*>(ScriptingGCHandleGetObject(stored));
    if (array != nullptr && storedLength == length)
        return array;
    ScriptingArray* fresh = NewFloatArray(length);
    if (fresh != nullptr && array != nullptr)
    {
        const uint32_t kept = std::min(length, storedLength);
        std::memcpy(ScriptingArrayElementPtr(fresh, 0, sizeof(float)), ScriptingArrayElementPtr(array, 0, sizeof(float)), size_t(kept) * sizeof(float));
    }
    return fresh;
}

ScriptingArray* ScriptCallbackBuffers::GetClipReadArray(uint32_t length)
{
    return GetArray(m_ClipReadArray, m_ClipReadArrayLength, length);
}

ScriptingArray* ScriptCallbackBuffers::GetFilterArray(uint32_t length)
{
    return GetArray(m_FilterArray, m_FilterArrayLength, length);
}

// The audio manager's managed float arrays through which kit threads hand
// sample data to scripts: one of 4096 floats for clip PCM reads and one of
// (block length × the larger of the output and the largest input channel
// count) floats for script filters. A request of another length gets a new
// array for that call only, holding the stored array's first elements.
//
// Threading: callbacks on kit threads hold the filter lock or the clip-read
// lock around their use of an array; a rebuild takes both, the filter lock
// first, so no callback sees an array being replaced. Without a running
// script runtime no array exists and requests answer null.
//
//   std::lock_guard<std::mutex> guard(buffers.GetClipReadLock());
//   ScriptingArray* samples = buffers.GetClipReadArray(length / 4);
#pragma once

#include <cstdint>
#include <mutex>

#include "Platform/SoundSystem/SoundSystem.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingTypes.h"

class ScriptCallbackBuffers
{
public:
    enum { kClipReadArrayLength = 4096 };

    ScriptCallbackBuffers() = default;
    ~ScriptCallbackBuffers();
    ScriptCallbackBuffers(const ScriptCallbackBuffers&) = delete;
    ScriptCallbackBuffers& operator=(const ScriptCallbackBuffers&) = delete;

    // Makes both arrays afresh for the kit's current block length and format.
    void Rebuild(SoundSystem::System* system);

    ScriptingArray* GetClipReadArray(uint32_t length);
    ScriptingArray* GetFilterArray(uint32_t length);
    uint32_t GetClipReadArrayLength() const { return m_ClipReadArrayLength; }
    uint32_t GetFilterArrayLength() const { return m_FilterArrayLength; }

    std::mutex& GetFilterLock() { return m_FilterLock; }
    std::mutex& GetClipReadLock() { return m_ClipReadLock; }

    // A new managed float array of `length` elements, or null without a runtime.
    static ScriptingArray* NewFloatArray(uint32_t length);

private:
    static ScriptingArray* GetArray(ScriptingGCHandle& stored, uint32_t storedLength, uint32_t length);

    ScriptingGCHandle m_ClipReadArray;
    uint32_t m_ClipReadArrayLength = 0;
    ScriptingGCHandle m_FilterArray;
    uint32_t m_FilterArrayLength = 0;
    std::mutex m_FilterLock;
    std::mutex m_ClipReadLock;
};

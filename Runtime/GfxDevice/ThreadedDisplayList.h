// A recorded run of device commands that can be played again, with tables
// that say which recorded bytes hold shader parameter values, so that each
// call fills in the values current at that moment (from the caller's sheet
// or the device's built-in values). Made only by the device client's
// EndRecording.
//
// A call on a serialising client writes the list and the fresh values into
// the command queue for the worker; otherwise it patches the bytes and plays
// them at once on the calling thread.
//
// Reference counted (starts at 1, changed atomically); the thread that drops
// the last reference destroys it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

class GfxDeviceClient;
class ShaderPropertySheet;

class GfxDisplayList
{
public:
    virtual ~GfxDisplayList() {}
    virtual void Call(const ShaderPropertySheet* properties) = 0;

    void AddRef() { m_RefCount.fetch_add(1); }
    // Destroys the list when this was the last reference.
    void Release();

private:
    std::atomic<int32_t> m_RefCount{ 1 };
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    ThreadedDisplayList(GfxDeviceClient& client, const void* bytes, size_t size, const GpuProgramPatchLists& patches, bool shadersSet,
        const bool* stagePrograms, int32_t stencilRef);

    void Call(const ShaderPropertySheet* properties) override { Play(properties, false); }
    // Plays the commands with the values they were recorded with.
    void CallAsRecorded() { Play(nullptr, true); }

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    size_t GetSize() const { return m_Bytes.size(); }
    const GpuProgramPatchLists& GetPatches() const { return m_Patches; }
    // Bytes the patch values of one call take on the stream.
    size_t GetPatchValueSize() const;
    // Writes one call's values, table after table, to `out` (GetPatchValueSize bytes).
    void ResolvePatchValues(const ShaderPropertySheet* properties, uint8_t* out) const;
    // Copies values in the stream's order into the recorded bytes.
    void ApplyPatchValues(const uint8_t* values);

    static int GetPatchElementSize(int list);

private:
    void Play(const ShaderPropertySheet* properties, bool asRecorded);
    void CopyRecordedPatchValues(uint8_t* out) const;

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Bytes;
    GpuProgramPatchLists m_Patches;
    bool m_ShadersSet;
    bool m_StagePrograms[6];
    int32_t m_StencilRef;
};

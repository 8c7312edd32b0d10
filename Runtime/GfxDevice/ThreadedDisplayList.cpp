/*
 * Keeps a recorded display list's command bytes together with patch entries, each pointing at
 * bytes to overwrite with current shader values when the list is played. Entries sit in five lists
 * whose values have fixed sizes. Every routine walks the lists in the same order with the same
 * element counts, so a block written by ResolvePatchValues or CopyRecordedPatchValues lines up
 * entry by entry with what ApplyPatchValues reads. Play either queues a call with that block for
 * the worker, or patches the bytes in place and runs them, then sets the client's stage programs
 * and stencil reference from the recording.
 */
#include "Runtime/GfxDevice/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// Bytes per value for each patch list, in list order; matrix values take 64 bytes, and lists from
// kPatchTextures on take one value per entry.
const int kPatchElementSizes[kPatchListCount] = { 4, 16, 64, 4, 4 };

void FillMissing(int list, uint8_t* out, int elements)
{
    // Values that no source supplied become zero, except matrices, which become identity.
    if (list != kPatchMatrices)
    {
        std::memset(out, 0, size_t(elements) * size_t(kPatchElementSizes[list]));
        return;
    }
    for (int i = 0; i < elements; ++i)
        std::memcpy(out + size_t(i) * 64, &Matrix4x4f::identity, 64);
}

// Copies at most `elements` values of one entry; returns how many.
int ResolveValues(int list, const GpuProgramPatchRecord& entry, const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins, uint8_t* out, int elements)
{
    const FastPropertyName name(entry.name);
    const size_t size = size_t(kPatchElementSizes[list]);
    // Builtin names read from the client's builtin values instead of the sheet. A request running
    // past the last builtin is cut short: asking for 4 matrices starting two before the end gives
    // 2, and the rest are filled as missing.
    if (name.IsBuiltin())
    {
        const int index = name.BuiltinIndex();
        if (list == kPatchVectors && name.IsBuiltinVector() && index < kBuiltinVectorParamCount)
        {
            const int count = std::min(elements, int(kBuiltinVectorParamCount) - index);
            std::memcpy(out, &builtins.vectors[index], size * size_t(count));
            return count;
        }
        if (list == kPatchMatrices && name.IsBuiltinMatrix() && index < kBuiltinMatrixParamCount)
        {
            const int count = std::min(elements, int(kBuiltinMatrixParamCount) - index);
            std::memcpy(out, &builtins.matrices[index], size * size_t(count));
            return count;
        }
        if (list == kPatchTextures && name.IsBuiltinTexture() && index < kBuiltinTextureParamCount)
        {
            // A texture builtin patches only its handle, as a 4-byte id.
            const uint32_t id = uint32_t(builtins.textures[index].textureHandle);
            std::memcpy(out, &id, 4);
            return 1;
        }
        return 0;
    }
    if (sheet == nullptr)
        return 0;

    int offset = entry.sourceOffset;
    int available = entry.availableCount;
    // A negative source offset means none was cached, so the property is looked up by name in this
    // sheet.
    if (offset < 0)
    {
        const int index = sheet->FindProperty(name, list);
        if (index < 0)
            return 0;
        offset = sheet->GetValueOffsetAt(index);
        available = sheet->GetElementCountAt(index);
    }
    if (list == kPatchTextures)
    {
        // Texture values are records; only their id is patched.
        if (size_t(offset) + sizeof(ShaderPropertyTexture) > sheet->GetValueSize())
            return 0;
        ShaderPropertyTexture texture;
        std::memcpy(&texture, sheet->GetValueData() + offset, sizeof(texture));
        std::memcpy(out, &texture.textureID, 4);
        return 1;
    }
    // A negative available count becomes 0, and no more values are copied than the entry asked
    // for.
    const int count = std::max(0, std::min(available, elements));
    // The offset may come from another sheet than the caller's: past its
    // values it is a missing value, never a read outside them.
    if (size_t(offset) + size * size_t(count) > sheet->GetValueSize())
        return 0;
    std::memcpy(out, sheet->GetValueData() + offset, size * size_t(count));
    return count;
}
}

void GfxDisplayList::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        GfxDisplayList* self = this;
        MIRUX_DELETE(self, kMemGfxDevice);
    }
}

int ThreadedDisplayList::GetPatchElementSize(int list)
{
    return kPatchElementSizes[list];
}

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* bytes, size_t size, const GpuProgramPatchLists& patches, bool shadersSet,
    const bool* stagePrograms, int32_t stencilRef)
    : m_Client(client)
    , m_Bytes(kMemGfxDevice)
    , m_ShadersSet(shadersSet)
    , m_StencilRef(stencilRef)
{
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_Bytes.assign(begin, begin + size);
    for (int i = 0; i < 6; ++i)
        m_StagePrograms[i] = stagePrograms[i];
    // Entries whose values would land outside the recorded bytes are dropped.
    for (int list = 0; list < kPatchListCount; ++list)
    {
        for (const GpuProgramPatchRecord& entry : patches.lists[list])
        {
            // Negative element counts are treated as 0.
            const int elements = list < kPatchTextures ? std::max<int>(entry.elementCount, 0) : 1;
            // bufferOffset is checked against size first so that size - bufferOffset cannot wrap
            // below zero. With 128 bytes, an entry at offset 100 holding two 16-byte values needs
            // 32 bytes but only 28 remain, so it is dropped.
            if (entry.bufferOffset > size || uint64_t(elements) * uint64_t(kPatchElementSizes[list]) > size - entry.bufferOffset)
                continue;
            m_Patches.lists[list].push_back(entry);
            // These totals size the value block that GetPatchValueSize reports.
            m_Patches.totals[list] += uint64_t(elements);
        }
    }
}

size_t ThreadedDisplayList::GetPatchValueSize() const
{
    size_t total = 0;
    for (int list = 0; list < kPatchListCount; ++list)
        total += size_t(m_Patches.totals[list]) * size_t(kPatchElementSizes[list]);
    return total;
}

void ThreadedDisplayList::ResolvePatchValues(const ShaderPropertySheet* properties, uint8_t* out) const
{
    const BuiltinShaderParamValues& builtins = m_Client.GetBuiltinParamValues();
    for (int list = 0; list < kPatchListCount; ++list)
    {
        const size_t size = size_t(kPatchElementSizes[list]);
        for (const GpuProgramPatchRecord& entry : m_Patches.lists[list])
        {
            const int elements = list < kPatchTextures ? std::max<int>(entry.elementCount, 0) : 1;
            const int copied = ResolveValues(list, entry, properties, builtins, out, elements);
            // Whatever ResolveValues could not supply is filled in, so each entry always takes
            // exactly its element count and the next entry starts where ApplyPatchValues expects
            // it.
            FillMissing(list, out + size * size_t(copied), elements - copied);
            out += size * size_t(elements);
        }
    }
}

void ThreadedDisplayList::ApplyPatchValues(const uint8_t* values)
{
    for (int list = 0; list < kPatchListCount; ++list)
    {
        const size_t size = size_t(kPatchElementSizes[list]);
        for (const GpuProgramPatchRecord& entry : m_Patches.lists[list])
        {
            const int elements = list < kPatchTextures ? std::max<int>(entry.elementCount, 0) : 1;
            // Overwrites the recorded bytes in place; the constructor kept only entries whose
            // values fit inside them.
            std::memcpy(m_Bytes.data() + entry.bufferOffset, values, size * size_t(elements));
            values += size * size_t(elements);
        }
    }
}

void ThreadedDisplayList::CopyRecordedPatchValues(uint8_t* out) const
{
    for (int list = 0; list < kPatchListCount; ++list)
    {
        const size_t size = size_t(kPatchElementSizes[list]);
        for (const GpuProgramPatchRecord& entry : m_Patches.lists[list])
        {
            const int elements = list < kPatchTextures ? std::max<int>(entry.elementCount, 0) : 1;
            std::memcpy(out, m_Bytes.data() + entry.bufferOffset, size * size_t(elements));
            out += size * size_t(elements);
        }
    }
}

void ThreadedDisplayList::Play(const ShaderPropertySheet* properties, bool asRecorded)
{
    if (m_Client.IsSerializing())
    {
        // A reference is taken for the pointer written into the command stream.
        AddRef();
        m_Client.WriteCommand(kGfxCmdCallDisplayList);
        m_Client.WritePointer(this);
        const size_t valueSize = GetPatchValueSize();
        if (valueSize != 0)
        {
            // The values follow the pointer in the queue, 4-byte aligned; if no room comes back
            // they are not written.
            void* at = m_Client.GetCurrentQueue()->GetWriteDataPointer(valueSize, 4);
            // Played as recorded, the values are the ones now in the recorded bytes; otherwise
            // they are resolved from the given properties and the builtins.
            if (at != nullptr && asRecorded)
                CopyRecordedPatchValues(static_cast<uint8_t*>(at));
            else if (at != nullptr)
                ResolvePatchValues(properties, static_cast<uint8_t*>(at));
        }
        m_Client.SubmitCommands();
    }
    else
    {
        const size_t valueSize = GetPatchValueSize();
        // Played as recorded, the bytes stay as they are, including values that any earlier
        // patched play wrote into them.
        if (valueSize != 0 && !asRecorded)
        {
            dynamic_array<uint8_t> values(kMemTempAlloc);
            values.resize_uninitialized(valueSize);
            ResolvePatchValues(properties, values.data());
            ApplyPatchValues(values.data());
        }
        // Without a worker the bytes are patched but not run.
        if (m_Client.GetWorker() != nullptr)
            m_Client.GetWorker()->RunDisplayList(*this);
    }
    // Whichever path ran, the client's record of stage programs and its stencil reference are set
    // to what the recording left.
    ClientQueueRecord& record = m_Client.GetCurrentQueueRecord();
    if (m_ShadersSet)
        for (int i = 0; i < 6; ++i)
            record.stagePrograms[i] = m_StagePrograms[i];
    m_Client.SetStencilReference(m_StencilRef);
}

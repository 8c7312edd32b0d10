// The device client's buffers, textures, programs and shader binding,
// draws, immediate mode, skinning, compute and the remaining small
// operations. Bulk data travels through WriteBufferData or the stream's
// streaming write.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/ThreadedVertexDeclaration.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Copies raw bytes into a reserved record at a byte offset. Going through memcpy lets a field of
// any type land at an offset the record's own pointer type does not describe, e.g. a uint32_t at
// byte 12 of a 32-byte record.
void WriteAt(uint8_t* record, size_t offset, const void* value, size_t size)
{
    std::memcpy(record + offset, value, size);
}

// Widens a pointer to a fixed 64-bit integer, so every record keeps an 8-byte slot for a pointer
// whatever the platform's pointer size.
uint64_t Address(const void* pointer)
{
    return uint64_t(reinterpret_cast<uintptr_t>(pointer));
}
}

// ---- Buffers ----

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc)
{
    // The caller always gets this proxy, never the real buffer. It is listed before either path
    // runs, so DeleteBuffer can remove it from the list in both modes.
    ThreadedBuffer* proxy = MIRUX_NEW(ThreadedBuffer, kMemGfxThread)(desc);
    AddBufferToList(proxy);
    if (m_Serializing)
    {
        // In the serializing path only the proxy's address, a false flag and a zero word travel.
        // The client does not fill realBuffer here.
        WriteCommand(kGfxCmdCreateBuffer);
        WritePointer(proxy);
        WriteBool(false);
        Write<uint32_t>(0);
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        proxy->realBuffer = m_RealDevice->CreateBuffer(desc);
    // In the direct path the proxy wraps the real buffer, so callers hold the same type in both
    // modes.
    return proxy;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
            m_RealDevice->UpdateBuffer(proxy->realBuffer, data, offset, size);
        return;
    }
    // Null data or a zero size still sends the command, but only the header with its has word at 0
    // and no payload behind it.
    const bool hasData = data != nullptr && size != 0;
    WriteCommand(kGfxCmdUpdateBuffer);
    // The 32-byte record holds: the proxy address at 0, a zero flags word at 8, the has word at
    // 12, the offset at 16 and the size at 24. For example, offset 256 and size 1024 put those two
    // 64-bit values at bytes 16 and 24.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(32));
    if (record == nullptr)
        return;
    const uint64_t address = Address(proxy);
    const uint32_t flags = 0;
    const uint32_t has = hasData ? 1u : 0u;
    WriteAt(record, 0, &address, 8);
    WriteAt(record, 8, &flags, 4);
    WriteAt(record, 12, &has, 4);
    WriteAt(record, 16, &offset, 8);
    WriteAt(record, 24, &size, 8);
    if (hasData)
        WriteBufferData(data, size, false);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return nullptr;
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    if (!m_Serializing)
        return m_RealDevice != nullptr && proxy->realBuffer != nullptr ? m_RealDevice->BeginBufferWrite(proxy->realBuffer, offset, size) : nullptr;
    // Only offset 0 together with size 0 means the whole buffer. For a 4096-byte buffer this
    // stages 4096 bytes. Offset 16 with size 0 stages nothing and returns null.
    if (offset == 0 && size == 0)
        size = proxy->GetBufferSize();
    // An earlier Begin with no End in between loses its staged bytes here, because its block is
    // freed before the new one is made.
    if (proxy->stagingBlock != nullptr)
        FreeWithLabel(proxy->stagingBlock, kMemGfxThread);
    // The block is 32-byte aligned client memory. A zero size gives no block and a null return.
    proxy->stagingBlock = size != 0 ? MIRUX_MALLOC_ALIGNED(kMemGfxThread, size_t(size), 32) : nullptr;
    proxy->stagingOffset = offset;
    proxy->stagingSize = size;
    // The caller writes into client memory, not into the GPU buffer. Nothing reaches the stream
    // until EndBufferWrite.
    return proxy->stagingBlock;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
            m_RealDevice->EndBufferWrite(proxy->realBuffer, bytesWritten);
        return;
    }
    // Never more than was staged: the rest of the block is not the caller's.
    if (bytesWritten > proxy->stagingSize)
        bytesWritten = proxy->stagingSize;
    // With nothing written or nothing staged, no command is sent, but the staging is still
    // released below. For example, 256 staged and bytesWritten 300 sends 256 bytes.
    if (bytesWritten != 0 && proxy->stagingBlock != nullptr)
    {
        WriteCommand(kGfxCmdWriteBufferRange);
        // The 24-byte record holds the proxy address at 0, the staged offset at 8 and the clamped
        // count at 16. The bytes follow as the payload.
        uint8_t* record = static_cast<uint8_t*>(WriteRecord8(24));
        if (record != nullptr)
        {
            const uint64_t address = Address(proxy);
            WriteAt(record, 0, &address, 8);
            WriteAt(record, 8, &proxy->stagingOffset, 8);
            WriteAt(record, 16, &bytesWritten, 8);
            WriteBufferData(proxy->stagingBlock, bytesWritten, false);
        }
    }
    // The block is freed only after WriteBufferData has been handed it.
    if (proxy->stagingBlock != nullptr)
        FreeWithLabel(proxy->stagingBlock, kMemGfxThread);
    // The fields are reset so that a later Begin or Delete does not free the same block again.
    proxy->stagingBlock = nullptr;
    proxy->stagingOffset = 0;
    proxy->stagingSize = 0;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
    // The proxy leaves the client's list in both modes, before anything else happens.
    RemoveBufferFromList(proxy);
    // A staging block lives only on the client, so it is freed here whichever path follows.
    if (proxy->stagingBlock != nullptr)
    {
        FreeWithLabel(proxy->stagingBlock, kMemGfxThread);
        proxy->stagingBlock = nullptr;
    }
    // When serializing, the client does not delete the proxy; it only sends its address.
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDeleteBuffer);
        WritePointer(proxy);
        SubmitCommands();
        return;
    }
    if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
        m_RealDevice->DeleteBuffer(proxy->realBuffer);
    // In the direct path the proxy is deleted right after its real buffer.
    MIRUX_DELETE(proxy, kMemGfxThread);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    // Declarations come from a shared cache, not from the real device. The result is null when no
    // cache exists.
    ThreadedVertexDeclarationCache* cache = ThreadedVertexDeclarationCache::Get();
    return cache != nullptr ? cache->GetVertexDeclaration(layout) : nullptr;
}

// ---- Draws ----

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration)
{
    // BeforeDrawCall runs before the checks, so it runs even for a draw that is then rejected.
    BeforeDrawCall();
    // The stream limit also sizes the local array below, so counts above it must never reach the
    // direct path.
    if (vertexStreamCount < 0 || vertexStreamCount > int(kGfxCmdMaxVertexStreams) || rangeCount < 0)
    {
        ErrorString(FormatString("DrawBuffers: %d vertex streams and %d ranges (at most %d streams).", vertexStreamCount, rangeCount, int(kGfxCmdMaxVertexStreams)).c_str());
        return;
    }
    // This draw picks its path by m_Threaded, while the buffer calls above use m_Serializing.
    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr)
            return;
        // Each proxy is swapped for its real buffer through RealBuffer. The check above keeps
        // count within this array's size.
        GfxBuffer* streams[kGfxCmdMaxVertexStreams];
        const int count = vertexStreamCount;
        for (int i = 0; i < count; ++i)
            streams[i] = RealBuffer(vertexBuffers[i]);
        m_RealDevice->DrawBuffers(RealBuffer(indexBuffer), streams, strides, count, ranges, rangeCount, ResolveThreadedVertexDeclaration(declaration, *m_RealDevice));
        return;
    }
    // The ranges travel inline. Checking their size before anything is written means an oversized
    // call leaves no partial command.
    if (!FitsInline(sizeof(DrawBuffersRange) * uint64_t(rangeCount), "DrawBuffers"))
        return;
    WriteCommand(kGfxCmdDrawBuffers);
    // The 32-byte record holds: the index buffer address at 0, the stream count at 8, the range
    // count at 12 and the declaration at 16. Bytes 24 to 31 are not written.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(32));
    if (record == nullptr)
        return;
    const uint64_t index = Address(indexBuffer);
    const uint64_t decl = Address(declaration);
    WriteAt(record, 0, &index, 8);
    WriteAt(record, 8, &vertexStreamCount, 4);
    WriteAt(record, 12, &rangeCount, 4);
    WriteAt(record, 16, &decl, 8);
    // Each stream adds a 16-byte record with the buffer address at 0 and the stride at 8. For
    // example, two streams add 32 bytes after the header.
    for (int i = 0; i < vertexStreamCount; ++i)
    {
        uint8_t* stream = static_cast<uint8_t*>(WriteRecord8(16));
        if (stream == nullptr)
            return;
        const uint64_t buffer = Address(vertexBuffers[i]);
        WriteAt(stream, 0, &buffer, 8);
        WriteAt(stream, 8, &strides[i], 4);
    }
    // The ranges are copied by value. Three ranges add 3 × sizeof(DrawBuffersRange) bytes.
    WriteBytes(ranges, sizeof(DrawBuffersRange) * size_t(rangeCount));
    SubmitCommands();
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexStreamCount,
    VertexDeclaration* declaration, uint32_t topology, int32_t argumentBufferID, uint32_t argumentOffset)
{
    BeforeDrawCall();
    if (vertexStreamCount < 0 || vertexStreamCount > int(kGfxCmdMaxVertexStreams))
    {
        ErrorString(FormatString("DrawBuffersIndirect: %d vertex streams (at most %d).", vertexStreamCount, int(kGfxCmdMaxVertexStreams)).c_str());
        return;
    }
    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr)
            return;
        GfxBuffer* streams[kGfxCmdMaxVertexStreams];
        const int count = vertexStreamCount;
        for (int i = 0; i < count; ++i)
            streams[i] = RealBuffer(vertexBuffers[i]);
        m_RealDevice->DrawBuffersIndirect(RealBuffer(indexBuffer), streams, strides, count, ResolveThreadedVertexDeclaration(declaration, *m_RealDevice),
            topology, argumentBufferID, argumentOffset);
        return;
    }
    WriteCommand(kGfxCmdDrawBuffersIndirect);
    // The 40-byte record holds: the index buffer at 0, the stream count at 8, the declaration at
    // 16, topology at 24, the argument buffer id at 28 and the argument offset at 32. Bytes 12 to
    // 15 are not written. No ranges travel; only where the arguments sit.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(40));
    if (record == nullptr)
        return;
    const uint64_t index = Address(indexBuffer);
    const uint64_t decl = Address(declaration);
    WriteAt(record, 0, &index, 8);
    WriteAt(record, 8, &vertexStreamCount, 4);
    WriteAt(record, 16, &decl, 8);
    WriteAt(record, 24, &topology, 4);
    WriteAt(record, 28, &argumentBufferID, 4);
    WriteAt(record, 32, &argumentOffset, 4);
    for (int i = 0; i < vertexStreamCount; ++i)
    {
        uint8_t* stream = static_cast<uint8_t*>(WriteRecord8(16));
        if (stream == nullptr)
            return;
        const uint64_t buffer = Address(vertexBuffers[i]);
        WriteAt(stream, 0, &buffer, 8);
        WriteAt(stream, 8, &strides[i], 4);
    }
    SubmitCommands();
}

void GfxDeviceClient::DrawNullGeometry(uint32_t topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    // No SubmitCommands here, so the command waits in the stream until a later call submits.
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDrawNullGeometry);
        Write<uint32_t>(topology);
        Write<int32_t>(vertexCount);
        Write<int32_t>(instanceCount);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
}

void GfxDeviceClient::DrawProcedural(uint32_t topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    BeforeDrawCall();
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDrawProcedural);
        Write<uint32_t>(topology);
        WritePointer(indexBuffer);
        Write<int32_t>(indexCount);
        Write<int32_t>(instanceCount);
        Write<int32_t>(firstIndex);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->DrawProcedural(topology, RealBuffer(indexBuffer), indexCount, instanceCount, firstIndex);
}

void GfxDeviceClient::CountSetPassCall()
{
    // Only the command id is written; there is no payload.
    if (m_Threaded)
        WriteCommand(kGfxCmdCountSetPassCall);
    else if (m_RealDevice != nullptr)
        m_RealDevice->CountSetPassCall();
}

void GfxDeviceClient::ReleaseSharedMeshData(void* data)
{
    // The data itself is not touched here. Only its address is queued, in stream order behind the
    // commands already written.
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdReleaseSharedMeshData);
        WritePointer(data);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseSharedMeshData(data);
}

void GfxDeviceClient::ReleaseSharedTextureData(void* data)
{
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdReleaseSharedTextureData);
        WritePointer(data);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseSharedTextureData(data);
}

void GfxDeviceClient::ReleaseAsyncCommandArg(GfxDeviceAsyncCommandArg* arg)
{
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdReleaseAsyncCommandArg);
        WritePointer(arg);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseAsyncCommandArg(arg);
}

void GfxDeviceClient::NewDynamicVBOFrame(uint32_t frame)
{
    if (m_Threaded)
    {
        // This command is submitted at once rather than left for a later submit.
        WriteCommand(kGfxCmdNewDynamicVBOFrame);
        Write<uint32_t>(frame);
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->NewDynamicVBOFrame(frame);
}

// ---- Geometry jobs

void GfxDeviceClient::ScheduleGeometryJobs(JobFunc* job, const GeometryJobDesc* jobs, int count)
{
    // A null job, a null list or a non-positive count records nothing in either mode.
    if (job == nullptr || jobs == nullptr || count <= 0)
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ScheduleGeometryJobsOnDevice(job, jobs, count, true);
        return;
    }
    // A replay would run the jobs again into output records of a past frame.
    m_CurrentRecord->recordingInvalid = true;
    // Descriptions are independent: a long list travels as several commands
    // that each fit the ring.
    int perCommand = count;
    // A growable stream takes the whole list in one command. A fixed ring gets chunks of at most
    // half its capacity, less 16 bytes. For example, with capacity 65536 and a 64-byte
    // GeometryJobDesc, (32768 - 16) / 64 = 511, so 1200 jobs go as 511, 511 and 178. There is
    // never less than one per command.
    if (m_CurrentQueue->GetMode() != ThreadedStreamBuffer::kModeGrowable)
        perCommand = std::max(1, int(std::min<uint64_t>(uint64_t(count), (m_CurrentQueue->GetCapacity() / 2 - 16) / sizeof(GeometryJobDesc))));
    for (int first = 0; first < count; first += perCommand)
    {
        // The last chunk takes whatever is left, e.g. 1200 - 1022 = 178.
        const int n = std::min(perCommand, count - first);
        WriteCommand(kGfxCmdScheduleGeometryJobs);
        WritePointer(reinterpret_cast<const void*>(job));
        Write<int32_t>(n);
        // Each chunk's descriptions are copied by value right behind its count.
        void* at = WriteRecord8(sizeof(GeometryJobDesc) * size_t(n));
        if (at != nullptr)
            std::memcpy(at, jobs + first, sizeof(GeometryJobDesc) * size_t(n));
    }
    // A single submit covers all the chunks.
    SubmitCommands();
}

void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(JobForEachFunc* job, JobFunc* combine, GeometryJobCompletionFunc* completion,
    DynamicVBOGeometryJobDesc* jobs, int count, uint32_t topology, DynamicVBOChunkHandle* handle)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ScheduleDynamicVBOGeometryJobs(job, combine, completion, jobs, count, topology, handle);
        return;
    }
    // A null handle records nothing in the threaded path. The direct path passes it through as it
    // is.
    if (handle == nullptr)
        return;
    // The caller draws the chunk later through this client's buffer, which
    // knows it by this handle; the worker maps it to the real chunk.
    if (DynamicVBO* vbo = GetDynamicVBO())
        vbo->CreateChunkHandle(*handle);
    m_CurrentRecord->recordingInvalid = true;
    WriteCommand(kGfxCmdScheduleDynamicVBOGeometryJobs);
    WritePointer(reinterpret_cast<const void*>(job));
    WritePointer(reinterpret_cast<const void*>(combine));
    WritePointer(reinterpret_cast<const void*>(completion));
    // A negative count goes out as 0.
    Write<uint32_t>(uint32_t(std::max(count, 0)));
    // The job array travels by address, not copied as in ScheduleGeometryJobs.
    WritePointer(jobs);
    Write<uint32_t>(topology);
    // The handle is copied after CreateChunkHandle has filled it, so the worker sees the same
    // value the caller keeps.
    void* at = WriteRecord8(sizeof(DynamicVBOChunkHandle));
    if (at != nullptr)
        std::memcpy(at, handle, sizeof(DynamicVBOChunkHandle));
    SubmitCommands();
}

void GfxDeviceClient::WaitForGeometryJob(uint32_t fenceID)
{
    // Only the index bits of the fence id are kept. An index that is not allocated is ignored, so
    // unknown ids do nothing.
    const uint32_t index = fenceID & IndexFreeList::kIndexMask;
    if (!m_GeometryJobFenceIDs.IsAllocated(index))
        return;
    // The index is released before the wait is issued, so a second wait on the same id returns
    // early at the check above.
    m_GeometryJobFenceIDs.Release(index);
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdWaitForGeometryJob);
        Write<uint32_t>(index);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->FinishGeometryJob(index);
}

void GfxDeviceClient::EndGeometryJobFrame()
{
    // Every fence index is freed at the end of the frame, so later waits on ids from that frame do
    // nothing.
    m_GeometryJobFenceIDs.ReleaseAll();
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdEndGeometryJobFrame);
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->FinishGeometryJobRecords();
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // The VBO is built around this client in both modes and allocated under kMemGfxDevice.
    return MIRUX_NEW(ThreadedDynamicVBO, kMemGfxDevice)(*this);
}

bool GfxDeviceClient::SkipGraphicsJobsSync() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // This returns true when no settings exist or graphics jobs are off.
    return settings == nullptr || !settings->graphicsJobs;
}

// ---- Skin pose buffers ----

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    // This follows the same proxy pattern as CreateBuffer, but branches on m_Threaded. In the
    // threaded path realBuffer is not set here.
    ThreadedGPUSkinPoseBuffer* proxy = MIRUX_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdCreateGPUSkinPoseBuffer);
        WritePointer(proxy);
        SubmitCommands();
    }
    else if (m_RealDevice != nullptr)
        proxy->realBuffer = m_RealDevice->CreateGPUSkinPoseBuffer();
    return proxy;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    // In the threaded path the client does not delete the proxy; it only sends its address.
    if (m_Threaded)
    {
        WriteCommand(kGfxCmdDeleteGPUSkinPoseBuffer);
        WritePointer(proxy);
        SubmitCommands();
        return;
    }
    if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
        m_RealDevice->DeleteGPUSkinPoseBuffer(proxy->realBuffer);
    MIRUX_DELETE(proxy, kMemGfxThread);
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    if (buffer == nullptr || boneCount < 0)
        return;
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    // The bone count is stored on the proxy before the mode split, so the client keeps it in both
    // modes.
    proxy->boneCount = boneCount;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
            m_RealDevice->UpdateSkinPoseBuffer(proxy->realBuffer, bones, boneCount);
        return;
    }
    // The caller's pose may change after the call: it travels by value.
    WriteCommand(kGfxCmdUpdateSkinPoseBuffer);
    WritePointer(proxy);
    Write<int32_t>(boneCount);
    // For example, 30 bones at 64 bytes per matrix send 1920 bytes.
    WriteBufferData(bones, uint64_t(boneCount) * sizeof(Matrix4x4f), false);
    SubmitCommands();
}

void GfxDeviceClient::SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skinData, GPUSkinPoseBuffer* pose, GfxBuffer* destination,
    int vertexCount, int bonesPerVertex, uint32_t channels, bool flush)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SkinOnGPU(RealBuffer(source), sourceStride, RealBuffer(skinData),
                pose != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(pose)->realBuffer : nullptr, RealBuffer(destination), vertexCount,
                bonesPerVertex, channels, flush);
        return;
    }
    WriteCommand(kGfxCmdSkinOnGPU);
    // The 56-byte record holds five 8-byte slots from 0 to 39: source, stride, skin data, pose and
    // destination. Then come vertex and bone counts at 40 and 44, channels at 48 and the flush
    // byte at 52. Bytes 53 to 55 are not written.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(56));
    if (record == nullptr)
        return;
    // The stride is sign-extended through int64_t, so a stride of -12 keeps its value when read
    // back as 64-bit.
    const uint64_t addresses[5] = { Address(source), uint64_t(int64_t(sourceStride)), Address(skinData), Address(pose), Address(destination) };
    const int32_t counts[2] = { vertexCount, bonesPerVertex };
    const uint8_t flushByte = flush ? 1 : 0;
    WriteAt(record, 0, addresses, sizeof(addresses));
    WriteAt(record, 40, counts, 8);
    WriteAt(record, 48, &channels, 4);
    WriteAt(record, 52, &flushByte, 1);
    SubmitCommands();
}

void GfxDeviceClient::UpdateSkinBonePoses(void* target, int boneCount, const Matrix4x4f* bones)
{
    // A null array with a nonzero count is rejected. Zero bones with a null array are accepted and
    // send no bytes.
    if (boneCount < 0 || (bones == nullptr && boneCount != 0))
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateSkinBonePoses(target, boneCount, bones);
        return;
    }
    // The poses travel by value: the caller may reuse them at once.
    WriteCommand(kGfxCmdUpdateSkinBonePoses);
    Write<int32_t>(boneCount);
    WritePointer(target);
    WriteBufferData(bones, uint64_t(boneCount) * sizeof(Matrix4x4f), false);
    SubmitCommands();
}

// ---- Dynamic batching ----

void GfxDeviceClient::BeginDynamicBatching(uint32_t channels, int stride, int maxVertices, int maxIndices, uint32_t topology)
{
    // The stride is kept on the client in both modes, because DynamicBatchMesh sizes its copies
    // with it. A negative stride becomes 0, which makes every vertex copy empty.
    m_BatchStride = stride > 0 ? stride : 0;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->BeginDynamicBatching(channels, stride, maxVertices, maxIndices, topology);
        return;
    }
    WriteCommand(kGfxCmdBeginDynamicBatching);
    // Five int32 fields: channels, stride, max vertices, max indices and topology.
    const int32_t record[5] = { int32_t(channels), stride, maxVertices, maxIndices, int32_t(topology) };
    WriteBytes(record, sizeof(record));
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertices, int firstVertex, int vertexCount, const void* indices,
    int firstIndex, int indexCount)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, firstIndex, indexCount);
        return;
    }
    // These checks run only in the threaded path. The direct path hands the arguments over
    // unchecked.
    if (firstVertex < 0 || vertexCount < 0 || firstIndex < 0 || indexCount < 0 || (vertices == nullptr && vertexCount != 0) ||
        (indices == nullptr && indexCount != 0))
    {
        ErrorString("DynamicBatchMesh: the mesh's ranges and data disagree.");
        return;
    }
    // Indices may name any vertex up to the range's end, so everything from
    // the start of both arrays up to the range ends travels.
    const uint64_t vertexBytes = vertexCount != 0 ? (uint64_t(firstVertex) + uint64_t(vertexCount)) * uint64_t(m_BatchStride) : 0;
    const uint64_t indexBytes = indexCount != 0 ? (uint64_t(firstIndex) + uint64_t(indexCount)) * 2 : 0;
    // Rounding up to 4 makes the index bytes start on a 4-byte boundary. For example, 18 vertex
    // bytes pad to 20, so the indices start at offset 20.
    const uint64_t paddedVertexBytes = (vertexBytes + 3) & ~uint64_t(3);
    // The combined payload must fit in 32 bits.
    if (paddedVertexBytes + indexBytes > 0xFFFFFFFFu)
    {
        ErrorString("DynamicBatchMesh: the mesh is too large to batch.");
        return;
    }
    // The scratch array is reused across calls. If it does not reach the asked size, the mesh is
    // dropped before any command is written.
    m_BatchScratch.resize_uninitialized(size_t(paddedVertexBytes + indexBytes));
    if (m_BatchScratch.size() != paddedVertexBytes + indexBytes)
        return;
    if (vertexBytes != 0)
        std::memcpy(m_BatchScratch.data(), vertices, size_t(vertexBytes));
    if (indexBytes != 0)
        std::memcpy(m_BatchScratch.data() + paddedVertexBytes, indices, size_t(indexBytes));

    WriteCommand(kGfxCmdDynamicBatchMesh);
    const int32_t counts[4] = { firstVertex, vertexCount, firstIndex, indexCount };
    const uint64_t sizes[2] = { paddedVertexBytes, indexBytes };
    // The 96-byte record holds: the matrix at 0 to 63, the four counts at 64 to 79, and the padded
    // vertex and index byte sizes at 80 to 95. A single payload then carries both arrays.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(96));
    if (record == nullptr)
        return;
    WriteAt(record, 0, &matrix, 64);
    WriteAt(record, 64, counts, 16);
    WriteAt(record, 80, sizes, 16);
    WriteBufferData(m_BatchScratch.data(), paddedVertexBytes + indexBytes, false);
    SubmitCommands();
}

void GfxDeviceClient::EndDynamicBatching(int transformType)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->EndDynamicBatching(transformType);
        return;
    }
    WriteCommand(kGfxCmdEndDynamicBatching);
    Write<int32_t>(transformType);
    SubmitCommands();
}

// ---- Textures ----

void GfxDeviceClient::SetTextureParams(uint32_t textureID, const GfxTextureParams& params)
{
    // Either flag sends the call through the stream; only when both are off does it reach the real
    // device directly.
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetTextureParams(textureID, params);
        return;
    }
    WriteCommand(kGfxCmdSetTextureParams);
    Write<uint32_t>(textureID);
    uint8_t record[sizeof(GfxTextureParams)];
    // The parameter struct travels as raw bytes of its own size.
    std::memcpy(record, &params, sizeof(record));
    WriteBytes(record, sizeof(record));
    SubmitCommands();
}

void GfxDeviceClient::UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture2D(textureID, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, colorSpace);
        return;
    }
    // The current record is marked invalid before the checks, so even a rejected upload leaves it
    // marked.
    m_CurrentRecord->recordingInvalid = true;
    if (dataSize < 0 || (data == nullptr && dataSize != 0))
    {
        ErrorString("UploadTexture2D: the data and its size disagree.");
        return;
    }
    WriteCommand(kGfxCmdUploadTexture2D);
    // Nine int32 fields, in parameter order, with uploadFlags cast to int32.
    const int32_t record[9] = { int32_t(textureID), dimension, dataSize, width, height, format, mipCount, int32_t(uploadFlags), colorSpace };
    WriteBytes(record, sizeof(record));
    // Bit 0 of uploadFlags picks WriteBufferData's third argument. For example, flags 3 pass true
    // and flags 2 pass false. No submit follows here.
    WriteBufferData(data, uint64_t(dataSize), (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureSubData2D(textureID, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    if (dataSize < 0 || (data == nullptr && dataSize != 0))
    {
        ErrorString("UploadTextureSubData2D: the data and its size disagree.");
        return;
    }
    WriteCommand(kGfxCmdUploadTextureSubData2D);
    const int32_t record[9] = { int32_t(textureID), dataSize, mipLevel, x, y, width, height, format, colorSpace };
    WriteBytes(record, sizeof(record));
    // The third argument is always false for sub-data, whatever the flags.
    WriteBufferData(data, uint64_t(dataSize), false);
}

void GfxDeviceClient::DeleteTexture(uint32_t textureID)
{
    // Only m_Serializing picks the path here.
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DeleteTexture(textureID);
        return;
    }
    // This waits for the main device's async jobs before writing the delete, so none started
    // earlier is still running when it is queued.
    if (GfxDevice* mainDevice = GetGfxDevicePtr())
        mainDevice->WaitAsyncJobs();
    WriteCommand(kGfxCmdDeleteTexture);
    Write<uint32_t>(textureID);
}

void GfxDeviceClient::CopyTexture(uint32_t source, uint32_t destination)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyTexture(source, destination);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    WriteCommand(kGfxCmdCopyTexture);
    Write<uint32_t>(source);
    Write<uint32_t>(destination);
}

void GfxDeviceClient::CreateSizedTexture2D(uint32_t textureID, int width, int height, int format, int& outWidth, int& outHeight)
{
    // The outputs start at 1×1. They stay that way when there is no device, when the queue is not
    // the main ring, or when the record cannot be reserved.
    outWidth = 1;
    outHeight = 1;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CreateSizedTexture2D(textureID, width, height, format, outWidth, outHeight);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    // The answer needs a wait for the worker, so this is done only on the main ring with a worker
    // present. While a display list records, the caller gets 1×1.
    if (m_Worker == nullptr || m_CurrentQueue != m_Records[0].stream)
        return;
    // The answer lands in this stack array. Its address travels in the record, and the wait below
    // keeps it alive until the worker has written it.
    int32_t result[2] = { 1, 1 };
    WriteCommand(kGfxCmdCreateSizedTexture2D);
    // The 32-byte record holds five int32 values at 0 to 19 and the answer address at 24. Bytes 20
    // to 23 are not written.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(32));
    if (record == nullptr)
        return;
    const int32_t values[5] = { int32_t(textureID), width, height, format, 1 };
    const uint64_t answer = Address(result);
    WriteAt(record, 0, values, 20);
    WriteAt(record, 24, &answer, 8);
    SubmitCommands();
    WaitForWorker(m_Worker->GetDoneSemaphore());
    outWidth = result[0];
    outHeight = result[1];
}

// This is the shared check for the upload calls below. It marks the record invalid first, then
// rejects negative sizes, sizes above INT32_MAX, and null data with a nonzero size. On false the
// caller writes nothing.
bool GfxDeviceClient::RecordsUpload(const uint8_t* data, int64_t dataSize, const char* operation)
{
    m_CurrentRecord->recordingInvalid = true;
    if (dataSize < 0 || dataSize > INT32_MAX || (data == nullptr && dataSize != 0))
    {
        ErrorString(FormatString("%s: the data and its size disagree.", operation).c_str());
        return false;
    }
    return true;
}

void GfxDeviceClient::UploadTextureCube(uint32_t textureID, const uint8_t* data, int dataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureCube(textureID, data, dataSize, size, format, mipCount, uploadFlags, colorSpace);
        return;
    }
    if (!RecordsUpload(data, dataSize, "UploadTextureCube"))
        return;
    WriteCommand(kGfxCmdUploadTextureCube);
    // Here colorSpace comes before uploadFlags, which is the reverse of the 2D record's order.
    const int32_t record[7] = { int32_t(textureID), dataSize, size, format, mipCount, colorSpace, int32_t(uploadFlags) };
    WriteBytes(record, sizeof(record));
    WriteBufferData(data, uint64_t(dataSize), (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTexture3D(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
    uint32_t uploadFlags)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture3D(textureID, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
        return;
    }
    if (!RecordsUpload(data, dataSize, "UploadTexture3D"))
        return;
    WriteCommand(kGfxCmdUploadTexture3D);
    const int32_t record[8] = { int32_t(textureID), dataSize, width, height, depth, format, mipCount, int32_t(uploadFlags) };
    WriteBytes(record, sizeof(record));
    WriteBufferData(data, uint64_t(dataSize), (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTexture2DArray(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
    uint32_t uploadFlags, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture2DArray(textureID, data, dataSize, width, height, depth, format, mipCount, uploadFlags, colorSpace);
        return;
    }
    if (!RecordsUpload(data, dataSize, "UploadTexture2DArray"))
        return;
    WriteCommand(kGfxCmdUploadTexture2DArray);
    // The 48-byte record holds: the texture id at 0, the size as 64-bit at 8, and seven int32
    // values at 16 to 43. Bytes 4 to 7 and 44 to 47 are not written.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(48));
    if (record == nullptr)
        return;
    const uint64_t size = uint64_t(dataSize);
    const int32_t values[7] = { width, height, depth, format, mipCount, int32_t(uploadFlags), colorSpace };
    WriteAt(record, 0, &textureID, 4);
    WriteAt(record, 8, &size, 8);
    WriteAt(record, 16, values, sizeof(values));
    WriteBufferData(data, size, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTextureCubeArray(uint32_t textureID, const uint8_t* data, int dataSize, int size, int cubes, int format, int mipCount,
    uint32_t uploadFlags, int colorSpace)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureCubeArray(textureID, data, dataSize, size, cubes, format, mipCount, uploadFlags, colorSpace);
        return;
    }
    if (!RecordsUpload(data, dataSize, "UploadTextureCubeArray"))
        return;
    WriteCommand(kGfxCmdUploadTextureCubeArray);
    // The 40-byte record holds: the texture id at 0, the 64-bit byte count at 8, and six int32
    // values at 16 to 39. Bytes 4 to 7 are not written.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(40));
    if (record == nullptr)
        return;
    const uint64_t bytes = uint64_t(dataSize);
    const int32_t values[6] = { size, cubes, format, mipCount, int32_t(uploadFlags), colorSpace };
    WriteAt(record, 0, &textureID, 4);
    WriteAt(record, 8, &bytes, 8);
    WriteAt(record, 16, values, sizeof(values));
    WriteBufferData(data, bytes, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::CopyTextureElement(uint32_t source, int sourceElement, int sourceMip, uint32_t destination, int destinationElement, int destinationMip)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    WriteCommand(kGfxCmdCopyTextureElement);
    // Six int32 fields, source first and destination second, each as id, element and mip.
    const int32_t record[6] = { int32_t(source), sourceElement, sourceMip, int32_t(destination), destinationElement, destinationMip };
    WriteBytes(record, sizeof(record));
}

void GfxDeviceClient::CopyTextureRegion(uint32_t source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
    uint32_t destination, int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    if (!m_Threaded && !m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination, destinationElement,
                destinationMip, destinationX, destinationY);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    WriteCommand(kGfxCmdCopyTextureRegion);
    // Twelve int32 fields: the source id, element, mip, x, y, the shared width and height, then
    // the destination id, element, mip, x and y.
    const int32_t record[12] = { int32_t(source), sourceElement, sourceMip, sourceX, sourceY, width, height, int32_t(destination), destinationElement,
        destinationMip, destinationX, destinationY };
    WriteBytes(record, sizeof(record));
}

void GfxDeviceClient::UploadSizedTexture2D(uint32_t textureID, int tileX, int tileY, int mipLevel, const uint8_t* data, int dataSize, uint32_t value)
{
    // Only m_Serializing picks the path here, as for DeleteTexture.
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadSizedTexture2D(textureID, tileX, tileY, mipLevel, data, dataSize, value);
        return;
    }
    if (!RecordsUpload(data, dataSize, "UploadSizedTexture2D"))
        return;
    // Without bytes the tile travels with size 0 and the device gets null.
    const int32_t size = data != nullptr ? dataSize : 0;
    WriteCommand(kGfxCmdUploadSizedTexture2D);
    const int32_t record[6] = { int32_t(textureID), tileX, tileY, mipLevel, size, int32_t(value) };
    WriteBytes(record, sizeof(record));
    // With a payload the bytes follow through WriteBufferData. Without one the bare command is
    // submitted here.
    if (size != 0)
        WriteBufferData(data, uint64_t(size), false);
    else
        SubmitCommands();
}

void GfxDeviceClient::UpdateExternalTexture(uint32_t textureID, void* nativeTexture)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateExternalTexture(textureID, nativeTexture);
        return;
    }
    WriteCommand(kGfxCmdUpdateExternalTexture);
    // The 24-byte record holds the texture id at 0 and the native pointer as 64-bit at 8. Bytes 4
    // to 7 and 16 to 23 are not written.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(24));
    if (record == nullptr)
        return;
    const uint64_t native = Address(nativeTexture);
    WriteAt(record, 0, &textureID, 4);
    WriteAt(record, 8, &native, 8);
    SubmitCommands();
}

void GfxDeviceClient::UnregisterExternalTexture(uint32_t textureID)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UnregisterExternalTexture(textureID);
        return;
    }
    WriteCommand(kGfxCmdUnregisterExternalTexture);
    Write<uint32_t>(textureID);
    SubmitCommands();
}

void GfxDeviceClient::SetTextureName(uint32_t textureID, const char* name)
{
    if (name == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetTextureName(textureID, name);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    // A name longer than kGfxCmdMaxNameLength loses its tail. No terminating zero is written, so
    // only the length marks where it ends.
    const uint32_t length = uint32_t(std::min<size_t>(std::strlen(name), kGfxCmdMaxNameLength));
    WriteCommand(kGfxCmdSetTextureName);
    Write<uint32_t>(textureID);
    Write<uint32_t>(length);
    WriteBytes(name, length);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (name == nullptr || buffer == nullptr)
        return;
    if (!m_Serializing)
    {
        // The proxy is unwrapped twice, once to test and once to pass on. A proxy with no real
        // buffer is skipped.
        if (m_RealDevice != nullptr && RealBuffer(buffer) != nullptr)
            m_RealDevice->SetBufferName(RealBuffer(buffer), name);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    const uint64_t length = std::min<size_t>(std::strlen(name), kGfxCmdMaxNameLength);
    WriteCommand(kGfxCmdSetBufferName);
    // The 16-byte record holds the buffer address at 0 and the 64-bit name length at 8. The name
    // bytes follow.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(16));
    if (record == nullptr)
        return;
    const uint64_t address = Address(buffer);
    WriteAt(record, 0, &address, 8);
    WriteAt(record, 8, &length, 8);
    WriteBytes(name, size_t(length));
}

// ---- Programs and shader binding ----

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output)
{
    // Direct creation is used when not threaded, on the device owner's thread, without a worker or
    // ring, or after the worker has failed. Otherwise the request is handed to the worker and this
    // thread blocks.
    if (!m_Threaded || IsGfxDeviceOwnerThread() || m_Worker == nullptr || m_Records[0].stream == nullptr || m_Worker->HasFailed())
        return m_RealDevice != nullptr ? m_RealDevice->CreateGpuProgram(programType, source, output) : nullptr;

    // The request, its event and the result all live on this stack. The wait below keeps them
    // alive while the worker fills result.
    GpuProgram* result = nullptr;
    GfxProgramRequest request;
    request.programType = programType;
    request.source = &source;
    request.output = &output;
    request.result = &result;
    request.done.Create();
    m_Worker->QueueProgramRequest(request);
    // Always into the ring, also while a display list records: a program is
    // never part of a list.
    ThreadedStreamBuffer& ring = *m_Records[0].stream;
    ring.WriteValueType<uint32_t>(kGfxCmdCreateQueuedPrograms);
    // The command is submitted before the wait, so the worker can reach it.
    ring.WriteSubmitData();
    request.done.WaitForSignal();
    // The event is destroyed only after it has signalled.
    request.done.Destroy();
    return result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // On the owner's thread the program is destroyed directly, even when threaded.
    if (!m_Threaded || IsGfxDeviceOwnerThread())
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyGpuProgram(program);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    WriteCommand(kGfxCmdDestroyGpuProgram);
    WritePointer(program);
}

void GfxDeviceClient::DestroySubProgram(void* subProgram)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroySubProgram(subProgram);
        return;
    }
    m_CurrentRecord->recordingInvalid = true;
    WriteCommand(kGfxCmdDestroySubProgram);
    WritePointer(subProgram);
}

bool GfxDeviceClient::IsShaderActive(int shaderStage) const
{
    // Six stages; any other index is reported inactive.
    return shaderStage >= 0 && shaderStage < 6 && m_CurrentRecord->stagePrograms[shaderStage];
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet* first,
    const ShaderPropertySheet* second)
{
    GpuProgram* stagePrograms[6] = {};
    const GpuProgramParameters* stageTables[6] = {};
    ClientQueueRecord& record = *m_CurrentRecord;
    // All stage flags are cleared before this call's programs set them again.
    record.ClearStages();
    for (int i = 0; i < 6; ++i)
    {
        // A stage is skipped when its program or table is missing, or when either array is null.
        if (programs == nullptr || programs[i] == nullptr || parameters == nullptr || parameters[i] == nullptr)
            continue;
        stagePrograms[i] = programs[i];
        stageTables[i] = parameters[i];
        // A kind equal to the slot index marks that stage. Kind 6 marks stages 1 and 2 together.
        // Any other kind marks nothing, though the program is still bound. For example, a kind-6
        // program in slot 3 flags stages 1 and 2 but not 3.
        const int kind = programs[i]->GetKind();
        if (kind == i)
            record.stagePrograms[i] = true;
        else if (kind == 6)
            record.stagePrograms[1] = record.stagePrograms[2] = true;
    }
    record.shadersSet = true;

    if (m_Serializing)
    {
        // Each stage is prepared aside first: the table's size estimate holds
        // only when it was finalized after its last addition, so ring space is
        // never reserved from it, and a call too large for the ring is
        // dropped before any of it is written.
        const bool patching = m_IsRecording;
        // patchStart holds each list's size before each stage. Stage i's new entries are therefore
        // the range from patchStart[i] to patchStart[i + 1].
        size_t patchStart[6][kPatchListCount] = {};
        uint64_t total = 0;
        for (int i = 0; i < 6; ++i)
        {
            m_ParameterScratch[i].clear();
            for (int list = 0; list < kPatchListCount; ++list)
                patchStart[i][list] = record.patches.lists[list].size();
            if (stagePrograms[i] == nullptr)
                continue;
            uint8_t usedDefault = 0;
            PrepareGpuProgramParameters(*stageTables[i], first, second, m_ParameterScratch[i], 0, patching ? &record.patches : nullptr, &usedDefault);
            if (usedDefault != 0)
                record.recordingInvalid = true;
            // Each stage costs a 4-byte size word plus its parameters padded to 4. For example, 13
            // bytes cost 4 + 16 = 20.
            total += 4 + ((m_ParameterScratch[i].size() + 3) & ~size_t(3));
        }
        if (!FitsInline(total, "SetShadersMainThread"))
        {
            // Cutting back to the sizes before stage 0 removes every patch entry this call added.
            for (int list = 0; list < kPatchListCount; ++list)
                record.patches.lists[list].resize_uninitialized(patchStart[0][list]);
            return;
        }
        WriteCommand(kGfxCmdSetShaders);
        // The 96-byte record holds twelve addresses: programs in slots 0 to 5 and tables in slots
        // 6 to 11. Empty stages still take their slots.
        uint64_t* addresses = static_cast<uint64_t*>(WriteRecord8(96));
        if (addresses == nullptr)
            return;
        for (int i = 0; i < 6; ++i)
        {
            addresses[i] = Address(stagePrograms[i]);
            addresses[6 + i] = Address(stageTables[i]);
        }
        for (int i = 0; i < 6; ++i)
        {
            if (stagePrograms[i] == nullptr)
                continue;
            const dynamic_array<uint8_t>& parameters = m_ParameterScratch[i];
            Write<uint32_t>(uint32_t(parameters.size()));
            // A display list's stream never wraps: the bytes land here.
            const uint64_t at = uint64_t(m_CurrentQueue->GetWritePosition());
            WriteBytes(parameters.data(), parameters.size());
            if (!patching)
                continue;
            const int nextStage = i + 1;
            for (int list = 0; list < kPatchListCount; ++list)
            {
                // The last stage's range runs to each list's current end.
                const size_t end = nextStage < 6 ? patchStart[nextStage][list] : record.patches.lists[list].size();
                for (size_t e = patchStart[i][list]; e < end; ++e)
                    record.patches.lists[list][e].bufferOffset += at;
            }
        }
        SubmitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // A threadable device takes prepared parameter bytes. The temporary arrays live until this
    // call returns.
    if (m_RealDevice->IsThreadable())
    {
        dynamic_array<uint8_t> buffers[6] = { dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
            dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc) };
        const uint8_t* pointers[6] = {};
        for (int i = 0; i < 6; ++i)
        {
            if (stagePrograms[i] == nullptr)
                continue;
            PrepareGpuProgramParameters(*stageTables[i], first, second, buffers[i], 0, nullptr, nullptr);
            pointers[i] = buffers[i].data();
        }
        static_cast<GfxThreadableDevice*>(m_RealDevice)->SetShadersThreadable(stagePrograms, stageTables, pointers);
    }
    else
    {
        m_RealDevice->SetShadersMainThread(stagePrograms, stageTables, first, second);
    }
    // Transform-changed bits are cleared only in the direct path, after binding.
    m_RealDevice->ClearTransformChangedBits();
}

void GfxDeviceClient::SetShaderProperties(const ShaderPropertySheet& sheet)
{
    // An empty sheet is ignored in both modes.
    if (sheet.GetPropertyCount() == 0)
        return;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetShaderProperties(sheet);
        return;
    }
    // The caller's sheet may change at once: the worker gets its own copy and frees it.
    ShaderPropertySheet* copy = MIRUX_NEW(ShaderPropertySheet, kMemGfxThread)(kMemGfxThread, sheet);
    WriteCommand(kGfxCmdSetShaderPropertiesCopied);
    WritePointer(copy);
}

void GfxDeviceClient::SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings)
{
    // The count is checked before either path, so the direct device never sees an out-of-range
    // count.
    if (count < 0 || count > int(kGfxCmdMaxTextureBindings))
    {
        ErrorString(FormatString("SetTextures: %d bindings (at most %d).", count, int(kGfxCmdMaxTextureBindings)).c_str());
        return;
    }
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetTextures);
        Write<int32_t>(shaderStage);
        Write<int32_t>(count);
        // The bindings are copied by value. No submit follows here.
        WriteBytes(bindings, sizeof(GfxTextureBinding) * size_t(count));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetTextures(shaderStage, count, bindings);
}

void GfxDeviceClient::SetExtraTextureBindings(int stage, int count, const SamplerParameter* records)
{
    if (count < 0 || count > int(kGfxCmdMaxTextureBindings))
    {
        ErrorString(FormatString("SetExtraTextureBindings: %d records (at most %d).", count, int(kGfxCmdMaxTextureBindings)).c_str());
        return;
    }
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdSetExtraTextureBindings);
        Write<int32_t>(stage);
        Write<int32_t>(count);
        WriteBytes(records, sizeof(SamplerParameter) * size_t(count));
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetExtraTextureBindings(stage, count, records);
}

void GfxDeviceClient::UpdateConstantBuffer(int nameID, int size, const void* data)
{
    if (size < 0)
        return;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateConstantBuffer(nameID, size, data);
        return;
    }
    // Only calls that carry data need the size check; a null-data call sends just the header.
    if (data != nullptr && !FitsInline(uint64_t(size), "UpdateConstantBuffer"))
        return;
    WriteCommand(kGfxCmdUpdateConstantBuffer);
    // The 24-byte record holds the name id at 0, the size as 64-bit at 8 and the has-data word at
    // 16. The size is sent even when no bytes follow.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(24));
    if (record == nullptr)
        return;
    const uint64_t size64 = uint64_t(size);
    const uint32_t hasData = data != nullptr ? 1u : 0u;
    WriteAt(record, 0, &nameID, 4);
    WriteAt(record, 8, &size64, 8);
    WriteAt(record, 16, &hasData, 4);
    if (data != nullptr)
        WriteBytes(data, size_t(size));
}

// ---- Immediate mode ----

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    // The current position is kept on the client in both modes.
    m_Immediate.currentPosition = Vector3f(x, y, z);
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateVertex(x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateVertex);
    const float values[3] = { x, y, z };
    WriteBytes(values, sizeof(values));
    // Each vertex submits. The normal, color and texcoord calls below do not, so they stay in the
    // stream ahead of the next vertex.
    SubmitCommands();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    // Like the position, the normal and color are kept on the client in both modes. The texcoord
    // calls keep nothing.
    m_Immediate.currentNormal = Vector3f(x, y, z);
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateNormal(x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateNormal);
    const float values[3] = { x, y, z };
    WriteBytes(values, sizeof(values));
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    m_Immediate.currentColor = ColorRGBAf(r, g, b, a);
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateColor(r, g, b, a);
        return;
    }
    WriteCommand(kGfxCmdImmediateColor);
    const float values[4] = { r, g, b, a };
    WriteBytes(values, sizeof(values));
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateTexCoordAll(x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateTexCoordAll);
    const float values[3] = { x, y, z };
    WriteBytes(values, sizeof(values));
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateTexCoord(unit, x, y, z);
        return;
    }
    WriteCommand(kGfxCmdImmediateTexCoord);
    Write<int32_t>(unit);
    const float values[3] = { x, y, z };
    WriteBytes(values, sizeof(values));
}

void GfxDeviceClient::ImmediateBegin(uint32_t topology, int32_t channelMask)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateBegin(topology, channelMask);
        return;
    }
    WriteCommand(kGfxCmdImmediateBegin);
    Write<uint32_t>(topology);
    Write<int32_t>(channelMask);
    SubmitCommands();
}

void GfxDeviceClient::ImmediateEnd()
{
    // Ending a primitive counts as a draw, so BeforeDrawCall runs here rather than in
    // ImmediateBegin.
    BeforeDrawCall();
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateEnd();
        return;
    }
    WriteCommand(kGfxCmdImmediateEnd);
    SubmitCommands();
}

// ---- Compute ----

void GfxDeviceClient::UpdateComputeBuffer(int32_t id, const void* data, uint64_t size, uint64_t offset)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateComputeBuffer(id, data, size, offset);
        return;
    }
    // The record is marked before the check, so a rejected update still marks it. Null data with a
    // nonzero size writes nothing more.
    m_CurrentRecord->recordingInvalid = true;
    if (data == nullptr && size != 0)
        return;
    WriteCommand(kGfxCmdUpdateComputeBuffer);
    Write<int32_t>(id);
    WriteUInt64(size);
    WriteUInt64(offset);
    // The bytes go through the stream's streaming write in chunks of kGfxCmdStreamChunkSize,
    // rather than as one inline block.
    m_CurrentQueue->WriteStreamingData(data, size_t(size), 4, kGfxCmdStreamChunkSize);
}

bool GfxDeviceClient::MapComputeBuffer(int32_t id, void* destination, uint64_t size, uint64_t offset)
{
    if (!m_Serializing)
        return m_RealDevice != nullptr && m_RealDevice->MapComputeBuffer(id, destination, size, offset);
    m_CurrentRecord->recordingInvalid = true;
    // The result needs a wait for the worker, so this works only on the main ring with a worker.
    // Inside a display list it returns false.
    if (m_Worker == nullptr || m_CurrentQueue != m_Records[0].stream)
        return false;
    // result lives on this stack. Its address travels, and the wait below keeps it alive until the
    // worker answers.
    bool result = false;
    WriteCommand(kGfxCmdMapComputeBuffer);
    Write<int32_t>(id);
    WriteUInt64(size);
    WriteUInt64(offset);
    WritePointer(destination);
    WritePointer(&result);
    SubmitCommands();
    WaitForWorker(m_Worker->GetDoneSemaphore());
    return result;
}

void* GfxDeviceClient::CreateComputeProgram(const uint8_t* source, size_t size)
{
    // The holder is client memory in both modes and is returned at once. realProgram starts null,
    // and the serializing path does not set it here.
    ClientComputeProgram* holder = static_cast<ClientComputeProgram*>(MIRUX_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientComputeProgram), 16));
    holder->realProgram = nullptr;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            holder->realProgram = m_RealDevice->CreateComputeProgram(source, size);
        return holder;
    }
    m_CurrentRecord->recordingInvalid = true;
    WriteCommand(kGfxCmdCreateComputeProgram);
    WritePointer(holder);
    WriteUInt64(size);
    m_CurrentQueue->WriteStreamingData(source, size, 4, kGfxCmdStreamChunkSize);
    return holder;
}

void GfxDeviceClient::DestroyComputeProgram(void*& program)
{
    ClientComputeProgram* holder = static_cast<ClientComputeProgram*>(program);
    // The caller's pointer is cleared first, even when it was already null.
    program = nullptr;
    if (holder == nullptr)
        return;
    // When serializing, the holder is not freed here; only its address is sent.
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDestroyComputeProgram);
        WritePointer(holder);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroyComputeProgram(holder->realProgram);
    FreeWithLabel(holder, kMemGfxThread);
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, int32_t* ids)
{
    if (count < 0 || count > int(kGfxCmdMaxComputeBuffers))
    {
        ErrorString(FormatString("CreateComputeConstantBuffers: %d buffers asked for, at most %d.", count, int(kGfxCmdMaxComputeBuffers)).c_str());
        return;
    }
    // The engine's interface hands out 32-bit ids: they are the holders' numbers
    // in the real device; the client forwards them as they are.
    if (m_Serializing)
    {
        // The ids start at 0. The worker gets the ids array's address, and the wait below happens
        // only on the main ring, so inside a display list the caller sees zeros on return.
        for (int i = 0; i < count; ++i)
            ids[i] = 0;
        WriteCommand(kGfxCmdCreateComputeConstantBuffers);
        Write<int32_t>(count);
        for (int i = 0; i < count; ++i)
            Write<uint32_t>(sizes[i]);
        WritePointer(ids);
        SubmitCommands();
        if (m_Worker != nullptr && m_CurrentQueue == m_Records[0].stream)
            WaitForWorker(m_Worker->GetDoneSemaphore());
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, ids);
}

void GfxDeviceClient::SetComputeBuffers(int count, const int32_t* ids, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
    const int32_t* bindings)
{
    // A zero count returns before the range check, in both modes.
    if (count == 0)
        return;
    if (count < 0 || count > int(kGfxCmdMaxComputeBuffers))
    {
        ErrorString(FormatString("SetComputeBuffers: %d buffers, at most %d.", count, int(kGfxCmdMaxComputeBuffers)).c_str());
        return;
    }
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeBuffers(count, ids, dirtyMask, data, sizes, offsets, bindings);
        return;
    }
    uint64_t dataSize = 0;
    // The payload reaches the furthest end among dirty buffers only. For example, mask 0b101 with
    // offsets {0, 64, 128} and sizes {64, 64, 32} picks buffers 0 and 2, whose ends are 64 and
    // 160, so 160 bytes travel.
    for (int i = 0; i < count; ++i)
        if ((dirtyMask & (1u << i)) != 0 && uint64_t(offsets[i]) + sizes[i] > dataSize)
            dataSize = uint64_t(offsets[i]) + sizes[i];
    WriteCommand(kGfxCmdSetComputeBuffers);
    Write<int32_t>(count);
    Write<uint32_t>(dirtyMask);
    // Each buffer adds 16 bytes: id, size, offset and binding.
    for (int i = 0; i < count; ++i)
    {
        Write<int32_t>(ids[i]);
        Write<uint32_t>(sizes[i]);
        Write<uint32_t>(offsets[i]);
        Write<int32_t>(bindings[i]);
    }
    WriteUInt64(dataSize);
    // With no dirty buffers dataSize is 0 and no data bytes are streamed.
    m_CurrentQueue->WriteStreamingData(data, size_t(dataSize), 4, kGfxCmdStreamChunkSize);
}

void GfxDeviceClient::DispatchComputeProgram(void* program, int x, int y, int z)
{
    ClientComputeProgram* holder = static_cast<ClientComputeProgram*>(program);
    // A null holder is ignored. The direct path unwraps it to its real program.
    if (holder == nullptr)
        return;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDispatchComputeProgram);
        WritePointer(holder);
        Write<int32_t>(x);
        Write<int32_t>(y);
        Write<int32_t>(z);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->DispatchComputeProgram(holder->realProgram, x, y, z);
}

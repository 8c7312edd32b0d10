// The device client's native render passes, plug-in callbacks, debug names
// of surfaces, programs and objects, and the compute operations beyond
// programs, buffers and dispatch (counters, copies, resources, indirect
// dispatch and draws).
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Turns a pointer into a plain 64-bit value, so the stream carries every address in 8 bytes
// whatever the pointer width.
uint64_t AddressOf(const void* pointer)
{
    return uint64_t(reinterpret_cast<uintptr_t>(pointer));
}

// Unwraps a compute-program holder made by the client into the real device's program; a null
// holder gives null, so it is never read through.
void* RealProgramOf(void* holder)
{
    return holder != nullptr ? static_cast<ClientComputeProgram*>(holder)->realProgram : nullptr;
}
}

// ---- Render passes ----

bool GfxDeviceClient::CheckRenderPassCounts(const RenderPassSetup& setup)
{
    // The reader rebuilds the pass from these counts: it holds no more.
    if (setup.subPasses.size() > kGfxCmdMaxSubPasses || setup.attachments.size() > kGfxCmdMaxRenderPassAttachments)
    {
        // Both limits are checked before anything is written, so a refused setup logs one error
        // and records nothing. Example: 1 subpass and 17 attachments against limits of 16 and 16
        // logs "1 subpasses and 17 attachments, at most 16 and 16".
        ErrorString(FormatString("BeginRenderPass: %d subpasses and %d attachments, at most %d and %d", int(setup.subPasses.size()),
            int(setup.attachments.size()), int(kGfxCmdMaxSubPasses), int(kGfxCmdMaxRenderPassAttachments)).c_str());
        return false;
    }
    for (const RenderSubPass& subPass : setup.subPasses)
    {
        // Each subpass is checked as well, since its input and color lists travel with their own
        // counts: inputs are bounded by the framebuffer-fetch limit and colors by the
        // render-target limit.
        if (subPass.inputs.size() > kMaxFramebufferFetchInputs || subPass.colors.size() > kMaxSupportedRenderTargets)
        {
            ErrorString("BeginRenderPass: a subpass names more attachments than a pass can hold");
            return false;
        }
    }
    return true;
}

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    // Without native passes the GfxDevice implementation handles the pass on the client, and no
    // pass command is recorded or forwarded; the tests see the sub-passes arrive as plain
    // render-target set-ups.
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::BeginRenderPassImpl(setup);
        return;
    }
    // The counts are checked on both paths, so direct calls and the stream accept the same setups.
    if (!CheckRenderPassCounts(setup))
        return;
    // Direct path: the attachments hold client surface handles, so a copy is made with each one
    // swapped for its real surface; the caller's setup is left unchanged.
    if (!m_Serializing)
    {
        if (m_RealDevice == nullptr)
            return;
        RenderPassSetup real = setup;
        for (RenderPassAttachment& attachment : real.attachments)
            attachment.surface = RealSurface(attachment.surface);
        m_RealDevice->BeginRenderPass(real);
        return;
    }
    // Stream layout: subpass count; then, for each subpass, its input count and int32 inputs, its
    // color count and int32 colors, and the read-only-depth flag; then the attachment count, the
    // attachment array at 8-byte alignment, and the depth index.
    WriteCommand(kGfxCmdBeginRenderPass);
    WriteUInt64(setup.subPasses.size());
    for (const RenderSubPass& subPass : setup.subPasses)
    {
        WriteUInt64(subPass.inputs.size());
        WriteBytes(subPass.inputs.data(), subPass.inputs.size() * sizeof(int32_t));
        WriteUInt64(subPass.colors.size());
        WriteBytes(subPass.colors.data(), subPass.colors.size() * sizeof(int32_t));
        WriteBool(subPass.readOnlyDepth);
    }
    WriteUInt64(setup.attachments.size());
    if (!setup.attachments.empty())
    {
        // The attachments are copied byte for byte, client handles included, yet the real device
        // still receives the real surfaces, as the tests check.
        void* at = m_CurrentQueue->GetWriteDataPointer(setup.attachments.size() * sizeof(RenderPassAttachment), 8);
        if (at != nullptr)
            std::memcpy(at, setup.attachments.data(), setup.attachments.size() * sizeof(RenderPassAttachment));
    }
    Write<int32_t>(setup.depthIndex);
    SubmitCommands();
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::NextSubPassImpl();
        return;
    }
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->NextSubPass();
        return;
    }
    WriteCommand(kGfxCmdNextSubPass);
    SubmitCommands();
}

// All three pass calls test the same caps flag, so Begin, NextSubPass and End take the same path
// only while hasNativeRenderPass stays unchanged between them.
void GfxDeviceClient::EndRenderPassImpl()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::EndRenderPassImpl();
        return;
    }
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->EndRenderPass();
        return;
    }
    WriteCommand(kGfxCmdEndRenderPass);
    SubmitCommands();
}

// ---- Plug-in callbacks: run on the render thread, in stream order ----

void GfxDeviceClient::InvokePluginCallback(void (*callback)(int), int eventId)
{
    // When not serializing, the callback runs at once through the real device on the calling
    // thread. When serializing, it is queued and runs later on the render thread, after every
    // command written before it.
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->InvokePluginCallback(callback, eventId);
        return;
    }
    WriteCommand(kGfxCmdInvokePluginCallback);
    // The function pointer crosses the stream as a 64-bit address.
    WriteUInt64(AddressOf(reinterpret_cast<const void*>(callback)));
    Write<int32_t>(eventId);
    SubmitCommands();
}

void GfxDeviceClient::InvokePluginEventCallback(void (*callback)(int, void*), int eventId, void* data)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->InvokePluginEventCallback(callback, eventId, data);
        return;
    }
    WriteCommand(kGfxCmdInvokePluginEventCallback);
    WriteUInt64(AddressOf(reinterpret_cast<const void*>(callback)));
    Write<int32_t>(eventId);
    // Only the pointer is sent, so what data points to must stay alive until the render thread has
    // run the callback.
    WritePointer(data);
    SubmitCommands();
}

void GfxDeviceClient::InvokePluginTextureUpdateCallback(void* callback, int eventId, uint32_t textureID, void* data)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->InvokePluginTextureUpdateCallback(callback, eventId, textureID, data);
        return;
    }
    WriteCommand(kGfxCmdInvokePluginTextureUpdateCallback);
    WritePointer(callback);
    // The 16-byte record packs eventId at offset 0, textureID at 4 and the data address at 8,
    // which keeps the address 8-aligned.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(16));
    if (record != nullptr)
    {
        const uint64_t address = AddressOf(data);
        std::memcpy(record, &eventId, 4);
        std::memcpy(record + 4, &textureID, 4);
        std::memcpy(record + 8, &address, 8);
    }
    SubmitCommands();
}

void GfxDeviceClient::InvokePluginCallbackWithState(void* callback, int eventId, void* state)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->InvokePluginCallbackWithState(callback, eventId, state);
        return;
    }
    // Both the callback and the state are passed as opaque pointers that the client never looks
    // into.
    WriteCommand(kGfxCmdInvokePluginCallbackWithState);
    WritePointer(callback);
    Write<int32_t>(eventId);
    WritePointer(state);
    SubmitCommands();
}

// ---- Debug names ----

void GfxDeviceClient::WriteNamed(uint32_t command, const void* object, const char* name)
{
    // Any recording that captures a name command is marked invalid.
    m_CurrentRecord->recordingInvalid = true;
    // Names are cut to kGfxCmdMaxNameLength bytes and sent without a terminator. Example: a
    // 5000-character name arrives cut to kGfxCmdMaxNameLength characters, while the direct path
    // passes all 5000.
    const uint64_t length = std::min<size_t>(std::strlen(name), kGfxCmdMaxNameLength);
    WriteCommand(command);
    // The record holds the object's address and then the name length, both 64-bit; the name bytes
    // follow it.
    uint8_t* record = static_cast<uint8_t*>(WriteRecord8(16));
    if (record == nullptr)
        return;
    const uint64_t address = AddressOf(object);
    std::memcpy(record, &address, 8);
    std::memcpy(record + 8, &length, 8);
    WriteBytes(name, size_t(length));
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    // A null object or a null name is dropped on both paths.
    if (surface == nullptr || name == nullptr)
        return;
    // On the direct path a surface that has no real surface yet is also skipped.
    if (m_Serializing)
        WriteNamed(kGfxCmdSetRenderSurfaceName, surface, name);
    else if (m_RealDevice != nullptr && RealSurface(surface) != nullptr)
        m_RealDevice->SetRenderSurfaceName(RealSurface(surface), name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program == nullptr || name == nullptr)
        return;
    // The program pointer is passed as given, with no unwrapping.
    if (m_Serializing)
        WriteNamed(kGfxCmdSetGpuProgramName, program, name);
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetGpuProgramName(program, name);
}

void GfxDeviceClient::SetObjectDebugName(void* computeProgram, const char* name)
{
    if (computeProgram == nullptr || name == nullptr)
        return;
    // The stream carries the holder, while the direct path hands the real device the unwrapped
    // program.
    if (m_Serializing)
        WriteNamed(kGfxCmdSetObjectDebugName, computeProgram, name);
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetObjectDebugName(RealProgramOf(computeProgram), name);
}

// ---- Compute ----

void GfxDeviceClient::SetComputeBufferCounterValue(int32_t id, uint32_t value)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeBufferCounterValue(id, value);
        return;
    }
    WriteCommand(kGfxCmdSetComputeBufferCounterValue);
    Write<int32_t>(id);
    Write<uint32_t>(value);
}

void GfxDeviceClient::CopyComputeBuffer(int32_t source, int32_t destination, uint64_t destinationOffset)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyComputeBuffer(source, destination, destinationOffset);
        return;
    }
    // destinationOffset is written as a full 64-bit value, so offsets past 32 bits survive the
    // stream.
    WriteCommand(kGfxCmdCopyComputeBuffer);
    Write<int32_t>(source);
    Write<int32_t>(destination);
    WriteUInt64(destinationOffset);
}

void GfxDeviceClient::ResolveComputeProgramResources(void* program, void* resources)
{
    if (program == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResolveComputeProgramResources(RealProgramOf(program), resources);
        return;
    }
    // The caller reads what was resolved as soon as this returns.
    if (m_Worker == nullptr || m_CurrentQueue != m_Records[0].stream)
        return;
    // The command is recorded only when a worker exists and the current queue is the first
    // record's stream; otherwise nothing is sent and resources is left untouched.
    WriteCommand(kGfxCmdResolveComputeProgramResources);
    uint64_t* record = static_cast<uint64_t*>(WriteRecord8(16));
    if (record == nullptr)
        return;
    // The holder and the resources pointer both go as raw addresses; resources is written by the
    // render thread.
    record[0] = AddressOf(program);
    record[1] = AddressOf(resources);
    SubmitCommands();
    // Blocks on the worker's done semaphore, so the render thread has filled resources before this
    // returns; the tests read 42 right after the call.
    WaitForWorker(m_Worker->GetDoneSemaphore());
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, int32_t* ids)
{
    // Checked before either path: count must lie in 0..kGfxCmdMaxComputeBuffers, and ids may be
    // null only when count is 0. Example: 17 against a limit of 16 logs "17 buffers given, at most
    // 16." and leaves ids as they were.
    if (count < 0 || count > int(kGfxCmdMaxComputeBuffers) || (ids == nullptr && count != 0))
    {
        ErrorString(FormatString("DestroyComputeConstantBuffers: %d buffers given, at most %d.", count, int(kGfxCmdMaxComputeBuffers)).c_str());
        return;
    }
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyComputeConstantBuffers(count, ids);
    }
    else
    {
        WriteCommand(kGfxCmdDestroyComputeConstantBuffers);
        Write<int32_t>(count);
        // The ids are copied into the stream here, so zeroing them below does not change what the
        // render thread receives.
        WriteBytes(ids, sizeof(int32_t) * size_t(count));
    }
    // On both paths the caller's array ends up with 0 in place of each destroyed id.
    for (int i = 0; i < count; ++i)
        ids[i] = 0;
}

void GfxDeviceClient::PrepareComputeDispatch(void* program)
{
    if (program == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->PrepareComputeDispatch(RealProgramOf(program));
        return;
    }
    WriteCommand(kGfxCmdPrepareComputeDispatch);
    WritePointer(program);
}

void GfxDeviceClient::SetComputeResources(const GfxComputeResources& resources)
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeResources(resources);
        return;
    }
    // The three lists (textures, buffers, random-write buffers) are handled in one loop, each with
    // its count and element size.
    const int counts[3] = { resources.textureCount, resources.bufferCount, resources.randomWriteCount };
    const void* lists[3] = { resources.textures, resources.buffers, resources.randomWrites };
    const size_t sizes[3] = { sizeof(GfxTextureBinding), sizeof(GfxComputeBufferBinding), sizeof(GfxComputeBufferBinding) };
    uint64_t total = 0;
    for (int i = 0; i < 3; ++i)
    {
        // A negative count, or a null list with a nonzero count, refuses the whole call before
        // anything is written.
        if (counts[i] < 0 || (lists[i] == nullptr && counts[i] != 0))
        {
            ErrorString("SetComputeResources: a list and its count disagree.");
            return;
        }
        // total is the payload size, 4 bytes per count plus the elements, kept in 64 bits so large
        // counts cannot wrap. Example: 1 texture of 12 bytes, 1 buffer of 16 and no random writes
        // give 4+12+4+16+4 = 40.
        total += 4 + uint64_t(counts[i]) * sizes[i];
    }
    // The size is checked before the command id is written, so a refused call leaves no partial
    // command behind.
    if (!FitsInline(total, "SetComputeResources"))
        return;
    // Every member is a 32-bit value: the lists follow their counts with no padding.
    WriteCommand(kGfxCmdSetComputeResources);
    for (int i = 0; i < 3; ++i)
    {
        // Each count is followed at once by its raw elements.
        Write<int32_t>(counts[i]);
        WriteBytes(lists[i], size_t(counts[i]) * sizes[i]);
    }
}

void GfxDeviceClient::DispatchComputeProgramIndirect(void* program, int32_t argumentBufferID, uint32_t offset)
{
    if (program == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DispatchComputeProgramIndirect(RealProgramOf(program), argumentBufferID, offset);
        return;
    }
    WriteCommand(kGfxCmdDispatchComputeProgramIndirect);
    WritePointer(program);
    Write<int32_t>(argumentBufferID);
    Write<uint32_t>(offset);
}

void GfxDeviceClient::DrawNullGeometryIndirect(uint32_t topology, int32_t argumentBufferID, uint32_t offset)
{
    // BeforeDrawCall runs first on both paths.
    BeforeDrawCall();
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawNullGeometryIndirect(topology, argumentBufferID, offset);
        return;
    }
    WriteCommand(kGfxCmdDrawNullGeometryIndirect);
    Write<uint32_t>(topology);
    Write<int32_t>(argumentBufferID);
    Write<uint32_t>(offset);
}

void GfxDeviceClient::DrawProceduralIndirect(uint32_t topology, GfxBuffer* indexBuffer, int32_t argumentBufferID, uint32_t offset)
{
    BeforeDrawCall();
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawProceduralIndirect(topology, RealBuffer(indexBuffer), argumentBufferID, offset);
        return;
    }
    WriteCommand(kGfxCmdDrawProceduralIndirect);
    Write<uint32_t>(topology);
    WritePointer(indexBuffer);
    Write<int32_t>(argumentBufferID);
    Write<uint32_t>(offset);
}

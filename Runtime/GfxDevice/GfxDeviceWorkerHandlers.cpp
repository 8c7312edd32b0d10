// The worker's handlers of texture uploads beyond 2D, element and region
// copies, read-backs, context synchronisation, surface hints, dynamic
// batching, skinning, compute resources and indirect work, plug-in
// callbacks, native render passes, geometry jobs and debug names. Each reads its payload with the writer's layout;
// a payload that cannot be read, or a count the fixed arrays cannot hold,
// sets the read error so that nothing after it is taken as commands.
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include <climits>
#include <cstring>

#include "Runtime/GfxDevice/GfxCommandReader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Containers/CoreString.h"

namespace
{
// 64-bit counts, each checked against what a pass can hold before anything
// is sized from it.
bool ReadRenderPass(GfxCommandReader& in, RenderPassSetup& setup)
{
    const uint64_t subPasses = in.Get64();
    // For example, a count of kGfxCmdMaxSubPasses + 1 returns false before the resize below, and
    // the caller then sets the read error.
    if (in.Failed() || subPasses > kGfxCmdMaxSubPasses)
        return false;
    // The sub-passes are sized once and then filled in order by the loop, which matches the order
    // their counts and arrays sit in the stream.
    setup.subPasses.resize(size_t(subPasses));
    for (RenderSubPass& subPass : setup.subPasses)
    {
        const uint64_t inputs = in.Get64();
        if (in.Failed() || inputs > kMaxFramebufferFetchInputs)
            return false;
        // Inputs are 4-byte values copied straight from the record, so 3 inputs take 12 bytes. A
        // count of zero reads no record at all.
        subPass.inputs.resize_uninitialized(size_t(inputs));
        if (inputs != 0)
            std::memcpy(subPass.inputs.data(), in.Record(size_t(inputs) * 4), size_t(inputs) * 4);
        const uint64_t colors = in.Get64();
        if (in.Failed() || colors > kMaxSupportedRenderTargets)
            return false;
        subPass.colors.resize_uninitialized(size_t(colors));
        if (colors != 0)
            std::memcpy(subPass.colors.data(), in.Record(size_t(colors) * 4), size_t(colors) * 4);
        // The read-only depth value is a 32-bit word, and any non-zero value means true. This read
        // has no check of its own: the reader's failed state is tested again at the next count or
        // at the final return.
        subPass.readOnlyDepth = in.Get<uint32_t>() != 0;
    }
    const uint64_t attachments = in.Get64();
    if (in.Failed() || attachments > kGfxCmdMaxRenderPassAttachments)
        return false;
    setup.attachments.resize_uninitialized(size_t(attachments));
    // Attachments are copied as whole RenderPassAttachment structs from a record aligned to 8.
    // Their surface fields still hold client surface pointers, which the caller maps afterwards.
    if (attachments != 0)
        std::memcpy(setup.attachments.data(), in.Record(size_t(attachments) * sizeof(RenderPassAttachment), 8), size_t(attachments) * sizeof(RenderPassAttachment));
    // depthIndex is the last field. The return checks the reader's failed state once more, after
    // this final read.
    setup.depthIndex = in.Get<int32_t>();
    return !in.Failed();
}
}

// Returns false only from the default case, for an id that no case handles. Every handled id
// returns true, including one whose payload set m_ReadError instead of reaching the device.
bool GfxDeviceWorker::RunHandler(uint32_t id, GfxCommandReader& in, ThreadedStreamBuffer& stream)
{
    // Every case calls through this reference, so a real device must have been set with
    // SetRealDevice before any command is handled.
    GfxDevice& device = *m_Device;
    switch (id)
    {
        // Texture uploads: the data block, then the read position published
        // and the scratch given back.
        case kGfxCmdUploadTextureCube:
        case kGfxCmdUploadTexture3D:
        {
            // The cube record is 7 words (28 bytes) and the 3D record is 8 words (32 bytes). r is
            // zeroed, so r[7] reads 0 for a cube. Word 1 holds the data size in both layouts.
            const bool cube = id == kGfxCmdUploadTextureCube;
            int32_t r[8] = {};
            std::memcpy(r, in.Record(cube ? 28 : 32), cube ? 28 : 32);
            // A negative size would become a huge unsigned length when cast for DataBlock, so it
            // is treated as a read error.
            if (in.Failed() || r[1] < 0)
            {
                m_ReadError = true;
                break;
            }
            // Flags sit in the last word used: word 6 for a cube, word 7 for 3D. Only bit 0 is
            // tested here, and the result goes to DataBlock.
            const uint32_t flags = uint32_t(cube ? r[6] : r[7]);
            const uint8_t* data = in.DataBlock(uint64_t(r[1]), (flags & 1) != 0);
            if (!in.Failed())
            {
                if (cube)
                    device.UploadTextureCube(uint32_t(r[0]), data, r[1], r[2], r[3], r[4], flags, r[5]);
                else
                    device.UploadTexture3D(uint32_t(r[0]), data, r[1], r[2], r[3], r[4], r[5], r[6], flags);
            }
            // Publishing and the scratch release run even when the data block could not be read;
            // only the device call is skipped.
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdUploadTexture2DArray:
        case kGfxCmdUploadTextureCubeArray:
        {
            const bool cubes = id == kGfxCmdUploadTextureCubeArray;
            // Layout: the texture id at byte 0, the 64-bit size at byte 8 after 4 bytes of
            // padding, then the values from byte 16. For cubes that is 24 bytes, or six words.
            const size_t recordSize = cubes ? 40 : 48;
            const uint8_t* record = in.Record(recordSize, 8);
            uint32_t texture;
            uint64_t size;
            // Seven values for an array, six for cubes; the record is padded
            // to 8 bytes, so the copy takes one word more than it uses.
            int32_t v[8] = {};
            std::memcpy(&texture, record, 4);
            std::memcpy(&size, record + 8, 8);
            std::memcpy(v, record + 16, recordSize - 16);
            // The device takes the size as an int, so anything above INT_MAX is refused. For
            // example, 2147483648 bytes sets the read error rather than becoming a negative int.
            if (in.Failed() || size > uint64_t(INT_MAX))
            {
                m_ReadError = true;
                break;
            }
            // Flags are value 4 for cubes and value 5 for arrays. The value after them (5 or 6) is
            // the device call's final argument.
            const uint32_t flags = uint32_t(cubes ? v[4] : v[5]);
            const uint8_t* data = in.DataBlock(size, (flags & 1) != 0);
            if (!in.Failed())
            {
                if (cubes)
                    device.UploadTextureCubeArray(texture, data, int(size), v[0], v[1], v[2], v[3], flags, v[5]);
                else
                    device.UploadTexture2DArray(texture, data, int(size), v[0], v[1], v[2], v[3], v[4], flags, v[6]);
            }
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdUploadSizedTexture2D:
        {
            int32_t r[6];
            std::memcpy(r, in.Record(24), 24);
            if (in.Failed() || r[4] < 0)
            {
                m_ReadError = true;
                break;
            }
            // A size of 0 reads no block and gives the device a null data pointer. r[4] is also
            // passed on as the size.
            const uint8_t* data = r[4] != 0 ? in.DataBlock(uint64_t(r[4]), false) : nullptr;
            if (!in.Failed())
                device.UploadSizedTexture2D(uint32_t(r[0]), r[1], r[2], r[3], data, r[4], uint32_t(r[5]));
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdCopyTextureElement:
        {
            int32_t r[6];
            std::memcpy(r, in.Record(24), 24);
            // A failed read skips the call but, unlike the uploads, does not set m_ReadError here.
            if (!in.Failed())
                device.CopyTextureElement(uint32_t(r[0]), r[1], r[2], uint32_t(r[3]), r[4], r[5]);
            break;
        }
        case kGfxCmdCopyTextureRegion:
        {
            int32_t r[12];
            std::memcpy(r, in.Record(48), 48);
            if (!in.Failed())
                device.CopyTextureRegion(uint32_t(r[0]), r[1], r[2], r[3], r[4], r[5], r[6], uint32_t(r[7]), r[8], r[9], r[10], r[11]);
            break;
        }

        // Read-backs and the context: results stored before the done signal.
        case kGfxCmdReadbackImage:
        {
            // Layout: the image pointer at byte 0, six int values at byte 8, and at byte 32 the
            // address of the bool that receives the answer.
            const uint8_t* record = in.Record(40, 8);
            uint64_t image, answer;
            int32_t values[6];
            std::memcpy(&image, record, 8);
            std::memcpy(values, record + 8, 24);
            std::memcpy(&answer, record + 32, 8);
            bool* result = PointerOf<bool>(answer);
            // On a failed read the device is not called and read is false. The answer is still
            // stored and done is still signalled, so the client waiting on it is released either
            // way.
            const bool read = !in.Failed() &&
                device.ReadbackImage(PointerOf<void>(image), values[0], values[1], values[2], values[3], values[4], values[5]);
            // An answer address of zero stores nothing.
            if (result != nullptr)
                *result = read;
            m_DoneSemaphore.Signal();
            break;
        }
        case kGfxCmdSynchronizeContextState:
        {
            uint64_t records[3];
            // Three 64-bit words. Words 1 and 2 carry client color and depth surfaces, which
            // receive the device's back-buffer surfaces after the sync; either may be absent.
            std::memcpy(records, in.Record(24, 8), 24);
            if (!in.Failed())
            {
                device.SynchronizeContextState();
                if (ClientRenderSurface* color = AsClient(records[1]))
                    color->realSurface = device.GetBackBufferColorSurface();
                if (ClientRenderSurface* depth = AsClient(records[2]))
                    depth->realSurface = device.GetBackBufferDepthSurface();
            }
            // Signalled whether or not the record was read, so the client's wait does not hang on
            // a bad payload.
            m_DoneSemaphore.Signal();
            break;
        }

        // Surface hints
        case kGfxCmdHintColorSurface: device.HintColorSurface(RealOf(in.Get64())); break;
        case kGfxCmdHintDepthSurface: device.HintDepthSurface(RealOf(in.Get64())); break;
        case kGfxCmdHintSurfaceRegion:
        {
            // The handle is mapped to the device surface before the viewport is read. The call
            // runs only if the reader has not failed after both reads.
            RenderSurfaceBase* surface = RealOf(in.Get64());
            const GfxViewport region = in.Get<GfxViewport>();
            if (!in.Failed())
                device.HintSurfaceRegion(surface, region);
            break;
        }
        case kGfxCmdHintSurfaceListRegion:
        {
            const int32_t count = in.Get<int32_t>();
            // surfaces below is a fixed array of kGfxCmdMaxHintSurfaces entries, so a count one
            // above that, or below zero, is refused before any element is written.
            if (in.Failed() || count < 0 || count > int32_t(kGfxCmdMaxHintSurfaces))
            {
                m_ReadError = true;
                break;
            }
            RenderSurfaceHandle surfaces[kGfxCmdMaxHintSurfaces];
            // Each 64-bit client handle is mapped to its device surface in order, and the viewport
            // follows the last one.
            for (int32_t i = 0; i < count; ++i)
                surfaces[i] = RealOf(in.Get64());
            const GfxViewport region = in.Get<GfxViewport>();
            if (!in.Failed())
                device.HintSurfaceListRegion(surfaces, count, region);
            break;
        }

        // Dynamic batching and skinning
        case kGfxCmdBeginDynamicBatching:
        {
            int32_t r[5];
            std::memcpy(r, in.Record(20), 20);
            if (!in.Failed())
                device.BeginDynamicBatching(uint32_t(r[0]), r[1], r[2], r[3], uint32_t(r[4]));
            break;
        }
        case kGfxCmdDynamicBatchMesh:
        {
            // Layout: the 64-byte matrix, four int counts at byte 64, then two 64-bit byte sizes
            // at byte 80 for the two data streams.
            const uint8_t* record = in.Record(96, 8);
            Matrix4x4f matrix;
            int32_t counts[4];
            uint64_t sizes[2];
            std::memcpy(&matrix, record, 64);
            std::memcpy(counts, record + 64, 16);
            std::memcpy(sizes, record + 80, 16);
            // Each size is capped at 32 bits, so their sum for the single block below cannot
            // overflow 64 bits.
            if (in.Failed() || sizes[0] > 0xFFFFFFFFu || sizes[1] > 0xFFFFFFFFu)
            {
                m_ReadError = true;
                break;
            }
            // Both streams arrive in one block. For example, sizes 1024 and 256 give a 1280-byte
            // block, with the second stream starting at data + 1024.
            const uint8_t* data = in.DataBlock(sizes[0] + sizes[1], false);
            // When the block cannot be read, the case leaves without publishing the read position.
            if (in.Failed())
                break;
            // A zero counts[1] passes no first stream and a zero counts[3] passes no second
            // stream, even if their bytes were sent.
            device.DynamicBatchMesh(matrix, counts[1] != 0 ? data : nullptr, counts[0], counts[1], counts[3] != 0 ? data + sizes[0] : nullptr, counts[2],
                counts[3]);
            in.Publish();
            break;
        }
        case kGfxCmdEndDynamicBatching: device.EndDynamicBatching(in.Get<int32_t>()); break;
        case kGfxCmdSkinOnGPU:
        {
            // Layout: five 64-bit words at byte 0, two int counts at byte 40, the channels word at
            // byte 48 and the flush flag as the single byte at 52.
            const uint8_t* record = in.Record(56, 8);
            uint64_t addresses[5];
            int32_t counts[2];
            uint32_t channels;
            std::memcpy(addresses, record, 40);
            std::memcpy(counts, record + 40, 8);
            std::memcpy(&channels, record + 48, 4);
            const bool flush = record[52] != 0;
            if (in.Failed())
                break;
            // Words 0, 2 and 4 are client buffers mapped with RealBuffer. Word 3 is a pose holder
            // whose realBuffer is used, or null when the holder is null. Word 1 is a signed
            // integer narrowed to int.
            ThreadedGPUSkinPoseBuffer* pose = PointerOf<ThreadedGPUSkinPoseBuffer>(addresses[3]);
            device.SkinOnGPU(RealBuffer(PointerOf<GfxBuffer>(addresses[0])), int(int64_t(addresses[1])), RealBuffer(PointerOf<GfxBuffer>(addresses[2])),
                pose != nullptr ? pose->realBuffer : nullptr, RealBuffer(PointerOf<GfxBuffer>(addresses[4])), counts[0], counts[1], channels, flush);
            break;
        }
        case kGfxCmdUpdateSkinBonePoses:
        {
            const int32_t bones = in.Get<int32_t>();
            void* target = in.Pointer<void>();
            // A negative bone count is refused. Otherwise bones is at most INT_MAX, so the 64-bit
            // byte count below cannot overflow.
            if (in.Failed() || bones < 0)
            {
                m_ReadError = true;
                break;
            }
            // The block holds the bone matrices back to back and is passed straight from the
            // stream as the pose array.
            const uint8_t* data = in.DataBlock(uint64_t(bones) * sizeof(Matrix4x4f), false);
            if (!in.Failed())
                device.UpdateSkinBonePoses(target, bones, reinterpret_cast<const Matrix4x4f*>(data));
            break;
        }

        // Compute beyond programs, buffers and dispatch
        case kGfxCmdSetComputeBufferCounterValue:
        {
            const int32_t buffer = in.Get<int32_t>();
            const uint32_t value = in.Get<uint32_t>();
            if (!in.Failed())
                device.SetComputeBufferCounterValue(buffer, value);
            break;
        }
        case kGfxCmdCopyComputeBuffer:
        {
            const int32_t source = in.Get<int32_t>();
            const int32_t destination = in.Get<int32_t>();
            const uint64_t offset = in.Get64();
            if (!in.Failed())
                device.CopyComputeBuffer(source, destination, offset);
            break;
        }
        case kGfxCmdResolveComputeProgramResources:
        {
            uint64_t record[2];
            std::memcpy(record, in.Record(16, 8), 16);
            if (!in.Failed())
                if (ClientComputeProgram* holder = PointerOf<ClientComputeProgram>(record[0]))
                    device.ResolveComputeProgramResources(holder->realProgram, PointerOf<void>(record[1]));
            // Done is signalled only while reading the worker's own stream m_Stream; reading any
            // other stream leaves it untouched. It is signalled here even when the record failed.
            if (&stream == m_Stream)
                m_DoneSemaphore.Signal();
            break;
        }
        case kGfxCmdDestroyComputeConstantBuffers:
        {
            const int32_t count = in.Get<int32_t>();
            // The reader's array holds 16: a larger count is never data.
            if (in.Failed() || count < 0 || count > int32_t(kGfxCmdMaxComputeBuffers))
            {
                m_ReadError = true;
                break;
            }
            // Slots past count stay zero. A count of 0 reads no record and passes count 0 to the
            // device.
            int32_t ids[kGfxCmdMaxComputeBuffers] = {};
            if (count != 0)
                std::memcpy(ids, in.Record(sizeof(int32_t) * size_t(count)), sizeof(int32_t) * size_t(count));
            if (!in.Failed())
                device.DestroyComputeConstantBuffers(count, ids);
            break;
        }
        case kGfxCmdPrepareComputeDispatch:
            // A null holder skips the call.
            if (ClientComputeProgram* holder = in.Pointer<ClientComputeProgram>())
                device.PrepareComputeDispatch(holder->realProgram);
            break;
        case kGfxCmdSetComputeResources:
        {
            // Three lists of 32-bit members, each after its count, read in place.
            const size_t sizes[3] = { sizeof(GfxTextureBinding), sizeof(GfxComputeBufferBinding), sizeof(GfxComputeBufferBinding) };
            int32_t counts[3] = {};
            const uint8_t* lists[3] = {};
            // The loop stops as soon as the reader fails, leaving the later counts at zero and
            // their lists null.
            for (int i = 0; i < 3 && !in.Failed(); ++i)
            {
                counts[i] = in.Get<int32_t>();
                // The product is taken in 64 bits so that a large count cannot wrap around. A list
                // larger than kMaxBufferSize cannot fit in the ring, so it is refused.
                if (counts[i] < 0 || uint64_t(counts[i]) * sizes[i] > ThreadedStreamBuffer::kMaxBufferSize)
                {
                    m_ReadError = true;
                    break;
                }
                // Each list takes count times its binding size; for example, 3 textures take 3 *
                // sizeof(GfxTextureBinding) bytes.
                lists[i] = in.Block(size_t(counts[i]) * sizes[i]);
            }
            if (in.Failed())
                break;
            GfxComputeResources resources;
            resources.textureCount = counts[0];
            resources.textures = reinterpret_cast<const GfxTextureBinding*>(lists[0]);
            resources.bufferCount = counts[1];
            resources.buffers = reinterpret_cast<const GfxComputeBufferBinding*>(lists[1]);
            resources.randomWriteCount = counts[2];
            resources.randomWrites = reinterpret_cast<const GfxComputeBufferBinding*>(lists[2]);
            device.SetComputeResources(resources);
            break;
        }
        case kGfxCmdDispatchComputeProgramIndirect:
        {
            ClientComputeProgram* holder = in.Pointer<ClientComputeProgram>();
            const int32_t buffer = in.Get<int32_t>();
            const uint32_t offset = in.Get<uint32_t>();
            // A null holder or a failed read skips the dispatch.
            if (holder != nullptr && !in.Failed())
                device.DispatchComputeProgramIndirect(holder->realProgram, buffer, offset);
            break;
        }
        case kGfxCmdDrawNullGeometryIndirect:
        {
            const uint32_t topology = in.Get<uint32_t>();
            const int32_t buffer = in.Get<int32_t>();
            const uint32_t offset = in.Get<uint32_t>();
            if (!in.Failed())
                device.DrawNullGeometryIndirect(topology, buffer, offset);
            break;
        }
        case kGfxCmdDrawProceduralIndirect:
        {
            const uint32_t topology = in.Get<uint32_t>();
            // The index buffer arrives as a client pointer and is mapped to the device buffer with
            // RealBuffer.
            GfxBuffer* indexBuffer = RealBuffer(in.Pointer<GfxBuffer>());
            const int32_t buffer = in.Get<int32_t>();
            const uint32_t offset = in.Get<uint32_t>();
            if (!in.Failed())
                device.DrawProceduralIndirect(topology, indexBuffer, buffer, offset);
            break;
        }

        // Plug-in callbacks
        case kGfxCmdInvokePluginCallback:
        {
            // The callback is a 64-bit function address, cast back to a function pointer and
            // invoked by the device on this thread.
            const uint64_t callback = in.Get64();
            const int32_t eventId = in.Get<int32_t>();
            if (!in.Failed())
                device.InvokePluginCallback(reinterpret_cast<void (*)(int)>(uintptr_t(callback)), eventId);
            // The read position is published after the callback returns, and also when the read
            // failed and no call was made.
            in.Publish();
            break;
        }
        case kGfxCmdInvokePluginEventCallback:
        {
            const uint64_t callback = in.Get64();
            const int32_t eventId = in.Get<int32_t>();
            void* data = in.Pointer<void>();
            if (!in.Failed())
                device.InvokePluginEventCallback(reinterpret_cast<void (*)(int, void*)>(uintptr_t(callback)), eventId, data);
            in.Publish();
            break;
        }
        case kGfxCmdInvokePluginTextureUpdateCallback:
        {
            void* callback = in.Pointer<void>();
            // After the callback pointer comes a 16-byte record aligned to 8: the event id, the
            // texture id, then the 64-bit data address.
            const uint8_t* record = in.Record(16, 8);
            int32_t eventId;
            uint32_t texture;
            uint64_t data;
            std::memcpy(&eventId, record, 4);
            std::memcpy(&texture, record + 4, 4);
            std::memcpy(&data, record + 8, 8);
            if (!in.Failed())
                device.InvokePluginTextureUpdateCallback(callback, eventId, texture, PointerOf<void>(data));
            in.Publish();
            break;
        }
        case kGfxCmdInvokePluginCallbackWithState:
        {
            void* callback = in.Pointer<void>();
            const int32_t eventId = in.Get<int32_t>();
            void* state = in.Pointer<void>();
            if (!in.Failed())
                device.InvokePluginCallbackWithState(callback, eventId, state);
            in.Publish();
            break;
        }

        // Native render passes
        case kGfxCmdBeginRenderPass:
        {
            RenderPassSetup setup;
            // A failed read or a count over its limit sets the read error, and nothing reaches the
            // device.
            if (!ReadRenderPass(in, setup))
            {
                m_ReadError = true;
                break;
            }
            // Attachment surfaces arrive as client surfaces and are swapped for their real
            // surfaces; a null surface stays null.
            for (RenderPassAttachment& attachment : setup.attachments)
                attachment.surface = attachment.surface != nullptr ? static_cast<ClientRenderSurface*>(attachment.surface)->realSurface : nullptr;
            device.BeginRenderPass(setup);
            // The read position is published after the begin call, as it is after the sub-pass and
            // end commands below.
            in.Publish();
            break;
        }
        case kGfxCmdNextSubPass:
            device.NextSubPass();
            in.Publish();
            break;
        case kGfxCmdEndRenderPass:
            device.EndRenderPass();
            in.Publish();
            break;

        // Geometry jobs: the executing halves run on this thread; the client
        // has already returned the fence ids to its list.
        case kGfxCmdEndGeometryJobFrame:
            device.FinishGeometryJobRecords();
            break;
        case kGfxCmdWaitForGeometryJob:
            // Only the bits in IndexFreeList::kIndexMask are passed to the device as the job
            // index.
            device.FinishGeometryJob(in.Get<uint32_t>() & IndexFreeList::kIndexMask);
            break;
        case kGfxCmdScheduleGeometryJobs:
        {
            JobFunc* job = reinterpret_cast<JobFunc*>(uintptr_t(in.Get64()));
            const int32_t count = in.Get<int32_t>();
            // The count is bounded by kMaxBufferSize / sizeof(GeometryJobDesc), so the byte count
            // below fits in the buffer and cannot overflow size_t.
            if (in.Failed() || count < 0 || uint64_t(count) > ThreadedStreamBuffer::kMaxBufferSize / sizeof(GeometryJobDesc))
            {
                m_ReadError = true;
                break;
            }
            const size_t bytes = sizeof(GeometryJobDesc) * size_t(count);
            // A count of 0 reads no record, and the job array then stays empty.
            const uint8_t* at = count != 0 ? in.Record(bytes, 8) : nullptr;
            if (in.Failed())
                break;
            // Copied out: the ring space is reused once the position is published.
            dynamic_array<GeometryJobDesc> jobs(kMemTempAlloc);
            jobs.resize_uninitialized(size_t(count));
            if (count != 0)
                std::memcpy(jobs.data(), at, bytes);
            device.ScheduleGeometryJobsOnDevice(job, jobs.data(), count, true);
            break;
        }
        case kGfxCmdScheduleDynamicVBOGeometryJobs:
        {
            JobForEachFunc* job = reinterpret_cast<JobForEachFunc*>(uintptr_t(in.Get64()));
            JobFunc* combine = reinterpret_cast<JobFunc*>(uintptr_t(in.Get64()));
            GeometryJobCompletionFunc* completion = reinterpret_cast<GeometryJobCompletionFunc*>(uintptr_t(in.Get64()));
            // Read in this order: three function addresses, the count, a jobs pointer passed on as
            // it is, the topology, and the client's chunk handle in a record aligned to 8.
            const uint32_t count = in.Get<uint32_t>();
            DynamicVBOGeometryJobDesc* jobs = in.Pointer<DynamicVBOGeometryJobDesc>();
            const uint32_t topology = in.Get<uint32_t>();
            DynamicVBOChunkHandle handle;
            std::memcpy(&handle, in.Record(sizeof(handle), 8), sizeof(handle));
            // Counts above INT_MAX are refused because the device takes the count as an int.
            if (in.Failed() || count > uint32_t(INT_MAX))
            {
                m_ReadError = true;
                break;
            }
            const uint64_t key = DynamicChunkKey(handle);
            // real starts as a copy of the client's handle for the device to rewrite. The key was
            // taken from the unchanged client handle.
            DynamicVBOChunkHandle real = handle;
            device.ScheduleDynamicVBOGeometryJobs(job, combine, completion, jobs, int(count), topology, &real);
            // Draws name the chunk by the client's handle.
            if (real.vbPtr != nullptr || real.ibPtr != nullptr)
                m_DynamicChunks[key] = real;
            in.Publish();
            break;
        }

        // Debug names of surfaces, programs and compute programs
        case kGfxCmdSetRenderSurfaceName:
        case kGfxCmdSetGpuProgramName:
        case kGfxCmdSetObjectDebugName:
        {
            // A 16-byte record: the object address, then the name length in bytes.
            const uint8_t* record = in.Record(16, 8);
            uint64_t address, length;
            std::memcpy(&address, record, 8);
            std::memcpy(&length, record + 8, 8);
            // The name block is read only when the record was read and the length is within
            // kGfxCmdMaxNameLength. Otherwise name stays null and the read error is set.
            const uint8_t* name = !in.Failed() && length <= kGfxCmdMaxNameLength ? in.Block(size_t(length)) : nullptr;
            if (name == nullptr)
            {
                m_ReadError = true;
                break;
            }
            // The bytes are copied using their explicit length, so the stream needs no terminator;
            // c_str then gives the device a terminated copy.
            const core::string text(reinterpret_cast<const char*>(name), size_t(length));
            // Surfaces are mapped with RealOf and compute programs go through their holder's
            // realProgram, each skipped when null. A GPU program address is passed on as it is.
            if (id == kGfxCmdSetRenderSurfaceName)
            {
                if (RenderSurfaceBase* surface = RealOf(address))
                    device.SetRenderSurfaceName(surface, text.c_str());
            }
            else if (id == kGfxCmdSetGpuProgramName)
                device.SetGpuProgramName(PointerOf<GpuProgram>(address), text.c_str());
            else if (ClientComputeProgram* holder = PointerOf<ClientComputeProgram>(address))
                device.SetObjectDebugName(holder->realProgram, text.c_str());
            break;
        }

        default:
            // An id with no case here returns false, and this function reads nothing for it.
            return false;
    }
    return true;
}

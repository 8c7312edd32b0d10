// The render-thread worker: its loop, the render thread, synchronisation
// with the client and the handlers of the command ids. The reading helpers
// are in GfxCommandReader.h; the handlers of uploads, copies, read-backs,
// hints, batching, skinning, compute resources, plug-ins, render passes and
// names are in GfxDeviceWorkerHandlers.cpp.
//
// Contents: 1. lifetime and render thread  2. loop and failure
// 3. RunCommand (state, targets, resources, draws, frame, compute)
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxCommandReader.h"

#include <cstring>

#include "Platform/Metal/MetalObject.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/ThreadedVertexDeclaration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// Run hands read space back to the writer after this many commands, not after each one.
const int kPublishEveryCommands = 64;

// The render thread's idle time, zeroed by BeginFrameStats.
uint64_t s_IdleTicks = 0;
// Set when the reader starts waiting and consumed when it stops; the difference is added to
// s_IdleTicks.
uint64_t s_IdleStart = 0;

// Installed as the stream's reader-wait hook in ThreadMain: true marks the start of a wait, false
// its end. The sum is subtracted from the render-thread time in kGfxCmdEndFrameStats.
void ReaderWaitHook(bool waiting)
{
    const uint64_t now = GetHostTicks();
    if (waiting)
        s_IdleStart = now;
    else
        s_IdleTicks += now - s_IdleStart;
}
}

// ---- 1. Lifetime and the render thread ----

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* stream)
    : m_Scratch(kMemGfxThread)
    , m_LastCommand(0)
    , m_Device(nullptr)
    , m_Thread(nullptr)
    , m_Stream(stream)
    , m_CPUFence(0)
    , m_ProgramRequests(CreateAtomicQueue(kMemThread))
    , m_Failed(false)
    , m_QuitRequested(false)
    , m_ReadError(false)
{
    // Present is signalled after a present that asks for it, fence after each CPU fence, done for
    // commands whose caller waits for a result; Fail signals all three.
    m_PresentSemaphore.Create();
    m_FenceSemaphore.Create();
    m_DoneSemaphore.Create();
    // Zeroed here so CopyStats returns zeros before the first kGfxCmdSynchronizeStats.
    m_Stats.ResetFrame();
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // The thread is joined first, so no command can touch the program queue while it is destroyed.
    Shutdown();
    DestroyAtomicQueue(m_ProgramRequests, kMemThread);
}

void GfxDeviceWorker::StartRenderThread()
{
    // Does nothing when a thread already runs or when the stream or device is missing, so calling
    // it twice starts one thread.
    if (m_Thread != nullptr || m_Stream == nullptr || m_Device == nullptr)
        return;
    m_Thread = MIRUX_NEW(Thread, kMemThread)();
    m_Thread->SetTempBlockSize(0x40000);
    m_Thread->SetName("MiruxGfxDeviceWorker");
    // The calling thread gives up the device before the new thread starts, since ThreadMain
    // acquires it first thing.
    m_Device->ReleaseThreadOwnership();
    m_Thread->SetPriority(GetThreadPriority());
    m_Thread->Run(&GfxDeviceWorker::ThreadMain, this, 0, GetThreadProcessor());
}

void GfxDeviceWorker::Shutdown()
{
    if (m_Thread == nullptr)
        return;
    // Returns once Run has ended, after a quit command or after Drain; ThreadMain releases the
    // device before returning, so the joining thread can take it.
    m_Thread->WaitForExit(true);
    MIRUX_DELETE(m_Thread, kMemThread);
    m_Thread = nullptr;
    // Ownership comes back to the thread that joined, both in the global owner record and on the
    // device itself.
    SetGfxDeviceOwnerThread(CurrentThread::GetID());
    if (m_Device != nullptr)
        m_Device->AcquireThreadOwnership();
}

void* GfxDeviceWorker::ThreadMain(void* data)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(data);
    // Acquiring the device and recording this thread as owner must come before any command runs on
    // it.
    worker.m_Device->AcquireThreadOwnership();
    SetGfxDeviceOwnerThread(CurrentThread::GetID());
    worker.m_Device->SetGeometryJobsThreaded(true);
    // Threadable devices are told they now serve a client, with argument 1.
    if (worker.m_Device->IsThreadable())
        static_cast<GfxThreadableDevice*>(worker.m_Device)->OnAttachToClient(1);
    // The hook goes in before Run so waits of the first frame are timed too.
    worker.m_Stream->SetReaderWaitHook(&ReaderWaitHook);
    worker.Run(*worker.m_Stream);
    // The joining thread takes the device next.
    worker.m_Device->ReleaseThreadOwnership();
    return nullptr;
}

void GfxDeviceWorker::CopyStats(GfxDeviceStats& destination)
{
    // The same lock guards the copy made by kGfxCmdSynchronizeStats, so a reader never sees a
    // half-copied record.
    Mutex::AutoLock lock(m_StatsLock);
    destination.CopyFrameFrom(m_Stats);
}

void GfxDeviceWorker::QueueProgramRequest(GfxProgramRequest& request)
{
    // The node stores a pointer to the request, not a copy; the request must stay alive until its
    // done semaphore is signalled. The node is freed in CreateQueuedPrograms.
    AtomicNode* node = static_cast<AtomicNode*>(MIRUX_MALLOC(kMemThread, sizeof(AtomicNode)));
    node->Link(nullptr);
    node->SetData(0, &request);
    m_ProgramRequests->Enqueue(node);
}

void GfxDeviceWorker::CreateQueuedPrograms()
{
    // Empties the queue completely; each request gets a result, null when no device is attached,
    // and its done signal, so no waiting thread is left blocked.
    while (AtomicNode* node = m_ProgramRequests->Dequeue())
    {
        GfxProgramRequest* request = static_cast<GfxProgramRequest*>(node->GetData(0));
        FreeWithLabel(node, kMemThread);
        *request->result = m_Device != nullptr ? m_Device->CreateGpuProgram(request->programType, *request->source, *request->output) : nullptr;
        request->done.Signal();
    }
}

// ---- 2. The loop and failure ----

int GfxDeviceWorker::RunInAutoreleasePool(GfxDeviceWorker& worker, Step step, ThreadedStreamBuffer& argument)
{
    // One pool per command, so objects autoreleased by that command are freed before the next one
    // runs.
    MTLAutoreleasePool pool;
    return (worker.*step)(argument);
}

void GfxDeviceWorker::Run(ThreadedStreamBuffer& stream)
{
    // The renderer is checked once before the loop, not per command.
    const bool metal = m_Device != nullptr && m_Device->GetRenderer() == kGfxRendererMetal;
    int sincePublish = 0;
    for (;;)
    {
        const int done = metal ? RunInAutoreleasePool(*this, &GfxDeviceWorker::RunCommand, stream) : RunCommand(stream);
        // Any non-zero result from RunCommand (quit, end of list or failure) ends the loop.
        if (done != 0)
            break;
        if (++sincePublish == kPublishEveryCommands)
        {
            stream.ReadReleaseData();
            sincePublish = 0;
        }
    }
    // Releases what the last commands read, which the every-64 publish may not have covered.
    stream.ReadReleaseData();
    // After a failure the ring is still drained, so a writer blocked on space can go on until it
    // sends quit.
    if (HasFailed())
        Drain(stream);
}

void GfxDeviceWorker::CommandNotHandled(uint32_t id, ThreadedStreamBuffer&)
{
    // Logs the unknown id together with the last command that was handled, to show where the
    // stream went out of step.
    ErrorString(FormatString("Gfx command not handled: %d (Last command: %d)", int(id), int(m_LastCommand)).c_str());
}

void GfxDeviceWorker::Fail(ThreadedStreamBuffer& stream)
{
    // Only the worker's own ring fails for good; a display list's stream just stops, and its
    // caller goes on.
    if (&stream != m_Stream)
        return;
    ErrorString("GfxDeviceWorker: the command stream cannot be read any further; no more commands run.");
    // Release ordering so a thread that sees the flag also sees everything written before it.
    m_Failed.store(true, std::memory_order_release);
    // Whoever waits now is let go; later waits see the flag.
    m_DoneSemaphore.Signal();
    m_PresentSemaphore.Signal();
    m_FenceSemaphore.Signal();
    // Requests queued for programs are answered now, or their callers would wait forever.
    CreateQueuedPrograms();
}

// The ring's items can no longer be told apart: words are read and dropped
// (which keeps a writer waiting for space moving) until the client quits.
void GfxDeviceWorker::Drain(ThreadedStreamBuffer& stream)
{
    for (;;)
    {
        // One aligned 4-byte word at a time, released at once so the writer keeps finding space.
        const void* word = stream.GetReadDataPointer(4, 4);
        stream.ReadReleaseData();
        CreateQueuedPrograms();
        // A null read gives nothing to compare; the loop tries again.
        if (word == nullptr)
            continue;
        uint32_t value;
        std::memcpy(&value, word, 4);
        // A word equal to the quit id stops the drain only after the client has asked to quit, so
        // data words that look like quit are passed over.
        if (value == kGfxCmdQuit && m_QuitRequested.load(std::memory_order_acquire))
        {
            m_DoneSemaphore.Signal();
            return;
        }
    }
}

void GfxDeviceWorker::RunDisplayList(const ThreadedDisplayList& list)
{
    // The list's bytes are read through a stream of their own; the commands inside run exactly as
    // they would from the ring.
    ThreadedStreamBuffer stream(list.GetBytes(), list.GetSize());
    // Stops at kGfxCmdDisplayListEnd or when a command in the list fails; either returns non-zero.
    while (RunCommand(stream) == 0)
    {
    }
    // A list that could not be read stops there (and said so); the stream
    // that called it is still in step.
    m_ReadError = false;
}

// ---- 3. Commands ----

int GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    // The reader stays consistent: after the first failed read every later read reports failure
    // too, which the checks below rely on.
    GfxCommandReader in(*this, stream);
    // Cleared per command, so a read error applies only to the command it happened in.
    m_ReadError = false;
    // Every command starts with a 32-bit id; a failed read here means no id is left to act on.
    const uint32_t id = in.Get<uint32_t>();
    if (in.Failed())
    {
        // A display list without its end, or a ring that cannot be read.
        Fail(stream);
        return 1;
    }
    GfxDevice& device = *m_Device;
    int result = 0;
    bool handled = true;

    switch (id)
    {
        // State, transforms and stereo
        case kGfxCmdInvalidateState: device.InvalidateState(); break;
        case kGfxCmdSetMaxBufferedFrames: device.SetMaxBufferedFrames(in.Get<int32_t>()); break;
        case kGfxCmdClear:
        {
            // 28 bytes: flags at 0, colour (four floats) at 4, depth at 20, stencil at 24.
            const uint8_t* record = in.Record(28);
            uint32_t flags;
            ColorRGBAf color;
            float depth;
            uint32_t stencil;
            std::memcpy(&flags, record, 4);
            std::memcpy(&color, record + 4, 16);
            std::memcpy(&depth, record + 20, 4);
            std::memcpy(&stencil, record + 24, 4);
            if (!in.Failed())
                device.Clear(flags, color, depth, stencil);
            break;
        }
        case kGfxCmdSetUserFrontFaceInverted: device.SetUserFrontFaceInverted(in.Get<uint32_t>() != 0); break;
        case kGfxCmdSetForcedCullMode: device.SetForcedCullMode(in.Get<int32_t>()); break;
        case kGfxCmdSetInvertProjectionMatrix: device.SetInvertProjectionMatrix(in.Get<uint32_t>() != 0); break;
        case kGfxCmdInsertBlendBarrier: device.InsertBlendBarrier(); break;
        case kGfxCmdCreateBlendState:
            // The client's record receives the device's interned state; later Set commands pass
            // that stored pointer on.
            if (ClientBlendState* record = in.Pointer<ClientBlendState>())
                record->realState = device.CreateBlendState(record->desc);
            break;
        case kGfxCmdCreateDepthState:
            if (ClientDepthState* record = in.Pointer<ClientDepthState>())
                record->realState = device.CreateDepthState(record->desc);
            break;
        case kGfxCmdCreateStencilState:
            if (ClientStencilState* record = in.Pointer<ClientStencilState>())
                record->realState = device.CreateStencilState(record->desc);
            break;
        case kGfxCmdCreateRasterState:
            if (ClientRasterState* record = in.Pointer<ClientRasterState>())
                record->realState = device.CreateRasterState(record->desc);
            break;
        case kGfxCmdSetBlendState:
        {
            const ClientBlendState* record = in.Pointer<ClientBlendState>();
            // A missing record sets a null state, leaving the choice to the device.
            device.SetBlendState(record != nullptr ? record->realState : nullptr);
            break;
        }
        case kGfxCmdSetDepthState:
        {
            const ClientDepthState* record = in.Pointer<ClientDepthState>();
            device.SetDepthState(record != nullptr ? record->realState : nullptr);
            break;
        }
        case kGfxCmdSetStencilState:
        {
            const ClientStencilState* record = in.Pointer<ClientStencilState>();
            // The reference is read after the record pointer, in the order the client wrote them.
            const int32_t reference = in.Get<int32_t>();
            device.SetStencilState(record != nullptr ? record->realState : nullptr, reference);
            break;
        }
        case kGfxCmdSetRasterState:
        {
            const ClientRasterState* record = in.Pointer<ClientRasterState>();
            device.SetRasterState(record != nullptr ? record->realState : nullptr);
            break;
        }
        case kGfxCmdSetSRGBWrite: device.SetSRGBWrite(in.Get<uint32_t>() != 0); break;
        case kGfxCmdSetWorldMatrix: device.SetWorldMatrix(in.Get<Matrix4x4f>()); break;
        case kGfxCmdSetViewMatrix: device.SetViewMatrix(in.Get<Matrix4x4f>()); break;
        case kGfxCmdSetProjectionMatrix: device.SetProjectionMatrix(in.Get<Matrix4x4f>()); break;
        case kGfxCmdUpdateViewProjectionMatrix: device.UpdateViewProjectionMatrix(); break;
        case kGfxCmdSetStereoMatrix:
        {
            // Read into locals first: the order in which function arguments are evaluated is
            // unspecified, so two reads inside one call could consume the stream in either order.
            const int32_t eye = in.Get<int32_t>();
            const int32_t kind = in.Get<int32_t>();
            device.SetStereoMatrix(eye, kind, in.Get<Matrix4x4f>());
            break;
        }
        case kGfxCmdUpdateStereoViewProjection: device.UpdateStereoViewProjection(in.Get<int32_t>()); break;
        case kGfxCmdSetSinglePassStereo: device.SetSinglePassStereo(in.Get<int32_t>()); break;
        case kGfxCmdSaveStereoConstants: device.SaveStereoConstants(); break;
        case kGfxCmdRestoreStereoConstants: device.RestoreStereoConstants(); break;
        case kGfxCmdSetInvertFrontFace: device.SetInvertFrontFace(in.Get<uint32_t>() != 0); break;
        case kGfxCmdSetViewport: device.SetViewport(in.Get<GfxViewport>()); break;
        case kGfxCmdSetStereoViewport:
        {
            // Read before the viewport for the same reason: argument evaluation order is
            // unspecified.
            const int32_t eye = in.Get<int32_t>();
            device.SetStereoViewport(eye, in.Get<GfxViewport>());
            break;
        }
        case kGfxCmdSetStereoConstants:
        {
            Vector4f constants[2];
            // Two Vector4f constants, 32 bytes in one record.
            std::memcpy(constants, in.Record(32), 32);
            device.SetStereoConstants(constants);
            break;
        }
        case kGfxCmdSetScissorRect: device.SetScissorRect(in.Get<GfxViewport>()); break;
        case kGfxCmdDisableScissor: device.DisableScissor(); break;
        case kGfxCmdLinkStereoConstantBuffers:
        {
            // Three names at 0, 4 and 8, then a 64-bit size at 16; the record is 8-aligned and
            // passed on as int.
            const uint8_t* record = in.Record(24, 8);
            int32_t names[3];
            uint64_t size;
            std::memcpy(names, record, 12);
            std::memcpy(&size, record + 16, 8);
            device.LinkStereoConstantBuffers(names[0], names[1], names[2], int(size));
            break;
        }
        case kGfxCmdSetDepthBias:
        {
            // The bias is read before the slope, outside the call, to fix the order of the two
            // reads.
            const float bias = in.Get<float>();
            device.SetDepthBias(bias, in.Get<float>());
            break;
        }
        case kGfxCmdSetWireframe: device.SetWireframe(in.Get<uint32_t>() != 0); break;
        case kGfxCmdSetStereoActiveEye: device.SetStereoActiveEye(in.Get<int32_t>()); break;
        case kGfxCmdFinishStereoEye:
            // The word that follows is read and dropped so the stream stays in step.
            in.Get<uint32_t>();
            device.FinishStereoEye();
            break;
        case kGfxCmdSetStereoTarget: device.SetStereoTarget(in.Get<int32_t>()); break;
        case kGfxCmdNotifyPluginsOfDeviceEvent: device.NotifyPluginsOfDeviceEvent(in.Get<int32_t>()); break;

        // Textures, shaders and programs
        case kGfxCmdSetTextures:
        {
            // Stage and count are read in separate statements to fix their order in the stream.
            const int32_t stage = in.Get<int32_t>();
            const uint32_t count = in.Get<uint32_t>();
            // The count is bounded before it is multiplied; a larger count is a read error, which
            // ends the stream.
            const uint8_t* bindings = count <= kGfxCmdMaxTextureBindings ? in.Block(size_t(count) * sizeof(GfxTextureBinding)) : nullptr;
            if (bindings == nullptr)
            {
                m_ReadError = true;
                break;
            }
            device.SetTextures(stage, int(count), reinterpret_cast<const GfxTextureBinding*>(bindings));
            break;
        }
        case kGfxCmdSetExtraTextureBindings:
        {
            const int32_t stage = in.Get<int32_t>();
            const uint32_t count = in.Get<uint32_t>();
            // Same bound as SetTextures, applied to SamplerParameter records.
            const uint8_t* records = count <= kGfxCmdMaxTextureBindings ? in.Block(size_t(count) * sizeof(SamplerParameter)) : nullptr;
            if (records == nullptr)
            {
                m_ReadError = true;
                break;
            }
            device.SetExtraTextureBindings(stage, int(count), reinterpret_cast<const SamplerParameter*>(records));
            break;
        }
        case kGfxCmdSetTextureParams:
        {
            const uint32_t texture = in.Get<uint32_t>();
            // The 40-byte GfxTextureParams record follows the texture id, as its ten values in
            // order.
            const uint8_t* record = in.Record(sizeof(GfxTextureParams));
            GfxTextureParams params;
            std::memcpy(&params, record, sizeof(params));
            device.SetTextureParams(texture, params);
            break;
        }
        case kGfxCmdSetShaderPropertiesCopied:
        {
            // The command carries its own copy of the sheet; it is applied once and then deleted
            // here.
            ShaderPropertySheet* sheet = in.Pointer<ShaderPropertySheet>();
            if (sheet != nullptr)
            {
                device.SetShaderProperties(*sheet);
                MIRUX_DELETE(sheet, kMemGfxThread);
            }
            break;
        }
        case kGfxCmdSetShaders:
        {
            // Twelve 8-byte addresses: six programs, then their six parameter tables. For each
            // non-null program a size word and that many bytes follow, in stage order.
            const uint8_t* record = in.Record(96, 8);
            uint64_t addresses[12];
            std::memcpy(addresses, record, sizeof(addresses));
            GpuProgram* programs[6];
            const GpuProgramParameters* tables[6];
            const uint8_t* buffers[6] = {};
            for (int i = 0; i < 6 && !in.Failed(); ++i)
            {
                programs[i] = PointerOf<GpuProgram>(addresses[i]);
                tables[i] = PointerOf<const GpuProgramParameters>(addresses[6 + i]);
                // A stage with no program has no size or data in the stream, so none is read.
                if (programs[i] == nullptr)
                    continue;
                const uint32_t size = in.Get<uint32_t>();
                buffers[i] = in.Block(size);
            }
            if (in.Failed())
                break;
            // A non-threadable device skips setting the shaders, yet the data has already been
            // consumed, so the stream stays in step.
            if (device.IsThreadable())
                static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, tables, buffers);
            // Cleared whenever the command was read in full, whether or not the shaders were set.
            device.ClearTransformChangedBits();
            break;
        }
        case kGfxCmdDestroySubProgram: device.DestroySubProgram(in.Pointer<void>()); break;
        case kGfxCmdUpdateConstantBuffer:
        {
            // Name at 0, 64-bit size at 8, has-data word at 16; the data block follows only when
            // has-data is non-zero.
            const uint8_t* record = in.Record(24, 8);
            int32_t name;
            uint64_t size;
            uint32_t hasData;
            std::memcpy(&name, record, 4);
            std::memcpy(&size, record + 8, 8);
            std::memcpy(&hasData, record + 16, 4);
            const uint8_t* data = hasData != 0 ? in.Block(size_t(size)) : nullptr;
            if (in.Failed())
                break;
            device.UpdateConstantBuffer(name, int(size), data);
            in.Publish();
            break;
        }
        case kGfxCmdDestroyGpuProgram: device.DestroyGpuProgram(in.Pointer<GpuProgram>()); break;
        case kGfxCmdCreateQueuedPrograms: CreateQueuedPrograms(); break;
        case kGfxCmdSetTextureName:
        {
            const uint32_t texture = in.Get<uint32_t>();
            const uint32_t length = in.Get<uint32_t>();
            // Names longer than kGfxCmdMaxNameLength are read errors rather than blocks to skip.
            const uint8_t* name = length <= kGfxCmdMaxNameLength ? in.Block(length) : nullptr;
            if (name == nullptr)
            {
                m_ReadError = true;
                break;
            }
            // The name bytes are not zero-terminated in the stream; building a string from pointer
            // and length makes a terminated copy.
            device.SetTextureName(texture, core::string(reinterpret_cast<const char*>(name), length).c_str());
            break;
        }
        case kGfxCmdSetBufferName:
        {
            // Buffer address at 0, name length at 8, both 64-bit.
            const uint8_t* record = in.Record(16, 8);
            uint64_t address, length;
            std::memcpy(&address, record, 8);
            std::memcpy(&length, record + 8, 8);
            const uint8_t* name = length <= kGfxCmdMaxNameLength ? in.Block(size_t(length)) : nullptr;
            if (name == nullptr)
            {
                m_ReadError = true;
                break;
            }
            // A proxy without a real buffer gets no name, though its bytes have been read.
            GfxBuffer* real = RealBuffer(PointerOf<GfxBuffer>(address));
            if (real != nullptr)
                device.SetBufferName(real, core::string(reinterpret_cast<const char*>(name), size_t(length)).c_str());
            break;
        }

        // Batching, skinning and shared data
        case kGfxCmdCountSetPassCall: device.CountSetPassCall(); break;
        case kGfxCmdReleaseSharedMeshData: device.ReleaseSharedMeshData(in.Pointer<void>()); break;
        case kGfxCmdReleaseSharedTextureData: device.ReleaseSharedTextureData(in.Pointer<void>()); break;
        case kGfxCmdReleaseAsyncCommandArg: device.ReleaseAsyncCommandArg(in.Pointer<GfxDeviceAsyncCommandArg>()); break;
        case kGfxCmdCreateGPUSkinPoseBuffer:
            if (ThreadedGPUSkinPoseBuffer* proxy = in.Pointer<ThreadedGPUSkinPoseBuffer>())
                proxy->realBuffer = device.CreateGPUSkinPoseBuffer();
            break;
        case kGfxCmdDeleteGPUSkinPoseBuffer:
            // The proxy is freed in every case; the device is asked to delete only a real buffer
            // that exists.
            if (ThreadedGPUSkinPoseBuffer* proxy = in.Pointer<ThreadedGPUSkinPoseBuffer>())
            {
                if (proxy->realBuffer != nullptr)
                    device.DeleteGPUSkinPoseBuffer(proxy->realBuffer);
                MIRUX_DELETE(proxy, kMemGfxThread);
            }
            break;
        case kGfxCmdUpdateSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* proxy = in.Pointer<ThreadedGPUSkinPoseBuffer>();
            const int32_t bones = in.Get<int32_t>();
            // Checked before the cast to unsigned, where -1 would become a huge byte count.
            if (bones < 0)
            {
                m_ReadError = true;
                break;
            }
            const uint8_t* data = in.DataBlock(uint64_t(bones) * sizeof(Matrix4x4f), false);
            // The matrices are read even when there is no buffer to update, keeping the stream in
            // step.
            if (data != nullptr && proxy != nullptr && proxy->realBuffer != nullptr)
                device.UpdateSkinPoseBuffer(proxy->realBuffer, reinterpret_cast<const Matrix4x4f*>(data), bones);
            break;
        }

        // Render surfaces and targets
        case kGfxCmdCreateColorRenderSurface:
        case kGfxCmdCreateDepthRenderSurface:
        {
            ClientRenderSurface* surface = in.Pointer<ClientRenderSurface>();
            const int32_t format = in.Get<int32_t>();
            // The format was read first, so returning early here leaves the stream in step.
            if (surface == nullptr || surface->realSurface == nullptr)
                break;
            // The client's surface description is copied onto the real surface before the device
            // creates it, so the device sees the current size and format.
            std::memcpy(surface->realSurface, static_cast<RenderSurfaceBase*>(surface), sizeof(RenderSurfaceBase));
            const bool created = id == kGfxCmdCreateColorRenderSurface ? device.CreateColorRenderSurfacePlatform(surface->realSurface, format)
                                                                       : device.CreateDepthRenderSurfacePlatform(surface->realSurface, format);
            if (!created)
            {
                // Failure is marked on both objects so the client's copy reports it too.
                surface->realSurface->flags |= kSurfaceCreateFailed;
                surface->flags |= kSurfaceCreateFailed;
            }
            break;
        }
        case kGfxCmdRebindRenderSurfaceTextureID:
        {
            ClientRenderSurface* surface = in.Pointer<ClientRenderSurface>();
            const uint32_t previous = in.Get<uint32_t>();
            if (surface != nullptr && surface->realSurface != nullptr)
            {
                // The description is copied again before rebinding, since the client may have
                // changed it since creation.
                std::memcpy(surface->realSurface, static_cast<RenderSurfaceBase*>(surface), sizeof(RenderSurfaceBase));
                device.RebindRenderSurfaceTextureID(surface->realSurface, previous);
            }
            break;
        }
        case kGfxCmdDestroyRenderSurface:
            // RealOf maps a client surface handle to its real surface.
            if (RenderSurfaceBase* real = RealOf(in.Get64()))
                device.DestroyRenderSurfacePlatform(real);
            break;
        case kGfxCmdDiscardContents: device.DiscardContents(RealOf(in.Get64())); break;
        case kGfxCmdSetRenderTargets:
        {
            // A 112-byte record, copied whole so its handles can be swapped for real surfaces
            // before the device sees it.
            RenderTargetSetup setup;
            std::memcpy(&setup, in.Record(sizeof(RenderTargetSetup), 8), sizeof(setup));
            if (in.Failed())
                break;
            // The count indexes the eight colour slots, so anything outside 0..8 is refused and
            // nothing is set.
            if (setup.colorCount < 0 || setup.colorCount > kMaxSupportedRenderTargets)
            {
                ErrorString(FormatString("SetRenderTargets: Invalid color target count %d (at most %d)", setup.colorCount, int(kMaxSupportedRenderTargets)).c_str());
                break;
            }
            for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
            {
                // Slots past colorCount are nulled so the device never reads stale client handles.
                if (i >= setup.colorCount)
                {
                    setup.color[i] = nullptr;
                    continue;
                }
                RenderSurfaceBase* real = setup.color[i] != nullptr ? static_cast<ClientRenderSurface*>(setup.color[i])->realSurface : nullptr;
                // A missing or never-created surface falls back to the back buffer. Example:
                // colorCount 2 with color[1] null gives the back buffer in slot 1 and null in
                // slots 2 to 7.
                setup.color[i] = real != nullptr ? real : device.GetBackBufferColorSurface();
            }
            RenderSurfaceBase* depth = setup.depth != nullptr ? static_cast<ClientRenderSurface*>(setup.depth)->realSurface : nullptr;
            // The depth slot falls back to the back buffer's depth in the same way.
            setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
            device.SetRenderTargets(setup);
            break;
        }
        case kGfxCmdResolveColorSurface:
        {
            // Source read before destination, in stream order.
            RenderSurfaceBase* source = RealOf(in.Get64());
            device.ResolveColorSurface(source, RealOf(in.Get64()));
            break;
        }
        case kGfxCmdResolveDepthIntoTexture:
        {
            const uint8_t* record = in.Record(16, 8);
            uint64_t surfaces[2];
            std::memcpy(surfaces, record, 16);
            device.ResolveDepthIntoTexture(RealOf(surfaces[0]), RealOf(surfaces[1]));
            break;
        }
        case kGfxCmdSetBackBufferColorDepthSurface:
        {
            RenderSurfaceBase* color = RealOf(in.Get64());
            device.SetBackBufferColorDepthSurface(color, RealOf(in.Get64()));
            break;
        }
        case kGfxCmdSetRenderSurfacePlatformOption:
        {
            const uint8_t* record = in.Record(16, 8);
            uint64_t surface;
            int32_t value;
            std::memcpy(&surface, record, 8);
            std::memcpy(&value, record + 8, 4);
            device.SetRenderSurfacePlatformOption(RealOf(surface), value);
            break;
        }
        case kGfxCmdGenerateMips: device.GenerateMips(RealOf(in.Get64())); break;
        case kGfxCmdGrabIntoRenderTexture:
        {
            // Two surface handles at 0 and 8, then four ints at 16.
            const uint8_t* record = in.Record(32, 8);
            uint64_t surfaces[2];
            int32_t values[4];
            std::memcpy(surfaces, record, 16);
            std::memcpy(values, record + 16, 16);
            device.GrabIntoRenderTexture(RealOf(surfaces[0]), RealOf(surfaces[1]), values[0], values[1], values[2], values[3]);
            break;
        }
        case kGfxCmdAllocRenderSurface:
        {
            ClientRenderSurface* surface = in.Pointer<ClientRenderSurface>();
            const bool color = in.Get<uint32_t>() != 0;
            if (surface != nullptr)
                surface->realSurface = device.AllocRenderSurface(color);
            break;
        }
        case kGfxCmdCopyRenderSurfaceDesc:
        {
            RenderSurfaceBase* destination = RealOf(in.Get64());
            RenderSurfaceBase* source = RealOf(in.Get64());
            if (destination != nullptr && source != nullptr)
                device.CopyRenderSurfaceDesc(destination, source);
            break;
        }
        case kGfxCmdDeallocRenderSurface:
            if (ClientRenderSurface* surface = in.Pointer<ClientRenderSurface>())
            {
                if (surface->realSurface != nullptr)
                    device.DeallocRenderSurface(surface->realSurface);
                // The client holder is freed even when no real surface was allocated.
                FreeWithLabel(surface, kMemGfxThread);
            }
            break;

        // Textures
        case kGfxCmdUpdateExternalTexture:
        {
            // Texture id at 0, native pointer at 8 of a 24-byte record.
            const uint8_t* record = in.Record(24, 8);
            uint32_t texture;
            uint64_t native;
            std::memcpy(&texture, record, 4);
            std::memcpy(&native, record + 8, 8);
            device.UpdateExternalTexture(texture, PointerOf<void>(native));
            break;
        }
        case kGfxCmdUnregisterExternalTexture: device.UnregisterExternalTexture(in.Get<uint32_t>()); break;
        case kGfxCmdUploadTexture2D:
        {
            int32_t r[9];
            // Nine ints; r[2] is the data size, and bit 0 of r[7] is passed to DataBlock as its
            // flag.
            std::memcpy(r, in.Record(36), 36);
            // A negative size would become huge after the cast to uint64, so it is a read error.
            if (in.Failed() || r[2] < 0)
            {
                m_ReadError = true;
                break;
            }
            const uint8_t* data = in.DataBlock(uint64_t(r[2]), (uint32_t(r[7]) & 1) != 0);
            if (!in.Failed())
                device.UploadTexture2D(uint32_t(r[0]), r[1], data, r[2], r[3], r[4], r[5], r[6], uint32_t(r[7]), r[8]);
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdUploadTextureSubData2D:
        {
            int32_t r[9];
            // Here r[1] is the data size; the other eight ints are passed on in order.
            std::memcpy(r, in.Record(36), 36);
            if (in.Failed() || r[1] < 0)
            {
                m_ReadError = true;
                break;
            }
            const uint8_t* data = in.DataBlock(uint64_t(r[1]), false);
            if (!in.Failed())
                device.UploadTextureSubData2D(uint32_t(r[0]), data, r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
            in.Publish();
            m_Scratch.clear_dealloc();
            break;
        }
        case kGfxCmdDeleteTexture: device.DeleteTexture(in.Get<uint32_t>()); break;
        case kGfxCmdCreateSizedTexture2D:
        {
            // Five ints at 0 and the address of the caller's answer at 24; answer[0] and answer[1]
            // go to the device.
            const uint8_t* record = in.Record(32, 8);
            int32_t values[5];
            uint64_t answer;
            std::memcpy(values, record, 20);
            std::memcpy(&answer, record + 24, 8);
            int32_t* result = PointerOf<int32_t>(answer);
            if (result != nullptr && !in.Failed())
                device.CreateSizedTexture2D(uint32_t(values[0]), values[1], values[2], values[3], result[0], result[1]);
            // Signalled in every case, so a caller waiting for the answer is released even when
            // the command failed.
            m_DoneSemaphore.Signal();
            break;
        }
        case kGfxCmdCopyTexture:
        {
            const uint32_t source = in.Get<uint32_t>();
            device.CopyTexture(source, in.Get<uint32_t>());
            break;
        }

        // Frames, synchronisation, read-backs and statistics
        case kGfxCmdBeginFrame: device.BeginFrame(); break;
        case kGfxCmdEndFrame: device.EndFrame(); break;
        case kGfxCmdPresentFrame:
        {
            // Byte 0 holds signal flags and the int at 4 chooses the call: -1 presents the
            // platform way, any other value is passed to PresentFrame.
            const uint8_t* record = in.Record(12);
            const uint8_t signal = record[0];
            int32_t argument;
            std::memcpy(&argument, record + 4, 4);
            if (argument == -1)
                device.PresentFramePlatform();
            else
                device.PresentFrame(argument);
            if ((signal & 1) != 0)
                m_PresentSemaphore.Signal();
            in.Publish();
            break;
        }
        case kGfxCmdFlush:
            device.Flush();
            in.Publish();
            break;
        case kGfxCmdFinishRendering:
            device.FinishRendering();
            in.Publish();
            // Only the worker's own ring signals; a FinishRendering inside a display list does not
            // release a waiter.
            if (&stream == m_Stream)
                m_DoneSemaphore.Signal();
            break;
        case kGfxCmdInsertCPUFence:
        {
            // The counter skips 0 when it wraps (0xFFFFFFFF + 1 gives 1), so 0 never names a
            // fence.
            uint32_t fence = m_CPUFence.load(std::memory_order_relaxed) + 1;
            if (fence == 0)
                fence = 1;
            // Release store, so the thread woken by the semaphore that reads the counter sees the
            // new value.
            m_CPUFence.store(fence, std::memory_order_release);
            m_FenceSemaphore.Signal();
            break;
        }
        case kGfxCmdImmediateVertex:
        {
            float v[3];
            std::memcpy(v, in.Record(12), 12);
            device.ImmediateVertex(v[0], v[1], v[2]);
            break;
        }
        case kGfxCmdImmediateNormal:
        {
            float v[3];
            std::memcpy(v, in.Record(12), 12);
            device.ImmediateNormal(v[0], v[1], v[2]);
            break;
        }
        case kGfxCmdImmediateColor:
        {
            float v[4];
            std::memcpy(v, in.Record(16), 16);
            device.ImmediateColor(v[0], v[1], v[2], v[3]);
            break;
        }
        case kGfxCmdImmediateTexCoordAll:
        {
            float v[3];
            std::memcpy(v, in.Record(12), 12);
            device.ImmediateTexCoordAll(v[0], v[1], v[2]);
            break;
        }
        case kGfxCmdImmediateTexCoord:
        {
            const int32_t unit = in.Get<int32_t>();
            float v[3];
            std::memcpy(v, in.Record(12), 12);
            device.ImmediateTexCoord(unit, v[0], v[1], v[2]);
            break;
        }
        // Topology is read before the count in a separate statement to fix the read order.
        case kGfxCmdImmediateBegin:
        {
            const uint32_t topology = in.Get<uint32_t>();
            device.ImmediateBegin(topology, in.Get<int32_t>());
            break;
        }
        case kGfxCmdImmediateEnd: device.ImmediateEnd(); break;
        case kGfxCmdCaptureScreenshot:
        {
            // Four ints at 0, pixel pointer at 16, answer pointer at 24.
            const uint8_t* record = in.Record(32, 8);
            int32_t values[4];
            uint64_t pixels, answer;
            std::memcpy(values, record, 16);
            std::memcpy(&pixels, record + 16, 8);
            std::memcpy(&answer, record + 24, 8);
            bool* result = PointerOf<bool>(answer);
            // A failed read reports false without calling the device; the waiter is signalled
            // either way.
            const bool captured = !in.Failed() && device.CaptureScreenshot(values[0], values[1], values[2], values[3], PointerOf<uint8_t>(pixels));
            if (result != nullptr)
                *result = captured;
            m_DoneSemaphore.Signal();
            break;
        }
        case kGfxCmdResetFrameStats: device.ResetFrameStats(); break;
        case kGfxCmdBeginFrameStats:
            device.GetFrameStats().BeginFrame(GetHostTicks());
            // Idle time counts from the start of the frame, so what the previous frame waited is
            // not subtracted again.
            s_IdleTicks = 0;
            break;
        case kGfxCmdEndFrameStats:
            device.GetFrameStats().EndFrameOnRenderThread(GetHostTicks());
            // Time waiting for commands is not render work: ticks go to nanoseconds and then
            // seconds, e.g. 2,000,000 ns idle takes 0.002 s off.
            device.GetFrameStats().SubtractRenderThreadSeconds(float(double(HostTicksToNanoseconds(s_IdleTicks)) * 1e-9));
            break;
        case kGfxCmdSaveStats: device.SaveStats(); break;
        case kGfxCmdRestoreStats: device.RestoreStats(); break;
        case kGfxCmdSynchronizeStats:
        {
            // The snapshot that CopyStats reads from other threads is taken here, under the shared
            // lock.
            Mutex::AutoLock lock(m_StatsLock);
            m_Stats.CopyFrameFrom(device.GetFrameStats());
            break;
        }
        case kGfxCmdQuit:
            // Signals the waiter and returns 1, which ends Run.
            m_DoneSemaphore.Signal();
            result = 1;
            break;
        case kGfxCmdAcquireThreadOwnership:
            device.AcquireThreadOwnership();
            // The worker becomes owner in both places, then lets the requesting thread go on.
            SetGfxDeviceOwnerThread(CurrentThread::GetID());
            m_DoneSemaphore.Signal();
            break;
        case kGfxCmdReleaseThreadOwnership:
            device.ReleaseThreadOwnership();
            // The client waits for this signal before using the device on its own thread.
            m_DoneSemaphore.Signal();
            break;
        case kGfxCmdSetActiveDisplay: device.SetActiveDisplay(in.Get<int32_t>()); break;
        case kGfxCmdAsyncResourceUpload:
        {
            const int32_t slice = in.Get<int32_t>();
            const int32_t megabytes = in.Get<int32_t>();
            const uint32_t stop = in.Get<uint32_t>();
            if (!in.Failed())
                device.AsyncResourceUpload(slice, megabytes, stop);
            break;
        }
        case kGfxCmdSyncAsyncResourceUpload:
        {
            // Texture id, then a 16-byte record (a pointer and a flag word), then an int; read in
            // that order.
            const uint32_t texture = in.Get<uint32_t>();
            const uint8_t* record = in.Record(16, 8);
            uint64_t values[2];
            std::memcpy(values, record, 16);
            const int32_t value = in.Get<int32_t>();
            if (!in.Failed())
                device.SyncAsyncResourceUpload(texture, PointerOf<void>(values[0]), values[1] != 0, value);
            break;
        }

        // Buffers and draws
        case kGfxCmdCreateBuffer:
        {
            ThreadedBuffer* proxy = in.Pointer<ThreadedBuffer>();
            const bool hasData = in.Get<uint32_t>() != 0;
            const uint32_t flags = in.Get<uint32_t>();
            // Nothing has been read for the data yet, so with no proxy the following block is left
            // where it is.
            if (proxy == nullptr || in.Failed())
                break;
            // The data block is as long as the buffer; it is read before creation and uploaded at
            // offset 0 only when creation succeeds.
            const uint8_t* data = hasData ? in.DataBlock(proxy->GetBufferSize(), (flags & 1) != 0) : nullptr;
            proxy->realBuffer = device.CreateBuffer(proxy->GetDesc());
            if (data != nullptr && proxy->realBuffer != nullptr)
                device.UpdateBuffer(proxy->realBuffer, data, 0, proxy->GetBufferSize());
            break;
        }
        case kGfxCmdDeleteBuffer:
            if (ThreadedBuffer* proxy = in.Pointer<ThreadedBuffer>())
            {
                if (proxy->realBuffer != nullptr)
                    device.DeleteBuffer(proxy->realBuffer);
                // The proxy is freed in every case; the device deletes only a real buffer.
                MIRUX_DELETE(proxy, kMemGfxThread);
            }
            break;
        case kGfxCmdUpdateBuffer:
        {
            // Address at 0, flags at 8, has-data at 12, offset at 16, size at 24.
            const uint8_t* record = in.Record(32, 8);
            uint64_t address, offset, size;
            uint32_t flags, hasData;
            std::memcpy(&address, record, 8);
            std::memcpy(&flags, record + 8, 4);
            std::memcpy(&hasData, record + 12, 4);
            std::memcpy(&offset, record + 16, 8);
            std::memcpy(&size, record + 24, 8);
            // The data is read before the buffer is looked up, so it is consumed even when there
            // is no real buffer.
            const uint8_t* data = hasData != 0 && !in.Failed() ? in.DataBlock(size, (flags & 1) != 0) : nullptr;
            GfxBuffer* real = RealBuffer(PointerOf<GfxBuffer>(address));
            if (real != nullptr && !in.Failed())
                device.UpdateBuffer(real, data, offset, size);
            break;
        }
        case kGfxCmdWriteBufferRange:
        {
            // Address, offset and size, each 64-bit.
            const uint8_t* record = in.Record(24, 8);
            uint64_t address, offset, size;
            std::memcpy(&address, record, 8);
            std::memcpy(&offset, record + 8, 8);
            std::memcpy(&size, record + 16, 8);
            if (in.Failed())
                break;
            // Consumed before any check, so a refused write leaves the stream in step.
            const uint8_t* data = in.DataBlock(size, false);
            if (in.Failed())
                break;
            GfxBuffer* real = RealBuffer(PointerOf<GfxBuffer>(address));
            if (real == nullptr)
                break;
            const uint64_t bufferSize = real->GetBufferSize();
            // Written so that no sum can wrap.
            if (size > bufferSize || offset > bufferSize - size)
            {
                ErrorString("Illegal offset/size in BeginBufferWrite()");
                break;
            }
            void* target = device.BeginBufferWrite(real, offset, size);
            if (target != nullptr && data != nullptr)
                std::memcpy(target, data, size_t(size));
            // End is called even if Begin returned null, so every Begin is paired with one End.
            device.EndBufferWrite(real, size);
            break;
        }
        case kGfxCmdDrawBuffers:
        {
            // Index buffer at 0, stream count at 8, range count at 12, declaration at 16; then
            // 16-byte stream records and the 32-byte ranges.
            const uint8_t* record = in.Record(32, 8);
            uint64_t index, decl;
            int32_t streamCount, rangeCount;
            std::memcpy(&index, record, 8);
            std::memcpy(&streamCount, record + 8, 4);
            std::memcpy(&rangeCount, record + 12, 4);
            std::memcpy(&decl, record + 16, 8);
            // The stream count indexes fixed arrays, so it is bounded here; range count only needs
            // to be non-negative.
            if (in.Failed() || streamCount < 0 || streamCount > int32_t(kGfxCmdMaxVertexStreams) || rangeCount < 0)
            {
                m_ReadError = true;
                break;
            }
            GfxBuffer* streams[kGfxCmdMaxVertexStreams];
            int strides[kGfxCmdMaxVertexStreams];
            for (int i = 0; i < streamCount; ++i)
            {
                const uint8_t* stream8 = in.Record(16, 8);
                uint64_t buffer;
                std::memcpy(&buffer, stream8, 8);
                std::memcpy(&strides[i], stream8 + 8, 4);
                // Each stream record holds a buffer address and a stride; RealBuffer maps it to
                // the device's buffer.
                streams[i] = RealBuffer(PointerOf<GfxBuffer>(buffer));
            }
            const uint8_t* ranges = in.Block(sizeof(DrawBuffersRange) * size_t(rangeCount));
            if (ranges == nullptr || in.Failed())
                break;
            device.DrawBuffers(RealBuffer(PointerOf<GfxBuffer>(index)), streams, strides, streamCount, reinterpret_cast<const DrawBuffersRange*>(ranges),
                rangeCount, ResolveThreadedVertexDeclaration(PointerOf<VertexDeclaration>(decl), device));
            break;
        }
        case kGfxCmdDrawBuffersIndirect:
        {
            // Like DrawBuffers, but three words at 24 replace the ranges, and no range block
            // follows.
            const uint8_t* record = in.Record(40, 8);
            uint64_t index, decl;
            int32_t streamCount;
            uint32_t values[3];
            std::memcpy(&index, record, 8);
            std::memcpy(&streamCount, record + 8, 4);
            std::memcpy(&decl, record + 16, 8);
            std::memcpy(values, record + 24, 12);
            if (in.Failed() || streamCount < 0 || streamCount > int32_t(kGfxCmdMaxVertexStreams))
            {
                m_ReadError = true;
                break;
            }
            GfxBuffer* streams[kGfxCmdMaxVertexStreams];
            int strides[kGfxCmdMaxVertexStreams];
            for (int i = 0; i < streamCount; ++i)
            {
                const uint8_t* stream8 = in.Record(16, 8);
                uint64_t buffer;
                std::memcpy(&buffer, stream8, 8);
                std::memcpy(&strides[i], stream8 + 8, 4);
                streams[i] = RealBuffer(PointerOf<GfxBuffer>(buffer));
            }
            if (in.Failed())
                break;
            device.DrawBuffersIndirect(RealBuffer(PointerOf<GfxBuffer>(index)), streams, strides, streamCount,
                ResolveThreadedVertexDeclaration(PointerOf<VertexDeclaration>(decl), device), values[0], int32_t(values[1]), values[2]);
            in.Publish();
            break;
        }
        case kGfxCmdNewDynamicVBOFrame:
            device.NewDynamicVBOFrame(in.Get<uint32_t>());
            // Chunk handles are valid only within a frame, so the map starts empty each frame.
            m_DynamicChunks.clear();
            break;
        case kGfxCmdDynamicVBOChunk:
        {
            DynamicVBOChunkRecord record;
            std::memcpy(&record, in.Record(sizeof(record), 8), sizeof(record));
            // Computed in 64 bits; e.g. stride 32 and 1000 vertices give 32000 bytes. Anything
            // above 32 bits is a read error.
            const uint64_t vertexBytes = uint64_t(record.stride) * record.vertexCount;
            if (in.Failed() || vertexBytes > 0xFFFFFFFFu)
            {
                m_ReadError = true;
                break;
            }
            // With no valid state or no chunk, the bytes are read into nothing (see below).
            DynamicVBO* vbo = device.IsValidState() ? device.GetDynamicVBO() : nullptr;
            DynamicVBOChunkHandle real;
            if (vbo != nullptr && !vbo->GetChunk(record.stride, record.vertexCount, record.indexCount, record.topology, &real))
                vbo = nullptr;
            // Without a chunk the bytes are still read, so the stream stays in step.
            in.StreamedInto(vbo != nullptr ? static_cast<uint8_t*>(real.vbPtr) : nullptr, vertexBytes);
            if (record.indexCount != 0)
                in.StreamedInto(vbo != nullptr ? reinterpret_cast<uint8_t*>(real.ibPtr) : nullptr, uint64_t(record.indexCount) * 2);
            if (vbo == nullptr)
                break;
            // A failed read releases the chunk with zero vertices and indices, so nothing
            // half-written is drawn.
            vbo->ReleaseChunk(real, in.Failed() ? 0 : record.vertexCount, in.Failed() ? 0 : record.indexCount);
            // Keyed by the client's handle so a later kGfxCmdDynamicVBODraw finds it.
            m_DynamicChunks[DynamicChunkKey(record.handle)] = real;
            break;
        }
        case kGfxCmdDynamicVBODraw:
        {
            DynamicVBODrawRecord record;
            std::memcpy(&record, in.Record(sizeof(record), 8), sizeof(record));
            // The count is bounded so its byte size cannot exceed the largest stream buffer.
            if (in.Failed() || record.rangeCount < 0 || uint64_t(record.rangeCount) > ThreadedStreamBuffer::kMaxBufferSize / sizeof(DynamicVBOSubRange))
            {
                m_ReadError = true;
                break;
            }
            const uint8_t* ranges = in.Block(sizeof(DynamicVBOSubRange) * size_t(record.rangeCount));
            if (ranges == nullptr || !device.IsValidState())
                break;
            const auto chunk = m_DynamicChunks.find(DynamicChunkKey(record.handle));
            DynamicVBO* vbo = device.GetDynamicVBO();
            // A handle with no chunk this frame is skipped; its ranges have already been read.
            if (chunk == m_DynamicChunks.end() || vbo == nullptr)
                break;
            vbo->DrawChunk(chunk->second, record.requestedChannels, record.suppliedChannels,
                ResolveThreadedVertexDeclaration(PointerOf<VertexDeclaration>(record.declaration), device),
                record.rangeCount != 0 ? reinterpret_cast<const DynamicVBOSubRange*>(ranges) : nullptr, record.rangeCount);
            break;
        }
        case kGfxCmdDrawNullGeometry:
        {
            const uint32_t topology = in.Get<uint32_t>();
            const int32_t vertices = in.Get<int32_t>();
            device.DrawNullGeometry(topology, vertices, in.Get<int32_t>());
            break;
        }
        case kGfxCmdDrawProcedural:
        {
            const uint32_t topology = in.Get<uint32_t>();
            // Read order: topology, index buffer, count, instances, then the last int inside the
            // call.
            GfxBuffer* indexBuffer = RealBuffer(in.Pointer<GfxBuffer>());
            const int32_t count = in.Get<int32_t>();
            const int32_t instances = in.Get<int32_t>();
            device.DrawProcedural(topology, indexBuffer, count, instances, in.Get<int32_t>());
            break;
        }

        // Display lists
        case kGfxCmdCallDisplayList:
        {
            ThreadedDisplayList* list = in.Pointer<ThreadedDisplayList>();
            // A null list is a read error; the list's patch values that follow could not be sized.
            if (list == nullptr || in.Failed())
            {
                m_ReadError = true;
                break;
            }
            const size_t valueSize = list->GetPatchValueSize();
            // The patch block is as long as the list says; its values are written into the list
            // before it runs.
            const uint8_t* values = in.Block(valueSize);
            if (values == nullptr)
                break;
            if (valueSize != 0)
                list->ApplyPatchValues(values);
            // A failed read inside the list ends only the list: RunDisplayList clears the
            // read-error flag, so this command still succeeds.
            RunDisplayList(*list);
            // The list is released after each call.
            list->Release();
            break;
        }
        case kGfxCmdDisplayListEnd:
            in.Publish();
            result = 1;
            break;

        // Compute
        case kGfxCmdUpdateComputeBuffer:
        {
            const int32_t buffer = in.Get<int32_t>();
            const uint64_t size = in.Get64();
            const uint64_t offset = in.Get64();
            const uint8_t* data = in.Failed() ? nullptr : in.Streamed(size);
            // A zero size is valid with no data; otherwise a failed read skips the update.
            if (data != nullptr || size == 0)
                device.UpdateComputeBuffer(buffer, data, size, uint32_t(offset));
            break;
        }
        case kGfxCmdMapComputeBuffer:
        {
            const int32_t buffer = in.Get<int32_t>();
            const uint64_t size = in.Get64();
            const uint64_t offset = in.Get64();
            void* destination = in.Pointer<void>();
            bool* answer = in.Pointer<bool>();
            // A failed read reports false without mapping; the waiter is signalled in every case.
            const bool mapped = !in.Failed() && device.MapComputeBuffer(buffer, destination, size, uint32_t(offset));
            if (answer != nullptr)
                *answer = mapped;
            m_DoneSemaphore.Signal();
            break;
        }
        case kGfxCmdSetRandomWriteTargetTexture:
        {
            const int32_t index = in.Get<int32_t>();
            device.SetRandomWriteTargetTexture(index, in.Get<uint32_t>());
            break;
        }
        case kGfxCmdSetRandomWriteTargetBuffer:
        {
            const int32_t index = in.Get<int32_t>();
            device.SetRandomWriteTargetBuffer(index, in.Get<int32_t>());
            break;
        }
        case kGfxCmdClearRandomWriteTargets: device.ClearRandomWriteTargets(); break;
        case kGfxCmdCreateComputeProgram:
        {
            ClientComputeProgram* holder = in.Pointer<ClientComputeProgram>();
            const uint64_t size = in.Get64();
            const uint8_t* code = in.Failed() ? nullptr : in.Streamed(size);
            if (holder != nullptr && code != nullptr)
                holder->realProgram = device.CreateComputeProgram(code, size_t(size));
            break;
        }
        case kGfxCmdDestroyComputeProgram:
            if (ClientComputeProgram* holder = in.Pointer<ClientComputeProgram>())
            {
                device.DestroyComputeProgram(holder->realProgram);
                FreeWithLabel(holder, kMemGfxThread);
            }
            break;
        case kGfxCmdCreateComputeConstantBuffers:
        {
            const uint32_t count = in.Get<uint32_t>();
            // The reader's arrays hold 16: a larger count is never data.
            if (count > kGfxCmdMaxComputeBuffers)
            {
                m_ReadError = true;
                break;
            }
            // The count was bounded above, so these arrays are never overrun.
            uint32_t sizes[kGfxCmdMaxComputeBuffers];
            for (uint32_t i = 0; i < count; ++i)
                sizes[i] = in.Get<uint32_t>();
            int32_t* ids = in.Pointer<int32_t>();
            int32_t results[kGfxCmdMaxComputeBuffers] = {};
            if (!in.Failed())
                device.CreateComputeConstantBuffers(int(count), sizes, results);
            // The client's ids get the results, zero where the device did not run.
            if (ids != nullptr)
                std::memcpy(ids, results, sizeof(int32_t) * count);
            // Only the worker's own ring signals; a display-list call does not release a waiter.
            if (&stream == m_Stream)
                m_DoneSemaphore.Signal();
            break;
        }
        case kGfxCmdSetComputeBuffers:
        {
            const int32_t count = in.Get<int32_t>();
            // Checked before the per-buffer words are read into fixed arrays.
            if (count < 0 || count > int32_t(kGfxCmdMaxComputeBuffers))
            {
                m_ReadError = true;
                break;
            }
            const uint32_t dirty = in.Get<uint32_t>();
            int32_t ids[kGfxCmdMaxComputeBuffers];
            uint32_t sizes[kGfxCmdMaxComputeBuffers];
            uint32_t offsets[kGfxCmdMaxComputeBuffers];
            int32_t bindings[kGfxCmdMaxComputeBuffers];
            // Each buffer is four 4-byte words: id, size, offset, binding.
            for (int i = 0; i < count; ++i)
            {
                ids[i] = in.Get<int32_t>();
                sizes[i] = in.Get<uint32_t>();
                offsets[i] = in.Get<uint32_t>();
                bindings[i] = in.Get<int32_t>();
            }
            const uint64_t size = in.Get64();
            const uint8_t* data = in.Failed() ? nullptr : in.Streamed(size);
            // Applied when the streamed block was read or when it is empty.
            if (data != nullptr || size == 0)
                device.SetComputeBuffers(count, ids, dirty, data, sizes, offsets, bindings);
            break;
        }
        case kGfxCmdDispatchComputeProgram:
        {
            ClientComputeProgram* holder = in.Pointer<ClientComputeProgram>();
            const int32_t x = in.Get<int32_t>();
            const int32_t y = in.Get<int32_t>();
            const int32_t z = in.Get<int32_t>();
            // Coordinates are read even when there is no holder, so the stream stays in step.
            if (holder != nullptr && !in.Failed())
                device.DispatchComputeProgram(holder->realProgram, x, y, z);
            break;
        }

        default:
            // Ids not listed above go to RunHandler, which returns false for an id it does not
            // know.
            handled = RunHandler(id, in, stream);
            break;
    }

    if (!handled)
    {
        CommandNotHandled(id, stream);
        // What follows cannot be told from data: never read it as commands.
        Fail(stream);
        return 1;
    }
    // Kept for the message of CommandNotHandled on a later command.
    m_LastCommand = int32_t(id);
    // A read error ends the stream here: Fail stops the worker's ring for good, while a display
    // list's stream just ends.
    if (m_ReadError)
    {
        ErrorString(FormatString("Gfx command %d could not be read; the stream ends here.", int(id)).c_str());
        Fail(stream);
        return 1;
    }
    return result;
}

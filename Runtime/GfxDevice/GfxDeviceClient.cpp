// The device client: construction and ownership, the recording helpers,
// submission and bulk data, frame pacing, CPU fences, statistics and
// display-list recording. The operation families are in
// GfxDeviceClientState.cpp (state, transforms, surfaces and targets),
// GfxDeviceClientResources.cpp (buffers, textures, programs, draws, compute)
// and GfxDeviceClientPasses.cpp (render passes, plug-ins, names, the rest of
// compute).
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/ThreadedVertexDeclaration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// One client records with a wait hook at a time; the total is per process.
std::atomic<uint64_t> s_MainThreadWaitTicks{ 0 };
// Start time of the current writer wait. It is a plain global, so it assumes the wait hook runs on
// one thread at a time.
uint64_t s_MainThreadWaitStart = 0;

// Installed as the queue's writer wait hook. It is called with true when the writer starts
// blocking and with false when it resumes, and it adds the elapsed host ticks to the process-wide
// total.
void MainThreadWaitHook(bool waiting)
{
    const uint64_t now = GetHostTicks();
    if (waiting)
        s_MainThreadWaitStart = now;
    else
        s_MainThreadWaitTicks.fetch_add(now - s_MainThreadWaitStart);
}

// Advances a fence counter and skips 0 on wrap-around, so 0 can mean that no fence was inserted.
// For example, 0xFFFFFFFF becomes 1, not 0.
uint32_t NextFence(uint32_t fence)
{
    ++fence;
    return fence == 0 ? 1 : fence;
}

ThreadedStreamBuffer* CreateQueue(ThreadedStreamBuffer::Mode mode, size_t size)
{
    return MIRUX_NEW(ThreadedStreamBuffer, kMemGfxThread)(mode, size, kMemGfxThread);
}
}

// This total is reset to zero in BeginFrameStats, but only while serializing.
uint64_t GfxDeviceClient::GetMainThreadWaitTicks()
{
    return s_MainThreadWaitTicks.load();
}

// A threaded client starts in serializing mode, so its calls become commands on the queue. A
// non-threaded client calls the real device directly until it records a display list. Record 0 is
// the main queue and record 1 holds display lists.
GfxDeviceClient::GfxDeviceClient(MemLabelIdentifier label, uint32_t createFlags, uint32_t queueSize)
    : GfxDevice(label)
    , m_CreateFlags(createFlags)
    , m_Worker(nullptr)
    , m_RealDevice(nullptr)
    , m_Threaded((createFlags & kGfxCreateThreaded) != 0)
    , m_Serializing(m_Threaded)
    , m_RecordingDepth(0)
    , m_CurrentQueue(nullptr)
    , m_CurrentRecord(&m_Records[0])
    , m_ClientViewport{ 0, 0, 0, 0 }
    , m_ClientScissor{ 0, 0, 0, 0 }
    , m_ScissorState(-1)
    , m_ActiveDepth(nullptr)
    , m_ActiveTargetCount(1)
    , m_RandomWriteTargetsBound(false)
    , m_OwnershipDepth(0)
    , m_LastCPUFence(0)
    , m_DeviceUserValue(nullptr)
    , m_PresentCount(0)
    , m_PresentPending(false)
    , m_Wireframe(false)
    , m_SRGBWrite(false)
    , m_BatchStride(0)
    , m_BatchScratch(kMemGfxThread)
{
    for (ClientRenderSurface*& surface : m_ActiveColor)
        surface = nullptr;
    // The client's state cache starts invalidated, so the first state call is never skipped as a
    // duplicate.
    GfxDevice::InvalidateState();

    // Only a threaded client gets a fixed-size threaded queue for record 0. Otherwise no queue is
    // created for it here, which is why the wait-hook setup below checks for null.
    if (m_Threaded)
        m_Records[0].stream = CreateQueue(ThreadedStreamBuffer::kModeThreaded, queueSize);
    // Record 1 always gets a growable queue, so display lists can be recorded with or without
    // threading.
    m_Records[1].stream = CreateQueue(ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentQueue = m_Records[0].stream;

    // Auxiliary clients get neither the main-thread wait hook nor a worker. As a result, the
    // worker-dependent waits and fences in this file do nothing for them.
    const bool auxiliary = (createFlags & kGfxCreateAuxiliary) != 0;
    if (!auxiliary && m_CurrentQueue != nullptr)
        m_CurrentQueue->SetWriterWaitHook(&MainThreadWaitHook);
    if (!auxiliary)
        m_Worker = MIRUX_NEW(GfxDeviceWorker, kMemGfxDevice)(m_Records[0].stream);

    // The back-buffer records must exist before SetRealDevice fills in their real surfaces.
    InitClientBackBuffers();
    ThreadedVertexDeclarationCache::Acquire();
}

GfxDeviceClient::~GfxDeviceClient()
{
    ThreadedVertexDeclarationCache::Release();
    ReleaseCommonResources();

    // The shutdown handshake runs only when a worker thread could be consuming the main queue. It
    // forces serialization onto record 0, even in the middle of a recording or under local
    // ownership, so that the quit command reaches the worker.
    if (m_Threaded && m_RealDevice != nullptr && m_Records[0].stream != nullptr)
    {
        m_Serializing = true;
        m_CurrentRecord = &m_Records[0];
        m_CurrentQueue = m_Records[0].stream;
        if (m_Worker != nullptr)
            m_Worker->RequestQuit();
        WriteCommand(kGfxCmdQuit);
        SubmitCommands();
        if (m_Worker != nullptr)
            WaitForWorker(m_Worker->GetDoneSemaphore());
    }

    // The queues are deleted only after the worker is shut down, because the worker reads from
    // record 0's stream.
    if (m_Worker != nullptr)
    {
        // The worker destroys the real device; the thread that drives it goes first.
        m_Worker->Shutdown();
        MIRUX_DELETE(m_Worker, kMemGfxDevice);
        m_Worker = nullptr;
    }
    for (ClientQueueRecord& record : m_Records)
    {
        MIRUX_DELETE(record.stream, kMemGfxThread);
        record.stream = nullptr;
    }

    // The back-buffer records are the client's own members.
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    // The cached state objects are owned by the client and are freed here one by one.
    for (auto& entry : m_BlendStates)
        MIRUX_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_DepthStates)
        MIRUX_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_StencilStates)
        MIRUX_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_RasterStates)
        MIRUX_DELETE(entry.second, kMemGfxDevice);
}

void GfxDeviceClient::InitClientBackBuffers()
{
    // Both records are zeroed, then marked as single-sample 2D back buffers. Only the color record
    // is flagged as a color surface.
    for (ClientRenderSurface* surface : { &m_ClientBackBufferColor, &m_ClientBackBufferDepth })
    {
        std::memset(surface, 0, sizeof(ClientRenderSurface));
        surface->samples = 1;
        surface->dim = kTexDim2D;
        surface->backBuffer = true;
    }
    m_ClientBackBufferColor.colorSurface = true;
    m_BackBufferColor = &m_ClientBackBufferColor;
    m_BackBufferDepth = &m_ClientBackBufferDepth;
}

void GfxDeviceClient::SetRealDevice(GfxDevice* realDevice)
{
    m_RealDevice = realDevice;
    if (m_Worker != nullptr)
        m_Worker->SetRealDevice(realDevice);
    // Passing null only detaches the device. The properties cached below keep their previous
    // values.
    if (realDevice == nullptr)
        return;
    m_Renderer = realDevice->GetRenderer();
    m_MaxBufferedFrames = realDevice->GetMaxBufferedFrames();
    m_DefaultDepthFormat = realDevice->GetDefaultDepthFormat();
    m_DeviceUserValue = realDevice->GetDeviceUserPointer();
    m_ClientBackBufferColor.realSurface = realDevice->GetBackBufferColorSurface();
    m_ClientBackBufferDepth.realSurface = realDevice->GetBackBufferDepthSurface();
}

void GfxDeviceClient::StartRenderThread()
{
    // All three conditions are needed, because the render thread drives the worker, and the worker
    // needs a real device.
    if (m_Threaded && m_Worker != nullptr && m_RealDevice != nullptr)
        m_Worker->StartRenderThread();
}

// ---- Recording ----

void GfxDeviceClient::WriteCommand(uint32_t id)
{
    // Each command starts with a 32-bit id. The reader depends on the payloads that follow being
    // written in the same order.
    m_CurrentQueue->WriteValueType<uint32_t>(id);
}

void GfxDeviceClient::WritePointer(const void* pointer)
{
    // The pointer is widened to 64 bits so that a pointer always takes the same 8-byte, 8-aligned
    // slot.
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(pointer));
    WriteUInt64(value);
}

void GfxDeviceClient::WriteUInt64(uint64_t value)
{
    // If the queue returns no space, the value is silently dropped.
    void* at = m_CurrentQueue->GetWriteDataPointer(sizeof(uint64_t), 8);
    if (at != nullptr)
        std::memcpy(at, &value, sizeof(value));
}

void GfxDeviceClient::WriteBytes(const void* data, size_t size)
{
    // A zero size writes nothing, not even the 4-byte alignment padding.
    if (size == 0)
        return;
    void* at = m_CurrentQueue->GetWriteDataPointer(size, 4);
    if (at != nullptr)
        std::memcpy(at, data, size);
}

// The space is zero-filled, 8-aligned and returned for the caller to fill in place. The result may
// be null.
void* GfxDeviceClient::WriteRecord8(size_t size)
{
    void* at = m_CurrentQueue->GetWriteDataPointer(size, 8);
    if (at != nullptr)
        std::memset(at, 0, size);
    return at;
}

void GfxDeviceClient::SubmitCommands()
{
    // Makes everything written so far visible to the reader side of the queue.
    m_CurrentQueue->WriteSubmitData();
}

void GfxDeviceClient::WriteBufferData(const void* data, uint64_t size, bool byReference)
{
    // By reference, only the pointer is queued. The bytes stay with the caller and must stay valid
    // until the worker reads them.
    if (byReference)
    {
        WritePointer(data);
        SubmitCommands();
        return;
    }
    // On a fixed-size queue, a payload over half the capacity is streamed in chunks. For example,
    // with an 8 MiB queue a 5 MiB upload is streamed, while a 3 MiB upload goes inline.
    if (m_CurrentQueue->GetMode() != ThreadedStreamBuffer::kModeGrowable && size > m_CurrentQueue->GetCapacity() / 2)
    {
        m_CurrentQueue->WriteStreamingData(data, size_t(size), 4, kGfxCmdStreamChunkSize);
        return;
    }
    // The submits on both sides place the inline bytes in their own submission.
    SubmitCommands();
    WriteBytes(data, size_t(size));
    SubmitCommands();
}

bool GfxDeviceClient::FitsInline(uint64_t size, const char* operation) const
{
    // This uses the same half-capacity threshold as WriteBufferData. With no queue, or with a
    // growable queue, everything fits.
    if (m_CurrentQueue == nullptr || m_CurrentQueue->GetMode() == ThreadedStreamBuffer::kModeGrowable || size <= m_CurrentQueue->GetCapacity() / 2)
        return true;
    ErrorString(FormatString("%s: %llu bytes of arguments do not fit the command stream; the call is dropped.", operation, static_cast<unsigned long long>(size)).c_str());
    return false;
}

void GfxDeviceClient::WaitForWorker(PlatformSemaphore& semaphore)
{
    // Returns at once if there is no worker or the worker reports failure, so the caller never
    // blocks on it.
    if (m_Worker == nullptr || m_Worker->HasFailed())
        return;
    semaphore.WaitForSignal();
}

// ---- Ownership ----

void GfxDeviceClient::AcquireThreadOwnership()
{
    // Ownership is counted, and only the outer call (depth 0 to 1) does the handoff. The worker is
    // told to let go, the client waits for it, and then this thread takes the real device and
    // stops serializing.
    if (!m_Threaded)
        return;
    if (m_OwnershipDepth++ > 0)
        return;
    WriteCommand(kGfxCmdReleaseThreadOwnership);
    SubmitCommands();
    if (m_Worker != nullptr)
        WaitForWorker(m_Worker->GetDoneSemaphore());
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    SetGfxDeviceOwnerThread(CurrentThread::GetID());
    m_Serializing = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Only the outer release (depth 1 to 0) hands back. The steps run in the reverse order of
    // acquiring: the real device is released before the worker is told to take it.
    if (m_OwnershipDepth-- > 1)
        return;
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    m_Serializing = true;
    WriteCommand(kGfxCmdAcquireThreadOwnership);
    SubmitCommands();
    if (m_Worker != nullptr)
        WaitForWorker(m_Worker->GetDoneSemaphore());
}

// ---- Frame ----

bool GfxDeviceClient::IsReadyToRender() const
{
    // A threaded client always reports ready. Readiness of the real device is then up to the
    // worker.
    return m_Threaded || m_RealDevice == nullptr || m_RealDevice->IsReadyToRender();
}

void GfxDeviceClient::FinishGraphicsJobs()
{
    // The vertex-declaration cache may not exist, so it is checked before merging.
    ThreadedVertexDeclarationCache* cache = ThreadedVertexDeclarationCache::Get();
    if (cache != nullptr)
        cache->Merge();
}

void GfxDeviceClient::BeginFrame()
{
    m_BuiltinParams.insideFrame = true;
    m_BuiltinParams.builtinParamsChanged = true;
    if (m_Serializing)
    {
        // Before a new frame is recorded, the client waits for the worker to signal the previous
        // present. This keeps at most one present outstanding.
        if (m_PresentPending && m_Worker != nullptr)
        {
            WaitForWorker(m_Worker->GetPresentSemaphore());
            m_PresentPending = false;
        }
        WriteCommand(kGfxCmdBeginFrame);
    }
    else if (m_RealDevice != nullptr)
    {
        m_RealDevice->BeginFrame();
    }
    // The device user pointer is refreshed on every frame start, whether or not the client is
    // serializing.
    if (m_RealDevice != nullptr)
        m_DeviceUserValue = m_RealDevice->GetDeviceUserPointer();
}

void GfxDeviceClient::EndFrame()
{
    // Calling EndFrame outside a frame does nothing, so a repeated call is harmless.
    if (!m_BuiltinParams.insideFrame)
        return;
    m_BuiltinParams.insideFrame = false;
    m_BuiltinParams.builtinParamsChanged = true;
    if (m_Serializing)
        WriteCommand(kGfxCmdEndFrame);
    else if (m_RealDevice != nullptr)
        m_RealDevice->EndFrame();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Graphics-job work is merged here only when there are no settings or graphics jobs are off.
    if (settings == nullptr || !settings->graphicsJobs)
        FinishGraphicsJobs();
}

void GfxDeviceClient::PresentFrame(int presentInterval)
{
    // Presenting resets the client-side content state of both back buffers.
    m_ClientBackBufferColor.contentState = 0;
    m_ClientBackBufferDepth.contentState = 0;
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
        {
            // An interval of -1 selects the platform present path instead.
            if (presentInterval == -1)
                m_RealDevice->PresentFramePlatform();
            else
                m_RealDevice->PresentFrame(presentInterval);
        }
        return;
    }
    // The 12-byte payload is laid out as follows. Byte 0 is 1 when no present was pending. Bytes 4
    // to 7 hold the interval. Bytes 8 to 11 hold the first four bytes of m_PresentCount. For
    // example, two presents with no BeginFrame between them give 1, then 0.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    WriteCommand(kGfxCmdPresentFrame);
    uint8_t payload[12] = {};
    payload[0] = wasPending ? 0 : 1;
    std::memcpy(payload + 4, &presentInterval, 4);
    std::memcpy(payload + 8, &m_PresentCount, 4);
    WriteBytes(payload, sizeof(payload));
    SubmitCommands();
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // Recovery works like this. End the geometry-job frame and any open frame, take ownership so
    // the real device recovers on this thread, then hand ownership back.
    EndGeometryJobFrame();
    const bool wasInsideFrame = IsInsideFrame();
    if (wasInsideFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool answer = m_RealDevice != nullptr && m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    // The frame is reopened only if it was open and recovery succeeded. If recovery failed, the
    // frame stays ended.
    if (wasInsideFrame && answer)
    {
        BeginFrame();
        return true;
    }
    return answer;
}

void GfxDeviceClient::NotifyMainThreadFrame()
{
    GfxDevice* real = GetUnderlyingGfxDevicePtr();
    // The call is not forwarded when the underlying device is the client itself, which would
    // recurse.
    if (real != nullptr && real != this)
        real->NotifyMainThreadFrame();
}

void GfxDeviceClient::Flush()
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->Flush();
        return;
    }
    WriteCommand(kGfxCmdFlush);
    SubmitCommands();
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Serializing)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->FinishRendering();
        return;
    }
    WriteCommand(kGfxCmdFinishRendering);
    SubmitCommands();
    // The client waits only when commands go to the main queue. While a display list is being
    // recorded, the command lands in the list and no worker will signal for it.
    if (m_Worker != nullptr && m_CurrentQueue == m_Records[0].stream)
        WaitForWorker(m_Worker->GetDoneSemaphore());
}

// ---- CPU fences ----

uint32_t GfxDeviceClient::InsertCPUFence()
{
    // Non-threaded clients always get fence 0. The counter advances only after the insert command
    // is submitted, so it matches the number of inserts the worker sees.
    if (!m_Threaded)
        return 0;
    WriteCommand(kGfxCmdInsertCPUFence);
    SubmitCommands();
    m_LastCPUFence = NextFence(m_LastCPUFence);
    return m_LastCPUFence;
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    // Predicts the value the next InsertCPUFence will return, without inserting anything.
    return m_Threaded ? NextFence(m_LastCPUFence) : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded || m_Worker == nullptr)
        return;
    // The comparison uses a signed difference so it survives wrap-around. With last = 5, fence 7
    // gives +2 and is rejected as never inserted. With last = 1 after a wrap, fence 0xFFFFFFFF
    // gives -2 and is accepted.
    if (int32_t(fence - m_LastCPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    // The client blocks until the worker's fence reaches or passes the requested one, or until the
    // worker fails.
    while (int32_t(fence - m_Worker->GetCPUFence()) > 0 && !m_Worker->HasFailed())
        m_Worker->GetFenceSemaphore().WaitForSignal();
}

void GfxDeviceClient::SetCPUFencesForTests(uint32_t value)
{
    // Sets the client's and the worker's counters to the same value so the comparisons stay
    // consistent.
    m_LastCPUFence = value;
    if (m_Worker != nullptr)
        m_Worker->SetCPUFenceForTests(value);
}

// ---- Statistics ----

void GfxDeviceClient::ResetFrameStats()
{
    // Each stats call updates the client's copy at once and then either queues the matching
    // command or forwards it directly.
    m_Stats.ResetFrame();
    if (m_Serializing)
        WriteCommand(kGfxCmdResetFrameStats);
    else if (m_RealDevice != nullptr)
        m_RealDevice->ResetFrameStats();
}

void GfxDeviceClient::BeginFrameStats()
{
    m_ClientBackBufferColor.contentState = 0;
    m_ClientBackBufferDepth.contentState = 0;
    GfxDevice::BeginFrameStats();
    if (m_Serializing)
    {
        // The wait total is cleared at the start of a stats frame so that EndFrameStats sees only
        // this frame's blocking.
        s_MainThreadWaitTicks.store(0);
        WriteCommand(kGfxCmdBeginFrameStats);
    }
    else if (m_RealDevice != nullptr)
    {
        m_RealDevice->BeginFrameStats();
    }
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (m_Serializing)
    {
        // Time spent blocked on a full queue is taken off the render seconds (ticks to nanoseconds
        // to seconds), so it does not count as render time.
        m_Stats.SubtractRenderSeconds(float(double(HostTicksToNanoseconds(s_MainThreadWaitTicks.load())) * 1e-9));
        WriteCommand(kGfxCmdEndFrameStats);
    }
    else if (m_RealDevice != nullptr)
    {
        m_RealDevice->EndFrameStats();
    }
}

void GfxDeviceClient::SaveStats()
{
    m_SavedStats.CopyFrameFrom(m_Stats);
    if (m_Serializing)
        WriteCommand(kGfxCmdSaveStats);
    else if (m_RealDevice != nullptr)
        m_RealDevice->SaveStats();
}

void GfxDeviceClient::RestoreStats()
{
    m_Stats.CopyFrameFrom(m_SavedStats);
    if (m_Serializing)
        WriteCommand(kGfxCmdRestoreStats);
    else if (m_RealDevice != nullptr)
        m_RealDevice->RestoreStats();
}

void GfxDeviceClient::SynchronizeStats()
{
    // A threaded client reads the worker's counters right away and also queues a synchronize
    // command. Otherwise it copies the real device's frame stats.
    if (m_Threaded && m_Worker != nullptr)
    {
        m_Worker->CopyStats(m_Stats);
        WriteCommand(kGfxCmdSynchronizeStats);
    }
    else if (m_RealDevice != nullptr)
    {
        m_Stats.CopyFrameFrom(m_RealDevice->GetFrameStats());
    }
}

// ---- Display lists ----

bool GfxDeviceClient::BeginRecording()
{
    // Recording has a single level. It switches to record 1 and copies the six current stage
    // programs so the list starts from known shaders. Serializing is forced on even for a
    // non-threaded client.
    if (m_RecordingDepth >= 1)
    {
        ErrorString("GfxDeviceClient: display lists do not nest.");
        return false;
    }
    ++m_RecordingDepth;
    m_IsRecording = true;
    ClientQueueRecord& previous = *m_CurrentRecord;
    m_CurrentRecord = &m_Records[1];
    for (int i = 0; i < 6; ++i)
        m_CurrentRecord->stagePrograms[i] = previous.stagePrograms[i];
    m_CurrentRecord->shadersSet = false;
    m_CurrentRecord->stencilRef = 0;
    m_CurrentQueue = m_CurrentRecord->stream;
    m_Serializing = true;
    return true;
}

bool GfxDeviceClient::EndRecording(ThreadedDisplayList** outList)
{
    if (m_RecordingDepth <= 0)
    {
        ErrorString("GfxDeviceClient: EndRecording without BeginRecording.");
        if (outList != nullptr)
            *outList = nullptr;
        return false;
    }
    // The end marker is written before the list captures the buffer up to the write position, so
    // the marker is part of the list.
    WriteCommand(kGfxCmdDisplayListEnd);
    ClientQueueRecord& record = *m_CurrentRecord;
    const bool invalid = record.recordingInvalid;
    ThreadedDisplayList* list = MIRUX_NEW(ThreadedDisplayList, kMemGfxDevice)(*this, record.stream->GetBuffer(), record.stream->GetWritePosition(),
        record.patches, record.shadersSet, record.stagePrograms, record.stencilRef);

    // Record 1 is reset to an empty growable stream with cleared patches, stages and flags, ready
    // for the next recording.
    record.stream->Create(ThreadedStreamBuffer::kModeGrowable, 0);
    record.patches.Clear();
    record.recordingInvalid = false;
    record.shadersSet = false;
    record.ClearStages();
    record.stencilRef = 0;

    --m_RecordingDepth;
    m_IsRecording = m_RecordingDepth > 0;
    // Serializing stays on only while still recording, or for a threaded client that does not hold
    // ownership. This is the same state as outside any recording.
    m_Serializing = m_RecordingDepth > 0 || (m_Threaded && m_OwnershipDepth <= 0);
    m_CurrentRecord = &m_Records[0];
    m_CurrentQueue = m_Records[0].stream;

    // The list is called once, even if it will then be discarded as invalid.
    list->CallAsRecorded();
    if (invalid)
    {
        list->Release();
        if (outList != nullptr)
            *outList = nullptr;
        return false;
    }
    // With no out pointer, the list is released, but the call still reports success.
    if (outList != nullptr)
        *outList = list;
    else
        list->Release();
    return true;
}

// ---- Creation ----

GfxDevice* CreateGfxDeviceClient(GfxDevice& realDevice, int /*renderer*/, uint32_t flags, uint32_t commandBufferSize)
{
    // The renderer argument is ignored. The real device is attached before the render thread
    // starts, which needs it. OnAttachToClient runs under ownership so the calling thread drives
    // the device while the worker waits.
    GfxDeviceClient* client = MIRUX_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, flags, commandBufferSize);
    client->SetRealDevice(&realDevice);
    if ((flags & kGfxCreateThreaded) != 0)
        client->StartRenderThread();
    client->AcquireThreadOwnership();
    if (realDevice.IsThreadable())
        static_cast<GfxThreadableDevice&>(realDevice).OnAttachToClient(0);
    client->ReleaseThreadOwnership();
    return client;
}

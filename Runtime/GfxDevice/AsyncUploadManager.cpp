/*
 * Streams texture data from files to the graphics device in passes. QueueUpload fills a pooled
 * request and files it on a waiting queue. StartReads gives waiting requests a block of one shared
 * staging buffer and an asynchronous read in a fixed ring of slots. AdvanceSlots moves finished
 * reads, after any preparation job, in slot order to an arrived queue, and UploadArrived creates
 * the textures within a time slice and completes the requests. Callers poll completion through a
 * ticket holding the request's address and completion count; requests and queue nodes are recycled
 * through lock-free stacks and freed in the destructor.
 */
#include "Runtime/GfxDevice/AsyncUploadManager.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// This is the manager GetAsyncUploadManager hands out; SetAsyncUploadManager can point it
// elsewhere.
AsyncUploadManager* s_AsyncUploadManager = nullptr;
// The manager the runtime initialisation made; the slot may hold a stand-in.
AsyncUploadManager* s_CreatedAsyncUploadManager = nullptr;

const uint64_t kBytesPerMegabyte = 1048576;
const int kMaxBufferSizeMegabytes = 2048;
// Shader capability bits of the texture kinds the caps may lack.
const uint32_t kShaderCaps2DArray = 0x400;
const uint32_t kShaderCapsCubeArray = 0x2000;
// The device's upload flag that kAsyncUploadDeviceOption selects.
const uint32_t kDeviceUploadOption = 1;

// Rounds up to a multiple of four so each part of a staging block starts four-byte aligned from
// the block start: 5 becomes 8, and 8 stays 8.
uint64_t PadTo4(uint64_t bytes)
{
    return (bytes + 3) & ~uint64_t(3);
}

// The power of two at or above the bytes wanted.
uint32_t StagingSizeFor(uint64_t value)
{
    // For example, 3,000,000 bytes gives 4,194,304, and a value of 0 or 1 gives 1.
    uint64_t size = 1;
    while (size < value)
        size <<= 1;
    return uint32_t(size);
}

// Takes bits bits starting at shift, which inverts the layout that PackAsyncUploadTextureWord
// writes.
uint32_t PackedField(uint32_t word, int shift, int bits)
{
    return (word >> shift) & ((1u << bits) - 1);
}

// The job entry point runs the request's own preparation function with the request as its
// argument; the prepare fence tracks it.
void RunPreparation(AsyncUploadRequest* request)
{
    request->prepare(request);
}

// Runs at runtime start. It creates the manager at most once and publishes it only if no manager
// was set before, so an earlier SetAsyncUploadManager keeps its place.
void CreateProcessAsyncUploadManager(void*)
{
    if (s_CreatedAsyncUploadManager != nullptr)
        return;
    s_CreatedAsyncUploadManager = MIRUX_NEW(AsyncUploadManager, kMemManager)();
    if (s_AsyncUploadManager == nullptr)
        s_AsyncUploadManager = s_CreatedAsyncUploadManager;
}

void DestroyProcessAsyncUploadManager(void*)
{
    // The slot is cleared only if it still holds the created manager; a manager set by someone
    // else stays and is not deleted.
    if (s_AsyncUploadManager == s_CreatedAsyncUploadManager)
        s_AsyncUploadManager = nullptr;
    MIRUX_DELETE(s_CreatedAsyncUploadManager, kMemManager);
    s_CreatedAsyncUploadManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AsyncUploadManagerRegistration(&CreateProcessAsyncUploadManager, &DestroyProcessAsyncUploadManager, 0);
}

// ---- Texture description ----

uint32_t PackAsyncUploadTextureWord(const AsyncUploadTextureDesc& desc)
{
    // The bit layout is mip count 0–7, aniso 8–13, dimension 14–17, usage 18–21, filter 22–24,
    // wrap U 25–26, wrap V 27–28 and wrap W 29–30, with bit 31 left clear. Each value is masked to
    // its width, so a mip count of 300 is stored as 44.
    return (uint32_t(desc.mipCount) & 0xFF) | (uint32_t(desc.anisoLevel) & 0x3F) << 8 | (uint32_t(desc.dimension) & 0xF) << 14
        | (uint32_t(desc.usageMode) & 0xF) << 18 | (uint32_t(desc.filterMode) & 0x7) << 22 | (uint32_t(desc.wrapU) & 0x3) << 25
        | (uint32_t(desc.wrapV) & 0x3) << 27 | (uint32_t(desc.wrapW) & 0x3) << 29;
}

AsyncUploadTextureDesc ReadAsyncUploadTextureDesc(const AsyncUploadRequest& request)
{
    // The format travels in its own field, while the rest comes back from the packed word at the
    // widths it was packed with.
    const uint32_t word = request.packedDesc;
    AsyncUploadTextureDesc desc;
    desc.format = request.format;
    desc.mipCount = int32_t(PackedField(word, 0, 8));
    desc.anisoLevel = int32_t(PackedField(word, 8, 6));
    desc.dimension = int32_t(PackedField(word, 14, 4));
    desc.usageMode = int32_t(PackedField(word, 18, 4));
    desc.filterMode = int32_t(PackedField(word, 22, 3));
    desc.wrapU = int32_t(PackedField(word, 25, 2));
    desc.wrapV = int32_t(PackedField(word, 27, 2));
    desc.wrapW = int32_t(PackedField(word, 29, 2));
    return desc;
}

// ---- Requests ----

AsyncUploadRequest::AsyncUploadRequest(MemLabelIdentifier label)
    : path(label)
    , name(label)
    , completionCount(0)
    , completed(false)
{
    // The pool node's slot 0 points back at this request so that a pop from the request pool finds
    // it. completionCount starts at 0 and is set only by this constructor.
    Reset();
    poolNode.Link(nullptr);
    poolNode.SetData(0, this);
    poolNode.SetData(1, nullptr);
    poolNode.SetData(2, nullptr);
}

void AsyncUploadRequest::Reset()
{
    // completionCount is not reset, so a ticket taken on an earlier use of this request still
    // reads as complete after the request is reused.
    textureID = 0;
    alternateTextureID = 0;
    dataSize = 0;
    extraSizes[0] = extraSizes[1] = 0;
    width = height = depth = 0;
    // Fresh strings give their text memory back.
    path = core::string(path.get_memory_label());
    offset = 0;
    name = core::string(name.get_memory_label());
    format = 0;
    packedDesc = 0;
    mipBias = 0.0f;
    flags = 0;
    prepare = nullptr;
    data = nullptr;
    extraData[0] = extraData[1] = nullptr;
    // A recycled request must not keep an old fence or started flag, or AdvanceSlots would skip
    // scheduling its preparation.
    ClearFence(prepareFence);
    prepareStarted = false;
    completed.store(false, std::memory_order_release);
}

// ---- Manager ----

AsyncUploadManager::AsyncUploadManager()
    : m_RequestsIssued(0)
    , m_RequestsCompleted(0)
    , m_RequestsInFlight(0)
    , m_RequestsWaiting(0)
    , m_AskedStagingSize(0)
    , m_LargestStagingSize(0)
    , m_SlotReadIndex(0)
    , m_SlotWriteIndex(0)
    , m_WaitingQueue(CreateAtomicQueue(kMemGfxDevice))
    , m_ArrivedQueue(CreateAtomicQueue(kMemGfxDevice))
    , m_HeldBack(nullptr)
    , m_ResizeFailed(false)
    , m_Staging(kMemGfxDevice)
    , m_NodePool(CreateAtomicStack())
    , m_RequestPool(CreateAtomicStack())
    , m_AllRequests(kMemGfxDevice)
    , m_TimeSliceMilliseconds(kDefaultTimeSliceMilliseconds)
    , m_BufferSizeMegabytes(kDefaultBufferSizeMegabytes)
    , m_Filler(nullptr)
{
}

AsyncUploadManager::~AsyncUploadManager()
{
    // The file reader may still be writing into the staging buffer and the
    // slots' commands.
    WaitForReads();
    // A preparation job still running could write through its request, so each one is waited for
    // before any memory goes.
    for (AsyncUploadRequest* request : m_AllRequests)
        SyncFence(request->prepareFence);

    // Every node now sits in a queue or the pool; the queues' dummies go with them.
    while (PopRequest(*m_WaitingQueue) != nullptr)
    {
    }
    while (PopRequest(*m_ArrivedQueue) != nullptr)
    {
    }
    // Nodes are freed only after both queues are drained, because draining hands their nodes back
    // to this pool.
    while (AtomicNode* node = m_NodePool->Pop())
        MIRUX_FREE(kMemGfxDevice, node);
    DestroyAtomicQueue(m_WaitingQueue, kMemGfxDevice);
    DestroyAtomicQueue(m_ArrivedQueue, kMemGfxDevice);
    FreeWithThreadLabel(m_NodePool);
    FreeWithThreadLabel(m_RequestPool);
    // m_AllRequests holds each request AcquireRequest allocated, so every one is deleted here,
    // whatever its state.
    for (AsyncUploadRequest* request : m_AllRequests)
        MIRUX_DELETE(request, kMemGfxDevice);
}

bool AsyncUploadManager::IsUploadComplete(const AsyncUploadTicket& ticket)
{
    // A null command means nothing was filed. Otherwise completion shows as the count differing
    // from the one recorded at filing, which still holds after the request is reused.
    const AsyncUploadRequest* request = reinterpret_cast<const AsyncUploadRequest*>(uintptr_t(ticket.command));
    if (request == nullptr)
        return true;
    return request->completionCount.load(std::memory_order_acquire) != uint32_t(ticket.version);
}

bool AsyncUploadManager::QueueUpload(Object& object, AsyncUploadTicket& ticket)
{
    // With no filler registered nothing can describe an upload, so the call fails and leaves the
    // ticket untouched.
    const AsyncUploadRequestFiller filler = m_Filler.load(std::memory_order_acquire);
    if (filler == nullptr)
        return false;
    AsyncUploadRequest* request = AcquireRequest();
    // A filler that refuses sends the request straight back to the pool; it was never counted or
    // queued.
    if (!filler(object, *request))
    {
        ReturnUnfiledRequest(*request);
        return false;
    }
    ticket = FileRequest(*request);
    return true;
}

void AsyncUploadManager::ApplySettings(int timeSliceMilliseconds, int bufferSizeMegabytes)
{
    // Negative values become 0, and the buffer size is capped at 2048 megabytes.
    m_TimeSliceMilliseconds.store(std::max(0, timeSliceMilliseconds), std::memory_order_relaxed);
    m_BufferSizeMegabytes.store(std::min(std::max(0, bufferSizeMegabytes), kMaxBufferSizeMegabytes), std::memory_order_relaxed);
}

AsyncUploadRequest* AsyncUploadManager::AcquireRequest()
{
    AsyncUploadRequest* request = nullptr;
    // A pooled request is reused. A new one is added to m_AllRequests under the mutex so the
    // destructor can delete it. Either way it is reset before it is handed out.
    if (AtomicNode* node = m_RequestPool->Pop())
    {
        request = static_cast<AsyncUploadRequest*>(node->GetData(0));
    }
    else
    {
        request = MIRUX_NEW(AsyncUploadRequest, kMemGfxDevice)(kMemGfxDevice);
        Mutex::AutoLock lock(m_Mutex);
        m_AllRequests.push_back(request);
    }
    request->Reset();
    return request;
}

AsyncUploadTicket AsyncUploadManager::FileRequest(AsyncUploadRequest& request)
{
    AsyncUploadTicket ticket;
    ticket.command = uint64_t(reinterpret_cast<uintptr_t>(&request));
    // The version is the count before completion; Complete raises the count, and IsUploadComplete
    // detects the change.
    ticket.version = request.completionCount.load(std::memory_order_acquire);
    // Counted before it can be seen, so a pass never finds more requests
    // than the count.
    m_RequestsWaiting.fetch_add(1, std::memory_order_acq_rel);
    PushRequest(*m_WaitingQueue, request);
    return ticket;
}

void AsyncUploadManager::ReturnUnfiledRequest(AsyncUploadRequest& request)
{
    request.Reset();
    // Goes back to the pool without raising the completion count, since no ticket was issued for
    // it.
    m_RequestPool->Push(&request.poolNode);
}

AtomicNode* AsyncUploadManager::AcquireNode()
{
    if (AtomicNode* node = m_NodePool->Pop())
        return node;
    // The node comes from a raw allocation, and Link(nullptr) clears its next pointer before first
    // use.
    AtomicNode* node = static_cast<AtomicNode*>(MIRUX_MALLOC(kMemGfxDevice, sizeof(AtomicNode)));
    node->Link(nullptr);
    return node;
}

void AsyncUploadManager::PushRequest(AtomicQueue& queue, AsyncUploadRequest& request)
{
    AtomicNode* node = AcquireNode();
    node->SetData(0, &request);
    queue.Enqueue(node);
}

AsyncUploadRequest* AsyncUploadManager::PopRequest(AtomicQueue& queue)
{
    AtomicNode* node = queue.Dequeue();
    if (node == nullptr)
        return nullptr;
    AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(node->GetData(0));
    // The node is recycled as soon as its data is read, so callers keep only the request.
    m_NodePool->Push(node);
    return request;
}

void AsyncUploadManager::Complete(AsyncUploadRequest& request)
{
    ++m_RequestsCompleted;
    // The count rises before the completed flag is stored, so a reader that sees the flag also
    // sees the new count.
    request.completionCount.fetch_add(1, std::memory_order_acq_rel);
    request.completed.store(true, std::memory_order_release);
    // The strings' memory goes now; the completion count stays readable.
    request.path = core::string(request.path.get_memory_label());
    request.name = core::string(request.name.get_memory_label());
    // After this push a QueueUpload call can acquire and reset the request, so no caller may touch
    // it afterwards.
    m_RequestPool->Push(&request.poolNode);
}

void AsyncUploadManager::FailRead(AsyncUploadRequest& request)
{
    // data is null when the request never got a staging block, as with oversized requests. The
    // fence is synced so that no job still uses the request once it is recycled.
    if (request.data != nullptr)
        m_Staging.Release(request.data);
    request.data = nullptr;
    SyncFence(request.prepareFence);
    ConsolePrint("async texture load: failed to load %s from %s\n", request.name.c_str(), request.path.c_str());
    Complete(request);
}

// ---- Passes ----

void AsyncUploadManager::UploadPass(GfxDevice& device, int timeSliceMilliseconds, int bufferSizeMegabytes, uint32_t stopTextureID)
{
    // The order matters. Finished reads are collected first so their blocks can be uploaded and
    // released in this pass. The buffer is resized after those releases, and new reads start last,
    // into the freed slots.
    const uint64_t start = GetHostTicks();
    AdvanceSlots();
    UploadArrived(device, start, timeSliceMilliseconds, stopTextureID);
    ResizeStagingBuffer(bufferSizeMegabytes);
    StartReads();
}

void AsyncUploadManager::AdvanceSlots()
{
    // Walks the ring once at most, starting from the oldest slot. It stops at the first slot whose
    // read or preparation is unfinished, so requests arrive in the order they were issued.
    for (int walked = 0; walked < kSlotCount; ++walked)
    {
        ReadSlot& slot = m_Slots[m_SlotReadIndex];
        const int32_t state = slot.command.status.load(std::memory_order_acquire);
        AsyncUploadRequest* request = slot.request;
        if (state == AsyncReadCommand::kStatusDone)
        {
            // Without its preparation function the upload fails, later.
            if ((request->flags & kAsyncUploadNeedsPreparation) != 0 && request->prepare != nullptr)
            {
                // prepareStarted keeps the job from being scheduled twice while later passes
                // return to this slot to wait on its fence.
                if (!request->prepareStarted)
                {
                    request->prepareStarted = true;
                    ScheduleJob<AsyncUploadRequest, &RunPreparation>(request->prepareFence, request);
                }
                if (!IsFenceDone(request->prepareFence))
                    break;
            }
            // The staging block stays reserved; UploadArrived releases it after the upload.
            PushRequest(*m_ArrivedQueue, *request);
        }
        else if (state == AsyncReadCommand::kStatusFailed)
        {
            // A failed read leaves no arrived entry, so the in-flight count drops here and
            // FailRead frees the block and completes the request.
            --m_RequestsInFlight;
            FailRead(*request);
        }
        else
        {
            // The slot is idle or still queued, and later slots wait behind it because they were
            // issued later.
            break;
        }
        {
            // The slot is cleared under the mutex that StartReads takes when filling a slot. The
            // idle status is stored last, since StartReads treats an idle slot with no request as
            // free.
            Mutex::AutoLock lock(m_Mutex);
            slot.request = nullptr;
            slot.command.path.clear();
            slot.command.buffer = nullptr;
            slot.command.status.store(AsyncReadCommand::kStatusIdle, std::memory_order_release);
        }
        // The index moves only past slots that were handled; the breaks above leave it on the
        // unfinished slot.
        m_SlotReadIndex = (m_SlotReadIndex + 1) % kSlotCount;
    }
}

void AsyncUploadManager::UploadArrived(GfxDevice& device, uint64_t start, int timeSliceMilliseconds, uint32_t stopTextureID)
{
    // Converts milliseconds to nanoseconds, so a 2 ms slice allows 2,000,000 ns. The clock is
    // checked before each request, so one upload can run past the slice, and a slice of 0 uploads
    // nothing.
    const uint64_t sliceNanoseconds = uint64_t(std::max(0, timeSliceMilliseconds)) * 1000000;
    while (HostTicksToNanoseconds(GetHostTicks() - start) < sliceNanoseconds)
    {
        AsyncUploadRequest* request = PopRequest(*m_ArrivedQueue);
        if (request == nullptr)
            break;
        // The fence is synced again so the prepared data is complete before it is read.
        SyncFence(request->prepareFence);
        // A failed upload is logged, but the request is still completed so its ticket does not
        // wait for ever.
        if (!Upload(device, *request))
            ErrorString("AsyncResourceUpload failed.");
        if (!request->name.empty())
            device.SetTextureName(request->textureID, request->name.c_str());

        // The ID is copied first because Complete returns the request to the pool, where it may be
        // reset for another upload.
        const uint32_t textureID = request->textureID;
        m_Staging.Release(request->data);
        request->data = nullptr;
        --m_RequestsInFlight;
        Complete(*request);
        // A stop ID of 0 means no stop; otherwise the pass ends right after that texture
        // completes.
        if (stopTextureID != 0 && textureID == stopTextureID)
            break;
    }
}

bool AsyncUploadManager::Upload(GfxDevice& device, const AsyncUploadRequest& request)
{
    const AsyncUploadTextureDesc desc = ReadAsyncUploadTextureDesc(request);
    const bool prepared = (request.flags & kAsyncUploadNeedsPreparation) != 0;
    // A request flagged for preparation but with no function has no prepared data to upload.
    if (prepared && request.prepare == nullptr)
        return false;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The flags' color space applies only when player settings exist and report active color space
    // 1; otherwise 0 is passed.
    const int colorSpace = settings != nullptr && settings->GetActiveColorSpace() == 1 ? int(request.flags & kAsyncUploadColorSpaceMask) : 0;
    const uint32_t uploadFlags = (request.flags & kAsyncUploadDeviceOption) != 0 ? kDeviceUploadOption : 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int dataSize = int(request.dataSize);

    switch (desc.dimension)
    {
        case kTexDim2D:
        {
            // An alternate copy uploads the same description to a second texture ID. Prepared
            // requests take each copy's pixels and size from its own extra area, and the others
            // upload request.data both times.
            const int copies = (request.flags & kAsyncUploadAlternateCopy) != 0 ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy)
            {
                const uint32_t textureID = copy == 0 ? request.textureID : request.alternateTextureID;
                const uint8_t* pixels = prepared ? request.extraData[copy] : request.data;
                const int size = prepared ? int(request.extraSizes[copy]) : dataSize;
                device.DeleteTexture(textureID);
                device.UploadTexture2D(textureID, kTexDim2D, pixels, size, request.width, request.height, desc.format, desc.mipCount, uploadFlags, colorSpace);
                // Mipmaps are switched on only when there is more than one mip level.
                const GfxTextureParams params = { kTexDim2D, desc.filterMode, desc.wrapU, desc.wrapV, desc.wrapW, desc.anisoLevel, request.mipBias,
                    desc.mipCount > 1 ? 1 : 0, colorSpace, 2 };
                device.SetTextureParams(textureID, params);
            }
            return true;
        }
        // 3D, 2D-array and cube-array uploads are skipped when the caps lack that kind, yet the
        // case still returns true, so nothing is logged.
        case kTexDim3D:
            if (caps.supports3DTextures)
                device.UploadTexture3D(request.textureID, request.data, dataSize, request.width, request.height, request.depth, desc.format, desc.mipCount, uploadFlags);
            return true;
        case kTexDimCube:
            device.DeleteTexture(request.textureID);
            device.UploadTextureCube(request.textureID, request.data, dataSize, request.width, desc.format, desc.mipCount, uploadFlags, colorSpace);
            return true;
        case kTexDim2DArray:
            if ((caps.shaderCaps & kShaderCaps2DArray) != 0)
                device.UploadTexture2DArray(request.textureID, request.data, dataSize, request.width, request.height, request.depth, desc.format, desc.mipCount,
                    uploadFlags, colorSpace);
            return true;
        case kTexDimCubeArray:
            if ((caps.shaderCaps & kShaderCapsCubeArray) != 0)
                device.UploadTextureCubeArray(request.textureID, request.data, dataSize, request.width, request.depth, desc.format, desc.mipCount, uploadFlags,
                    colorSpace);
            return true;
        // An unknown dimension returns false, and UploadArrived logs the failure.
        default:
            return false;
    }
}

void AsyncUploadManager::ResizeStagingBuffer(int bufferSizeMegabytes)
{
    m_ResizeFailed = false;
    // Blocks in the buffer belong to reads in flight, so the buffer is neither freed nor replaced
    // while any read is in flight.
    if (m_RequestsInFlight != 0)
        return;
    // With nothing waiting, the buffer is given back and the counters and asked size start over.
    if (m_RequestsWaiting.load(std::memory_order_acquire) == 0)
    {
        m_Staging.Free();
        m_RequestsIssued = 0;
        m_RequestsCompleted = 0;
        m_AskedStagingSize = 0;
        return;
    }
    // wanted is the larger of the setting and the size a single request asked for, capped at
    // kMaxRequestBytes. For example, a 4 MB setting is 4,194,304 bytes; if a request asked for
    // 6,000,000, wanted is 6,000,000 and StagingSizeFor allocates 8,388,608.
    const uint64_t requested = uint64_t(std::min(std::max(0, bufferSizeMegabytes), kMaxBufferSizeMegabytes)) * kBytesPerMegabyte;
    const uint64_t wanted = std::min<uint64_t>(std::max<uint64_t>(requested, m_AskedStagingSize), kMaxRequestBytes);
    m_AskedStagingSize = uint32_t(wanted);
    if (m_Staging.GetSize() < wanted)
    {
        const uint32_t size = StagingSizeFor(wanted);
        m_Staging.Free();
        if (!m_Staging.Allocate(size))
        {
            ErrorString(FormatString("Asynchronous upload could not allocate its staging buffer of %u bytes", size).c_str());
            // StartReads checks this flag in the same pass, so requests that no buffer will hold
            // are failed.
            m_ResizeFailed = true;
        }
    }
    m_LargestStagingSize = std::max(m_LargestStagingSize, uint32_t(wanted));
}

void AsyncUploadManager::StartReads()
{
    AsyncReadManager* reader = GetAsyncReadManagerPtr();
    for (;;)
    {
        ReadSlot& slot = m_Slots[m_SlotWriteIndex];
        // A slot is free only when it has no request and its status is idle. The ring fills in
        // order, so the first busy slot ends the loop.
        if (slot.request != nullptr || slot.command.status.load(std::memory_order_acquire) != AsyncReadCommand::kStatusIdle)
            break;
        // A request that did not fit last pass goes first, which keeps the queue's order.
        AsyncUploadRequest* request = m_HeldBack;
        m_HeldBack = nullptr;
        if (request == nullptr)
            request = PopRequest(*m_WaitingQueue);
        if (request == nullptr)
            break;

        const bool prepared = (request->flags & kAsyncUploadNeedsPreparation) != 0;
        // One staging block holds the data and, for prepared requests, two extra areas, each
        // padded to four bytes. For example, sizes 10, 6 and 3 give 12 + 8 + 4 = 24 bytes.
        const uint64_t dataBytes = PadTo4(request->dataSize);
        const uint64_t firstExtraBytes = prepared ? PadTo4(request->extraSizes[0]) : 0;
        const uint64_t bytes = dataBytes + firstExtraBytes + (prepared ? PadTo4(request->extraSizes[1]) : 0);
        // Too large for any staging buffer, or nobody to read it: it ends as
        // a failed load instead of waiting for ever.
        if (bytes > kMaxRequestBytes || reader == nullptr)
        {
            m_RequestsWaiting.fetch_sub(1, std::memory_order_acq_rel);
            FailRead(*request);
            continue;
        }
        // A request at least as large as the current buffer raises the asked size, so the next
        // resize grows the buffer for it.
        if (bytes >= m_Staging.GetSize())
            m_AskedStagingSize = uint32_t(bytes);
        uint8_t* block = m_Staging.Reserve(uint32_t(bytes));
        if (block == nullptr)
        {
            // If the last resize failed and no block is held, no release can make room, so the
            // request fails. Otherwise it waits for releases and is retried first next pass.
            if (m_ResizeFailed && m_Staging.IsEmpty())
            {
                m_RequestsWaiting.fetch_sub(1, std::memory_order_acq_rel);
                FailRead(*request);
                continue;
            }
            m_HeldBack = request;
            break;
        }
        {
            Mutex::AutoLock lock(m_Mutex);
            request->data = block;
            // In the 24-byte example, extraData[0] is at block + 12 and extraData[1] is at block +
            // 20. The read fills only the first dataSize bytes.
            request->extraData[0] = prepared ? block + dataBytes : nullptr;
            request->extraData[1] = prepared ? block + dataBytes + firstExtraBytes : nullptr;
            slot.request = request;
            slot.command.path = request->path;
            slot.command.offset = request->offset;
            slot.command.size = request->dataSize;
            slot.command.buffer = block;
            slot.command.requesterData = request;
            reader->Request(slot.command);
            ++m_RequestsIssued;
            ++m_RequestsInFlight;
        }
        // The request stays counted as waiting until it has a slot, so ResizeStagingBuffer keeps
        // the buffer while a request is held back.
        m_RequestsWaiting.fetch_sub(1, std::memory_order_acq_rel);
        m_SlotWriteIndex = (m_SlotWriteIndex + 1) % kSlotCount;
    }
}

void AsyncUploadManager::SyncUpload(GfxDevice& device, uint32_t stopTextureID, AsyncUploadRequest& request, bool expectedFlag, int bufferSizeMegabytes)
{
    // The loop runs until the request's completed flag or completion count differs from its value
    // at entry.
    const uint32_t count = request.completionCount.load(std::memory_order_acquire);
    auto unchanged = [&]() {
        return request.completed.load(std::memory_order_acquire) == expectedFlag && request.completionCount.load(std::memory_order_acquire) == count;
    };
    while (unchanged())
    {
        UploadPass(device, kSyncTimeSliceMilliseconds, bufferSizeMegabytes, stopTextureID);
        // With nothing in flight or waiting, no further pass can change the request, so the loop
        // stops instead of spinning.
        if (!unchanged() || (m_RequestsInFlight == 0 && m_RequestsWaiting.load(std::memory_order_acquire) == 0))
            break;
        // The oldest read decides when the next pass can move on.
        ReadSlot& oldest = m_Slots[m_SlotReadIndex];
        const int32_t state = oldest.command.status.load(std::memory_order_acquire);
        // The loop blocks on the oldest slot's read or preparation job, because AdvanceSlots
        // cannot move past that slot until it is done.
        if (state == AsyncReadCommand::kStatusQueued)
        {
            if (AsyncReadManager* reader = GetAsyncReadManagerPtr())
                reader->WaitForCompletion(oldest.command);
        }
        else if (state == AsyncReadCommand::kStatusDone && oldest.request != nullptr)
        {
            SyncFence(oldest.request->prepareFence);
        }
    }
}

void AsyncUploadManager::WaitForReads()
{
    // A reader that is gone writes nothing more.
    AsyncReadManager* reader = GetAsyncReadManagerPtr();
    if (reader == nullptr)
        return;
    // Waits only on slots whose read is still queued; done, failed or idle slots are skipped.
    for (ReadSlot& slot : m_Slots)
    {
        if (slot.command.status.load(std::memory_order_acquire) == AsyncReadCommand::kStatusQueued)
            reader->WaitForCompletion(slot.command);
    }
}

// ---- Process slot and device operations ----

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_AsyncUploadManager;
}

void SetAsyncUploadManager(AsyncUploadManager* manager)
{
    // The previous manager is not deleted here; DestroyProcessAsyncUploadManager deletes only the
    // one it created.
    s_AsyncUploadManager = manager;
}

void GetAsyncUploadSettingsAndApply()
{
    AsyncUploadManager* uploads = GetAsyncUploadManager();
    GfxDevice* device = GetGfxDevicePtr();
    if (uploads == nullptr || device == nullptr)
        return;
    // Runs one pass with the stored settings and no stop texture, and does nothing unless both a
    // manager and a device exist.
    device->AsyncResourceUpload(uploads->GetTimeSliceMilliseconds(), uploads->GetBufferSizeMegabytes(), 0);
}

void GfxDevice::AsyncResourceUpload(int timeSliceMilliseconds, int bufferSizeMegabytes, uint32_t stopTextureID)
{
    if (AsyncUploadManager* uploads = GetAsyncUploadManager())
        uploads->UploadPass(*this, timeSliceMilliseconds, bufferSizeMegabytes, stopTextureID);
}

void GfxDevice::SyncAsyncResourceUpload(uint32_t stopTextureID, void* request, bool expectedFlag, int bufferSizeMegabytes)
{
    AsyncUploadManager* uploads = GetAsyncUploadManager();
    // request must point at an AsyncUploadRequest; a null request or a missing manager returns at
    // once.
    if (uploads != nullptr && request != nullptr)
        uploads->SyncUpload(*this, stopTextureID, *static_cast<AsyncUploadRequest*>(request), expectedFlag, bufferSizeMegabytes);
}

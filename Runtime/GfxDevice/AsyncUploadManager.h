// The asynchronous upload of streamed texture data. A texture loaded from an
// asset file files an upload request instead of uploading on the main
// thread: the request's pixels are read from the resource file straight into
// a staging ring buffer by the asynchronous file reader, and once a frame
// the player loop gives the graphics device a time slice in which finished
// reads are uploaded (AsyncResourceUpload). The loading code sees tickets:
// a ticket names a request and the completion count it had when filed.
//
// Threading: requests are filed from the loading or the main thread (lock-
// free queues and pools); passes run on the thread that executes the device
// (the main thread, or the render thread behind a threaded client); the file
// reader fills the staging bytes on its own thread. Slot fill-in is guarded
// by the manager's mutex. Tickets may be tested from any thread.
//
// Limits: 32 reads in flight; a request needs at most 2^31 staging bytes
// (larger ones fail as failed loads); the staging buffer is resized only
// while no read is in flight and freed when the manager goes idle.
//
//   AsyncUploadManager& uploads = *GetAsyncUploadManager();
//   AsyncUploadRequest* request = uploads.AcquireRequest();
//   request->textureID = texture;  request->path = resourcePath; ...
//   const AsyncUploadTicket ticket = uploads.FileRequest(*request);
//   ... each frame: GetAsyncUploadSettingsAndApply();
//   if (uploads.IsUploadComplete(ticket)) integrate the texture
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/StagingRingBuffer.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"

class AtomicQueue;
class AtomicStack;
class GfxDevice;
class Object;

// Names one queued upload: its request record and the record's completion
// count when it was filed, which moves on when the upload completes.
struct AsyncUploadTicket
{
    uint64_t command;
    uint64_t version;
};
static_assert(sizeof(AsyncUploadTicket) == 16, "an upload ticket is 16 bytes");

// What an upload needs to know of the texture, unpacked.
struct AsyncUploadTextureDesc
{
    int32_t format;       // texture format
    int32_t mipCount;
    int32_t anisoLevel;
    int32_t dimension;    // 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int32_t usageMode;
    int32_t filterMode;
    int32_t wrapU;
    int32_t wrapV;
    int32_t wrapW;
};

// The texture's packed word, as the texture classes write it: from the low
// bits mip count (8 bits), aniso level (6), dimension (4), usage mode (4),
// filter mode (3), wrap U, V and W (2 each). Values wider than their field
// are cut.
uint32_t PackAsyncUploadTextureWord(const AsyncUploadTextureDesc& desc);

enum AsyncUploadRequestFlags : uint8_t
{
    // The colour space the upload uses when the project renders in linear space.
    kAsyncUploadColorSpaceMask = 0x03,
    // A preparation job runs after the read and fills the two extra regions,
    // which the upload takes instead of the data read.
    kAsyncUploadNeedsPreparation = 0x04,
    // The alternate texture id gets the same upload.
    kAsyncUploadAlternateCopy = 0x08,
    // Handed to the device as its upload flag 1.
    kAsyncUploadDeviceOption = 0x10,
};

struct AsyncUploadRequest
{
    explicit AsyncUploadRequest(MemLabelIdentifier label);
    // Back to the state of a request fresh from the pool; the completion
    // count is kept.
    void Reset();

    // Filled by the texture classes.
    uint32_t textureID;
    uint32_t alternateTextureID;
    uint32_t dataSize;
    uint32_t extraSizes[2];
    int32_t width;
    int32_t height;
    int32_t depth;          // depth, slices or cubemaps
    core::string path;
    uint64_t offset;
    core::string name;
    int32_t format;         // texture format
    uint32_t packedDesc;    // PackAsyncUploadTextureWord
    float mipBias;
    uint8_t flags;          // AsyncUploadRequestFlags
    // With kAsyncUploadNeedsPreparation: runs as a job once the data arrived.
    void (*prepare)(AsyncUploadRequest* request);

    // Filled by the manager.
    uint8_t* data;          // inside the staging buffer
    uint8_t* extraData[2];
    JobFence prepareFence;
    bool prepareStarted;
    std::atomic<uint32_t> completionCount;
    std::atomic<bool> completed;
    // The pool's link; its first payload word points back at the request.
    AtomicNode poolNode;
};

// The one reader of the packed description.
AsyncUploadTextureDesc ReadAsyncUploadTextureDesc(const AsyncUploadRequest& request);

// The texture classes' part of QueueUpload: fills the request for an object
// that streams its data and answers true, or false when it needs no upload.
typedef bool (*AsyncUploadRequestFiller)(Object& object, AsyncUploadRequest& request);

class AsyncUploadManager
{
public:
    enum { kSlotCount = 32, kSyncTimeSliceMilliseconds = 2 };
    enum { kDefaultTimeSliceMilliseconds = 2, kDefaultBufferSizeMegabytes = 4 };
    // Larger requests would wrap the 32-bit power-of-two sizing.
    static constexpr uint64_t kMaxRequestBytes = StagingRingBuffer::kMaxSize;

    AsyncUploadManager();
    // Waits for the reads still in flight.
    virtual ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // The loading code's operations; virtual so that its tests can stand in.
    // A ticket is complete once its request's completion count moved on.
    virtual bool IsUploadComplete(const AsyncUploadTicket& ticket);
    // Files the object's request through the installed filler; false, ticket
    // untouched, when there is none or the object needs no upload.
    virtual bool QueueUpload(Object& object, AsyncUploadTicket& ticket);
    // The quality level's time slice (milliseconds, at least 0) and staging
    // buffer size (megabytes, 0 to 2048), used by GetAsyncUploadSettingsAndApply.
    virtual void ApplySettings(int timeSliceMilliseconds, int bufferSizeMegabytes);

    int GetTimeSliceMilliseconds() const { return m_TimeSliceMilliseconds.load(std::memory_order_relaxed); }
    int GetBufferSizeMegabytes() const { return m_BufferSizeMegabytes.load(std::memory_order_relaxed); }

    // Filing: a request from the pool, marked live; filled by the caller and
    // filed (waiting queue, counted as queued), or handed back unfiled.
    AsyncUploadRequest* AcquireRequest();
    AsyncUploadTicket FileRequest(AsyncUploadRequest& request);
    void ReturnUnfiledRequest(AsyncUploadRequest& request);
    void SetRequestFiller(AsyncUploadRequestFiller filler) { m_Filler.store(filler, std::memory_order_release); }

    // The device operations' bodies, on the device's executing thread.
    // One pass: slots whose reads ended are handled, arrived data is
    // uploaded within the time slice (ending early after texture
    // stopTextureID when that is not 0), the staging buffer is sized for
    // bufferSizeMegabytes and waiting requests start their reads.
    void UploadPass(GfxDevice& device, int timeSliceMilliseconds, int bufferSizeMegabytes, uint32_t stopTextureID);
    // Passes of 2 ms, waiting for the file reader in between, until the
    // request's completion flag differs from expectedFlag, its completion
    // count moved on, or nothing is left that could complete it.
    void SyncUpload(GfxDevice& device, uint32_t stopTextureID, AsyncUploadRequest& request, bool expectedFlag, int bufferSizeMegabytes);
    // Returns once the file reader has finished every read started so far
    // (their data is handled by the next pass); call it before the file
    // reader goes.
    void WaitForReads();

    // Counters, for tests and statistics.
    uint32_t GetStagingBufferSize() const { return m_Staging.GetSize(); }
    uint32_t GetAskedStagingSize() const { return m_AskedStagingSize; }
    uint32_t GetLargestStagingSize() const { return m_LargestStagingSize; }
    uint32_t GetRequestsIssued() const { return m_RequestsIssued; }
    uint32_t GetRequestsCompleted() const { return m_RequestsCompleted; }
    uint32_t GetRequestsInFlight() const { return m_RequestsInFlight; }
    uint32_t GetRequestsWaiting() const { return m_RequestsWaiting.load(std::memory_order_acquire); }

private:
    struct ReadSlot
    {
        ReadSlot() : command(kMemGfxDevice), request(nullptr) {}
        // Its status is the slot state: 0 data arrived, 1 reading, 2 read
        // failed, 3 free.
        AsyncReadCommand command;
        AsyncUploadRequest* request;
    };

    void AdvanceSlots();
    void UploadArrived(GfxDevice& device, uint64_t startTicks, int timeSliceMilliseconds, uint32_t stopTextureID);
    bool Upload(GfxDevice& device, const AsyncUploadRequest& request);
    void ResizeStagingBuffer(int bufferSizeMegabytes);
    void StartReads();

    AsyncUploadRequest* PopRequest(AtomicQueue& queue);
    void PushRequest(AtomicQueue& queue, AsyncUploadRequest& request);
    AtomicNode* AcquireNode();
    // The failed-read ending: space back, the console line, completion.
    void FailRead(AsyncUploadRequest& request);
    // Counts the request completed, raises its completion and returns it.
    void Complete(AsyncUploadRequest& request);

    uint32_t m_RequestsIssued;
    uint32_t m_RequestsCompleted;
    uint32_t m_RequestsInFlight;
    std::atomic<uint32_t> m_RequestsWaiting;
    uint32_t m_AskedStagingSize;
    uint32_t m_LargestStagingSize;
    uint32_t m_SlotReadIndex;
    uint32_t m_SlotWriteIndex;
    AtomicQueue* m_WaitingQueue;
    AtomicQueue* m_ArrivedQueue;
    AsyncUploadRequest* m_HeldBack;
    // This pass could not allocate the staging buffer it wanted.
    bool m_ResizeFailed;
    Mutex m_Mutex;
    ReadSlot m_Slots[kSlotCount];
    StagingRingBuffer m_Staging;
    AtomicStack* m_NodePool;
    AtomicStack* m_RequestPool;
    // Every request the pool ever made, freed with the manager; guarded by
    // m_Mutex.
    dynamic_array<AsyncUploadRequest*> m_AllRequests;

    std::atomic<int> m_TimeSliceMilliseconds;
    std::atomic<int> m_BufferSizeMegabytes;
    std::atomic<AsyncUploadRequestFiller> m_Filler;
};

// The process' manager, made by a runtime initialisation at engine start
// (memory label Manager) and freed at shut-down; null outside that span.
AsyncUploadManager* GetAsyncUploadManager();
// Tests may install a stand-in; null empties the slot.
void SetAsyncUploadManager(AsyncUploadManager* manager);

// The player loop's upload step: one pass on GetGfxDevice with the settings
// the manager holds. Nothing without a device or a manager.
void GetAsyncUploadSettingsAndApply();

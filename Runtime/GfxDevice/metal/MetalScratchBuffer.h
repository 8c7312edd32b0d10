// Rings of CPU-visible GPU memory. A ring is a queue of pages; a page is one
// layer buffer handed out linearly, slice after slice, and recycled once the
// GPU has completed the frame in which it was last made current. Pages of
// the default size are made as needed; larger requests get the next power
// of two. Past the page limit the oldest page is recycled by force; every
// 60th statistics update trims completed pages the measured demand (three
// times the pages used per frame) does not need, never below the minimum.
//
// Threading: Allocate (with page acquisition) and trimming run under the
// ring's lock; UpdateFrameStatistics and Reset run on the thread that owns
// the device. Frame numbers come from MetalSharedState.
//
// Limits: pages up to 2 GiB (the layer refuses more than 256 MiB); a page
// the layer cannot make has no storage, so allocations from it fail.
//
//   MetalScratchBuffer ring(0, 4 << 20, 16, 4, &deferredPages);
//   MetalBufferSlice slice = {};
//   void* bytes = ring.Allocate(256, &slice, 16);   // null when out of memory
#pragma once

#include <cstdint>
#include <deque>

#include "Runtime/Threads/Mutex.h"

class MTLBuffer;

// The storage one client holds: `buffer` is a strong reference, `contents`
// the CPU address of the page (not of the slice).
struct MetalBufferSlice
{
    MTLBuffer* buffer;
    uint8_t* contents;
    uint32_t offset;
    uint32_t size;
    int32_t frame;   // the frame in which the slice was last handed to the GPU
};

// Drops the slice's buffer reference and zeroes it.
void ReleaseMetalBufferSlice(MetalBufferSlice& slice);

struct MetalScratchPage
{
    uint32_t kind;
    MTLBuffer* storage;   // strong
    int32_t frame;        // the frame in which the page was last made current
    uint32_t offset;      // next free byte
    uint32_t length;
    uint8_t* contents;
};

typedef std::deque<MetalScratchPage*> MetalScratchPageQueue;

enum MetalScratchKind : uint32_t
{
    kMetalScratchShared = 0,
    kMetalScratchBuffer = 1,
    kMetalScratchComputeBuffer = 4,
};

class MetalScratchBuffer
{
public:
    // `deferredRelease` receives the current page when the ring is reset
    // while the GPU may still read it (the device sweeps it); null releases
    // such a page at once.
    MetalScratchBuffer(uint32_t kind, uint32_t defaultPageSize, uint32_t pageLimit, uint32_t minimumPagesKept, MetalScratchPageQueue* deferredRelease);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // A CPU pointer to `size` bytes at a multiple of `alignment` (0: any),
    // or null; `slice`, when given, receives the storage.
    void* Allocate(uint32_t size, MetalBufferSlice* slice, uint32_t alignment);
    // Once per frame: the pages-per-frame measure, then trimming.
    void UpdateFrameStatistics();
    // Releases every page (a busy current page goes to the deferred queue).
    void Reset();

    uint32_t GetKind() const { return m_Kind; }
    uint32_t GetDefaultPageSize() const { return m_DefaultPageSize; }
    size_t GetQueuedPageCount() const;
    const MetalScratchPage* GetCurrentPage() const { return m_CurrentPage; }
    int32_t GetExpectedPages() const { return m_ExpectedPages; }
    int32_t GetAveragePages() const { return m_AveragePages; }

    // The statistics clock: GetTimeSinceStartup unless replaced; null
    // restores it. Tests drive the ten-second reset with it.
    void SetClock(double (*clock)());

private:
    void AcquirePage(uint32_t size);
    void GiveNewStorage(MetalScratchPage& page, uint32_t size);
    void Trim();

    uint32_t m_Kind;
    int32_t m_LabelCounter = -1;
    int32_t m_LastUpdatedFrame = -1;
    uint32_t m_DefaultPageSize;
    uint32_t m_PageLimit;
    uint32_t m_MinimumPagesKept;
    int32_t m_ExpectedPages = 0;
    uint32_t m_FramesMeasured = 0;
    uint32_t m_PagesMeasured = 0;
    uint32_t m_PagesThisFrame = 0;
    int32_t m_AveragePages = 0;
    double m_StatisticsResetTime;
    int32_t m_TrimCounter = 0;
    MetalScratchPage* m_CurrentPage = nullptr;
    MetalScratchPageQueue m_RetiredPages;
    MetalScratchPageQueue* m_DeferredRelease;
    double (*m_Clock)();
    mutable Mutex m_Lock;
};

// The device's sweep of its deferred queue: every frame that is a multiple
// of ten (or always with force) releases the pages the GPU is done with
// (every page with force).
void ReleaseCompletedScratchPages(MetalScratchPageQueue& queue, bool force);

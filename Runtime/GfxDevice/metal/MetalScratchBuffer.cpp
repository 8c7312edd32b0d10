/*
 * Hands out CPU-visible GPU memory from pages of layer buffers. Allocate carves aligned slices off
 * the current page. When that page belongs to another frame or is too full, AcquirePage retires it
 * to the back of m_RetiredPages and either takes the front page back, once its frame has
 * completed, or gives a page new storage. UpdateFrameStatistics runs once per frame and turns
 * pages acquired per frame into m_ExpectedPages. That value holds back reuse until that many pages
 * are queued and bounds how far Trim shrinks the queue. Reset releases the pages, handing a
 * current page the GPU may still read to the deferred queue that ReleaseCompletedScratchPages
 * sweeps.
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <algorithm>

#include "Platform/Metal/MetalBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Time.h"

namespace
{
// The window over which pages per frame are averaged, in seconds of m_Clock.
const double kStatisticsPeriodSeconds = 10.0;
// Trim does its work only on every 60th call.
const int32_t kTrimInterval = 60;

void ReleaseScratchPage(MetalScratchPage* page)
{
    MTLRelease(page->storage);
    MIRUX_DELETE(page, kMemGfxDevice);
}

// The default size, or the next power of two for larger requests; 0 when
// no 32-bit length can hold the request.
uint32_t ScratchStorageLength(uint32_t defaultSize, uint32_t request)
{
    if (request <= defaultSize)
        return defaultSize;
    // Anything above 2^31 would need a power of two of 2^32, which no uint32_t holds; for example
    // 0x80000001 gives 0.
    if (request > 0x80000000u)
        return 0;
    // Example: default 4 MiB and a request of 5 MiB (5242880) double up to 8388608.
    uint32_t length = 1;
    while (length < request)
        length <<= 1;
    return length;
}
}

void ReleaseMetalBufferSlice(MetalBufferSlice& slice)
{
    MTLRelease(slice.buffer);
    slice = MetalBufferSlice {};
}

MetalScratchBuffer::MetalScratchBuffer(uint32_t kind, uint32_t defaultPageSize, uint32_t pageLimit, uint32_t minimumPagesKept,
    MetalScratchPageQueue* deferredRelease)
    : m_Kind(kind), m_DefaultPageSize(defaultPageSize), m_PageLimit(pageLimit), m_MinimumPagesKept(minimumPagesKept),
      m_DeferredRelease(deferredRelease), m_Clock(&GetTimeSinceStartup)
{
    // The statistics window starts at construction.
    m_StatisticsResetTime = m_Clock();
    Reset();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    Reset();
}

void MetalScratchBuffer::SetClock(double (*clock)())
{
    // The window restarts, so the new clock's time is never compared with a reset time taken from
    // the old one.
    m_Clock = clock != nullptr ? clock : &GetTimeSinceStartup;
    m_StatisticsResetTime = m_Clock();
}

size_t MetalScratchBuffer::GetQueuedPageCount() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_RetiredPages.size();
}

void* MetalScratchBuffer::Allocate(uint32_t size, MetalBufferSlice* slice, uint32_t alignment)
{
    Mutex::AutoLock lock(m_Lock);
    const int32_t frame = GetMetalCurrentFrame();
    // Rounds the page's free offset up to the alignment; for example offset 100 with alignment 16
    // gives 112. Without a page it starts at 0.
    auto alignedOffset = [&]() -> uint64_t {
        uint64_t o = m_CurrentPage != nullptr ? m_CurrentPage->offset : 0;
        if (alignment != 0)
            o = (o + alignment - 1) / alignment * alignment;
        return o;
    };
    uint64_t offset = alignedOffset();
    // A page last made current in another frame is retired before any
    // slice of this frame comes from it.
    if (m_CurrentPage == nullptr || m_CurrentPage->frame != frame || offset + size > m_CurrentPage->length)
    {
        AcquirePage(size);
        // A new page starts at offset 0, so the aligned offset must be recomputed.
        offset = alignedOffset();
    }
    // Fails when GiveNewStorage could not make storage (contents null) or the page is still too
    // small for the aligned request.
    if (m_CurrentPage == nullptr || m_CurrentPage->contents == nullptr || offset + size > m_CurrentPage->length)
        return nullptr;
    if (slice != nullptr)
        *slice = MetalBufferSlice { MTLRetain(m_CurrentPage->storage), m_CurrentPage->contents, uint32_t(offset), size, frame };
    m_CurrentPage->offset = uint32_t(offset + size);
    return m_CurrentPage->contents + offset;
}

// Runs with Allocate's lock held. The queue count taken below already includes the page just
// retired.
void MetalScratchBuffer::AcquirePage(uint32_t size)
{
    if (m_CurrentPage != nullptr)
        m_RetiredPages.push_back(m_CurrentPage);
    m_CurrentPage = nullptr;
    const size_t queued = m_RetiredPages.size();
    const int32_t expected = m_ExpectedPages;

    MetalScratchPage* reused = nullptr;
    // Reuse waits until the queue holds at least m_ExpectedPages (any length before statistics
    // exist), and only the front page, once its frame is complete, can be taken. For example, with
    // 6 expected and 4 queued a new page is made even if the front is done.
    if ((expected == 0 || queued >= size_t(expected)) && !m_RetiredPages.empty() && IsMetalFrameCompleted(m_RetiredPages.front()->frame))
    {
        reused = m_RetiredPages.front();
        m_RetiredPages.pop_front();
        reused->offset = 0;
        // A reused page that is too small stays in `reused` and is given larger storage below
        // rather than a new record.
        if (reused->length >= size)
            m_CurrentPage = reused;
    }
    if (m_CurrentPage == nullptr)
    {
        if (queued < m_PageLimit)
        {
            if (reused == nullptr)
            {
                reused = MIRUX_NEW(MetalScratchPage, kMemGfxDevice)();
                *reused = MetalScratchPage { m_Kind, nullptr, 0, 0, 0, nullptr };
            }
        }
        else if (reused == nullptr)
        {
            // At the limit: the oldest page is recycled whatever its frame.
            reused = m_RetiredPages.front();
            m_RetiredPages.pop_front();
        }
        // Storage failure leaves the page current with no contents, so the Allocate call fails.
        GiveNewStorage(*reused, size);
        m_CurrentPage = reused;
    }
    m_CurrentPage->offset = 0;
    // The new frame stamp is what later lets this page be reused or trimmed once the GPU completes
    // that frame.
    m_CurrentPage->frame = GetMetalCurrentFrame();
    // Counted for UpdateFrameStatistics.
    ++m_PagesThisFrame;
}

void MetalScratchBuffer::GiveNewStorage(MetalScratchPage& page, uint32_t size)
{
    MTLRelease(page.storage);
    page.storage = nullptr;
    page.length = 0;
    page.contents = nullptr;
    const uint32_t length = ScratchStorageLength(m_DefaultPageSize, size);
    MTLDevice* device = GetMetalSharedState().device;
    MTLBuffer* storage = device != nullptr && length != 0 ? device->newBuffer(length, 0) : nullptr;
    // The counter starts at -1, so the first label ends in 0; it advances even when the layer
    // makes no buffer.
    ++m_LabelCounter;
    if (storage == nullptr)
        return;
    storage->setLabel(FormatString("ScratchBuffer%d_%i", int(m_Kind), m_LabelCounter).c_str());
    page.storage = storage;
    // Taken from the buffer itself, which may report more than was asked for.
    page.length = uint32_t(storage->length());
    page.contents = static_cast<uint8_t*>(storage->contents());
}

void MetalScratchBuffer::UpdateFrameStatistics()
{
    const int32_t frame = GetMetalCurrentFrame();
    // A second call in the same frame changes nothing, keeping the measure at once per frame.
    if (m_LastUpdatedFrame == frame)
        return;
    m_LastUpdatedFrame = frame;
    const double now = m_Clock();
    if (now - m_StatisticsResetTime >= kStatisticsPeriodSeconds)
    {
        m_StatisticsResetTime = now;
        m_FramesMeasured = 0;
        m_PagesMeasured = 0;
    }
    // Frames that acquired no page are left out of the average. Example: frames with 3 and 4 pages
    // give 7 / 2 = 3 in integer division, so 9 pages are expected.
    if (m_PagesThisFrame != 0)
    {
        ++m_FramesMeasured;
        m_PagesMeasured += m_PagesThisFrame;
        m_PagesThisFrame = 0;
        m_AveragePages = int32_t(m_PagesMeasured / m_FramesMeasured);
        m_ExpectedPages = 3 * m_AveragePages;
    }
    Trim();
}

void MetalScratchBuffer::Trim()
{
    // The counter is advanced outside the lock, which is taken only on the 60th call.
    if (++m_TrimCounter < kTrimInterval)
        return;
    m_TrimCounter = 0;
    Mutex::AutoLock lock(m_Lock);
    uint32_t completed = 0;
    for (const MetalScratchPage* page : m_RetiredPages)
        if (IsMetalFrameCompleted(page->frame))
            ++completed;
    // Only completed pages count, capped at the page limit; fewer than two means nothing is
    // released.
    const uint32_t available = std::min(completed, m_PageLimit);
    if (available < 2)
        return;
    // At most a third of the completed surplus goes per trim, so the queue
    // follows demand slowly instead of oscillating.
    int32_t toRelease = std::max<int32_t>(1, int32_t(available - 1) / 3);
    for (MetalScratchPageQueue::iterator it = m_RetiredPages.begin(); it != m_RetiredPages.end() && toRelease > 0;)
    {
        const size_t queued = m_RetiredPages.size();
        // Stops once the queue is down to the minimum kept or to the expected page count,
        // whichever is reached first.
        if (queued <= m_MinimumPagesKept || (m_ExpectedPages != 0 && queued <= size_t(m_ExpectedPages)))
            break;
        if (IsMetalFrameCompleted((*it)->frame))
        {
            ReleaseScratchPage(*it);
            it = m_RetiredPages.erase(it);
            --toRelease;
        }
        else
            ++it;
    }
}

void MetalScratchBuffer::Reset()
{
    Mutex::AutoLock lock(m_Lock);
    // Retired pages are released here whatever their frame.
    for (MetalScratchPage* page : m_RetiredPages)
        ReleaseScratchPage(page);
    m_RetiredPages.clear();
    if (m_CurrentPage != nullptr)
    {
        // Only the current page goes to the deferred queue, and only while its frame is unfinished
        // and such a queue was given.
        if (IsMetalFrameCompleted(m_CurrentPage->frame) || m_DeferredRelease == nullptr)
            ReleaseScratchPage(m_CurrentPage);
        else
            m_DeferredRelease->push_back(m_CurrentPage);
        m_CurrentPage = nullptr;
    }
    m_TrimCounter = 0;
}

void ReleaseCompletedScratchPages(MetalScratchPageQueue& queue, bool force)
{
    // Without force only frames that are multiples of ten sweep, for example frame 20 but not 21.
    if (!force && GetMetalCurrentFrame() % 10 != 0)
        return;
    for (MetalScratchPageQueue::iterator it = queue.begin(); it != queue.end();)
    {
        if (force || IsMetalFrameCompleted((*it)->frame))
        {
            ReleaseScratchPage(*it);
            it = queue.erase(it);
        }
        else
            ++it;
    }
}

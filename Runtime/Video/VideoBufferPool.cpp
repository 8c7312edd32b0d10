/*
 * Implements the pool behind TakeVideoBuffer and ReturnVideoBuffer. The registered initialiser
 * makes the process's pool once and publishes it through s_VideoBufferPool, and clean-up only
 * shuts it down. Take and Return move buffers through a deque used as a stack, under a counting
 * lock. Return starts the trim timer when a buffer lands in an empty pool. Each fire runs Trim,
 * which ages the entries, frees the old ones and cancels the timer once nothing is left.
 */
#include "Runtime/Video/VideoBufferPool.h"

#include "Platform/Media/MediaQueue.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// The process's pool. It is made once and never destroyed: the media layer
// may return buffers from any thread at any time, even during clean-up, and
// a plain pointer keeps a take or return free of reference counting.
// Clean-up shuts it down instead (buffers freed, timer stopped).
std::atomic<VideoBufferPool*> s_VideoBufferPool{ nullptr };

void InitializeVideoBufferPool(void*)
{
    // Made on the first initialisation only; an initialisation after a clean-up reuses the same
    // pool and just reopens it. A shared_ptr holds the pool because Return needs weak_from_this
    // for its timer callback.
    static std::shared_ptr<VideoBufferPool>* const pool = new std::shared_ptr<VideoBufferPool>(VideoBufferPool::Create());
    (*pool)->Reopen();
    // The release store pairs with the acquire loads in the free functions, so a thread that sees
    // the pointer also sees the reopened pool.
    s_VideoBufferPool.store(pool->get(), std::memory_order_release);
}

void CleanupVideoBufferPool(void*)
{
    // The pointer stays set, so after clean-up the free functions still go through the pool, which
    // then allocates on Take and frees on Return.
    if (VideoBufferPool* pool = s_VideoBufferPool.load(std::memory_order_acquire))
        pool->Shutdown();
}

RegisterRuntimeInitializeAndCleanup s_VideoBufferPoolRegistration(&InitializeVideoBufferPool, &CleanupVideoBufferPool, 0);
}

std::shared_ptr<VideoBufferPool> VideoBufferPool::Create()
{
    TrimTimer timer;
    timer.start = [](std::function<void()> fire) {
        return GetMediaGlobalQueue(kMediaQueueLow).StartTimer(0.0, 1.0, std::move(fire));
    };
    timer.cancel = [](uint64_t id) { GetMediaGlobalQueue(kMediaQueueLow).CancelTimer(id); };
    return Create(std::move(timer));
}

std::shared_ptr<VideoBufferPool> VideoBufferPool::Create(TrimTimer timer)
{
    // Not make_shared, because the constructor is private; the shared ownership is what
    // weak_from_this in Return relies on.
    return std::shared_ptr<VideoBufferPool>(new VideoBufferPool(std::move(timer)));
}

VideoBufferPool::VideoBufferPool(TrimTimer timer)
    : m_Timer(std::move(timer))
{
    m_LockSemaphore.Create();
}

VideoBufferPool::~VideoBufferPool()
{
    Shutdown();
}

void VideoBufferPool::Shutdown()
{
    Lock();
    m_ShutDown = true;
    std::deque<Entry> entries;
    // The entries are swapped out under the lock and freed after Unlock, which keeps the lock
    // short. m_TimerId is cleared under the lock, so a Trim or Return arriving meanwhile sees no
    // timer.
    entries.swap(m_Entries);
    const uint64_t timer = m_TimerId;
    m_TimerId = 0;
    Unlock();
    if (timer != 0 && m_Timer.cancel)
        m_Timer.cancel(timer);
    for (const Entry& entry : entries)
        FreeBuffer(entry.buffer);
}

void VideoBufferPool::Reopen()
{
    Lock();
    m_ShutDown = false;
    Unlock();
}

void* VideoBufferPool::AllocateBuffer()
{
    return MallocWithLabel(kBufferSize, kBufferAlignment, kMemVideo, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void VideoBufferPool::FreeBuffer(void* buffer)
{
    if (buffer != nullptr)
        MIRUX_FREE(kMemVideo, buffer);
}

void VideoBufferPool::Lock()
{
    // The first locker moves the count from 0 and goes on without the semaphore; every later one
    // waits. Example: A locks (0 to 1), B locks (1 to 2, waits), A unlocks (2 to 1, signals), B
    // runs. The lock is not reentrant: locking twice on one thread blocks.
    if (m_LockCount.fetch_add(1, std::memory_order_acquire) > 0)
        m_LockSemaphore.WaitForSignal();
}

void VideoBufferPool::Unlock()
{
    if (m_LockCount.fetch_sub(1, std::memory_order_release) > 1)
        m_LockSemaphore.Signal();
}

void* VideoBufferPool::Take()
{
    Lock();
    void* buffer = nullptr;
    if (!m_Entries.empty())
    {
        buffer = m_Entries.back().buffer;
        m_Entries.pop_back();
    }
    Unlock();
    // Allocation happens outside the lock. A null result here means memory is exhausted, since
    // AllocateBuffer asks the allocator for null in that case.
    return buffer != nullptr ? buffer : AllocateBuffer();
}

void VideoBufferPool::Return(void* buffer)
{
    if (buffer == nullptr)
        return;
    Lock();
    if (m_ShutDown)
    {
        Unlock();
        FreeBuffer(buffer);
        return;
    }
    // Every return sets age 0, so a reused buffer starts aging afresh.
    m_Entries.push_back(Entry{ buffer, 0 });
    // Only a return that makes the pool non-empty may start the timer, and only when none runs. A
    // pool emptied by Take keeps its timer until a fire finds it empty. An empty start hook means
    // no trimming at all.
    const bool startTimer = m_Entries.size() == 1 && m_TimerId == 0 && m_Timer.start;
    if (startTimer)
    {
        // The timer must not keep the pool alive, nor outlive it.
        std::weak_ptr<VideoBufferPool> pool = weak_from_this();
        // start runs with the lock held, so it must not call fire before it returns: Trim would
        // then wait on this lock forever.
        m_TimerId = m_Timer.start([pool] {
            if (std::shared_ptr<VideoBufferPool> live = pool.lock())
                live->Trim();
        });
    }
    Unlock();
}

void VideoBufferPool::Trim()
{
    Lock();
    const int pooled = static_cast<int>(m_Entries.size());
    // With 3 pooled the limit is 7, so an entry returned at age 0 survives 7 fires and goes at the
    // 8th. At 10 pooled the limit is 1. Above 10 it is negative, so every entry goes. The limit is
    // recomputed at each fire from the current count.
    const int limit = pooled == 10 ? 1 : 10 - pooled;
    std::deque<Entry> kept;
    for (Entry& entry : m_Entries)
    {
        if (entry.age < limit)
            kept.push_back(Entry{ entry.buffer, entry.age + 1 });
        else
            FreeBuffer(entry.buffer);
    }
    m_Entries.swap(kept);
    uint64_t cancelled = 0;
    // Only an empty pool stops the timer. The id is cleared under the lock and cancelled after
    // Unlock.
    if (m_Entries.empty() && m_TimerId != 0)
    {
        cancelled = m_TimerId;
        m_TimerId = 0;
    }
    Unlock();
    if (cancelled != 0 && m_Timer.cancel)
        m_Timer.cancel(cancelled);
}

size_t VideoBufferPool::GetPooledCount()
{
    Lock();
    const size_t count = m_Entries.size();
    Unlock();
    return count;
}

bool VideoBufferPool::IsTrimTimerRunning()
{
    Lock();
    const bool running = m_TimerId != 0;
    Unlock();
    return running;
}

void* TakeVideoBuffer()
{
    // Null before the runtime initialiser has run; buffers then bypass any pool.
    VideoBufferPool* pool = s_VideoBufferPool.load(std::memory_order_acquire);
    return pool != nullptr ? pool->Take() : VideoBufferPool::AllocateBuffer();
}

void ReturnVideoBuffer(void* buffer)
{
    VideoBufferPool* pool = s_VideoBufferPool.load(std::memory_order_acquire);
    if (pool != nullptr)
        pool->Return(buffer);
    else
        VideoBufferPool::FreeBuffer(buffer);
}

#include "Runtime/Video/VideoBufferPool.h"

#include "Platform/Media/MediaQueue.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Shared with the media layer's threads, which may still return buffers
// during clean-up: read and replaced atomically.
std::shared_ptr<VideoBufferPool> s_VideoBufferPool;

void InitializeVideoBufferPool(void*)
{
    if (!std::atomic_load(&s_VideoBufferPool))
        std::atomic_store(&s_VideoBufferPool, VideoBufferPool::Create());
}

void CleanupVideoBufferPool(void*)
{
    std::atomic_store(&s_VideoBufferPool, std::shared_ptr<VideoBufferPool>());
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
    return std::shared_ptr<VideoBufferPool>(new VideoBufferPool(std::move(timer)));
}

VideoBufferPool::VideoBufferPool(TrimTimer timer)
    : m_Timer(std::move(timer))
{
    m_LockSemaphore.Create();
}

VideoBufferPool::~VideoBufferPool()
{
    if (m_TimerId != 0 && m_Timer.cancel)
        m_Timer.cancel(m_TimerId);
    for (const Entry& entry : m_Entries)
        FreeBuffer(entry.buffer);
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
    return buffer != nullptr ? buffer : AllocateBuffer();
}

void VideoBufferPool::Return(void* buffer)
{
    if (buffer == nullptr)
        return;
    Lock();
    m_Entries.push_back(Entry{ buffer, 0 });
    const bool startTimer = m_Entries.size() == 1 && m_TimerId == 0 && m_Timer.start;
    if (startTimer)
    {
        // The timer must not keep the pool alive, nor outlive it.
        std::weak_ptr<VideoBufferPool> pool = weak_from_this();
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
    std::shared_ptr<VideoBufferPool> pool = std::atomic_load(&s_VideoBufferPool);
    return pool ? pool->Take() : VideoBufferPool::AllocateBuffer();
}

void ReturnVideoBuffer(void* buffer)
{
    std::shared_ptr<VideoBufferPool> pool = std::atomic_load(&s_VideoBufferPool);
    if (pool)
        pool->Return(buffer);
    else
        VideoBufferPool::FreeBuffer(buffer);
}

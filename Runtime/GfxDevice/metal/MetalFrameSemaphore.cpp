/*
 * Keeps the free-token count in an atomic changed by compare-exchange loops, and uses the platform
 * semaphore only to block a taker or wake one.
 */
#include "Runtime/GfxDevice/metal/MetalFrameSemaphore.h"

MetalFrameSemaphore::~MetalFrameSemaphore()
{
    if (m_Created)
        m_Semaphore.Destroy();
}

void MetalFrameSemaphore::Create(int capacity)
{
    if (!m_Created)
        m_Semaphore.Create();
    m_Created = true;
    m_Capacity = capacity;
    m_Count.store(0, std::memory_order_release);
}

void MetalFrameSemaphore::Take()
{
    int count = m_Count.load(std::memory_order_acquire);
    // The count drops even when no token is free, so a negative value counts waiters: from 0, Take
    // leaves -1 and blocks until a Return signals.
    while (!m_Count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
    {
    }
    if (count <= 0)
        m_Semaphore.WaitForSignal();
}

void MetalFrameSemaphore::Return()
{
    int count = m_Count.load(std::memory_order_acquire);
    do
    {
        if (count >= m_Capacity)
            return;
    } while (!m_Count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));
    // A negative count was a thread waiting for this token.
    if (count < 0)
        m_Semaphore.Signal();
}

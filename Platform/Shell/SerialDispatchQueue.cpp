/*
 * Runs one worker thread that drains a first-in first-out list of posted blocks and fires
 * repeating timers, with all shared state guarded by one mutex. Posting, starting a timer and
 * destruction change that state under the mutex and then wake the worker through m_Wake. The
 * worker runs pending blocks before it looks at timers. After each block it signals m_Idle once
 * the list is empty, which lets WaitUntilIdle return. Blocks and handlers run with the mutex
 * released, so they may post, start timers or cancel them.
 */
#include "Platform/Shell/SerialDispatchQueue.h"

namespace
{
std::chrono::steady_clock::duration ToDuration(double seconds)
{
    // Negative values become zero, so a timer with a negative first delay is due at once.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0));
}
}

SerialDispatchQueue::SerialDispatchQueue()
    : m_Worker([this] { Work(); })
{
}

SerialDispatchQueue::~SerialDispatchQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the mutex so the worker cannot miss it between testing m_Stopping and starting
        // to wait.
        m_Stopping = true;
    }
    m_Wake.notify_all();
    if (m_Worker.joinable())
        m_Worker.join();
}

void SerialDispatchQueue::DispatchAsync(std::function<void()> block)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Blocks.push_back(std::move(block));
    }
    m_Wake.notify_all();
}

uint64_t SerialDispatchQueue::StartTimer(double firstDelaySeconds, double intervalSeconds, std::function<void()> handler)
{
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Taken under the mutex, so concurrent callers get distinct ids.
        id = m_NextTimer++;
        m_Timers.push_back(Timer{ id, std::chrono::steady_clock::now() + ToDuration(firstDelaySeconds),
            ToDuration(intervalSeconds), std::move(handler) });
    }
    m_Wake.notify_all();
    return id;
}

void SerialDispatchQueue::CancelTimer(uint64_t timer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (size_t i = 0; i < m_Timers.size(); ++i)
    {
        if (m_Timers[i].id == timer)
        {
            // Erased under the mutex, so once the worker retakes the lock it no longer finds this
            // timer and never fires it again.
            m_Timers.erase(m_Timers.begin() + i);
            return;
        }
    }
}

bool SerialDispatchQueue::IsCurrent() const
{
    return std::this_thread::get_id() == m_Worker.get_id();
}

void SerialDispatchQueue::WaitUntilIdle()
{
    if (IsCurrent())
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    // m_Stopping also releases waiters, so destroying the queue does not leave a WaitUntilIdle
    // caller blocked.
    m_Idle.wait(lock, [this] { return (m_Blocks.empty() && !m_RunningBlock) || m_Stopping; });
}

void SerialDispatchQueue::Work()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Stopping)
    {
        if (!m_Blocks.empty())
        {
            std::function<void()> block = std::move(m_Blocks.front());
            m_Blocks.pop_front();
            // Marked running before unlocking, so WaitUntilIdle cannot see an empty list and
            // return while this block still runs.
            m_RunningBlock = true;
            lock.unlock();
            block();
            // Destroyed outside the lock: what the block captured may post again.
            block = nullptr;
            lock.lock();
            m_RunningBlock = false;
            // Waiters are woken only when nothing is left: a block that posted another keeps them
            // waiting until that one has run too.
            if (m_Blocks.empty())
                m_Idle.notify_all();
            continue;
        }

        const auto now = std::chrono::steady_clock::now();
        auto nextDue = std::chrono::steady_clock::time_point::max();
        bool fired = false;
        for (Timer& timer : m_Timers)
        {
            if (timer.due <= now)
            {
                // The handler runs unlocked: it may cancel this or any timer,
                // so the list is walked again afterwards.
                timer.due = now + timer.interval;
                // Copied because the handler may cancel its own timer, which erases the element
                // holding it.
                std::function<void()> handler = timer.handler;
                lock.unlock();
                handler();
                lock.lock();
                fired = true;
                break;
            }
            if (timer.due < nextDue)
                nextDue = timer.due;
        }
        if (fired)
            continue;
        // With no timers, the worker sleeps until a post or stop; otherwise it sleeps until the
        // earliest due time.
        if (nextDue == std::chrono::steady_clock::time_point::max())
            m_Wake.wait(lock);
        else
            m_Wake.wait_until(lock, nextDue);
    }
    // Releases any WaitUntilIdle caller still blocked once the worker leaves its loop.
    m_Idle.notify_all();
}

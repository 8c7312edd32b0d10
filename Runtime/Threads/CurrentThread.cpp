/*
 * Reports the calling thread's id and whether it is the main thread recorded by SetMainThread.
 */
#include "Runtime/Threads/CurrentThread.h"

#include <atomic>

namespace
{
std::atomic<bool> s_HasMainThread{false};
ThreadId s_MainThread;
}

ThreadId CurrentThread::GetID()
{
    return pthread_self();
}

bool CurrentThread::IsMainThread()
{
    return s_HasMainThread.load(std::memory_order_acquire) && pthread_equal(s_MainThread, pthread_self());
}

void CurrentThread::SetMainThread()
{
    s_MainThread = pthread_self();
    // The release after writing the id pairs with the acquire in IsMainThread, so a thread that
    // sees true also sees the id.
    s_HasMainThread.store(true, std::memory_order_release);
}

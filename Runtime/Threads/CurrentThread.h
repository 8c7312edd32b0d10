// The calling thread's identity, and the main thread recorded once at engine start.
#pragma once

#include <pthread.h>

typedef pthread_t ThreadId;

namespace CurrentThread
{
    ThreadId GetID();
    // False until the main thread has been recorded.
    bool IsMainThread();
    // Records the calling thread as the main thread (engine start).
    void SetMainThread();
}

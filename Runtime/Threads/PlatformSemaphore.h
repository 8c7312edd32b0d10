// A counting semaphore over a POSIX semaphore, created with count 0. Any
// thread may signal; waiting has no time-out. Create before use and Destroy
// once done; Create of a live semaphore, and Destroy of one not created, do
// nothing, and the destructor destroys it. Reset starts it again at 0.
//
//   PlatformSemaphore ready;
//   ready.Create();
//   ... another thread: ready.Signal();
//   ready.WaitForSignal();
//   ready.Destroy();
#pragma once

#include <semaphore.h>

class PlatformSemaphore
{
public:
    PlatformSemaphore() : m_Created(false) {}
    ~PlatformSemaphore() { Destroy(); }
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    void Create();
    void Destroy();
    // Destroy, then create again with count 0.
    void Reset();
    void WaitForSignal();
    void Signal();

private:
    sem_t m_Semaphore;
    bool m_Created;
};

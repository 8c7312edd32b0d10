#include "Runtime/Threads/PlatformSemaphore.h"

#include <errno.h>

void PlatformSemaphore::Create()
{
    if (m_Created)
        return;
    sem_init(&m_Semaphore, 0, 0);
    m_Created = true;
}

void PlatformSemaphore::Destroy()
{
    if (!m_Created)
        return;
    sem_destroy(&m_Semaphore);
    m_Created = false;
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}

void PlatformSemaphore::WaitForSignal()
{
    // A signal handler interrupting the wait is not a signal of the semaphore.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

#include "Runtime/VirtualFileSystem/AsyncReadManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
enum { kAsyncReadReservedRequests = 16 };

AsyncReadManager* s_AsyncReadManager = nullptr;
}

AsyncReadCommand::AsyncReadCommand(MemLabelIdentifier label)
    : path(label)
    , buffer(nullptr)
    , size(0)
    , offset(0)
    , status(kStatusIdle)
    , requesterData(nullptr)
    , waiting(false)
{
    completion.Create();
}

AsyncReadManager::AsyncReadManager() : m_Requests(kMemFile), m_OpenFiles(kMemFile)
{
    m_Requests.reserve(kAsyncReadReservedRequests);
    m_WakeSemaphore.Create();
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Run(ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    m_Thread.SignalQuit();
    m_WakeSemaphore.Signal();
    m_Thread.WaitForExit(false);

    Mutex::AutoLock lock(m_FileCacheLock);
    m_OpenFiles.CloseAll();
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        Mutex::AutoLock lock(m_RequestLock);
        command.status.store(AsyncReadCommand::kStatusQueued, std::memory_order_release);
        m_Requests.push_back(&command);
    }
    m_WakeSemaphore.Signal();
}

void AsyncReadManager::WaitForCompletion(AsyncReadCommand& command)
{
    if (command.status.load(std::memory_order_acquire) != AsyncReadCommand::kStatusQueued)
        return;
    {
        Mutex::AutoLock lock(m_RequestLock);
        // Completion stores the status under this lock, so a command that
        // finished since the test above is seen here and no signal is lost.
        if (command.status.load(std::memory_order_acquire) != AsyncReadCommand::kStatusQueued)
            return;
        command.waiting = true;
    }
    command.completion.WaitForSignal();
    // Taking the lock also waits until Complete has let go of the command,
    // so the requester may reuse or free it as soon as this returns.
    Mutex::AutoLock lock(m_RequestLock);
    command.waiting = false;
}

void AsyncReadManager::ReadNow(AsyncReadCommand& command)
{
    int32_t status;
    {
        Mutex::AutoLock lock(m_FileCacheLock);
        status = ReadUnderFileCacheLock(command);
    }
    command.status.store(status, std::memory_order_release);
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    Mutex::AutoLock lock(m_FileCacheLock);
    m_OpenFiles.CloseCachedFile(path);
}

bool AsyncReadManager::IsCachedFileOpen(const core::string& path)
{
    Mutex::AutoLock lock(m_FileCacheLock);
    return m_OpenFiles.IsOpen(path);
}

void* AsyncReadManager::ThreadEntry(void* manager)
{
    static_cast<AsyncReadManager*>(manager)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(kAsyncReadReservedRequests);
    while (!m_Thread.IsQuitSignaled())
    {
        m_WakeSemaphore.WaitForSignal();
        {
            Mutex::AutoLock lock(m_RequestLock);
            batch.assign(m_Requests.begin(), m_Requests.end());
            m_Requests.clear();
        }
        for (AsyncReadCommand* command : batch)
        {
            int32_t status;
            {
                Mutex::AutoLock lock(m_FileCacheLock);
                status = ReadUnderFileCacheLock(*command);
            }
            Complete(*command, status);
        }
        batch.clear();
    }
}

int32_t AsyncReadManager::ReadUnderFileCacheLock(AsyncReadCommand& command)
{
    File* file = m_OpenFiles.OpenCachedFile(command.path);
    if (file == nullptr)
        return AsyncReadCommand::kStatusFailed;
    // Nowhere to put the bytes: refused rather than written through null.
    if (command.buffer == nullptr && command.size != 0)
    {
        ErrorString("Asynchronous read command without a buffer");
        return AsyncReadCommand::kStatusFailed;
    }
    const uint64_t read = command.size != 0 ? file->Read(command.offset, command.buffer, command.size) : 0;
    return read == command.size ? AsyncReadCommand::kStatusDone : AsyncReadCommand::kStatusFailed;
}

void AsyncReadManager::Complete(AsyncReadCommand& command, int32_t status)
{
    Mutex::AutoLock lock(m_RequestLock);
    // Read before publishing the status: a requester that polls may free the
    // command the moment it sees it finished, while a waiter keeps it alive
    // until it takes the lock again.
    const bool waiting = command.waiting;
    command.status.store(status, std::memory_order_release);
    if (waiting)
        command.completion.Signal();
}

void CreateAsyncReadManager()
{
    if (s_AsyncReadManager != nullptr)
    {
        ErrorString("The asynchronous read manager exists already");
        return;
    }
    s_AsyncReadManager = MIRUX_NEW(AsyncReadManager, kMemFile)();
}

void DestroyAsyncReadManager()
{
    MIRUX_DELETE(s_AsyncReadManager, kMemFile);
    s_AsyncReadManager = nullptr;
}

AsyncReadManager& GetAsyncReadManager()
{
    return *s_AsyncReadManager;
}

AsyncReadManager* GetAsyncReadManagerPtr()
{
    return s_AsyncReadManager;
}

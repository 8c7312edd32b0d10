// Reads of byte ranges of files, on a background thread or on the caller's,
// through one cache of open files shared by both.
//
// A requester owns and reuses an AsyncReadCommand: it fills path, buffer,
// size and offset, queues it with Request and later polls status or calls
// WaitForCompletion; ReadNow performs the same read on the calling thread.
// The block cache of serialized files reads synchronously and queues
// read-ahead; the graphics layer queues reads of resource files.
//
// Threading: any thread may call Request, WaitForCompletion, ReadNow and
// CloseCachedFile. The request lock guards the queue and every command's
// status and waiting flag and is never held while a file is touched; the
// file-cache lock guards the open files and serialises every read made
// through them. The two locks are never held together. While a command's
// status is kStatusQueued its buffer belongs to the read thread.
//
// Limits: ten files stay open (least recently used first out). One thread at
// a time may wait on a given command. Requests still queued when the manager
// is destroyed are never completed: stop issuing requests first.
//
//   AsyncReadCommand command(kMemTexture);
//   command.path = "Data/sharedassets0.resS";
//   command.buffer = pixels;
//   command.size = byteCount;
//   command.offset = streamedOffset;
//   GetAsyncReadManager().Request(command);
//   ...
//   GetAsyncReadManager().WaitForCompletion(command);
//   if (command.status == AsyncReadCommand::kStatusDone) ...
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/OpenFileCache.h"

struct AsyncReadCommand
{
    enum Status : int32_t
    {
        kStatusDone = 0,
        // Owned by the read thread until it leaves this state.
        kStatusQueued = 1,
        kStatusFailed = 2,
        // After construction, before any request.
        kStatusIdle = 3,
    };

    // label is the requester's, for the path text.
    explicit AsyncReadCommand(MemLabelIdentifier label = kMemFile);
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    core::string path;
    // Not owned.
    void* buffer;
    uint64_t size;
    uint64_t offset;
    // Atomic so that a requester may poll it without the request lock and
    // then see the bytes the read thread wrote.
    std::atomic<int32_t> status;
    // Kept for the requester; the manager does not use it.
    void* requesterData;
    // Guarded by the manager's request lock.
    bool waiting;
    PlatformSemaphore completion;
};

class AsyncReadManager
{
public:
    AsyncReadManager();
    // Stops the read thread and closes the open files.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Queues a filled command; its status becomes kStatusQueued.
    void Request(AsyncReadCommand& command);
    // Returns once the command is no longer queued.
    void WaitForCompletion(AsyncReadCommand& command);
    // Reads on the calling thread; status kStatusDone when exactly size
    // bytes were read, else kStatusFailed.
    void ReadNow(AsyncReadCommand& command);
    // Closes the file of that path if the cache holds it open.
    void CloseCachedFile(const core::string& path);
    // Whether the cache holds the path open.
    bool IsCachedFileOpen(const core::string& path);

private:
    static void* ThreadEntry(void* manager);
    void ThreadLoop();
    // Under the file-cache lock: the read a command asks for.
    int32_t ReadUnderFileCacheLock(AsyncReadCommand& command);
    void Complete(AsyncReadCommand& command, int32_t status);

    dynamic_array<AsyncReadCommand*> m_Requests;
    Mutex m_RequestLock;
    Thread m_Thread;
    PlatformSemaphore m_WakeSemaphore;
    OpenFileCache m_OpenFiles;
    Mutex m_FileCacheLock;
};

// Engine start creates the manager before any file is loaded; the player
// clean-up destroys it after the persistent manager. A second create while
// one exists is refused with an error.
void CreateAsyncReadManager();
void DestroyAsyncReadManager();
// The manager; it must exist.
AsyncReadManager& GetAsyncReadManager();
// Null when there is none.
AsyncReadManager* GetAsyncReadManagerPtr();

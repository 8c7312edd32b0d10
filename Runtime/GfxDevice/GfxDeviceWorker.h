// The reading end of the device command stream: it holds the real device,
// reads one command at a time and calls that device. Behind a threaded
// client its loop runs on the render thread "MiruxGfxDeviceWorker"; without
// one the same reader replays display lists on the calling thread.
//
// It also offers what the client waits on: a present, a CPU-fence and a
// done semaphore, the CPU-fence counter (read by the client without a lock
// as one 32-bit value), a statistics snapshot under its lock, and a queue of
// GPU-program requests it fills on the render thread.
//
// A stream it cannot read (an id without handler, a read past the data) is
// never taken as data: a display-list replay stops there; on the ring the
// worker logs it, stops running commands, drains what is written until the
// client quits, and the client's waits no longer block.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"

class AtomicQueue;
class GfxDevice;
class Thread;
class ThreadedDisplayList;
class ThreadedStreamBuffer;
struct CreateGpuProgramOutput;
class GpuProgram;

// One program the main thread asks the render thread to create.
struct GfxProgramRequest
{
    int32_t programType;
    const dynamic_array<uint8_t>* source;
    CreateGpuProgramOutput* output;
    GpuProgram** result;
    PlatformSemaphore done;
};

class GfxDeviceWorker
{
public:
    explicit GfxDeviceWorker(ThreadedStreamBuffer* stream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Reads until the quit command.
    virtual void Run(ThreadedStreamBuffer& stream);
    virtual void CommandNotHandled(uint32_t id, ThreadedStreamBuffer& stream);
    virtual int GetThreadProcessor() const { return -1; }
    virtual int GetThreadPriority() const { return 5; }

    // One command; 1 when it ends a reading loop (quit on the ring, the end
    // of a display list, or a stream that cannot be read).
    int RunCommand(ThreadedStreamBuffer& stream);
    // Replays a list's bytes on the calling thread, up to its end command.
    void RunDisplayList(const ThreadedDisplayList& list);
    void CreateQueuedPrograms();
    void QueueProgramRequest(GfxProgramRequest& request);

    void SetRealDevice(GfxDevice* device) { m_Device = device; }
    GfxDevice* GetRealDevice() const { return m_Device; }
    void StartRenderThread();
    // Joins the render thread and takes the real device on the calling thread.
    void Shutdown();
    bool HasRenderThread() const { return m_Thread != nullptr; }

    PlatformSemaphore& GetPresentSemaphore() { return m_PresentSemaphore; }
    PlatformSemaphore& GetFenceSemaphore() { return m_FenceSemaphore; }
    PlatformSemaphore& GetDoneSemaphore() { return m_DoneSemaphore; }
    uint32_t GetCPUFence() const { return m_CPUFence.load(std::memory_order_acquire); }
    void CopyStats(GfxDeviceStats& destination);
    int32_t GetLastCommand() const { return m_LastCommand; }
    // True once the ring could not be read; the worker then runs nothing.
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    // The client is about to write its quit command.
    void RequestQuit() { m_QuitRequested.store(true, std::memory_order_release); }

    // Tests only: the CPU-fence counter's value now.
    void SetCPUFenceForTests(uint32_t value) { m_CPUFence.store(value); }

private:
    static void* ThreadMain(void* worker);
    void Fail(ThreadedStreamBuffer& stream);
    void Drain(ThreadedStreamBuffer& stream);

    dynamic_array<uint8_t> m_Scratch;
    PlatformSemaphore m_PresentSemaphore;
    PlatformSemaphore m_FenceSemaphore;
    PlatformSemaphore m_DoneSemaphore;
    Mutex m_StatsLock;
    GfxDeviceStats m_Stats;
    int32_t m_LastCommand;
    GfxDevice* m_Device;
    Thread* m_Thread;
    ThreadedStreamBuffer* m_Stream;
    std::atomic<uint32_t> m_CPUFence;
    AtomicQueue* m_ProgramRequests;
    std::atomic<bool> m_Failed;
    std::atomic<bool> m_QuitRequested;
    // Set by a read that found no data: the command is not run.
    bool m_ReadError;
    // The real chunk of each client chunk of this frame, by its frame and number.
    std::unordered_map<uint64_t, DynamicVBOChunkHandle> m_DynamicChunks;

    friend class GfxCommandReader;
};

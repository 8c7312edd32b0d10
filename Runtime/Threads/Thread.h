// Threads of the engine and their synchronisation.
//
// Every engine thread (job workers, background workers, the render worker,
// the asynchronous-read and loading threads) is a Thread over a POSIX thread.
// The wrapper gives the thread its temporary stack allocator for its whole
// life, names it, maps the engine's priority steps 0-5 onto the system's
// quality-of-service classes and scheduling priorities, and joins it.
// The room also holds the recursive Mutex, PlatformSemaphore, the calling
// thread's identity (CurrentThread) and the lock-free containers
// (AtomicStack, AtomicQueue, AtomicList, ThreadedStreamBuffer).
//
// Threading: the running and quit-requested flags are stored with a full
// barrier and read without locks by the owner and the thread. Priorities may
// be changed from any thread; Run and WaitForExit belong to the owner.
//
// Limits: the system name of a thread is the engine name cut to 15 characters
// (the Thread keeps the whole name). A failed creation is not reported: the
// entry never runs and IsRunning stays true until WaitForExit.
//
//   static void* Work(void* data) { ...; return nullptr; }
//   Thread thread;
//   thread.SetName("MiruxPreload");
//   thread.SetPriority(1);
//   thread.Run(Work, &state, 0x20000);
//   ...
//   thread.WaitForExit(true);
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    enum
    {
        kDefaultPriority = 2,
        kDefaultTempBlockSize = 0x10000,
    };

    // Quality-of-service classes a priority selects at creation.
    enum QualityOfServiceClass
    {
        kQualityOfServiceBackground = 9,
        kQualityOfServiceUtility = 17,
        kQualityOfServiceDefault = 21,
        kQualityOfServiceUserInitiated = 25,
        kQualityOfServiceUserInteractive = 33,
    };

    Thread();
    // Releases only the record; a thread still running is not joined.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 keeps the system's stack size and selects the priority's
    // quality-of-service class; processor -1 is any processor.
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    void SignalQuit();
    void WaitForExit(bool signalQuit = true);

    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }

    // The text must outlive the thread; set it before Run.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    void SetTempBlockSize(uint64_t size) { m_TempBlockSize = size; }
    uint64_t GetTempBlockSize() const { return m_TempBlockSize; }

    // The class chosen at the last Run (0 before any, and when a stack size was given).
    int GetQualityOfServiceClass() const { return m_QualityOfServiceClass; }
    // The scheduling priority the system gave the thread at creation.
    int GetDefaultSchedulingPriority() const { return m_PlatformThread.defaultPriority; }
    int GetProcessor() const { return m_PlatformThread.processor; }
    // Zero when not started or already joined.
    pthread_t GetHandle() const { return m_PlatformThread.handle; }

    static void Sleep(double seconds);
    static void YieldProcessor();

    // The rules behind Run, SetPriority and Sleep, kept pure for testing.
    static int QualityOfServiceClassForPriority(int priority);
    static int SchedulingPriorityForPriority(int priority, int minimum, int maximum, int defaultPriority);
    static timespec SleepDuration(double seconds);

private:
    struct PlatformThread
    {
        pthread_t handle;
        int32_t defaultPriority;
        int32_t processor;
    };

    static void* ThreadMain(void* thread);
    void ApplySchedulingPriority(pthread_t handle, int priority);

    PlatformThread m_PlatformThread;
    void* m_UserData;
    EntryFunction m_Entry;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    std::atomic<int32_t> m_Priority;
    uint64_t m_TempBlockSize;
    const char* m_Name;
    int32_t m_QualityOfServiceClass;
};

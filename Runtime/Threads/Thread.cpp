/*
 * Wraps a POSIX thread. Run creates it with either a stack size or a quality-of-service class
 * chosen from the priority level. ThreadMain sets up per-thread memory and the system name around
 * the user entry, and WaitForExit joins the thread. The optional quality-of-service and naming
 * calls are looked up once with dlsym, and the priority level is also mapped to a scheduling
 * priority within the policy's range.
 */
#include "Runtime/Threads/Thread.h"

#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <string.h>

#include <cmath>
#include <limits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Linux caps a thread's system name at 15 characters plus the terminator.
const size_t kThreadSystemNameLength = 15;

typedef int (*SetQualityOfServiceClassFunction)(pthread_attr_t* attributes, int qualityOfServiceClass, int relativePriority);
typedef int (*SetThreadNameFunction)(pthread_t thread, const char* name);

// Used when the system has no quality-of-service call; it does nothing and reports success.
int SetQualityOfServiceClassUnavailable(pthread_attr_t*, int, int)
{
    return 0;
}

SetQualityOfServiceClassFunction GetSetQualityOfServiceClassFunction()
{
    // Looked up once, on first use; a function-local static is initialised exactly once even when
    // threads race to it.
    static const SetQualityOfServiceClassFunction s_Function = []
    {
        void* symbol = dlsym(RTLD_DEFAULT, "pthread_attr_set_qos_class_np");
        return symbol != nullptr ? reinterpret_cast<SetQualityOfServiceClassFunction>(symbol) : &SetQualityOfServiceClassUnavailable;
    }();
    return s_Function;
}

SetThreadNameFunction GetSetThreadNameFunction()
{
    // Null when the symbol is absent, and the caller checks for that.
    static const SetThreadNameFunction s_Function = reinterpret_cast<SetThreadNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    return s_Function;
}

void SetCurrentThreadSystemName(const char* name)
{
    SetThreadNameFunction setName = GetSetThreadNameFunction();
    if (setName == nullptr)
        return;
    char systemName[kThreadSystemNameLength + 1];
    // strncpy leaves no terminator when the name has 15 or more characters, hence the next line; a
    // 20-character name keeps its first 15.
    strncpy(systemName, name, kThreadSystemNameLength);
    systemName[kThreadSystemNameLength] = '\0';
    setName(pthread_self(), systemName);
}
}

Thread::Thread()
    : m_UserData(nullptr)
    , m_Entry(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kDefaultPriority)
    , m_TempBlockSize(kDefaultTempBlockSize)
    , m_Name(nullptr)
    , m_QualityOfServiceClass(0)
{
    m_PlatformThread.handle = pthread_t();
    m_PlatformThread.defaultPriority = 0;
    m_PlatformThread.processor = -1;
}

Thread::~Thread()
{
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    // Sequentially consistent stores: on x86-64 a store followed by a full
    // barrier (and a fence ThreadSanitizer can follow, unlike a bare one).
    m_QuitRequested.store(false, std::memory_order_seq_cst);
    m_Entry = entry;
    m_UserData = userData;
    m_Running.store(true, std::memory_order_seq_cst);

    m_PlatformThread.defaultPriority = 0;
    m_PlatformThread.processor = processor;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A requested stack size replaces the quality-of-service class: the class stays 0 and is not
    // set on the attributes.
    if (stackSize != 0)
    {
        m_QualityOfServiceClass = 0;
        // A size the system refuses (below its minimum) leaves the default stack.
        pthread_attr_setstacksize(&attributes, stackSize);
    }
    else
    {
        m_QualityOfServiceClass = QualityOfServiceClassForPriority(GetPriority());
        GetSetQualityOfServiceClassFunction()(&attributes, m_QualityOfServiceClass, 0);
    }

    // Only the owner touches the handle; the new thread never reads it
    // unless it waits for itself.
    pthread_t created;
    if (pthread_create(&created, &attributes, &Thread::ThreadMain, this) == 0)
    {
        m_PlatformThread.handle = created;
        int policy;
        sched_param parameters;
        // The new thread's scheduling priority right after creation becomes defaultPriority, the
        // reference that levels 1 and 2 are mapped from.
        if (pthread_getschedparam(created, &policy, &parameters) == 0)
            m_PlatformThread.defaultPriority = parameters.sched_priority;
        // The default level needs no change; any other level is mapped onto the policy's range at
        // once.
        if (GetPriority() != kDefaultPriority)
            ApplySchedulingPriority(created, GetPriority());
    }
    pthread_attr_destroy(&attributes);
}

void* Thread::ThreadMain(void* data)
{
    Thread* thread = static_cast<Thread*>(data);
    // Each thread sets up its memory manager state with the requested temp block size before user
    // code runs, and cleans it up afterwards.
    GetMemoryManager().ThreadInitialize(size_t(thread->m_TempBlockSize));
    // The processor choice has no effect on this platform.
    if (thread->m_Name != nullptr)
        SetCurrentThreadSystemName(thread->m_Name);

    void* result = thread->m_Entry(thread->m_UserData);

    // The owner may destroy the Thread once it sees running cleared: nothing
    // below touches it.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    return result;
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();

    const pthread_t handle = m_PlatformThread.handle;
    if (handle != pthread_t())
    {
        // A thread joining itself is logged; the join is still attempted, and its error code is
        // logged too.
        if (pthread_equal(handle, pthread_self()))
        {
            const core::string message = FormatString("***Thread '%s' tried to join itself!***", m_Name != nullptr ? m_Name : "");
            LogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        }
        const int error = pthread_join(handle, nullptr);
        if (error != 0)
        {
            const core::string message = FormatString("Error joining threads: %d", error);
            LogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        }
    }
    // The handle is cleared even when none was set, so a second WaitForExit skips the join.
    m_PlatformThread.handle = pthread_t();
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::SetPriority(int priority)
{
    if (GetPriority() == priority)
        return;
    m_Priority.store(priority, std::memory_order_relaxed);
    // With no running thread, only the stored level changes; Run applies it to the next thread it
    // creates.
    if (IsRunning() && m_PlatformThread.handle != pthread_t())
        ApplySchedulingPriority(m_PlatformThread.handle, priority);
}

void Thread::ApplySchedulingPriority(pthread_t handle, int priority)
{
    int policy;
    sched_param parameters;
    if (pthread_getschedparam(handle, &policy, &parameters) != 0)
        return;
    const int minimum = sched_get_priority_min(policy);
    const int maximum = sched_get_priority_max(policy);
    if (minimum == -1 || maximum == -1)
        return;
    // Under SCHED_OTHER on Linux the minimum and maximum are both 0, so every level maps to 0 and
    // the check below returns early.
    const int target = SchedulingPriorityForPriority(priority, minimum, maximum, m_PlatformThread.defaultPriority);
    if (target == parameters.sched_priority)
        return;
    parameters.sched_priority = target;
    // A refusal (no permission for a real-time policy) leaves the thread as it was.
    pthread_setschedparam(handle, policy, &parameters);
}

int Thread::QualityOfServiceClassForPriority(int priority)
{
    // Levels 2 and 3, and any level outside 0-5, get the default class.
    switch (priority)
    {
        case 0: return kQualityOfServiceBackground;
        case 1: return kQualityOfServiceUtility;
        case 4: return kQualityOfServiceUserInitiated;
        case 5: return kQualityOfServiceUserInteractive;
        default: return kQualityOfServiceDefault;
    }
}

int Thread::SchedulingPriorityForPriority(int priority, int minimum, int maximum, int defaultPriority)
{
    switch (priority)
    {
        // Halfway between the minimum and the default, rounded down: minimum 1 and default 51 give
        // 1 + 50 / 2 = 26.
        case 1: return minimum + (defaultPriority - minimum) / 2;
        case 2: return defaultPriority;
        case 4:
        case 5: return maximum;
        default: return minimum; // 0, 3, and anything outside 0-5
    }
}

timespec Thread::SleepDuration(double seconds)
{
    timespec duration = {0, 0};
    // Negative, NaN and zero do not sleep; a span beyond any real wait is capped
    // so that the conversion to whole seconds stays defined.
    if (!(seconds > 0.0))
        return duration;
    const double kLongestSleep = 1e15;
    if (seconds > kLongestSleep)
        seconds = kLongestSleep;
    // Splits the time into whole seconds and a fraction kept only to the microsecond: 2.25 gives
    // tv_sec 2 and tv_nsec 250,000,000.
    const double wholeSeconds = std::floor(seconds);
    const long microseconds = long((seconds - wholeSeconds) * 1000000.0);
    duration.tv_sec = time_t(wholeSeconds);
    duration.tv_nsec = microseconds * 1000;
    return duration;
}

void Thread::Sleep(double seconds)
{
    const timespec duration = SleepDuration(seconds);
    // A signal ends the sleep early, because the remaining time is not asked for.
    nanosleep(&duration, nullptr);
}

void Thread::YieldProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    // A pause hint on x86 and a yield hint on ARM; neither gives up the time slice, whereas
    // sched_yield on other targets does.
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#else
    sched_yield();
#endif
}

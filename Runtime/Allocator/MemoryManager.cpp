/*
 * Routes every labelled allocation, reallocation and release, including the global new and delete,
 * to an allocator chosen per label, and builds those allocators inside a fixed static arena.
 * GetMemoryManager creates the manager on first use. Until InitializeDefaultAllocators sets
 * m_IsActive, and again after ShutdownAllocators, requests go to the fallback heap. TempAlloc
 * tries the thread's stack allocator first and then TempOverflow. A release that the label's
 * allocator refuses is searched for across all allocators, and only a pointer that no allocator
 * contains or manages is handed to the system's free.
 */
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MiruxDefaultAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CommandLine.h"

// ---------------------------------------------------------------------------
// Static arena

void* MemoryArena::Take(size_t size, size_t alignment)
{
    // Rounds the cursor up to the alignment, which must be a power of two for the mask to work.
    // Example: cursor 0x1003 with alignment 16 gives (0x1003 + 15) & ~15 = 0x1010.
    uintptr_t cursor = (reinterpret_cast<uintptr_t>(m_Cursor) + alignment - 1) & ~uintptr_t(alignment - 1);
    if (cursor + size > reinterpret_cast<uintptr_t>(m_End))
        __builtin_trap(); // the arena is sized for the built-in allocators; no heap exists to report with
    m_Cursor = reinterpret_cast<char*>(cursor + size);
    return reinterpret_cast<void*>(cursor);
}

namespace
{
alignas(64) char s_ArenaStorage[MemoryManager::kStaticArenaSize];
MemoryArena* s_Arena = nullptr;
MemoryManager* s_MemoryManager = nullptr;
// The arena object also lives in static storage and is constructed in place by
// CreateMemoryManager.
alignas(MemoryArena) char s_ArenaObject[sizeof(MemoryArena)];

const size_t kFallbackRegionSize = 1024 * 1024;
const int32_t kTempJobBlockSize = 256 * 1024;
const int32_t kTempBackgroundJobBlockSize = 1024 * 1024;
const int32_t kTempJobMaxBlocks = 64;
const char* const kOverflowMessage = "Overflow in memory allocator.";
const char* const kReleasedTwiceMessage = "Deallocating a pointer that was already deallocated; the pointer is ignored.";
}

// The first allocation of the process lands here, before any static
// constructor may have run: everything is placed by hand into static storage.
static __attribute__((noinline, cold)) MemoryManager& CreateMemoryManager()
{
    // Placement new into static buffers, so building the manager touches neither the heap nor any
    // static constructor. The manager is then the arena's first object.
    s_Arena = new (s_ArenaObject) MemoryArena(s_ArenaStorage, sizeof(s_ArenaStorage));
    s_MemoryManager = s_Arena->New<MemoryManager>(*s_Arena);
    return *s_MemoryManager;
}

MemoryManager& GetMemoryManager()
{
    if (__builtin_expect(s_MemoryManager != nullptr, 1))
        return *s_MemoryManager;
    return CreateMemoryManager();
}

// ---------------------------------------------------------------------------
// Construction and set-up

MemoryManager::MemoryManager(MemoryArena& arena)
    : m_Arena(arena)
{
    // An empty custom slot holds its own index + 1, a value no larger than kMemCustomLabelCount.
    // Any larger value is read as an allocator pointer (see CustomAllocator and FindAllocator).
    for (int i = 0; i < kMemCustomLabelCount; i++)
        m_CustomAllocators[i] = uintptr_t(i + 1);
    m_FallbackAllocator = m_Arena.New<DynamicHeapAllocator<LowLevelAllocator> >(kFallbackRegionSize, 0, true, "ALLOC_FALLBACK");
    // Every label starts at the fallback allocator with remapped 0, which RemapLabel reads as "no
    // remap".
    for (int i = 0; i < kMemLabelCount; i++)
        m_Labels[i] = LabelEntry{m_FallbackAllocator, MemLabelIdentifier(0)};
}

void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= kMaxAllocators)
    {
        LogEntry("Too many allocators registered with the memory manager.", 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
        return;
    }
    m_Allocators[m_NumAllocators++] = allocator;
}

void MemoryManager::SetLabelAllocator(MemLabelIdentifier label, BaseAllocator* allocator, MemLabelIdentifier remapped)
{
    // Labels outside the table are ignored without a report.
    if (label >= 0 && label < kMemLabelCount)
        m_Labels[label] = LabelEntry{allocator, remapped};
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

void MemoryManager::InitializeDefaultAllocators()
{
    // Repeated calls do nothing, so ThreadInitialize can call this safely on each main-thread
    // start.
    if (m_AllocatorsCreated)
        return;

    if (HasCommandLineArgument("debugallocator"))
    {
        core::string value = GetCommandLineArgumentValue("debugallocator");
        // A value starting with '0' gives mode 0 and one starting with '1' gives mode 1. An empty
        // value or anything else gives mode 2.
        int mode = 2;
        if (!value.empty() && value[0] == '0')
            mode = 0;
        else if (!value.empty() && value[0] == '1')
            mode = 1;
        DebugAllocator* debug = m_Arena.New<DebugAllocator>("ALLOC_DEBUG");
        debug->SetProtectionMode(mode);
        // The debug allocator is registered first, so it is m_Allocators[0], which
        // AllocatorForLabel returns for every label in debug mode.
        RegisterAllocator(debug);
        for (int i = 0; i < kMemLabelCount; i++)
            m_Labels[i].allocator = debug;
        m_IsDebugAllocatorMode = true;
    }
    else
    {
        typedef MiruxDefaultAllocator<LowLevelAllocator> DefaultAllocator;
        BaseAllocator* defaultAllocator = m_Arena.New<DefaultAllocator>("ALLOC_DEFAULT");
        RegisterAllocator(defaultAllocator);
        // Every label shares the default allocator first; the lines below then override specific
        // labels.
        for (int i = 0; i < kMemLabelCount; i++)
            m_Labels[i].allocator = defaultAllocator;

        BaseAllocator* tempJob = m_Arena.New<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB");
        RegisterAllocator(tempJob);
        m_Labels[kMemTempJobAlloc].allocator = tempJob;

        BaseAllocator* tempBackgroundJob = m_Arena.New<ThreadsafeLinearAllocator>(kTempBackgroundJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_BACKGROUND_JOB");
        RegisterAllocator(tempBackgroundJob);
        m_Labels[kMemTempBackgroundJobAlloc].allocator = tempBackgroundJob;

        BaseAllocator* newDelete = m_Arena.New<IphoneNewLabelAllocator>("IOS new_delete");
        RegisterAllocator(newDelete);
        m_Labels[kMemNewDelete].allocator = newDelete;

        BaseAllocator* gameObject = m_Arena.New<DefaultAllocator>("ALLOC_GAMEOBJECT");
        RegisterAllocator(gameObject);
        m_Labels[kMemBaseObject].allocator = gameObject;

        BaseAllocator* gfx = m_Arena.New<DefaultAllocator>("ALLOC_GFX");
        RegisterAllocator(gfx);
        const MemLabelIdentifier gfxLabels[] = {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture};
        for (MemLabelIdentifier label : gfxLabels)
            m_Labels[label].allocator = gfx;

        BaseAllocator* profiler = m_Arena.New<DefaultAllocator>("ALLOC_PROFILER");
        RegisterAllocator(profiler);
        m_Labels[kMemProfiler].allocator = profiler;
        m_Labels[kMemMemoryProfiler].allocator = profiler;
        m_Labels[kMemMemoryProfilerString].allocator = profiler;

        // Bootstrap allocations stay on the fallback heap.
        m_Labels[kMemBootstrap].allocator = m_FallbackAllocator;
    }

    // Each thread's stack is reached through the thread-local allocator.
    // TempAlloc storage that outlives its frame moves to the job allocator.
    BaseAllocator* tempThread = m_Arena.New<TLSAllocator<StackAllocator> >("ALLOC_TEMP_THREAD");
    RegisterAllocator(tempThread);
    m_ThreadTempAllocator = tempThread;
    // TempAlloc is served by the thread-local allocator and remaps to the job label.
    m_Labels[kMemTempAlloc] = LabelEntry{tempThread, kMemTempJobAlloc};

    m_AllocatorsCreated = true;
    m_IsActive = true;
}

void MemoryManager::ThreadInitialize(size_t tempBlockSize)
{
    const bool mainThread = CurrentThread::IsMainThread();
    // The first main-thread start creates the allocators if set-up has not done so.
    if (mainThread && !m_AllocatorsCreated)
        InitializeDefaultAllocators();
    // The guard-page allocator serves TempAlloc itself; a thread that starts
    // before set-up has no thread-local allocator to join.
    if (m_IsDebugAllocatorMode || m_ThreadTempAllocator == nullptr)
        return;

    // The main thread's overflow stays on the fast linear job allocator;
    // other threads may hold temporary memory across many frames, which that
    // four-frame allocator must not see.
    const MemLabelIdentifier overflowLabel = mainThread ? kMemTempJobAlloc : kMemTempOverflow;
    // Through the process's entry points, as the thread-local allocator frees it.
    void* storage = MallocWithLabel(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (storage == nullptr)
        return; // TempAlloc of this thread is served under TempOverflow
    // The stack allocator is built in place; the thread-local allocator takes it over as this
    // thread's.
    m_ThreadTempAllocator->ThreadInitialize(new (storage) StackAllocator(tempBlockSize, overflowLabel, "ALLOC_TEMP_THREAD"));
}

void MemoryManager::ThreadCleanup()
{
    // Every thread lets each allocator drop its per-thread state. Only the main thread then tears
    // everything down.
    for (int i = 0; i < m_NumAllocators; i++)
        m_Allocators[i]->ThreadCleanup();

    if (!CurrentThread::IsMainThread())
        return;
    ShutdownAllocators();
}

void MemoryManager::ShutdownAllocators()
{
    m_IsActive = false;
    m_ThreadTempAllocator = nullptr;
    // Allocators are destroyed in reverse order of registration. m_IsActive is cleared first, so
    // later requests use the fallback and later releases go through DeallocateUnknown.
    for (int i = m_NumAllocators - 1; i >= 0; i--)
        m_Allocators[i]->~BaseAllocator(); // the storage stays in the arena
    m_NumAllocators = 0;
    for (int i = 0; i < kMemLabelCount; i++)
        m_Labels[i].allocator = m_FallbackAllocator;
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    // While background work is paused, only a cleanup pass still runs.
    if (!cleanup && IsBackgroundWorkPaused())
        return;
    for (int i = 0; i < m_NumAllocators; i++)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ThreadFrameMaintenance()
{
    if (m_ThreadTempAllocator != nullptr)
        m_ThreadTempAllocator->FrameMaintenance(false);
}

// ---------------------------------------------------------------------------
// Routing

inline bool MemoryManager::SizeOverflows(size_t size, size_t alignment)
{
    // Example: alignment 16 gives slack (15 | 15) + 65537 = 65552. Alignment 0 makes alignment - 1
    // = SIZE_MAX, so the sum wraps to 65536; the slack < 65537 test catches that wrap.
    const size_t slack = ((alignment - 1) | 15) + 65537;
    return slack < 65537 || size > SIZE_MAX - slack;
}

static bool IsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

static size_t EffectiveAlignment(size_t alignment)
{
    // Raises the alignment to at least 16: 8 gives (7 | 15) + 1 = 16, while 64 gives (63 | 15) + 1
    // = 64.
    return ((alignment - 1) | 15) + 1;
}

BaseAllocator* MemoryManager::CustomAllocator(MemLabelIdentifier label) const
{
    Mutex::AutoLock lock(m_CustomAllocatorMutex);
    const uintptr_t entry = m_CustomAllocators[label - kMemFirstCustomLabel];
    // A slot still holding its sentinel (index + 1) means no allocator was set for that custom
    // label.
    return entry > uintptr_t(kMemCustomLabelCount) ? reinterpret_cast<BaseAllocator*>(entry) : nullptr;
}

inline BaseAllocator* MemoryManager::AllocatorForLabel(MemLabelIdentifier label) const
{
    // Every request passes here: the common case first, in line.
    if (__builtin_expect(uint32_t(label) < uint32_t(kMemLabelCount) && !m_IsDebugAllocatorMode, 1))
        return m_Labels[label].allocator;
    if (label >= kMemFirstCustomLabel)
        return label <= kMemLastCustomLabel ? CustomAllocator(label) : nullptr;
    if (label < 0)
        return nullptr;
    // In debug mode every ordinary label goes to the debug allocator registered first.
    if (m_IsDebugAllocatorMode)
        return m_Allocators[0];
    return m_Labels[label].allocator;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelIdentifier label) const
{
    return AllocatorForLabel(label);
}

MemLabelIdentifier MemoryManager::RemapLabel(MemLabelIdentifier label) const
{
    if (label < 0 || label >= kMemLabelCount)
        return label;
    const MemLabelIdentifier remapped = m_Labels[label].remapped;
    // A remapped value of 0 reads as "no remap", so the label keeps itself.
    return remapped != 0 ? remapped : label;
}

// The refusals of PrepareRequest, out of line.
static __attribute__((noinline, cold)) bool RefuseRequest(bool overflows, size_t alignment, uint32_t options)
{
    if (overflows)
    {
        // Overflow is fatal unless the caller asked for null on failure. A bad alignment below is
        // always fatal.
        const int mode = (options & kAllocateOptionReturnNullIfOutOfMemory) ? kLogModeWarningWithLocation : (kLogModeError | kLogModeFatal);
        LogEntry(kOverflowMessage, 0, __FILE__, __LINE__, mode);
        return false;
    }
    char message[96];
    snprintf(message, sizeof(message), "Invalid alignment %zu in memory allocator: not a power of two.", alignment);
    LogEntry(message, 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
    return false;
}

inline bool MemoryManager::PrepareRequest(size_t size, size_t& alignment, uint32_t options)
{
    // The overflow test uses the caller's alignment, before it is rewritten in place to the
    // effective alignment.
    const bool overflows = SizeOverflows(size, alignment);
    if (__builtin_expect(overflows || !IsPowerOfTwo(alignment), 0))
        return RefuseRequest(overflows, alignment, options);
    alignment = EffectiveAlignment(alignment);
    return true;
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options, const char* file, int line)
{
    if (size == 0)
        size = 1;
    if (!PrepareRequest(size, alignment, options))
        return nullptr;

    if (!m_IsActive)
        return m_FallbackAllocator->Allocate(size, alignment);

    if (label == kMemTempAlloc)
    {
        void* p = m_ThreadTempAllocator != nullptr ? m_ThreadTempAllocator->Allocate(size, alignment) : nullptr;
        // The thread allocator may be missing or full. The retry under TempOverflow recurses only
        // once, because the label changes.
        return p != nullptr ? p : Allocate(size, alignment, kMemTempOverflow, options, file, line);
    }

    BaseAllocator* allocator = AllocatorForLabel(label);
    void* p = allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
    if (p != nullptr || (options & kAllocateOptionReturnNullIfOutOfMemory))
        return p;
    // Without the null option, a failed request is reported through OutOfMemory before null is
    // returned.
    OutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

void MemoryManager::Deallocate(void* p, MemLabelIdentifier label)
{
    if (p == nullptr)
        return;
    if (!m_IsActive)
    {
        // Before set-up or after shutdown, the owner is searched for rather than assumed from the
        // label.
        DeallocateUnknown(p);
        return;
    }

    if (label == kMemTempAlloc)
    {
        if (m_ThreadTempAllocator != nullptr && m_ThreadTempAllocator->TryDeallocate(p))
            return;
        // A TempAlloc block the thread allocator does not hold is released as TempOverflow.
        label = kMemTempOverflow;
    }

    BaseAllocator* allocator = AllocatorForLabel(label);
    if (label >= kMemTempLabels && label <= kMemTempBackgroundJobAlloc)
    {
        // Temp labels release through their own allocator directly, with no ownership search.
        allocator->Deallocate(p);
        return;
    }
    if (allocator == nullptr || !allocator->TryDeallocate(p))
        DeallocateUnknown(p);
}

void MemoryManager::DeallocateUnknown(void* p)
{
    if (BaseAllocator* owner = FindAllocatorContaining(p))
    {
        owner->Deallocate(p);
        return;
    }
    // After shutdown, a pointer no allocator contains is dropped, not freed.
    if (!m_IsActive)
        return;
    // A block released before and kept by its allocator is no system block:
    // the system's free would take an address inside one of its own.
    if (FindAllocatorManaging(p) != nullptr)
    {
        LogEntry(kReleasedTwiceMessage, 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    free(p); // a block the system handed out directly
}

template<class Test>
BaseAllocator* MemoryManager::FindAllocator(const Test& test) const
{
    // The first match wins, in this order: available registered allocators, the fallback, custom
    // allocators (under the mutex), then the thread-local allocator.
    for (int i = 0; i < m_NumAllocators; i++)
    {
        if (m_Allocators[i]->IsAvailable() && test(m_Allocators[i]))
            return m_Allocators[i];
    }
    if (test(m_FallbackAllocator))
        return m_FallbackAllocator;
    {
        Mutex::AutoLock lock(m_CustomAllocatorMutex);
        for (int i = 0; i < kMemCustomLabelCount; i++)
        {
            const uintptr_t entry = m_CustomAllocators[i];
            // Empty custom slots still hold their small sentinel and are skipped.
            if (entry > uintptr_t(kMemCustomLabelCount) && test(reinterpret_cast<BaseAllocator*>(entry)))
                return reinterpret_cast<BaseAllocator*>(entry);
        }
    }
    if (m_ThreadTempAllocator != nullptr && test(m_ThreadTempAllocator))
        return m_ThreadTempAllocator;
    return nullptr;
}

BaseAllocator* MemoryManager::FindAllocatorContaining(const void* p) const
{
    return FindAllocator([p](const BaseAllocator* allocator) { return allocator->Contains(p); });
}

BaseAllocator* MemoryManager::FindAllocatorManaging(const void* p) const
{
    return FindAllocator([p](const BaseAllocator* allocator) { return allocator->Manages(p); });
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options, const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    // Size 0 releases the block and returns null.
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    if (!PrepareRequest(size, alignment, options))
        return nullptr;

    if (!m_IsActive)
        return m_FallbackAllocator->Reallocate(p, size, alignment);

    if (IsTempLabel(label))
    {
        BaseAllocator* allocator = label == kMemTempAlloc ? m_ThreadTempAllocator : AllocatorForLabel(label);
        void* result = allocator != nullptr ? allocator->Reallocate(p, size, alignment) : nullptr;
        if (result != nullptr)
            return result;
        // A failure under TempAlloc or any other temp label retries once under TempOverflow. A
        // failure there is reported unless the caller asked for null.
        if (label != kMemTempOverflow)
            return Reallocate(p, size, alignment, kMemTempOverflow, options, file, line);
        if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
            OutOfMemory(size, alignment, label, line, file);
        return nullptr;
    }

    BaseAllocator* allocator = AllocatorForLabel(label);
    // When the label's own allocator holds the block, it reallocates in place or moves the block
    // itself.
    if (allocator != nullptr && allocator->Contains(p))
    {
        void* result = allocator->Reallocate(p, size, alignment);
        if (result == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            OutOfMemory(size, alignment, label, line, file);
        return result;
    }

    // The block belongs to another allocator (freed under a wrong label):
    // move it into the label's own allocator.
    BaseAllocator* owner = FindAllocatorContaining(p);
    if (owner == nullptr)
    {
        LogEntry("Reallocating a pointer that no allocator owns; the block is left as it is.", 0, file != nullptr ? file : __FILE__, line, kLogModeError | kLogModeFatal);
        return nullptr;
    }
    // The new block comes from the label's allocator. Example: an owner reporting 48 usable bytes,
    // resized to 32, copies 32 bytes. DeallocateUnknown then finds the owner again to release the
    // old block.
    void* result = Allocate(size, alignment, label, options, file, line);
    if (result == nullptr)
        return nullptr;
    const size_t oldSize = owner->GetPtrSize(p);
    memcpy(result, p, oldSize < size ? oldSize : size);
    DeallocateUnknown(p);
    return result;
}

// ---------------------------------------------------------------------------
// Out of memory

void MemoryManager::OutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, int line, const char* file)
{
    static const char kShortReport[] = "Could not allocate memory: System out of memory!\n";
    const size_t kLargeSize = 0x8000;
    char smallBuffer[512];

    // The report buffer is requested with the null option, so a failure here returns null instead
    // of calling OutOfMemory again. Without it, the 512-byte stack buffer is used.
    char* buffer = static_cast<char*>(Allocate(kLargeSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    const bool large = buffer != nullptr;
    const size_t capacity = large ? kLargeSize : sizeof(smallBuffer);
    if (!large)
        buffer = smallBuffer;

    const int written = snprintf(buffer, capacity,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
        size, alignment, GetMemLabelName(label), line, file != nullptr ? file : "");
    // If snprintf fails or the text is truncated, only the fixed short report is printed.
    if (written < 0 || size_t(written) >= capacity)
    {
        ConsolePrint("%s", kShortReport);
        LogEntry(kShortReport, 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal | kLogModeMemoryReport);
    }
    else
    {
        if (large)
        {
            size_t used = size_t(written);
            static const char kOverview[] = "Memory overview\n\n";
            // 18 is sizeof(kOverview): the text's 17 characters plus its terminator.
            if (capacity - used >= 18)
            {
                memcpy(buffer + used, kOverview, sizeof(kOverview));
                used += sizeof(kOverview) - 1;
                for (int i = 0; i < m_NumAllocators; i++)
                {
                    BaseAllocator* allocator = m_Allocators[i];
                    char entry[256];
                    const int n = snprintf(entry, sizeof(entry), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                        allocator->GetName(), allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
                    // An entry that would not fit in 256 bytes is skipped rather than printed cut
                    // short.
                    if (n < 0 || n > 255)
                        continue;
                    if (used + size_t(n) + 1 > capacity)
                        break;
                    // Each copy includes the terminator while used excludes it, so the buffer
                    // stays terminated after every entry.
                    memcpy(buffer + used, entry, size_t(n) + 1);
                    used += size_t(n);
                }
            }
        }
        ConsolePrint("%s", buffer);
        LogEntry(buffer, 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal | kLogModeMemoryReport);
    }

    if (large)
        Deallocate(buffer, kMemTempAlloc);
}

// ---------------------------------------------------------------------------
// The process's manager

namespace
{
const size_t kMainThreadTempBlockSize = 1024 * 1024;
bool s_MemoryManagerSetupFinished = false;
}

void FinishMemoryManagerSetup()
{
    if (s_MemoryManagerSetupFinished)
        return;
    // Only the first call sets up the main thread, with a 1 MB TempAlloc block.
    s_MemoryManagerSetupFinished = true;
    GetMemoryManager().ThreadInitialize(kMainThreadTempBlockSize);
}

void ReleaseMemoryManager()
{
    // On the main thread this ends with every allocator destroyed and all labels pointing at the
    // fallback heap.
    GetMemoryManager().ThreadCleanup();
}

void PauseMemoryManagerBackgroundWork()
{
    GetMemoryManager().PauseBackgroundWork();
}

void ResumeMemoryManagerBackgroundWork()
{
    GetMemoryManager().ResumeBackgroundWork();
}

// ---------------------------------------------------------------------------
// Entry points

void* MallocWithLabel(size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* ReallocWithLabel(void* p, size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(p, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* p, MemLabelIdentifier label)
{
    GetMemoryManager().Deallocate(p, label);
}

void* NewWithLabel(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void DeleteWithLabel(void* p, MemLabelIdentifier label) noexcept
{
    GetMemoryManager().Deallocate(p, label);
}

void* SystemCalloc(size_t count, size_t size)
{
    // Refuses a product that would exceed SIZE_MAX. Example: size 16 rejects any count above
    // SIZE_MAX / 16. Size 0 skips the test.
    if (size != 0 && count > SIZE_MAX / size)
    {
        LogEntry(kOverflowMessage, 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
        return nullptr;
    }
    return calloc(count, size);
}

void SystemFree(void* p)
{
    free(p);
}

// ---------------------------------------------------------------------------
// Global operators new and delete: even standard containers and outside
// libraries allocate under a label.

namespace
{
void* ThrowingNew(size_t size, size_t alignment, const char* file)
{
    // A zero-byte new asks for 4 bytes. Allocate runs without the null option, so a failure is
    // reported before the throw.
    void* p = GetMemoryManager().Allocate(size == 0 ? 4 : size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
    if (p == nullptr)
        throw std::bad_alloc(); // the report has been printed; the language requires the throw
    return p;
}
}

void* operator new(size_t size) { return ThrowingNew(size, 16, "Overloaded New"); }
void* operator new[](size_t size) { return ThrowingNew(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment) { return ThrowingNew(size, size_t(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment) { return ThrowingNew(size, size_t(alignment), "Overloaded New[]"); }

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Without the null option, a failure still goes through OutOfMemory before null is returned.
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

// Every delete form ignores size and alignment and releases under kMemNewDelete. A block from
// another allocator is then found through DeallocateUnknown.
void operator delete(void* p) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, size_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }

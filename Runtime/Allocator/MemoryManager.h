// The memory manager: routes every allocation of the engine by its memory
// label to one allocator, gives each engine thread its temporary allocator,
// reports exhausted memory, and stands behind the global operators new and
// delete.
//
// Lifetime: built on first use inside a fixed static arena (no heap exists
// yet). Until the main thread's ThreadInitialize creates the real allocators,
// and again after the main thread's ThreadCleanup, the fallback heap serves
// every request.
//
// Threading: the label table and allocator list are written only during
// set-up and shut-down on the main thread; allocation takes no lock of its
// own (each allocator protects itself).
//
//   void* p = MallocWithLabel(64, 16, kMemString, 0, __FILE__, __LINE__);
//   FreeWithLabel(p, kMemString);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

class BaseAllocator;

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    // The caller accepts failure: null without the out-of-memory report, and an
    // overflowing size is only a warning.
    kAllocateOptionReturnNullIfOutOfMemory = 1 << 0,
};

// Bump storage for the manager and its built-in allocators. Objects placed
// here are never freed; running out stops the program at once.
class MemoryArena
{
public:
    MemoryArena(void* storage, size_t size) : m_Begin(static_cast<char*>(storage)), m_Cursor(m_Begin), m_End(m_Begin + size) {}

    void* Take(size_t size, size_t alignment);

    template<class T, class... Args>
    T* New(Args&&... args) { return new (Take(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...); }

    size_t GetUsed() const { return size_t(m_Cursor - m_Begin); }

private:
    char* m_Begin;
    char* m_Cursor;
    char* m_End;
};

class MemoryManager
{
public:
    enum { kMaxAllocators = 16, kStaticArenaSize = 15600 };

    // A manager whose built-in allocators live in `arena`. The process-wide
    // one comes from GetMemoryManager; tests may build their own.
    explicit MemoryManager(MemoryArena& arena);

    void* Allocate(size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options = kAllocateOptionNone, const char* file = nullptr, int line = 0);
    void* Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options = kAllocateOptionNone, const char* file = nullptr, int line = 0);
    void Deallocate(void* p, MemLabelIdentifier label);
    // Frees a block whatever label it was allocated under.
    void DeallocateUnknown(void* p);

    BaseAllocator* GetAllocator(MemLabelIdentifier label) const;
    MemLabelIdentifier RemapLabel(MemLabelIdentifier label) const;
    BaseAllocator* FindAllocatorContaining(const void* p) const;
    // The allocator that holds the address, live or kept for reuse.
    BaseAllocator* FindAllocatorManaging(const void* p) const;

    void ThreadInitialize(size_t tempBlockSize);
    void ThreadCleanup();
    // Per frame (false) or at clean-up (true). Per-frame maintenance is
    // skipped while the background work is paused; clean-up always runs.
    void FrameMaintenance(bool cleanup);
    void ThreadFrameMaintenance();

    // Nesting: work resumes when every pause has been matched. Any thread.
    void PauseBackgroundWork() { m_BackgroundWorkPauses.fetch_add(1, std::memory_order_acq_rel); }
    void ResumeBackgroundWork() { m_BackgroundWorkPauses.fetch_sub(1, std::memory_order_acq_rel); }
    bool IsBackgroundWorkPaused() const { return m_BackgroundWorkPauses.load(std::memory_order_acquire) > 0; }

    void OutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, int line, const char* file);

    // Routes every label to an allocator of the caller's; used by the
    // temporary-allocator layer and by tests that need a failing allocator.
    // Main thread, during set-up only.
    void RegisterAllocator(BaseAllocator* allocator);
    void SetLabelAllocator(MemLabelIdentifier label, BaseAllocator* allocator, MemLabelIdentifier remapped = MemLabelIdentifier(0));
    // The thread-local temporary allocator that serves TempAlloc from each
    // thread's own stack; null before set-up. A thread without a stack (one
    // that never ran ThreadInitialize, or debug-allocator mode) has its
    // TempAlloc requests served under TempOverflow.
    void SetThreadTempAllocator(BaseAllocator* allocator) { m_ThreadTempAllocator = allocator; }
    BaseAllocator* GetThreadTempAllocator() const { return m_ThreadTempAllocator; }

    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const;
    bool IsRoutingActive() const { return m_IsActive; }
    bool IsDebugAllocatorMode() const { return m_IsDebugAllocatorMode; }
    bool AllocatorsCreated() const { return m_AllocatorsCreated; }

    // Builds the real allocators (done by the main thread's first ThreadInitialize).
    void InitializeDefaultAllocators();

private:
    struct LabelEntry
    {
        BaseAllocator* allocator;
        MemLabelIdentifier remapped;
    };

    static bool SizeOverflows(size_t size, size_t alignment);
    // The overflow and alignment checks every request passes; raises the
    // alignment to the effective one (a multiple of 16).
    static bool PrepareRequest(size_t size, size_t& alignment, uint32_t options);
    BaseAllocator* AllocatorForLabel(MemLabelIdentifier label) const;
    BaseAllocator* CustomAllocator(MemLabelIdentifier label) const;
    // Every allocator in FindAllocatorContaining's order, first match wins.
    template<class Test> BaseAllocator* FindAllocator(const Test& test) const;
    void ShutdownAllocators();

    int32_t m_NumAllocators = 0;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    bool m_AllocatorsCreated = false;
    bool m_IsActive = false;
    bool m_IsDebugAllocatorMode = false;
    BaseAllocator* m_ThreadTempAllocator = nullptr;
    BaseAllocator* m_FallbackAllocator = nullptr;
    MemoryArena& m_Arena;
    mutable Mutex m_CustomAllocatorMutex;
    // Entries of 512 or less are free and hold the index of the next free one.
    uintptr_t m_CustomAllocators[kMemCustomLabelCount];
    int32_t m_FirstFreeCustomAllocator = 0;
    LabelEntry m_Labels[kMemLabelCount];
    std::atomic<int32_t> m_BackgroundWorkPauses{0};
};

MemoryManager& GetMemoryManager();

// The process's manager at the ends of its life, main thread only. The setup
// builds the real allocators and the main thread's temporary stack, once per
// process; the release, the very last step, takes the allocators down and
// leaves the fallback heap serving whatever is freed or allocated after.
void FinishMemoryManagerSetup();
void ReleaseMemoryManager();
// Bracket the script heap's liveness pass, which walks memory that the
// per-frame maintenance would otherwise recycle meanwhile.
void PauseMemoryManagerBackgroundWork();
void ResumeMemoryManagerBackgroundWork();

void* MallocWithLabel(size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options, const char* file, int line);
void* ReallocWithLabel(void* p, size_t size, size_t alignment, MemLabelIdentifier label, uint32_t options, const char* file, int line);
void FreeWithLabel(void* p, MemLabelIdentifier label);
void* NewWithLabel(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line);
void DeleteWithLabel(void* p, MemLabelIdentifier label) noexcept;

// Zero-filled memory straight from the system (allocator bookkeeping uses it);
// an overflowing count × size logs "Overflow in memory allocator." and gives null.
void* SystemCalloc(size_t count, size_t size);
void SystemFree(void* p);

#define MIRUX_MALLOC(label, size) MallocWithLabel(size, 16, label, kAllocateOptionNone, __FILE__, __LINE__)
#define MIRUX_MALLOC_ALIGNED(label, size, align) MallocWithLabel(size, align, label, kAllocateOptionNone, __FILE__, __LINE__)
#define MIRUX_MALLOC_NULL(label, size) MallocWithLabel(size, 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define MIRUX_REALLOC(label, p, size) ReallocWithLabel(p, size, 16, label, kAllocateOptionNone, __FILE__, __LINE__)
#define MIRUX_FREE(label, p) FreeWithLabel(p, label)

// Engine objects that are not Objects: construct and destroy under a label.
#define MIRUX_NEW(type, label) new (NewWithLabel(sizeof(type), label, alignof(type) > 16 ? alignof(type) : 16, __FILE__, __LINE__)) type
template<class T>
inline void MiruxDelete(T* p, MemLabelIdentifier label)
{
    if (p == nullptr)
        return;
    p->~T();
    FreeWithLabel(p, label);
}
#define MIRUX_DELETE(p, label) MiruxDelete(p, label)

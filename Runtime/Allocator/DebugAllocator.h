// The guard-page allocator the command line switch "debugallocator" puts
// behind every label: each block gets its own mapping and ends right before
// a protected page, so an overrun faults at the faulting instruction.
//
// Protection of the last page: mode 2 no access (the default), 1 read only,
// 0 none. Mappings are placed at ever-growing address hints so that freed
// addresses are not handed out again soon; when the hints run out of free
// address space they start over from where the system maps. The 16 bytes before each block
// hold its size, its offset in the mapping, the mapping's slack and the tag
// 0x0D09F00D by which the allocator knows its blocks.
//
// Threading: any thread; the hint advances atomically, statistics are
// guarded by a recursive mutex. Limits: a block whose offset or slack does
// not fit 16 bits (alignments of 32 KB and more) cannot be served.
//
//   DebugAllocator allocator("ALLOC_DEBUG");
//   allocator.SetProtectionMode(2);
//   char* p = static_cast<char*>(allocator.Allocate(64, 16));
//   p[64] = 0; // faults
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    enum : uint32_t
    {
        kTag = 0x0D09F00D,
    };

    explicit DebugAllocator(const char* name);

    // 0, 1 or 2 (see above); applies to blocks allocated afterwards. Any
    // other value means 2.
    void SetProtectionMode(int mode);
    int GetProtectionMode() const { return m_ProtectionMode; }

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // A pointer without the tag is reported and left alone.
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

private:
    enum
    {
        kMaxRetries = 32,
    };

    struct BlockHeader
    {
        uint64_t size;
        uint16_t offset;
        uint16_t slack;
        uint32_t tag;
    };

    static BlockHeader ReadHeader(const void* p);
    void RestartHint();
    void* MapAtHint(size_t length);

    size_t m_PageSize;
    std::atomic<uintptr_t> m_NextHint;
    int m_ProtectionMode = 2;
    mutable Mutex m_Mutex;
};

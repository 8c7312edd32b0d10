// Test helper for the container tests: an allocator that counts what reaches
// it, routed to the label Test for the lifetime of a ScopedTestLabelRoute.
// Main thread only.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

// Every live block is listed in m_Blocks with its size. That list answers Contains and GetPtrSize
// and bounds the copy in Reallocate, and the destructor frees whatever a test left in it.
class ContainersTestAllocator : public BaseAllocator
{
public:
    // With failing set, every Allocate and Reallocate returns null without changing the counters,
    // so a test can see how a container handles a null result.
    explicit ContainersTestAllocator(bool failing = false) : BaseAllocator("ALLOC_CONTAINERS_TEST"), m_Failing(failing) { m_Blocks.reserve(64); }
    ~ContainersTestAllocator() override
    {
        for (const Block& block : m_Blocks)
            free(block.p);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Failing)
            return nullptr;
        void* p = nullptr;
        // posix_memalign needs a power-of-two alignment that is a multiple of sizeof(void*); any
        // failure is returned as null and nothing is counted.
        if (posix_memalign(&p, alignment, size) != 0)
            return nullptr;
        m_Blocks.push_back(Block{p, size});
        allocations++;
        lastSize = size;
        lastAlignment = alignment;
        return p;
    }

    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        if (m_Failing)
            return nullptr;
        const size_t oldSize = GetPtrSize(p);
        void* fresh = nullptr;
        if (posix_memalign(&fresh, alignment, size) != 0)
            return nullptr;
        // Only the smaller of the two sizes is copied: growing a 16-byte block to 32 copies 16
        // bytes, and shrinking 32 to 8 copies 8.
        memcpy(fresh, p, oldSize < size ? oldSize : size);
        Remove(p);
        free(p);
        m_Blocks.push_back(Block{fresh, size});
        reallocations++;
        lastSize = size;
        lastAlignment = alignment;
        return fresh;
    }

    void Deallocate(void* p) override
    {
        // A pointer that is not listed is ignored and not counted, so frees counts only blocks
        // this allocator handed out.
        if (Remove(p))
        {
            free(p);
            frees++;
        }
    }

    bool Contains(const void* p) const override { return Find(p) != nullptr; }
    size_t GetPtrSize(const void* p) const override
    {
        const Block* block = Find(p);
        return block != nullptr ? block->size : 0;
    }

    // Count of blocks allocated here and not yet deallocated.
    size_t LiveBlocks() const { return m_Blocks.size(); }

    // Read directly by tests. lastSize and lastAlignment hold the arguments of the latest
    // successful Allocate or Reallocate.
    int allocations = 0;
    int reallocations = 0;
    int frees = 0;
    size_t lastSize = 0;
    size_t lastAlignment = 0;

private:
    struct Block
    {
        void* p;
        size_t size;
    };

    // A linear search over the live blocks.
    const Block* Find(const void* p) const
    {
        for (const Block& block : m_Blocks)
        {
            if (block.p == p)
                return &block;
        }
        return nullptr;
    }

    bool Remove(const void* p)
    {
        for (size_t i = 0; i < m_Blocks.size(); i++)
        {
            if (m_Blocks[i].p == p)
            {
                m_Blocks.erase(m_Blocks.begin() + i);
                return true;
            }
        }
        return false;
    }

    bool m_Failing;
    std::vector<Block> m_Blocks;
};

// Routes the label Test to an allocator and restores the previous routing.
class ScopedTestLabelRoute
{
public:
    // The previous allocator and remap are captured before the override, so nested routes must end
    // in reverse order of creation.
    explicit ScopedTestLabelRoute(BaseAllocator& allocator)
        : m_Previous(GetMemoryManager().GetAllocator(kMemTest))
        , m_PreviousRemap(GetMemoryManager().RemapLabel(kMemTest))
    {
        GetMemoryManager().SetLabelAllocator(kMemTest, &allocator);
    }
    ~ScopedTestLabelRoute()
    {
        // If the saved remap was kMemTest itself, label 0 is passed in its place.
        GetMemoryManager().SetLabelAllocator(kMemTest, m_Previous, m_PreviousRemap == kMemTest ? MemLabelIdentifier(0) : m_PreviousRemap);
    }
    ScopedTestLabelRoute(const ScopedTestLabelRoute&) = delete;
    ScopedTestLabelRoute& operator=(const ScopedTestLabelRoute&) = delete;

private:
    BaseAllocator* m_Previous;
    MemLabelIdentifier m_PreviousRemap;
};

// Test support of the pointer-holding script classes: an allocator that
// stands in front of one label's allocator for the life of a test and
// records every block allocated through it, and which thread freed it, so a
// test sees whether finalisers released their native records, released
// them once and on which thread.
//
// Threading: any thread allocates and frees (the finaliser thread among
// them); install and remove it on the main thread.
#pragma once

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

class NativeRecordTestAllocator : public BaseAllocator
{
public:
    struct Block
    {
        size_t size = 0;
        int frees = 0;
        std::thread::id freedBy;
    };

    explicit NativeRecordTestAllocator(MemLabelIdentifier label)
        : BaseAllocator("NativeRecordTestAllocator")
        , m_Label(label)
        , m_Next(GetMemoryManager().GetAllocator(label))
    {
        GetMemoryManager().SetLabelAllocator(label, this);
    }

    ~NativeRecordTestAllocator() override { GetMemoryManager().SetLabelAllocator(m_Label, m_Next); }

    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = m_Next->Allocate(size, alignment);
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (p != nullptr)
        {
            // An address freed and handed out again is a new block.
            m_Latest[p] = m_Blocks.size();
            m_Blocks.push_back(Block{ size, 0, std::thread::id() });
        }
        return p;
    }
    void* Reallocate(void* p, size_t size, size_t alignment) override { return m_Next->Reallocate(p, size, alignment); }
    void Deallocate(void* p) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            auto latest = m_Latest.find(p);
            if (latest != m_Latest.end())
            {
                Block& block = m_Blocks[latest->second];
                ++block.frees;
                block.freedBy = std::this_thread::get_id();
                // A second free of a recorded block is counted, never passed on.
                if (block.frees > 1)
                    return;
            }
        }
        m_Next->Deallocate(p);
    }
    bool Contains(const void* p) const override { return m_Next->Contains(p); }
    size_t GetPtrSize(const void* p) const override { return m_Next->GetPtrSize(p); }

    // The blocks allocated through this allocator so far, in order.
    std::vector<Block> Blocks() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Blocks;
    }

private:
    MemLabelIdentifier m_Label;
    BaseAllocator* m_Next;
    mutable std::mutex m_Mutex;
    std::vector<Block> m_Blocks;
    std::map<void*, size_t> m_Latest;
};

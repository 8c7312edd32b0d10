// Memory-file bytes kept in fixed-size blocks, allocated only when written:
// a block never written reads as zeros, so sparse files cost only their
// block list. See MemoryFileData for threading and limits.
//
//   MultiBlocksMemoryFileData* data = MIRUX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kMemoryFileBlockSize);
//   data->WriteData(16384, 3, "abc");     // blocks 0 and 1 stay unallocated
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    // The object and its blocks use label; a block size of 0 means kMemoryFileBlockSize.
    MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    // One block or less: the first block; more: a contiguous copy that
    // UnlockData frees.
    bool LockData(void*& bytes) override;
    void UnlockData(void* bytes) override;
    uint64_t ReadData(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t WriteData(uint64_t offset, uint64_t size, const void* source) override;
    // Frees the blocks past the new end and clears the rest of the last kept
    // block, so that growing again shows zeros rather than old bytes.
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }
    // Entries of the block list (allocated or not) and the allocated ones.
    size_t GetBlockListSize();
    size_t GetAllocatedBlockCount();

private:
    // Resizes the block list to count entries, freeing blocks beyond it.
    bool ResizeBlockList(size_t count);
    uint8_t* AllocateZeroedBlock();

    MemLabelIdentifier m_BlockLabel;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
    Mutex m_Mutex;
};

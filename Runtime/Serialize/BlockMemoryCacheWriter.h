// A CacheWriterBase into a growing list of 256-byte blocks, each allocated
// on its own (16-byte aligned) under the writer's memory label, named
// "MemoryStream" in messages. Used to copy objects: write through a
// CachedWriter, then read back with a MemoryCacherReadBlocks over
// GetBlocks(), GetLength() and block size 256. After FinishWriting one
// block more than the full blocks of the length remains.
//
//   BlockMemoryCacheWriter sink(kMemTempAlloc);
//   CachedWriter writer;
//   writer.Open(&sink);
//   ...
//   writer.Finish();
//   MemoryCacherReadBlocks source(sink.GetBlocks(), sink.GetLength(), 256);
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CacheWriterBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit BlockMemoryCacheWriter(MemLabelIdentifier label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    bool FinishWriting(uint64_t size) override;
    void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(int32_t block) override;
    uint64_t GetBlockSize() const override { return kBlockSize; }
    core::string GetSourceName() const override { return core::string("MemoryStream"); }

    // The size given to FinishWriting.
    uint64_t GetLength() const { return m_Length; }
    uint8_t* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    // Frees the blocks from count on, or appends new ones up to count; false
    // when a block could not be allocated.
    bool ResizeBlocks(size_t count);

    uint64_t m_Length;
    int32_t m_LockCount;
    MemLabelIdentifier m_MemLabel;
    dynamic_array<uint8_t*> m_Blocks;
};

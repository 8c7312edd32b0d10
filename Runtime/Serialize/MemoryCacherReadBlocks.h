// A CacheReaderBase over an array of separately allocated blocks (not
// owned), named "none" in messages: how a copy written into a
// BlockMemoryCacheWriter is read back.
//
//   MemoryCacherReadBlocks source(writer.GetBlocks(), writer.GetLength(), 256);
//   CachedReader reader;
//   reader.Open(&source, 0, writer.GetLength());
#pragma once

#include "Runtime/Serialize/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks holds at least one pointer per started block of length bytes
    // (a pointer for each block number below length / blockSize, rounded
    // up). A negative length reads as 0.
    MemoryCacherReadBlocks(uint8_t* const* blocks, int64_t length, uint64_t blockSize);

    void ReadRange(void* destination, uint64_t position, uint64_t size) override;
    // A block at or past the length is empty.
    void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(int32_t) override {}
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetSourceName() const override { return core::string("none"); }
    uint64_t GetLength() const override { return uint64_t(m_Length); }
    // The first block's address.
    void* GetAddressOfMemory() override;

    // A range read through AcquireBlock / ReleaseBlock only, so it works on
    // any source: each block of the range is acquired, its part copied to
    // the matching offset of destination, and released. Parts no block
    // covers are left as they were.
    static void ReadRangeThroughBlocks(CacheReaderBase& cacher, void* destination, uint64_t position, uint64_t size);

private:
    uint8_t* const* m_Blocks;
    int64_t m_Length;
    uint64_t m_BlockSize;
};

// A CacheWriterBase into one byte array (not owned), in 256-byte blocks,
// named "MemoryStream" in messages. The array grows by whole blocks while it
// is written; FinishWriting cuts it to exactly the bytes written and gives
// back the spare storage.
//
//   dynamic_array<uint8_t> bytes(kMemSerialization);
//   MemoryCacheWriter sink(bytes);
//   CachedWriter writer;
//   writer.Open(&sink);
//   ...
//   writer.Finish();
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CacheWriterBase.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& bytes);

    // The array's size becomes size; owned storage shrinks to exactly that.
    bool FinishWriting(uint64_t size) override;
    // Grows the array to cover the block (new bytes zero); an array that
    // cannot grow hands out null, null.
    void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(int32_t block) override;
    uint64_t GetBlockSize() const override { return kBlockSize; }
    core::string GetSourceName() const override { return core::string("MemoryStream"); }

    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Bytes;
    int32_t m_LockCount;
};

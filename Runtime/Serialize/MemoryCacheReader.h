// A CacheReaderBase over one byte array (not owned), in 256-byte blocks,
// named "MemoryStream" in messages. The array must not change while a
// reader uses it.
//
//   MemoryCacheReader source(bytes);
//   CachedReader reader;
//   reader.Open(&source, 0, bytes.size());
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 256 };

    explicit MemoryCacheReader(dynamic_array<uint8_t>& bytes);

    // Bytes past the array's end read as zeros.
    void ReadRange(void* destination, uint64_t position, uint64_t size) override;
    // A block that starts at or after the array's end is null, null.
    void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(int32_t block) override;
    uint64_t GetBlockSize() const override { return kBlockSize; }
    core::string GetSourceName() const override { return core::string("MemoryStream"); }
    uint64_t GetLength() const override { return m_Bytes.size(); }
    void* GetAddressOfMemory() override { return m_Bytes.data(); }

    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Bytes;
    int32_t m_LockCount;
};

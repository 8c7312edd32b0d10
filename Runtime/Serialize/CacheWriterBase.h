// A sink of bytes for CachedWriter, handed out in fixed-size blocks. The
// cursor holds one block at a time and tells the sink the total size once
// it is done (FinishWriting).
//
// Sinks: BlockMemoryCacheWriter (a growing list of 256-byte blocks) and
// MemoryCacheWriter (one growable byte array).
//
// Threading: a sink and the cursor on it are used by one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // The total number of bytes written; true on success.
    virtual bool FinishWriting(uint64_t size) = 0;
    // The bytes of one block as [*start, *end), marked in use. A sink that
    // cannot provide the block hands out an empty range.
    virtual void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void ReleaseBlock(int32_t block) = 0;
    virtual uint64_t GetBlockSize() const = 0;
    virtual core::string GetSourceName() const = 0;
    // The sink's bytes when they lie in one chunk; otherwise logs an error
    // and answers null.
    virtual void* GetAddressOfMemory();
};

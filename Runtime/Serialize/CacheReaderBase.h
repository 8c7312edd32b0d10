// A source of bytes for CachedReader, handed out in fixed-size blocks. The
// cursor asks for one block at a time (AcquireBlock / ReleaseBlock) and, in
// the middle of large reads, for whole runs of blocks at once (ReadRange).
//
// Sources: FileCacherRead (a file through the asynchronous read thread),
// MemoryCacherReadBlocks (an array of separate blocks), MemoryCacheReader
// (one byte array).
//
// Threading: a source and the cursor on it are used by one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes starting at stream position `position`, across blocks.
    virtual void ReadRange(void* destination, uint64_t position, uint64_t size) = 0;
    // The bytes of one block as [*start, *end), marked in use. A block that
    // lies outside the source is empty (*start == *end).
    virtual void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void ReleaseBlock(int32_t block) = 0;
    virtual uint64_t GetBlockSize() const = 0;
    // Names the source in messages.
    virtual core::string GetSourceName() const = 0;
    virtual uint64_t GetLength() const = 0;
    // The source's bytes when they lie in one chunk; otherwise logs an error
    // and answers null.
    virtual void* GetAddressOfMemory();
};

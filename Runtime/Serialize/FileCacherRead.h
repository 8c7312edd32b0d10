// A CacheReaderBase over a file, read through the asynchronous read manager
// (which must exist while the cacher lives). Two block buffers are kept; a
// block is read into one of them synchronously when first asked for, and
// with read-ahead on the block after it is queued into the other. Whole
// runs of blocks (ReadRange) are read straight into the caller's memory.
//
// The file's size is taken once, at construction. A failed block read is
// not reported: the buffer is handed out as it is (zeros when nothing was
// ever read into it); the read manager logs files it cannot open.
//
// Threading: one thread at a time; the read-ahead runs on the read thread
// and is waited for before its bytes are handed out. Up to two readers may
// hold blocks at once (one per buffer); a held block is never replaced.
//
//   FileCacherRead cacher(kMemFile, "Data/level0", 7168, false);
//   CachedReader reader;
//   reader.Open(&cacher, objectOffset, objectSize);
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"

class FileCacherRead : public CacheReaderBase
{
public:
    enum { kSlotCount = 2 };

    FileCacherRead(MemLabelIdentifier label, const core::string& path, uint64_t blockSize, bool readAhead);
    // Waits for the slots' reads, frees the buffers and closes the file in
    // the read manager's open-file cache.
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void ReadRange(void* destination, uint64_t position, uint64_t size) override;
    void AcquireBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(int32_t block) override;
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetSourceName() const override { return m_Path; }
    uint64_t GetLength() const override { return m_FileSize; }

private:
    struct CacheSlot
    {
        uint8_t* data;
        int32_t block;
        // Readers holding the block.
        int32_t inUse;
    };

    int FindOrReadBlock(int32_t block);
    // False when a synchronous read did not complete.
    bool ReadBlock(int32_t block, int slot, bool synchronous);

    MemLabelIdentifier m_MemLabel;
    uint64_t m_BlockSize;
    uint64_t m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    CacheSlot m_Slots[kSlotCount];
    AsyncReadCommand m_SlotCommands[kSlotCount];
    AsyncReadCommand m_RangeCommand;
};

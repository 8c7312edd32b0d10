// The bytes behind one or more memory files, shared by reference count.
// Two layouts derive from it: MultiBlocksMemoryFileData (growable, in
// fixed-size blocks) and SingleBlockMemoryFileData (one contiguous buffer,
// possibly not owned).
//
// Threading: every operation holds the data's own mutex, so two files over
// the same data may be used on two threads; LockData keeps the mutex held
// until UnlockData. The reference count is atomic.
// Limits: no layout grows past kMaxMemoryFileSize bytes; a write or a size
// beyond it (or one whose end does not fit 64 bits) is refused.
//
//   MemoryFileData* data = MIRUX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kMemoryFileBlockSize);
//   data->WriteData(0, 4, "abcd");
//   data->Release();                        // the last reference frees it
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

enum : uint64_t
{
    kMemoryFileBlockSize = 8192,
    // Keeps a sparse write at an absurd offset from asking for a block list
    // (or a buffer) that cannot exist.
    kMaxMemoryFileSize = uint64_t(1) << 36,
};

// Release of the last reference destroys the data under the label it was
// allocated with.
class MemoryFileData : public ThreadSharedObject<MemoryFileData>
{
public:
    // The object must have been allocated under label; it starts with one reference.
    explicit MemoryFileData(MemLabelIdentifier label) : ThreadSharedObject<MemoryFileData>(label) {}
    virtual ~MemoryFileData() {}

    // Points bytes at all the data as one contiguous run (null when empty) and keeps
    // the data locked until UnlockData(bytes); true.
    virtual bool LockData(void*& bytes) = 0;
    virtual void UnlockData(void* bytes) = 0;
    // Bytes copied; nothing at or past the end.
    virtual uint64_t ReadData(uint64_t offset, uint64_t size, void* destination) = 0;
    // Bytes written.
    virtual uint64_t WriteData(uint64_t offset, uint64_t size, const void* source) = 0;
    // False when the size is beyond kMaxMemoryFileSize (nothing changes).
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // Independent copy of the bytes, label File, with one reference.
    virtual MemoryFileData* Clone() = 0;

protected:
    // The end of a request, or false when it wraps or passes the size limit.
    static bool MemoryRequestEnd(uint64_t offset, uint64_t size, uint64_t& end)
    {
        if (offset > kMaxMemoryFileSize || size > kMaxMemoryFileSize - offset)
            return false;
        end = offset + size;
        return true;
    }
};

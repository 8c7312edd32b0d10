// Memory-file bytes in one contiguous buffer, owned or not. A buffer that is
// not owned (a caller's bytes wrapped as a file) never grows: writes are cut
// at its end, and resizing first copies it into owned memory. See
// MemoryFileData for threading and limits.
//
//   SingleBlockMemoryFileData* data = MIRUX_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(kMemTempAlloc, bytes, length, false);
#pragma once

#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With bytes and a length: the data is those bytes, owned (and later
    // reallocated and freed under label, which must be the label they were
    // allocated with) only when adopt is set. With a length alone: that much
    // owned capacity, size 0.
    SingleBlockMemoryFileData(MemLabelIdentifier label, void* bytes, uint64_t length, bool adopt);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void*& bytes) override;
    void UnlockData(void* bytes) override;
    uint64_t ReadData(uint64_t offset, uint64_t size, void* destination) override;
    // Memory not owned: cut at its capacity. Owned memory grows to
    // max(end, twice the capacity); a gap before the offset reads as zeros.
    uint64_t WriteData(uint64_t offset, uint64_t size, const void* source) override;
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    bool OwnsData() const { return m_Owned; }

private:
    // Owned storage of at least capacity bytes holding the current bytes.
    bool ReserveOwned(uint64_t capacity);

    MemLabelIdentifier m_BytesLabel;
    uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};

// The staging memory of asynchronous uploads: one block whose size is a
// power of two, handed out as a ring. A reservation is taken at the write
// offset when it fits before the end, else at the start when it fits below
// the oldest live reservation (the writer wraps and skips the tail), else it
// fails. Reservations may be given back in any order: the read offset moves
// past the oldest ones only once they are all back, so a reservation still in
// use is never handed out again. With nothing live both offsets return to 0.
//
// Threading: one thread reserves and releases (the thread that runs upload
// passes); another thread may fill reserved bytes meanwhile (the file
// reader), since the ring never touches their contents.
// Limits: 2^31 bytes at most; the bookkeeping grows with live reservations.
//
//   StagingRingBuffer ring(kMemGfxDevice);
//   ring.Allocate(4 * 1024 * 1024);
//   uint8_t* block = ring.Reserve(bytes);     // null when it does not fit
//   ... fill and use block ...
//   ring.Release(block);
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"

class StagingRingBuffer
{
public:
    enum : uint32_t { kMaxSize = 0x80000000u, kAlignment = 16 };

    explicit StagingRingBuffer(MemLabelIdentifier label);
    ~StagingRingBuffer();
    StagingRingBuffer(const StagingRingBuffer&) = delete;
    StagingRingBuffer& operator=(const StagingRingBuffer&) = delete;

    // Frees the current block and allocates one of `size` bytes (a power of
    // two, at most kMaxSize, 16-byte aligned). False, and no block, when the
    // size is not such a value or the memory manager refuses it.
    bool Allocate(uint32_t size);
    // Only while nothing is reserved.
    void Free();

    // Null when the bytes fit nowhere or there is no block. An empty
    // reservation still takes 4 bytes, so that every block is distinct.
    uint8_t* Reserve(uint32_t bytes);
    // A block Reserve returned; anything else is refused with an error.
    void Release(const uint8_t* block);

    uint32_t GetSize() const { return m_Size; }
    bool IsEmpty() const { return m_Live.size() == m_FirstLive; }
    uint32_t GetWriteOffset() const { return m_WriteOffset; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    bool IsWrapped() const { return m_Wrapped; }
    // Where the writer last wrapped from (the skipped tail begins there).
    uint32_t GetWrapPosition() const { return m_WrapPosition; }
    // How often the writer wrapped since the block was allocated.
    uint32_t GetWrapCount() const { return m_WrapCount; }

private:
    struct Reservation
    {
        uint32_t offset;
        uint32_t size;
        uint32_t released;
    };

    void Reset();

    uint8_t* m_Data;
    MemLabelIdentifier m_Label;
    uint32_t m_Size;
    uint32_t m_WriteOffset;
    uint32_t m_ReadOffset;
    bool m_Wrapped;
    uint32_t m_WrapPosition;
    uint32_t m_WrapCount;
    // Live reservations oldest first, from m_FirstLive on.
    dynamic_array<Reservation> m_Live;
    size_t m_FirstLive;
};

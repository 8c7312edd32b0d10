/*
 * Hands out blocks from one power-of-two allocation as a ring, keeping each reservation in m_Live
 * oldest first, with m_FirstLive marking the oldest one not yet released. Reserve takes room at
 * the write offset, or wraps to the start when the tail is too short. Release marks the entry,
 * moves the read offset to the oldest live start, and clears the wrap flag once that offset falls
 * below the previous one. When nothing is live, both offsets drop to 0 so the next reservation may
 * take the whole block.
 */
#include "Runtime/GfxDevice/StagingRingBuffer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Zero-byte requests are raised to this so each reservation has its own start offset, which is
// what Release matches on.
const uint32_t kMinReservation = 4;
// Spent bookkeeping entries are dropped from the front once this many pile up.
const size_t kCompactThreshold = 64;
}

StagingRingBuffer::StagingRingBuffer(MemLabelIdentifier label)
    : m_Data(nullptr)
    , m_Label(label)
    , m_Size(0)
    , m_WriteOffset(0)
    , m_ReadOffset(0)
    , m_Wrapped(false)
    , m_WrapPosition(0)
    , m_WrapCount(0)
    , m_Live(label)
    , m_FirstLive(0)
{
}

StagingRingBuffer::~StagingRingBuffer()
{
    MIRUX_FREE(m_Label, m_Data);
}

bool StagingRingBuffer::Allocate(uint32_t size)
{
    if (!IsEmpty())
    {
        ErrorString("Staging buffer resized while reservations are live");
        return false;
    }
    Free();
    // Free has already run, so a refused size leaves no block. size & (size - 1) clears the lowest
    // set bit: 48 & 47 = 32 is nonzero, so 48 is refused, while 64 & 63 = 0 passes.
    if (size == 0 || size > kMaxSize || (size & (size - 1)) != 0)
        return false;
    m_Data = static_cast<uint8_t*>(MIRUX_MALLOC_ALIGNED(m_Label, size, kAlignment));
    if (m_Data == nullptr)
        return false;
    m_Size = size;
    return true;
}

void StagingRingBuffer::Free()
{
    if (!IsEmpty())
    {
        ErrorString("Staging buffer freed while reservations are live");
        return;
    }
    MIRUX_FREE(m_Label, m_Data);
    m_Data = nullptr;
    m_Size = 0;
    // The wrap count is cleared only here; Reset keeps it, so it counts wraps across every time
    // the ring emptied.
    m_WrapCount = 0;
    Reset();
}

void StagingRingBuffer::Reset()
{
    m_WriteOffset = 0;
    m_ReadOffset = 0;
    m_Wrapped = false;
    m_WrapPosition = 0;
    m_Live.clear();
    m_FirstLive = 0;
}

uint8_t* StagingRingBuffer::Reserve(uint32_t bytes)
{
    if (m_Data == nullptr)
        return nullptr;
    // Held as 64 bits so m_WriteOffset + size is computed without overflowing the 32-bit offsets.
    const uint64_t size = bytes < kMinReservation ? kMinReservation : bytes;
    // With nothing live, everything starts over at 0 so the full block is free, whatever the
    // offsets were.
    if (IsEmpty())
        Reset();

    uint32_t offset;
    if (!m_Wrapped && m_WriteOffset + size <= m_Size)
    {
        offset = m_WriteOffset;
    }
    else if (!m_Wrapped && size <= m_ReadOffset)
    {
        // The tail from the write offset on is skipped until the reader
        // passes it.
        m_WrapPosition = m_WriteOffset;
        m_Wrapped = true;
        ++m_WrapCount;
        offset = 0;
    }
    else if (m_Wrapped && m_WriteOffset + size <= m_ReadOffset)
    {
        offset = m_WriteOffset;
    }
    else
    {
        return nullptr;
    }

    const Reservation reservation = { offset, uint32_t(size), 0 };
    m_Live.push_back(reservation);
    m_WriteOffset = offset + uint32_t(size);
    return m_Data + offset;
}

void StagingRingBuffer::Release(const uint8_t* block)
{
    if (m_Data == nullptr || block < m_Data || block >= m_Data + m_Size)
    {
        ErrorString("Staging buffer release of a block it did not reserve");
        return;
    }
    const uint32_t offset = uint32_t(block - m_Data);
    size_t index = m_FirstLive;
    // Released entries are skipped, so an earlier block at the same offset that is still kept in
    // the array is not matched again.
    while (index < m_Live.size() && (m_Live[index].offset != offset || m_Live[index].released != 0))
        ++index;
    if (index == m_Live.size())
    {
        ErrorString("Staging buffer release of a block it did not reserve");
        return;
    }
    m_Live[index].released = 1;

    // The read offset is the start of the oldest live reservation; passing
    // the last one before the wrap takes the reader to the start.
    while (m_FirstLive < m_Live.size() && m_Live[m_FirstLive].released != 0)
        ++m_FirstLive;
    if (IsEmpty())
    {
        Reset();
        return;
    }
    const uint32_t oldest = m_Live[m_FirstLive].offset;
    if (m_Wrapped && oldest < m_ReadOffset)
        m_Wrapped = false;
    m_ReadOffset = oldest;
    // Spent entries are erased only once there are at least 64 of them and they make up half the
    // array or more, which keeps the front erase rare.
    if (m_FirstLive >= kCompactThreshold && m_FirstLive * 2 >= m_Live.size())
    {
        m_Live.erase(m_Live.begin(), m_Live.begin() + m_FirstLive);
        m_FirstLive = 0;
    }
}

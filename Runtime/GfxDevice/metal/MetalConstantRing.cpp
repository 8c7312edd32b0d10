/*
 * Lays each draw's constant buffers out as one block in a chunk of the scratch buffer, with a
 * per-stage, per-slot table of offsets and sizes measured from the block start. Reserve grows the
 * block, CloseReservation moves it to a new chunk when it does not fit, and Advance or Duplicate
 * move past it. Save and Restore keep one block aside for a nested user.
 */
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Metal/Metal.h"

namespace
{
const uint32_t kNoSlot = 0xFFFFFFFFu;

uint32_t RoundUp(uint32_t value, uint32_t granule)
{
    // Rounds up to a multiple of the granule: 100 with 64 gives 128, and 0x50000 with 0x40000
    // gives 0x80000.
    return (value + granule - 1) / granule * granule;
}
}

MetalConstantRing::MetalConstantRing(MetalScratchBuffer& scratch)
    : m_Scratch(scratch), m_Slice(), m_Chunk(nullptr), m_ChunkSize(0), m_Position(0), m_BlockSize(0), m_ChunksTaken(0), m_Saved(false),
      m_SavedPointer(nullptr), m_SavedBlockSize(0)
{
    EmptyTable();
    std::memcpy(m_SavedOffsets, m_Offsets, sizeof(m_Offsets));
    std::memcpy(m_SavedSizes, m_Sizes, sizeof(m_Sizes));
}

MetalConstantRing::~MetalConstantRing()
{
    ReleaseMetalBufferSlice(m_Slice);
}

void MetalConstantRing::EmptyTable()
{
    for (int stage = 0; stage < kStageCount; ++stage)
        for (int slot = 0; slot < kSlotCount; ++slot)
        {
            m_Offsets[stage][slot] = kNoSlot;
            m_Sizes[stage][slot] = 0;
        }
}

void MetalConstantRing::TakeChunk(uint32_t atLeast)
{
    // The old slice is released before the new allocation, so anything still pointing into it must
    // be copied out first.
    ReleaseMetalBufferSlice(m_Slice);
    m_ChunkSize = RoundUp(std::max<uint32_t>(atLeast, 1), kChunkGranule);
    m_Chunk = static_cast<uint8_t*>(m_Scratch.Allocate(m_ChunkSize, &m_Slice, kBlockAlignment));
    // A failed allocation leaves a null chunk of size zero, so the next CloseReservation or
    // CopyForward tries again; the chunk count still goes up.
    if (m_Chunk == nullptr)
        m_ChunkSize = 0;
    m_Position = 0;
    ++m_ChunksTaken;
}

void MetalConstantRing::Open()
{
    TakeChunk(512);
    EmptyTable();
    m_BlockSize = 0;
    m_Saved = false;
}

bool MetalConstantRing::Reserve(int stage, uint32_t size, int slot)
{
    if (stage < 0 || stage >= kStageCount || slot < 0 || slot >= kSlotCount)
        return false;
    // Slots lie back to back in 64-byte steps: 64 bytes then 16 give offsets 0 and 64 and a block
    // of 128. A slot reserved twice keeps only its later entry.
    m_Offsets[stage][slot] = m_BlockSize;
    m_Sizes[stage][slot] = size;
    m_BlockSize = RoundUp(m_BlockSize + size, kBlockAlignment);
    return true;
}

void MetalConstantRing::CloseReservation()
{
    m_BlockSize = RoundUp(m_BlockSize, kBlockAlignment);
    // Offsets are relative to the block, so moving the block to position 0 of a new chunk keeps
    // the table valid.
    if (m_Chunk == nullptr || m_Position + m_BlockSize > m_ChunkSize)
        TakeChunk(m_BlockSize);
}

void MetalConstantRing::Advance()
{
    m_Position += m_BlockSize;
    EmptyTable();
    m_BlockSize = 0;
}

void MetalConstantRing::CopyForward(const uint8_t* source, uint32_t length)
{
    // The block size and table stay as they are, so after the copy Pointer and BufferOffset lead
    // to the copy.
    m_Position += m_BlockSize;
    if (m_Chunk == nullptr || m_Position + length > m_ChunkSize)
    {
        // The source may live in the chunk being let go.
        std::vector<uint8_t> copy(source, source + length);
        TakeChunk(length);
        if (m_Chunk != nullptr)
            std::memcpy(m_Chunk + m_Position, copy.data(), length);
        return;
    }
    std::memmove(m_Chunk + m_Position, source, length);
}

void MetalConstantRing::Duplicate()
{
    if (m_BlockSize == 0 || m_Chunk == nullptr)
        return;
    CopyForward(m_Chunk + m_Position, m_BlockSize);
}

void MetalConstantRing::Save()
{
    m_Saved = true;
    m_SavedPointer = m_Chunk != nullptr ? m_Chunk + m_Position : nullptr;
    m_SavedBlockSize = m_BlockSize;
    std::memcpy(m_SavedOffsets, m_Offsets, sizeof(m_Offsets));
    std::memcpy(m_SavedSizes, m_Sizes, sizeof(m_Sizes));
    // Whatever happens next starts behind the saved block, which stays intact.
    Advance();
}

void MetalConstantRing::Restore()
{
    if (!m_Saved)
        return;
    m_Saved = false;
    // The saved block is copied behind the nested user's block, and its size and table are put
    // back, so the restored slots point at the copy; with nothing saved this only skips the nested
    // block.
    if (m_SavedPointer != nullptr && m_SavedBlockSize > 0)
        CopyForward(m_SavedPointer, m_SavedBlockSize);
    else
        m_Position += m_BlockSize;
    m_BlockSize = m_SavedBlockSize;
    std::memcpy(m_Offsets, m_SavedOffsets, sizeof(m_Offsets));
    std::memcpy(m_Sizes, m_SavedSizes, sizeof(m_Sizes));
}

uint8_t* MetalConstantRing::Pointer(int stage, int slot) const
{
    if (m_Chunk == nullptr || stage < 0 || stage >= kStageCount || slot < 0 || slot >= kSlotCount || m_Offsets[stage][slot] == kNoSlot)
        return nullptr;
    return m_Chunk + m_Position + m_Offsets[stage][slot];
}

uint32_t MetalConstantRing::SlotSize(int stage, int slot) const
{
    if (stage < 0 || stage >= kStageCount || slot < 0 || slot >= kSlotCount || m_Offsets[stage][slot] == kNoSlot)
        return 0;
    return m_Sizes[stage][slot];
}

uint32_t MetalConstantRing::BufferOffset(int stage, int slot) const
{
    const uint32_t inBlock = stage >= 0 && stage < kStageCount && slot >= 0 && slot < kSlotCount && m_Offsets[stage][slot] != kNoSlot
        ? m_Offsets[stage][slot] : 0;
    // An unreserved or out-of-range slot gives the block's own start offset.
    return m_Slice.offset + m_Position + inBlock;
}

MetalConstantDestination MetalConstantRing::Destination(int stage) const
{
    MetalConstantDestination destination;
    if (m_Chunk == nullptr || stage < 0 || stage >= kStageCount)
        return destination;
    destination.block = m_Chunk + m_Position;
    destination.offsets = m_Offsets[stage];
    destination.sizes = m_Sizes[stage];
    return destination;
}

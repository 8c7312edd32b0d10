// The Metal device's constant data: one linear ring of chunks carved from
// the device's scratch buffer. Each draw's constant buffers occupy one block
// of the current chunk (64-byte aligned), and the block is copied forward
// after the draw, so the GPU keeps the values it was given while the next
// draw changes its own copy. One level of save and restore lets the drawn
// clear use the ring in the middle of a pass.
//
// Chunks are 256 KiB or a multiple of it; a block that does not fit the rest
// of a chunk starts a new chunk before anything is written, so no write
// lands beyond a chunk.
//
// Threading: the thread that executes the device.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class MTLBuffer;

class MetalConstantRing
{
public:
    enum { kStageCount = 6, kSlotCount = 31, kChunkGranule = 0x40000, kBlockAlignment = 64 };

    explicit MetalConstantRing(MetalScratchBuffer& scratch);
    ~MetalConstantRing();
    MetalConstantRing(const MetalConstantRing&) = delete;
    MetalConstantRing& operator=(const MetalConstantRing&) = delete;

    // A fresh chunk and an empty block (construction, every present).
    void Open();
    // Room for `size` bytes of the stage's buffer at the slot; false for a
    // stage or slot outside the table.
    bool Reserve(int stage, uint32_t size, int slot);
    // Makes the reserved block fit the current chunk (a new one if needed).
    void CloseReservation();
    // The next block starts behind the current one, empty.
    void Advance();
    // Copies the current block forward, so the next draw starts from the
    // same values in fresh memory.
    void Duplicate();
    void Save();
    void Restore();

    // Null for a slot that was not reserved in the current block.
    uint8_t* Pointer(int stage, int slot) const;
    uint32_t SlotSize(int stage, int slot) const;
    MTLBuffer* GetBuffer() const { return m_Slice.buffer; }
    // Offset of the slot's data inside GetBuffer().
    uint32_t BufferOffset(int stage, int slot) const;
    MetalConstantDestination Destination(int stage) const;

    uint32_t GetPosition() const { return m_Position; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetChunkCount() const { return m_ChunksTaken; }

private:
    void TakeChunk(uint32_t atLeast);
    void EmptyTable();
    void CopyForward(const uint8_t* source, uint32_t length);

    MetalScratchBuffer& m_Scratch;
    MetalBufferSlice m_Slice;
    uint8_t* m_Chunk;
    uint32_t m_ChunkSize;
    uint32_t m_Position;
    uint32_t m_BlockSize;
    uint32_t m_Offsets[kStageCount][kSlotCount];
    uint32_t m_Sizes[kStageCount][kSlotCount];
    uint32_t m_ChunksTaken;

    bool m_Saved;
    const uint8_t* m_SavedPointer;
    uint32_t m_SavedBlockSize;
    uint32_t m_SavedOffsets[kStageCount][kSlotCount];
    uint32_t m_SavedSizes[kStageCount][kSlotCount];
};

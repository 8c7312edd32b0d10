// A byte buffer that grows by at least a fixed step: writers that are about
// to place data past the capacity call Grow and keep the size themselves.
// The rendering command buffer stores its commands in one (256 bytes to
// start, 8192-byte steps).
//
// Threading: a plain value, no locking. The block is 64-byte aligned.
//
//   GrowableBuffer buffer(kMemGfxDevice, 256, 8192);
//   if (end > buffer.GetCapacity()) buffer.Grow(buffer.GetSize(), end);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class GrowableBuffer
{
public:
    GrowableBuffer(MemLabelIdentifier label, uint64_t initialCapacity, uint64_t growth);
    GrowableBuffer(const GrowableBuffer& other);
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer();

    // Room for the bytes [start, end): the capacity grows by the larger of
    // their length and the growth step.
    void Grow(uint64_t start, uint64_t end);

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint64_t GetSize() const { return m_Size; }
    void SetSize(uint64_t size) { m_Size = size; }
    uint64_t GetGrowth() const { return m_Growth; }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
    uint8_t* m_Data;
    uint64_t m_Capacity;
    uint64_t m_Size;
    uint64_t m_Growth;
};

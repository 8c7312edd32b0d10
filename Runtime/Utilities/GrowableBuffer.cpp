/*
 * Manages GrowableBuffer's storage: one 64-byte aligned block under the buffer's memory label,
 * allocated by the constructor, duplicated by the copy constructor, enlarged by Grow through
 * ReallocWithLabel and freed by the destructor. The size is only stored here; writers set it and
 * decide when to call Grow.
 */
#include "Runtime/Utilities/GrowableBuffer.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const size_t kGrowableBufferAlignment = 64;
}

GrowableBuffer::GrowableBuffer(MemLabelIdentifier label, uint64_t initialCapacity, uint64_t growth)
    : m_Label(label), m_Data(nullptr), m_Capacity(initialCapacity), m_Size(0), m_Growth(growth)
{
    // The block is exactly initialCapacity bytes; the size starts at 0.
    m_Data = static_cast<uint8_t*>(MallocWithLabel(size_t(initialCapacity), kGrowableBufferAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : m_Label(other.m_Label), m_Data(nullptr), m_Capacity(other.m_Capacity), m_Size(other.m_Size), m_Growth(other.m_Growth)
{
    m_Data = static_cast<uint8_t*>(MallocWithLabel(size_t(m_Capacity), kGrowableBufferAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    // Only the used m_Size bytes are copied; the rest of the new block is left as allocated.
    if (m_Size != 0)
        memcpy(m_Data, other.m_Data, size_t(m_Size));
}

GrowableBuffer::~GrowableBuffer()
{
    FreeWithLabel(m_Data, m_Label);
}

void GrowableBuffer::Grow(uint64_t start, uint64_t end)
{
    // end <= start counts as length 0, so the growth step is used.
    const uint64_t length = end > start ? end - start : 0;
    // Capacity grows on every call, even when it already covers end: from 256, Grow(256, 356)
    // gives 256 + 8192 = 8448, and Grow(256, 10256) gives 256 + 10000 = 10256.
    m_Capacity += length > m_Growth ? length : m_Growth;
    m_Data = static_cast<uint8_t*>(ReallocWithLabel(m_Data, size_t(m_Capacity), kGrowableBufferAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

/*
 * Stores a memory file's bytes as a list of fixed-size blocks, each allocated and zeroed only when
 * a write first reaches it, while a null entry reads as zeros. WriteData grows the list to cover
 * the write and fills blocks chunk by chunk, ReadData walks the same block and offset arithmetic,
 * and SetSize trims the list. LockData hands out the first block or a contiguous copy, and
 * UnlockData tells the two apart by comparing with the first block.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MultiBlocksMemoryFileData.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize)
    : MemoryFileData(label)
    , m_BlockLabel(label)
    , m_BlockSize(blockSize != 0 ? blockSize : uint64_t(kMemoryFileBlockSize))
    , m_Blocks(label)
    , m_Size(0)
{
    // Reserving 64 entries lets a file reach 64 blocks before the list reallocates.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        MIRUX_FREE(m_BlockLabel, block);
}

uint8_t* MultiBlocksMemoryFileData::AllocateZeroedBlock()
{
    // Unwritten parts of a block must read as zeros, like blocks never written.
    uint8_t* block = static_cast<uint8_t*>(MIRUX_MALLOC_ALIGNED(m_BlockLabel, size_t(m_BlockSize), 16));
    // A null block is returned as is; WriteData stops writing on it and Clone leaves that entry
    // unallocated.
    if (block != nullptr)
        memset(block, 0, size_t(m_BlockSize));
    return block;
}

bool MultiBlocksMemoryFileData::ResizeBlockList(size_t count)
{
    // Blocks past count are freed before the list shrinks so none leak; growing fills the new
    // entries with null, meaning unwritten.
    for (size_t i = count; i < m_Blocks.size(); i++)
        MIRUX_FREE(m_BlockLabel, m_Blocks[i]);
    if (count < m_Blocks.size())
    {
        m_Blocks.resize_uninitialized(count);
        return true;
    }
    m_Blocks.resize_initialized(count, nullptr);
    // Comparing the size reports a growth the array could not make.
    return m_Blocks.size() == count;
}

bool MultiBlocksMemoryFileData::LockData(void*& bytes)
{
    // The mutex stays held after return until UnlockData, so each LockData must be paired with one
    // UnlockData given the same pointer.
    m_Mutex.Lock();
    bytes = nullptr;
    if (m_Size == 0)
        return true;
    // A file that fits in one written block is handed out in place, with no copy.
    if (m_Size <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0] != nullptr)
    {
        bytes = m_Blocks[0];
        return true;
    }
    // More than one block, or a first block never written: one contiguous copy.
    void* copy = MIRUX_MALLOC_ALIGNED(m_BlockLabel, size_t(m_Size), 16);
    ReadData(0, m_Size, copy);
    bytes = copy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* bytes)
{
    // Any pointer other than the first block came from the copy made in LockData, so only that is
    // freed.
    if (bytes != nullptr && (m_Blocks.empty() || bytes != m_Blocks[0]))
        MIRUX_FREE(m_BlockLabel, bytes);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::ReadData(uint64_t offset, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (offset >= m_Size)
        return 0;
    const uint64_t count = size < m_Size - offset ? size : m_Size - offset;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count)
    {
        const uint64_t position = offset + done;
        const uint64_t index = position / m_BlockSize;
        const uint64_t within = position % m_BlockSize;
        const uint64_t remaining = count - done;
        // With blocks of 4096, reading 200 bytes at 4000 copies 96 bytes from the end of block 0,
        // then 104 from the start of block 1.
        const uint64_t chunk = m_BlockSize - within < remaining ? m_BlockSize - within : remaining;
        const uint8_t* block = index < m_Blocks.size() ? m_Blocks[size_t(index)] : nullptr;
        if (block != nullptr)
            memcpy(out + done, block + within, size_t(chunk));
        else
            memset(out + done, 0, size_t(chunk));
        done += chunk;
    }
    return count;
}

uint64_t MultiBlocksMemoryFileData::WriteData(uint64_t offset, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t end = 0;
    if (!MemoryRequestEnd(offset, size, end))
        return 0;
    // The list must reach the block holding end; for example, end 9000 with blocks of 4096 needs
    // 9000 / 4096 + 1 = 3 entries.
    const size_t wanted = size_t(end / m_BlockSize + 1);
    if (wanted > m_Blocks.size() && !ResizeBlockList(wanted))
        return 0;

    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t position = offset + done;
        const size_t index = size_t(position / m_BlockSize);
        const uint64_t within = position % m_BlockSize;
        const uint64_t remaining = size - done;
        const uint64_t chunk = m_BlockSize - within < remaining ? m_BlockSize - within : remaining;
        // Blocks are allocated only here, when a write first lands in them.
        if (m_Blocks[index] == nullptr)
        {
            m_Blocks[index] = AllocateZeroedBlock();
            if (m_Blocks[index] == nullptr)
                break;
        }
        memcpy(m_Blocks[index] + within, in + done, size_t(chunk));
        done += chunk;
    }
    // After a failed allocation the size grows only over the bytes written, and that count is
    // returned.
    if (offset + done > m_Size)
        m_Size = offset + done;
    return done;
}

bool MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > kMaxMemoryFileSize)
        return false;
    if (!ResizeBlockList(size_t(size / m_BlockSize + 1)))
        return false;
    // Shrinking from 10000 to 5000 with blocks of 4096 keeps 2 entries and clears block 1 from
    // byte 904 on.
    if (size < m_Size)
    {
        uint8_t* last = m_Blocks[size_t(size / m_BlockSize)];
        const uint64_t within = size % m_BlockSize;
        if (last != nullptr)
            memset(last + within, 0, size_t(m_BlockSize - within));
    }
    m_Size = size;
    return true;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // The copy is made under kMemFile, not this object's label, and copies whole blocks, including
    // bytes past the size.
    MultiBlocksMemoryFileData* copy = MIRUX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, m_BlockSize);
    copy->ResizeBlockList(m_Blocks.size());
    for (size_t i = 0; i < m_Blocks.size(); i++)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = copy->AllocateZeroedBlock();
        if (copy->m_Blocks[i] != nullptr)
            memcpy(copy->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
    }
    copy->m_Size = m_Size;
    return copy;
}

size_t MultiBlocksMemoryFileData::GetBlockListSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Blocks.size();
}

size_t MultiBlocksMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (const uint8_t* block : m_Blocks)
        count += block != nullptr ? 1 : 0;
    return count;
}

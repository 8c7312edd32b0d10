/*
 * Serves blocks of one file from two block buffers, each paired with its own async read command.
 * AcquireBlock finds the block in a slot or reads it synchronously into a free one, and waits for
 * any read still in flight there. It then counts one more holder and may queue a read-ahead of the
 * next block into the other slot; ReleaseBlock removes one holder. ReadRange reads straight into
 * the caller's memory through a third command. Blocks past the end of the file come back as empty
 * ranges.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

FileCacherRead::FileCacherRead(MemLabelIdentifier label, const core::string& path, uint64_t blockSize, bool readAhead)
    : m_MemLabel(label)
    , m_BlockSize(blockSize)
    , m_FileSize(0)
    , m_Path(kMemString)
    , m_ReadAhead(readAhead)
    , m_SlotCommands{AsyncReadCommand(label), AsyncReadCommand(label)}
    , m_RangeCommand(label)
{
    m_Path = PathToAbsolutePath(path);
    m_FileSize = GetFileLength(m_Path);
    for (CacheSlot& slot : m_Slots)
    {
        slot.data = nullptr;
        if (m_BlockSize != 0)
            slot.data = static_cast<uint8_t*>(MIRUX_MALLOC_ALIGNED(m_MemLabel, size_t(m_BlockSize), 16));
        // A failed read hands the buffer out unchanged: zeros, never old memory.
        if (slot.data != nullptr)
            memset(slot.data, 0, size_t(m_BlockSize));
        // Block -1 marks a slot into which nothing has been read.
        slot.block = -1;
        slot.inUse = 0;
    }
    for (AsyncReadCommand& command : m_SlotCommands)
        command.size = 0;
}

FileCacherRead::~FileCacherRead()
{
    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    for (int i = 0; i < kSlotCount; i++)
    {
        // A queued read-ahead may still be writing into the buffer, so it is waited for before the
        // buffer is freed.
        if (manager != nullptr)
            manager->WaitForCompletion(m_SlotCommands[i]);
        if (m_Slots[i].data != nullptr)
            MIRUX_FREE(m_MemLabel, m_Slots[i].data);
    }
    if (manager != nullptr)
        manager->CloseCachedFile(m_Path);
}

void FileCacherRead::ReadRange(void* destination, uint64_t position, uint64_t size)
{
    // The position is checked first, so the subtraction cannot wrap.
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    if (manager == nullptr)
    {
        ErrorString("FileCacherRead needs the async read manager");
        memset(destination, 0, size_t(size));
        return;
    }
    m_RangeCommand.path = m_Path;
    m_RangeCommand.buffer = destination;
    m_RangeCommand.size = size;
    m_RangeCommand.offset = position;
    // A command of its own leaves reads in flight in the slots alone.
    manager->ReadNow(m_RangeCommand);
}

void FileCacherRead::AcquireBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    *start = nullptr;
    *end = nullptr;
    if (block < 0)
        return;
    const int slot = FindOrReadBlock(block);
    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    if (manager != nullptr)
        manager->WaitForCompletion(m_SlotCommands[slot]);
    // The range spans only the bytes read. With a 1000-byte file and 256-byte blocks, block 3
    // gives 232 bytes and block 4 none.
    m_Slots[slot].inUse++;
    *start = m_Slots[slot].data;
    *end = *start + (m_Slots[slot].data != nullptr ? m_SlotCommands[slot].size : 0);

    const int other = 1 - slot;
    // The other slot is left alone while someone holds it: a queued read
    // would write into bytes being read.
    if (m_ReadAhead && block < std::numeric_limits<int32_t>::max() && m_SlotCommands[other].status != AsyncReadCommand::kStatusQueued
        && m_Slots[other].block != block + 1 && m_Slots[other].inUse == 0)
        ReadBlock(block + 1, other, false);
}

void FileCacherRead::ReleaseBlock(int32_t block)
{
    for (CacheSlot& slot : m_Slots)
    {
        // Each call removes one holder; a block no slot holds is ignored.
        if (slot.block == block && slot.inUse > 0)
        {
            slot.inUse--;
            return;
        }
    }
}

int FileCacherRead::FindOrReadBlock(int32_t block)
{
    for (int i = 0; i < kSlotCount; i++)
    {
        // A hit is returned even while its read-ahead is still queued; AcquireBlock waits for it.
        if (m_Slots[i].block == block)
            return i;
    }
    // A slot another reader holds keeps its block: a second reader may be
    // open on the file while the first is (an object read while another is).
    int slot = -1;
    // First choice: a slot no one holds and with no queued read, searching from the last slot
    // down.
    for (int i = kSlotCount - 1; i >= 0 && slot < 0; i--)
    {
        if (m_Slots[i].inUse == 0 && m_SlotCommands[i].status != AsyncReadCommand::kStatusQueued)
            slot = i;
    }
    // Next choice: a free slot whose read-ahead is still queued, which is waited for below.
    for (int i = kSlotCount - 1; i >= 0 && slot < 0; i--)
    {
        if (m_Slots[i].inUse == 0)
            slot = i;
    }
    if (slot < 0)
    {
        ErrorString("FileCacherRead: more readers hold blocks of the file than it has block buffers");
        slot = 0;
    }
    if (AsyncReadManager* manager = GetAsyncReadManagerPtr())
        manager->WaitForCompletion(m_SlotCommands[slot]);
    ReadBlock(block, slot, true);
    return slot;
}

bool FileCacherRead::ReadBlock(int32_t block, int slot, bool synchronous)
{
    AsyncReadCommand& command = m_SlotCommands[slot];
    // Recorded before the checks, so a block past the end still occupies the slot, with size 0.
    m_Slots[slot].block = block;
    // Divided first so that block × block size cannot wrap.
    if (m_BlockSize == 0 || m_Slots[slot].data == nullptr || uint64_t(block) > m_FileSize / m_BlockSize || uint64_t(block) * m_BlockSize >= m_FileSize)
    {
        command.size = 0;
        return true;
    }
    const uint64_t offset = uint64_t(block) * m_BlockSize;
    command.path = m_Path;
    command.buffer = m_Slots[slot].data;
    // The last block is shorter: offset 768 in a 1000-byte file reads 232 bytes.
    command.size = std::min(m_BlockSize, m_FileSize - offset);
    command.offset = offset;

    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    if (manager == nullptr)
    {
        ErrorString("FileCacherRead needs the async read manager");
        command.status = AsyncReadCommand::kStatusFailed;
        return false;
    }
    if (!synchronous)
    {
        // A read-ahead is queued and left; AcquireBlock or FindOrReadBlock waits for it before the
        // buffer is used.
        manager->Request(command);
        return true;
    }
    manager->ReadNow(command);
    return command.status == AsyncReadCommand::kStatusDone;
}

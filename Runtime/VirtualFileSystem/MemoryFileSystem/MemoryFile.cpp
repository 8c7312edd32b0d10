/*
 * Gives one open file a read/write position over MemoryFileData that it shares with others by
 * reference count. Reads and writes go straight to the data, then move m_Position to just past the
 * bytes actually transferred. Seek only moves the position, and only to a point within zero and
 * the current size. Each call checks the permission fixed at construction. The file holds one
 * reference on its data from construction until Close or destruction.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/VirtualFileSystem/IFileAdapter.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MultiBlocksMemoryFileData.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/SingleBlockMemoryFileData.h"

MemoryFile::MemoryFile(MemLabelIdentifier label, MemoryFileData* data, FilePermission mode)
    : m_Data(data)
    , m_Mode(mode)
    , m_Label(label)
    , m_Position(0)
{
    // A data object passed in keeps the caller's reference, so the file adds its own. A data
    // object made here starts with one reference, and that reference becomes the file's.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = MIRUX_NEW(MultiBlocksMemoryFileData, m_Label)(m_Label, kMemoryFileBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        // Clearing the pointer makes a second Close, or the destructor after Close, do nothing. It
        // also makes every later read, write or resize return false.
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    if (m_Data == nullptr || (m_Mode != kFilePermissionRead && m_Mode != kFilePermissionReadWrite))
        return false;
    bytesRead = 0;
    if (offset >= m_Data->GetSize())
        return true;
    bytesRead = m_Data->ReadData(offset, size, buffer);
    // Example: on a 12-byte file, offset 10 with size 8 copies 2 bytes and leaves the position at
    // 12.
    m_Position = offset + bytesRead;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryFile::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    // Append is not forced to the end here; writes land at the given offset, so appending depends
    // on the position set when the file was opened.
    if (m_Data == nullptr || m_Mode == kFilePermissionRead)
        return false;
    bytesWritten = m_Data->WriteData(offset, size, data);
    // The position follows the count the data reports. That count can be smaller than size when
    // the data refuses the request.
    m_Position = offset + bytesWritten;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteAt(m_Position, size, data, bytesWritten);
}

bool MemoryFile::Seek(int64_t offset, FileOrigin origin)
{
    const uint64_t size = Size();
    // Magnitude of the offset without overflowing at INT64_MIN.
    const uint64_t magnitude = offset < 0 ? uint64_t(-(offset + 1)) + 1 : uint64_t(offset);
    uint64_t base = 0;
    bool backwards = offset < 0;
    // From the end the direction flips. With size 100, offset 10 gives target 90, and offset -10
    // gives 110, which the size check below refuses.
    if (origin == kFileOriginEnd)
    {
        base = size;
        backwards = !backwards;
    }
    else if (origin == kFileOriginCurrent)
        base = m_Position;

    uint64_t target;
    if (backwards)
    {
        // Comparing against base before subtracting or adding keeps the unsigned arithmetic from
        // wrapping.
        if (magnitude > base)
            return false;
        target = base - magnitude;
    }
    else
    {
        if (magnitude > UINT64_MAX - base)
            return false;
        target = base + magnitude;
    }
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFilePermissionRead)
        return false;
    return m_Data->SetSize(length);
}

uint64_t MemoryFile::Size()
{
    return m_Data != nullptr ? m_Data->GetSize() : 0;
}

FileEntryData CreateMemoryFileEntry(MemLabelIdentifier label, FilePermission mode, void* buffer, uint64_t size, bool adopt)
{
    SingleBlockMemoryFileData* data = MIRUX_NEW(SingleBlockMemoryFileData, label)(label, buffer, size, adopt);
    MemoryFile* file = MIRUX_NEW(MemoryFile, label)(label, data, mode);
    // The file took its own reference in its constructor, so dropping the creation reference
    // leaves the file as the data's only owner.
    data->Release();
    return CreateFileEntryForFile(label, file, true);
}

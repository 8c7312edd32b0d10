/*
 * Wraps a single IFile as the accessor handler of a path-less entry, forwarding every I/O call to
 * it and failing, or giving 0, when the file pointer is null. The adapter lives for one open-close
 * cycle. CreateFileEntryForFile allocates it, Open stores the file as the entry's handle, and
 * Close releases the file when owned and then deletes the adapter itself.
 */
#include "Runtime/VirtualFileSystem/IFileAdapter.h"

#include "Runtime/Allocator/MemoryManager.h"

IFileAdapter::IFileAdapter(MemLabelIdentifier label, IFile* file, bool ownsFile)
    : m_File(file), m_Label(label), m_OwnsFile(ownsFile)
{
}

bool IFileAdapter::Open(FileEntryData& entry, FilePermission, uint32_t)
{
    // Mode and flags are ignored: the file is already open, so Open cannot fail.
    entry.SetFileHandle(m_File);
    return true;
}

bool IFileAdapter::ReadAt(FileEntryData&, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return m_File != nullptr && m_File->ReadAt(offset, size, buffer, bytesRead);
}

bool IFileAdapter::Read(FileEntryData&, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return m_File != nullptr && m_File->Read(size, buffer, bytesRead);
}

bool IFileAdapter::WriteAt(FileEntryData&, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return m_File != nullptr && m_File->WriteAt(offset, size, data, bytesWritten);
}

bool IFileAdapter::Write(FileEntryData&, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return m_File != nullptr && m_File->Write(size, data, bytesWritten);
}

bool IFileAdapter::Close(FileEntryData& entry)
{
    bool result = true;
    // A file that is not owned stays open for the caller; only an owned one is closed and freed
    // under the adapter's label.
    if (m_OwnsFile && m_File != nullptr)
    {
        result = m_File->Close();
        MIRUX_DELETE(m_File, m_Label);
    }
    // The entry is cleared before the adapter deletes itself, so the entry no longer points at it.
    // Nothing may touch this adapter after the delete below.
    entry.SetFileHandle(nullptr);
    entry.SetAccessorHandler(nullptr);
    IFileAdapter* self = this;
    MIRUX_DELETE(self, m_Label);
    return result;
}

bool IFileAdapter::Seek(FileEntryData&, int64_t offset, FileOrigin origin)
{
    return m_File != nullptr && m_File->Seek(offset, origin);
}

uint64_t IFileAdapter::Tell(FileEntryData&)
{
    return m_File != nullptr ? m_File->Tell() : 0;
}

bool IFileAdapter::SetLength(FileEntryData&, uint64_t length)
{
    return m_File != nullptr && m_File->SetLength(length);
}

uint64_t IFileAdapter::Size(FileEntryData&)
{
    return m_File != nullptr ? m_File->Size() : 0;
}

FileEntryData CreateFileEntryForFile(MemLabelIdentifier label, IFile* file, bool ownsFile)
{
    FileEntryData entry;
    entry.SetAccessorHandler(MIRUX_NEW(IFileAdapter, label)(label, file, ownsFile));
    return entry;
}

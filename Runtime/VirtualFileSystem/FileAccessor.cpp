/*
 * Keeps its own copy of an entry and forwards every operation to that entry's accessor handler,
 * which keeps its open-file state in the copy. m_Open records whether a handler Close is still
 * owed. Open sets it, Close clears it, and the destructor acts on it. AdoptOpenEntry lets an
 * already open file move in from another entry.
 */
#include "Runtime/VirtualFileSystem/FileAccessor.h"

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

FileAccessor::FileAccessor() : m_Open(false)
{
}

FileAccessor::~FileAccessor()
{
    // Calls the handler directly; the member entry's destructor then detaches the entry after this
    // body.
    if (m_Open && m_Entry.GetAccessorHandler() != nullptr)
        m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FileEntryData& entry, FilePermission mode, uint32_t flags)
{
    // Re-opening must not lose the file still open here.
    Close();
    m_Entry.Assign(entry);
    m_Entry.SetFileHandle(nullptr);
    // Set before the handler opens, so a failed open is still closed once through the handler
    // later.
    m_Open = true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Open(m_Entry, mode, flags);
}

bool FileAccessor::OpenPath(const char* path, FilePermission mode, uint32_t flags)
{
    const FileEntryData entry(path);
    return Open(entry, mode, flags);
}

void FileAccessor::AdoptOpenEntry(FileEntryData& entry)
{
    Close();
    m_Entry.Assign(entry);
    m_Entry.SetAccessorHandler(entry.GetAccessorHandler());
    // Assign leaves the handle clear, so the open handle is moved across here and cleared in the
    // source. Only this accessor then closes it.
    m_Entry.SetFileHandle(entry.GetFileHandle());
    entry.SetFileHandle(nullptr);
    m_Open = true;
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    // Zeroed first, so callers see 0 bytes when there is no handler. Every other transfer method
    // does the same.
    bytesRead = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->ReadAt(m_Entry, offset, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Write(m_Entry, size, data, bytesWritten);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->WriteAt(m_Entry, offset, size, data, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Tell()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    // Without a handler the position and, below, the size answer 0.
    return handler != nullptr ? handler->Tell(m_Entry) : 0;
}

uint64_t FileAccessor::Size()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr ? handler->Size(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    if (!m_Open)
        return true;
    // Cleared before the handler call, so a second Close answers true without calling the handler
    // again, even after a failed close.
    m_Open = false;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Close(m_Entry);
}

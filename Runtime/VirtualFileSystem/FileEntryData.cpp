/*
 * Holds a path in a fixed buffer together with the handler chosen for it, and keeps each entry's
 * registration with that handler balanced. Each copy, and each path that finds a handler, calls
 * AttachEntry. The destructor, Assign and SetPath call DetachEntry before the fields change. The
 * forwarding operations only check for a handler and pass the entry itself, so the handler reads
 * and updates the entry's handle and error in place.
 */
#include "Runtime/VirtualFileSystem/FileEntryData.h"

#include <cerrno>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

FileSystemError FileSystemErrorFromErrno(int error)
{
    switch (error)
    {
        case 0:
            return kFileSystemErrorNone;
        case EPERM:
        case EACCES:
            return kFileSystemErrorAccessDenied;
        case ENOENT:
            return kFileSystemErrorNotFound;
        case EXDEV:
            return kFileSystemErrorCrossDevice;
        default:
            return kFileSystemErrorFailed;
    }
}

FileEntryData::FileEntryData()
{
    Reset();
}

FileEntryData::FileEntryData(const char* path)
{
    Reset();
    SetPath(path);
}

FileEntryData::FileEntryData(const FileEntryData& other)
{
    Reset();
    CopyFields(other);
    Attach();
}

FileEntryData::~FileEntryData()
{
    Detach();
}

void FileEntryData::Assign(const FileEntryData& other)
{
    // Without this check the entry would detach itself and then copy onto its own fields.
    if (this == &other)
        return;
    Detach();
    CopyFields(other);
    Attach();
}

void FileEntryData::CopyFields(const FileEntryData& other)
{
    // Copies the whole buffer, trailing bytes included. The handle and error are not copied, so a
    // copy never holds the source's open file.
    memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    m_Error = kFileSystemErrorNone;
    m_FileHandle = nullptr;
    m_Reserved = 0;
}

void FileEntryData::Detach()
{
    if (m_Handler != nullptr)
        m_Handler->DetachEntry(*this);
}

void FileEntryData::Attach()
{
    if (m_Handler != nullptr)
        m_Handler->AttachEntry(*this);
}

void FileEntryData::SetPath(const char* path)
{
    // Detaches while the old path is still stored, which matches the earlier attach.
    Detach();
    if (path == nullptr)
        path = "";
    const size_t length = strlen(path);
    if (length > kMaxPathLength)
    {
        // A shortened path could name another file: this entry names none.
        Reset();
        m_Error = kFileSystemErrorFailed;
        const core::string message = FormatString("File path is too long (%zu characters; at most %d): ", length, int(kMaxPathLength)) + core::string(path, 64);
        ErrorString((message + "...").c_str());
        return;
    }
    // The path may be this entry's own.
    memmove(m_Path, path, length + 1);
    ConvertBackslashesToSlashes(m_Path);
    m_Error = kFileSystemErrorNone;
    FileSystem* fileSystem = GetFileSystem();
    // Looked up after the slash conversion, so the file system sees forward slashes. The serving
    // handler also does the I/O.
    m_Handler = fileSystem != nullptr ? fileSystem->FindHandler(m_Path) : nullptr;
    m_AccessorHandler = m_Handler;
    Attach();
}

void FileEntryData::Reset()
{
    memset(m_Path, 0, sizeof(m_Path));
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_Reserved = 0;
    m_FileHandle = nullptr;
    m_Error = kFileSystemErrorNone;
}

bool FileEntryData::Exists()
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}

bool FileEntryData::IsDirectory()
{
    return m_Handler != nullptr && m_Handler->IsDirectory(*this);
}

bool FileEntryData::DirectoryExists()
{
    // Exists is only asked once the handler reports a directory.
    return m_Handler != nullptr && m_Handler->IsDirectory(*this) && m_Handler->Exists(*this);
}

bool FileEntryData::CreateDirectory()
{
    return m_Handler != nullptr && m_Handler->CreateDirectory(*this);
}

bool FileEntryData::CreateFile()
{
    return m_Handler != nullptr && m_Handler->CreateFile(*this);
}

bool FileEntryData::Delete(bool recursive)
{
    return m_Handler != nullptr && m_Handler->Delete(*this, recursive);
}

bool FileEntryData::IsLocked()
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}

bool FileEntryData::SetFileFlags(uint32_t mask, uint32_t value)
{
    return m_Handler != nullptr && m_Handler->SetFileFlags(*this, mask, value);
}

uint64_t FileEntryData::Size()
{
    // Uses the accessor handler, so an entry that has only an accessor handler still reports a
    // size. CreateFileEntryForFile makes such entries.
    return m_AccessorHandler != nullptr ? m_AccessorHandler->Size(*this) : 0;
}

bool FileEntryData::Lock(FileLockMode mode, FileAccessor* accessor)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, mode))
        return false;
    // A lock that leaves no open handle on the entry still answers true, and nothing is handed to
    // the accessor.
    if (accessor != nullptr && m_FileHandle != nullptr)
        accessor->AdoptOpenEntry(*this);
    return true;
}

/*
 * Wraps a FileAccessor with ownership the engine can hold: Open allocates a private copy of the
 * entry and a fresh accessor, retrying the open when asked, and Close tears both down again. Reads
 * and writes go through the accessor and keep m_Position in step with the bytes moved. IsValid
 * guards every call on both allocations existing.
 */
#include "Runtime/VirtualFileSystem/File.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const core::string& path, FilePermission permission, uint32_t behaviourFlags)
{
    const FileEntryData entry(PathToAbsolutePath(path).c_str());
    return Open(entry, permission, behaviourFlags);
}

bool File::Open(const FileEntryData& entry, FilePermission permission, uint32_t behaviourFlags)
{
    // Frees any earlier entry and accessor so that reopening never leaks them.
    Close();
    m_Position = 0;
    m_Entry = MIRUX_NEW(FileEntryData, kMemResource)(entry);
    m_Accessor = MIRUX_NEW(FileAccessor, kMemResource)();

    // With kRetryOpen there are 5 tries and a sleep only between tries, so the call waits at most
    // 4 × 0.2 s = 0.8 s before it gives up.
    const int attempts = (behaviourFlags & kRetryOpen) != 0 ? int(kOpenAttempts) : 1;
    for (int attempt = 1; attempt <= attempts; attempt++)
    {
        if (m_Accessor->Open(*m_Entry, permission))
            return true;
        if (attempt < attempts)
            Thread::Sleep(kRetryDelaySeconds);
    }
    // Deletes both allocations, so IsValid answers false after a failed open.
    Close();
    return false;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsValid())
        return 0;
    uint64_t read = 0;
    // The handler's success flag is ignored, and the accessor zeroes read, so a failed read leaves
    // the position at position itself. Example: Read(100, buf, 50) returning 20 bytes leaves the
    // position at 120.
    m_Accessor->ReadAt(position, size, buffer, read);
    m_Position = position + read;
    return read;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!IsValid())
        return 0;
    uint64_t read = 0;
    m_Accessor->Read(size, buffer, read);
    m_Position += read;
    return read;
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!IsValid())
        return false;
    uint64_t written = 0;
    const bool success = m_Accessor->Write(size, buffer, written);
    // A partial write still advances the position by the bytes written: 6 of 10 bytes answers
    // false and moves the position by 6.
    m_Position += written;
    return success && written == size;
}

uint64_t File::GetFileLength()
{
    // Asks the accessor handler of this object's own entry copy, not the accessor's copy; the
    // answer is 0 once closed.
    return m_Entry != nullptr ? m_Entry->Size() : 0;
}

bool File::Close()
{
    bool result = true;
    if (m_Accessor != nullptr)
    {
        // An accessor whose open never produced a file has nothing to close.
        const bool holdsFile = m_Accessor->GetEntry().GetFileHandle() != nullptr;
        if (!m_Accessor->Close() && holdsFile)
        {
            const core::string message = core::string("Closing file ") + (m_Entry != nullptr ? m_Entry->GetPath() : "");
            ErrorString(message.c_str());
            result = false;
        }
    }
    // Both are freed even when the close failed, so the object always ends closed.
    MIRUX_DELETE(m_Entry, kMemResource);
    MIRUX_DELETE(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    return result;
}

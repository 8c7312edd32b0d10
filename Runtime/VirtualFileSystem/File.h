// One open file owned by engine code: its entry, its accessor and a byte
// position that reads and writes through the object advance. The entry and
// the accessor are allocated under the label Resource; the file is valid
// while both exist.
//
// Threading: a File belongs to one thread at a time.
//
//   File file;
//   if (file.Open("level0", kFilePermissionRead, File::kRetryOpen))
//   {
//       const uint64_t read = file.Read(buffer, sizeof(buffer));
//       file.Close();
//   }
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/VirtualFileSystem/FileEntryData.h"

class FileAccessor;

class File
{
public:
    enum BehaviourFlags : uint32_t
    {
        // Up to kOpenAttempts tries, kRetryDelaySeconds apart.
        kRetryOpen = 2,
    };
    enum { kOpenAttempts = 5 };
    static constexpr double kRetryDelaySeconds = 0.2;

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The path is made absolute first.
    bool Open(const core::string& path, FilePermission permission, uint32_t behaviourFlags = 0);
    // Closes what the object holds, then opens a copy of entry. A failed
    // open leaves the object closed.
    bool Open(const FileEntryData& entry, FilePermission permission, uint32_t behaviourFlags = 0);

    // At position; the position becomes position + the bytes read. Returns the bytes read.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    // At the current position, which advances by the bytes read.
    uint64_t Read(void* buffer, uint64_t size);
    // True when the write succeeded and wrote every byte.
    bool Write(const void* buffer, uint64_t size);

    uint64_t GetFileLength();
    uint64_t GetPosition() const { return m_Position; }
    bool IsValid() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    // A failed close of an open file logs "Closing file <path>" and answers false.
    bool Close();

private:
    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};

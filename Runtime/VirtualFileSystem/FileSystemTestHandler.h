// A handler for tests: serves the paths that begin with its prefix from
// in-memory maps, counts the calls tests care about and fails on request.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

class FileSystemTestHandler : public FileSystemHandler
{
public:
    // An open file's state: a pointer to the file's string inside files, which stays valid while
    // that map element exists, and the read/write offset into it.
    struct OpenFile
    {
        std::string* bytes;
        uint64_t position;
    };

    // CanHandlePath compares paths against prefix; name is what Name returns.
    explicit FileSystemTestHandler(const char* prefix, const char* name = "Test") : m_Prefix(prefix), m_Name(name) {}
    ~FileSystemTestHandler() override
    {
        // Lets a test observe that the handler was destroyed.
        if (destroyedFlag != nullptr)
            *destroyedFlag = true;
    }

    // Contents and knobs, open to the tests.
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::vector<std::string> createdDirectories;
    // How many upcoming Open calls fail with kFileSystemErrorFailed before opens succeed again.
    int openFailuresLeft = 0;
    int openCalls = 0;
    int closeCalls = 0;
    int attachCalls = 0;
    int detachCalls = 0;
    int deleteCalls = 0;
    bool lastDeleteRecursive = false;
    bool failCreateDirectory = false;
    // CreateDirectory answers true without creating anything.
    bool pretendCreateDirectory = false;
    bool failClose = false;
    bool claimsAbsolute = false;
    bool resolvesRelative = false;
    bool* destroyedFlag = nullptr;

    // Counts and claims the entry even when it then fails. A missing file fails only for reading;
    // other modes create it empty. Write empties an existing file, and append starts at its end,
    // e.g. position 3 for "abc".
    bool Open(FileEntryData& entry, FilePermission mode, uint32_t) override
    {
        openCalls++;
        entry.SetHandler(this);
        entry.SetAccessorHandler(this);
        if (openFailuresLeft > 0)
        {
            openFailuresLeft--;
            entry.SetError(kFileSystemErrorFailed);
            return false;
        }
        const std::string path = entry.GetPath();
        std::map<std::string, std::string>::iterator it = files.find(path);
        if (it == files.end())
        {
            if (mode == kFilePermissionRead)
            {
                entry.SetError(kFileSystemErrorNotFound);
                return false;
            }
            it = files.insert(std::make_pair(path, std::string())).first;
        }
        if (mode == kFilePermissionWrite)
            it->second.clear();
        // Freed by Close, which also clears the entry's handle.
        OpenFile* file = new OpenFile();
        file->bytes = &it->second;
        file->position = mode == kFilePermissionAppend ? it->second.size() : 0;
        entry.SetFileHandle(file);
        entry.SetError(kFileSystemErrorNone);
        return true;
    }

    bool ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file == nullptr)
            return false;
        // The position moves to offset and stays after the read, so a following Read continues
        // from there.
        file->position = offset;
        return Read(entry, size, buffer, bytesRead);
    }

    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file == nullptr)
            return false;
        // Bytes left after the position, 0 when at or past the end: size 5 at position 7 gives 0,
        // so Read answers false at end of file.
        const uint64_t available = file->position < file->bytes->size() ? file->bytes->size() - file->position : 0;
        bytesRead = size < available ? size : available;
        memcpy(buffer, file->bytes->data() + file->position, bytesRead);
        file->position += bytesRead;
        return bytesRead > 0;
    }

    bool WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file == nullptr)
            return false;
        file->position = offset;
        return Write(entry, size, data, bytesWritten);
    }

    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file == nullptr)
            return false;
        // A write past the end grows the string with zero bytes: size 2, position 4, 3 bytes
        // written resizes it to 7 and leaves bytes 2 and 3 zero.
        if (file->bytes->size() < file->position + size)
            file->bytes->resize(file->position + size);
        memcpy(&(*file->bytes)[file->position], data, size);
        file->position += size;
        bytesWritten = size;
        return true;
    }

    // Counted even with no handle, which answers true; with failClose the handle is still freed,
    // yet the answer is false.
    bool Close(FileEntryData& entry) override
    {
        closeCalls++;
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file == nullptr)
            return true;
        delete file;
        entry.SetFileHandle(nullptr);
        return !failClose;
    }

    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file == nullptr)
            return false;
        // Current and End use the position and the size as base; any other origin counts from 0. A
        // negative target is refused and the position kept; targets past the end are allowed.
        const int64_t base = origin == kFileOriginCurrent ? int64_t(file->position) : origin == kFileOriginEnd ? int64_t(file->bytes->size()) : 0;
        if (base + offset < 0)
            return false;
        file->position = uint64_t(base + offset);
        return true;
    }

    uint64_t Tell(FileEntryData& entry) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        return file != nullptr ? file->position : 0;
    }

    bool SetLength(FileEntryData& entry, uint64_t length) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file == nullptr)
            return false;
        file->bytes->resize(length);
        return true;
    }

    // An open entry reports its live buffer; otherwise the stored file of that path, or 0 when
    // there is none.
    uint64_t Size(FileEntryData& entry) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetFileHandle());
        if (file != nullptr)
            return file->bytes->size();
        std::map<std::string, std::string>::const_iterator it = files.find(entry.GetPath());
        return it != files.end() ? it->second.size() : 0;
    }

    // Plain prefix match: with prefix "entry:", any path starting "entry:" matches, including
    // "entry:x".
    bool CanHandlePath(const char* path) override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    // Non-absolute paths get the prefix put in front, e.g. "a" becomes "entry:a".
    core::string ToAbsolutePath(const char* path) override { return IsAbsolutePath(path) ? core::string(path) : core::string(m_Prefix.c_str()) + path; }
    // Absolute only when claimsAbsolute is set, and then only for paths under the prefix.
    bool IsAbsolutePath(const char* path) override { return claimsAbsolute && CanHandlePath(path); }
    void AttachEntry(FileEntryData& entry) override
    {
        attachCalls++;
        entry.SetHandler(this);
        entry.SetAccessorHandler(this);
    }
    // Only counts; the entry is left as it is.
    void DetachEntry(FileEntryData&) override { detachCalls++; }
    const char* Name() const override { return m_Name.c_str(); }
    // False when removing the last component leaves nothing.
    bool GetParentDirectory(const char* path, core::string& parent) override
    {
        parent = DeleteLastPathNameComponent(path);
        return !parent.empty();
    }
    // The text after the last '/', or the whole path when it has none.
    const char* GetLastPathComponent(const char* path) override
    {
        const char* slash = strrchr(path, '/');
        return slash != nullptr ? slash + 1 : path;
    }
    bool IsDirectory(FileEntryData& entry) override { return directories.count(entry.GetPath()) != 0; }
    bool HasFileFlag4(FileEntryData&) override { return false; }
    bool IsSymLink(FileEntryData&) override { return false; }
    // A fixed time for anything that exists, the default DateTime otherwise.
    DateTime GetModificationTime(FileEntryData& entry) override { return Exists(entry) ? DateTime::FromUnixTime(1000) : DateTime(); }
    bool IsLocked(FileEntryData&) override { return false; }
    bool SetFileFlags(FileEntryData&, uint32_t, uint32_t) override { return true; }
    // Refuses a path already held as a file or a directory.
    bool CreateFile(FileEntryData& entry) override
    {
        if (Exists(entry))
            return false;
        files[entry.GetPath()] = std::string();
        return true;
    }
    // The path is logged in createdDirectories even when pretendCreateDirectory keeps it out of
    // directories.
    bool CreateDirectory(FileEntryData& entry) override
    {
        if (failCreateDirectory || Exists(entry))
            return false;
        createdDirectories.push_back(entry.GetPath());
        if (pretendCreateDirectory)
            return true;
        directories.insert(entry.GetPath());
        return true;
    }
    // recursive is only recorded; only the exact path is erased, never entries beneath it, and the
    // answer is true when either set held it.
    bool Delete(FileEntryData& entry, bool recursive) override
    {
        deleteCalls++;
        lastDeleteRecursive = recursive;
        return files.erase(entry.GetPath()) + directories.erase(entry.GetPath()) != 0;
    }
    bool ResolveRealPath(const char*, FileEntryData&) override { return false; }
    // Unlock closes; any other mode reuses an existing handle or opens read-write, which creates a
    // missing file.
    bool Lock(FileEntryData& entry, FileLockMode mode) override
    {
        if (mode == kFileLockUnlock)
            return Close(entry);
        return entry.GetFileHandle() != nullptr || Open(entry, kFilePermissionReadWrite, 0);
    }
    // Files only: a directory cannot be copied, and an existing destination is overwritten.
    bool Copy(FileEntryData& from, FileEntryData& to) override
    {
        std::map<std::string, std::string>::const_iterator it = files.find(from.GetPath());
        if (it == files.end())
            return false;
        files[to.GetPath()] = it->second;
        return true;
    }
    bool ExistsUnlessFlagged(FileEntryData& entry, bool flag) override { return !flag && Exists(entry); }
    // Lists every file whose path starts with the entry's path plus "/", nested or not, whatever
    // recursive says; directories themselves are never listed. For "t:/d", "t:/d/a" and "t:/d/x/b"
    // are listed but "t:/dz" is not.
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool, void*, uint32_t) override
    {
        const std::string directory = std::string(entry.GetPath()) + "/";
        bool any = false;
        for (std::map<std::string, std::string>::const_iterator it = files.begin(); it != files.end(); ++it)
        {
            if (it->first.compare(0, directory.size(), directory) != 0)
                continue;
            // Value-initialised, so copying at most size - 1 bytes leaves a terminator.
            FileEntryInfo info = FileEntryInfo();
            strncpy(info.path, it->first.c_str(), sizeof(info.path) - 1);
            list.push_back(info);
            any = true;
        }
        // True when a file was found or the path is a known directory, so an empty known directory
        // still succeeds.
        return any || directories.count(entry.GetPath()) != 0;
    }
    // Always fails; no time is stored.
    bool TouchFile(FileEntryData&) override { return false; }
    // A path exists when it is held as a file or as a directory.
    bool Exists(FileEntryData& entry) override { return files.count(entry.GetPath()) != 0 || directories.count(entry.GetPath()) != 0; }
    bool ResolvesRelativePaths(const char*) override { return resolvesRelative; }

private:
    std::string m_Prefix;
    std::string m_Name;
};

/*
 * Path-level file operations for the rest of the runtime. Each one is a thin wrapper that resolves
 * the path through PathToAbsolutePath and then asks a FileEntryData, a FileAccessor or the
 * FileSystem for the answer. When no FileSystem is installed, the path helpers return the path
 * unchanged or false, and folder listing returns true with nothing added. The directory creators
 * build on one another: CreateDirectoryAtPath calls CreateDirectoryRecursive, which walks up to
 * the nearest existing parent and then calls CreateDirectory for each missing level on the way
 * back down.
 */
#include "Runtime/VirtualFileSystem/FileUtilities.h"

#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

// The entry of a path after resolving it against the file system.
static FileEntryData FileUtilitiesAbsoluteEntry(const core::string& path)
{
    return FileEntryData(PathToAbsolutePath(path).c_str());
}

core::string PathToAbsolutePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    // Without an installed file system the path comes back unchanged, so callers then work with
    // the relative text as given.
    return fileSystem != nullptr ? fileSystem->ToAbsolutePath(path.c_str()) : path;
}

bool IsAbsoluteFilePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    // With no file system there is no handler to judge the path, so the answer is false.
    return fileSystem != nullptr && fileSystem->IsAbsolutePath(path.c_str());
}

bool IsDirectoryCreated(const core::string& path)
{
    FileEntryData entry = FileUtilitiesAbsoluteEntry(path);
    return entry.DirectoryExists();
}

bool IsFileCreated(const core::string& path)
{
    FileEntryData entry = FileUtilitiesAbsoluteEntry(path);
    return entry.Exists() && !entry.IsDirectory();
}

bool FileOrDirectoryExists(const core::string& path)
{
    // Tested before resolving, because the local handler joins any relative path, the empty one
    // included, to the data folder.
    if (path.empty())
        return false;
    FileEntryData entry = FileUtilitiesAbsoluteEntry(path);
    return entry.Exists();
}

bool CreateDirectory(const core::string& path)
{
    const core::string absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    // An existing entry is never replaced. It counts as success only when it is already a
    // directory, and a file in the way fails without a console line.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    // Only a handler failure reaches the console line; the file system's last error text is added
    // when one is installed.
    FileSystem* fileSystem = GetFileSystem();
    const core::string errorText = fileSystem != nullptr ? fileSystem->GetLastErrorText() : core::string();
    ConsolePrint("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), errorText.c_str(), FileSystem::GetDataFolder().c_str());
    return false;
}

// allowParentCreation stops the second pass from recursing again when a
// handler reports a parent created that it then does not show.
static bool FileUtilitiesCreateDirectoryRecursive(const core::string& path, bool allowParentCreation)
{
    // An empty path is handed to CreateDirectory, which resolves it and reports success if the
    // result is an existing directory.
    if (path.empty())
        return CreateDirectory(path);
    if (IsDirectoryCreated(path))
        return true;
    const core::string parent = DeleteLastPathNameComponent(path);
    // With the parent present, only the last component is missing. A file standing at path fails
    // here instead of being passed on.
    if (IsDirectoryCreated(parent))
        return IsFileCreated(path) ? false : CreateDirectory(path);
    if (parent.empty())
        return true;
    // Example with only A present and path A/B/C: the parent A/B is missing, so the call recurses
    // on A/B, whose parent A exists, and A/B is created. The second pass on A/B/C then finds A/B
    // and creates C. That pass gets false, so it cannot start another round of parent creation.
    if (!allowParentCreation || !FileUtilitiesCreateDirectoryRecursive(parent, true))
        return false;
    return FileUtilitiesCreateDirectoryRecursive(path, false);
}

bool CreateDirectoryRecursive(const core::string& path)
{
    return FileUtilitiesCreateDirectoryRecursive(path, true);
}

bool CreateDirectoryAtPath(const char* path, bool recursive)
{
    // A null path is treated as empty, which the handler resolves like any relative path.
    const core::string given(path != nullptr ? path : "");
    FileEntryData entry = FileUtilitiesAbsoluteEntry(given);
    if (entry.Exists())
        return entry.IsDirectory();
    // The recursive branch passes the path unresolved, since CreateDirectoryRecursive resolves
    // each level itself. The other branch asks the handler for the single directory and prints
    // nothing on failure.
    return recursive ? CreateDirectoryRecursive(given) : entry.CreateDirectory();
}

bool CreateFileAtPath(const char* path)
{
    FileEntryData entry = FileUtilitiesAbsoluteEntry(core::string(path != nullptr ? path : ""));
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

bool DeleteFileAtPath(const char* path, bool recursive)
{
    FileEntryData entry = FileUtilitiesAbsoluteEntry(core::string(path != nullptr ? path : ""));
    // A missing path fails here, before the handler's Delete is asked.
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool DeleteFileOrDirectory(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    // Deletion is always recursive; the result is false when no file system is installed.
    return fileSystem != nullptr && fileSystem->Delete(PathToAbsolutePath(path).c_str(), true);
}

uint64_t GetFileLength(const core::string& path)
{
    FileEntryData entry = FileUtilitiesAbsoluteEntry(path);
    // The local handler and the chain give 0 for a path they cannot stat or find, which cannot be
    // told apart from an empty file.
    return entry.Size();
}

bool SetFileFlagsAtPath(const core::string& path, uint32_t mask, uint32_t values)
{
    FileEntryData entry = FileUtilitiesAbsoluteEntry(path);
    return entry.SetFileFlags(mask, values);
}

bool IsFileLocked(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return entry.IsLocked();
}

bool IsFileOrDirectoryInUse(const core::string& path)
{
    return IsFileLocked(path);
}

bool ReadFileToString(core::string& out, const core::string& path)
{
    FileEntryData entry = FileUtilitiesAbsoluteEntry(path);
    const uint64_t size = entry.Size();
    FileAccessor file;
    // The size is checked before resizing. uint64_t(-1) is rejected, and a size above what the
    // string can hold (possible where size_t is 32 bits) fails rather than being cut by the cast
    // below.
    bool success = file.Open(entry, kFilePermissionRead) && size != uint64_t(-1) && size <= out.max_size();
    if (success)
    {
        out.resize(size_t(size), 0);
        // A resize that did not reach the full size counts as failure.
        success = out.size() == size;
        // An empty file skips Read, because the local handler's Read reports a zero-byte read as
        // failure, which would turn an empty file into an error.
        if (success && size > 0)
        {
            uint64_t read = 0;
            // A short read fails the whole call rather than leaving a partial string.
            success = file.Read(size, out.data(), read) && read == size;
        }
    }
    // Close runs whether or not the open succeeded.
    file.Close();
    if (!success)
    {
        // Swapping with an empty string of the same memory label frees the buffer instead of only
        // clearing it, so a failure leaves no allocation behind.
        core::string empty(out.get_memory_label());
        out.swap(empty);
    }
    return success;
}

bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFilePermissionRead))
        return false;
    uint64_t read = 0;
    // Only ReadAt's own result is returned. The count of bytes read is not compared with size, so
    // the handler decides whether a short read fails.
    const bool success = file.ReadAt(position, size, buffer, read);
    file.Close();
    return success;
}

bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path)
{
    FileAccessor file;
    // Write permission opens the local file with "wb", creating or truncating it.
    if (!file.OpenPath(PathToAbsolutePath(path).c_str(), kFilePermissionWrite))
        return false;
    uint64_t written = 0;
    const bool success = file.Write(size, data, written);
    file.Close();
    return success;
}

bool GetFolderContentsAtPath(const core::string& path, uint32_t filterFlags, std::set<core::string>& out, FolderContentsNaming naming, const core::string& base)
{
    FileSystem* fileSystem = GetFileSystem();
    // Without a file system nothing is listed, and the call still reports success.
    if (fileSystem == nullptr)
        return true;
    FileEntryInfoList list(kMemDynamicArray);
    // Enumerate's result is ignored, so a missing or unreadable directory leaves out unchanged.
    // Because out is a set, names already in it stay and duplicates from several handlers merge.
    fileSystem->Enumerate(PathToAbsolutePath(path).c_str(), list, false, filterFlags);
    const core::string dataFolder = FileSystem::GetDataFolder();
    for (size_t i = 0; i < list.size(); i++)
    {
        const char* elementPath = list[i].path;
        switch (naming)
        {
            case kFolderContentsRelativeToDataFolder:
                // SkipPathPrefix removes the data folder from the front of each listed path;
                // listed paths start with the resolved directory.
                out.insert(core::string(SkipPathPrefix(elementPath, dataFolder.c_str(), dataFolder.size(), true)));
                break;
            case kFolderContentsRelativeToBasePath:
                out.insert(core::string(SkipPathPrefix(elementPath, base.c_str(), base.size(), true)));
                break;
            case kFolderContentsFullPath:
                out.insert(core::string(elementPath));
                break;
        }
    }
    return true;
}

bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& out, FolderContentsNaming naming, const core::string& base)
{
    // Filter 0 keeps every element.
    return GetFolderContentsAtPath(path, 0, out, naming, base);
}

core::string GetApplicationContentsPath()
{
    FileSystem* fileSystem = GetFileSystem();
    // The result is empty when no file system is installed.
    return fileSystem != nullptr ? fileSystem->GetApplicationContentsPath() : core::string();
}

void SetDataFolder(const core::string& path)
{
    FileSystem::SetDataFolder(path.c_str());
}

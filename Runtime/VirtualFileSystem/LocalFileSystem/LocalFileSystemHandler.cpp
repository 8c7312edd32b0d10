/*
 * Serves paths on the local POSIX disk. Each open entry carries a C stdio FILE* as its file
 * handle, and reads, writes and seeks go through that stream, with most failures turned into the
 * entry's error from errno. Relative paths are resolved against the file system's data folder, and
 * '~' against a home directory that is looked up once and cached under a mutex. Directory
 * enumeration and lock queries walk subdirectories while carrying a chain of DirectoryIdentity
 * records. Locks are flock advisory locks on the open stream's descriptor, and the application
 * path is a fixed buffer shared process-wide under its own mutex.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystem/LocalFileSystemHandler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/EnumerationFilter.h"

// A directory being enumerated (or searched for locks), with the ones it lies
// in: a directory already on the chain is not entered again, so a symbolic
// link back to an ancestor cannot recurse without end.
struct LocalFileSystemPosix::DirectoryIdentity
{
    // Device and inode together identify a directory, so the same directory reached by two paths
    // is recognised.
    dev_t device;
    ino_t inode;
    // Points to the enclosing directory's record and is null at the start of a walk. The records
    // live on the stack of the recursive calls.
    const DirectoryIdentity* parent;
};

namespace
{
// Indexed by the FilePermission value: read, write, read-write, append. Open rejects any value
// above kFilePermissionAppend before indexing, so the array must hold one mode per value up to it.
const char* const kLocalOpenModes[] = { "rb", "wb", "r+b", "ab" };
// The maker's folder inside ".config".
const char kLocalUserConfigFolder[] = ".config/Mirux";
// Copy reads and writes in chunks of this size; smaller files get a buffer of their own size.
const uint64_t kLocalCopyBufferSize = 65536;

// Shared by every instance and guarded by LocalApplicationPathMutex. SetApplicationPath truncates
// longer paths so they fit with a terminating NUL.
char s_LocalApplicationPath[LocalFileSystemPosix::kApplicationPathCapacity];

Mutex& LocalApplicationPathMutex()
{
    // A function-local static, so the mutex exists before its first use whatever the static
    // initialisation order.
    static Mutex mutex;
    return mutex;
}

FILE* LocalStreamOf(FileEntryData& entry)
{
    return static_cast<FILE*>(entry.GetFileHandle());
}

// After a stream operation: the error of the operating system when the
// stream reports one, else none.
bool LocalStreamSucceeded(FileEntryData& entry, FILE* stream, int error)
{
    // ferror speaks of one operation only because callers clear the stream's error flag first. An
    // error with errno left at 0 is reported as EIO.
    if (ferror(stream))
    {
        entry.SetError(FileSystemErrorFromErrno(error != 0 ? error : EIO));
        return false;
    }
    entry.SetError(kFileSystemErrorNone);
    return true;
}

bool LocalSeekFromStart(FileEntryData& entry, FILE* stream, uint64_t offset)
{
    // Offsets past the largest off_t would turn negative.
    if (offset > uint64_t(INT64_MAX))
    {
        entry.SetError(FileSystemErrorFromErrno(EINVAL));
        return false;
    }
    // fseeko with off_t keeps offsets past 2 GiB working where long is 32 bits.
    if (fseeko(stream, off_t(offset), SEEK_SET) != 0)
    {
        entry.SetError(FileSystemErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool LocalIsDirectoryPath(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalIsSymLinkPath(const char* path)
{
    struct stat status;
    return lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

// The home directory of the current user in the password database.
core::string LocalPasswordDatabaseHome()
{
    // sysconf can give -1 when there is no fixed limit, in which case 16384 is the starting size.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t capacity = suggested > 0 ? size_t(suggested) : 16384;
    // Entries larger than this are not worth growing for.
    const size_t kLargestBuffer = 1 << 20;
    // ERANGE means the buffer was too small, so it is doubled and the lookup retried. Example from
    // 16384: 32768, 65536 and so on up to 1048576, after which the loop gives up with an empty
    // string.
    while (capacity <= kLargestBuffer)
    {
        char* buffer = static_cast<char*>(MIRUX_MALLOC(kMemTempAlloc, capacity));
        passwd record;
        passwd* found = nullptr;
        const int result = getpwuid_r(getuid(), &record, buffer, capacity, &found);
        core::string home(kMemString);
        // A lookup error or a missing record leaves home empty; only ERANGE retries.
        if (result == 0 && found != nullptr && found->pw_dir != nullptr)
            home = found->pw_dir;
        MIRUX_FREE(kMemTempAlloc, buffer);
        if (result != ERANGE)
            return home;
        capacity *= 2;
    }
    return core::string();
}
}

LocalFileSystemPosix::LocalFileSystemPosix()
    : m_HomeLookedUp(false)
{
}

const core::string& LocalFileSystemPosix::GetHomeDirectory()
{
    // The home directory is looked up once per instance under m_HomeMutex. The returned reference
    // stays valid because the string is not written again after that.
    Mutex::AutoLock lock(m_HomeMutex);
    if (!m_HomeLookedUp)
    {
        const char* home = getenv("HOME");
        // HOME wins when it is set and non-empty. Otherwise the password database is asked, and an
        // empty result is cached like any other.
        m_HomeDirectory = home != nullptr && home[0] != '\0' ? core::string(home) : LocalPasswordDatabaseHome();
        m_HomeLookedUp = true;
    }
    return m_HomeDirectory;
}

bool LocalFileSystemPosix::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    // The entry is marked as this handler's even when the open fails, so a failed open inside a
    // HandlerChain leaves these set.
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
    // Checked before indexing kLocalOpenModes, whose last slot is append.
    if (uint32_t(mode) > kFilePermissionAppend)
    {
        entry.SetFileHandle(nullptr);
        entry.SetError(kFileSystemErrorFailed);
        return false;
    }
    FILE* stream = fopen(entry.GetPath(), kLocalOpenModes[mode]);
    // errno is captured right after fopen, before any other call can change it.
    int error = stream != nullptr ? 0 : errno;
    // "r+b" cannot create a file, so when it fails the retry with "w+b" makes an empty one, and
    // error then reflects the second attempt.
    if (stream == nullptr && mode == kFilePermissionReadWrite)
    {
        // Read-and-write creates a missing file.
        stream = fopen(entry.GetPath(), "w+b");
        error = stream != nullptr ? 0 : errno;
    }
    // "ab" already sends every write to the end; the seek also places Tell at the end right after
    // opening.
    if (stream != nullptr && mode == kFilePermissionAppend)
        fseeko(stream, 0, SEEK_END);
    entry.SetFileHandle(stream);
    entry.SetError(FileSystemErrorFromErrno(error));
    return error == 0;
}

bool LocalFileSystemPosix::ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    FILE* stream = LocalStreamOf(entry);
    if (stream == nullptr)
        return false;
    // Zeroed before the seek, so a failed seek reports no bytes read.
    bytesRead = 0;
    if (!LocalSeekFromStart(entry, stream, offset))
        return false;
    // The stream's error state must speak of this read alone.
    clearerr(stream);
    errno = 0;
    bytesRead = fread(buffer, 1, size_t(size), stream);
    // A short read at end of file is still success here; only the stream's error flag fails it.
    return LocalStreamSucceeded(entry, stream, errno);
}

bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    FILE* stream = LocalStreamOf(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    errno = 0;
    bytesRead = fread(buffer, 1, size_t(size), stream);
    // Unlike ReadAt, zero bytes read counts as failure, so a caller looping on Read stops at end
    // of file. This is why ReadFileToString does not call Read for an empty file.
    return LocalStreamSucceeded(entry, stream, errno) && bytesRead != 0;
}

bool LocalFileSystemPosix::WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    FILE* stream = LocalStreamOf(entry);
    if (stream == nullptr)
        return false;
    bytesWritten = 0;
    if (!LocalSeekFromStart(entry, stream, offset))
        return false;
    // After positioning, the rest is the same as a plain Write at the new position.
    return Write(entry, size, data, bytesWritten);
}

bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    FILE* stream = LocalStreamOf(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    errno = 0;
    bytesWritten = fwrite(data, 1, size_t(size), stream);
    // A partial write without a stream error still returns true; bytesWritten tells how much went
    // out.
    return LocalStreamSucceeded(entry, stream, errno);
}

bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    FILE* stream = LocalStreamOf(entry);
    // An entry that is not open closes successfully.
    if (stream == nullptr)
        return true;
    // The handle is cleared before fclose, so the entry never keeps a stream that fclose has
    // released, even when fclose fails.
    entry.SetFileHandle(nullptr);
    entry.SetError(kFileSystemErrorNone);
    if (fclose(stream) != 0)
        entry.SetError(FileSystemErrorFromErrno(errno));
    return entry.GetError() == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    FILE* stream = LocalStreamOf(entry);
    if (stream == nullptr)
        return false;
    // Any origin other than current and end is taken as the start. No entry error is set on
    // failure, unlike the reads and writes.
    const int whence = origin == kFileOriginCurrent ? SEEK_CUR : origin == kFileOriginEnd ? SEEK_END : SEEK_SET;
    return fseeko(stream, off_t(offset), whence) == 0;
}

uint64_t LocalFileSystemPosix::Tell(FileEntryData& entry)
{
    FILE* stream = LocalStreamOf(entry);
    if (stream == nullptr)
        return 0;
    const off_t position = ftello(stream);
    // ftello's -1 on failure becomes 0, the same as position 0.
    return position >= 0 ? uint64_t(position) : 0;
}

bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    // Lengths past the largest off_t are refused before the cast.
    if (length > uint64_t(INT64_MAX))
        return false;
    // Buffered writes of an open stream would land after the new end.
    FILE* stream = LocalStreamOf(entry);
    if (stream != nullptr)
        fflush(stream);
    // truncate works on the path, so it also resizes a closed file; the open stream's position is
    // not moved.
    return truncate(entry.GetPath(), off_t(length)) == 0;
}

uint64_t LocalFileSystemPosix::Size(FileEntryData& entry)
{
    FILE* stream = LocalStreamOf(entry);
    // The stream is flushed so that bytes still in its buffer are counted by stat.
    if (stream != nullptr)
        fflush(stream);
    struct stat status;
    // A path that cannot be stat'ed gives 0, the same as an empty file.
    if (stat(entry.GetPath(), &status) != 0)
        return 0;
    return uint64_t(status.st_size);
}

bool LocalFileSystemPosix::CanHandlePath(const char*)
{
    // Every path is accepted, so in a chain this handler is the fallback for anything the others
    // do not claim.
    return true;
}

core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (path == nullptr)
        return core::string();
    // An absolute path (leading '/') is returned unchanged, which HandlerChain::ToAbsolutePath
    // reads as this handler declining.
    if (IsAbsolutePath(path))
        return core::string(path);
    if (path[0] == '~')
        return GetHomeDirectory() + (path + 1);
    // Anything else is taken relative to the data folder, so "boot.config" is joined to
    // FileSystem::GetDataFolder().
    return AppendPathName(FileSystem::GetDataFolder(), core::string(path));
}

bool LocalFileSystemPosix::IsAbsolutePath(const char* path)
{
    return path != nullptr && path[0] == '/';
}

void LocalFileSystemPosix::AttachEntry(FileEntryData& entry)
{
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
}

void LocalFileSystemPosix::DetachEntry(FileEntryData&)
{
}

bool LocalFileSystemPosix::GetParentDirectory(const char* path, core::string& parent)
{
    core::string copy(path != nullptr ? path : "");
    ConvertBackslashesToSlashes(copy);
    size_t length = copy.size();
    // Trailing slashes are dropped first, so "/a/b/" names b rather than an empty last component.
    // Trace: length 5 becomes 4, the scan stops after the '/' at index 2 with slash 3, and parent
    // becomes the two characters "/a".
    while (length != 0 && copy[length - 1] == '/')
        length--;
    const char* text = copy.c_str();
    size_t slash = length;
    while (slash != 0 && text[slash - 1] != '/')
        slash--;
    // A bare name with no slash has no parent. For "/a", slash is 1, so the parent is the empty
    // string and the result is true.
    if (slash == 0)
        return false;
    parent.assign(text, slash - 1);
    return true;
}

const char* LocalFileSystemPosix::GetLastPathComponent(const char* path)
{
    // A forward slash wins over a backslash: "x\y/z" gives "z", "x\y" gives "y", and a name with
    // neither separator is returned whole.
    const char* slash = strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

bool LocalFileSystemPosix::IsDirectory(FileEntryData& entry)
{
    return LocalIsDirectoryPath(entry.GetPath());
}

bool LocalFileSystemPosix::HasFileFlag4(FileEntryData&)
{
    // Always false for this handler.
    return false;
}

bool LocalFileSystemPosix::IsSymLink(FileEntryData& entry)
{
    // lstat, so the link itself is examined rather than its target.
    return LocalIsSymLinkPath(entry.GetPath());
}

bool LocalFileSystemPosix::IsReadOnly(FileEntryData& entry)
{
    struct stat status;
    // lstat, so for a link the link's own mode is tested, and only the owner's write bit decides.
    return lstat(entry.GetPath(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

DateTime LocalFileSystemPosix::GetModificationTime(FileEntryData& entry)
{
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return DateTime();
    return DateTime::FromUnixTime(int64_t(status.st_mtime));
}

bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    return IsLockedPath(entry.GetPath(), nullptr);
}

bool LocalFileSystemPosix::IsLockedPath(const char* path, const DirectoryIdentity* ancestors)
{
    struct stat status;
    // A path that cannot be stat'ed is not locked.
    if (stat(path, &status) != 0)
        return false;

    if (S_ISDIR(status.st_mode))
    {
        // A directory already on the ancestor chain, reached again through a link, adds nothing
        // and is not entered.
        for (const DirectoryIdentity* outer = ancestors; outer != nullptr; outer = outer->parent)
        {
            if (outer->device == status.st_dev && outer->inode == status.st_ino)
                return false;
        }
        const DirectoryIdentity self = { status.st_dev, status.st_ino, ancestors };
        std::set<core::string> contents;
        GetFolderContentsAtPath(core::string(path), contents, kFolderContentsFullPath);
        for (const core::string& element : contents)
        {
            FileEntryData elementEntry(element.c_str());
            // Elements served by this handler recurse here with the chain extended; elements owned
            // by another handler are asked through their own entry.
            const bool locked = elementEntry.GetHandler() == this
                ? IsLockedPath(elementEntry.GetPath(), &self)
                : elementEntry.IsLocked();
            if (locked)
                return true;
        }
        return false;
    }

    // Non-blocking, so that a named pipe without a writer cannot stall the query.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot even be opened for reading counts as locked.
    if (descriptor < 0)
        return true;
    // LOCK_NB makes the test return at once. When the lock is granted it is released straight
    // away, so the query leaves no lock behind.
    const bool refused = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!refused)
        flock(descriptor, LOCK_UN);
    close(descriptor);
    return refused;
}

bool LocalFileSystemPosix::SetFileFlags(FileEntryData&, uint32_t, uint32_t)
{
    // Flags are accepted and ignored, and the call always succeeds.
    return true;
}

bool LocalFileSystemPosix::CreateFile(FileEntryData& entry)
{
    // An existing path, file or directory, is never truncated; the call fails instead.
    if (Exists(entry))
        return false;
    // "w" creates an empty file, which is closed at once.
    FILE* stream = fopen(entry.GetPath(), "w");
    if (stream == nullptr)
        return false;
    fclose(stream);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileEntryData& entry)
{
    // Only the last component is made, and the mode is further reduced by the process umask.
    return mkdir(entry.GetPath(), 0755) == 0;
}

bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    const char* path = entry.GetPath();
    // stat follows links, so a link to a directory also comes here and is told apart next.
    if (LocalIsDirectoryPath(path))
    {
        const bool isLink = LocalIsSymLinkPath(path);
        // Contents are removed only for a real directory. For a link to a directory, just the link
        // is unlinked, leaving the target's files alone.
        if (recursive && !isLink)
        {
            FileEntryInfoList contents(kMemDynamicArray);
            Enumerate(entry, contents, false, nullptr, 0);
            for (size_t i = 0; i < contents.size(); i++)
            {
                FileEntryData element(contents[i].path);
                // Each element gets a fresh entry, so it is routed through the file system to
                // whichever handler owns it. A failure to delete one element is not reported here,
                // but rmdir below then fails on the non-empty directory.
                element.Delete(true);
            }
        }
        if (!isLink)
            return rmdir(path) == 0;
    }
    return unlink(path) == 0;
}

bool LocalFileSystemPosix::ResolveRealPath(const char* path, FileEntryData& realPath)
{
    char resolved[PATH_MAX];
    if (path == nullptr || realpath(path, resolved) == nullptr)
        return false;
    // A resolved path longer than an entry can hold fails rather than being stored cut.
    if (strlen(resolved) > size_t(FileEntryData::kMaxPathLength))
        return false;
    realPath.SetPath(resolved);
    return true;
}

bool LocalFileSystemPosix::Lock(FileEntryData& entry, FileLockMode mode)
{
    if (mode == kFileLockUnlock)
    {
        // Unlock needs the stream the lock was taken on, and releasing the lock also closes the
        // entry.
        FILE* stream = LocalStreamOf(entry);
        if (stream == nullptr || flock(fileno(stream), LOCK_UN) != 0)
            return false;
        return Close(entry);
    }
    // A closed entry is opened read-write first, which creates a missing file.
    if (LocalStreamOf(entry) == nullptr && !Open(entry, kFilePermissionReadWrite, 1))
        return false;
    // The FileLockMode value goes straight into flock, so its values have to be flock operations.
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (flock(fileno(LocalStreamOf(entry)), int(mode) | LOCK_NB) == 0)
        return true;
    // On refusal the entry is closed, including one that was open before the call.
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    // chmod acts on what a link points at, so the mode it starts from is
    // the target's too (a link's own 0777 would open the target to all).
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return false;
    const mode_t mode = readOnly ? mode_t(status.st_mode & 0xff6d) : mode_t(status.st_mode | S_IWUSR);
    return chmod(entry.GetPath(), mode & 07777) == 0;
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    FileAccessor source;
    FileAccessor destination;
    // Opening the destination for writing creates or truncates it before any byte is read.
    if (!source.Open(from, kFilePermissionRead) || !destination.Open(to, kFilePermissionWrite))
        return false;
    const uint64_t size = source.Size();
    // An empty source succeeds, with the destination left empty.
    if (size == 0)
        return true;

    // Example: a 100000-byte file gets a 65536-byte buffer and copies in two rounds, 65536 then
    // 34464 bytes.
    const uint64_t bufferSize = size < kLocalCopyBufferSize ? size : kLocalCopyBufferSize;
    void* buffer = MIRUX_MALLOC(kMemTempAlloc, size_t(bufferSize));
    uint64_t copied = 0;
    bool succeeded = false;
    while (true)
    {
        const uint64_t remaining = size - copied;
        uint64_t read = 0;
        // Each round asks only for what is left, so the last read does not run past the source
        // size.
        if (!source.Read(remaining < bufferSize ? remaining : bufferSize, buffer, read))
        {
            destination.Close();
            break;
        }
        uint64_t written = 0;
        if (!destination.Write(read, buffer, written))
            break;
        copied += written;
        // Only reaching the full size and then closing the destination cleanly counts as success.
        if (copied >= size)
        {
            succeeded = destination.Close();
            break;
        }
    }
    MIRUX_FREE(kMemTempAlloc, buffer);
    return succeeded;
}

bool LocalFileSystemPosix::Move(FileEntryData& from, FileEntryData& to)
{
    // Both paths are resolved by this handler itself, so relative ones are taken against the data
    // folder.
    const core::string source = ToAbsolutePath(from.GetPath());
    const core::string destination = ToAbsolutePath(to.GetPath());
    // rename replaces an existing destination file and fails across file systems (EXDEV). The
    // result is recorded on the source entry.
    const int error = rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
    from.SetError(FileSystemErrorFromErrno(error));
    return error == 0;
}

bool LocalFileSystemPosix::ExistsUnlessFlagged(FileEntryData& entry, bool flag)
{
    // A set flag makes the entry count as absent whatever is on disk.
    return !flag && Exists(entry);
}

bool LocalFileSystemPosix::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void*, uint32_t filterFlags)
{
    return EnumerateDirectory(entry.GetPath(), list, recursive, filterFlags, nullptr);
}

bool LocalFileSystemPosix::EnumerateDirectory(const char* directory, FileEntryInfoList& list, bool recursive, uint32_t filterFlags, const DirectoryIdentity* ancestors)
{
    DIR* handle = opendir(directory);
    if (handle == nullptr)
        return false;
    struct stat own;
    DirectoryIdentity self = { 0, 0, ancestors };
    // If fstat fails, the record keeps device and inode 0 but still links to its ancestors.
    if (fstat(dirfd(handle), &own) == 0)
    {
        self.device = own.st_dev;
        self.inode = own.st_ino;
    }

    core::string base(directory);
    // A trailing '/' is added once, so each element path is base plus name.
    if (base.empty() || base.back() != '/')
        base += '/';

    while (const dirent* element = readdir(handle))
    {
        const char* name = element->d_name;
        // The directory's self and parent entries would make the walk loop.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        // A cut path would name another file.
        const size_t nameLength = strlen(name);
        if (base.size() + nameLength > size_t(FileEntryData::kMaxPathLength))
            continue;

        FileEntryInfo info;
        memcpy(info.path, base.c_str(), base.size());
        memcpy(info.path + base.size(), name, nameLength + 1);
        // A dangling link has no status of its own target: it is described by
        // the link itself.
        struct stat status;
        // stat follows links, and lstat is the fallback for a link whose target is gone.
        const bool known = stat(info.path, &status) == 0 || lstat(info.path, &status) == 0;
        info.isDirectory = known && S_ISDIR(status.st_mode);
        info.isSymLink = known && S_ISLNK(status.st_mode);
        info.isHidden = name[0] == '.';
        info.modificationTime = known ? DateTime::FromUnixTime(int64_t(status.st_mtime)) : DateTime();
        // The filter sees only the element's last component, and skipped directories are not
        // descended into.
        if (IsSkippedByEnumerationFilter(name, info.isDirectory, info.isHidden, filterFlags))
            continue;
        list.push_back(info);

        // The walk descends only when recursive is set and the element, after following links, is
        // a directory.
        if (!recursive || !info.isDirectory)
            continue;
        bool entered = false;
        // The check starts at this directory itself, so a link to it or to any ancestor is listed
        // but not entered.
        for (const DirectoryIdentity* outer = &self; outer != nullptr; outer = outer->parent)
            entered = entered || (outer->device == status.st_dev && outer->inode == status.st_ino);
        if (entered)
            continue;
        // A subdirectory that cannot be opened stops the whole walk with false, and elements
        // already added stay in the list.
        if (!EnumerateDirectory(info.path, list, true, filterFlags, &self))
        {
            closedir(handle);
            return false;
        }
    }
    closedir(handle);
    return true;
}

bool LocalFileSystemPosix::TouchFile(FileEntryData& entry)
{
    // A null times argument sets access and modification time to now; the file must already exist.
    return utime(entry.GetPath(), nullptr) == 0;
}

bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    // access follows links, so a dangling link reads as absent.
    return access(entry.GetPath(), F_OK) == 0;
}

bool LocalFileSystemPosix::ResolvesRelativePaths(const char*)
{
    return true;
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    Mutex::AutoLock lock(LocalApplicationPathMutex());
    return core::string(s_LocalApplicationPath);
}

void LocalFileSystemPosix::SetApplicationPath(const char* path)
{
    Mutex::AutoLock lock(LocalApplicationPathMutex());
    // Copying at most capacity minus one bytes, then writing the NUL, keeps the buffer terminated
    // for any input length; a null path becomes empty.
    strncpy(s_LocalApplicationPath, path != nullptr ? path : "", sizeof(s_LocalApplicationPath) - 1);
    s_LocalApplicationPath[sizeof(s_LocalApplicationPath) - 1] = '\0';
}

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    // The folder holding the application. Example: with application path /opt/game/run, the
    // contents path is /opt/game, the data folder /opt/game/Data and the managed folder
    // /opt/game/Data/Managed.
    return DeleteLastPathNameComponent(GetApplicationPath());
}

core::string LocalFileSystemPosix::GetManagedFolderPath()
{
    return AppendPathName(GetDataFolderPath(), core::string("Managed"));
}

core::string LocalFileSystemPosix::GetDataFolderPath()
{
    return AppendPathName(GetApplicationContentsPath(), core::string("Data"));
}

core::string LocalFileSystemPosix::GetApplicationRootPath()
{
    return GetApplicationPath();
}

core::string LocalFileSystemPosix::GetCachesFolderPath()
{
    const core::string persistent = GetPersistentDataPath();
    const core::string caches = AppendPathName(persistent, core::string("Caches"));
    // The Caches folder is created only when a persistent path is known. Its parents are not
    // created here, but GetUserConfigPath has just made them.
    if (!persistent.empty())
        ::CreateDirectory(caches);
    return caches;
}

core::string LocalFileSystemPosix::GetPersistentDataPath()
{
    return GetUserConfigPath();
}

core::string LocalFileSystemPosix::GetUserConfigPath()
{
    // HOME is read directly here, not through GetHomeDirectory, so without it the result is empty
    // and nothing is created.
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return core::string();
    const core::string folder = AppendPathName(core::string(home), core::string(kLocalUserConfigFolder));
    struct stat status;
    if (stat(folder.c_str(), &status) != 0)
    {
        // The message prints whenever the folder is missing, whether or not creation then
        // succeeds.
        ConsolePrint("Creating user config folder: %s\n", folder.c_str());
        // ".config" itself may be missing in a fresh home; a failure is ignored.
        mkdir(DeleteLastPathNameComponent(folder).c_str(), 0700);
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

core::string LocalFileSystemPosix::GetLastErrorText()
{
    // No error text is kept, so the answer is always empty.
    return core::string("");
}

bool LocalFileSystemPosix::GetFreeSpace(const char* path, uint64_t& bytes)
{
    struct statvfs statistics;
    if (path == nullptr || statvfs(path, &statistics) != 0)
    {
        // errno is read in the argument list before ConsolePrint runs; a null path reports EINVAL.
        ConsolePrint("statvfs failed with errno=%d; path was %s\n", path == nullptr ? EINVAL : errno, path != nullptr ? path : "");
        return false;
    }
    // Blocks free to unprivileged users times the fragment size. Example: 1000 blocks of 4096
    // bytes give 4096000.
    bytes = uint64_t(statistics.f_bavail) * uint64_t(statistics.f_frsize);
    return true;
}

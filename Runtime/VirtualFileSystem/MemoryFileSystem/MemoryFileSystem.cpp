/*
 * Keeps a flat, ordered map from lower-cased keys to heap-allocated entries. A key is the path
 * with the mount name and its slashes removed. An entry with data is a file, one without data is a
 * directory, and the root is the empty key. Subtrees are not stored as nodes: a directory's
 * descendants are the run of keys beginning with key + '/', found with lower_bound, which is how
 * Delete, Move and Enumerate reach them. Every map access holds m_Mutex. Open hands out MemoryFile
 * objects sharing an entry's data by reference count, and openState records opens so that a file
 * open for writing refuses further opens, Copy and Move.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/EnumerationFilter.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MultiBlocksMemoryFileData.h"

namespace
{
bool MemoryKeyHasPrefix(const core::string& key, const core::string& prefix)
{
    return key.size() >= prefix.size() && memcmp(key.c_str(), prefix.c_str(), prefix.size()) == 0;
}

MemoryFile* OpenMemoryFileOf(FileEntryData& entry)
{
    return static_cast<MemoryFile*>(entry.GetFileHandle());
}

MemoryFileData* NewEmptyMemoryFileData()
{
    return MIRUX_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kMemoryFileBlockSize);
}
}

MemoryFileSystem::MemoryFileSystem(const char* mountName)
    : m_MountName(mountName != nullptr ? mountName : "", kMemFile)
{
    // With the trailing slash gone, MakeKey skips exactly the name and then every slash after it.
    if (!m_MountName.empty() && m_MountName.back() == '/')
        m_MountName.erase(m_MountName.size() - 1, 1);
    // The root is the empty key with no data, so it reads as a directory. Delete and Move refuse
    // the empty key, so the root is never removed.
    InsertEntry(core::string(kMemFile), core::string(kMemFile), nullptr);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (EntryMap::iterator it = m_Entries.begin(); it != m_Entries.end(); ++it)
        FreeEntry(it->second);
    m_Entries.clear();
}

core::string MemoryFileSystem::MakeKey(const char* path, core::string* given) const
{
    const char* rest = path != nullptr ? path : "";
    // strstr finds the mount name anywhere in the path, and any text before it is dropped. With
    // mount "/mem", "/mem//Docs/A.txt/" gives the given path "Docs/A.txt" and the key
    // "docs/a.txt".
    const char* found = strstr(rest, m_MountName.c_str());
    if (found != nullptr)
    {
        rest = found + m_MountName.size();
        while (*rest == '/')
            rest++;
    }
    core::string key(rest, kMemFile);
    if (!key.empty() && key.back() == '/')
        key.erase(key.size() - 1, 1);
    // given keeps the caller's case and only the key is lower-cased, so lookups ignore case while
    // listings can still show the original spelling.
    if (given != nullptr)
        *given = key;
    ToLowerInPlace(key);
    return key;
}

MemoryFileEntry* MemoryFileSystem::FindEntry(const core::string& key)
{
    EntryMap::iterator it = m_Entries.find(key);
    return it != m_Entries.end() ? it->second : nullptr;
}

MemoryFileEntry* MemoryFileSystem::InsertEntry(const core::string& key, const core::string& given, MemoryFileData* data)
{
    MemoryFileEntry* entry = MIRUX_NEW(MemoryFileEntry, kMemFile)();
    entry->data = data;
    entry->openState = kMemoryFileClosed;
    entry->fileFlags = 0;
    entry->givenPath.set_memory_label(kMemFile);
    // givenPath stays empty when it equals the key, and readers fall back to the key.
    if (given != key)
        entry->givenPath = given;
    // Callers reach this only for keys not yet in the map; an existing pointer under the key would
    // otherwise be overwritten without being freed.
    m_Entries[key] = entry;
    return entry;
}

MemoryFileEntry* MemoryFileSystem::GetOrCreateEntry(const char* path, bool asDirectory)
{
    core::string given(kMemFile);
    const core::string key = MakeKey(path, &given);
    MemoryFileEntry* entry = FindEntry(key);
    if (entry != nullptr)
        return entry;
    // An existing path returns its entry whatever its kind, so asDirectory matters only on
    // creation.
    return InsertEntry(key, given, asDirectory ? nullptr : NewEmptyMemoryFileData());
}

void MemoryFileSystem::FreeEntry(MemoryFileEntry* entry)
{
    // This drops only the entry's reference; MemoryFile objects still open on the same data keep
    // it alive.
    if (entry->data != nullptr)
        entry->data->Release();
    MIRUX_DELETE(entry, kMemFile);
}

bool MemoryFileSystem::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    // Modes above append are refused before any lookup.
    if (uint32_t(mode) > kFilePermissionAppend)
    {
        entry.SetError(kFileSystemErrorFailed);
        return false;
    }

    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFilePermissionRead)
        {
            // Read opens never create entries. A directory passes this check; the MemoryFile made
            // over its null data builds its own empty data, so it reads as an empty file.
            MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
            if (found == nullptr || (found->data != nullptr && found->openState == kMemoryFileOpenForWriting))
            {
                entry.SetError(kFileSystemErrorFailed);
                return false;
            }
            found->openState = kMemoryFileOpenForReading;
            file = MIRUX_NEW(MemoryFile, kMemFile)(kMemFile, found->data, kFilePermissionRead);
        }
        else
        {
            // Write, read-write and append create a missing file entry. An existing directory, or
            // a file already open for writing, is refused.
            MemoryFileEntry* found = GetOrCreateEntry(entry.GetPath(), false);
            if (found->data == nullptr || found->openState == kMemoryFileOpenForWriting)
            {
                entry.SetError(kFileSystemErrorFailed);
                return false;
            }
            file = MIRUX_NEW(MemoryFile, kMemFile)(kMemFile, found->data, mode);
            // Write truncates, append moves to the end, and read-write keeps the bytes and starts
            // at zero. If that step fails, the file is closed so the IsValid check below deletes
            // it and reports the error, and openState is left as it was.
            const bool prepared = mode == kFilePermissionWrite ? file->SetLength(0)
                : mode == kFilePermissionAppend ? file->Seek(0, kFileOriginEnd) : true;
            if (prepared)
                found->openState = kMemoryFileOpenForWriting;
            else
                file->Close();
        }
    }

    // The only file that fails here is one closed just above, since the constructor always
    // supplies data.
    if (!file->IsValid())
    {
        MIRUX_DELETE(file, kMemFile);
        entry.SetError(kFileSystemErrorFailed);
        return false;
    }
    // The handle stored here is what Close, SetLength and Size read back later.
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
    entry.SetFileHandle(file);
    entry.SetError(kFileSystemErrorNone);
    return true;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFile* file = OpenMemoryFileOf(entry);
    if (file == nullptr)
        return true;
    // Deleting the file first releases its data reference, so a count of 1 below means only the
    // map entry still holds the data.
    MIRUX_DELETE(file, kMemFile);
    entry.SetError(kFileSystemErrorNone);
    entry.SetFileHandle(nullptr);

    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
    // Another open file still sharing the bytes keeps the entry's state.
    if (found != nullptr && (found->data == nullptr || found->data->GetRefCount() == 1))
        found->openState = kMemoryFileClosed;
    return true;
}

bool MemoryFileSystem::SetLength(FileEntryData& entry, uint64_t length)
{
    // Works only on an opened entry; an entry without a file handle returns false.
    MemoryFile* file = OpenMemoryFileOf(entry);
    return file != nullptr && file->SetLength(length);
}

uint64_t MemoryFileSystem::Size(FileEntryData& entry)
{
    // An open file answers from its data. Otherwise the map entry answers, giving 0 for
    // directories and missing paths.
    MemoryFile* file = OpenMemoryFileOf(entry);
    if (file != nullptr)
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
    return found != nullptr && found->data != nullptr ? found->data->GetSize() : 0;
}

bool MemoryFileSystem::CanHandlePath(const char* path)
{
    // This is the same anywhere-in-the-path match that MakeKey uses to strip the mount name.
    return path != nullptr && strstr(path, m_MountName.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_MountName, core::string(path != nullptr ? path : ""));
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    // Unlike CanHandlePath, this requires the mount name at the very start.
    return path != nullptr && strncmp(path, m_MountName.c_str(), m_MountName.size()) == 0;
}

void MemoryFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
}

void MemoryFileSystem::DetachEntry(FileEntryData&)
{
}

bool MemoryFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(path != nullptr ? path : ""));
    Mutex::AutoLock lock(m_Mutex);
    // parent is set whether or not it exists; the result says only whether the parent names an
    // entry.
    return FindEntry(MakeKey(parent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path)
{
    // A forward slash wins, and the backslash is searched only when no forward slash is present.
    const char* slash = strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
    return found != nullptr && found->data == nullptr;
}

bool MemoryFileSystem::HasFileFlag4(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
    // Tests the bit with value 4 in the fileFlags set through SetFileFlags.
    return found != nullptr && (found->fileFlags & 4) != 0;
}

bool MemoryFileSystem::IsSymLink(FileEntryData&)
{
    return false;
}

DateTime MemoryFileSystem::GetModificationTime(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
    return found != nullptr ? found->modificationTime : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
    // Locked means a file entry open for writing; a directory never counts as locked.
    return found != nullptr && found->data != nullptr && found->openState == kMemoryFileOpenForWriting;
}

bool MemoryFileSystem::SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* found = FindEntry(MakeKey(entry.GetPath()));
    if (found == nullptr)
        return false;
    // Bits in mask are cleared, then value is or-ed in, so value bits outside mask are set too.
    // Example: flags 0110, mask 0010 and value 0001 give 0101.
    found->fileFlags = value | (found->fileFlags & ~mask);
    return true;
}

bool MemoryFileSystem::CreateFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // Any existing entry, file or directory, makes this fail. Parent directories are neither
    // checked nor created.
    if (FindEntry(MakeKey(entry.GetPath())) != nullptr)
        return false;
    GetOrCreateEntry(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileEntryData& entry)
{
    const core::string path = StripLeadingSeparator(core::string(entry.GetPath()));
    Mutex::AutoLock lock(m_Mutex);
    if (FindEntry(MakeKey(path.c_str())) != nullptr)
        return false;
    GetOrCreateEntry(path.c_str(), true);
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    const core::string key = MakeKey(entry.GetPath());
    // The empty key is the root, which cannot be deleted.
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    EntryMap::iterator self = m_Entries.find(key);
    if (self == m_Entries.end())
        return false;

    if (self->second->data == nullptr)
    {
        // Everything below key is one run of the ordered keys beginning with key + '/'.
        const core::string prefix = key + "/";
        // Example: deleting "a" with keys "a", "a/b", "a/b/c" and "ab" frees "a/b" and "a/b/c" but
        // not "ab", whose second byte is not '/'.
        EntryMap::iterator first = m_Entries.lower_bound(prefix);
        EntryMap::iterator last = first;
        while (last != m_Entries.end() && MemoryKeyHasPrefix(last->first, prefix))
            ++last;
        // A non-empty directory needs recursive; when refused, nothing is freed.
        if (first != last && !recursive)
            return false;
        for (EntryMap::iterator it = first; it != last; ++it)
            FreeEntry(it->second);
        m_Entries.erase(first, last);
    }
    // self is still valid because the erased range holds only keys after it and map erasure leaves
    // other iterators intact.
    FreeEntry(self->second);
    m_Entries.erase(self);
    return true;
}

bool MemoryFileSystem::DeleteRecursive(FileEntryData&)
{
    // Always false; Delete with recursive set is what removes subtrees.
    return false;
}

bool MemoryFileSystem::ResolveRealPath(const char*, FileEntryData&)
{
    return false;
}

bool MemoryFileSystem::Lock(FileEntryData&, FileLockMode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* source = FindEntry(MakeKey(from.GetPath()));
    if (source == nullptr || source->data == nullptr || source->openState == kMemoryFileOpenForWriting)
        return false;
    // The copy owns its bytes from the start: later writes to either side
    // never show through the other.
    MemoryFileData* copy = source->data->Clone();
    // A missing destination is created without data and becomes a file once it takes the copy. Any
    // existing destination, file or directory, has its data released and replaced.
    MemoryFileEntry* destination = GetOrCreateEntry(to.GetPath(), true);
    if (destination->data != nullptr)
        destination->data->Release();
    destination->data = copy;
    return true;
}

bool MemoryFileSystem::Move(FileEntryData& from, FileEntryData& to)
{
    core::string sourceGiven(kMemFile);
    const core::string sourceKey = MakeKey(from.GetPath(), &sourceGiven);
    if (sourceKey.empty())
        return false;
    core::string destinationGiven(kMemFile);
    const core::string destinationKey = MakeKey(to.GetPath(), &destinationGiven);

    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* destination = FindEntry(destinationKey);
    // A directory destination is refused; an existing file destination is overwritten below.
    if (destination != nullptr && destination->data == nullptr)
        return false;
    EntryMap::iterator source = m_Entries.find(sourceKey);
    if (source == m_Entries.end())
        return false;
    // Moving onto the same key, or moving a file open for writing, is refused.
    if (destinationKey == sourceKey || (source->second->data != nullptr && source->second->openState == kMemoryFileOpenForWriting))
        return false;
    // A directory cannot move into its own subtree.
    const core::string prefix = sourceKey + "/";
    // Example: moving "a" to "a/b" would put the new keys inside the run being moved.
    if (MemoryKeyHasPrefix(destinationKey, prefix))
        return false;

    struct MovedMemoryEntry
    {
        core::string key;
        MemoryFileEntry* entry;
    };
    std::vector<MovedMemoryEntry> moved;
    moved.push_back(MovedMemoryEntry { source->first, source->second });
    // A directory carries its whole subtree. Any file in it open for writing refuses the move
    // before anything has changed.
    if (source->second->data == nullptr)
    {
        for (EntryMap::iterator it = m_Entries.lower_bound(prefix); it != m_Entries.end() && MemoryKeyHasPrefix(it->first, prefix); ++it)
        {
            if (it->second->data != nullptr && it->second->openState == kMemoryFileOpenForWriting)
                return false;
            moved.push_back(MovedMemoryEntry { it->first, it->second });
        }
    }

    // Every moved entry leaves the map before any is placed, so that a new
    // place never lands on an entry still waiting to move.
    for (const MovedMemoryEntry& item : moved)
        m_Entries.erase(item.key);
    for (const MovedMemoryEntry& item : moved)
    {
        const core::string& oldGiven = item.entry->givenPath.empty() ? item.key : item.entry->givenPath;
        // Example: moving "docs" to "old/docs" turns key "docs/a.txt" into "old/docs/a.txt". The
        // given spelling keeps whatever follows the same number of characters.
        const core::string key = destinationKey + item.key.substr(sourceKey.size());
        const core::string given = destinationGiven + oldGiven.substr(sourceKey.size());
        // An existing file at the new key gives up its bytes and takes the moved ones, keeping its
        // own givenPath and openState.
        MemoryFileEntry* target = FindEntry(key);
        if (target != nullptr)
        {
            if (target->data != nullptr)
                target->data->Release();
        }
        else
            target = InsertEntry(key, given, nullptr);
        target->data = item.entry->data;
        target->modificationTime = item.entry->modificationTime;
        target->fileFlags = item.entry->fileFlags;
        // Clearing data first stops FreeEntry from releasing the reference that now belongs to
        // target.
        item.entry->data = nullptr;
        FreeEntry(item.entry);
    }
    return true;
}

bool MemoryFileSystem::ExistsUnlessFlagged(FileEntryData&, bool)
{
    return false;
}

bool MemoryFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void*, uint32_t filterFlags)
{
    const core::string key = MakeKey(entry.GetPath());
    // The mount name goes in front of listed paths only when the request itself was absolute.
    const bool absolute = IsAbsolutePath(entry.GetPath());

    Mutex::AutoLock lock(m_Mutex);
    core::string prefix(kMemFile);
    EntryMap::iterator it;
    if (!key.empty())
    {
        // A missing start path fails. A start path naming a file lists nothing and still returns
        // true, since no key follows it with '/'.
        if (m_Entries.find(key) == m_Entries.end())
            return false;
        prefix = key + "/";
        it = m_Entries.lower_bound(prefix);
    }
    else
    {
        // The root itself is the first entry and is not listed.
        it = m_Entries.upper_bound(key);
    }

    // For the root the prefix is empty, so every remaining key matches.
    for (; it != m_Entries.end() && MemoryKeyHasPrefix(it->first, prefix); ++it)
    {
        // Without recursive, keys with another '/' after the prefix are skipped, which leaves only
        // direct children.
        if (!recursive && strchr(it->first.c_str() + prefix.size(), '/') != nullptr)
            continue;
        const MemoryFileEntry* element = it->second;
        const core::string& shown = element->givenPath.empty() ? it->first : element->givenPath;
        const core::string path = absolute ? m_MountName + "/" + shown : shown;
        // A cut path would name another file.
        if (path.size() > size_t(FileEntryData::kMaxPathLength))
            continue;
        const bool isDirectory = element->data == nullptr;
        // The filter sees only the last component of the path, which may show the mount name or
        // the given spelling.
        if (IsSkippedByEnumerationFilter(GetLastPathComponent(path.c_str()), isDirectory, false, filterFlags))
            continue;

        FileEntryInfo info;
        memcpy(info.path, path.c_str(), path.size() + 1);
        info.modificationTime = element->modificationTime;
        info.isDirectory = isDirectory;
        info.isSymLink = false;
        info.isHidden = false;
        list.push_back(info);
    }
    return true;
}

bool MemoryFileSystem::TouchFile(FileEntryData&)
{
    return false;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    // The path is lower-cased into a key first, so existence ignores case.
    return FindEntry(MakeKey(entry.GetPath())) != nullptr;
}

/*
 * Serves mounted archives as a read-only file system. MountArchive reads an archive's header,
 * keeps its reader under the archive path, and maps the mount prefix plus each node's path to that
 * reader and node in m_Nodes. Lookups turn a path into a node key by cutting off the mount path,
 * or else the folder of the first matching archive. Open builds an ArchiveReadFile that holds a
 * reference to the reader and reads the node's bytes through it at the node's offset. m_Mutex
 * guards the archive lists and the node map. Every call that would change something returns false,
 * and InstallPlayerDataArchive installs this handler for a data folder and mounts one archive in
 * it.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem/EnumerationFilter.h"

namespace
{
// A byte prefix test only: an empty prefix (length 0) matches every path.
bool ArchivePathHasPrefix(const char* path, const char* prefix, size_t prefixLength)
{
    return strncmp(path, prefix, prefixLength) == 0;
}

// The factory handed to InstallArchiveHandler; the handler is allocated under the kMemFile label.
FileSystemHandler* CreatePlayerDataArchiveHandler(const char* mountPath)
{
    return MIRUX_NEW(ArchiveFileSystem, kMemFile)(mountPath);
}
}

// ---------------------------------------------------------------------------
// ArchiveFileSystem

ArchiveFileSystem::ArchiveFileSystem(const char* mountPath)
    : m_MountPath(mountPath != nullptr ? mountPath : "")
    , m_Archives(kMemDynamicArray)
{
    // A trailing slash is dropped so that ToRelativePath can skip the separator itself: "/data/"
    // becomes "/data", and "/data/a" then yields "a".
    if (!m_MountPath.empty() && m_MountPath.back() == '/')
        m_MountPath.erase(m_MountPath.size() - 1);
    // The map reserves these two keys as markers, so neither string can be used as an archive
    // path.
    m_ArchivePaths.set_empty_key(core::string());
    m_ArchivePaths.set_deleted_key(core::string("<>"));
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Nodes are cleared first because each entry points into a reader's node list; each reader is
    // then released once for its map entry, and m_Archives holds the same pointers without a
    // reference of its own.
    m_Nodes.clear();
    for (ArchivePathMap::iterator it = m_ArchivePaths.begin(); it != m_ArchivePaths.end(); ++it)
        it->second->Release();
    m_ArchivePaths.clear();
    m_Archives.clear_dealloc();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* prefix)
{
    if (archivePath == nullptr)
        return false;

    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (reader->ReadHeader(FileEntryData(archivePath), 0, true) != kArchiveReadOk)
    {
        // A failed header leaves the reader with only its creation reference, which this releases.
        reader->Release();
        return false;
    }
    reader->SetMountPrefix(core::string(prefix != nullptr ? prefix : ""));

    Mutex::AutoLock lock(m_Mutex);
    m_ArchivePaths.resize(m_ArchivePaths.size() + 1);
    // A duplicate archive path is refused: the new reader is closed and released, and the earlier
    // mount stays as it was.
    if (!m_ArchivePaths.insert(ArchivePathMap::value_type(core::string(archivePath), reader)).second)
    {
        reader->ReleaseArchiveFile();
        reader->Release();
        return false;
    }
    // The folder of the archive file is what BeginsWithMountedFolder and ToRelativePath match
    // absolute paths against.
    reader->SetArchiveFolder(DeleteLastPathNameComponent(core::string(archivePath)));

    m_Archives.push_back(reader);
    const ArchiveNodeList& nodes = reader->GetNodes();
    for (size_t i = 0; i < nodes.size(); i++)
    {
        const MountedNode mounted = { reader, &nodes[i] };
        // The key is the prefix followed by the node path, for example "" and "a/b.txt" give
        // "a/b.txt"; insert_or_assign lets a later archive's node take over a key that is already
        // mapped.
        m_Nodes.insert_or_assign(reader->GetMountPrefix() + nodes[i].path, mounted);
    }

    // Closed until the first node is opened.
    reader->ReleaseArchiveFile();
    return true;
}

// True when the folder of any mounted archive is a byte prefix of the path.
bool ArchiveFileSystem::BeginsWithMountedFolder(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Archives.size(); i++)
    {
        const core::string& folder = m_Archives[i]->GetArchiveFolder();
        if (ArchivePathHasPrefix(path, folder.c_str(), folder.size()))
            return true;
    }
    return false;
}

// The mount path is tried first, then archive folders in mount order, taking the first match; one
// leading slash is then skipped, so "/data/a/b" under "/data" gives "a/b". The result points into
// the caller's string, and an unmatched path comes back whole.
const char* ArchiveFileSystem::ToRelativePath(const char* path)
{
    const char* rest = path;
    if (ArchivePathHasPrefix(path, m_MountPath.c_str(), m_MountPath.size()))
        rest = path + m_MountPath.size();
    else
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = 0; i < m_Archives.size(); i++)
        {
            const core::string& folder = m_Archives[i]->GetArchiveFolder();
            if (ArchivePathHasPrefix(path, folder.c_str(), folder.size()))
            {
                rest = path + folder.size();
                break;
            }
        }
    }
    if (*rest == '/')
        rest++;
    return rest;
}

// Every caller in this file holds m_Mutex, since m_Nodes is read here; the returned pointer stays
// valid until the map changes.
const ArchiveFileSystem::MountedNode* ArchiveFileSystem::FindNode(const char* path)
{
    NodeMap::const_iterator it = m_Nodes.find(std::string_view(ToRelativePath(path)));
    return it != m_Nodes.end() ? &it->second : nullptr;
}

// Only read access is accepted; the flags argument is ignored.
bool ArchiveFileSystem::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    if (mode != kFilePermissionRead)
        return false;

    Mutex::AutoLock lock(m_Mutex);
    const MountedNode* found = FindNode(entry.GetPath());
    if (found == nullptr)
        return false;

    // The file takes its own reference to the reader, so the reader outlives an unmount of its map
    // entry while the file is open.
    ArchiveReadFile* file = MIRUX_NEW(ArchiveReadFile, kMemFile)(found->reader, found->node);
    if (!file->IsValid())
    {
        MIRUX_DELETE(file, kMemFile);
        entry.SetError(kFileSystemErrorFailed);
        return false;
    }
    // A failed open shows in the reads; the node itself exists.
    found->reader->OpenArchiveFile();
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
    entry.SetFileHandle(file);
    return true;
}

bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    // Without an open file there is nothing to close; otherwise the file is deleted and the
    // entry's handle cleared.
    IFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    MIRUX_DELETE(file, kMemFile);
    entry.SetError(kFileSystemErrorNone);
    entry.SetFileHandle(nullptr);
    return true;
}

bool ArchiveFileSystem::SetLength(FileEntryData&, uint64_t)
{
    return false;
}

// An open file reports its own size; otherwise the node's size is looked up without opening
// anything, and a missing node gives 0.
uint64_t ArchiveFileSystem::Size(FileEntryData& entry)
{
    IFile* file = OpenFileOf(entry);
    if (file != nullptr)
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    const MountedNode* found = FindNode(entry.GetPath());
    return found != nullptr ? found->node->size : 0;
}

bool ArchiveFileSystem::CanHandlePath(const char* path)
{
    return IsAbsolutePath(path);
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_MountPath, core::string(path));
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    if (ArchivePathHasPrefix(path, m_MountPath.c_str(), m_MountPath.size()))
        return true;
    return BeginsWithMountedFolder(path);
}

void ArchiveFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
}

void ArchiveFileSystem::DetachEntry(FileEntryData&)
{
}

const char* ArchiveFileSystem::Name() const
{
    return "Archive";
}

// The parent string is set even when the result is false, which happens when the parent has no
// node of its own.
bool ArchiveFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(path));
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(parent.c_str()) != nullptr;
}

const char* ArchiveFileSystem::GetLastPathComponent(const char* path)
{
    return path;
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const MountedNode* found = FindNode(entry.GetPath());
    return found != nullptr && (found->node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(entry.GetPath()) != nullptr;
}

// Archive nodes carry no time, so a default DateTime is returned.
DateTime ArchiveFileSystem::GetModificationTime(FileEntryData&)
{
    return DateTime();
}

// A read-only file system: nothing below changes anything.
bool ArchiveFileSystem::HasFileFlag4(FileEntryData&) { return false; }
bool ArchiveFileSystem::IsSymLink(FileEntryData&) { return false; }
bool ArchiveFileSystem::IsLocked(FileEntryData&) { return false; }
bool ArchiveFileSystem::QueryEntryFlag(FileEntryData&, uint32_t) { return false; }
bool ArchiveFileSystem::SetFileFlags(FileEntryData&, uint32_t, uint32_t) { return false; }
bool ArchiveFileSystem::CreateFile(FileEntryData&) { return false; }
bool ArchiveFileSystem::CreateDirectory(FileEntryData&) { return false; }
bool ArchiveFileSystem::Delete(FileEntryData&, bool) { return false; }
bool ArchiveFileSystem::DeleteRecursive(FileEntryData&) { return false; }
bool ArchiveFileSystem::ResolveRealPath(const char*, FileEntryData&) { return false; }
bool ArchiveFileSystem::Lock(FileEntryData&, FileLockMode) { return false; }
bool ArchiveFileSystem::Copy(FileEntryData&, FileEntryData&) { return false; }
bool ArchiveFileSystem::ExistsUnlessFlagged(FileEntryData&, bool) { return false; }
bool ArchiveFileSystem::TouchFile(FileEntryData&) { return false; }

// Lists the nodes below a directory key in map order: an empty key lists from the first node, and
// any other key must exist as a node itself, or the call fails.
bool ArchiveFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, void*, uint32_t filterFlags)
{
    std::string_view relative(ToRelativePath(entry.GetPath()));
    if (!relative.empty() && relative.back() == '/')
        relative.remove_suffix(1);
    // Computed before m_Mutex is taken, as IsAbsolutePath can lock it through
    // BeginsWithMountedFolder.
    const bool absolute = IsAbsolutePath(entry.GetPath());

    Mutex::AutoLock lock(m_Mutex);
    NodeMap::const_iterator it = m_Nodes.begin();
    if (!relative.empty())
    {
        it = m_Nodes.find(relative);
        if (it == m_Nodes.end())
            return false;
        // The directory's own node is not listed.
        ++it;
    }

    for (; it != m_Nodes.end(); ++it)
    {
        const std::string_view key = NodeKeyLess::View(it->first);
        size_t below = 0;
        if (!relative.empty())
        {
            // Stops at the first key that no longer starts with the directory key, taking keys
            // that share the prefix to follow one another in NodeKeyLess order.
            if (key.compare(0, relative.size(), relative) != 0)
                break;
            // A neighbour such as "dir-2" of "dir", not an entry below it.
            if (key.size() == relative.size() || key[relative.size()] != '/')
                continue;
            below = relative.size() + 1;
        }
        // Without recursion, keys with another slash after the directory part are skipped: under
        // "a", "a/b/c" is skipped and "a/b" is listed.
        if (!recursive && key.find('/', below) != std::string_view::npos)
            continue;

        core::string path(kMemString);
        // A request by absolute path gets the archive folder and a slash in front of each key; a
        // relative request gets the key alone.
        if (absolute)
        {
            path = it->second.reader->GetArchiveFolder();
            path += '/';
        }
        path.append(key.data(), key.size());

        FileEntryInfo info;
        // The path is cut to kMaxPathLength bytes before its terminator is written.
        const size_t length = path.size() < size_t(FileEntryData::kMaxPathLength) ? path.size() : size_t(FileEntryData::kMaxPathLength);
        memcpy(info.path, path.c_str(), length);
        info.path[length] = '\0';
        info.modificationTime = DateTime();
        info.isDirectory = (it->second.node->flags & kArchiveNodeDirectory) != 0;
        info.isSymLink = false;
        info.isHidden = false;

        // The filter sees only the part after the last slash.
        const char* name = strrchr(info.path, '/');
        name = name != nullptr ? name + 1 : info.path;
        if (!IsSkippedByEnumerationFilter(name, info.isDirectory, info.isHidden, filterFlags))
            list.push_back(info);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The player data archive

bool FileSystem::InstallPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    if (dataFolder == nullptr)
        dataFolder = "";
    if (archivePath == nullptr)
        archivePath = "";

    FileEntryData entry(archivePath);
    // The archive must be reachable through an existing handler, or the local file system stays in
    // use.
    if (entry.GetHandler() == nullptr || !entry.Exists())
    {
        ConsolePrint("Player data archive not found at `%s`, using local filesystem\n", archivePath);
        return false;
    }

    // The cast gives null when the installed handler is not an ArchiveFileSystem; the archive is
    // mounted with an empty prefix, so its nodes keep their own paths.
    ArchiveFileSystem* archives = dynamic_cast<ArchiveFileSystem*>(InstallArchiveHandler(dataFolder, CreatePlayerDataArchiveHandler));
    if (archives == nullptr || !archives->MountArchive(archivePath, nullptr))
    {
        ConsolePrint("Failed to install Player data archive: %s!", archivePath);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// ArchiveReadFile

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader)
    , m_Node(node)
    , m_Position(0)
{
    // This reference is given up in Close.
    if (m_Reader != nullptr)
        m_Reader->AddRef();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::IsValid() const
{
    return m_Reader != nullptr;
}

// m_Reader is cleared after release, so calling Close again, as the destructor does, does nothing.
bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        m_Reader->ReleaseArchiveFile();
        // The last reference destroys the reader.
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    // Reading at exactly the end of the node is allowed and reads nothing.
    if (m_Reader == nullptr || offset > m_Node->size)
        return false;
    const uint64_t available = m_Node->size - offset;
    // The count is clamped to the node: with size 100, offset 90 and 50 asked, 10 bytes are read.
    const uint64_t count = size < available ? size : available;
    // A node placed past the end of the addressable stream reads nothing.
    if (m_Node->offset > UINT64_MAX - offset)
        return false;
    const bool read = m_Reader->Read(m_Node->offset + offset, count, buffer, bytesRead);
    // After a failed read the position is set to the requested offset, not past it.
    m_Position = read ? offset + bytesRead : offset;
    return read;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    // Sequential reads continue from the position ReadAt last left.
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool ArchiveReadFile::WriteAt(uint64_t, uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ArchiveReadFile::Write(uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ArchiveReadFile::Seek(int64_t offset, FileOrigin origin)
{
    // 128-bit arithmetic keeps the unsigned size plus a signed offset from overflowing.
    const __int128 size = __int128(m_Node->size);
    __int128 target;
    if (origin == kFileOriginEnd)
        target = size - offset;
    else if (origin == kFileOriginCurrent)
        target = __int128(m_Position) + offset;
    else
        target = offset;
    // Only positions from 0 up to size - 1 are accepted, so a seek on an empty node always fails.
    if (target < 0 || target >= size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

uint64_t ArchiveReadFile::Tell()
{
    return m_Position;
}

bool ArchiveReadFile::SetLength(uint64_t)
{
    return false;
}

uint64_t ArchiveReadFile::Size()
{
    return m_Node->size;
}

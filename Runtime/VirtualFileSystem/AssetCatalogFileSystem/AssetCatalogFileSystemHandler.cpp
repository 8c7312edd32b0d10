/*
 * Serves read-only files whose paths start with a fixed prefix from assets in a catalog folder
 * through the DataAsset API. Open maps the path to an asset name by stripping the prefix and
 * leading slashes, opens the asset and stores a heap-allocated DataAssetReader with its length and
 * cursor in the entry's file handle. ReadAt, Read, Seek, Tell and Size use that state, and Close
 * frees it. Size and Exists also work on unopened entries by asking the catalog directly. Writing,
 * creating, deleting, enumerating and flag queries fail, and several of them also set
 * kFileSystemErrorNotSupported on the entry.
 */
#include "Runtime/VirtualFileSystem/AssetCatalogFileSystem/AssetCatalogFileSystemHandler.h"

#include <cstring>

#include "Platform/Device/DataAsset.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// The state of one open entry, kept in its file handle.
struct DataAssetReader
{
    DataAsset asset;
    uint64_t length;
    uint64_t position;
};

// Close sets the handle back to null, which the other methods test for before using the reader.
DataAssetReader* GetReader(FileEntryData& entry)
{
    return static_cast<DataAssetReader*>(entry.GetFileHandle());
}

// Marks the entry's error as not supported and returns false, for operations the catalog cannot
// answer.
bool Refuse(FileEntryData& entry)
{
    entry.SetError(kFileSystemErrorNotSupported);
    return false;
}

bool HasPrefix(const char* path, const core::string& prefix)
{
    // A prefix match only; an empty prefix matches every non-null path.
    return path != nullptr && strncmp(path, prefix.c_str(), prefix.size()) == 0;
}
}

// Null arguments become empty strings, so both members always hold a valid string.
AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder)
    : m_Prefix(prefix != nullptr ? prefix : "")
    , m_CatalogFolder(catalogFolder != nullptr ? catalogFolder : "")
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler()
{
}

const char* AssetCatalogFileSystemHandler::GetAssetName(const char* path) const
{
    if (path == nullptr)
        return "";
    const char* prefix = m_Prefix.c_str();
    // Strips characters while they match the prefix and stops at the first difference; with prefix
    // assets: the path assets:/tex/a.png becomes tex/a.png once the slashes below are skipped.
    while (*prefix != '\0' && *path == *prefix)
    {
        ++path;
        ++prefix;
    }
    while (*path == '/')
        ++path;
    return path;
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    // Only read access is supported; any other mode fails without setting an error.
    if (mode != kFilePermissionRead)
        return false;
    DataAssetReader* reader = MIRUX_NEW(DataAssetReader, kMemFile)();
    // On failure the reader is deleted here, so the entry's handle is never set.
    if (!reader->asset.Open(m_CatalogFolder.c_str(), GetAssetName(entry.GetPath())))
    {
        MIRUX_DELETE(reader, kMemFile);
        return false;
    }
    // The length is read once at open; later reads and seeks are bounded by this stored value.
    reader->length = reader->asset.GetLength();
    reader->position = 0;
    entry.SetFileHandle(reader);
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    DataAssetReader* reader = GetReader(entry);
    if (reader == nullptr || !reader->asset.IsOpen())
        return false;
    uint64_t count = 0;
    // An offset past the end reads nothing and still succeeds with bytesRead of 0; length 100,
    // offset 90 and size 50 copy 10 bytes.
    if (offset <= reader->length)
    {
        // Compared against what is left, so no size can wrap past the end.
        const uint64_t left = reader->length - offset;
        count = size > left ? left : size;
    }
    if (count > 0)
        memcpy(buffer, reader->asset.GetBytes() + offset, static_cast<size_t>(count));
    bytesRead = count;
    // The cursor follows every positioned read, so a following Read continues from offset + count.
    reader->position = offset + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    DataAssetReader* reader = GetReader(entry);
    if (reader == nullptr)
        return false;
    // Sequential reads are positioned reads from the stored cursor.
    return ReadAt(entry, reader->position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Write(FileEntryData&, uint64_t, const void*, uint64_t&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    DataAssetReader* reader = GetReader(entry);
    if (reader == nullptr)
        return false;
    // The handle is cleared after deleting, so a second Close returns false instead of freeing the
    // reader twice.
    MIRUX_DELETE(reader, kMemFile);
    entry.SetFileHandle(nullptr);
    entry.SetError(kFileSystemErrorNone);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    DataAssetReader* reader = GetReader(entry);
    if (reader == nullptr || !reader->asset.IsOpen())
        return false;
    // Targets are unsigned: one before the start wraps above the length and
    // fails like one past the end.
    const uint64_t distance = static_cast<uint64_t>(offset);
    uint64_t target;
    // From the end the distance is subtracted: length 100 and offset 10 give 90.
    switch (origin)
    {
        case kFileOriginBegin: target = distance; break;
        case kFileOriginCurrent: target = reader->position + distance; break;
        case kFileOriginEnd: target = reader->length - distance; break;
        default:
            reader->position = 0;
            return true;
    }
    // Seeking exactly to the length is allowed; one byte further fails and leaves the cursor
    // unchanged.
    if (target > reader->length)
        return false;
    reader->position = target;
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Tell(FileEntryData& entry)
{
    DataAssetReader* reader = GetReader(entry);
    return reader != nullptr ? reader->position : 0;
}

bool AssetCatalogFileSystemHandler::SetLength(FileEntryData&, uint64_t)
{
    return false;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileEntryData& entry)
{
    // An open entry answers from its stored length; otherwise the catalog is asked, and a missing
    // asset reports 0 like an empty one.
    if (DataAssetReader* reader = GetReader(entry))
        return reader->length;
    uint64_t length = 0;
    if (!DataAssetExists(m_CatalogFolder.c_str(), GetAssetName(entry.GetPath()), &length))
        return 0;
    return length;
}

bool AssetCatalogFileSystemHandler::CanHandlePath(const char* path)
{
    return HasPrefix(path, m_Prefix);
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    // Joins the prefix and the path with AppendPathName; a null path joins as an empty one.
    return AppendPathName(m_Prefix, core::string(path != nullptr ? path : ""));
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path)
{
    return HasPrefix(path, m_Prefix);
}

void AssetCatalogFileSystemHandler::AttachEntry(FileEntryData& entry)
{
    entry.SetHandler(this);
    entry.SetAccessorHandler(this);
}

void AssetCatalogFileSystemHandler::DetachEntry(FileEntryData&)
{
}

const char* AssetCatalogFileSystemHandler::Name() const
{
    return "AssetCatalog";
}

bool AssetCatalogFileSystemHandler::GetParentDirectory(const char*, core::string&)
{
    return false;
}

const char* AssetCatalogFileSystemHandler::GetLastPathComponent(const char*)
{
    return nullptr;
}

bool AssetCatalogFileSystemHandler::IsDirectory(FileEntryData&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::HasFileFlag4(FileEntryData& entry)
{
    return Refuse(entry);
}

bool AssetCatalogFileSystemHandler::IsSymLink(FileEntryData& entry)
{
    return Refuse(entry);
}

DateTime AssetCatalogFileSystemHandler::GetModificationTime(FileEntryData& entry)
{
    Refuse(entry);
    return DateTime();
}

bool AssetCatalogFileSystemHandler::IsLocked(FileEntryData& entry)
{
    return Refuse(entry);
}

bool AssetCatalogFileSystemHandler::SetFileFlags(FileEntryData&, uint32_t, uint32_t)
{
    return false;
}

bool AssetCatalogFileSystemHandler::CreateFile(FileEntryData&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::CreateDirectory(FileEntryData&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Delete(FileEntryData&, bool)
{
    return false;
}

bool AssetCatalogFileSystemHandler::ResolveRealPath(const char*, FileEntryData& realPath)
{
    return Refuse(realPath);
}

bool AssetCatalogFileSystemHandler::Lock(FileEntryData&, FileLockMode)
{
    return true;
}

bool AssetCatalogFileSystemHandler::Copy(FileEntryData& from, FileEntryData&)
{
    return Refuse(from);
}

bool AssetCatalogFileSystemHandler::ExistsUnlessFlagged(FileEntryData& entry, bool)
{
    return Refuse(entry);
}

bool AssetCatalogFileSystemHandler::Enumerate(FileEntryData&, FileEntryInfoList&, bool, void*, uint32_t)
{
    return false;
}

bool AssetCatalogFileSystemHandler::TouchFile(FileEntryData& entry)
{
    return Refuse(entry);
}

bool AssetCatalogFileSystemHandler::Exists(FileEntryData& entry)
{
    // Asks the catalog directly, so it works without opening the entry.
    return DataAssetExists(m_CatalogFolder.c_str(), GetAssetName(entry.GetPath()), nullptr);
}

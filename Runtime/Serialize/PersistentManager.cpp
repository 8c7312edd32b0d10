/*
 * Maps objects stored in serialized files to runtime instance identifiers, opens those files on
 * demand, reads objects out of them and hands the results to the live object registry. Each opened
 * path has a file index. For each file, two sorted index maps translate the file's own
 * external-file numbers to global indices, and an identifier remapper pairs (file index, local
 * identifier) with an instance ID. Reading produces an object and parks it in the activation
 * queue, first as a placeholder or unread entry and then as ready once its data is in; integration
 * later registers it and calls AwakeFromLoad. The main mutex guards files and identifiers and is
 * taken before the integration mutex, which guards the activation queue; a load reads first, then
 * resolves placeholders, then integrates.
 */
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringHelpers.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/VirtualFileSystem/ResourceImage.h"

// Sections: the installed manager; load progress; internal tables and the
// identifier remapper; construction; files; identifiers; reading; loading;
// integration.

namespace
{
// Published with release and read with acquire, so a thread that sees the pointer also sees the
// manager's constructed state.
std::atomic<PersistentManager*> s_PersistentManager(nullptr);
// Set by SetProduceScriptComponentHook; while it is null, ProduceObject calls no hook and
// ReadScriptOfObject reads nothing ahead.
ProduceScriptComponentHook s_ProduceScriptComponentHook = nullptr;

// Sentinel file index: no read is under way (m_ActiveReadFile), or no preallocated range is set.
const int32_t kPersistentManagerNoFile = -1;
const uint64_t kPersistentManagerReadCacheSize = 7168;
const int32_t kPersistentManagerReadMode = 1;

// Reported when a load or reload is asked for while m_ActiveReadFile shows a read under way.
const char kPersistentManagerRecursionMessage[] =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
    "(Constructors of C# classes may not load objects either. See stacktrace.)";

// Resource images read whole into memory beside a serialized file, by slot.
const char* const kPersistentManagerResourceImageExtensions[] = {"resG", "res"};

// True when any component separated by '/' or '\' is exactly "..": "a/../b" matches, "..a" and
// "a.." do not. The loop runs while start <= length so a trailing component is checked, and it
// stops once start passes length.
bool PersistentManagerHasParentComponent(const core::string& path)
{
    const char* text = path.c_str();
    const size_t length = path.size();
    size_t start = 0;
    while (start <= length)
    {
        size_t end = start;
        while (end < length && text[end] != '/' && text[end] != '\\')
            end++;
        if (end - start == 2 && text[start] == '.' && text[start + 1] == '.')
            return true;
        start = end + 1;
    }
    return false;
}

// `path` lies inside `folder` (both absolute, '/' separated).
bool PersistentManagerIsInsideFolder(const core::string& path, const core::string& folder)
{
    // A path equal to the folder, or any path when the folder is empty, is not inside. Example:
    // folder "/data" holds "/data/a" but not "/database", because the character after the prefix
    // must be '/' unless the folder itself ends in '/'.
    if (folder.empty() || path.size() <= folder.size())
        return false;
    if (std::strncmp(path.c_str(), folder.c_str(), folder.size()) != 0)
        return false;
    return folder.c_str()[folder.size() - 1] == '/' || path.c_str()[folder.size()] == '/';
}
}

void SetProduceScriptComponentHook(ProduceScriptComponentHook hook)
{
    s_ProduceScriptComponentHook = hook;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager.load(std::memory_order_acquire);
}

void SetPersistentManager(PersistentManager* manager)
{
    s_PersistentManager.store(manager, std::memory_order_release);
}

PersistentManager& GetPersistentManager()
{
    // Dereferences without a check, so a manager must have been installed with
    // SetPersistentManager first.
    return *GetPersistentManagerPtr();
}

// --- Load progress

void LoadProgress::AddCallback(LoadProgressCallback function, void* userData)
{
    LoadProgressCallbackEntry entry = {function, userData};
    // Callbacks run in the order they were added, each with its own user data, from ObjectRead.
    callbacks.push_back(entry);
}

void LoadProgress::Advance()
{
    // done is clamped to total, so extra calls leave the fraction at scale. Example: total 4 and
    // scale 0.5 give 2 * 0.5 / 4 = 0.25 after two calls; with total 0 the output is 1.
    done = std::min(done + 1.0f, total);
    if (output != nullptr)
        *output = total == 0.0f ? 1.0f : done * scale / total;
}

void LoadProgress::ObjectRead(Object* object)
{
    // Called once for each object actually read by LoadObjects and LoadFileCompletely, not for
    // skipped slots.
    for (const LoadProgressCallbackEntry& entry : callbacks)
        entry.function(object, entry.userData);
}

// --- Internal tables

struct PersistentManager::IndexMaps
{
    // (key, value) pairs sorted by key.
    typedef std::vector<std::pair<int32_t, int32_t>, stl_allocator<std::pair<int32_t, int32_t>, kMemSerialization> > Map;

    // One map per file index, kept the same length as m_Streams by AddStream.
    std::vector<Map, stl_allocator<Map, kMemSerialization> > maps;

    static void Insert(Map& map, int32_t key, int32_t value)
    {
        // Pairing the key with INT32_MIN, the smallest second value, makes lower_bound stop on the
        // first pair whose key is not less than key. An existing key has its value replaced, so
        // each key appears once; a new key is inserted in place, keeping the order that binary
        // search needs.
        Map::iterator found = std::lower_bound(map.begin(), map.end(), std::make_pair(key, INT32_MIN));
        if (found != map.end() && found->first == key)
            found->second = value;
        else
            map.insert(found, std::make_pair(key, value));
    }

    static bool Find(const Map& map, int32_t key, int32_t& value)
    {
        // Same search as Insert; value is written only when the key is present.
        Map::const_iterator found = std::lower_bound(map.begin(), map.end(), std::make_pair(key, INT32_MIN));
        if (found == map.end() || found->first != key)
            return false;
        value = found->second;
        return true;
    }
};

struct PersistentManager::PathRemapTable
{
    // Pairs a path as files name it with the path actually opened.
    typedef std::pair<core::string, core::string> Entry;
    // Sorted by path, exact comparison.
    std::vector<Entry, stl_allocator<Entry, kMemManager> > entries;

    struct PathLess
    {
        bool operator()(const Entry& entry, const core::string& path) const { return entry.first < path; }
    };

    // Exact, case-sensitive match by binary search. On null, GetStream turns the name into an
    // absolute path itself.
    const core::string* Find(const core::string& path) const
    {
        auto found = std::lower_bound(entries.begin(), entries.end(), path, PathLess());
        return found != entries.end() && found->first == path ? &found->second : nullptr;
    }
};

struct PersistentManager::PathSet
{
    std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemManager> > paths;
};

struct PersistentManager::ActivationQueue
{
    // Every produced object stays in the queue, unregistered, until integration removes it; loaded
    // and ready mark how far it has got.
    struct Entry
    {
        int32_t instanceID;
        Object* object;
        // The object's data has been read: it may be integrated.
        bool ready;
        // Reading has been started (false for a placeholder made for a reference).
        bool loaded;
    };

    typedef google::dense_hash_map<int32_t, Entry, InstanceIDHash, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, Entry>, kMemSerialization> > Map;

    Map entries;

    ActivationQueue()
    {
        // dense_hash_map needs its reserved empty and deleted keys set before use.
        entries.set_empty_key(kInstanceIDMapEmptyKey);
        entries.set_deleted_key(kInstanceIDMapDeletedKey);
    }

    Entry* Find(int32_t instanceID)
    {
        Map::iterator found = entries.find(instanceID);
        return found != entries.end() ? &found->second : nullptr;
    }
};

// Instance identifiers of file objects: a forward and a reverse map, plus a
// range handed out by arithmetic while one file is loaded with preallocation.
class PersistentManager::IdentifierRemapper
{
public:
    IdentifierRemapper()
    {
        m_Reverse.set_empty_key(kInstanceIDMapEmptyKey);
        m_Reverse.set_deleted_key(kInstanceIDMapDeletedKey);
    }

    int32_t GetOrCreateInstanceID(const FileObjectIdentifier& fileObject)
    {
        // A reference to no file gets instance ID 0, the same value a null reference yields.
        if (fileObject.fileIndex == kPersistentManagerNoFile)
            return 0;
        // Inside a preallocated range the ID is computed, not stored: first + 2 x local. Example:
        // first 12 and last 22 cover locals 0 to 5, so local 3 gives 18. Locals outside the range
        // fall through to the maps.
        if (m_PreallocatedFile == fileObject.fileIndex && fileObject.localIdentifier >= 0 &&
            fileObject.localIdentifier <= (int64_t(m_PreallocatedLast) - m_PreallocatedFirst) / 2)
            return int32_t(m_PreallocatedFirst + 2 * fileObject.localIdentifier);
        ForwardMap::iterator found = m_Forward.find(fileObject);
        if (found != m_Forward.end())
            return found->second;
        // IDs step by 2 from the last one assigned, so each new pair gets an ID above every
        // earlier one, including the top of any preallocated range.
        m_LastAssigned += 2;
        m_Forward.insert(std::make_pair(fileObject, m_LastAssigned));
        m_Reverse.insert(std::make_pair(m_LastAssigned, fileObject));
        return m_LastAssigned;
    }

    bool InstanceIDToFileObject(int32_t instanceID, FileObjectIdentifier& result) const
    {
        // Preallocated IDs are decoded arithmetically before the maps are searched: (18 - 12) / 2
        // gives local 3 again. On failure the result is reset to the default identifier.
        if (IsPreallocated(instanceID))
        {
            result = FileObjectIdentifier(m_PreallocatedFile, (int64_t(instanceID) - m_PreallocatedFirst) / 2);
            return true;
        }
        ReverseMap::const_iterator found = m_Reverse.find(instanceID);
        if (found == m_Reverse.end())
        {
            result = FileObjectIdentifier();
            return false;
        }
        result = found->second;
        return true;
    }

    void Remove(int32_t instanceID)
    {
        // Only IDs held in the maps are removed; a computed preallocated ID has no entry to erase.
        ReverseMap::iterator found = m_Reverse.find(instanceID);
        if (found == m_Reverse.end())
            return;
        m_Forward.erase(found->second);
        m_Reverse.erase(found);
    }

    int32_t GetLastAssigned() const { return m_LastAssigned; }

    bool IsPreallocated(int32_t instanceID) const
    {
        // Holds only while a range is set; ClearPreallocatedRange ends it.
        return m_PreallocatedFile != kPersistentManagerNoFile && instanceID >= m_PreallocatedFirst && instanceID <= m_PreallocatedLast;
    }

    // First is the last assigned identifier + 2, last = first + 2 x highest,
    // and the last assigned identifier becomes last. False when the range
    // does not fit the identifiers.
    bool SetPreallocatedRange(int32_t fileIndex, int64_t highestLocalIdentifier, int32_t& first)
    {
        // The bound keeps last = first + 2 x highest at or below INT32_MAX - 1, and a negative
        // highest is refused. Example: last assigned 10 and highest 5 give first 12 and last 22,
        // and the next mapped ID will be 24.
        const int64_t firstID = int64_t(m_LastAssigned) + 2;
        if (highestLocalIdentifier < 0 || highestLocalIdentifier > (int64_t(INT32_MAX) - 1 - firstID) / 2)
            return false;
        m_PreallocatedFirst = int32_t(firstID);
        m_PreallocatedLast = int32_t(firstID + 2 * highestLocalIdentifier);
        m_PreallocatedFile = fileIndex;
        // Moving m_LastAssigned past the range keeps later map-assigned IDs from colliding with
        // it, even after the range is cleared.
        m_LastAssigned = m_PreallocatedLast;
        first = m_PreallocatedFirst;
        return true;
    }

    void ClearPreallocatedRange()
    {
        // The range's IDs stay used up; only their arithmetic decoding ends.
        m_PreallocatedFirst = 0;
        m_PreallocatedLast = 0;
        m_PreallocatedFile = kPersistentManagerNoFile;
    }

private:
    typedef std::map<FileObjectIdentifier, int32_t, std::less<FileObjectIdentifier>,
        stl_allocator<std::pair<const FileObjectIdentifier, int32_t>, kMemSerialization> > ForwardMap;
    typedef google::dense_hash_map<int32_t, FileObjectIdentifier, InstanceIDHash, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, FileObjectIdentifier>, kMemSerialization> > ReverseMap;

    // Forward maps (file index, local identifier) to an ID, and reverse maps the ID back to the
    // pair; GetOrCreateInstanceID and Remove update both together.
    ForwardMap m_Forward;
    ReverseMap m_Reverse;
    int32_t m_LastAssigned = 0;
    int32_t m_PreallocatedFirst = 0;
    int32_t m_PreallocatedLast = 0;
    int32_t m_PreallocatedFile = kPersistentManagerNoFile;
};

// --- Construction

PersistentManager::PersistentManager(MemLabelIdentifier label)
    : m_Streams(label)
    , m_GlobalToLocal(MIRUX_NEW(IndexMaps, kMemSerialization)())
    , m_LocalToGlobal(MIRUX_NEW(IndexMaps, kMemSerialization)())
    , m_Remapper(MIRUX_NEW(IdentifierRemapper, kMemSerialization)())
    , m_PathRemap(MIRUX_NEW(PathRemapTable, label)())
    , m_ActiveReadFile(kPersistentManagerNoFile)
    , m_ReadingScript(false)
    , m_MemoryHeldPaths(MIRUX_NEW(PathSet, label)())
    , m_ActivationQueue(MIRUX_NEW(ActivationQueue, kMemSerialization)())
    , m_MemoryLabel(label)
{
}

PersistentManager::~PersistentManager()
{
    {
        // Streams are released first under the main mutex, destroyed lists included, and then the
        // remapper is freed.
        Mutex::AutoLock lock(m_MainMutex);
        for (size_t i = 0; i < m_Streams.size(); ++i)
            ReleaseStream(int32_t(i), true);
        MIRUX_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
    }
    {
        // Objects read but never integrated belong to nobody else.
        Mutex::AutoLock lock(m_IntegrationMutex);
        for (ActivationQueue::Map::iterator it = m_ActivationQueue->entries.begin(); it != m_ActivationQueue->entries.end(); ++it)
            DeleteObjectWithoutUnregistering(it->second.object);
        MIRUX_DELETE(m_ActivationQueue, kMemSerialization);
    }
    // The path structures were allocated with the manager's label and the rest with
    // kMemSerialization; each is freed with the label it was made with.
    MIRUX_DELETE(m_MemoryHeldPaths, m_MemoryLabel);
    MIRUX_DELETE(m_PathRemap, m_MemoryLabel);
    MIRUX_DELETE(m_LocalToGlobal, kMemSerialization);
    MIRUX_DELETE(m_GlobalToLocal, kMemSerialization);
}

void PersistentManager::AddStream()
{
    // A new file index starts with no open file, no destroyed list and kOpenSucceeded, so no load
    // error message is produced until an open has failed.
    StreamEntry entry = {nullptr, nullptr, kOpenSucceeded};
    m_Streams.push_back(entry);
    // The two index-map vectors grow with m_Streams, so one file index addresses all three.
    m_GlobalToLocal->maps.emplace_back();
    m_LocalToGlobal->maps.emplace_back();
}

void PersistentManager::SetPathRemapEntry(const core::string& path, const core::string& replacement)
{
    // An empty replacement removes the path's entry. Otherwise the entry is replaced, or inserted
    // at its sorted position, keeping PathRemapTable::Find's binary search valid.
    std::vector<PathRemapTable::Entry, stl_allocator<PathRemapTable::Entry, kMemManager> >& entries = m_PathRemap->entries;
    auto found = std::lower_bound(entries.begin(), entries.end(), path, PathRemapTable::PathLess());
    const bool present = found != entries.end() && found->first == path;
    if (replacement.empty())
    {
        if (present)
            entries.erase(found);
    }
    else if (present)
        found->second = replacement;
    else
        entries.insert(found, PathRemapTable::Entry(path, replacement));
}

// --- Files

void PersistentManager::Lock()
{
    // Exposes the main mutex so callers can hold it across several calls; each method still takes
    // it again on the same thread.
    m_MainMutex.Lock();
}

void PersistentManager::Unlock()
{
    m_MainMutex.Unlock();
}

SerializedFile* PersistentManager::GetStream(int32_t fileIndex)
{
    // Out-of-range indices, kPersistentManagerNoFile included, yield null. An open file is
    // returned as it is; otherwise the file is opened now.
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    if (m_Streams[fileIndex].file != nullptr)
        return m_Streams[fileIndex].file;

    const core::string name = PathIDToPathName(fileIndex);
    if (name.empty())
        return nullptr;
    const core::string* replacement = m_PathRemap->Find(name);
    const core::string path = replacement != nullptr ? *replacement : PathToAbsolutePath(name);
    // A missing file leaves the slot closed, so a later call tries again.
    if (!IsFileCreated(path))
        return nullptr;

    // The two built-in resource files are recognized by name, ignoring case, and are opened with
    // kIsBuiltinResourcesFile.
    const uint32_t options = StrICmp(name.c_str(), "library/mirux default resources") == 0 ||
        StrICmp(name.c_str(), "library/mirux editor resources") == 0 ? kIsBuiltinResourcesFile : 0u;

    SerializedFileResourceImages images;
    // Companions are looked for as path + ".resG" and path + ".res", one per slot; a missing one
    // is simply left out.
    for (int slot = 0; slot < 2; ++slot)
    {
        const core::string imagePath = path + "." + kPersistentManagerResourceImageExtensions[slot];
        if (!IsFileCreated(imagePath))
            continue;
        // Read whole into memory: a companion that cannot be held is refused before any allocation.
        const uint64_t length = GetFileLength(imagePath);
        if (length > UINT32_MAX)
        {
            const core::string message = FormatString("The resource file '%s' (%llu bytes) is too large to be loaded.",
                imagePath.c_str(), static_cast<unsigned long long>(length));
            ErrorString(message.c_str());
            continue;
        }
        images.images[slot] = MIRUX_NEW(ResourceImage, kMemFile)(imagePath);
    }

    // The open result is recorded even on failure, for GetLoadErrorMessage. A failed file is
    // released and its slot stays empty, so the next call retries.
    SerializedFile* file = MIRUX_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    const int result = file->InitializeRead(path, images, kPersistentManagerReadCacheSize, false, options, 0, SerializedFile::kWholeFile);
    m_Streams[fileIndex].openResult = result;
    if (result != SerializedFile::kOpened)
    {
        file->Release();
        return nullptr;
    }
    m_Streams[fileIndex].file = file;
    // Externals are mapped only after a successful open. ReleaseStream clears these maps, so every
    // reopen rebuilds them.
    MapExternals(fileIndex, *file, path);
    return file;
}

bool PersistentManager::IsExternalPathAllowed(const core::string& external, const core::string& namingFile) const
{
    // Any ".." component is refused outright. Paths served by a handler other than the root one
    // are allowed, and so are relative paths; an absolute path on the root handler must lie in the
    // data folder or in the folder holding the naming file.
    if (PersistentManagerHasParentComponent(external))
        return false;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr && fileSystem->FindHandler(external.c_str()) != fileSystem->GetRootHandler())
        return true;
    if (!IsAbsoluteFilePath(external))
        return true;
    const core::string dataFolder = FileSystem::GetDataFolder();
    const core::string namingFolder = DeleteLastPathNameComponent(namingFile);
    return PersistentManagerIsInsideFolder(external, dataFolder) || PersistentManagerIsInsideFolder(external, namingFolder);
}

void PersistentManager::MapExternals(int32_t fileIndex, SerializedFile& file, const core::string& openedPath)
{
    const SerializedFile::ExternalReferences& externals = file.GetExternalRefs();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // File ID 0 means the file itself, so the external at position i is file ID i + 1; the
        // second external entry, for example, is file ID 2.
        const int32_t localIndex = int32_t(i + 1);
        // A refused external gets no mapping, so FileReferenceToInstanceIDInFile resolves every
        // reference to it as 0.
        if (!IsExternalPathAllowed(externals[i].pathName, openedPath))
        {
            const core::string message = FormatString(
                "The serialized file '%s' refers to the file '%s' outside the folders it may read from; its references to that file stay empty.",
                openedPath.c_str(), externals[i].pathName.c_str());
            ErrorString(message.c_str());
            continue;
        }
        // Inserting may grow the stream table; the file pointer stays valid.
        const int32_t globalIndex = InsertFileIdentifier(externals[i], true);
        if (globalIndex < 0)
            continue;
        // The maps are reached by index after each insertion rather than through a held reference,
        // because inserting a new file may grow the map vectors.
        IndexMaps::Insert(m_GlobalToLocal->maps[fileIndex], globalIndex, localIndex);
        IndexMaps::Insert(m_LocalToGlobal->maps[fileIndex], localIndex, globalIndex);
    }
    // File ID 0 and the file's own global index map to each other.
    IndexMaps::Insert(m_GlobalToLocal->maps[fileIndex], fileIndex, 0);
    IndexMaps::Insert(m_LocalToGlobal->maps[fileIndex], 0, fileIndex);
}

SerializedFile* PersistentManager::GetSerializedFile(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    return GetStream(InsertPathName(path, true));
}

core::string PersistentManager::GetLoadErrorMessage(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    // A negative index gets no message.
    const int32_t fileIndex = InsertPathName(path, false);
    if (fileIndex < 0)
        return core::string();
    // Opening here, or an earlier open, sets openResult. Any result other than the two failures
    // handled below, success included, yields an empty string.
    GetStream(fileIndex);
    switch (m_Streams[fileIndex].openResult)
    {
        case kOpenVersionTooNew:
            return FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Mirux supports.",
                path.c_str());
        case kOpenInvalid:
            return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
        default:
            return core::string();
    }
}

void PersistentManager::ReleaseStream(int32_t fileIndex, bool discardDestroyedList)
{
    // Clearing the index maps makes a later GetStream rebuild them on reopen. The destroyed list
    // survives unless discardDestroyedList is set, so objects destroyed from the file stay hidden
    // after a reopen.
    StreamEntry& stream = m_Streams[fileIndex];
    if (stream.file != nullptr)
    {
        stream.file->Release();
        stream.file = nullptr;
    }
    if (discardDestroyedList && stream.destroyedLocalIdentifiers != nullptr)
    {
        MIRUX_DELETE(stream.destroyedLocalIdentifiers, kMemSerialization);
        stream.destroyedLocalIdentifiers = nullptr;
    }
    m_GlobalToLocal->maps[fileIndex].clear();
    m_LocalToGlobal->maps[fileIndex].clear();
}

void PersistentManager::UnloadStream(const core::string& path, bool discardDestroyedList)
{
    {
        Mutex::AutoLock lock(m_MainMutex);
        const int32_t fileIndex = InsertPathName(path, false);
        // A path with no index or no open file is left alone, and its held-in-memory record stays.
        if (fileIndex < 0 || m_Streams[fileIndex].file == nullptr)
            return;
        ReleaseStream(fileIndex, discardDestroyedList);
        // The path-set mutex is taken while the main mutex is held.
        Mutex::AutoLock pathLock(m_PathSetMutex);
        m_MemoryHeldPaths->paths.erase(path);
    }
}

void PersistentManager::UnloadUnusedStreams()
{
    Mutex::AutoLock lock(m_MainMutex);
    int released = 0;
    int stillOpen = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamEntry& stream = m_Streams[i];
        if (stream.file == nullptr)
            continue;
        // Only files with no destroyed objects are released. A file with a non-empty destroyed
        // list stays open and is counted in the message.
        if (stream.destroyedLocalIdentifiers == nullptr || stream.destroyedLocalIdentifiers->empty())
        {
            ReleaseStream(int32_t(i), false);
            released++;
        }
        else
            stillOpen++;
    }
    ConsolePrint("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", released, stillOpen);
}

bool PersistentManager::IsPathHeldInMemory(const core::string& path)
{
    Mutex::AutoLock lock(m_PathSetMutex);
    return m_MemoryHeldPaths->paths.find(path) != m_MemoryHeldPaths->paths.end();
}

bool PersistentManager::IsDestroyed(int32_t fileIndex, int64_t localIdentifier) const
{
    const dynamic_array<int64_t>* destroyed = m_Streams[fileIndex].destroyedLocalIdentifiers;
    // Linear search of the file's destroyed list; a file with no list has nothing destroyed.
    return destroyed != nullptr && std::find(destroyed->begin(), destroyed->end(), localIdentifier) != destroyed->end();
}

// --- Identifiers

int32_t PersistentManager::GetInstanceIDFromPathAndLocalID(const core::string& path, int64_t localIdentifier)
{
    Mutex::AutoLock lock(m_MainMutex);
    // Repeated calls with the same path and local identifier return the same ID, because
    // GetOrCreateInstanceID finds the stored pair.
    return m_Remapper->GetOrCreateInstanceID(FileObjectIdentifier(InsertPathName(path, true), localIdentifier));
}

int32_t PersistentManager::FileReferenceToInstanceID(int32_t fileID, int64_t pathID)
{
    // Resolves relative to the file being read. Outside a read, m_ActiveReadFile is
    // kPersistentManagerNoFile and every reference gives 0.
    return FileReferenceToInstanceIDInFile(m_ActiveReadFile, fileID, pathID);
}

int32_t PersistentManager::FileReferenceToInstanceIDInFile(int32_t fileIndex, int32_t fileID, int64_t pathID)
{
    // Path ID 0 is the null reference. File ID 0 keeps fileIndex; any other file ID goes through
    // that file's local-to-global map, and an unmapped one, or a bad fileIndex, gives 0. Example:
    // file ID 2 read in file 5 becomes the global index MapExternals stored for file 5's second
    // external.
    if (pathID == 0)
        return 0;
    int32_t globalIndex = fileIndex;
    if (fileID != 0)
    {
        if (fileIndex < 0 || size_t(fileIndex) >= m_LocalToGlobal->maps.size() || !IndexMaps::Find(m_LocalToGlobal->maps[fileIndex], fileID, globalIndex))
            return 0;
    }
    return m_Remapper->GetOrCreateInstanceID(FileObjectIdentifier(globalIndex, pathID));
}

int32_t PersistentManager::FileReferenceToInstanceID(const FileReference& reference)
{
    return FileReferenceToInstanceID(reference.fileIndex, reference.pathID);
}

FileReference PersistentManager::InstanceIDToFileReference(int32_t)
{
    // A reference is written relative to the file being written, and nothing
    // in this engine writes serialized files through the manager: it stays null.
    return FileReference();
}

bool PersistentManager::InstanceIDToFileObjectIdentifier(int32_t instanceID, FileObjectIdentifier& result)
{
    Mutex::AutoLock lock(m_MainMutex);
    return m_Remapper->InstanceIDToFileObject(instanceID, result);
}

const Type* PersistentManager::GetClassOfObject(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    FileObjectIdentifier fileObject;
    // An unknown ID or an unopenable file gives null. The type comes from the file's object
    // information, without reading the object.
    if (!m_Remapper->InstanceIDToFileObject(instanceID, fileObject))
        return nullptr;
    SerializedFile* file = GetStream(fileObject.fileIndex);
    return file != nullptr ? file->GetTypeOfObject(fileObject.localIdentifier) : nullptr;
}

void PersistentManager::GetClassesOfObjects(const int32_t* instanceIDs, size_t count, dynamic_array<const Type*>& classes,
    dynamic_array<FileObjectIdentifier>& fileObjects)
{
    Mutex::AutoLock lock(m_MainMutex);
    // Each output gets one entry for every input, in order, with a null type where nothing is
    // found, so the indices of the three arrays line up.
    for (size_t i = 0; i < count; ++i)
    {
        FileObjectIdentifier fileObject;
        const Type* type = nullptr;
        if (m_Remapper->InstanceIDToFileObject(instanceIDs[i], fileObject))
        {
            if (SerializedFile* file = GetStream(fileObject.fileIndex))
                type = file->GetTypeOfObject(fileObject.localIdentifier);
        }
        classes.push_back(type);
        fileObjects.push_back(fileObject);
    }
}

void PersistentManager::GetLocalIDsOfFile(const core::string& path, dynamic_array<int64_t>& localIdentifiers)
{
    Mutex::AutoLock lock(m_MainMutex);
    // Objects recorded as destroyed from the file are left out. Results are appended, not
    // replaced.
    const int32_t fileIndex = InsertPathName(path, true);
    SerializedFile* file = GetStream(fileIndex);
    if (file == nullptr)
        return;
    dynamic_array<int64_t> all(kMemTempAlloc);
    file->GetAllLocalIdentifiers(all);
    localIdentifiers.reserve(localIdentifiers.size() + all.size());
    for (int64_t localIdentifier : all)
    {
        if (!IsDestroyed(fileIndex, localIdentifier))
            localIdentifiers.push_back(localIdentifier);
    }
}

void PersistentManager::GetObjectsOfFile(const core::string& path, dynamic_array<int64_t>& localIdentifiers, dynamic_array<const Type*>& classes)
{
    Mutex::AutoLock lock(m_MainMutex);
    dynamic_array<int64_t> selected(kMemTempAlloc);
    // GetLocalIDsOfFile takes the main mutex again on this thread. The two outputs are appended in
    // step, one type per identifier.
    GetLocalIDsOfFile(path, selected);
    SerializedFile* file = GetStream(InsertPathName(path, true));
    for (int64_t localIdentifier : selected)
    {
        localIdentifiers.push_back(localIdentifier);
        classes.push_back(file->GetTypeOfObject(localIdentifier));
    }
}

bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    FileObjectIdentifier fileObject;
    // Available means known to the remapper, present in an openable file, not destroyed from it,
    // and of a type that is not abstract.
    if (!m_Remapper->InstanceIDToFileObject(instanceID, fileObject))
        return false;
    SerializedFile* file = GetStream(fileObject.fileIndex);
    if (file == nullptr || !file->IsAvailable(fileObject.localIdentifier) || IsDestroyed(fileObject.fileIndex, fileObject.localIdentifier))
        return false;
    const Type* type = file->GetTypeOfObject(fileObject.localIdentifier);
    return type != nullptr && !type->IsAbstract();
}

void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int32_t mode)
{
    // A live object that is already not persistent is left as it is. A null object, meaning none
    // is registered, still has its file mapping removed.
    Object* object = Object::IDToPointer(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_MainMutex);
    FileObjectIdentifier fileObject;
    if (m_Remapper->InstanceIDToFileObject(instanceID, fileObject))
    {
        // Destroying from the file records the local identifier in a per-file list created on
        // first use, which hides it from later loads and listings.
        if (mode == kDestroyFromFile && fileObject.fileIndex >= 0 && size_t(fileObject.fileIndex) < m_Streams.size())
        {
            dynamic_array<int64_t>*& destroyed = m_Streams[fileObject.fileIndex].destroyedLocalIdentifiers;
            if (destroyed == nullptr)
                destroyed = MIRUX_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
            destroyed->push_back(fileObject.localIdentifier);
        }
        // For an ID held in the maps, later look-ups of it fail, and the next
        // GetOrCreateInstanceID for the same pair assigns a new ID.
        m_Remapper->Remove(instanceID);
    }
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// --- Reading

Object* PersistentManager::ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, int32_t instanceID)
{
    // The object is created deferred, with the stored type and memory label, under the given
    // instance ID; it is neither read nor registered here.
    const Type* type = nullptr;
    SerializedFileScriptTypeReference scriptReference;
    MemLabelIdentifier label = kMemBaseObject;
    if (!file.GetObjectInfo(localIdentifier, type, scriptReference, label))
        return nullptr;
    if (type == nullptr)
    {
        ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }
    Object* object = Object::Produce(TypeOf<Object>(), type, instanceID, label, kCreateDeferred);
    if (object == nullptr)
    {
        const core::string message = FormatString(
            "Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even though it is needed. "
            "Try disabling 'Strip Engine Code' in Player Settings.",
            int(type->GetPersistentTypeID()));
        ErrorString(message.c_str());
        return nullptr;
    }
    // Runs only when the stored object names a script and a hook is set. The hook receives the
    // script's ID (0 when the reference cannot be resolved) and the script object, or null.
    if (scriptReference.localIdentifier != 0 && s_ProduceScriptComponentHook != nullptr)
    {
        // The script is looked for where reading leaves it: produced and
        // waiting for integration, else loaded; it is not loaded from here
        // (GetOrCreateActivationEntry has read it first when it could).
        const int32_t scriptID = FileReferenceToInstanceIDInFile(fileIndex, scriptReference.fileIndex, scriptReference.localIdentifier);
        Object* script = nullptr;
        if (scriptID != 0)
        {
            ActivationQueue::Entry* entry = m_ActivationQueue->Find(scriptID);
            script = entry != nullptr ? entry->object : Object::IDToPointer(scriptID);
        }
        s_ProduceScriptComponentHook(*object, scriptID, script);
    }
    return object;
}

Object* PersistentManager::GetOrCreateActivationEntry(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, int32_t instanceID,
    bool markLoaded)
{
    {
        // A placeholder or an earlier read already owns this ID; markLoaded turns a placeholder
        // into a loaded entry.
        Mutex::AutoLock lock(m_IntegrationMutex);
        if (ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID))
        {
            if (markLoaded)
                entry->loaded = true;
            return entry->object;
        }
    }
    // The script is read before this object is produced, so that ProduceObject can find the script
    // in the queue for the hook.
    ReadScriptOfObject(file, fileIndex, localIdentifier);
    Mutex::AutoLock lock(m_IntegrationMutex);
    // Made just now when a file names the object as its own script.
    if (ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID))
    {
        if (markLoaded)
            entry->loaded = true;
        return entry->object;
    }
    Object* object = ProduceObject(file, fileIndex, localIdentifier, instanceID);
    if (object == nullptr)
        return nullptr;
    // A new entry starts not ready. loaded is true when a read follows, and false for a
    // placeholder made by GetObjectForLoading.
    ActivationQueue::Entry entry = {instanceID, object, false, markLoaded};
    m_ActivationQueue->entries.insert(std::make_pair(instanceID, entry));
    return object;
}

Object* PersistentManager::ReadObjectFromFile(int32_t instanceID, const FileObjectIdentifier& fileObject, SerializedFile* file, bool setPersistent)
{
    // Without a given file, the file is looked up and the object is checked for presence and
    // destruction; a caller passing the file skips those checks.
    if (file == nullptr)
    {
        file = GetStream(fileObject.fileIndex);
        if (file == nullptr || !file->IsAvailable(fileObject.localIdentifier) || IsDestroyed(fileObject.fileIndex, fileObject.localIdentifier))
            return nullptr;
    }
    Object* object = GetOrCreateActivationEntry(*file, fileObject.fileIndex, fileObject.localIdentifier, instanceID, true);
    if (object == nullptr)
        return nullptr;
    {
        // A script read ahead of its own turn is not read again.
        Mutex::AutoLock lock(m_IntegrationMutex);
        ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID);
        if (entry != nullptr && entry->ready)
            return object;
    }

    // A script is read while another object's read may be under way.
    const int32_t outerReadFile = m_ActiveReadFile;
    m_ActiveReadFile = fileObject.fileIndex;
    const TypeTree* storedTree = nullptr;
    bool readWithTypeTree = false;
    // References read here resolve through m_ActiveReadFile, which is set to this object's file
    // for the length of the read.
    file->ReadObject(fileObject.localIdentifier, kPersistentManagerReadMode, setPersistent, &storedTree, &readWithTypeTree, *object);
    m_ActiveReadFile = outerReadFile;

    Mutex::AutoLock lock(m_IntegrationMutex);
    // AwakeFromLoadThreaded runs before the entry becomes ready, under the integration mutex, so
    // integration never takes a half-prepared object.
    object->AwakeFromLoadThreaded();
    if (ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID))
        entry->ready = true;
    return object;
}

void PersistentManager::ReadScriptOfObject(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier)
{
    // Only the scripting bridge prepares objects for their scripts. A script
    // names no script of its own: a file that says otherwise is not
    // followed further, so at most one read runs inside another.
    if (s_ProduceScriptComponentHook == nullptr || m_ReadingScript)
        return;
    const Type* type = nullptr;
    SerializedFileScriptTypeReference scriptReference;
    MemLabelIdentifier label = kMemBaseObject;
    if (!file.GetObjectInfo(localIdentifier, type, scriptReference, label) || scriptReference.localIdentifier == 0)
        return;
    // Resolved relative to the object's own file, so a script in another file goes through that
    // file's index map.
    const int32_t scriptID = FileReferenceToInstanceIDInFile(fileIndex, scriptReference.fileIndex, scriptReference.localIdentifier);
    if (scriptID == 0)
        return;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        // Read already, or being read further up this thread's stack.
        if (ActivationQueue::Entry* entry = m_ActivationQueue->Find(scriptID))
        {
            // A placeholder, which is not loaded yet, is read here; a loaded entry or a registered
            // live object needs nothing.
            if (entry->loaded)
                return;
        }
        else if (Object::IDToPointer(scriptID) != nullptr)
            return;
    }
    FileObjectIdentifier scriptObject;
    if (!m_Remapper->InstanceIDToFileObject(scriptID, scriptObject))
        return;
    // Persistent as its own turn would read it: objects of a file loaded
    // with preallocation are not.
    m_ReadingScript = true;
    // The flag is cleared after the read, so each script read runs with no further script read
    // nested inside it.
    ReadObjectFromFile(scriptID, scriptObject, nullptr, !m_Remapper->IsPreallocated(scriptID));
    m_ReadingScript = false;
}

Object* PersistentManager::GetObjectForLoading(int32_t instanceID)
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        // A registered object comes first, then any queued entry, whether ready or not.
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
        if (ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID))
            return entry->object;
    }
    // The main mutex is taken with the integration mutex released, keeping
    // the lock order; a racing creator is settled by the entry look-up in
    // GetOrCreateActivationEntry.
    Mutex::AutoLock lock(m_MainMutex);
    FileObjectIdentifier fileObject;
    if (!m_Remapper->InstanceIDToFileObject(instanceID, fileObject))
        return nullptr;
    SerializedFile* file = GetStream(fileObject.fileIndex);
    if (file == nullptr || !file->IsAvailable(fileObject.localIdentifier) || IsDestroyed(fileObject.fileIndex, fileObject.localIdentifier))
        return nullptr;
    // An entry created here is a placeholder, read later by LoadPlaceholders; the caller gets the
    // object before its data is read.
    return GetOrCreateActivationEntry(*file, fileObject.fileIndex, fileObject.localIdentifier, instanceID, false);
}

Object* PersistentManager::LoadObjectLocked(int32_t instanceID)
{
    return GetObjectForLoading(instanceID);
}

Object* PersistentManager::FindObjectProducedByLoadingThread(int32_t instanceID)
{
    // Only ready entries are returned; a placeholder or an unfinished read yields null.
    return GetReadyObjectFromActivationQueue(instanceID);
}

// --- Loading

Object* PersistentManager::LoadObject(int32_t instanceID)
{
    // IntegrateObjectAndUnlock releases the integration mutex on every path. A ready queued object
    // is integrated and returned without taking the main mutex.
    m_IntegrationMutex.Lock();
    if (Object* ready = IntegrateObjectAndUnlock(instanceID))
        return ready;

    Mutex::AutoLock lock(m_MainMutex);
    // A load asked for while a read is under way is refused with the recursion error.
    if (m_ActiveReadFile != kPersistentManagerNoFile)
    {
        ErrorString(kPersistentManagerRecursionMessage);
        return nullptr;
    }
    Object* object = LoadObjectWithoutIntegration(instanceID);
    // After the read, placeholders left by its references are loaded, and everything queued is
    // integrated.
    if (object != nullptr)
        IntegratePending();
    return object;
}

Object* PersistentManager::LoadObjectWithoutIntegration(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainMutex);
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID);
        // An object whose read has begun is returned as it is, even if it is not ready yet.
        if (entry != nullptr && entry->loaded)
            return entry->object;
    }
    FileObjectIdentifier fileObject;
    if (!m_Remapper->InstanceIDToFileObject(instanceID, fileObject))
        return nullptr;
    return ReadObjectFromFile(instanceID, fileObject, nullptr, true);
}

void PersistentManager::LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool sortByFile)
{
    if (count == 0)
        return;
    Mutex::AutoLock lock(m_MainMutex);

    dynamic_array<int32_t> identifiers(kMemTempAlloc);
    // A local copy is edited: IDs already queued become 0 and are skipped.
    identifiers.assign(instanceIDs, instanceIDs + count);
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        for (int32_t& instanceID : identifiers)
        {
            if (m_ActivationQueue->Find(instanceID) != nullptr)
                instanceID = 0;
        }
    }
    RemoveLoadedIdentifiers(identifiers.data(), identifiers.size());

    struct Pending
    {
        FileObjectIdentifier fileObject;
        int32_t instanceID;
        bool operator<(const Pending& other) const { return fileObject < other.fileObject; }
    };
    dynamic_array<Pending> pending(kMemTempAlloc);
    // Every field is assigned below; zeroed or unknown IDs get instanceID 0 and the default
    // identifier.
    pending.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        pending[i].instanceID = identifiers[i];
        if (identifiers[i] == 0 || !m_Remapper->InstanceIDToFileObject(identifiers[i], pending[i].fileObject))
        {
            pending[i].instanceID = 0;
            pending[i].fileObject = FileObjectIdentifier();
        }
    }
    // stable_sort groups reads by file and local identifier and keeps equal keys in input order;
    // skipped slots sort together.
    if (sortByFile)
        std::stable_sort(pending.begin(), pending.end());

    for (const Pending& item : pending)
    {
        // Progress advances for every slot, skipped ones included, so it can reach the caller's
        // total.
        progress.Advance();
        if (item.instanceID == 0)
            continue;
        if (Object* object = ReadObjectFromFile(item.instanceID, item.fileObject, nullptr, true))
            progress.ObjectRead(object);
    }
    // References met while reading left placeholders, which are read before returning; nothing is
    // integrated here.
    LoadPlaceholders();
}

int PersistentManager::LoadFileCompletely(const core::string& path, const int64_t* localIdentifiers, dynamic_array<int32_t>& instanceIDs,
    int32_t count, bool preallocate, LoadProgress& progress)
{
    Mutex::AutoLock lock(m_MainMutex);
    const int32_t fileIndex = InsertPathName(path, true);
    SerializedFile* file = GetStream(fileIndex);
    // Returns 1 when the file cannot be opened or its identifiers cannot be preallocated, and 0
    // otherwise.
    if (file == nullptr)
        return 1;

    dynamic_array<int64_t> locals(kMemTempAlloc);
    // A count of -1 loads every non-destroyed object of the file and adds their number to
    // progress.total. A positive count with a list loads that list; anything else loads nothing.
    if (count == -1)
    {
        GetLocalIDsOfFile(path, locals);
        progress.total += float(locals.size());
    }
    else if (count > 0 && localIdentifiers != nullptr)
        locals.assign(localIdentifiers, localIdentifiers + count);
    instanceIDs.clear();
    // instanceIDs ends up with one entry per local identifier, 0 for each one skipped.
    instanceIDs.resize_initialized(locals.size(), 0);

    if (preallocate)
    {
        int32_t first = 0;
        const int64_t highest = file->GetHighestLocalIdentifier();
        // Every local identifier up to the file's highest gets its ID by arithmetic, with no map
        // entries.
        if (!m_Remapper->SetPreallocatedRange(fileIndex, highest, first))
        {
            const core::string message = FormatString("The local identifiers of '%s' (up to %lld) are too large to be loaded.", path.c_str(),
                static_cast<long long>(highest));
            ErrorString(message.c_str());
            return 1;
        }
        for (size_t i = 0; i < locals.size(); ++i)
        {
            // Locals outside 0 to highest keep 0 and are not read.
            if (locals[i] >= 0 && locals[i] <= highest)
                instanceIDs[i] = int32_t(first + 2 * locals[i]);
        }
    }
    else
    {
        // Without preallocation, IDs come from the maps, and those already queued are zeroed so
        // they are not read twice.
        for (size_t i = 0; i < locals.size(); ++i)
            instanceIDs[i] = m_Remapper->GetOrCreateInstanceID(FileObjectIdentifier(fileIndex, locals[i]));
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            for (int32_t& instanceID : instanceIDs)
            {
                if (m_ActivationQueue->Find(instanceID) != nullptr)
                    instanceID = 0;
            }
        }
        RemoveLoadedIdentifiers(instanceIDs.data(), instanceIDs.size());
    }

    for (size_t i = 0; i < locals.size(); ++i)
    {
        progress.Advance();
        if (instanceIDs[i] == 0)
            continue;
        // Objects of a preallocated load are read as not persistent.
        if (Object* object = ReadObjectFromFile(instanceIDs[i], FileObjectIdentifier(fileIndex, locals[i]), file, !preallocate))
            progress.ObjectRead(object);
    }
    LoadPlaceholders();
    // The range is cleared only after the placeholders are read, since their IDs may fall inside
    // it and need its decoding.
    if (preallocate)
        m_Remapper->ClearPreallocatedRange();
    return 0;
}

int PersistentManager::LoadFileCompletelyAndIntegrate(const core::string& path)
{
    Mutex::AutoLock lock(m_MainMutex);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    LoadProgress progress;
    // Loads every object of the file without preallocation, and returns the load's result even
    // after integrating.
    const int result = LoadFileCompletely(path, nullptr, instanceIDs, -1, false, progress);
    IntegrateAll();
    return result;
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_MainMutex);
    const int32_t instanceID = object.GetInstanceID();
    FileObjectIdentifier fileObject;
    if (!m_Remapper->InstanceIDToFileObject(instanceID, fileObject))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", instanceID);
        return false;
    }
    SerializedFile* file = GetStream(fileObject.fileIndex);
    if (file == nullptr || !file->IsAvailable(fileObject.localIdentifier) || IsDestroyed(fileObject.fileIndex, fileObject.localIdentifier))
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", instanceID);
        return false;
    }
    // A reload inside a read would reset the outer read's file.
    if (m_ActiveReadFile != kPersistentManagerNoFile)
    {
        ErrorStringObject(kPersistentManagerRecursionMessage, instanceID);
        return false;
    }
    m_ActiveReadFile = fileObject.fileIndex;
    const TypeTree* storedTree = nullptr;
    bool readWithTypeTree = false;
    // The object is read in place into the existing instance, with its file set as the active read
    // file for its references.
    file->ReadObject(fileObject.localIdentifier, kPersistentManagerReadMode, true, &storedTree, &readWithTypeTree, object);
    object.AwakeFromLoadThreaded();
    m_ActiveReadFile = kPersistentManagerNoFile;
    // The object is awakened directly rather than through the queue; IntegratePending then handles
    // objects that its references queued.
    object.AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
    IntegratePending();
    return true;
}

void PersistentManager::LoadPlaceholders()
{
    Mutex::AutoLock lock(m_MainMutex);
    struct Placeholder
    {
        FileObjectIdentifier fileObject;
        int32_t instanceID;
        bool operator<(const Placeholder& other) const { return fileObject < other.fileObject; }
    };
    dynamic_array<Placeholder> placeholders(kMemTempAlloc);
    // Repeats until no unloaded entry remains, because reading one placeholder can create more.
    // Each pass either reads an entry, which marks it loaded, or marks it loaded after a failed
    // read, so the loop ends.
    for (;;)
    {
        placeholders.clear();
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            for (ActivationQueue::Map::iterator it = m_ActivationQueue->entries.begin(); it != m_ActivationQueue->entries.end(); ++it)
            {
                ActivationQueue::Entry& entry = it->second;
                if (entry.loaded)
                    continue;
                Placeholder placeholder;
                placeholder.instanceID = entry.instanceID;
                if (m_Remapper->InstanceIDToFileObject(entry.instanceID, placeholder.fileObject))
                    placeholders.push_back(placeholder);
                else
                    // Never readable: marked so that the repetition ends.
                    entry.loaded = true;
            }
        }
        if (placeholders.empty())
            return;
        // Sorted by file so that reads of one file run together.
        std::sort(placeholders.begin(), placeholders.end());
        for (const Placeholder& placeholder : placeholders)
        {
            if (ReadObjectFromFile(placeholder.instanceID, placeholder.fileObject, nullptr, true) != nullptr)
                continue;
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            if (ActivationQueue::Entry* entry = m_ActivationQueue->Find(placeholder.instanceID))
                entry->loaded = true;
        }
    }
}

// --- Integration

Object* PersistentManager::IntegrateObjectAndUnlock(int32_t instanceID)
{
    // Precondition: the caller holds the integration mutex; it is released on every path. A
    // placeholder or unfinished read yields null and stays queued.
    ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID);
    if (entry == nullptr || !entry->ready || entry->object == nullptr)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    m_ActivationQueue->entries.erase(instanceID);
    // Registered while the mutex is still held, and AwakeFromLoad runs only after it is released.
    Object::RegisterInstanceIDLocked(object);
    m_IntegrationMutex.Unlock();
    object->AwakeFromLoad(kDidLoadFromDiskAwakeFromLoad);
    return object;
}

Object* PersistentManager::IntegrateObject(int32_t instanceID)
{
    m_IntegrationMutex.Lock();
    return IntegrateObjectAndUnlock(instanceID);
}

bool PersistentManager::TryIntegrateObject(int32_t instanceID)
{
    // True means the mutex was taken, not that an object was integrated.
    if (!m_IntegrationMutex.TryLock())
        return false;
    IntegrateObjectAndUnlock(instanceID);
    return true;
}

void PersistentManager::IntegrateAll()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        queue.Reserve(m_ActivationQueue->entries.size());
        // Every queued entry with an object is taken, whatever its state; IntegratePending reads
        // placeholders before calling this.
        for (ActivationQueue::Map::iterator it = m_ActivationQueue->entries.begin(); it != m_ActivationQueue->entries.end(); ++it)
        {
            if (it->second.object != nullptr)
                queue.Add(*it->second.object);
        }
        m_ActivationQueue->entries.clear();
        // Registered before the integration mutex is released, so that a
        // reader never finds an object in neither place.
        queue.RegisterObjectInstanceIDs();
    }
    // Awake calls run one group at a time in index order, so objects in earlier groups are
    // awakened before those in later ones.
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
        queue.AwakeFromLoadQueueIndex(group, kDidLoadFromDiskAwakeFromLoad);
}

void PersistentManager::IntegratePending()
{
    // AwakeFromLoad can queue further objects, so placeholder loading and integration repeat until
    // a check finds the queue empty.
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_IntegrationMutex);
            if (m_ActivationQueue->entries.empty())
                return;
        }
        LoadPlaceholders();
        IntegrateAll();
    }
}

void PersistentManager::MoveObjectsToAwakeQueue(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue)
{
    // Listed entries move to the caller's queue and leave the activation queue; unknown IDs are
    // skipped.
    Mutex::AutoLock lock(m_IntegrationMutex);
    queue.Reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceIDs[i]);
        if (entry == nullptr)
            continue;
        if (entry->object != nullptr)
            queue.Add(*entry->object);
        m_ActivationQueue->entries.erase(instanceIDs[i]);
    }
}

void PersistentManager::CopyActivationOrder(dynamic_array<int32_t>& integrationQueue)
{
    // IDs are appended grouped by AwakeFromLoadQueue index, lower groups first; within a group the
    // order follows the hash map's iteration and is unspecified.
    dynamic_array<int32_t> groups[AwakeFromLoadQueue::kMaxQueues];
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        for (ActivationQueue::Map::iterator it = m_ActivationQueue->entries.begin(); it != m_ActivationQueue->entries.end(); ++it)
        {
            if (it->second.object != nullptr)
                groups[AwakeFromLoadQueue::GetQueueIndex(it->second.object->GetType())].push_back(it->first);
        }
    }
    for (const dynamic_array<int32_t>& group : groups)
        integrationQueue.insert(integrationQueue.end(), group.begin(), group.end());
}

Object* PersistentManager::GetReadyObjectFromActivationQueue(int32_t instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID);
    // Only ready entries are returned; GetObjectFromActivationQueue also returns placeholders and
    // unfinished reads.
    return entry != nullptr && entry->ready ? entry->object : nullptr;
}

Object* PersistentManager::GetObjectFromActivationQueue(int32_t instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ActivationQueue::Entry* entry = m_ActivationQueue->Find(instanceID);
    return entry != nullptr ? entry->object : nullptr;
}

/*
 * A persistent manager that identifies files by path name. Each path, compared without regard to
 * case, gets a file index in the order it was first inserted, and the index maps back to the path
 * as first given. InitPersistentManager creates and installs the global instance, and
 * CleanupPersistentManager removes and deletes it.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/ConversionRegistry.h"

PathNamePersistentManager::PathNamePersistentManager(MemLabelIdentifier label) : PersistentManager(label)
{
}

PathNamePersistentManager::~PathNamePersistentManager()
{
}

int32_t PathNamePersistentManager::InsertFileIdentifier(const SerializedFileExternalReference& file, bool create)
{
    return InsertPathName(file.pathName, create);
}

int32_t PathNamePersistentManager::InsertPathName(const core::string& path, bool create)
{
    // Lookup, insert and stream add happen under one lock, so two threads inserting the same path
    // get one index.
    Lock();
    core::string lowered = path;
    // Keys are lowered, so paths differing only in case share an index, while m_PathNames keeps
    // the first spelling given.
    ToLowerInPlace(lowered);
    int32_t fileIndex = -1;
    PathIndex::const_iterator found = m_PathIndex.find(lowered);
    if (found != m_PathIndex.end())
        fileIndex = found->second;
    else if (create)
    {
        // The new index is the count of names before the push, so indexes run 0, 1, 2 in insert
        // order and match positions in m_PathNames.
        fileIndex = int32_t(m_PathNames.size());
        m_PathIndex.insert(std::make_pair(lowered, fileIndex));
        m_PathNames.push_back(path);
        AddStream();
    }
    Unlock();
    // -1 when the path is unknown and create is false.
    return fileIndex;
}

core::string PathNamePersistentManager::PathIDToPathName(int32_t fileIndex)
{
    Lock();
    // An index outside the list, -1 included, gives an empty name.
    const core::string name = fileIndex >= 0 && size_t(fileIndex) < m_PathNames.size() ? m_PathNames[fileIndex] : core::string();
    Unlock();
    return name;
}

SerializedFileExternalReference PathNamePersistentManager::PathIDToFileIdentifier(int32_t fileIndex)
{
    // Only the path name is filled; the other fields keep their defaults.
    SerializedFileExternalReference identifier;
    identifier.pathName = PathIDToPathName(fileIndex);
    return identifier;
}

void PathNamePersistentManager::SetPathRemap(const core::string& path, const core::string& replacement)
{
    SetPathRemapEntry(path, replacement);
}

void InitPersistentManager()
{
    SetPersistentManager(MIRUX_NEW(PathNamePersistentManager, kMemManager)(kMemManager));
    RegisterPrimitiveConversions();
}

void CleanupPersistentManager()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    // The global is cleared before the delete, so it never points at a freed manager.
    SetPersistentManager(nullptr);
    MIRUX_DELETE(manager, kMemManager);
}

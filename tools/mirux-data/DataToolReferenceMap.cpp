/*
 * Serves as the engine's persistent manager while the tool reads and writes objects. It gives out
 * instance IDs for (file index, local ID) pairs and maps them back, but loads nothing from disk
 * and keeps no path names. DataToolReferenceScope installs a map as the global persistent manager
 * for its lifetime and restores the previous one when destroyed.
 */
#include "DataToolReferenceMap.h"

#include <climits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

DataToolReferenceMap::DataToolReferenceMap()
    : PersistentManager(kMemManager)
{
}

int32_t DataToolReferenceMap::InsertFileIdentifier(const SerializedFileExternalReference&, bool)
{
    return -1;
}

int32_t DataToolReferenceMap::InsertPathName(const core::string&, bool)
{
    return -1;
}

core::string DataToolReferenceMap::PathIDToPathName(int32_t)
{
    return core::string();
}

SerializedFileExternalReference DataToolReferenceMap::PathIDToFileIdentifier(int32_t)
{
    return SerializedFileExternalReference();
}

int32_t DataToolReferenceMap::GetInstanceID(int32_t fileIndex, int64_t localID)
{
    // Local ID 0 is the null reference and maps to instance ID 0 without using up an identifier.
    if (localID == 0)
        return 0;
    const std::pair<int32_t, int64_t> key(fileIndex, localID);
    std::map<std::pair<int32_t, int64_t>, int32_t>::const_iterator found = m_IDs.find(key);
    if (found != m_IDs.end())
        return found->second;
    // Identifiers already in use by live objects are passed over.
    do
    {
        // Returns 0 rather than overflow; the pair is then left unmapped and the reference reads
        // as null.
        if (m_LastID > INT_MAX - 2)
            return 0;
        // Steps by 2. If m_LastID is 10 and 12 is held by a live object, the next new pair gets
        // 14, and asking again for that pair returns 14 from m_IDs.
        m_LastID += 2;
    } while (Object::IDToPointer(m_LastID) != nullptr);
    m_IDs[key] = m_LastID;
    FileReference reference;
    reference.fileIndex = fileIndex;
    reference.pathID = localID;
    m_References[m_LastID] = reference;
    return m_LastID;
}

Object* DataToolReferenceMap::LoadObject(int32_t)
{
    return nullptr;
}

Object* DataToolReferenceMap::LoadObjectLocked(int32_t instanceID)
{
    return Object::IDToPointer(instanceID);
}

Object* DataToolReferenceMap::FindObjectProducedByLoadingThread(int32_t)
{
    return nullptr;
}

bool DataToolReferenceMap::IsObjectAvailable(int32_t)
{
    return false;
}

void DataToolReferenceMap::MakeObjectUnpersistent(int32_t, int32_t)
{
}

FileReference DataToolReferenceMap::InstanceIDToFileReference(int32_t instanceID)
{
    std::map<int32_t, FileReference>::const_iterator found = m_References.find(instanceID);
    // An instance ID this map did not give out yields a default FileReference.
    return found != m_References.end() ? found->second : FileReference();
}

int32_t DataToolReferenceMap::FileReferenceToInstanceID(const FileReference& reference)
{
    return GetInstanceID(reference.fileIndex, reference.pathID);
}

DataToolReferenceScope::DataToolReferenceScope(DataToolReferenceMap& references)
    : m_Previous(GetPersistentManagerPtr())
{
    SetPersistentManager(&references);
}

DataToolReferenceScope::~DataToolReferenceScope()
{
    SetPersistentManager(m_Previous);
}

// The data tool's stand-in for the persistent manager while it builds a
// file: it gives every (file index, local identifier) pair of the file being
// built an instance identifier and maps it back, so that the engine's passes
// read and write references in file mode as the very pairs the description
// gave. It loads nothing: every object a reference names is made by the tool
// before anything is read.
//
// Identifiers are even and positive, from 2 upwards, skipping any that a
// live object already holds. Pairs with local identifier 0 are the null
// reference.
//
// Threading: main thread; installed only while the tool builds a file
// (DataToolReferenceScope puts back the manager it replaced).
//
//   DataToolReferenceMap references;
//   DataToolReferenceScope scope(references);
//   int32_t id = references.GetInstanceID(0, 5);
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/PersistentManager.h"

class DataToolReferenceMap : public PersistentManager
{
public:
    DataToolReferenceMap();

    // The identifier of the pair, made on first use; 0 for local identifier 0.
    int32_t GetInstanceID(int32_t fileIndex, int64_t localID);

    // The tool names no files: every file question has no answer.
    int32_t InsertFileIdentifier(const SerializedFileExternalReference& file, bool create) override;
    int32_t InsertPathName(const core::string& path, bool create) override;
    core::string PathIDToPathName(int32_t fileIndex) override;
    SerializedFileExternalReference PathIDToFileIdentifier(int32_t fileIndex) override;

    Object* LoadObject(int32_t instanceID) override;
    Object* LoadObjectLocked(int32_t instanceID) override;
    Object* FindObjectProducedByLoadingThread(int32_t instanceID) override;
    bool IsObjectAvailable(int32_t instanceID) override;
    void MakeObjectUnpersistent(int32_t instanceID, int32_t flag) override;
    FileReference InstanceIDToFileReference(int32_t instanceID) override;
    int32_t FileReferenceToInstanceID(const FileReference& reference) override;

private:
    std::map<std::pair<int32_t, int64_t>, int32_t> m_IDs;
    std::map<int32_t, FileReference> m_References;
    int32_t m_LastID = 0;
};

// Installs a map as the process's persistent manager for its lifetime.
class DataToolReferenceScope
{
public:
    explicit DataToolReferenceScope(DataToolReferenceMap& references);
    ~DataToolReferenceScope();
    DataToolReferenceScope(const DataToolReferenceScope&) = delete;
    DataToolReferenceScope& operator=(const DataToolReferenceScope&) = delete;

private:
    PersistentManager* m_Previous;
};

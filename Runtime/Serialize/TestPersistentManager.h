// For tests: a persistent manager that knows no file, installed as the
// process's manager for its lifetime (the previous one comes back after).
// Tests derive from it and answer only what they exercise, typically the
// identifier-to-file-reference mapping of the transfer passes.
//
//   class MyMapping : public TestPersistentManager
//   {
//       FileReference InstanceIDToFileReference(int32_t id) override { ... }
//   };
#pragma once

#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

class TestPersistentManager : public PersistentManager
{
public:
    TestPersistentManager() : PersistentManager(kMemManager), m_Previous(GetPersistentManagerPtr()) { SetPersistentManager(this); }
    ~TestPersistentManager() override { SetPersistentManager(m_Previous); }

    int32_t InsertFileIdentifier(const SerializedFileExternalReference&, bool) override { return -1; }
    int32_t InsertPathName(const core::string&, bool) override { return -1; }
    core::string PathIDToPathName(int32_t) override { return core::string(); }
    SerializedFileExternalReference PathIDToFileIdentifier(int32_t) override { return SerializedFileExternalReference(); }
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* LoadObjectLocked(int32_t) override { return nullptr; }
    Object* FindObjectProducedByLoadingThread(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    FileReference InstanceIDToFileReference(int32_t) override { return FileReference(); }
    int32_t FileReferenceToInstanceID(const FileReference&) override { return 0; }

private:
    PersistentManager* m_Previous;
};

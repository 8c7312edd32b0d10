// What the object model asks of the persistent manager, the owner of the
// mapping between positive instance identifiers and objects in serialized
// files. The manager itself is built with the serialization layer, above
// this room, and installs itself with SetPersistentManager at start-up.
//
// Until it exists the pointer is null and the object model treats that as
// "nothing is persistent": nothing loads, no identifier maps to a file, no
// file object is available.
//
// Threading: installed and removed on the main thread while no other engine
// thread runs; the manager's operations take its own locks.
#pragma once

#include <cstdint>

class Object;

// An object's place in the serialized files: the index of its file and its
// path identifier inside that file.
struct FileReference
{
    int32_t fileIndex = 0;
    int64_t pathID = 0;
};

class PersistentManager
{
public:
    virtual ~PersistentManager() {}

    // Reads the object the (positive) identifier maps to and registers it;
    // null when it cannot, or when called during another load.
    virtual Object* LoadObject(int32_t instanceID) = 0;
    // The same under the manager's loading lock, after a look-up of the
    // identifier map under the object-creation lock.
    virtual Object* LoadObjectLocked(int32_t instanceID) = 0;
    // An object the loading thread produced and marked ready; never loads.
    virtual Object* FindObjectProducedByLoadingThread(int32_t instanceID) = 0;
    // The identifier names an object of an open file whose class is known and not abstract.
    virtual bool IsObjectAvailable(int32_t instanceID) = 0;
    // Forgets the identifier's place in its file.
    virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t flag) = 0;
    // Both 0 for identifier 0 or one without a file mapping.
    virtual FileReference InstanceIDToFileReference(int32_t instanceID) = 0;
    // Creates the mapping (and a new positive identifier) when there is none.
    virtual int32_t FileReferenceToInstanceID(const FileReference& reference) = 0;
};

// Null until the persistent manager exists.
PersistentManager* GetPersistentManagerPtr();
void SetPersistentManager(PersistentManager* manager);

// The persistent manager: the owner of the tie between objects in memory and
// their place in serialized asset files. Every object that comes from a file
// has a positive, even instance identifier (2, 4, 6 ... in order of first
// request, never reused); the manager maps it to a FileObjectIdentifier (the
// file's index in its file table and the object's local identifier there)
// and back, opens files lazily, reads objects into an activation queue and
// integrates them: enters them into the instance-identifier map and wakes
// them in class-group order through AwakeFromLoadQueue.
//
// This base holds the state and every operation; the one manager of the
// process is a PathNamePersistentManager (beside it in this room), which names
// files by path and is created by InitPersistentManager at engine start.
// Until then the pointer is null and the object model treats that as
// "nothing is persistent": nothing loads, no identifier maps to a file.
//
// Threading: the main thread and the loading thread use the manager at once.
// Three recursive mutexes; lock order: the main mutex, then the integration
// mutex, then the object-creation lock; the main mutex before the path-set
// mutex. The main mutex guards the file table, the streams, the index maps,
// the remapper and the active read file (a loading operation holds it for
// its whole run); the integration mutex guards the activation queue. Objects
// are read on whichever thread holds the main mutex; AwakeFromLoad runs on
// the thread that integrates (the main thread for every caller here).
//
// Limits: paths named inside files are served only from the data folder, the
// folder of the file naming them, or a mounted file system; a path with a
// ".." component or an absolute path elsewhere is refused with an error.
//
//   InitPersistentManager();
//   PersistentManager& manager = GetPersistentManager();
//   const int32_t id = manager.GetInstanceIDFromPathAndLocalID("globalgamemanagers", 1);
//   Object* settings = manager.LoadObject(id);            // read, integrated, woken
//   CleanupPersistentManager();
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

class AwakeFromLoadQueue;
class Object;
class SerializedFile;
class Type;
struct SerializedFileExternalReference;

// A serialized object reference: the index of its file and its path
// identifier inside that file.
struct FileReference
{
    int32_t fileIndex = 0;
    int64_t pathID = 0;
};

// An object's place in the manager's files: the file index (-1 for none)
// and the local identifier inside that file.
struct FileObjectIdentifier
{
    int32_t fileIndex = -1;
    int64_t localIdentifier = 0;

    FileObjectIdentifier() = default;
    FileObjectIdentifier(int32_t index, int64_t local) : fileIndex(index), localIdentifier(local) {}

    bool operator==(const FileObjectIdentifier& other) const
    {
        return fileIndex == other.fileIndex && localIdentifier == other.localIdentifier;
    }
    bool operator<(const FileObjectIdentifier& other) const
    {
        return fileIndex != other.fileIndex ? fileIndex < other.fileIndex : localIdentifier < other.localIdentifier;
    }
};

// Called with every object a list or file load reads.
typedef void (*LoadProgressCallback)(Object* object, void* userData);

struct LoadProgressCallbackEntry
{
    LoadProgressCallback function;
    void* userData;
};

// The progress of a list or file load. After each position `done` becomes
// min(done + 1, total) and `output`, when set, receives 1 for a total of 0,
// else done x scale / total.
struct LoadProgress
{
    float* output = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<LoadProgressCallbackEntry> callbacks{kMemSerialization};

    void AddCallback(LoadProgressCallback function, void* userData);
    void Advance();
    void ObjectRead(Object* object);
};

class PersistentManager
{
public:
    // MakeObjectUnpersistent modes.
    enum UnpersistMode
    {
        // Unloaded; the file may produce the object again.
        kDontDestroyFromFile = 0,
        // Destroyed; the file never produces that object again.
        kDestroyFromFile = 1,
    };

    // Open results of a file (SerializedFile::InitializeRead).
    enum
    {
        kOpenSucceeded = 0,
        kOpenVersionTooNew = 1,
        kOpenInvalid = -1,
    };

    explicit PersistentManager(MemLabelIdentifier label);
    // Takes the main mutex, releases every open stream, frees the remapper,
    // then the tables.
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The file table, by file identity; what a file identity is belongs to
    // the derived manager. InsertPathName gives -1 for an unknown path
    // without create.
    virtual int32_t InsertFileIdentifier(const SerializedFileExternalReference& file, bool create) = 0;
    virtual int32_t InsertPathName(const core::string& path, bool create) = 0;
    virtual core::string PathIDToPathName(int32_t fileIndex) = 0;
    virtual SerializedFileExternalReference PathIDToFileIdentifier(int32_t fileIndex) = 0;

    // --- What the object model calls (BaseObject.h); virtual so that its
    // tests can stand in a recorder.

    // The synchronous load behind a reference's dereference: integrates an
    // object already ready, else reads it (null during another read on this
    // thread, with the recursion error) and integrates everything pending.
    virtual Object* LoadObject(int32_t instanceID);
    // A reference met while reading (GetObjectForLoading).
    virtual Object* LoadObjectLocked(int32_t instanceID);
    // A ready object of the activation queue (GetReadyObjectFromActivationQueue).
    virtual Object* FindObjectProducedByLoadingThread(int32_t instanceID);
    virtual bool IsObjectAvailable(int32_t instanceID);
    virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t mode);
    // Always (0, 0): references are written relative to a file being
    // written, and nothing writes serialized files through the manager.
    virtual FileReference InstanceIDToFileReference(int32_t instanceID);
    virtual int32_t FileReferenceToInstanceID(const FileReference& reference);

    // --- Files.

    // The stream's file, opened first when closed; null when it cannot be
    // opened. The caller holds the main mutex.
    SerializedFile* GetStream(int32_t fileIndex);
    // Inserts the path (create) and opens its file; null when it cannot.
    SerializedFile* GetSerializedFile(const core::string& path);
    // The message for a known file that failed to open, or an empty string.
    core::string GetLoadErrorMessage(const core::string& path);
    // Releases an open file (and, when asked, its destroyed list) and
    // empties its index maps; loaded objects stay, the file reopens on demand.
    void UnloadStream(const core::string& path, bool discardDestroyedList);
    // Releases every open file without destroyed objects, and prints how many.
    void UnloadUnusedStreams();
    bool IsPathHeldInMemory(const core::string& path);
    // The main mutex, for callers that run several operations as one unit.
    void Lock();
    void Unlock();

    // --- Identifiers.

    // The identifier of (the path's index, localIdentifier), assigned when new;
    // the file is neither opened nor examined.
    int32_t GetInstanceIDFromPathAndLocalID(const core::string& path, int64_t localIdentifier);
    // For references met while reading: resolved against the active read file.
    int32_t FileReferenceToInstanceID(int32_t fileID, int64_t pathID);
    // The same against the file of global index fileIndex.
    int32_t FileReferenceToInstanceIDInFile(int32_t fileIndex, int32_t fileID, int64_t pathID);
    // False and (-1, 0) for an identifier that names no file object.
    bool InstanceIDToFileObjectIdentifier(int32_t instanceID, FileObjectIdentifier& result);
    // The class recorded in the file, without reading the object; null on failure.
    const Type* GetClassOfObject(int32_t instanceID);
    // Appends one class (or null) and one file object identifier per identifier.
    void GetClassesOfObjects(const int32_t* instanceIDs, size_t count, dynamic_array<const Type*>& classes,
        dynamic_array<FileObjectIdentifier>& fileObjects);
    // The local identifiers of the file's producible objects in table order,
    // without the destroyed ones.
    void GetLocalIDsOfFile(const core::string& path, dynamic_array<int64_t>& localIdentifiers);
    void GetObjectsOfFile(const core::string& path, dynamic_array<int64_t>& localIdentifiers, dynamic_array<const Type*>& classes);

    // --- Reading.

    // Produces the object for a file's local identifier with the identifier
    // given, not entered into the identifier map; null (with an error) when
    // the file gives a class that cannot be produced. An object the file
    // gives a script reference is handed to the produce-script hook before
    // anything reads into it. Called under the main and integration mutexes.
    Object* ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, int32_t instanceID);
    // The object of the identifier's activation entry, producing it and
    // making the entry when there is none; the loaded flag is set when asked.
    // Before an object the file gives a script reference is produced, its
    // script is read when it has not been (with a read of another object
    // possibly under way), so that the object is prepared for a script in
    // place wherever the files list the two.
    Object* GetOrCreateActivationEntry(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier, int32_t instanceID, bool markLoaded);
    // Reads the object into its activation entry; an entry already read (a
    // script read ahead of its turn) is not read again. The caller holds the
    // main mutex.
    Object* ReadObjectFromFile(int32_t instanceID, const FileObjectIdentifier& fileObject, SerializedFile* file, bool setPersistent);
    // The object for a reference met while reading, created (not read) if needed.
    Object* GetObjectForLoading(int32_t instanceID);

    // --- Loading.

    Object* LoadObjectWithoutIntegration(int32_t instanceID);
    // Reads a list (identifiers already queued or loaded are skipped); the
    // objects stay in the activation queue for the caller to integrate.
    void LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool sortByFile);
    // Reads the listed local identifiers of a file, or all of them for a
    // count of -1; instanceIDs receives one identifier per position (0 for
    // one skipped). With preallocate the identifiers come from a fresh range
    // by arithmetic and the objects are not persistent. 0 on success, 1
    // when the file does not open.
    int LoadFileCompletely(const core::string& path, const int64_t* localIdentifiers, dynamic_array<int32_t>& instanceIDs, int32_t count,
        bool preallocate, LoadProgress& progress);
    int LoadFileCompletelyAndIntegrate(const core::string& path);
    // Reads an object's data again from its file and wakes it; false (with
    // an error) when it is not stored in a file or the file lost it.
    bool ReloadFromDisk(Object& object);

    // --- Integration.

    // A ready entry: erased, entered into the identifier map, woken (mode 3)
    // after the integration mutex is released; else null.
    Object* IntegrateObject(int32_t instanceID);
    // IntegrateObject when the integration mutex is free; false, nothing
    // done, when another thread holds it (the main thread never waits for
    // the loading thread this way).
    bool TryIntegrateObject(int32_t instanceID);
    void IntegrateAll();
    // Loads placeholders and integrates until the activation queue is empty.
    // Called with the main mutex held.
    void IntegratePending();
    // Adds the objects of the identifiers' entries to the queue and erases
    // the entries; the caller registers and wakes the queue.
    void MoveObjectsToAwakeQueue(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue);
    // Every queued identifier in wake order (group 0 to 17, table order in a
    // group), appended; the entries stay.
    void CopyActivationOrder(dynamic_array<int32_t>& integrationQueue);
    Object* GetReadyObjectFromActivationQueue(int32_t instanceID);
    Object* GetObjectFromActivationQueue(int32_t instanceID);

protected:
    // The path remap table: an empty replacement removes the path's entry.
    void SetPathRemapEntry(const core::string& path, const core::string& replacement);
    // Appends a closed stream and its two empty index maps for a new file index.
    void AddStream();
    MemLabelIdentifier GetMemoryLabel() const { return m_MemoryLabel; }

private:
    struct StreamEntry
    {
        SerializedFile* file;
        dynamic_array<int64_t>* destroyedLocalIdentifiers;
        int32_t openResult;
    };
    struct IndexMaps;
    struct PathRemapTable;
    struct PathSet;
    struct ActivationQueue;
    class IdentifierRemapper;

    bool IsDestroyed(int32_t fileIndex, int64_t localIdentifier) const;
    void MapExternals(int32_t fileIndex, SerializedFile& file, const core::string& openedPath);
    bool IsExternalPathAllowed(const core::string& external, const core::string& namingFile) const;
    void ReleaseStream(int32_t fileIndex, bool discardDestroyedList);
    void LoadPlaceholders();
    void ReadScriptOfObject(SerializedFile& file, int32_t fileIndex, int64_t localIdentifier);
    // Unlocks the integration mutex (held once by the caller) before waking.
    Object* IntegrateObjectAndUnlock(int32_t instanceID);

    dynamic_array<StreamEntry> m_Streams;
    IndexMaps* m_GlobalToLocal;
    IndexMaps* m_LocalToGlobal;
    IdentifierRemapper* m_Remapper;
    PathRemapTable* m_PathRemap;
    int32_t m_ActiveReadFile;
    // Set while a script is read before the object that names it is produced.
    bool m_ReadingScript;
    PathSet* m_MemoryHeldPaths;
    Mutex m_MainMutex;
    Mutex m_IntegrationMutex;
    Mutex m_PathSetMutex;
    ActivationQueue* m_ActivationQueue;
    MemLabelIdentifier m_MemoryLabel;
};

// The scripting bridge's slot: prepares a script component produced for
// reading (the object the file gave a script reference) for its script, the
// instance identifier of that reference (0 when it does not resolve) and the
// script object when it is already produced or loaded (else null), before its
// fields are read; a script the files hold has been read by then. Runs on
// the reading thread under the integration mutex.
// Installed and removed on the main thread while nothing loads.
typedef void (*ProduceScriptComponentHook)(Object& component, int32_t scriptInstanceID, Object* script);
void SetProduceScriptComponentHook(ProduceScriptComponentHook hook);

// Null until InitPersistentManager (or a test's stand-in) installs one.
PersistentManager* GetPersistentManagerPtr();
void SetPersistentManager(PersistentManager* manager);
// The installed manager; only between InitPersistentManager and CleanupPersistentManager.
PersistentManager& GetPersistentManager();

// The object model's base: every engine object derives from Object, which
// gives it an instance identifier, a flag word (memory label, hide flags,
// persistent bit, cached runtime type index), an event list and the record of
// its script wrapper. Objects are made only through their class's registered
// factory or Object::Produce and destroyed through DestroySingleObject.
//
// Instance identifiers: 0 is no object; objects made at run time get negative
// even numbers from -12 downwards; objects stored in files get positive ones
// from the persistent manager; -1 and -2 never name an object. Script code
// reads an object's identifier at byte 8 of the native object (after the
// table of virtual operations), so that position is a contract.
//
// Threading: objects are created, destroyed and used on the main thread; the
// loading thread produces objects (kCreateDeferred) that the persistent
// manager registers later. The identifier map is guarded by the
// object-creation lock (a recursive Mutex): registration, erasure, look-ups
// and the searches all take it, so the loading thread may register objects
// while any other thread dereferences. A look-up holds the lock only for the
// probe; the persistent manager is asked to load outside it.
// Events are added, removed and raised on the main thread only.
//
//   class Mesh : public NamedObject
//   {
//       MIRUX_DECLARE_OBJECT_CLASS(Mesh, NamedObject)
//   public:
//       Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
//   };
//   Type Mesh::s_TypeRecord;                        // in Mesh.cpp
//   void Mesh::RegisterClass(TypeRegistry& registry)
//   {
//       registry.RegisterType(MakeTypeDescriptor<Mesh>("Mesh", "", 43, kTypeNoFlags));
//   }
//
//   Mesh* mesh = NewObject<Mesh>();
//   Object* same = Object::IDToPointer(mesh->GetInstanceID());
//   DestroySingleObject(mesh);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ObjectCreationMode.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/NonCopyable.h"

class StreamWriter;
class StreamReader;
class PPtrRemapper;
class TypeTreeGenerator;
class SafeTypeTreeReader;

// The modes AwakeFromLoad is called with by the object model.
enum AwakeFromLoadMode : int32_t
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDiskAwakeFromLoad = 3,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,
};

// Bits of the execution-restriction word.
enum ExecutionRestrictions : uint32_t
{
    kNoRestriction = 0,
    kDisableImmediateDestruction = 1 << 0,
    kDisableSendMessage = 1 << 2,
};

// Event code raised when an object is unregistered (about to be destroyed).
enum { kObjectEventWillDestroy = 2 };

class Object;
typedef void (*ObjectEventCallback)(void* userData, Object* object, int32_t eventCode);

// One listener of an object's events (32 bytes, from the "EventManager" pool).
struct ObjectEventEntry
{
    void* userData;
    ObjectEventEntry* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> refCount;
};

// Declares, inside a class derived from Object, its type record, GetType and
// its registration function (defined by the class: `Type X::s_TypeRecord;`
// and `void X::RegisterClass(TypeRegistry&)`).
#define MIRUX_DECLARE_OBJECT_CLASS(ClassName, BaseName)                             \
public:                                                                             \
    typedef BaseName Super;                                                         \
    static const Type* GetTypeStatic() { return &s_TypeRecord; }                    \
    static const char* GetClassStringStatic() { return #ClassName; }                \
    static Type* GetMutableTypeStatic() { return &s_TypeRecord; }                   \
    static const Type* GetSuperTypeStatic() { return BaseName::GetTypeStatic(); }   \
    const Type* GetType() const override { return &s_TypeRecord; }                  \
    static void RegisterClass(TypeRegistry& registry);                              \
                                                                                    \
private:                                                                            \
    static Type s_TypeRecord;                                                       \
                                                                                    \
public:

// Inside a serialized class: its Transfer template and the five pass slots.
#define MIRUX_DECLARE_OBJECT_SERIALIZE()                                       \
public:                                                                        \
    template<class TransferFunction> void Transfer(TransferFunction& transfer); \
    void VirtualTransfer(StreamWriter& transfer) override;                     \
    void VirtualTransfer(StreamReader& transfer) override;                     \
    void VirtualTransfer(PPtrRemapper& transfer) override;                     \
    void VirtualTransfer(TypeTreeGenerator& transfer) override;                \
    void VirtualTransfer(SafeTypeTreeReader& transfer) override;

// In the class's .cpp, after including "Runtime/Serialize/TransferFunctions.h"
// and defining Transfer: the slots run the pass over the whole object.
#define MIRUX_IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                   \
    void ClassName::VirtualTransfer(StreamWriter& transfer) { transfer.TransferObjectRoot(*this); }       \
    void ClassName::VirtualTransfer(StreamReader& transfer) { transfer.TransferObjectRoot(*this); }       \
    void ClassName::VirtualTransfer(PPtrRemapper& transfer) { transfer.TransferObjectRoot(*this); }       \
    void ClassName::VirtualTransfer(TypeTreeGenerator& transfer) { transfer.TransferObjectRoot(*this); }  \
    void ClassName::VirtualTransfer(SafeTypeTreeReader& transfer) { transfer.TransferObjectRoot(*this); }

class Object : public NonCopyable
{
public:
    enum : uint32_t
    {
        kMemLabelMask = 0x7FFu,
        kHideFlagsShift = 13,
        kHideFlagsMask = 0x7Fu << kHideFlagsShift,
        kPersistentBit = 1u << 20,
        kTypeIndexShift = 21,
        kTypeIndexMask = 0x7FFu << kTypeIndexShift,
        kUnassignedTypeIndex = 2047,
    };

    // The label is where the object's memory comes from and goes back to.
    Object(MemLabelIdentifier label, ObjectCreationMode mode);
    virtual ~Object();

    // Run while the object is unregistered, on the main thread.
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode) {}
    // Run on the loading thread.
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    // Sets the serialized fields to their defaults.
    virtual void Reset() {}
    // The second reset step when an object is created from code.
    virtual void SmartReset() {}
    // True for objects whose script object the scripting layer makes itself.
    virtual bool HasOwnScriptInstance() const { return false; }
    virtual const Type* GetType() const { return &s_TypeRecord; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    virtual bool ClassFlagQuery() const { return false; }
    // Keeps the low 7 bits.
    virtual void SetHideFlags(uint32_t flags);
    virtual int64_t GetRuntimeMemorySize() const { return 0; }
    // Binds the script wrapper (a strong hold); null unbinds it: the
    // wrapper's native pointer is cleared and the handle freed.
    virtual void SetCachedScriptingObject(void* wrapper);
    virtual void VirtualTransfer(StreamWriter&) {}
    virtual void VirtualTransfer(StreamReader&) {}
    virtual void VirtualTransfer(PPtrRemapper&) {}
    virtual void VirtualTransfer(TypeTreeGenerator&) {}
    virtual void VirtualTransfer(SafeTypeTreeReader&) {}

    typedef NonCopyable Super;
    static const Type* GetTypeStatic() { return &s_TypeRecord; }
    static const char* GetClassStringStatic() { return "Object"; }
    // The base contributes no field to any pass; hide flags are never stored.
    template<class TransferFunction> void Transfer(TransferFunction&) {}
    static Type* GetMutableTypeStatic() { return &s_TypeRecord; }
    static const Type* GetSuperTypeStatic() { return nullptr; }
    static void RegisterClass(TypeRegistry& registry);

    int32_t GetInstanceID() const { return m_InstanceID; }
    MemLabelIdentifier GetMemoryLabel() const { return MemLabelIdentifier(m_Bits & kMemLabelMask); }
    uint32_t GetHideFlags() const { return (m_Bits & kHideFlagsMask) >> kHideFlagsShift; }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    // Set and cleared by the persistent manager.
    void SetIsPersistent(bool persistent);
    // 2047 until an identifier is assigned.
    uint32_t GetRuntimeTypeIndex() const { return m_Bits >> kTypeIndexShift; }
    // The cached index lies in the type's descendant range.
    bool IsDerivedFrom(const Type* type) const
    {
        return GetRuntimeTypeIndex() - type->runtimeTypeIndex < type->descendantCount;
    }
    template<class T>
    bool Is() const { return IsDerivedFrom(T::GetTypeStatic()); }

    // The object registered under the identifier, or null; never loads.
    static Object* IDToPointer(int32_t instanceID);

    // Makes an object of `produced` through its factory. A non-zero
    // identifier is given to it (registered unless kCreateDeferred), zero
    // allocates a runtime identifier. An object not of `target` (or a
    // subclass) is reset, destroyed and null returned.
    static Object* Produce(const Type* target, const Type* produced, int32_t instanceID, MemLabelIdentifier label, ObjectCreationMode mode);

    // Next runtime identifier, cached type index, entry in the map.
    static void AllocateInstanceID(Object* object);
    static void AllocateInstanceIDNoLock(Object* object);
    // Advances the runtime counter by one identifier and returns it.
    static int32_t NextRuntimeInstanceID();
    // Enters the object under its identifier; an entry present is kept.
    // The caller holds the object-creation lock.
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDLocked(Object* object);
    static void CacheTypeIndexAndRegister(Object* object);
    void CacheTypeIndex();
    // Raises event 2, erases the map entry, runs MainThreadCleanup, clears
    // the identifier and cuts the script wrapper.
    static void UnregisterInstanceID(Object* object);
    // Only sets the identifier field (the persistent manager's objects).
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

    // Every live object of the type or a subclass, appended in map order or,
    // sorted, by ascending identifier.
    static void FindObjectsOfType(const Type* type, dynamic_array<Object*>& result, bool sorted = false);
    static void FindAllDerivedObjectIDs(const Type* type, dynamic_array<int32_t>& result, bool sorted = false);

    void AddEvent(ObjectEventCallback callback, void* userData);
    // Removes the first matching entry from the head; no match does nothing.
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int32_t eventCode);

    const ScriptingGCHandle& GetScriptingHandle() const { return m_ScriptingHandle; }

protected:
    ScriptingGCHandle& GetMutableScriptingHandle() { return m_ScriptingHandle; }

private:
    static void ReleaseEvent(ObjectEventEntry* entry);

    int32_t m_InstanceID;
    uint32_t m_Bits;
    ObjectEventEntry* m_EventList;
    ScriptingGCHandle m_ScriptingHandle;

    static Type s_TypeRecord;
};

// What binding a script wrapper needs of the scripting bridge, which lives
// above the object model and installs these at start-up. Without them the
// record is only reset.
struct ObjectScriptingHooks
{
    // Takes a strong hold of the wrapper in the record.
    void (*bindWrapper)(ScriptingGCHandle& record, void* wrapper);
    // Clears the wrapper's native pointer and frees the record's handle.
    void (*unbindWrapper)(ScriptingGCHandle& record);
};
// Null removes them; the hooks must outlive every object.
void SetObjectScriptingHooks(const ObjectScriptingHooks* hooks);

// The position of the instance identifier inside every engine object;
// scripts read identifiers there ("MiruxEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject").
int32_t GetInstanceIDOffset();

// Object references resolve through this: 0 is null, a registered object is
// returned, other positive identifiers are loaded by the persistent manager.
Object* DereferenceInstanceID(int32_t instanceID);
// Identifiers <= 0 give null; positive ones go to the persistent manager.
Object* LoadObjectByInstanceID(int32_t instanceID);
// Flag bit 0: look up under the lock, then ask for an object the loading
// thread has finished; never loads. Without it, DereferenceInstanceID.
Object* InstanceIDToObjectThreadSafe(int32_t instanceID, uint32_t flags);
Object* InstanceIDToObjectLoading(int32_t instanceID, bool useLoadingLock);
bool IsObjectAvailable(int32_t instanceID);
// Sets to 0 every identifier of the array that names a registered object.
void RemoveLoadedIdentifiers(int32_t* instanceIDs, size_t count);
// Forwarded to the persistent manager; without one, no identifier has a file.
FileReference InstanceIDToFileReference(int32_t instanceID);
int32_t FileReferenceToInstanceID(const FileReference& reference);

// Unregisters (forgetting a persistent object's file mapping first),
// destructs and frees with the object's label, under the object-creation lock.
void DestroySingleObject(Object* object);
// The same without the persistent manager and without taking the lock for
// the destructor (shut-down).
void DeleteObject(Object* object);
// Destructor and free only, for objects never registered.
void DeleteObjectWithoutUnregistering(Object* object);

void LockObjectCreation();
void UnlockObjectCreation();

uint32_t GetExecutionRestrictions();
// Returns the previous bits.
uint32_t SetExecutionRestrictions(uint32_t restrictions);

// An object of class T made from code through its registered factory, with a
// runtime identifier; null when T has no factory (abstract or unregistered).
template<class T>
T* NewObject(MemLabelIdentifier label = kMemBaseObject, ObjectCreationMode mode = kCreateLocked)
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, label, mode));
}

template<class T>
Object* ProduceObjectOfClass(MemLabelIdentifier label, ObjectCreationMode mode)
{
    void* memory = MallocWithLabel(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(label, mode);
}

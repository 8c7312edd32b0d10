/*
 * Keeps a process-wide map from instance identifier to live object, guarded by one mutex, and
 * builds identifier allocation, registration, lookup and destruction around it. It also holds the
 * per-object event listeners and the global execution restrictions. The map and the type registry
 * are created by a runtime-initialize callback and torn down by its cleanup, and every function
 * copes with the map being absent. An object either gets a fresh negative even runtime identifier
 * or is given one and entered into the map; a lookup that misses can fall back to the persistent
 * manager. Destruction unregisters, firing the will-destroy event and releasing listeners, before
 * it runs the destructor and frees with the object's own memory label.
 */
#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Misc/StaticInstanceHolder.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/MemoryPool.h"

Type Object::s_TypeRecord;

namespace
{
// Guards s_InstanceIDToObject: every access to the map, and the pointer itself.
Mutex s_ObjectCreationMutex;
// Null before InitializeObjectRuntime and after CleanupObjectRuntime. Every user checks for that.
InstanceIDToObjectMap* s_InstanceIDToObject = nullptr;
// Allocated at initialization. The value it holds is read back as the label for the map's memory.
MemLabelIdentifier* s_BaseObjectLabelHolder = nullptr;

// Runtime identifiers are -10 - 2k for the k-th allocation (k from 1).
std::atomic<int64_t> s_RuntimeInstanceIDCounter(-10);
// The negative even identifiers from -12 down to INT32_MIN.
const int64_t kRuntimeInstanceIDCount = (int64_t(-12) - INT32_MIN) / 2 + 1;

// Bitmask returned by GetExecutionRestrictions and replaced wholesale by SetExecutionRestrictions.
uint32_t s_ExecutionRestrictions = kNoRestriction;

// Zero and the hash map's empty and deleted marker keys can never be stored as keys, so every
// lookup and insert filters them out first.
bool IsMapKeyInstanceID(int32_t instanceID)
{
    return instanceID != 0 && instanceID != kInstanceIDMapEmptyKey && instanceID != kInstanceIDMapDeletedKey;
}

// The caller holds the object-creation lock.
Object* FindRegisteredObjectNoLock(int32_t instanceID)
{
    // Returns null when the map does not exist or the identifier cannot be a key. Otherwise it
    // returns the registered object, or null if there is none.
    if (s_InstanceIDToObject == nullptr || !IsMapKeyInstanceID(instanceID))
        return nullptr;
    InstanceIDToObjectMap::const_iterator it = s_InstanceIDToObject->find(instanceID);
    return it != s_InstanceIDToObject->end() ? it->second : nullptr;
}

void ConstructObjectEventPool(void* memory)
{
    // Placement-constructs the listener-entry pool inside the static holder's memory. Its blocks
    // are sized for one ObjectEventEntry.
    new (memory) MemoryPool(kMemManager, false, "EventManager", sizeof(ObjectEventEntry), 4096, 16);
}

void DestructObjectEventPool(void* pool)
{
    static_cast<MemoryPool*>(pool)->~MemoryPool();
}

// Created when the runtime initializes. AddEvent copes with a null pool.
StaticInstanceHolder s_ObjectEventPool(sizeof(MemoryPool), &ConstructObjectEventPool, &DestructObjectEventPool,
    kMemManager, 16, "", "", kStaticInstanceCreateOnInitialize, 0);

MemoryPool* GetObjectEventPool()
{
    return static_cast<MemoryPool*>(s_ObjectEventPool.GetInstance());
}

// Order matters here. The registry exists before Object registers into it. The map is fully built,
// with its empty and deleted keys set, before it is published under the lock, so no thread ever
// sees a half-built map.
void InitializeObjectRuntime(void*)
{
    s_BaseObjectLabelHolder = static_cast<MemLabelIdentifier*>(MallocWithLabel(sizeof(MemLabelIdentifier), 16, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__));
    *s_BaseObjectLabelHolder = kMemBaseObject;
    TypeRegistry::CreateInstance();

    void* memory = MallocWithLabel(sizeof(InstanceIDToObjectMap), 16, *s_BaseObjectLabelHolder, kAllocateOptionNone, __FILE__, __LINE__);
    InstanceIDToObjectMap* map = new (memory) InstanceIDToObjectMap(kInstanceIDMapInitialCapacity);
    map->set_empty_key(kInstanceIDMapEmptyKey);
    map->set_deleted_key(kInstanceIDMapDeletedKey);
    {
        Mutex::AutoLock lock(s_ObjectCreationMutex);
        s_InstanceIDToObject = map;
    }

    Object::RegisterClass(TypeRegistry::Get());
}

// Unpublishes the map under the lock first, so later lookups see null rather than a destroyed map.
// It then destroys the map outside the lock, followed by the registry and the label cell.
void CleanupObjectRuntime(void*)
{
    InstanceIDToObjectMap* map;
    {
        Mutex::AutoLock lock(s_ObjectCreationMutex);
        map = s_InstanceIDToObject;
        s_InstanceIDToObject = nullptr;
    }
    if (map != nullptr)
    {
        map->~InstanceIDToObjectMap();
        FreeWithLabel(map, kMemBaseObject);
    }
    TypeRegistry::DestroyInstance();
    FreeWithLabel(s_BaseObjectLabelHolder, kMemBaseObject);
    s_BaseObjectLabelHolder = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ObjectRuntimeRegistration(&InitializeObjectRuntime, &CleanupObjectRuntime, 0);
}

// A new object starts with identifier 0, its memory label in the low bits and the unassigned type
// index. The creation mode is ignored.
Object::Object(MemLabelIdentifier label, ObjectCreationMode)
    : m_InstanceID(0)
    , m_Bits((uint32_t(label) & kMemLabelMask) | (uint32_t(kUnassignedTypeIndex) << kTypeIndexShift))
    , m_EventList(nullptr)
{
}

Object::~Object()
{
}

void Object::RegisterClass(TypeRegistry& registry)
{
    // Object is abstract and has no factory, so Produce returns null when asked to make Object
    // itself.
    TypeRegistrationDesc desc = MakeTypeDescriptor<Object>("Object", "", 0, kTypeIsAbstract);
    desc.init.factory = nullptr;
    registry.RegisterType(desc);
}

void Object::SetHideFlags(uint32_t flags)
{
    // Only the low seven flag bits are kept, so flags 0xFF store 0x7F. The other fields of m_Bits
    // are untouched.
    m_Bits = (m_Bits & ~uint32_t(kHideFlagsMask)) | ((flags & 0x7Fu) << kHideFlagsShift);
}

namespace
{
// Set with release and read with acquire, so a thread that sees the pointer also sees the hooks'
// contents.
std::atomic<const ObjectScriptingHooks*> s_ObjectScriptingHooks{nullptr};
}

void SetObjectScriptingHooks(const ObjectScriptingHooks* hooks)
{
    s_ObjectScriptingHooks.store(hooks, std::memory_order_release);
}

// A null wrapper clears the handle: it returns at once if nothing is bound, and otherwise lets the
// hooks unbind before resetting. A non-null wrapper is bound through the hooks; without hooks it
// does nothing.
void Object::SetCachedScriptingObject(void* wrapper)
{
    const ObjectScriptingHooks* hooks = s_ObjectScriptingHooks.load(std::memory_order_acquire);
    if (wrapper == nullptr)
    {
        if (!m_ScriptingHandle.HasHandle() && m_ScriptingHandle.object == nullptr)
            return;
        if (hooks != nullptr)
            hooks->unbindWrapper(m_ScriptingHandle);
        m_ScriptingHandle = ScriptingGCHandle();
        return;
    }
    if (hooks != nullptr)
        hooks->bindWrapper(m_ScriptingHandle, wrapper);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Bits |= kPersistentBit;
    else
        m_Bits &= ~uint32_t(kPersistentBit);
}

// An index too large for the field is clamped to kUnassignedTypeIndex, so the object reads as
// unassigned rather than as the wrong type.
void Object::CacheTypeIndex()
{
    uint32_t index = GetType()->runtimeTypeIndex;
    if (index > kUnassignedTypeIndex)
        index = kUnassignedTypeIndex;
    m_Bits = (m_Bits & ~uint32_t(kTypeIndexMask)) | (index << kTypeIndexShift);
}

// Converts the counter into a step number k and maps k into the range. The first call moves the
// counter from -10 to -12, so k is 1 and the result is -12. The second gives k 2 and -14. Step
// kRuntimeInstanceIDCount + 1 gives -12 again.
int32_t Object::NextRuntimeInstanceID()
{
    // Wraps inside the negative even range instead of running into 0, -2 and
    // the positive identifiers of file objects.
    const int64_t step = (int64_t(-10) - (s_RuntimeInstanceIDCounter.fetch_add(-2, std::memory_order_seq_cst) - 2)) / 2;
    return int32_t(int64_t(-12) - 2 * ((step - 1) % kRuntimeInstanceIDCount));
}

// Takes the creation lock. Callers already holding it use the NoLock form.
void Object::AllocateInstanceID(Object* object)
{
    Mutex::AutoLock lock(s_ObjectCreationMutex);
    AllocateInstanceIDNoLock(object);
}

// The caller holds the lock. Without a map, the identifier and type index are still set, but
// nothing is registered.
void Object::AllocateInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = NextRuntimeInstanceID();
    object->CacheTypeIndex();
    if (s_InstanceIDToObject == nullptr)
        return;
    // An identifier still in use after the counter wrapped is skipped.
    while (!s_InstanceIDToObject->insert(std::make_pair(object->m_InstanceID, object)).second)
        object->m_InstanceID = NextRuntimeInstanceID();
}

// The caller holds the lock. insert keeps an existing entry, so a second object under a taken
// identifier is not entered.
void Object::RegisterInstanceID(Object* object)
{
    if (s_InstanceIDToObject == nullptr || !IsMapKeyInstanceID(object->m_InstanceID))
        return;
    s_InstanceIDToObject->insert(std::make_pair(object->m_InstanceID, object));
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    Mutex::AutoLock lock(s_ObjectCreationMutex);
    RegisterInstanceID(object);
}

// For an object that already carries its identifier: caches its type index, then enters it into
// the map. No lock is taken here.
void Object::CacheTypeIndexAndRegister(Object* object)
{
    object->CacheTypeIndex();
    RegisterInstanceID(object);
}

// Listeners hear kObjectEventWillDestroy while the object is still registered, and then the whole
// list is released. Next the map entry is removed, MainThreadCleanup runs, the identifier becomes
// 0 and any scripting handle is unbound.
void Object::UnregisterInstanceID(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        object->InvokeEvent(kObjectEventWillDestroy);
        ObjectEventEntry* entry = object->m_EventList;
        while (entry != nullptr)
        {
            // next is read before ReleaseEvent may free the entry.
            ObjectEventEntry* next = entry->next;
            ReleaseEvent(entry);
            entry = next;
        }
        object->m_EventList = nullptr;
    }

    {
        Mutex::AutoLock lock(s_ObjectCreationMutex);
        // Only this object's own entry: an object that never got into the map
        // must not take another's entry out with it.
        if (s_InstanceIDToObject != nullptr && IsMapKeyInstanceID(object->m_InstanceID))
        {
            InstanceIDToObjectMap::iterator it = s_InstanceIDToObject->find(object->m_InstanceID);
            if (it != s_InstanceIDToObject->end() && it->second == object)
                s_InstanceIDToObject->erase(it);
        }
    }

    object->MainThreadCleanup();
    object->m_InstanceID = 0;
    if (object->m_ScriptingHandle.HasHandle())
        object->SetCachedScriptingObject(nullptr);
}

Object* Object::IDToPointer(int32_t instanceID)
{
    // The key check runs before locking, so 0 and the reserved keys return null without touching
    // the mutex.
    if (!IsMapKeyInstanceID(instanceID))
        return nullptr;
    Mutex::AutoLock lock(s_ObjectCreationMutex);
    return FindRegisteredObjectNoLock(instanceID);
}

// Makes an object of produced and returns it only if it is, or derives from, target. A nonzero
// identifier is used as given: it is registered with or without taking the lock depending on mode,
// and not at all for kCreateDeferred. Identifier 0 gets a fresh runtime identifier.
Object* Object::Produce(const Type* target, const Type* produced, int32_t instanceID, MemLabelIdentifier label, ObjectCreationMode mode)
{
    if (target == nullptr || produced == nullptr || produced->factory == nullptr)
        return nullptr;
    if (instanceID == kInstanceIDMapEmptyKey || instanceID == kInstanceIDMapDeletedKey)
    {
        const core::string message = FormatString("Instance identifier %d cannot name an object.", int(instanceID));
        ErrorString(message.c_str());
        return nullptr;
    }

    Object* object = produced->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->CacheTypeIndex();
        if (mode == kCreateCallerHoldsLock)
            RegisterInstanceID(object);
        else if (mode != kCreateDeferred)
            RegisterInstanceIDLocked(object);
    }
    else if (mode == kCreateCallerHoldsLock)
        AllocateInstanceIDNoLock(object);
    else
        AllocateInstanceID(object);

    if (object->IsDerivedFrom(target))
        return object;
    // A mismatched object may already be in the map, so it goes through DestroySingleObject, which
    // also unregisters it.
    object->Reset();
    DestroySingleObject(object);
    return nullptr;
}

namespace
{
// Calls visit(identifier, object) for every live object of the type or a
// descendant (one contiguous range of runtime type indices), under the lock.
template<class Visit>
void VisitObjectsOfType(const Type& type, Visit visit)
{
    const uint32_t first = type.runtimeTypeIndex;
    const uint32_t count = type.descendantCount;
    Mutex::AutoLock lock(s_ObjectCreationMutex);
    if (s_InstanceIDToObject == nullptr)
        return;
    for (InstanceIDToObjectMap::const_iterator it = s_InstanceIDToObject->begin(); it != s_InstanceIDToObject->end(); ++it)
    {
        Object* object = it->second;
        // The unsigned subtraction tests first <= index < first + count in one comparison. With
        // first 10 and count 3, index 12 gives 2 and is in, while index 9 wraps to 0xFFFFFFFF and
        // is out.
        if (object != nullptr && object->GetRuntimeTypeIndex() - first < count)
            visit(it->first, object);
    }
}
}

// Appends without clearing result. When sorted is set, the whole array is ordered by identifier,
// including entries that were already in it.
void Object::FindObjectsOfType(const Type* type, dynamic_array<Object*>& result, bool sorted)
{
    if (type == nullptr)
        return;
    VisitObjectsOfType(*type, [&result](int32_t, Object* object) { result.push_back(object); });
    if (sorted)
    {
        std::sort(result.begin(), result.end(), [](const Object* a, const Object* b) {
            return a->GetInstanceID() < b->GetInstanceID();
        });
    }
}

void Object::FindAllDerivedObjectIDs(const Type* type, dynamic_array<int32_t>& result, bool sorted)
{
    if (type == nullptr)
        return;
    VisitObjectsOfType(*type, [&result](int32_t instanceID, Object*) { result.push_back(instanceID); });
    if (sorted)
        std::sort(result.begin(), result.end());
}

// New listeners go at the head, so they are called before older ones. A refCount of 1 is the
// list's own reference. The same pair can be added more than once.
void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    MemoryPool* pool = GetObjectEventPool();
    void* block = pool != nullptr ? pool->Allocate() : nullptr;
    if (block == nullptr)
    {
        ErrorString("Could not add an object event listener: the event pool is not available.");
        return;
    }
    ObjectEventEntry* entry = new (block) ObjectEventEntry;
    entry->userData = userData;
    entry->callback = callback;
    entry->refCount.store(1, std::memory_order_relaxed);
    entry->next = m_EventList;
    m_EventList = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    // Removes only the first matching entry, so a pair added twice needs two calls.
    for (ObjectEventEntry** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        ObjectEventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            ReleaseEvent(entry);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const ObjectEventEntry* entry = m_EventList; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int32_t eventCode)
{
    ObjectEventEntry* head = m_EventList;
    if (head == nullptr)
        return;
    // Pins every entry present at the start, so none is freed mid-walk. Entries added during the
    // walk go in front of head and are not called.
    for (ObjectEventEntry* entry = head; entry != nullptr; entry = entry->next)
        entry->refCount.fetch_add(1, std::memory_order_seq_cst);
    // A listener removed meanwhile is down to the walk's own count and skipped.
    ObjectEventEntry* entry = head;
    while (entry != nullptr)
    {
        if (entry->refCount.load(std::memory_order_seq_cst) > 1)
            entry->callback(entry->userData, this, eventCode);
        ObjectEventEntry* next = entry->next;
        ReleaseEvent(entry);
        entry = next;
    }
}

void Object::ReleaseEvent(ObjectEventEntry* entry)
{
    // The release that drops the count from 1 to 0 destroys the entry and returns it to the pool.
    if (entry->refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        entry->~ObjectEventEntry();
        GetObjectEventPool()->Deallocate(entry);
    }
}

int32_t GetInstanceIDOffset()
{
    return 8;
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    // Only positive identifiers are loaded. Zero and the negative runtime identifiers return null.
    if (instanceID <= 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LoadObject(instanceID) : nullptr;
}

// Looks in the map first, so a live object never triggers a load.
Object* DereferenceInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}

Object* InstanceIDToObjectThreadSafe(int32_t instanceID, uint32_t flags)
{
    // With bit 0 clear this is a plain dereference. With it set, a miss asks the manager for an
    // object the loading thread produced instead of loading it.
    if ((flags & 1u) == 0)
        return DereferenceInstanceID(instanceID);
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && instanceID != 0 ? manager->FindObjectProducedByLoadingThread(instanceID) : nullptr;
}

Object* InstanceIDToObjectLoading(int32_t instanceID, bool useLoadingLock)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    // Without the loading lock or a manager this falls back to DereferenceInstanceID. Otherwise
    // the manager's locked load is used and the map is not consulted.
    if (!useLoadingLock || manager == nullptr)
        return DereferenceInstanceID(instanceID);
    return instanceID != 0 ? manager->LoadObjectLocked(instanceID) : nullptr;
}

bool IsObjectAvailable(int32_t instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && instanceID != 0 && manager->IsObjectAvailable(instanceID);
}

// Zeroes in place every identifier already registered, leaving only those still to load. For
// example, {5, 7} with 7 registered becomes {5, 0}.
void RemoveLoadedIdentifiers(int32_t* instanceIDs, size_t count)
{
    if (instanceIDs == nullptr)
        return;
    Mutex::AutoLock lock(s_ObjectCreationMutex);
    if (s_InstanceIDToObject == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        if (IsMapKeyInstanceID(instanceIDs[i]) && s_InstanceIDToObject->find(instanceIDs[i]) != s_InstanceIDToObject->end())
            instanceIDs[i] = 0;
    }
}

FileReference InstanceIDToFileReference(int32_t instanceID)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && instanceID != 0 ? manager->InstanceIDToFileReference(instanceID) : FileReference();
}

int32_t FileReferenceToInstanceID(const FileReference& reference)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FileReferenceToInstanceID(reference) : 0;
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // The persistent manager is told outside the lock, before the object is unregistered.
    if (object->IsPersistent())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    }
    Mutex::AutoLock lock(s_ObjectCreationMutex);
    Object::UnregisterInstanceID(object);
    // The label is read before the destructor runs, because it lives inside the object.
    const MemLabelIdentifier label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

// Same as DestroySingleObject, except the persistent manager is not told. UnregisterInstanceID
// takes the lock for the map removal itself.
void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    Object::UnregisterInstanceID(object);
    DeleteObjectWithoutUnregistering(object);
}

// For an object that was never in the map or is already unregistered. Listeners, the map and
// MainThreadCleanup are all skipped.
void DeleteObjectWithoutUnregistering(Object* object)
{
    if (object == nullptr)
        return;
    const MemLabelIdentifier label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

// Lets a caller hold the creation mutex across calls to the NoLock and kCreateCallerHoldsLock
// paths.
void LockObjectCreation()
{
    s_ObjectCreationMutex.Lock();
}

void UnlockObjectCreation()
{
    s_ObjectCreationMutex.Unlock();
}

uint32_t GetExecutionRestrictions()
{
    return s_ExecutionRestrictions;
}

// Returns the previous value so a caller can put it back afterwards.
uint32_t SetExecutionRestrictions(uint32_t restrictions)
{
    const uint32_t previous = s_ExecutionRestrictions;
    s_ExecutionRestrictions = restrictions;
    return previous;
}

// The class registry: every engine class's type record (name, base, factory,
// instance size, persistent ClassID) and the runtime type indices that make
// "is this class or a subclass" one subtraction and one unsigned comparison.
//
// Each class owns its type record in static storage; until the class is
// registered the record reads as an "[UNREGISTERED]" placeholder. After all
// classes are registered, InitializeAllTypes numbers them so that a class and
// all of its subclasses occupy one contiguous range of indices (children of a
// base ordered by class name, byte order). Object gets index 0.
//
// Threading: registration, InitializeAllTypes and the class functions run on
// the main thread at start-up and shut-down. Afterwards the maps and the index
// table are read-only and read from any thread without a lock; only the
// placeholder map changes later, under its reader-writer lock.
// Limits: 1,024 indexed classes; InitializeAllTypes refuses more with an error.
//
//   registry.RegisterType(MakeTypeDescriptor<Mesh>("Mesh", "", 43, kTypeNoFlags));
//   registry.InitializeAllTypes();
//   if (TypeOf<Mesh>()->IsDerivedFrom(TypeOf<NamedObject>())) ...
//   const Type* type = TypeRegistry::Get().FindTypeByPersistentID(classID);
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ObjectCreationMode.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/ReadWriteLock.h"

class Object;
class Type;

typedef Object* (*TypeFactory)(MemLabelIdentifier label, ObjectCreationMode mode);
typedef void (*TypeCallback)();

struct TypeAttribute
{
    const Type* attributeType;
    const void* value;
};

// A class's type record. Plain data so that a class's record is constant
// initialised (a valid placeholder before any static constructor runs).
class Type
{
public:
    enum : uint32_t { kUndefinedRuntimeTypeIndex = 0x80000000u };

    constexpr Type() = default;

    const Type* base = nullptr;
    TypeFactory factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    int32_t persistentTypeID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    uint32_t descendantCount = 0;
    bool isAbstract = false;
    bool isSealed = false;
    bool isEditorOnly = false;
    bool isStripped = false;
    const TypeAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;

    const Type* GetBaseClass() const { return base; }
    const char* GetName() const { return className; }
    const char* GetNamespace() const { return classNamespace; }
    int32_t GetPersistentTypeID() const { return persistentTypeID; }
    int32_t GetSize() const { return size; }
    uint32_t GetRuntimeTypeIndex() const { return runtimeTypeIndex; }
    uint32_t GetDescendantCount() const { return descendantCount; }
    bool IsAbstract() const { return isAbstract; }
    bool IsSealed() const { return isSealed; }

    // This class is `other` or one of its subclasses (after InitializeAllTypes).
    bool IsDerivedFrom(const Type* other) const
    {
        return runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    template<class T>
    bool IsDerivedFrom() const { return IsDerivedFrom(T::GetTypeStatic()); }
};

enum TypeFlags : uint32_t
{
    kTypeNoFlags = 0,
    kTypeIsAbstract = 1 << 0,
    kTypeIsSealed = 1 << 1,
};

// What a class's registration hands to TypeRegistry::RegisterType: the
// record's initial values, the class's own record, and its class functions.
struct TypeRegistrationDesc
{
    Type init;
    Type* type = nullptr;
    TypeCallback initializeClass = nullptr;
    TypeCallback postInitializeClass = nullptr;
    TypeCallback cleanupClass = nullptr;
};

class TypeRegistry
{
public:
    enum { kMaxRuntimeTypes = 1024 };

    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    // The process's registry, made at runtime initialisation (null before).
    static TypeRegistry& Get() { return *s_Instance; }
    static TypeRegistry* GetPtr() { return s_Instance; }

    // A ClassID another class holds is logged as a conflict; the later class wins.
    void RegisterType(const TypeRegistrationDesc& desc);
    void RegisterNonObjectType(int32_t classID, Type* storage, const char* name, const char* nameSpace);
    // The twelve value kinds that are not objects ("int", "bool", ...), ClassIDs 100000-100011.
    void RegisterNonObjectTypes();

    // Assigns the runtime indices; once, after every class is registered.
    void InitializeAllTypes();

    const Type* FindTypeByPersistentID(int32_t classID) const;
    // The "[UNREGISTERED]" placeholder for a ClassID no class has; never null.
    const Type* GetTypeOrPlaceholder(int32_t classID);
    // caseInsensitive 1 walks every class comparing ASCII letters folded.
    const Type* FindTypeByName(const char* name, int caseInsensitive = 0) const;
    // The type itself first, then its subclasses in index order.
    void FindAllDerivedTypes(const Type* type, dynamic_array<const Type*>& result, int onlyNonAbstract) const;
    // Null for an index past the indexed classes.
    const Type* GetTypeByRuntimeIndex(uint32_t index) const;
    uint32_t GetRuntimeTypeCount() const { return m_RuntimeTypeCount; }

    // Ascending ClassID order for initialise and post-initialise, descending for clean-up.
    void InitializeAllClasses();
    void PostInitializeAllClasses();
    void CleanupAllClasses();

    // Runtime initialisation and clean-up of the process registry.
    static void CreateInstance();
    static void DestroyInstance();

private:
    struct Maps;

    Maps* m_Maps;
    ReadWriteLock m_PlaceholderLock;
    uint32_t m_RuntimeTypeCount;
    Type* m_RuntimeTypes[kMaxRuntimeTypes];

    static TypeRegistry* s_Instance;
};

// The type record of class T (its static record, placeholder until registered).
template<class T>
inline const Type* TypeOf()
{
    return T::GetTypeStatic();
}

// The record of a non-object value kind by its ClassID (100000-100011), null
// for any other ClassID. Its address is fixed before any static constructor
// runs, so static message definitions may hold it; it reads as a placeholder
// until RegisterNonObjectTypes fills it.
const Type* GetNonObjectType(int32_t classID);

template<class T>
Object* ProduceObjectOfClass(MemLabelIdentifier label, ObjectCreationMode mode);

inline Object* ProduceNothing(MemLabelIdentifier, ObjectCreationMode)
{
    return nullptr;
}

// A descriptor for class T with base T::Super (none for Object): abstract
// classes get a factory that makes nothing.
template<class T>
TypeRegistrationDesc MakeTypeDescriptor(const char* name, const char* nameSpace, int32_t classID, uint32_t flags,
    TypeCallback initializeClass = nullptr, TypeCallback postInitializeClass = nullptr, TypeCallback cleanupClass = nullptr)
{
    TypeRegistrationDesc desc;
    desc.init.base = T::GetSuperTypeStatic();
    desc.init.className = name;
    desc.init.classNamespace = nameSpace;
    desc.init.persistentTypeID = classID;
    desc.init.size = int32_t(sizeof(T));
    desc.init.isAbstract = (flags & kTypeIsAbstract) != 0;
    desc.init.isSealed = (flags & kTypeIsSealed) != 0;
    if constexpr (std::is_abstract<T>::value)
        desc.init.factory = &ProduceNothing;
    else
        desc.init.factory = desc.init.isAbstract ? &ProduceNothing : &ProduceObjectOfClass<T>;
    desc.type = T::GetMutableTypeStatic();
    desc.initializeClass = initializeClass;
    desc.postInitializeClass = postInitializeClass;
    desc.cleanupClass = cleanupClass;
    return desc;
}

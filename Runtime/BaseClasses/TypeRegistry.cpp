/*
 * Keeps the class registry's lookup maps (by ClassID, by name, placeholders for unknown ClassIDs,
 * class functions by ClassID) and turns the registered classes into a tree to number them.
 * RegisterType fills each class's static record and the maps; InitializeAllTypes must follow every
 * registration, because it links each class under its base, numbers the tree depth-first so a
 * subtree gets a contiguous index range, and fills the index table that GetTypeByRuntimeIndex and
 * FindAllDerivedTypes read. Only GetTypeOrPlaceholder writes after start-up, under
 * m_PlaceholderLock.
 */
#include "Runtime/BaseClasses/TypeRegistry.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringHelpers.h"

TypeRegistry* TypeRegistry::s_Instance = nullptr;

struct TypeRegistryClassCallbacks
{
    TypeCallback initializeClass;
    TypeCallback postInitializeClass;
    TypeCallback cleanupClass;
};

// Both ClassID maps are keyed by persistent ClassID; the name map by the record's className
// pointer.
typedef google::dense_hash_map<int32_t, Type*, InstanceIDHash, std::equal_to<int32_t>,
    stl_allocator<std::pair<const int32_t, Type*>, kMemPermanent> > TypeRegistryClassIDMap;
typedef google::dense_hash_map<const char*, Type*, ClassNameHash, ClassNameEqual,
    stl_allocator<std::pair<const char* const, Type*>, kMemPermanent> > TypeRegistryNameMap;
typedef std::map<int32_t, TypeRegistryClassCallbacks, std::less<int32_t>,
    stl_allocator<std::pair<const int32_t, TypeRegistryClassCallbacks>, kMemPermanent> > TypeRegistryCallbackMap;

namespace
{
// One class in the temporary tree; firstChild and nextSibling are positions in the node array, -1
// for none.
struct TypeRegistryNode
{
    Type* type;
    int32_t firstChild;
    int32_t nextSibling;
};

// Adds the class (after its base, when the base has no node yet) and links it
// into its base's children, which stay ordered by class name.
void AddTypeRegistryNode(dynamic_array<TypeRegistryNode>& nodes, Type* type)
{
    // While the tree is built, runtimeTypeIndex holds the node position, and the undefined value
    // marks a class with no node yet; recursing first guarantees a base's node precedes its
    // children's.
    Type* base = const_cast<Type*>(type->base);
    if (base != nullptr && base->runtimeTypeIndex == Type::kUndefinedRuntimeTypeIndex)
        AddTypeRegistryNode(nodes, base);

    const int32_t node = int32_t(nodes.size());
    type->runtimeTypeIndex = uint32_t(node);
    nodes.push_back(TypeRegistryNode{type, -1, -1});
    if (base == nullptr)
        return;

    // Walks the sibling links to the first child whose name is not below the new one in byte
    // order, so siblings stay sorted and an equal name goes before the existing one.
    int32_t* link = &nodes[base->runtimeTypeIndex].firstChild;
    while (*link != -1 && std::strcmp(nodes[*link].type->className, type->className) < 0)
        link = &nodes[*link].nextSibling;
    nodes[node].nextSibling = *link;
    *link = node;
}

// Numbers the subtree of `node` from `first`; returns its size.
uint32_t NumberTypeRegistrySubtree(dynamic_array<TypeRegistryNode>& nodes, int32_t node, uint32_t first)
{
    // Pre-order: the node takes `first`, its children start at first + 1. Example: Object with
    // children Component and NamedObject, NamedObject with Mesh, gives Object 0 (count 4),
    // Component 1 (1), NamedObject 2 (2), Mesh 3 (1).
    uint32_t next = first + 1;
    for (int32_t child = nodes[node].firstChild; child != -1; child = nodes[child].nextSibling)
        next += NumberTypeRegistrySubtree(nodes, child, next);
    Type* type = nodes[node].type;
    type->runtimeTypeIndex = first;
    // The count includes the class itself, which is what IsDerivedFrom's unsigned test needs: Mesh
    // 3 minus NamedObject 2 is 1, below 2, true; Component 1 minus NamedObject 2 wraps to a huge
    // value, false.
    type->descendantCount = next - first;
    return next - first;
}

// The value kinds that are not objects; RegisterNonObjectTypes fills these records.
Type s_PseudoIntType, s_PseudoBoolType, s_PseudoFloatType, s_PseudoVoidType, s_PseudoPolygon2DType, s_PseudoVector3fType,
    s_PseudoAudioMixerLiveUpdateBoolType, s_PseudoAudioMixerLiveUpdateFloatType, s_PseudoCollisionType,
    s_PseudoCollision2DType, s_PseudoMonoObjectType, s_PseudoRootMotionDataType;
}

struct TypeRegistry::Maps
{
    TypeRegistryClassIDMap classIDMap;
    TypeRegistryNameMap nameMap;
    TypeRegistryClassIDMap placeholderMap;
    TypeRegistryCallbackMap callbacks;

    Maps()
    {
        // dense_hash_map needs an empty key before any insert, so ClassID -1 and a null name can
        // never be stored.
        classIDMap.set_empty_key(-1);
        nameMap.set_empty_key(nullptr);
        placeholderMap.set_empty_key(-1);
    }
};

// m_RuntimeTypes() sets all 1,024 slots to null.
TypeRegistry::TypeRegistry()
    : m_Maps(MIRUX_NEW(Maps, kMemBaseObject)())
    , m_RuntimeTypeCount(0)
    , m_RuntimeTypes()
{
}

TypeRegistry::~TypeRegistry()
{
    // The registry owns every placeholder GetTypeOrPlaceholder made.
    for (TypeRegistryClassIDMap::iterator it = m_Maps->placeholderMap.begin(); it != m_Maps->placeholderMap.end(); ++it)
        MIRUX_DELETE(it->second, kMemBaseObject);
    MIRUX_DELETE(m_Maps, kMemBaseObject);
}

void TypeRegistry::CreateInstance()
{
    if (s_Instance == nullptr)
        s_Instance = MIRUX_NEW(TypeRegistry, kMemBaseObject)();
}

void TypeRegistry::DestroyInstance()
{
    MIRUX_DELETE(s_Instance, kMemBaseObject);
    s_Instance = nullptr;
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    Type* type = desc.type;
    const int32_t classID = desc.init.persistentTypeID;

    TypeRegistryClassIDMap::iterator holder = m_Maps->classIDMap.find(classID);
    // Registering the same record again under its ClassID is no conflict; a different record is
    // logged as fatal, yet registration continues and the later record takes the ClassID.
    if (holder != m_Maps->classIDMap.end() && holder->second != type)
    {
        const core::string message = FormatString("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
            classID, desc.init.className, holder->second->className);
        LogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeMemoryReport | kLogModeFatal | kLogModeError);
    }

    *type = desc.init;
    m_Maps->classIDMap[classID] = type;
    // Only classes with at least one class function enter the callback map, so the class-function
    // passes visit just those.
    if (desc.initializeClass != nullptr || desc.postInitializeClass != nullptr || desc.cleanupClass != nullptr)
        m_Maps->callbacks[classID] = TypeRegistryClassCallbacks{desc.initializeClass, desc.postInitializeClass, desc.cleanupClass};
    m_Maps->nameMap[type->className] = type;
}

void TypeRegistry::RegisterNonObjectType(int32_t classID, Type* storage, const char* name, const char* nameSpace)
{
    TypeRegistrationDesc desc;
    desc.init.className = name;
    desc.init.classNamespace = nameSpace;
    desc.init.persistentTypeID = classID;
    desc.init.size = 0;
    desc.type = storage;
    RegisterType(desc);
}

void TypeRegistry::RegisterNonObjectTypes()
{
    // These ClassIDs must match the cases in GetNonObjectType, which hands out the same records
    // before registration.
    RegisterNonObjectType(100000, &s_PseudoIntType, "int", "");
    RegisterNonObjectType(100001, &s_PseudoBoolType, "bool", "");
    RegisterNonObjectType(100002, &s_PseudoFloatType, "float", "");
    RegisterNonObjectType(100011, &s_PseudoVoidType, "void", "");
    RegisterNonObjectType(100010, &s_PseudoPolygon2DType, "Polygon2D", "");
    RegisterNonObjectType(100005, &s_PseudoVector3fType, "Vector3f", "");
    RegisterNonObjectType(100009, &s_PseudoAudioMixerLiveUpdateBoolType, "AudioMixerLiveUpdateBool", "");
    RegisterNonObjectType(100008, &s_PseudoAudioMixerLiveUpdateFloatType, "AudioMixerLiveUpdateFloat", "");
    RegisterNonObjectType(100004, &s_PseudoCollisionType, "Collision", "");
    RegisterNonObjectType(100007, &s_PseudoCollision2DType, "Collision2D", "");
    RegisterNonObjectType(100003, &s_PseudoMonoObjectType, "MonoObject", "");
    RegisterNonObjectType(100006, &s_PseudoRootMotionDataType, "RootMotionData", "");
}

// Answers the record's fixed address even before RegisterNonObjectTypes has filled it.
const Type* GetNonObjectType(int32_t classID)
{
    switch (classID)
    {
        case 100000: return &s_PseudoIntType;
        case 100001: return &s_PseudoBoolType;
        case 100002: return &s_PseudoFloatType;
        case 100003: return &s_PseudoMonoObjectType;
        case 100004: return &s_PseudoCollisionType;
        case 100005: return &s_PseudoVector3fType;
        case 100006: return &s_PseudoRootMotionDataType;
        case 100007: return &s_PseudoCollision2DType;
        case 100008: return &s_PseudoAudioMixerLiveUpdateFloatType;
        case 100009: return &s_PseudoAudioMixerLiveUpdateBoolType;
        case 100010: return &s_PseudoPolygon2DType;
        case 100011: return &s_PseudoVoidType;
        default: return nullptr;
    }
}

void TypeRegistry::InitializeAllTypes()
{
    TypeRegistryClassIDMap& classes = m_Maps->classIDMap;
    // The indices double as "has a node" marks, so old indices from an earlier call must be
    // cleared first.
    for (TypeRegistryClassIDMap::iterator it = classes.begin(); it != classes.end(); ++it)
        it->second->runtimeTypeIndex = Type::kUndefinedRuntimeTypeIndex;

    dynamic_array<TypeRegistryNode> nodes(kMemTempAlloc);
    nodes.reserve(classes.size());
    // Object (ClassID 0) is added first so it takes node 0 and, as the first root numbered, index
    // 0.
    TypeRegistryClassIDMap::iterator object = classes.find(0);
    if (object != classes.end())
        AddTypeRegistryNode(nodes, object->second);
    for (TypeRegistryClassIDMap::iterator it = classes.begin(); it != classes.end(); ++it)
    {
        if (it->second->runtimeTypeIndex == Type::kUndefinedRuntimeTypeIndex)
            AddTypeRegistryNode(nodes, it->second);
    }

    // Clearing the node positions again lets the numbering loop tell which nodes are not yet
    // covered by an earlier subtree.
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].type->runtimeTypeIndex = Type::kUndefinedRuntimeTypeIndex;

    m_RuntimeTypeCount = 0;
    // On this error the count stays 0 and every class keeps the undefined index, so index lookups
    // answer null and FindAllDerivedTypes finds nothing.
    if (nodes.size() > size_t(kMaxRuntimeTypes))
    {
        const core::string message = FormatString("Too many classes to index: %d (at most %d).", int(nodes.size()), int(kMaxRuntimeTypes));
        ErrorString(message.c_str());
        return;
    }

    uint32_t total = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // Bases precede their children in the array, so only classes without a base start a
        // subtree; each root's range begins where the previous one ended.
        if (nodes[i].type->runtimeTypeIndex == Type::kUndefinedRuntimeTypeIndex)
            total += NumberTypeRegistrySubtree(nodes, int32_t(i), total);
    }

    m_RuntimeTypeCount = total;
    // Every class lands in the slot of its new index, so the table covers 0 to total - 1.
    for (size_t i = 0; i < nodes.size(); ++i)
        m_RuntimeTypes[nodes[i].type->runtimeTypeIndex] = nodes[i].type;
}

const Type* TypeRegistry::FindTypeByPersistentID(int32_t classID) const
{
    TypeRegistryClassIDMap::const_iterator it = m_Maps->classIDMap.find(classID);
    return it != m_Maps->classIDMap.end() ? it->second : nullptr;
}

const Type* TypeRegistry::GetTypeOrPlaceholder(int32_t classID)
{
    {
        // Fast path for a ClassID that already has a placeholder, taken under the shared lock.
        ReadWriteLock::AutoReadLock shared(m_PlaceholderLock);
        TypeRegistryClassIDMap::const_iterator it = m_Maps->placeholderMap.find(classID);
        if (it != m_Maps->placeholderMap.end())
            return it->second;
    }

    // Another thread may have added the ClassID between the two locks; insert then returns that
    // entry, so each ClassID gets one placeholder.
    ReadWriteLock::AutoWriteLock exclusive(m_PlaceholderLock);
    std::pair<TypeRegistryClassIDMap::iterator, bool> inserted =
        m_Maps->placeholderMap.insert(std::make_pair(classID, static_cast<Type*>(nullptr)));
    if (inserted.second)
    {
        Type* placeholder = MIRUX_NEW(Type, kMemBaseObject)();
        placeholder->persistentTypeID = classID;
        inserted.first->second = placeholder;
    }
    return inserted.first->second;
}

const Type* TypeRegistry::FindTypeByName(const char* name, int caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    // Only exactly 1 scans; any other value looks up the exact name. When two names differ only in
    // case, the first one met in hash-map order wins.
    if (caseInsensitive == 1)
    {
        for (TypeRegistryNameMap::const_iterator it = m_Maps->nameMap.begin(); it != m_Maps->nameMap.end(); ++it)
        {
            if (StrICmp(it->first, name) == 0)
                return it->second;
        }
        return nullptr;
    }
    TypeRegistryNameMap::const_iterator it = m_Maps->nameMap.find(name);
    return it != m_Maps->nameMap.end() ? it->second : nullptr;
}

void TypeRegistry::FindAllDerivedTypes(const Type* type, dynamic_array<const Type*>& result, int onlyNonAbstract) const
{
    // An undefined index (0x80000000) is never below the count, so unindexed classes yield
    // nothing.
    if (type == nullptr || type->runtimeTypeIndex >= m_RuntimeTypeCount)
        return;
    result.reserve(result.size() + type->descendantCount);
    const uint32_t end = type->runtimeTypeIndex + type->descendantCount;
    for (uint32_t i = type->runtimeTypeIndex; i < end && i < m_RuntimeTypeCount; ++i)
    {
        const Type* derived = m_RuntimeTypes[i];
        if (onlyNonAbstract == 1 && derived->isAbstract)
            continue;
        result.push_back(derived);
    }
}

const Type* TypeRegistry::GetTypeByRuntimeIndex(uint32_t index) const
{
    return index < m_RuntimeTypeCount ? m_RuntimeTypes[index] : nullptr;
}

void TypeRegistry::InitializeAllClasses()
{
    // std::map iterates in ascending ClassID order, so a class's functions run in that order, not
    // in registration or tree order.
    for (TypeRegistryCallbackMap::const_iterator it = m_Maps->callbacks.begin(); it != m_Maps->callbacks.end(); ++it)
    {
        if (it->second.initializeClass != nullptr)
            it->second.initializeClass();
    }
}

void TypeRegistry::PostInitializeAllClasses()
{
    for (TypeRegistryCallbackMap::const_iterator it = m_Maps->callbacks.begin(); it != m_Maps->callbacks.end(); ++it)
    {
        if (it->second.postInitializeClass != nullptr)
            it->second.postInitializeClass();
    }
}

void TypeRegistry::CleanupAllClasses()
{
    // Reverse iteration undoes initialisation in descending ClassID order.
    for (TypeRegistryCallbackMap::const_reverse_iterator it = m_Maps->callbacks.rbegin(); it != m_Maps->callbacks.rend(); ++it)
    {
        if (it->second.cleanupClass != nullptr)
            it->second.cleanupClass();
    }
}

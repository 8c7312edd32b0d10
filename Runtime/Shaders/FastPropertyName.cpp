/*
 * Maps shader property-name strings to 32-bit handles through one process-wide table. Init checks
 * the map under a shared lock, then tries the vector, matrix and texture built-in tables; if none
 * match, it assigns the next plain index under the exclusive lock. The map owns a heap copy of
 * each name, and plain names are also pushed into the names array that GetName indexes. Until
 * InitializeFastPropertyNames creates the map, Init queues the handle pointer and name in a fixed
 * deferred list, which initialization replays. A static registration hooks the table's start and
 * end into runtime start and shut-down.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// Init maps this text to -1 without registering it, so an unset handle and its name round-trip.
const char* const kPropertyNoninitName = "<noninit>";
const int kMaxDeferredNames = 500;

struct PropertyNameLess
{
    // Compares by content, not pointer, so separate copies of one text are the same key. strcmp is
    // byte-wise, so case and trailing spaces make different names.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::map<const char*, int32_t, PropertyNameLess, stl_allocator<std::pair<const char* const, int32_t>, kMemShader> > PropertyNameMap;

struct DeferredPropertyName
{
    // Neither pointer is copied, so both the handle and the name text must stay alive until the
    // table starts.
    FastPropertyName* handle;
    const char* name;
};

struct PropertyNameTable
{
    // Null until initialization. Init and InitFromHash treat null as "not started".
    PropertyNameMap* map = nullptr;
    // Holds only plain names, pushed in handle order, so entry i is the name of handle i. Its
    // pointers are the same ones the map owns as keys.
    dynamic_array<const char*>* names = nullptr;
    // Advanced only for plain names; built-in handles never consume an index.
    int32_t nextIndex = 0;
    ReadWriteSpinLock lock;
    DeferredPropertyName deferred[kMaxDeferredNames] = {};
    int deferredCount = 0;
};

PropertyNameTable& GetPropertyNameTable()
{
    // A function-local static is built on first call, so Init can reach the table even from other
    // files' static constructors.
    static PropertyNameTable table;
    return table;
}

void InitFastPropertyNamesRuntime(void*)
{
    InitializeFastPropertyNames();
}

void CleanupFastPropertyNamesRuntime(void*)
{
    CleanupFastPropertyNames();
}

RegisterRuntimeInitializeAndCleanup s_FastPropertyNamesRegistration(InitFastPropertyNamesRuntime, CleanupFastPropertyNamesRuntime, 0);
}

void FastPropertyName::Init(const char* name)
{
    PropertyNameTable& table = GetPropertyNameTable();
    if (table.map == nullptr)
    {
        // The 501st early registration is refused, and the handle keeps its previous value, -1 for
        // a default-constructed one.
        if (table.deferredCount >= kMaxDeferredNames)
        {
            ErrorString("FastPropertyName: too many property names registered before the name table started.");
            return;
        }
        table.deferred[table.deferredCount++] = DeferredPropertyName{ this, name };
        return;
    }
    if (std::strcmp(name, kPropertyNoninitName) == 0)
    {
        index = -1;
        return;
    }
    {
        // The inner block ends the shared lock before the exclusive lock is taken below.
        ReadWriteSpinLock::AutoReadLock shared(table.lock);
        PropertyNameMap::const_iterator found = table.map->find(name);
        if (found != table.map->end())
        {
            index = found->second;
            return;
        }
    }

    // Built-in names get tag | index, e.g. "_World2Shadow2" is matrix 8, giving 0x80000008. They
    // still go into the map so later lookups take the fast path.
    int32_t handle = -1;
    int builtin = 0;
    if (FindBuiltinVectorParam(name, builtin))
        handle = int32_t(kBuiltinParamTagVector | uint32_t(builtin));
    else if (FindBuiltinMatrixParam(name, builtin))
        handle = int32_t(kBuiltinParamTagMatrix | uint32_t(builtin));
    else if (FindBuiltinTextureParam(name, builtin))
        handle = int32_t(kBuiltinParamTagTexture | uint32_t(builtin));

    // The copy is made before the exclusive lock is taken. If the insert below finds the name
    // already present, the copy is freed again.
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(MIRUX_MALLOC(kMemShader, length));
    std::memcpy(copy, name, length);

    ReadWriteSpinLock::AutoWriteLock exclusive(table.lock);
    const bool plain = handle == -1;
    if (plain)
        handle = table.nextIndex++;
    std::pair<PropertyNameMap::iterator, bool> inserted = table.map->insert(std::make_pair(static_cast<const char*>(copy), handle));
    if (!inserted.second)
    {
        // Another thread registered it between the lookup and the lock.
        MIRUX_FREE(kMemShader, copy);
        // The lock is still held, so undoing the increment keeps plain indices dense: with
        // nextIndex 5, the loser took 5, and this restores 5.
        if (plain)
            --table.nextIndex;
        index = inserted.first->second;
        return;
    }
    // Built-in names are not stored here; GetName reads them from their own tables.
    if (plain)
        table.names->push_back(copy);
    index = handle;
}

const char* FastPropertyName::GetName() const
{
    // Checked first because -1 has every bit set: its tag looks like texture, and it would
    // otherwise read as texture 0x3FFFFFFF.
    if (index == -1)
        return kPropertyNoninitName;
    const uint32_t tag = uint32_t(index) & kBuiltinParamTagMask;
    if (tag == kBuiltinParamTagMatrix)
        return GetBuiltinMatrixParamName(BuiltinIndex());
    if (tag == kBuiltinParamTagTexture)
        return GetBuiltinTextureParamName(BuiltinIndex());
    if (tag == kBuiltinParamTagVector)
        return GetBuiltinVectorParamName(BuiltinIndex());

    PropertyNameTable& table = GetPropertyNameTable();
    if (table.names == nullptr)
        return kPropertyNoninitName;
    ReadWriteSpinLock::AutoReadLock shared(table.lock);
    // Only 0 to 0x3FFFFFFF reach this point. An index past the registered names, such as
    // 0x3FFFFFF0, reads as "<noninit>".
    if (size_t(index) >= table.names->size())
        return kPropertyNoninitName;
    // The pointer is the map-owned copy and stays valid until CleanupFastPropertyNames.
    return (*table.names)[size_t(index)];
}

// Scans and hashes every registered name under the shared lock, so the cost grows with the table
// size. If several names share a 28-bit hash, the last in strcmp order wins. A built-in name is
// found only if Init has already put it in the map.
void FastPropertyName::InitFromHash(uint32_t hash)
{
    index = -1;
    PropertyNameTable& table = GetPropertyNameTable();
    if (table.map == nullptr)
        return;
    ReadWriteSpinLock::AutoReadLock shared(table.lock);
    for (PropertyNameMap::const_iterator it = table.map->begin(); it != table.map->end(); ++it)
    {
        if (ComputePropertyNameHash(it->first) == hash)
            index = it->second;
    }
}

int32_t PropertyNameToId(const char* name)
{
    FastPropertyName handle;
    handle.Init(name);
    return handle.index;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    // The top four bits are dropped: a CRC of 0xCBF43926 gives 0x0BF43926.
    const uint32_t crc = CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name)));
    return crc & 0x0FFFFFFFu;
}

void InitializeFastPropertyNames()
{
    PropertyNameTable& table = GetPropertyNameTable();
    // A second call returns here, so it neither rebuilds the table nor replays the deferred list.
    if (table.map != nullptr)
        return;
    // Built before any Init below, because Init looks names up in the built-in tables.
    BuiltinShaderParamNames::Init();
    table.map = MIRUX_NEW(PropertyNameMap, kMemShader)();
    table.names = MIRUX_NEW(dynamic_array<const char*>, kMemShader)(kMemDynamicArray);
    FastPropertyName empty;
    // Registered on the fresh map, so "" always gets plain index 0, and replayed names start at 1.
    empty.Init("");
    for (int i = 0; i < table.deferredCount; ++i)
        table.deferred[i].handle->Init(table.deferred[i].name);
    table.deferredCount = 0;
}

void CleanupFastPropertyNames()
{
    PropertyNameTable& table = GetPropertyNameTable();
    if (table.map == nullptr)
        return;
    // Only the map frees the name copies. The names array holds the same pointers, so it is
    // deleted without freeing its entries.
    for (PropertyNameMap::iterator it = table.map->begin(); it != table.map->end(); ++it)
        MIRUX_FREE(kMemShader, const_cast<char*>(it->first));
    MIRUX_DELETE(table.map, kMemShader);
    MIRUX_DELETE(table.names, kMemShader);
    table.map = nullptr;
    table.names = nullptr;
    BuiltinShaderParamNames::Cleanup();
}

/*
 * Keeps the process-wide plug-in interface registry: an ordered map from a two-half identifier to
 * an interface table. The map is reached through the four functions of s_MiruxInterfacesTable,
 * which GetMiruxInterfaces hands out. A runtime-initialisation step creates the map and its
 * clean-up deletes it; registering also creates it on demand. Lookups before the map exists or
 * after clean-up return null. The whole-identifier functions unpack into high and low and share
 * the split path.
 */
#include "Runtime/GfxDevice/MiruxInterfaceRegistry.h"

#include <map>
#include <utility>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
struct InterfaceGUIDLess
{
    bool operator()(const MiruxInterfaceGUID& a, const MiruxInterfaceGUID& b) const
    {
        // Orders by the high half, then the low half. Two identifiers are equivalent only when
        // both halves match, so a lookup needs the exact pair.
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

typedef std::map<MiruxInterfaceGUID, void*, InterfaceGUIDLess, stl_allocator<std::pair<const MiruxInterfaceGUID, void*>, kMemPermanent> > MiruxInterfaceMap;

MiruxInterfaceMap* s_MiruxInterfaceMap = nullptr;

void CreateMiruxInterfaceMap(void*)
{
    // Guarded so that the initialisation step and the calls from registration make only one map
    // between them.
    if (s_MiruxInterfaceMap == nullptr)
        s_MiruxInterfaceMap = MIRUX_NEW(MiruxInterfaceMap, kMemPermanent)();
}

void DestroyMiruxInterfaceMap(void*)
{
    MIRUX_DELETE(s_MiruxInterfaceMap, kMemPermanent);
    // Reset so that a later lookup returns null instead of reading the freed map.
    s_MiruxInterfaceMap = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MiruxInterfaceMapRegistration(&CreateMiruxInterfaceMap, &DestroyMiruxInterfaceMap, kMiruxInterfaceRegistryOrder);

void* RegistryGetInterfaceSplit(uint64_t high, uint64_t low)
{
    if (s_MiruxInterfaceMap == nullptr)
        return nullptr;
    MiruxInterfaceMap::const_iterator it = s_MiruxInterfaceMap->find(MiruxInterfaceGUID{ high, low });
    return it != s_MiruxInterfaceMap->end() ? it->second : nullptr;
}

void RegistryRegisterInterfaceSplit(uint64_t high, uint64_t low, void* table)
{
    // An engine step ordered before the registry's own still gets a map.
    CreateMiruxInterfaceMap(nullptr);
    // std::map::insert leaves an existing entry untouched, so registering the same identifier
    // again keeps the first table.
    s_MiruxInterfaceMap->insert(std::make_pair(MiruxInterfaceGUID{ high, low }, table));
}

void* RegistryGetInterface(MiruxInterfaceGUID guid)
{
    return RegistryGetInterfaceSplit(guid.high, guid.low);
}

void RegistryRegisterInterface(MiruxInterfaceGUID guid, void* table)
{
    RegistryRegisterInterfaceSplit(guid.high, guid.low, table);
}

MiruxInterfaces s_MiruxInterfacesTable = { &RegistryGetInterface, &RegistryRegisterInterface, &RegistryGetInterfaceSplit, &RegistryRegisterInterfaceSplit };
}

MiruxInterfaces* GetMiruxInterfaces()
{
    return &s_MiruxInterfacesTable;
}

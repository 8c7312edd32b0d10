/*
 * Caches instance-method lookups by class and name. A dense hash map keys on the class pointer and
 * a seeded XXH32 of the name, and each slot chains entries compared by full name, so two names
 * with the same hash still resolve separately. Misses are cached as null too, so the runtime is
 * asked about an absent name once, until ClearMethodLookupCache empties the single process-wide
 * table.
 */
#include "Runtime/Mono/Bridge/MethodLookupCache.h"

#include <cstring>
#include <sparsehash/dense_hash_map>
#include <xxhash.h>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"

namespace
{
const uint32_t kNameHashSeed = 0x8F37154B;

struct MethodKey
{
    ScriptingClass* klass;
    uint32_t nameHash;
    bool operator==(const MethodKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
};

struct MethodKeyHash
{
    size_t operator()(const MethodKey& key) const { return std::hash<const void*>()(key.klass) ^ (size_t(key.nameHash) * 0x9E3779B97F4A7C15ull); }
};

// Names sharing one key, each with its method (null for a miss).
struct MethodEntry
{
    core::string name;
    ScriptingMethod* method;
    MethodEntry* next;
};

class MethodTable
{
public:
    MethodTable()
    {
        // A null class with hash 0 or 1 is reserved for the empty and deleted markers;
        // FindMethodCached turns away a null class, so no real key can equal them.
        m_Map.set_empty_key(MethodKey{ nullptr, 0 });
        m_Map.set_deleted_key(MethodKey{ nullptr, 1 });
        m_Map.resize(32);
    }

    ~MethodTable() { Clear(); }

    ScriptingMethod* Find(ScriptingClass* klass, const char* name)
    {
        const MethodKey key = { klass, MethodLookupNameHash(name) };
        // operator[] inserts a null chain head for a new key, and the reference lets a new entry
        // be prepended in place.
        MethodEntry*& head = m_Map[key];
        for (MethodEntry* entry = head; entry != nullptr; entry = entry->next)
        {
            if (strcmp(entry->name.c_str(), name) == 0)
                return entry->method;
        }
        ScriptingMethod* method = ScriptingFindMethodWithFlags(klass, name, -1, kScriptingMethodInstanceOnly);
        head = new MethodEntry{ core::string(name, kMemLazyScriptCache), method, head };
        return method;
    }

    void Clear()
    {
        for (auto& slot : m_Map)
        {
            for (MethodEntry* entry = slot.second; entry != nullptr;)
            {
                MethodEntry* next = entry->next;
                delete entry;
                entry = next;
            }
        }
        m_Map.clear();
        m_Map.resize(32);
    }

private:
    google::dense_hash_map<MethodKey, MethodEntry*, MethodKeyHash> m_Map;
};

MethodTable& Table()
{
    static MethodTable table;
    return table;
}
}

uint32_t MethodLookupNameHash(const char* name)
{
    return XXH32(name, strlen(name), kNameHashSeed);
}

ScriptingMethod* FindMethodCached(ScriptingClass* klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    return Table().Find(klass, name);
}

void ClearMethodLookupCache()
{
    Table().Clear();
}

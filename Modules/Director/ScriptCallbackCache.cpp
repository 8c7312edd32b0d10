/*
 * Resolves a script class to a cached table of the callback methods it defines. For each method it
 * walks up from the class toward the stop class and takes the first class that declares that
 * method itself. Results are indexed by class in m_Index, including the −1 of a class with none.
 * Get turns a code back into its entry and answers with the empty entry for codes of another
 * generation or out of range.
 */
#include "Modules/Director/ScriptCallbackCache.h"

#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"

namespace
{
// The order must match ScriptCallbackMethod, because the enum value indexes this array.
const char* const kCallbackMethodNames[kScriptCallbackMethodCount] = {
    "PrepareFrame", "ProcessFrame", "OnPlayableDestroy", "OnPlayableCreate",
    "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart", "OnGraphStop"};

ScriptingMethod* FindOwnRuntimeMethod(ScriptingClass* klass, const char* name)
{
    // The flag limits the search to methods the class declares itself; inherited methods are found
    // by Resolve's own walk up the chain.
    return ScriptingFindMethodWithFlags(klass, name, -1, kScriptingMethodThisClassOnly);
}

const ScriptCallbackClassQueries kRuntimeQueries = {ScriptingClassGetParent, ScriptingClassIsGeneric, FindOwnRuntimeMethod};
}

ScriptCallbackCache::ScriptCallbackCache(const ScriptCallbackClassQueries& queries) : m_Queries(queries), m_Entries(kMemDirector) {}

const ScriptCallbackClassQueries& ScriptCallbackCache::RuntimeQueries()
{
    return kRuntimeQueries;
}

const char* ScriptCallbackCache::GetMethodName(ScriptCallbackMethod method)
{
    // There is no range check, so method must be below kScriptCallbackMethodCount.
    return kCallbackMethodNames[method];
}

int16_t ScriptCallbackCache::Resolve(ScriptingClass* klass)
{
    if (klass == nullptr)
        return -1;
    // A class resolved before, including one with no callbacks, is answered from the index without
    // another walk.
    auto found = m_Index.find(klass);
    if (found != m_Index.end())
        return found->second;

    // The stop class: PlayableBehaviour, or the root when the class does not
    // derive from it.
    ScriptingClass* stop = klass;
    // Until the stop class is set, m_StopClass is null, so this loop runs to the root and the root
    // becomes stop; the root's own methods are then never searched.
    while (stop != m_StopClass)
    {
        ScriptingClass* parent = m_Queries.getParent(stop);
        if (parent == nullptr)
            break;
        stop = parent;
    }

    // Closed generic classes share the entry of their first plain base.
    ScriptingClass* key = klass;
    if (m_Queries.isGeneric(klass))
    {
        // Only ancestors below stop are tried; if none of them is plain, the generic class keys
        // its own entry.
        for (ScriptingClass* c = m_Queries.getParent(klass); c != nullptr && c != stop; c = m_Queries.getParent(c))
        {
            if (!m_Queries.isGeneric(c))
            {
                key = c;
                break;
            }
        }
    }
    // The generic class itself is never added to m_Index, so each call for it repeats the walks
    // above before it reaches its base's entry.
    found = m_Index.find(key);
    if (found != m_Index.end())
        return found->second;

    ScriptCallbackEntry entry = {};
    bool any = false;
    for (int i = 0; i < kScriptCallbackMethodCount; i++)
    {
        // The first class up the chain that declares the method wins, so a method declared lower
        // down hides the same method declared higher up.
        for (ScriptingClass* c = key; c != nullptr && c != stop; c = m_Queries.getParent(c))
        {
            if ((entry.methods[i] = m_Queries.findOwnMethod(c, kCallbackMethodNames[i])) != nullptr)
                break;
        }
        any |= entry.methods[i] != nullptr;
    }
    if (!any)
    {
        // The miss is remembered too, so a class without callbacks is not searched again.
        m_Index[key] = -1;
        return -1;
    }
    m_Entries.push_back(entry);
    // With the new entry at index n − 1, the code is n × 4 + generation; for example, the first
    // entry in generation 1 gets code 5. The code fits in int16 only while there are fewer than
    // 8192 entries.
    const int16_t code = int16_t(int(m_Entries.size()) * 4 + m_Generation);
    m_Index[key] = code;
    return code;
}

const ScriptCallbackEntry& ScriptCallbackCache::Get(int16_t code) const
{
    // Rejects −1, 0 and any code whose low two bits belong to another generation.
    if (code < 1 || (code & 3) != m_Generation)
        return m_Empty;
    // Undoes the encoding: code 9 in generation 1 gives slot (9 >> 2) − 1 = 1.
    const int16_t slot = int16_t((code >> 2) - 1);
    if (slot < 0 || size_t(slot) >= m_Entries.size())
        return m_Empty;
    return m_Entries[size_t(slot)];
}

void ScriptCallbackCache::Clear()
{
    m_Index.clear();
    m_Entries.clear();
    // The generation wraps from 3 back to 0.
    m_Generation = uint8_t((m_Generation + 1) & 3);
}

ScriptCallbackCache& GetScriptCallbackCache()
{
    static ScriptCallbackCache cache(ScriptCallbackCache::RuntimeQueries());
    // The stop class exists once the engine's assemblies are loaded.
    if (cache.GetStopClass() == nullptr)
    {
        // The stop class is set on the first call made after the core classes are built; calls
        // made earlier return the cache without one.
        if (const CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClassesIfBuilt())
            cache.SetStopClass(classes->playableBehaviour);
    }
    return cache;
}

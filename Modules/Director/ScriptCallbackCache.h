// Which of the eight playable callbacks a script class defines, looked up
// once per class and then named by a small code that a playable keeps:
// code = (entry index + 1) × 4 + generation, −1 for a class with none of them,
// 0 for "not resolved". Clearing the cache advances the generation (two bits),
// so the codes playables still hold resolve to the empty entry.
//
// Threading: main thread only (script classes are resolved where scripts run).
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

enum ScriptCallbackMethod
{
    kScriptPrepareFrame,
    kScriptProcessFrame,
    kScriptOnPlayableDestroy,
    kScriptOnPlayableCreate,
    kScriptOnBehaviourPlay,
    kScriptOnBehaviourPause,
    kScriptOnGraphStart,
    kScriptOnGraphStop,
    kScriptCallbackMethodCount
};

struct ScriptCallbackEntry
{
    ScriptingMethod* methods[kScriptCallbackMethodCount];
};

// The runtime questions the cache asks; the script runtime's by default,
// a fake class tree in tests.
struct ScriptCallbackClassQueries
{
    ScriptingClass* (*getParent)(ScriptingClass* klass);
    bool (*isGeneric)(ScriptingClass* klass);
    // A method declared by the class itself, else null.
    ScriptingMethod* (*findOwnMethod)(ScriptingClass* klass, const char* name);
};

class ScriptCallbackCache
{
public:
    // `stopClass` is the script base class whose own methods never count
    // (PlayableBehaviour); null until the engine's assemblies are loaded.
    explicit ScriptCallbackCache(const ScriptCallbackClassQueries& queries);

    void SetStopClass(ScriptingClass* stopClass) { m_StopClass = stopClass; }
    ScriptingClass* GetStopClass() const { return m_StopClass; }
    int16_t Resolve(ScriptingClass* klass);
    const ScriptCallbackEntry& Get(int16_t code) const;
    void Clear();

    uint8_t GetGeneration() const { return m_Generation; }
    static const char* GetMethodName(ScriptCallbackMethod method);
    static const ScriptCallbackClassQueries& RuntimeQueries();

private:
    ScriptCallbackClassQueries m_Queries;
    ScriptingClass* m_StopClass = nullptr;
    std::map<ScriptingClass*, int16_t> m_Index;
    dynamic_array<ScriptCallbackEntry> m_Entries;
    ScriptCallbackEntry m_Empty = {};
    uint8_t m_Generation = 0;
};

// The engine's one cache (the graph manager's).
ScriptCallbackCache& GetScriptCallbackCache();

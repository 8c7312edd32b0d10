// One shared record per script class in use: its script type code, its
// execution order and the table of message methods it implements, built once
// and shared by every script asset and script component of the class.
// Message methods with signatures the engine cannot call are reported as
// script errors and left out of their slots.
//
// Threading: the reference count is atomic (full barriers); building runs on
// the main thread or the loading thread (script assets awaken there); the
// table never changes after building.
//
//   MonoScriptCache* cache = GetMonoManager().GetOrBuildScriptCache(klass, host, 0);
//   cache->RetainAndRegister();
//   if (ScriptingMethod* update = cache->GetMethod(MonoScriptCache::kUpdate)) ...
//   cache->Release();
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;
struct CommonScriptingClasses;
struct SerializationCommandSet;

// A slot's own signature test: the method it accepts, or null.
typedef ScriptingMethod* (*ScriptMethodFilter)(ScriptingMethod* method, ScriptingClass* klass, Object* host);

class MonoScriptCache
{
public:
    enum BuiltinMethod
    {
        kUpdate = 0,
        kLateUpdate = 1,
        kFixedUpdate = 2,
        kAwake = 3,
        kInternalAwake = 4,
        kStart = 5,
        kMain = 6,
        kOnRenderObject = 7,
        kOnEnable = 8,
        kOnDisable = 9,
        kOnDisableInternal = 10,
        kCoroutineStart = 11,
        kCoroutineMain = 12,
        kOnRenderImage = 13,
        kOnDrawGizmos = 14,
        kOnGUI = 15,
        kOnValidate = 16,
        kOnSerializeNetworkView = 17,
        kOnNetworkInstantiate = 18,
        kOnDestroy = 19,
        kOnAudioFilterRead = 20,
        kOnDidApplyAnimationProperties = 21,
        kBuiltinMethodCount = 29,
    };

    enum ScriptTypeCode
    {
        kScriptTypeMonoBehaviour = 0,
        kScriptTypeScriptableObject = 1,
        kScriptTypeScriptableObject2 = 2,
        kScriptTypeNotInitialized = -1,
        kScriptTypeNotDerived = -2,
        kScriptTypeClassNotFound = -3,
        kScriptTypeAbstract = -4,
        kScriptTypeInterface = -5,
        kScriptTypeGeneric = -6,
        kScriptTypeNoClass = -7,
    };

    static MonoScriptCache* Build(ScriptingClass* klass, Object* host, int32_t executionOrder);
    static uint64_t KeyForClass(ScriptingClass* klass) { return ~uint64_t(reinterpret_cast<uintptr_t>(klass)); }

    void Retain();
    // Atomic increment, then registration in the script manager's map.
    void RetainAndRegister();
    // Drops one reference; the map's own is dropped when only it is left.
    void Release();
    // Drops a reference without asking the manager (its map's own references).
    static void ReleaseWithoutManager(MonoScriptCache* cache);

    int32_t GetReferenceCount() const { return m_ReferenceCount.load(); }
    ScriptingClass* GetClass() const { return m_Class; }
    int32_t GetScriptType() const { return m_ScriptType; }
    uint64_t GetKey() const { return m_Key; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    ScriptingMethod* GetMethod(int slot) const { return size_t(slot) < m_Methods.size() ? m_Methods[slot] : nullptr; }
    // The thunk of an update slot (Update, LateUpdate, FixedUpdate) whose
    // method is a parameterless void one, made on first use; null otherwise.
    // Main thread only.
    ScriptingVoidThunk GetUpdateThunk(int slot)
    {
        if (slot < kUpdate || slot > kFixedUpdate)
            return nullptr;
        return m_UpdateThunkMade[slot] ? m_UpdateThunks[slot] : MakeUpdateThunk(slot);
    }
    // The thunk of update slot 0-2 once made, null before and when not
    // eligible: the update path's own test, which never makes one.
    ScriptingVoidThunk GetMadeUpdateThunk(int slot) const { return m_UpdateThunks[slot]; }
    size_t GetMethodCount() const { return m_Methods.size(); }
    bool IsStateMachineScript() const { return m_IsStateMachineScript; }
    void SetIsStateMachineScript(bool value) { m_IsStateMachineScript = value; }
    bool IsSharedBetweenAnimators() const { return m_SharedBetweenAnimators; }
    void SetSharedBetweenAnimators(bool value) { m_SharedBetweenAnimators = value; }
    std::atomic<SerializationCommandSet*>& GetSerializationCommands() { return m_SerializationCommands; }

    static bool IsValidScriptType(int32_t code) { return code >= 0 && code <= 2; }
    static core::string ReportScriptTypeError(int32_t code, const char* fullClassName);

    // Answers whether the parameters fit; reports a script error otherwise.
    static bool CheckMessageSignature(ScriptingMethod* method, ScriptingClass* klass, ScriptingClass* const* expected, int count, Object* host);

    // Stores a name and optional filter into a built-in slot (22 to 28 for
    // the animation module).
    static void RegisterBuiltinScriptMethod(int slot, ScriptMethodFilter filter, const char* name);
    // The hook that hears the names of remote-call methods.
    static void SetRemoteCallNameHook(void (*hook)(const char* name));

    // Made by Build and freed by the last Release only.
    MonoScriptCache(ScriptingClass* klass, int32_t executionOrder);
    ~MonoScriptCache();

private:
    ScriptingVoidThunk MakeUpdateThunk(int slot);
    void BuildMethodTable(Object* host);

    std::atomic<int32_t> m_ReferenceCount;
    ScriptingClass* m_Class;
    dynamic_array<ScriptingMethod*> m_Methods;
    int32_t m_ScriptType;
    uint64_t m_Key;
    bool m_IsStateMachineScript;
    bool m_SharedBetweenAnimators;
    int32_t m_ExecutionOrder;
    std::atomic<SerializationCommandSet*> m_SerializationCommands;
    // Per update slot: not yet asked, or the thunk (null when not eligible).
    bool m_UpdateThunkMade[3] = { false, false, false };
    ScriptingVoidThunk m_UpdateThunks[3] = { nullptr, nullptr, nullptr };
};

// The method's return class is exactly the script-side IEnumerator.
bool ScriptingMethodReturnsIEnumerator(ScriptingMethod* method, const CommonScriptingClasses& common);

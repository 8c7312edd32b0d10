// Script components: the engine object behind every script component (a
// class derived from the script-side MonoBehaviour, on a game object) and
// every scriptable object (no game object). It owns the script instance, a
// reference on the class's shared script cache (whose method table says
// which messages the class implements) and the bookkeeping of when
// "Awake", "OnEnable", "Start", the update messages, "OnDisable" and
// "OnDestroy" run.
//
// Every message call re-checks afterwards that the instance still points at
// this object: a script that destroys its behaviour stops the sequence.
// "Awake" and "Start" run at most once per behaviour, also across a rebuilt
// instance.
//
// Threading: main thread only.
//
//   MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>(), klass));
//   // "Awake", "OnEnable" now; "Start" at the next delayed-call pass.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptMessageReceiver.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MonoScript;

class MonoBehaviour : public Behaviour, public ScriptMessageReceiver
{
    MIRUX_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)
public:
    enum { kClassID = 114 };

    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // Engine messages sent to a game object reach its script components.
    static void InitializeClass();

    // Leaves every list and releases the script cache.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The script's own "Reset" runs only in the editor, never in the player.
    void Reset() override {}
    bool HasOwnScriptInstance() const override { return true; }
    // The game object's name when attached, else the object's own name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    void WillDestroyComponent() override;
    uint32_t GetSupportedMessages() override;
    bool HasScriptMethod(const MessageIdentifier& message) const override;
    void CallScriptMethod(const MessageIdentifier& message, MessageData& data) override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Attaching a script.
    void SetScript(const PPtr<MonoScript>& script, ScriptingObject* instance = nullptr);
    bool CanAssignScript(const PPtr<MonoScript>& script) const;
    void SetScriptClass(ScriptingClass* klass, ScriptingObject* instance);
    void RebuildMonoInstance(ScriptingClass* klass, ScriptingObject* instance, MonoScript* script);
    void CreateScriptInstance(ScriptingClass* klass, ScriptingObject* instance);
    void CopyScriptFrom(const MonoBehaviour& source);
    void ReportMissingScript() const;

    const PPtr<MonoScript>& GetScript() const { return m_Script; }
    ScriptingClass* GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The bound script instance, or null.
    ScriptingObject* GetInstance() const;
    // The instance exists and still points at this behaviour.
    bool IsInstanceAlive() const;
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }
    // 0 without a script cache.
    int32_t GetScriptType() const;
    bool IsScriptableObject() const;

    // Calls the method of the slot on the instance; false when it threw.
    bool CallMethod(int slot);

    // Named calls. The first instance method of the name in the class or
    // its bases, of any parameter count; null without an instance.
    ScriptingMethod* FindMethod(const char* name) const;
    // Calls a parameterless method (static or instance) of the name; false
    // when there is none.
    bool CallMethodByName(const char* name);
    // Calls the method without arguments when it takes none; false when it
    // threw or takes parameters.
    bool CallMethodInactive(ScriptingMethod* method);
    // Calls the method with the one optional argument, converted when it
    // loosely fits the parameter; an argument that does not fit goes
    // through the script-side member invocation. Exceptions are not logged.
    ScriptingObject* InvokeMethodOrCoroutine(ScriptingMethod* method, ScriptingObject* argument, ScriptingObject** exception);
    // The same with the exception logged against this behaviour; a returned
    // enumerator becomes a coroutine.
    ScriptingObject* InvokeMethodOrCoroutineChecked(ScriptingMethod* method, ScriptingObject* argument);
    ScriptingObject* HandleCoroutineReturnValue(ScriptingMethod* method, ScriptingObject* returned);

    // Delayed invokes: calls the parameterless method of the name after
    // `time` seconds through the fixed-step and frame delayed-call passes,
    // again every `repeatRate` seconds unless it is 0. A repeat rate that is
    // neither 0 nor above 0.00001 raises a script exception and queues nothing.
    void InvokeDelayed(ScriptingString* methodName, float time, float repeatRate);
    // Removes the queued invokes of this name; of any name.
    void CancelInvoke(const char* methodName);
    void CancelInvokeAll();
    // The delayed call: the method by name while the instance is alive.
    static int32_t InvokeDelayedCallback(Object* object, void* methodName);
    // The script's class name, from the loaded script asset or the cache's class.
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;
    // "OnDisable" and "OnDisableINTERNAL" of scriptable objects (and shared
    // state-machine scripts) before their assets unload; answers whether
    // the instance is still alive.
    friend bool CallOnDisableBeforeUnload(MonoBehaviour& behaviour);

private:
    bool IsStateMachineScript() const { return m_ScriptCache != nullptr && m_ScriptCache->IsStateMachineScript(); }
    ScriptingMethod* GetMethod(int slot) const { return m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr; }
    bool IsGameObjectActive() const;
    void CallUpdateMethod(int slot);
    void CallAwake();
    // "Main" and "Start" once, each through the coroutine-aware call.
    void Start();
    static int32_t DelayedStartCall(Object* object, void* userData);
    void ReleaseInstanceAndCache();

    PPtr<MonoScript> m_Script;
    core::string m_Name;
    MonoScriptCache* m_ScriptCache;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_IsBeingDestroyed;
};

bool CallOnDisableBeforeUnload(MonoBehaviour& behaviour);

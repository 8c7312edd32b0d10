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
// Coroutines belong to the behaviour that started them (Coroutine.h); they
// keep running while it is disabled and stop when its game object is
// deactivated or it is destroyed.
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
#include "Runtime/Mono/Components/Coroutine.h"
#include "Runtime/Mono/Components/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingTypes.h"

class AudioCustomFilter;
class MonoScript;

namespace SoundSystem
{
class DSP;
}

// Cache-line aligned, so that what the per-frame update reads takes exactly
// two lines: the object's first and the one of its update node.
class alignas(64) MonoBehaviour : public Behaviour, public ScriptMessageReceiver
{
    MIRUX_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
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
    // Stops every coroutine, then leaves the lists.
    void Deactivate(DeactivateOperation operation) override;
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
    // For a behaviour produced for loading, before its fields are read (on
    // the reading thread, which it attaches to the runtime): takes the
    // script's identifier and builds the instance of its class; without a
    // script asset the class is none. Reading the same script reference
    // afterwards keeps this instance.
    void PrepareScriptForLoading(int32_t scriptInstanceID, MonoScript* script);
    void CreateScriptInstance(ScriptingClass* klass, ScriptingObject* instance);
    void CopyScriptFrom(const MonoBehaviour& source);
    void ReportMissingScript() const;

    const PPtr<MonoScript>& GetScript() const { return m_Script; }
    ScriptingClass* GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The bound script instance, or null. A behaviour holds its instance
    // strongly, with the object kept beside the handle.
    ScriptingObject* GetInstance() const
    {
        const ScriptingGCHandle& handle = GetScriptingHandle();
        return handle.kind == kScriptingGCHandleStrong ? static_cast<ScriptingObject*>(handle.object) : GetInstanceFromHandle();
    }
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

    // The kit effect that feeds "OnAudioFilterRead": made through the audio
    // module on first use when the script has the method and the game
    // object is active; null without the audio module. Enabling clears its
    // bypass, disabling sets it; clean-up lets the module destroy it.
    SoundSystem::DSP* GetOrCreateAudioScriptFilter();
    // The effect of an existing filter only.
    SoundSystem::DSP* GetAudioScriptFilterDSP() const;
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }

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
    // enumerator becomes a coroutine, whose running record it answers (null
    // when it ended in its first step or nothing was started). The call may
    // destroy this behaviour.
    Coroutine* InvokeMethodOrCoroutineChecked(ScriptingMethod* method, ScriptingObject* argument);
    // Starts the returned object as a coroutine named after the method when
    // the method's return class is exactly IEnumerator.
    Coroutine* HandleCoroutineReturnValue(ScriptingMethod* method, ScriptingObject* returned);

    // Coroutines, for the script API. The starts answer the script-side
    // Coroutine of the running record, or null when nothing was started or
    // it already ended in its first step; on an inactive game object they
    // log an error and start nothing.
    ScriptingObject* StartCoroutineManaged(ScriptingObject* enumerator);
    // Calls the method of that name with the optional argument; a returned
    // enumerator runs as a coroutine stopped by that name.
    ScriptingObject* StartCoroutineByName(const char* methodName, ScriptingObject* argument);
    // Cancels the queued steps of every coroutine started under the name,
    // then stops the first such coroutine still listed.
    void StopCoroutineByName(const char* methodName);
    // The same for the coroutine running the enumerator (and its children's steps).
    void StopCoroutineByEnumerator(ScriptingObject* enumerator);
    // The coroutine of a record this behaviour started; null does nothing.
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();
    // The script-side Coroutine for a running record; null for null.
    ScriptingObject* CreateManagedCoroutine(Coroutine* coroutine);
    CoroutineList& GetCoroutines() { return m_Coroutines; }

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
    ScriptingObject* GetInstanceFromHandle() const;
    bool IsStateMachineScript() const { return m_ScriptCache != nullptr && m_ScriptCache->IsStateMachineScript(); }
    ScriptingMethod* GetMethod(int slot) const { return m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr; }
    bool IsGameObjectActive() const;
    void CallUpdateMethod(int slot);
    void CallUpdateMethodChecked(int slot);
    void CallAwake();
    // "Main" and "Start" once, each through the coroutine-aware call.
    void Start();
    static int32_t DelayedStartCall(Object* object, void* userData);
    void ReleaseInstanceAndCache();
    void SetAudioScriptFilterBypass(bool bypass);

    // What the per-frame update reads sits together, right after the
    // base's fields: one cache line beside the object's first.
    BehaviourListNode m_UpdateNode;
    MonoScriptCache* m_ScriptCache;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_IsBeingDestroyed;
    PPtr<MonoScript> m_Script;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    core::string m_Name;
    CoroutineList m_Coroutines;
    AudioCustomFilter* m_AudioCustomFilter;
};

bool CallOnDisableBeforeUnload(MonoBehaviour& behaviour);

/*
 * Binds a native component to an instance of a script class through a reference-counted script
 * cache, and drives that instance's life cycle from the engine: Awake and OnEnable when it joins
 * the update lists, Start through a queued delayed call or on first update, per-frame calls
 * through cached thunks, and OnDisable and OnDestroy on removal and destruction. Any call into
 * script code can destroy this object, so after each one the behaviour is looked up again by
 * instance identifier before its members are used. Script selection runs CreateScriptInstance or
 * SetScript, then SetScriptClass, then RebuildMonoInstance, and the behaviour leaves the lists
 * around the rebuild. Coroutines, delayed invokes and engine messages reach script methods with
 * their arguments converted to the parameter types each method declares.
 */
#include "Runtime/Mono/Components/MonoBehaviour.h"

#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PlayMode.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MethodLookupCache.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// The first delayed-call pass of any kind runs a queued start, before the
// other calls of that pass.
const int32_t kDelayedStartMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame;
// This is passed as the delay time of every start that AddToManager queues.
const float kDelayedStartTime = -10.0f;
}

Type MonoBehaviour::s_TypeRecord;

// The behaviour starts with no cache and with neither Awake nor Start done. The three list nodes
// point back at this behaviour so that the managers can reach it, and m_Name is used only while
// there is no game object (see GetName).
MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_UpdateNode(this)
    , m_ScriptCache(nullptr)
    , m_DidAwake(false)
    , m_DidStart(false)
    , m_IsBeingDestroyed(false)
    , m_LateUpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_Name(kMemString)
    , m_AudioCustomFilter(nullptr)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // This drops a cache reference that MainThreadCleanup did not release. MainThreadCleanup nulls
    // the pointer, so the reference is never released twice.
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
}

void MonoBehaviour::RegisterClass(TypeRegistry& registry)
{
    // The class is registered sealed, with InitializeClass run when the class is set up.
    registry.RegisterType(MakeTypeDescriptor<MonoBehaviour>("MonoBehaviour", "", kClassID, kTypeIsSealed, &MonoBehaviour::InitializeClass));
}

void MonoBehaviour::InitializeClass()
{
    // Message receivers are registered only when a message handler exists; without one, no script
    // message is routed to this class.
    if (MessageHandler::GetPtr() != nullptr)
        RegisterScriptMessageReceiver<MonoBehaviour>();
}

void MonoBehaviour::MainThreadCleanup()
{
    // No record may keep pointing at a freed behaviour.
    StopAllCoroutines();
    // Unlinking here, and not only in RemoveFromManager, means a behaviour freed while it is
    // listed leaves no node behind in the update, fixed or late lists.
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    // The filter is destroyed through the audio module. When there is no module, the pointer is
    // only cleared.
    if (m_AudioCustomFilter != nullptr)
    {
        if (IAudio* audio = GetIAudio())
            audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
        m_AudioCustomFilter = nullptr;
    }
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
    // The base class cleanup runs last, after this behaviour's own records are gone.
    Super::MainThreadCleanup();
}

ScriptingObject* MonoBehaviour::GetInstanceFromHandle() const
{
    return ScriptingGCHandleGetObject(GetScriptingHandle());
}

bool MonoBehaviour::IsInstanceAlive() const
{
    ScriptingObject* instance = GetInstance();
    // Alive means the script object exists and its wrapper's cached native pointer is still this
    // behaviour, so an unbound or rebound wrapper counts as dead.
    return instance != nullptr && ScriptingWrapperGetCachedPtr(instance) == this;
}

int32_t MonoBehaviour::GetScriptType() const
{
    // The script type is 0 when no cache is attached.
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptType() : 0;
}

bool MonoBehaviour::IsScriptableObject() const
{
    const int32_t type = GetScriptType();
    // Both scriptable-object script types count, and a behaviour with no cache is never one.
    return m_ScriptCache != nullptr && (type == MonoScriptCache::kScriptTypeScriptableObject || type == MonoScriptCache::kScriptTypeScriptableObject2);
}

bool MonoBehaviour::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

const char* MonoBehaviour::GetName() const
{
    GameObject* gameObject = GetGameObjectPtr();
    // Without a game object, the locally stored m_Name is used, and SetName writes to the same
    // place.
    return gameObject != nullptr ? gameObject->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    // A null name is stored as an empty string when there is no game object.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// This invokes the slot's method with no arguments. It answers false when the slot or instance is
// missing or when the method threw, and true otherwise.
bool MonoBehaviour::CallMethod(int slot)
{
    ScriptingMethod* method = GetMethod(slot);
    ScriptingObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.SetInstanceID(GetInstanceID());
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

// --- Life cycle -------------------------------------------------------------

namespace
{
// A script may destroy the very behaviour it runs on (DestroyImmediate in
// Awake): after such a call the behaviour is looked up again by identifier
// before any of its members is touched.
bool SurvivedScriptCall(int32_t instanceID, const MonoBehaviour* behaviour)
{
    return Object::IDToPointer(instanceID) == behaviour && behaviour->IsInstanceAlive();
}
}

void MonoBehaviour::Start()
{
    // The flag is set before any script runs, so a re-entrant update or a queued start cannot run
    // Start twice.
    if (m_DidStart)
        return;
    m_DidStart = true;
    if (ScriptingMethod* main = GetMethod(MonoScriptCache::kCoroutineMain))
    {
        const int32_t instanceID = GetInstanceID();
        InvokeMethodOrCoroutineChecked(main, nullptr);
        // If the main coroutine destroyed this behaviour, the Start slot is never looked at.
        if (!SurvivedScriptCall(instanceID, this))
            return;
    }
    if (ScriptingMethod* start = GetMethod(MonoScriptCache::kCoroutineStart))
        InvokeMethodOrCoroutineChecked(start, nullptr);
}

int32_t MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    // This is queued by AddToManager. State-machine scripts and behaviours whose wrapper no longer
    // points back here are skipped.
    if (!behaviour->IsStateMachineScript() && behaviour->IsInstanceAlive())
        behaviour->Start();
    return 0;
}

// The per-frame path of every listed behaviour. A started behaviour in its
// lists whose class has the slot's thunk, with its instance still bound to
// it, is called at once; everything else takes the checked path, which
// runs Start first, makes the thunk and answers every other case.
inline void MonoBehaviour::CallUpdateMethod(int slot)
{
    MonoScriptCache* cache = m_ScriptCache;
    const ScriptingGCHandle& handle = GetScriptingHandle();
    // A strong handle holds the instance itself in handle.object, so no GC lookup is needed.
    // State-machine scripts, unstarted behaviours and unlisted ones never take this path.
    if (cache != nullptr && m_DidStart && IsAddedToManager() && handle.kind == kScriptingGCHandleStrong && !cache->IsStateMachineScript())
    {
        ScriptingObject* instance = static_cast<ScriptingObject*>(handle.object);
        // A null thunk sends the call to the checked path, whose GetUpdateThunk makes one.
        ScriptingVoidThunk thunk = cache->GetMadeUpdateThunk(slot);
        if (thunk != nullptr && ScriptingWrapperGetCachedPtr(instance) == this)
        {
            // The script may destroy this behaviour before it throws.
            const int32_t instanceID = GetInstanceID();
            ScriptingObject* exception = nullptr;
            thunk(instance, &exception);
            // The exception is logged against the identifier saved before the call, since this
            // behaviour may already be gone.
            if (exception != nullptr)
                ScriptingLogException(exception, instanceID, nullptr, true);
            return;
        }
    }
    CallUpdateMethodChecked(slot);
}

// Out of line, so that the fast path above saves no registers.
__attribute__((noinline)) void MonoBehaviour::CallUpdateMethodChecked(int slot)
{
    // State-machine scripts are never updated here, and a missing instance leaves nothing to call.
    if (IsStateMachineScript() || GetInstance() == nullptr)
        return;
    if (!m_DidStart)
    {
        const int32_t instanceID = GetInstanceID();
        Start();
        if (!SurvivedScriptCall(instanceID, this))
            return;
    }
    // The instance and method are read again after Start, which may have unbound or replaced the
    // instance.
    ScriptingObject* instance = GetInstance();
    ScriptingMethod* method = GetMethod(slot);
    if (method == nullptr || instance == nullptr || ScriptingWrapperGetCachedPtr(instance) != this)
        return;
    // Listed behaviours are active in the hierarchy by the lists' rule; the
    // game object is asked only when this call comes from elsewhere.
    if (!IsAddedToManager() && !IsGameObjectActive())
        return;
    // When no thunk can be made for the slot, CallMethod invokes the method directly.
    if (ScriptingVoidThunk thunk = m_ScriptCache->GetUpdateThunk(slot))
    {
        const int32_t instanceID = GetInstanceID();
        ScriptingObject* exception = nullptr;
        thunk(instance, &exception);
        if (exception != nullptr)
            ScriptingLogException(exception, instanceID, nullptr, true);
        return;
    }
    CallMethod(slot);
}

void MonoBehaviour::Update()
{
    // Update, LateUpdate and FixedUpdate differ only in the slot they pass to the shared fast
    // path.
    CallUpdateMethod(MonoScriptCache::kUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(MonoScriptCache::kLateUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(MonoScriptCache::kFixedUpdate);
}

void MonoBehaviour::CallAwake()
{
    // The flag is set first, so Awake never runs twice even if the script re-enters AddToManager.
    // The internal awake runs before the user's.
    m_DidAwake = true;
    const int32_t instanceID = GetInstanceID();
    if (GetMethod(MonoScriptCache::kInternalAwake) != nullptr)
    {
        CallMethod(MonoScriptCache::kInternalAwake);
        if (!SurvivedScriptCall(instanceID, this))
            return;
    }
    // An exception in Awake disables the behaviour, but only if the behaviour survived the call.
    if (GetMethod(MonoScriptCache::kAwake) != nullptr && !CallMethod(MonoScriptCache::kAwake) && SurvivedScriptCall(instanceID, this))
        SetEnabled(false);
}

void MonoBehaviour::AddToManager()
{
    // Without an instance there is nothing to call, and state-machine scripts join no list.
    if (GetInstance() == nullptr || IsStateMachineScript())
        return;

    // A start is queued only for a class with Start or a main coroutine that has not started yet.
    // A behaviour re-added after it started is not queued again.
    const bool hasStart = GetMethod(MonoScriptCache::kCoroutineStart) != nullptr || GetMethod(MonoScriptCache::kCoroutineMain) != nullptr;
    if (hasStart && !m_DidStart)
    {
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CallDelayed(&MonoBehaviour::DelayedStartCall, GetInstanceID(), nullptr, nullptr, kDelayedStartMode, kDelayedStartTime, 0.0f);
    }

    // The same execution order is used in all three lists, so the order between scripts holds in
    // every update phase.
    const int32_t order = m_ScriptCache->GetExecutionOrder();
    // Each list is joined only when the class defines that method, so a behaviour without Update
    // costs nothing in the update pass.
    if (GetMethod(MonoScriptCache::kUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(MonoScriptCache::kFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(MonoScriptCache::kLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    // Render-object lists and the immediate-mode GUI are not in this build.
    if (GetMethod(MonoScriptCache::kOnGUI) != nullptr)
        printf("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");

    // The lists are joined before Awake runs. If Awake destroys or disables the behaviour,
    // OnEnable and the audio filter are skipped.
    if (!m_DidAwake)
    {
        const int32_t instanceID = GetInstanceID();
        CallAwake();
        if (!SurvivedScriptCall(instanceID, this) || !GetEnabled())
            return;
    }
    // OnEnable is called only while the game object is active, and if it disables or destroys the
    // behaviour the audio filter stays untouched.
    if (GetMethod(MonoScriptCache::kOnEnable) != nullptr && IsGameObjectActive())
    {
        const int32_t instanceID = GetInstanceID();
        CallMethod(MonoScriptCache::kOnEnable);
        if (!SurvivedScriptCall(instanceID, this) || !GetEnabled())
            return;
    }
    // Un-bypassing makes the audio filter when the class has OnAudioFilterRead and the game object
    // is active.
    SetAudioScriptFilterBypass(false);
}

// The filter is made lazily, only for a class with OnAudioFilterRead on an active game object.
// Once made, it is kept until MainThreadCleanup destroys it, and only its DSP is asked for again.
SoundSystem::DSP* MonoBehaviour::GetOrCreateAudioScriptFilter()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        if (GetMethod(MonoScriptCache::kOnAudioFilterRead) == nullptr || !IsGameObjectActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio->GetOrCreateFilterDSP(m_AudioCustomFilter);
}

SoundSystem::DSP* MonoBehaviour::GetAudioScriptFilterDSP() const
{
    IAudio* audio = GetIAudio();
    // This never creates anything; it answers null without an audio module or an existing filter.
    return audio != nullptr && m_AudioCustomFilter != nullptr ? audio->GetFilterDSP(m_AudioCustomFilter) : nullptr;
}

// Enabling makes the filter when it is missing; disabling only bypasses one that exists.
void MonoBehaviour::SetAudioScriptFilterBypass(bool bypass)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return;
    if (SoundSystem::DSP* dsp = bypass ? GetAudioScriptFilterDSP() : GetOrCreateAudioScriptFilter())
        audio->SetDSPBypass(dsp, bypass);
}

void MonoBehaviour::RemoveFromManager()
{
    // The lists are left before OnDisable runs, so no update pass can call the behaviour while it
    // is being disabled.
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    if (IsStateMachineScript())
        return;
    // OnDisable follows Awake, so a behaviour that was never awoken gets none. Each later step
    // checks IsInstanceAlive again, because OnDisable may destroy or unbind the instance.
    if (IsInstanceAlive() && m_DidAwake)
    {
        CallMethod(MonoScriptCache::kOnDisable);
        if (IsInstanceAlive())
            CallMethod(MonoScriptCache::kOnDisableInternal);
    }
    // A start that was queued but never ran is cancelled so it cannot fire while disabled;
    // AddToManager queues it again on re-enable, as long as Start has not run.
    if (IsInstanceAlive() && (GetMethod(MonoScriptCache::kCoroutineStart) != nullptr || GetMethod(MonoScriptCache::kCoroutineMain) != nullptr))
    {
        if (DelayedCallManager* delayed = GetDelayedCallManager())
            delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    }
    // Disabling only bypasses an existing filter and never creates one.
    if (IsInstanceAlive())
        SetAudioScriptFilterBypass(true);
}

void MonoBehaviour::WillDestroyComponent()
{
    // This guards against a second destruction of this behaviour while the first is still under
    // way, for example one requested from its own OnDestroy. The second one is reported and
    // skipped.
    if (m_IsBeingDestroyed)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", GetInstanceID());
        return;
    }
    m_IsBeingDestroyed = true;
    if (GetInstance() != nullptr && m_DidAwake)
    {
        // On this path only scriptable objects get OnDisable, and they get it before OnDestroy.
        if (IsScriptableObject())
        {
            CallMethod(MonoScriptCache::kOnDisable);
            if (IsInstanceAlive())
                CallMethod(MonoScriptCache::kOnDisableInternal);
        }
        // OnDestroy runs only for an awoken behaviour that is still bound after OnDisable.
        if (IsInstanceAlive() && GetMethod(MonoScriptCache::kOnDestroy) != nullptr)
            CallMethod(MonoScriptCache::kOnDestroy);
    }
    Super::WillDestroyComponent();
}

void MonoBehaviour::Deactivate(DeactivateOperation operation)
{
    // Coroutines are stopped before the base class deactivates, so none outlives the deactivation.
    StopAllCoroutines();
    Super::Deactivate(operation);
}

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    // The game object's supported-message mask is refreshed first, even when there is no instance.
    if (gameObject != nullptr)
        gameObject->UpdateSupportedMessages();
    if (GetInstance() == nullptr)
    {
        Super::AwakeFromLoad(mode);
        return;
    }
    const bool stateMachine = IsStateMachineScript();
    const bool active = IsGameObjectActive();
    // The animation-properties callback runs only when the 0x10 bit of the mode is set, on an
    // active object, for a non-state-machine script.
    if ((mode & 0x10) != 0 && active && !stateMachine && GetMethod(MonoScriptCache::kOnDidApplyAnimationProperties) != nullptr)
        CallMethod(MonoScriptCache::kOnDidApplyAnimationProperties);

    // An enabled behaviour on an active object goes straight to the base class, with no Awake
    // called here.
    if (!stateMachine && GetEnabled() && active)
    {
        Super::AwakeFromLoad(mode);
        return;
    }

    // Example: a disabled, not yet awoken component on an active object makes disabledOnActive
    // true and the other two flags false, so Awake runs here but OnEnable does not.
    const bool disabledOnActive = !stateMachine && !m_DidAwake && active;
    const bool scriptableObject = !m_DidAwake && !stateMachine && IsScriptableObject();
    // State-machine scripts are awoken here only when enabled, not yet awoken, and either shared
    // between animators or not persistent.
    const bool sharedStateMachine = stateMachine && !m_DidAwake && (m_ScriptCache->IsSharedBetweenAnimators() || !IsPersistent()) && GetEnabled();
    if (disabledOnActive || scriptableObject || sharedStateMachine)
    {
        CallAwake();
        // If Awake destroyed or unbound the instance, the base class is not reached.
        if (!IsInstanceAlive())
            return;
        if ((scriptableObject || sharedStateMachine) && GetMethod(MonoScriptCache::kOnEnable) != nullptr)
        {
            CallMethod(MonoScriptCache::kOnEnable);
            if (!IsInstanceAlive())
                return;
        }
    }
    Super::AwakeFromLoad(mode);
}

bool CallOnDisableBeforeUnload(MonoBehaviour& behaviour)
{
    // With no instance there is nothing to disable, and this answers true.
    if (behaviour.GetInstance() == nullptr)
        return true;
    MonoScriptCache* cache = behaviour.m_ScriptCache;
    // OnDisable goes only to non-state-machine scriptable objects and to state-machine scripts
    // that are shared between animators or not persistent, mirroring the cases AwakeFromLoad gave
    // OnEnable. The answer is whether the instance is still bound afterwards.
    if (cache != nullptr
        && ((behaviour.IsScriptableObject() && !cache->IsStateMachineScript())
            || (cache->IsStateMachineScript() && (cache->IsSharedBetweenAnimators() || !behaviour.IsPersistent()))))
    {
        behaviour.CallMethod(MonoScriptCache::kOnDisable);
        if (behaviour.IsInstanceAlive())
            behaviour.CallMethod(MonoScriptCache::kOnDisableInternal);
    }
    return behaviour.IsInstanceAlive();
}

// --- Attaching a script -------------------------------------------------------

bool MonoBehaviour::CanAssignScript(const PPtr<MonoScript>& script) const
{
    MonoScript* asset = script.Dereference();
    // A null or unloaded script is always accepted.
    if (asset == nullptr)
        return true;
    const int32_t type = asset->GetScriptType();
    const bool scriptableType = type == MonoScriptCache::kScriptTypeScriptableObject || type == MonoScriptCache::kScriptTypeScriptableObject2;
    // Example: a scriptable-object script offered to a behaviour on a game object makes
    // scriptableType true, so the answer is false. Without a game object, a behaviour with no
    // script yet accepts anything, and a scriptable object refuses only MonoBehaviour scripts.
    if (GetGameObjectPtr() == nullptr)
    {
        if (m_ScriptCache == nullptr && m_Script.Dereference() == nullptr)
            return true;
        if (IsScriptableObject())
            return type != MonoScriptCache::kScriptTypeMonoBehaviour;
    }
    return !scriptableType;
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, ScriptingObject* instance)
{
    // Setting the same script again rebuilds nothing; it only warns, in play mode, when the class
    // is missing.
    if (script == m_Script)
    {
        ReportMissingScript();
        return;
    }
    // A rejected script is kept out; the asset itself stays as it is, since
    // other behaviours may share its cache.
    m_Script = CanAssignScript(script) ? script : PPtr<MonoScript>();
    MonoScript* asset = m_Script.Dereference();
    // A refused or unloaded script passes a null class, which leaves the behaviour with no
    // instance and no cache.
    SetScriptClass(asset != nullptr ? asset->GetClass() : nullptr, instance);
}

void MonoBehaviour::SetScriptClass(ScriptingClass* klass, ScriptingObject* instance)
{
    // Leaving and rejoining the lists around the rebuild gives OnDisable to the old instance.
    // m_DidAwake and m_DidStart are not reset, so the new instance gets OnEnable from AddToManager
    // but neither Awake nor a queued Start.
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    RebuildMonoInstance(klass, instance, m_Script.Dereference());
    if (wasAdded)
        AddToManager();
}

void MonoBehaviour::PrepareScriptForLoading(int32_t scriptInstanceID, MonoScript* script)
{
    // The thread stays attached to the scripting runtime for the whole rebuild. Unlike
    // SetScriptClass, the lists are not touched here.
    ScriptingAttachThreadScope attach;
    m_Script = PPtr<MonoScript>::FromInstanceID(scriptInstanceID);
    RebuildMonoInstance(script != nullptr ? script->GetClass() : nullptr, nullptr, script);
}

void MonoBehaviour::ReleaseInstanceAndCache()
{
    // This leaves the behaviour with no script object and no cache reference. It runs at the start
    // of every rebuild.
    if (GetScriptingHandle().HasHandle())
        SetCachedScriptingObject(nullptr);
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
}

void MonoBehaviour::RebuildMonoInstance(ScriptingClass* klass, ScriptingObject* instance, MonoScript* script)
{
    ReleaseInstanceAndCache();
    // The script asset's own cache is reused, with one more reference, only when the asset is for
    // the same class; otherwise the manager supplies one.
    if (script != nullptr && script->GetScriptCache() != nullptr && script->GetClass() == klass)
    {
        m_ScriptCache = script->GetScriptCache();
        m_ScriptCache->Retain();
    }
    else if (klass != nullptr)
    {
        MonoManager* manager = GetMonoManagerPtr();
        // Registered, so the manager frees it once the last behaviour lets go.
        m_ScriptCache = manager != nullptr ? manager->AcquireScriptCache(klass, this, 0) : nullptr;
    }
    // With no cache or no class, the behaviour stays without an instance.
    if (m_ScriptCache == nullptr || klass == nullptr)
        return;

    const int32_t type = m_ScriptCache->GetScriptType();
    // An invalid script type stops before any instance is made, and a warning is given only in
    // play mode.
    if (!MonoScriptCache::IsValidScriptType(type))
    {
        if (IsPlaying())
            WarningStringObject(MonoScriptCache::ReportScriptTypeError(type, ScriptingClassFullName(klass).c_str()).c_str(), GetInstanceID());
        return;
    }

    // A given instance is bound as the wrapper instead of creating a new one.
    if (instance != nullptr)
    {
        ScriptingBindWrapper(instance, this);
        return;
    }
    ScriptingObject* exception = nullptr;
    // A constructor exception is logged, and a null result is warned about only in play mode.
    ScriptingObject* created = ScriptingCreateWrapperAndConstruct(klass, this, &exception);
    if (exception != nullptr)
        ScriptingLogException(exception, GetInstanceID(), "", false);
    if (created == nullptr && IsPlaying())
        WarningStringObject(FormatString("The script behaviour '%s' could not be instantiated!", ScriptingClassFullName(klass).c_str()).c_str(), GetInstanceID());
}

void MonoBehaviour::CreateScriptInstance(ScriptingClass* klass, ScriptingObject* instance)
{
    // A null class only produces the missing-script warning.
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    MonoManager* manager = GetMonoManagerPtr();
    // The script asset of the class is preferred. Abstract, uncompiled and invalid-type classes
    // are reported as errors and then fall back to the bare class through SetScriptClass.
    MonoScript* script = manager != nullptr ? FindMonoScriptForClass(manager->GetScripts(), klass) : nullptr;
    if (script != nullptr)
    {
        const int32_t type = script->GetScriptType();
        const char* name = ScriptingClassGetName(klass);
        if (type == MonoScriptCache::kScriptTypeAbstract)
        {
            ErrorStringObject(FormatString("Can not create instance of abstract class '%s'.", name).c_str(), GetInstanceID());
            script = nullptr;
        }
        else if (script->GetClass() == nullptr)
        {
            ErrorStringObject(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", name).c_str(), GetInstanceID());
            script = nullptr;
        }
        else if (!MonoScriptCache::IsValidScriptType(type))
        {
            ErrorStringObject(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name).c_str(), GetInstanceID());
            script = nullptr;
        }
    }
    if (script != nullptr)
        SetScript(PPtr<MonoScript>(script), instance);
    else
        SetScriptClass(klass, instance);
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    // A source with a live script asset is copied by reference; otherwise its class is used, which
    // looks the asset up again.
    if (source.m_Script.Dereference() != nullptr)
        SetScript(source.m_Script);
    else
        CreateScriptInstance(source.GetClass(), nullptr);
}

void MonoBehaviour::ReportMissingScript() const
{
    // The warning is given only in play mode, and only when there is no cache or the cache has no
    // class.
    if (!IsPlaying())
        return;
    if (m_ScriptCache == nullptr || m_ScriptCache->GetClass() == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        WarningStringObject(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
            gameObject != nullptr ? gameObject->GetName() : "<null>").c_str(), GetInstanceID());
    }
}

// --- Named calls --------------------------------------------------------------

ScriptingMethod* MonoBehaviour::FindMethod(const char* name) const
{
    ScriptingClass* klass = GetClass();
    // A null answer comes back when there is no live instance, no class or no name.
    if (GetInstance() == nullptr || klass == nullptr || name == nullptr)
        return nullptr;
    return ScriptingFindMethodWithFlags(klass, name, -1, kScriptingMethodInstanceOnly);
}

// Only parameterless methods are found. The answer is true once the method was found, even if it
// then throws.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingClass* klass = GetClass();
    if (klass == nullptr || name == nullptr)
        return false;
    ScriptingMethod* method = ScriptingFindMethodWithFlags(klass, name, 0, kScriptingMethodParameterless);
    if (method == nullptr)
        return false;
    CallMethodInactive(method);
    return true;
}

bool MonoBehaviour::CallMethodInactive(ScriptingMethod* method)
{
    ScriptingObject* instance = GetInstance();
    // There is no check that the behaviour is enabled or that its game object is active, so
    // delayed invokes reach disabled behaviours too.
    if (method == nullptr || instance == nullptr || ScriptingMethodGetArgumentCount(method) != 0)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.SetInstanceID(GetInstanceID());
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

namespace
{
// The argument's value as the primitive parameter wants it: the same type
// passes through; int, float and double convert among themselves (towards
// int by truncation). Answers false when nothing fits.
bool AddPrimitiveArgument(ScriptingArguments& arguments, int parameterCode, ScriptingObject* argument, int argumentCode)
{
    // Only a boxed primitive has a value to read.
    if (argumentCode < kScriptingTypeBoolean || argumentCode > kScriptingTypeR8)
        return false;
    // Example: a float argument of 2.7 for an int parameter gives number 2.7 and AddInt(2). An int
    // 3 for a double parameter gives number 3.0. A boolean for an int parameter hits the default
    // case and fails.
    void* value = ScriptingObjectUnbox(argument);
    if (argumentCode == parameterCode)
    {
        arguments.AddStruct(value);
        return true;
    }
    double number = 0.0;
    switch (argumentCode)
    {
        case kScriptingTypeI4: number = *static_cast<int32_t*>(value); break;
        case kScriptingTypeR4: number = *static_cast<float*>(value); break;
        case kScriptingTypeR8: number = *static_cast<double*>(value); break;
        default: return false;
    }
    switch (parameterCode)
    {
        case kScriptingTypeI4:
            if (argumentCode == kScriptingTypeI4)
                return false;
            arguments.AddInt(int32_t(number));
            return true;
        case kScriptingTypeR4:
            if (argumentCode == kScriptingTypeR4)
                return false;
            arguments.AddFloat(float(number));
            return true;
        case kScriptingTypeR8:
        {
            if (argumentCode == kScriptingTypeR8)
                return false;
            // The double is passed as its raw 64-bit pattern through AddInt64, so the value
            // arrives bit for bit.
            int64_t bits = 0;
            memcpy(&bits, &number, sizeof(bits));
            arguments.AddInt64(bits);
            return true;
        }
        default:
            return false;
    }
}

// This matches the one argument to the method's first parameter. Primitives go through
// AddPrimitiveArgument, strings are taken only from strings, object parameters take anything,
// structs need the exact class and classes need a subclass. False sends the caller to the
// script-side InvokeMember path.
bool AddMatchingArgument(ScriptingArguments& arguments, ScriptingMethod* method, ScriptingObject* argument)
{
    ScriptingType* parameter = ScriptingMethodGetNthArgumentType(method, 0);
    if (parameter == nullptr || argument == nullptr)
        return false;
    const int parameterCode = ScriptingTypeGetType(parameter);
    ScriptingClass* argumentClass = ScriptingObjectGetClass(argument);
    const int argumentCode = ScriptingTypeGetType(ScriptingClassGetType(argumentClass));
    if (parameterCode >= kScriptingTypeBoolean && parameterCode <= kScriptingTypeR8)
        return AddPrimitiveArgument(arguments, parameterCode, argument, argumentCode);
    switch (parameterCode)
    {
        case kScriptingTypeString:
            if (argumentCode != kScriptingTypeString)
                return false;
            arguments.AddObject(argument);
            return true;
        case kScriptingTypeObject:
            arguments.AddObject(argument);
            return true;
        case kScriptingTypeValueType:
            if (argumentClass != ScriptingClassFromType(parameter))
                return false;
            arguments.AddStruct(ScriptingObjectUnbox(argument));
            return true;
        case kScriptingTypeClass:
            if (!ScriptingClassIsSubclassOf(argumentClass, ScriptingClassFromType(parameter)))
                return false;
            arguments.AddObject(argument);
            return true;
        default:
            return false;
    }
}
}

// The exception is always reset first and is returned through *exception, never logged here. A
// parameterless method ignores the argument, a one-parameter method needs one, and methods with
// two or more parameters are refused with an error.
ScriptingObject* MonoBehaviour::InvokeMethodOrCoroutine(ScriptingMethod* method, ScriptingObject* argument, ScriptingObject** exception)
{
    *exception = nullptr;
    ScriptingObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return nullptr;
    ScriptingInvocation invocation(instance, method);
    invocation.SetInstanceID(GetInstanceID());
    invocation.SetLogException(false);
    const int count = ScriptingMethodGetArgumentCount(method);
    if (count == 0)
        return invocation.Invoke(exception);

    const char* name = ScriptingMethodGetName(method);
    if (argument == nullptr || count > 1)
    {
        const core::string first = FormatString("Failed to call function %s of class %s\n", name, GetScriptClassName().c_str());
        const core::string second = argument == nullptr
            ? FormatString("Calling function %s with no parameters but the function requires %d.", name, count)
            : FormatString("Calling function %s with 1 parameter but the function requires %d.", name, count);
        ErrorStringObject((first + second).c_str(), GetInstanceID());
        return nullptr;
    }
    if (AddMatchingArgument(invocation.Arguments(), method, argument))
        return invocation.Invoke(exception);

    // When the native match fails, the script-side InvokeMember helper is called with the
    // instance, the method name and the argument. Without that helper, null is returned.
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    if (core == nullptr || core->setupCoroutine_InvokeMember == nullptr)
        return nullptr;
    ScriptingInvocation member(core->setupCoroutine_InvokeMember);
    member.SetInstanceID(GetInstanceID());
    member.SetLogException(false);
    member.Arguments().AddObject(instance);
    member.Arguments().AddString(name);
    member.Arguments().AddObject(argument);
    return member.Invoke(exception);
}

Coroutine* MonoBehaviour::InvokeMethodOrCoroutineChecked(ScriptingMethod* method, ScriptingObject* argument)
{
    // Any exception is logged against this behaviour and gives null. A non-null result becomes a
    // coroutine only through HandleCoroutineReturnValue.
    ScriptingObject* exception = nullptr;
    ScriptingObject* returned = InvokeMethodOrCoroutine(method, argument, &exception);
    if (exception != nullptr)
    {
        ScriptingLogException(exception, GetInstanceID(), "", false);
        return nullptr;
    }
    return returned != nullptr ? HandleCoroutineReturnValue(method, returned) : nullptr;
}

Coroutine* MonoBehaviour::HandleCoroutineReturnValue(ScriptingMethod* method, ScriptingObject* returned)
{
    MonoManager* manager = GetMonoManagerPtr();
    // Only a method declared to return IEnumerator starts a coroutine; any other return value is
    // dropped.
    if (method == nullptr || returned == nullptr || manager == nullptr || !ScriptingMethodReturnsIEnumerator(method, manager->GetCommonClasses()))
        return nullptr;
    Coroutine* coroutine = nullptr;
    Coroutine::Start(*this, returned, method, &coroutine);
    return coroutine;
}

// --- Coroutines -----------------------------------------------------------------

ScriptingObject* MonoBehaviour::StartCoroutineManaged(ScriptingObject* enumerator)
{
    // An inactive game object gets an error, and no coroutine is started.
    if (!IsGameObjectActive())
    {
        ErrorStringObject(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()).c_str(), GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    Coroutine::Start(*this, enumerator, nullptr, &coroutine);
    return CreateManagedCoroutine(coroutine);
}

ScriptingObject* MonoBehaviour::StartCoroutineByName(const char* methodName, ScriptingObject* argument)
{
    // A null name is handled, and reported, as an empty string.
    const char* name = methodName != nullptr ? methodName : "";
    if (!IsGameObjectActive())
    {
        ErrorStringObject(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName()).c_str(), GetInstanceID());
        return nullptr;
    }
    ScriptingMethod* method = FindMethod(name);
    if (method == nullptr)
    {
        ErrorStringObject(FormatString("Coroutine '%s' couldn't be started!", name).c_str(), GetInstanceID());
        return nullptr;
    }
    // The method is invoked at once. A managed coroutine object exists only if it returned an
    // enumerator; otherwise null is returned.
    return CreateManagedCoroutine(InvokeMethodOrCoroutineChecked(method, argument));
}

ScriptingObject* MonoBehaviour::CreateManagedCoroutine(Coroutine* coroutine)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    if (coroutine == nullptr || core == nullptr || core->coroutine == nullptr)
        return nullptr;
    // The native record is wrapped in a new managed object of the core coroutine class.
    ScriptingObject* object = ScriptingObjectNew(core->coroutine);
    if (object == nullptr)
        return nullptr;
    // The record's address is the object's first field.
    std::memcpy(reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, &coroutine, sizeof(coroutine));
    // The coroutine record is marked as owned by the new script object.
    coroutine->SetOwnedByScriptObject();
    return object;
}

void MonoBehaviour::StopCoroutineByName(const char* methodName)
{
    if (methodName == nullptr)
        return;
    // Queued continuations matching the name are cancelled, and then only the first listed
    // coroutine with that name is stopped.
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchName, const_cast<char*>(methodName));
    for (Coroutine* coroutine = m_Coroutines.Front(); coroutine != nullptr; coroutine = m_Coroutines.Next(*coroutine))
    {
        if (coroutine->HasNameMethodNamed(methodName))
        {
            coroutine->Stop();
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    // The same as StopCoroutineByName, with the match made on the enumerator object itself.
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchEnumerator, enumerator);
    for (Coroutine* coroutine = m_Coroutines.Front(); coroutine != nullptr; coroutine = m_Coroutines.Next(*coroutine))
    {
        if (coroutine->GetEnumerator() == enumerator)
        {
            coroutine->Stop();
            return;
        }
    }
}

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    // Another behaviour's coroutine is left alone: its queued steps are
    // cancelled through its own behaviour only.
    if (coroutine == nullptr || (coroutine->GetBehaviour() != nullptr && coroutine->GetBehaviour() != this))
        return;
    // Held through the cancellation, whose clean-ups may return its last reference.
    coroutine->Retain();
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::MatchRecordOrChildOf, coroutine);
    coroutine->Stop();
    Coroutine::Release(coroutine);
}

// An empty list returns at once, without touching the delayed-call manager.
void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmpty())
        return;
    // Every queued continuation of this behaviour is cancelled, whatever its coroutine.
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, nullptr, nullptr);
    // The loop ends only because each Stop takes the front coroutine off m_Coroutines.
    while (Coroutine* coroutine = m_Coroutines.Front())
        coroutine->Stop();
}

core::string MonoBehaviour::GetScriptClassName() const
{
    // The script asset's name is preferred when the reference resolves to a MonoScript. Otherwise
    // the class name is used, and the result is empty without a class.
    Object* script = Object::IDToPointer(m_Script.GetInstanceID());
    if (script != nullptr && script->Is<MonoScript>())
        return static_cast<MonoScript*>(script)->GetScriptClassName();
    ScriptingClass* klass = GetClass();
    return core::string(klass != nullptr ? ScriptingClassGetName(klass) : "", kMemString);
}

core::string MonoBehaviour::GetScriptFullClassName() const
{
    // The same order as GetScriptClassName, but with namespace-qualified names.
    Object* script = Object::IDToPointer(m_Script.GetInstanceID());
    if (script != nullptr && script->Is<MonoScript>())
        return static_cast<MonoScript*>(script)->GetScriptFullClassName();
    ScriptingClass* klass = GetClass();
    return klass != nullptr ? ScriptingClassFullName(klass) : core::string(kMemString);
}

// --- Forwarded engine messages -------------------------------------------------

uint32_t MonoBehaviour::GetSupportedMessages()
{
    // Without an instance or a message handler the mask is 0, so the behaviour receives no
    // forwarded messages.
    if (GetInstance() == nullptr || MessageHandler::GetPtr() == nullptr)
        return 0;
    return ComputeScriptSupportedMessages(MessageHandler::Get(), *this);
}

bool MonoBehaviour::HasScriptMethod(const MessageIdentifier& message) const
{
    // Message receivers sit after the builtin slots. Example: a message with index 3 is looked up
    // in slot kBuiltinMethodCount + 3.
    return IsInstanceAlive() && message.GetIndex() >= 0 && GetMethod(MonoScriptCache::kBuiltinMethodCount + message.GetIndex()) != nullptr;
}

void MonoBehaviour::CallScriptMethod(const MessageIdentifier& message, MessageData& data)
{
    // State-machine scripts, dead instances and messages without an index are never forwarded.
    if (IsStateMachineScript() || !IsInstanceAlive() || message.GetIndex() < 0)
        return;
    ScriptingMethod* method = GetMethod(MonoScriptCache::kBuiltinMethodCount + message.GetIndex());
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(GetInstance(), method);
    invocation.SetInstanceID(GetInstanceID());
    // The payload becomes at most one argument, chosen by its registered type.
    // AdjustArgumentsToMethod then drops the argument for a receiver that takes none.
    const Type* type = data.GetType();
    if (type == nullptr)
    {
        // No payload, no argument.
    }
    else if (type == GetNonObjectType(100000))
        invocation.Arguments().AddInt(data.GetData<int32_t>());
    else if (type == GetNonObjectType(100002))
        invocation.Arguments().AddFloat(data.GetData<float>());
    else if (type == GetNonObjectType(100001))
        invocation.Arguments().AddBoolean(data.GetData<bool>());
    else if (type == GetNonObjectType(100003))
    {
        ScriptingObject* payload = data.GetData<ScriptingObject*>();
        ScriptingType* parameter = ScriptingMethodGetNthArgumentType(method, 0);
        ScriptingClass* expected = parameter != nullptr ? ScriptingClassFromType(parameter) : nullptr;
        ScriptingClass* actual = payload != nullptr ? ScriptingObjectGetClass(payload) : nullptr;
        // A type mismatch is reported and the receiver is not called. A null payload or an unknown
        // parameter class passes without a check.
        if (expected != nullptr && actual != nullptr && !ScriptingClassIsSubclassOf(actual, expected))
        {
            ErrorStringObject(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                ScriptingMethodGetName(method), ScriptingClassGetName(expected), ScriptingClassGetName(actual)).c_str(), GetInstanceID());
            return;
        }
        invocation.Arguments().AddObject(payload);
    }
    else if (type == GetNonObjectType(100004))
    {
        // The physics module makes the script-side collision object; while
        // it makes none, only a receiver without the parameter is called.
        IPhysics* physics = GetIPhysics();
        if (void* collision = physics != nullptr ? physics->CollisionToScripting(data.GetData<const void*>()) : nullptr)
            invocation.Arguments().AddObject(static_cast<ScriptingObject*>(collision));
    }
    else if (type == GetNonObjectType(100007))
    {
        // No 2-D physics module in this build.
    }
    else
        invocation.Arguments().AddObject(ScriptingWrapperFor(data.GetData<Object*>()));
    // A receiver declared without the message's parameter is a valid one
    // (the method table keeps it): it is called without the argument.
    invocation.AdjustArgumentsToMethod();
    // If the counts still differ after adjusting, for example a receiver wanting an argument that
    // was never produced, the call is skipped.
    if (ScriptingMethodGetArgumentCount(method) != invocation.Arguments().GetCount())
        return;

    ScriptingObject* exception = nullptr;
    ScriptingObject* returned = invocation.Invoke(&exception);
    // A receiver that returns an enumerator starts a coroutine.
    if (returned != nullptr && exception == nullptr)
        HandleCoroutineReturnValue(method, returned);
}

namespace
{
// Delayed invokes run in the fixed-step and the frame delayed-call passes.
const int32_t kInvokeDelayedMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;

// This frees the name copies made by InvokeDelayed and is handed to the delayed call as its
// cleanup.
void FreeInvokeName(void* name)
{
    delete[] static_cast<char*>(name);
}

// CancelInvoke uses this to compare a queued call's name with the requested one, answering 1 when
// they are equal.
int32_t InvokeNameEquals(void* callName, void* name)
{
    return std::strcmp(static_cast<const char*>(callName), static_cast<const char*>(name)) == 0 ? 1 : 0;
}
}

void MonoBehaviour::InvokeDelayed(ScriptingString* methodName, float time, float repeatRate)
{
    // A rate of 0 is accepted; any other rate must exceed 0.00001. Example: 0.5 passes, while -1,
    // 0.000001 and NaN all raise.
    if (repeatRate != 0.0f && !(repeatRate > 0.00001f))
    {
        ScriptingRaiseMiruxException("Invoke repeat rate has to be larger than 0.00001F)");
        return;
    }
    DelayedCallManager* delayed = GetDelayedCallManager();
    if (delayed == nullptr)
        return;
    const core::string name = ScriptingStringToCoreString(methodName);
    // The delayed call owns this copy, and FreeInvokeName frees it.
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.c_str(), name.size() + 1);
    delayed->CallDelayed(&MonoBehaviour::InvokeDelayedCallback, GetInstanceID(), copy, &FreeInvokeName, kInvokeDelayedMode, time, repeatRate);
}

int32_t MonoBehaviour::InvokeDelayedCallback(Object* object, void* methodName)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    // Through CallMethodByName, only a parameterless method with that name is run; a missing
    // method does nothing.
    if (behaviour->GetInstance() != nullptr)
        behaviour->CallMethodByName(static_cast<const char*>(methodName));
    return 1;
}

void MonoBehaviour::CancelInvoke(const char* methodName)
{
    DelayedCallManager* delayed = GetDelayedCallManager();
    // Only this behaviour's invokes whose stored name equals methodName are cancelled. Coroutine
    // continuations use another callback and are left untouched.
    if (delayed != nullptr && methodName != nullptr)
        delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::InvokeDelayedCallback, &InvokeNameEquals, const_cast<char*>(methodName));
}

void MonoBehaviour::CancelInvokeAll()
{
    DelayedCallManager* delayed = GetDelayedCallManager();
    // Every invoke of this behaviour is cancelled, whatever its name.
    if (delayed != nullptr)
        delayed->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::InvokeDelayedCallback, nullptr, nullptr);
}

/*
 * Builds and reference-counts the per-class script cache that script assets share. Build
 * classifies the class as a behaviour, a scriptable object or an error kind, then collects
 * instance methods by name from the most derived class up to the base object class. It fills a
 * slot table: first the fixed built-in slots from s_BuiltinSlots, then one slot per message
 * definition that is sent to scripts. Signature checks reject bad methods and log script errors
 * against the host object. Registration calls and the remote-call hook change the static tables,
 * so they affect only caches built afterwards.
 */
#include "Runtime/Mono/Components/MonoScriptCache.h"

#include <cstring>
#include <map>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommandBuilder.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const char* const kScriptCacheSourceFile = "Runtime/Mono/Components/MonoScriptCache";
// Script errors are logged with both the compile-error and the plain-log mode bits set.
const int32_t kScriptErrorMode = kLogModeCompileError | kLogModeLog;

// These rules decide how BuildMethodTable validates a name match for a slot: no parameters with a
// coroutine error, no parameters with coroutines skipped silently, no parameters with coroutines
// accepted, or a filter function that decides.
enum SlotRule
{
    kRuleNoParameters,
    // Left out silently when it returns IEnumerator.
    kRuleNoParametersNotCoroutineSilent,
    kRuleNoParametersCoroutineAllowed,
    kRuleFilter,
};

struct BuiltinSlot
{
    const char* name;
    SlotRule rule;
    ScriptMethodFilter filter;
};

ScriptingClass* EngineClass(const char* name)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->FindClassInImage("MiruxEngine.dll", "MiruxEngine", name) : nullptr;
}

ScriptingMethod* FilterOnRenderImage(ScriptingMethod* method, ScriptingClass* klass, Object* host)
{
    ScriptingClass* renderTexture = EngineClass("RenderTexture");
    ScriptingClass* const expected[] = { renderTexture, renderTexture };
    // Both parameters are checked against the same class, so the method must take exactly two
    // parameters that pass that class's check.
    return MonoScriptCache::CheckMessageSignature(method, klass, expected, 2, host) ? method : nullptr;
}

ScriptingMethod* FilterOnSerializeNetworkView(ScriptingMethod* method, ScriptingClass* klass, Object* host)
{
    ScriptingClass* const expected[] = { EngineClass("BitStream"), EngineClass("NetworkMessageInfo") };
    // A method with one argument is checked against the first expected class only; any other
    // argument count is checked as two and fails with the exact-count error unless it has two.
    const int count = ScriptingMethodGetArgumentCount(method) == 1 ? 1 : 2;
    return MonoScriptCache::CheckMessageSignature(method, klass, expected, count, host) ? method : nullptr;
}

ScriptingMethod* FilterOnNetworkInstantiate(ScriptingMethod* method, ScriptingClass* klass, Object* host)
{
    ScriptingClass* const expected[] = { EngineClass("NetworkMessageInfo") };
    return MonoScriptCache::CheckMessageSignature(method, klass, expected, 1, host) ? method : nullptr;
}

ScriptingMethod* FilterOnAudioFilterRead(ScriptingMethod* method, ScriptingClass* klass, Object* host)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // Expects two parameters whose classes are the common classes singleArray and int32; with no
    // manager the method is dropped without an error.
    ScriptingClass* const expected[] = { manager->GetCommonClasses().singleArray, manager->GetCommonClasses().int32 };
    return MonoScriptCache::CheckMessageSignature(method, klass, expected, 2, host) ? method : nullptr;
}

// A slot's index is its position in this array, so the first Start and Main sit at 5 and 6 and the
// coroutine-allowed ones at 11 and 12. Any trailing entries up to the array size start with a null
// name and are skipped.
BuiltinSlot s_BuiltinSlots[MonoScriptCache::kBuiltinMethodCount] =
{
    { "Update", kRuleNoParameters, nullptr },
    { "LateUpdate", kRuleNoParameters, nullptr },
    { "FixedUpdate", kRuleNoParameters, nullptr },
    { "Awake", kRuleNoParameters, nullptr },
    { "__internalAwake", kRuleNoParameters, nullptr },
    { "Start", kRuleNoParametersNotCoroutineSilent, nullptr },
    { "Main", kRuleNoParametersNotCoroutineSilent, nullptr },
    { "OnRenderObject", kRuleNoParameters, nullptr },
    { "OnEnable", kRuleNoParameters, nullptr },
    { "OnDisable", kRuleNoParameters, nullptr },
    { "OnDisableINTERNAL", kRuleNoParameters, nullptr },
    { "Start", kRuleNoParametersCoroutineAllowed, nullptr },
    { "Main", kRuleNoParametersCoroutineAllowed, nullptr },
    { "OnRenderImage", kRuleFilter, &FilterOnRenderImage },
    { "OnDrawGizmos", kRuleNoParameters, nullptr },
    { "OnGUI", kRuleNoParameters, nullptr },
    { "OnValidate", kRuleNoParameters, nullptr },
    { "OnSerializeNetworkView", kRuleFilter, &FilterOnSerializeNetworkView },
    { "OnNetworkInstantiate", kRuleFilter, &FilterOnNetworkInstantiate },
    { "OnDestroy", kRuleNoParameters, nullptr },
    { "OnAudioFilterRead", kRuleFilter, &FilterOnAudioFilterRead },
    { "OnDidApplyAnimationProperties", kRuleNoParameters, nullptr },
};

void (*s_RemoteCallNameHook)(const char* name) = nullptr;

void ReportScriptError(const core::string& message, Object* host)
{
    MonoManager* manager = GetMonoManagerPtr();
    // The host's instance id is 0 when there is no host, and the manager's id is 0 when there is
    // no manager.
    LogEntry(message.c_str(), 0, kScriptCacheSourceFile, 0, kScriptErrorMode, host != nullptr ? host->GetInstanceID() : 0,
        manager != nullptr ? manager->GetInstanceID() : 0);
}

ScriptingClass* ParameterClass(ScriptingMethod* method, int index)
{
    ScriptingType* type = ScriptingMethodGetNthArgumentType(method, index);
    return type != nullptr ? ScriptingClassFromType(type) : nullptr;
}

bool AcceptsMessageParameter(const MessageIdentifier& message, ScriptingClass* parameter)
{
    MonoManager* manager = GetMonoManagerPtr();
    // With no manager, or a parameter whose class could not be resolved, the message is rejected.
    if (manager == nullptr || parameter == nullptr)
        return false;
    // The checks run in order: a match with the message's named engine class, then System.Object,
    // then the message's native parameter type.
    if (message.GetScriptParameterName() != nullptr && manager->GetCommonClasses().engineImage != nullptr)
    {
        ScriptingClass* named = manager->FindClassInImage("MiruxEngine.dll", "MiruxEngine", message.GetScriptParameterName());
        if (named != nullptr && named == parameter)
            return true;
    }
    if (parameter == manager->GetCommonClasses().systemObject)
        return true;
    const Type* wanted = message.GetParameterType();
    if (wanted == nullptr)
        return false;
    if (wanted == GetNonObjectType(100003))
        return true;
    const Type* paired = manager->FindNativeTypeForClass(parameter);
    const Type* native = paired;
    // The manager's pairing is preferred, and the direct conversion is the fallback; paired keeps
    // the manager's answer for the size check below.
    if (native == nullptr)
        native = ScriptingClassToNativeType(parameter);
    if (native == nullptr)
        return false;
    // When either type has size 0, only an exact match through the manager's pairing counts.
    if (native->GetSize() == 0 || wanted->GetSize() == 0)
        return paired != nullptr && paired == wanted;
    // The parameter's native type may be the message's type or one of its bases.
    return wanted == native || wanted->IsDerivedFrom(native);
}
}

MonoScriptCache::MonoScriptCache(ScriptingClass* klass, int32_t executionOrder)
    : m_ReferenceCount(1)
    , m_Class(klass)
    , m_Methods(kMemScriptManager)
    , m_ScriptType(kScriptTypeNotInitialized)
    , m_Key(KeyForClass(klass))
    , m_IsStateMachineScript(false)
    , m_SharedBetweenAnimators(false)
    , m_ExecutionOrder(executionOrder)
    , m_SerializationCommands(nullptr)
{
}

MonoScriptCache::~MonoScriptCache()
{
    // The command set pointer is read atomically because it may have been set from another thread
    // after construction.
    DestroySerializationCommandSet(m_SerializationCommands.load());
}

MonoScriptCache* MonoScriptCache::Build(ScriptingClass* klass, Object* host, int32_t executionOrder)
{
    MonoScriptCache* cache = MIRUX_NEW(MonoScriptCache, kMemScriptManager)(klass, executionOrder);
    cache->BuildMethodTable(host);
    return cache;
}

void MonoScriptCache::BuildMethodTable(Object* host)
{
    // Each early return leaves m_Methods empty, so every slot lookup on such a cache has no method
    // to find.
    if (m_Class == nullptr)
    {
        m_ScriptType = kScriptTypeNoClass;
        return;
    }
    if (ScriptingClassIsAbstract(m_Class))
    {
        m_ScriptType = kScriptTypeAbstract;
        return;
    }
    if (ScriptingClassIsGeneric(m_Class) || ScriptingClassIsInflated(m_Class))
    {
        m_ScriptType = kScriptTypeGeneric;
        return;
    }
    // Without the core classes built, no class can be classified as a behaviour or scriptable
    // object, so each class that reaches this point ends up not derived.
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    if (core != nullptr && ScriptingClassHasParent(m_Class, core->monoBehaviour))
        m_ScriptType = kScriptTypeMonoBehaviour;
    else if (core != nullptr && ScriptingClassHasParent(m_Class, core->scriptableObject))
        m_ScriptType = kScriptTypeScriptableObject;
    else
    {
        m_ScriptType = kScriptTypeNotDerived;
        return;
    }

    MessageHandler* messages = MessageHandler::GetPtr();
    // The definitions are numbered once the handler is initialised, before
    // any script loads; its resolved count comes later, with graphics.
    const int32_t messageCount = messages != nullptr ? int32_t(messages->GetMessageDefinitions().size()) : 0;
    // The table holds every built-in slot followed by one slot per message definition, all
    // starting null; message i goes to index kBuiltinMethodCount + i.
    m_Methods.resize_initialized(size_t(kBuiltinMethodCount + messageCount), nullptr);

    // Most derived first, and among one class's overloads the first declared.
    std::map<std::string, ScriptingMethod*> byName;
    // map::insert never replaces an existing key, so the first method seen for a name wins: a
    // derived override hides a base method, and static methods are never entered.
    for (ScriptingClass* current = m_Class; current != nullptr; current = ScriptingClassGetParent(current))
    {
        dynamic_array<ScriptingMethod*> declared(kMemTempAlloc);
        ScriptingClassGetMethods(current, declared);
        for (ScriptingMethod* method : declared)
        {
            if (ScriptingMethodIsInstance(method))
                byName.insert(std::make_pair(std::string(ScriptingMethodGetName(method)), method));
        }
        // The base object class's own methods are still collected before the walk stops, so
        // classes above it are never searched.
        if (core != nullptr && current == core->object)
            break;
    }

    const char* className = ScriptingClassGetName(m_Class);
    const CommonScriptingClasses* common = GetMonoManagerPtr() != nullptr ? &GetMonoManager().GetCommonClasses() : nullptr;
    for (int slot = 0; slot < kBuiltinMethodCount; ++slot)
    {
        const BuiltinSlot& rule = s_BuiltinSlots[slot];
        // A null name turns a slot off; RegisterBuiltinScriptMethod can set one.
        if (rule.name == nullptr)
            continue;
        auto found = byName.find(rule.name);
        if (found == byName.end())
            continue;
        ScriptingMethod* method = found->second;
        if (rule.filter != nullptr)
        {
            // The filter's result is stored even when it is null, and the filter reports its own
            // error.
            m_Methods[slot] = rule.filter(method, m_Class, host);
            continue;
        }
        if (ScriptingMethodGetArgumentCount(method) != 0)
        {
            ReportScriptError(FormatString("Script error (%s): %s() can not take parameters.", className, rule.name), host);
            continue;
        }
        // With IEnumerator Start(), slot 5 stays empty with no error and slot 11 gets the method;
        // with void Start(), both slots get it.
        if (common != nullptr && ScriptingMethodReturnsIEnumerator(method, *common))
        {
            if (rule.rule == kRuleNoParametersCoroutineAllowed)
                m_Methods[slot] = method;
            else if (rule.rule != kRuleNoParametersNotCoroutineSilent)
                ReportScriptError(FormatString("Script error (%s): %s() can not be a coroutine.", className, rule.name), host);
            continue;
        }
        m_Methods[slot] = method;
    }

    for (int32_t index = 0; index < messageCount; ++index)
    {
        const MessageIdentifier* message = messages->GetMessageForIndex(index);
        if (message == nullptr || !message->HasOption(MessageIdentifier::kSendToScripts))
            continue;
        auto found = byName.find(message->GetName());
        if (found == byName.end())
            continue;
        ScriptingMethod* method = found->second;
        // The deprecated message only triggers a warning; if it passes the checks below, it is
        // still entered in the table.
        if (strcmp(message->GetName(), "OnLevelWasLoaded") == 0)
        {
            WarningString(FormatString("%s was found on %s\n%s", message->GetName(), className,
                "This message has been deprecated and will be removed in a later version of Mirux.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed").c_str());
        }
        const int parameters = ScriptingMethodGetArgumentCount(method);
        if (parameters >= 2)
        {
            ReportScriptError(FormatString("Script error: %s\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", message->GetName()), host);
            continue;
        }
        if (parameters == 1)
        {
            // A message that declares neither a native parameter type nor a script parameter name
            // accepts no arguments.
            if (message->GetParameterType() == nullptr && message->GetScriptParameterName() == nullptr)
            {
                ReportScriptError(FormatString("Script error: %s\nThe message may not have any parameters.\nThe message will be ignored.", message->GetName()), host);
                continue;
            }
            if (!AcceptsMessageParameter(*message, ParameterClass(method, 0)))
            {
                // The named script class is preferred in the error text; the native type's name is
                // used only when no script name is declared.
                const char* typeName = message->GetScriptParameterName() != nullptr ? message->GetScriptParameterName()
                    : message->GetParameterType()->GetName();
                ReportScriptError(FormatString("Script error: %s\nThis message parameter has to be of type: %s\nThe message will be ignored.", message->GetName(), typeName), host);
                continue;
            }
        }
        m_Methods[size_t(kBuiltinMethodCount + index)] = method;
    }

    if (s_RemoteCallNameHook != nullptr && core != nullptr && core->rPC != nullptr)
    {
        // Only the method chosen for each name is checked for the remote-call attribute, so a
        // hidden base overload with the attribute is not reported.
        for (auto& entry : byName)
        {
            if (ScriptingMethodHasAttribute(entry.second, core->rPC))
                s_RemoteCallNameHook(entry.first.c_str());
        }
    }

    // An execution order of 0 is treated as unset and replaced by the class's default, so an
    // explicit 0 cannot be kept apart from no order.
    if (m_ExecutionOrder == 0)
    {
        if (ManagedAttributeManager* attributes = GetManagedAttributeManager())
            m_ExecutionOrder = attributes->GetDefaultExecutionOrderFor(m_Class);
    }
    GlobalCallbacks::Get().didBuildScriptCache.Invoke(this);
}

void MonoScriptCache::Retain()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_seq_cst);
}

void MonoScriptCache::RetainAndRegister()
{
    Retain();
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    // fetch_sub returns the old count, so remaining is the count after this release; a count that
    // drops to 0 deletes the cache.
    const int32_t remaining = m_ReferenceCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (remaining > 0)
    {
        if (MonoManager* manager = GetMonoManagerPtr())
            manager->ReleaseScriptCache(m_Key);
        return;
    }
    MIRUX_DELETE(this, kMemScriptManager);
}

void MonoScriptCache::ReleaseWithoutManager(MonoScriptCache* cache)
{
    // The cache is deleted when the old count was 1, and the manager is never told, unlike
    // Release.
    if (cache != nullptr && cache->m_ReferenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        MIRUX_DELETE(cache, kMemScriptManager);
}

core::string MonoScriptCache::ReportScriptTypeError(int32_t code, const char* fullClassName)
{
    // A null or empty class name is shown as "Unknown"; an unknown code gives an empty string.
    const char* name = fullClassName != nullptr && fullClassName[0] != '\0' ? fullClassName : "Unknown";
    switch (code)
    {
        case kScriptTypeNotInitialized: return FormatString("The class named '%s' is not yet initialized!", name);
        case kScriptTypeNotDerived: return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case kScriptTypeClassNotFound: return FormatString("The class named '%s' does not exist!", name);
        case kScriptTypeAbstract: return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptTypeInterface: return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
        case kScriptTypeGeneric: return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case kScriptTypeNoClass: return core::string("The referenced script on this Behaviour is missing!");
        default: return core::string();
    }
}

bool MonoScriptCache::CheckMessageSignature(ScriptingMethod* method, ScriptingClass* klass, ScriptingClass* const* expected, int count, Object* host)
{
    const char* className = klass != nullptr ? ScriptingClassGetName(klass) : "";
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetArgumentCount(method) == count)
    {
        MonoManager* manager = GetMonoManagerPtr();
        ScriptingClass* systemObject = manager != nullptr ? manager->GetCommonClasses().systemObject : nullptr;
        bool accepted = true;
        for (int i = 0; i < count && accepted; ++i)
        {
            ScriptingClass* parameter = ParameterClass(method, i);
            // A parameter is accepted when its class is System.Object or when
            // ScriptingClassIsSubclassOf(expected[i], parameter) holds; a parameter whose class
            // can't be resolved fails, and the loop stops at the first failure.
            accepted = parameter != nullptr && (parameter == systemObject || ScriptingClassIsSubclassOf(expected[i], parameter));
        }
        if (accepted)
            return true;
        core::string message = FormatString("Script error(%s): %s.\nThe function parameters have to be of type: ", className, methodName);
        for (int i = 0; i < count; ++i)
        {
            message += expected[i] != nullptr ? ScriptingClassGetName(expected[i]) : "Unknown";
            // The expected types are joined with " and " and end with a period, for example
            // "RenderTexture and RenderTexture.", and a null class prints as "Unknown".
            message += i + 1 < count ? " and " : ".";
        }
        message += "\nThe function will be ignored.";
        ReportScriptError(message, host);
        return false;
    }
    const core::string prefix = FormatString("Script error (%s): %s.\n", className, methodName);
    ReportScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), count, "The function will be ignored."), host);
    return false;
}

void MonoScriptCache::RegisterBuiltinScriptMethod(int slot, ScriptMethodFilter filter, const char* name)
{
    // Slots outside the table are ignored; the rule follows the filter, so registering without a
    // filter makes a plain no-parameter slot.
    if (slot < 0 || slot >= kBuiltinMethodCount)
        return;
    s_BuiltinSlots[slot].name = name;
    s_BuiltinSlots[slot].filter = filter;
    s_BuiltinSlots[slot].rule = filter != nullptr ? kRuleFilter : kRuleNoParameters;
}

void MonoScriptCache::SetRemoteCallNameHook(void (*hook)(const char* name))
{
    s_RemoteCallNameHook = hook;
}

bool ScriptingMethodReturnsIEnumerator(ScriptingMethod* method, const CommonScriptingClasses& common)
{
    ScriptingType* type = ScriptingMethodGetReturnType(method);
    // Only an exact class match with the common IEnumerator class counts; if that class is not
    // known, nothing counts as a coroutine.
    return type != nullptr && common.iEnumerator != nullptr && ScriptingClassFromType(type) == common.iEnumerator;
}

ScriptingVoidThunk MonoScriptCache::MakeUpdateThunk(int slot)
{
    // The slot is marked as made even when no thunk is created, so an ineligible method leaves the
    // slot's thunk unchanged.
    m_UpdateThunkMade[slot] = true;
    ScriptingMethod* method = GetMethod(slot);
    if (method != nullptr && ScriptingMethodIsInstance(method) && ScriptingMethodGetArgumentCount(method) == 0
        && ScriptingTypeGetType(ScriptingMethodGetReturnType(method)) == kScriptingTypeVoid)
        m_UpdateThunks[slot] = reinterpret_cast<ScriptingVoidThunk>(mono_method_get_unmanaged_thunk(method));
    return m_UpdateThunks[slot];
}

/*
 * Connects engine subsystems to the script runtime by filling their hook tables and interface
 * slots with functions that call into the runtime. InstallScriptingHooks registers string access,
 * wrapper binding, async-operation handles, script-component loading, execution order, run-on-load
 * calls, component rules, unused-asset liveness, rect-transform events and scene events.
 * RemoveScriptingHooks clears the same slots in reverse order. The hook tables and interface
 * objects have static storage, so the pointers handed over stay valid until they are removed. Most
 * hooks return quietly when the script manager or the core script classes are not available.
 */
#include "Runtime/Mono/Bridge/ScriptingHooks.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ComponentRequirementsScripting.h"
#include "Runtime/BaseClasses/ScriptExecutionOrder.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/GameManagers/UnusedAssets.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"
#include "Runtime/SceneManager/SceneManagerHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/ScriptingStringHooks.h"

namespace
{
// --- Script strings ---------------------------------------------------------

const uint16_t* HookStringChars(ScriptingStringObject* text)
{
    // The hook's string type and the runtime's are the same object, viewed through different
    // pointer types.
    return ScriptingStringChars(reinterpret_cast<ScriptingString*>(text));
}

int32_t HookStringLength(ScriptingStringObject* text)
{
    return ScriptingStringLength(reinterpret_cast<ScriptingString*>(text));
}

core::string HookStringToCoreString(ScriptingStringObject* const& text)
{
    return ScriptingStringToCoreString(reinterpret_cast<ScriptingString*>(text));
}

// --- Object wrappers --------------------------------------------------------

void HookBindWrapper(ScriptingGCHandle& record, void* wrapper)
{
    // Releases first, so rebinding a record to another wrapper drops the old handle and the record
    // holds at most one strong handle.
    record.Release();
    record.AcquireStrong(wrapper);
}

void HookUnbindWrapper(ScriptingGCHandle& record)
{
    // Clears the wrapper's cached native pointer before releasing, so a script object that is
    // still alive no longer points to the native object.
    if (ScriptingObject* wrapper = ScriptingGCHandleGetObject(record))
        ScriptingWrapperSetCachedPtr(wrapper, nullptr);
    record.Release();
}

const ObjectScriptingHooks kObjectHooks = { &HookBindWrapper, &HookUnbindWrapper };

// --- Asynchronous operations ------------------------------------------------

void HookAcquireStrong(ScriptingGCHandle& handle, void* managedObject)
{
    handle.AcquireStrong(managedObject);
}

void HookReleaseHandle(ScriptingGCHandle& handle)
{
    // A record without a handle is left alone.
    if (handle.HasHandle())
        mono_gchandle_free(uint32_t(handle.handle));
}

void* HookHandleTarget(const ScriptingGCHandle& handle)
{
    return ScriptingGCHandleGetTarget(handle.handle);
}

void HookInvokeCompletionEvent(void* managedObject)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    // Returns without calling anything when the core classes are not built, the method is missing
    // or there is no managed object.
    if (core == nullptr || core->asyncOperation_InvokeCompletionEvent == nullptr || managedObject == nullptr)
        return;
    // Instance call on the managed operation object.
    ScriptingInvocation invocation(static_cast<ScriptingObject*>(managedObject), core->asyncOperation_InvokeCompletionEvent);
    invocation.Invoke();
}

const AsyncOperationScriptingHooks kAsyncOperationHooks = { &HookAcquireStrong, &HookReleaseHandle, &HookHandleTarget, &HookInvokeCompletionEvent };

// --- Loading ----------------------------------------------------------------

void HookProduceScriptComponent(Object& component, int32_t scriptInstanceID, Object* script)
{
    // Non-script components are left untouched; a script that is not a MonoScript is passed on as
    // a null asset.
    if (!component.Is<MonoBehaviour>())
        return;
    MonoScript* asset = script != nullptr && script->Is<MonoScript>() ? static_cast<MonoScript*>(script) : nullptr;
    static_cast<MonoBehaviour&>(component).PrepareScriptForLoading(scriptInstanceID, asset);
}

// --- Execution order --------------------------------------------------------

// Script components answer their script cache's order.
bool HookScriptExecutionOrder(int32_t instanceID, const Type* type, int32_t* order)
{
    // The type is rejected before the instance ID is resolved. A false return leaves *order
    // untouched.
    if (type == nullptr || !type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        return false;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return false;
    MonoScriptCache* cache = static_cast<MonoBehaviour*>(object)->GetScriptCache();
    if (cache == nullptr)
        return false;
    *order = cache->GetExecutionOrder();
    return true;
}

// --- Run-on-load methods ----------------------------------------------------

class RuntimeInitializeScripting : public IRuntimeInitializeOnLoadScripting
{
public:
    // Null when the script manager does not exist.
    void* FindClassInImage(const char* assemblyName, const char* namespaceName, const char* className) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? manager->FindClassInImage(assemblyName, namespaceName, className) : nullptr;
    }

    void* FindMethod(void* scriptClass, const char* methodName, int argumentCount) override
    {
        return ScriptingFindMethod(static_cast<ScriptingClass*>(scriptClass), methodName, argumentCount);
    }

    // The method is called with no instance and no arguments.
    void InvokeStatic(void* method) override
    {
        ScriptingInvocation invocation(static_cast<ScriptingMethod*>(method));
        invocation.Invoke();
    }
};

RuntimeInitializeScripting s_RuntimeInitializeScripting;

// --- Component rules --------------------------------------------------------

// The engine-class answers and those of script components.
class ComponentScriptRules : public IComponentScriptRules
{
public:
    const Type* GetScriptComponentType() const override
    {
        const TypeRegistry* registry = TypeRegistry::GetPtr();
        // Looked up by name on each call; null when there is no type registry.
        return registry != nullptr ? registry->FindTypeByName("MonoBehaviour") : nullptr;
    }

    ScriptingClassPtr GetComponentScriptClass(const Mirux::Component& component) const override
    {
        return component.Is<MonoBehaviour>() ? static_cast<const MonoBehaviour&>(component).GetClass() : nullptr;
    }

    ScriptingClassPtr GetScriptClassOfType(const Type* type) const override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? manager->GetClassForNativeType(type) : nullptr;
    }

    const char* GetScriptClassName(ScriptingClassPtr klass) const override
    {
        // A null class yields an empty string, never null.
        return klass != nullptr ? ScriptingClassGetName(ToClass(klass)) : "";
    }

    const char* GetScriptClassNamespace(ScriptingClassPtr klass) const override
    {
        return klass != nullptr ? ScriptingClassGetNamespace(ToClass(klass)) : "";
    }

    bool IsScriptClassDerivedFrom(ScriptingClassPtr klass, ScriptingClassPtr base) const override
    {
        // Unlike the name getters, this passes null classes straight to the runtime.
        return ScriptingClassIsSubclassOf(ToClass(klass), ToClass(base));
    }

    Object* FindScriptForClass(ScriptingClassPtr klass) const override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? FindMonoScriptForClass(manager->GetScripts(), ToClass(klass)) : nullptr;
    }

    Object* FindScriptByName(const char* name) const override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? FindMonoScriptByName(manager->GetScripts(), name) : nullptr;
    }

    ScriptingClassPtr GetScriptClassOfScript(const Object& script) const override
    {
        return script.Is<MonoScript>() ? static_cast<const MonoScript&>(script).GetClass() : nullptr;
    }

    // The order of checks decides the answer. An editor script is reported as one even when its
    // class is missing, and an interface is caught before the script type is consulted. Example: a
    // compiled abstract behaviour class gives kComponentScriptIsAbstract.
    ComponentScriptCheck CheckScript(const Object& script) const override
    {
        if (!script.Is<MonoScript>())
            return kComponentScriptNotCompiled;
        const MonoScript& monoScript = static_cast<const MonoScript&>(script);
        if (monoScript.IsEditorScript())
            return kComponentScriptIsEditorScript;
        ScriptingClass* klass = monoScript.GetClass();
        if (klass == nullptr)
            return kComponentScriptNotCompiled;
        if (ScriptingClassIsInterface(klass))
            return kComponentScriptIsInterface;
        switch (monoScript.GetScriptType())
        {
            case MonoScriptCache::kScriptTypeMonoBehaviour: return kComponentScriptAddable;
            case MonoScriptCache::kScriptTypeAbstract: return kComponentScriptIsAbstract;
            case MonoScriptCache::kScriptTypeGeneric: return kComponentScriptIsGeneric;
            default: return kComponentScriptNotABehaviour;
        }
    }

    ScriptingClassPtr GetDisallowMultipleBaseClass(ScriptingClassPtr klass) const override
    {
        ManagedAttributeManager* attributes = GetManagedAttributeManager();
        return attributes != nullptr ? attributes->GetParentTypeDisallowingMultipleInclusion(ToClass(klass)) : nullptr;
    }

    // Appends to result without clearing it; each entry is converted from a System.Type object to
    // a class.
    void GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) const override
    {
        ManagedAttributeManager* attributes = GetManagedAttributeManager();
        ScriptingArray* types = attributes != nullptr ? attributes->GetRequiredComponents(ToClass(klass)) : nullptr;
        const uint32_t count = ScriptingArrayLengthSafe(types);
        for (uint32_t i = 0; i < count; ++i)
            result.push_back(ScriptingClassFromSystemType(ScriptingArrayGetObjectElement(types, i)));
    }

    bool IsScriptComponentBeingDestroyed(const Mirux::Component& component) const override
    {
        return component.Is<MonoBehaviour>() && static_cast<const MonoBehaviour&>(component).IsBeingDestroyed();
    }

    void AttachScript(Mirux::Component& component, Object* script, ScriptingClassPtr klass) override
    {
        if (!component.Is<MonoBehaviour>())
            return;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        // With a script asset, the behaviour is bound to it; otherwise an instance is created
        // directly from the class.
        if (script != nullptr && script->Is<MonoScript>())
            behaviour.SetScript(PPtr<MonoScript>(static_cast<MonoScript*>(script)));
        else
            behaviour.CreateScriptInstance(ToClass(klass), nullptr);
    }

    void CopyScriptToClone(Mirux::Component& clone, const Mirux::Component& source) override
    {
        if (clone.Is<MonoBehaviour>() && source.Is<MonoBehaviour>())
            static_cast<MonoBehaviour&>(clone).CopyScriptFrom(static_cast<const MonoBehaviour&>(source));
    }

private:
    // Removes const from the opaque class pointer so that it can be handed to runtime calls.
    static ScriptingClass* ToClass(ScriptingClassPtr klass) { return static_cast<ScriptingClass*>(const_cast<void*>(klass)); }
};

ComponentScriptRules s_ComponentScriptRules;

// --- Unused-asset collection --------------------------------------------------

// The native objects behind script objects the script heap reaches stay in use.
class UnusedAssetScriptingBridge : public UnusedAssetScripting
{
public:
    void LivenessBegin(UnusedAssetScan& scan) override
    {
        const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
        // A scan that is already under way is not restarted; a second Begin before End is ignored.
        if (core == nullptr || core->object == nullptr || m_State != nullptr)
            return;
        // The frame maintenance of the allocators waits while the heap is walked.
        m_State = ScriptingLivenessCalculationBegin(core->object, 256, &ReportReached, &scan,
            &PauseMemoryManagerBackgroundWork, &ResumeMemoryManagerBackgroundWork);
    }

    // A script component keeps its script asset and what its instance reaches.
    void LivenessFromScriptComponent(Object& component, UnusedAssetScan& scan) override
    {
        if (!component.Is<MonoBehaviour>())
            return;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        // An instance ID of 0 is skipped; any other script asset is marked as reachable.
        if (behaviour.GetScript().GetInstanceID() != 0)
            MarkReachableInstanceID(behaviour.GetScript().GetInstanceID(), scan);
        ScriptingObject* instance = behaviour.GetInstance();
        // The script instance is traced from only while a scan is active.
        if (m_State != nullptr && instance != nullptr)
            ScriptingLivenessCalculationFromRoot(instance, m_State);
    }

    void LivenessFromStatics(UnusedAssetScan&) override
    {
        if (m_State != nullptr)
            ScriptingLivenessCalculationFromStatics(m_State);
    }

    void LivenessEnd() override
    {
        // Resetting m_State lets the next LivenessBegin start a new scan.
        if (m_State == nullptr)
            return;
        ScriptingLivenessCalculationEnd(m_State);
        m_State = nullptr;
    }

    void RunDestructionCallbacks(Object& component) override
    {
        if (component.Is<MonoBehaviour>())
            CallOnDisableBeforeUnload(static_cast<MonoBehaviour&>(component));
    }

private:
    // Objects with no cached native pointer are skipped; each of the others marks its native
    // object's instance ID.
    static void ReportReached(ScriptingObject** objects, int count, void* userData)
    {
        UnusedAssetScan& scan = *static_cast<UnusedAssetScan*>(userData);
        for (int i = 0; i < count; ++i)
        {
            if (Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(objects[i])))
                MarkReachableInstanceID(native->GetInstanceID(), scan);
        }
    }

    ScriptingLivenessState* m_State = nullptr;
};

UnusedAssetScriptingBridge s_UnusedAssetScripting;

// --- Rectangle transforms -----------------------------------------------------

// Driven values are applied again by the script side's event, while the
// script manager exists.
class RectTransformScripts : public RectTransformScriptInterface
{
public:
    void SendReapplyDrivenProperties(UI::RectTransform& rectTransform) override
    {
        const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
        // Requires the script manager, the built core classes and the event method; otherwise
        // nothing is sent.
        if (GetMonoManagerPtr() == nullptr || core == nullptr || core->rectTransform_SendReapplyDrivenProperties == nullptr)
            return;
        ScriptingInvocation invocation(core->rectTransform_SendReapplyDrivenProperties);
        // Tags the invocation with the transform's instance ID.
        invocation.SetInstanceID(rectTransform.GetInstanceID());
        invocation.Arguments().AddObject(ScriptingWrapperFor(&rectTransform));
        invocation.Invoke();
    }
};

RectTransformScripts s_RectTransformScripts;

// --- Scene events -------------------------------------------------------------

// The scene manager's three script events, raised while the script manager
// exists. Scenes cross as their handle, the whole of a script Scene.
ScriptingMethod* SceneEventMethod(ScriptingMethod* CoreModuleScriptingClasses::*member)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    if (GetMonoManagerPtr() == nullptr || core == nullptr)
        return nullptr;
    return core->*member;
}

void ScriptSceneLoaded(int32_t sceneHandle, int32_t loadMode)
{
    ScriptingMethod* method = SceneEventMethod(&CoreModuleScriptingClasses::sceneManager_Internal_SceneLoaded);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // The handle is passed by address as a struct argument.
    invocation.Arguments().AddStruct(&sceneHandle);
    invocation.Arguments().AddInt(loadMode);
    invocation.Invoke();
}

void ScriptSceneUnloaded(int32_t sceneHandle)
{
    ScriptingMethod* method = SceneEventMethod(&CoreModuleScriptingClasses::sceneManager_Internal_SceneUnloaded);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddStruct(&sceneHandle);
    invocation.Invoke();
}

void ScriptActiveSceneChanged(int32_t previousHandle, int32_t activeHandle)
{
    ScriptingMethod* method = SceneEventMethod(&CoreModuleScriptingClasses::sceneManager_Internal_ActiveSceneChanged);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddStruct(&previousHandle);
    invocation.Arguments().AddStruct(&activeHandle);
    invocation.Invoke();
}

// Only the three script events are filled in; the remaining entries are null.
const SceneManagerHooks kScriptSceneManagerHooks = { &ScriptSceneLoaded, &ScriptSceneUnloaded, &ScriptActiveSceneChanged, nullptr, nullptr, nullptr };
}

void InstallScriptingHooks()
{
    // The string hooks are given as a table value, unlike the others, which are given as pointers
    // to static objects.
    const ScriptingStringHooks strings = { &HookStringChars, &HookStringLength, &HookStringToCoreString };
    InstallScriptingStringHooks(strings);
    SetObjectScriptingHooks(&kObjectHooks);
    SetAsyncOperationScriptingHooks(&kAsyncOperationHooks);
    SetScriptCacheExecutionOrderHook(&HookScriptExecutionOrder);
    SetProduceScriptComponentHook(&HookProduceScriptComponent);
    SetIRuntimeInitializeOnLoadScripting(&s_RuntimeInitializeScripting);
    SetIComponentScriptRules(&s_ComponentScriptRules);
    SetUnusedAssetScripting(&s_UnusedAssetScripting);
    SetRectTransformScriptInterface(&s_RectTransformScripts);
    AddSceneManagerHooks(&kScriptSceneManagerHooks);
}

void RemoveScriptingHooks()
{
    // Undoes InstallScriptingHooks in reverse order; the string hooks are reset with a
    // default-constructed table.
    RemoveSceneManagerHooks(&kScriptSceneManagerHooks);
    SetRectTransformScriptInterface(nullptr);
    SetUnusedAssetScripting(nullptr);
    SetIComponentScriptRules(nullptr);
    SetIRuntimeInitializeOnLoadScripting(nullptr);
    SetProduceScriptComponentHook(nullptr);
    SetScriptCacheExecutionOrderHook(nullptr);
    SetAsyncOperationScriptingHooks(nullptr);
    SetObjectScriptingHooks(nullptr);
    InstallScriptingStringHooks(ScriptingStringHooks());
}

/*
 * Checks and performs adding components to game objects, destroys game objects and components
 * immediately, and sends a message to every active game object. AddComponent first runs
 * CollectComponentsToAdd, which walks engine and script requirements recursively, refusing
 * conflicts, duplicates and abstract classes. `pending` holds every class accepted so far, and
 * `result` lists them with requirements before the classes that need them. Only after the whole
 * set is accepted does ProduceAndAddComponent create each entry in `result` order. Destroying a
 * game object checks that its whole hierarchy is idle, then deactivates, marks, detaches and
 * batch-deletes it children first. Transform and script rules come from installed interfaces and
 * are skipped when those are null.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include <cstdarg>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Shared by the game object, hierarchy and component destroy paths, which all refuse a second
// destroy with this text.
const char* const kDestroyObjectMultipleTimesMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kDestroyGameObjectWhileActivatingMessage = "Cannot destroy GameObject while it is being activated or deactivated.";

// One class accepted while deciding an addition.
struct ComponentToAdd
{
    // Engine class to produce; for script components this is the script component class itself.
    const Type* type;
    // Script-side class; null for plain engine components.
    ScriptingClassPtr scriptClass;
    // Script object found by CollectScriptRequirements; set only on `result` entries, while
    // `pending` entries carry null.
    Object* script;
};
// Used twice per addition: `pending` in acceptance order for duplicate and conflict lookups,
// `result` in creation order.
typedef dynamic_array<ComponentToAdd> ComponentsToAdd;

// Callbacks can destroy the object they run on, so callers save the instance ID first and re-check
// after each callback. The object counts as gone when the ID is 0 or now resolves to a different
// pointer.
bool IsDestroyTargetAlive(int32_t instanceID, const Object* object)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) == object;
}

// Null when no transform interface is installed; every caller then skips its transform rules.
const Type* GameObjectTransformType()
{
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    return transforms != nullptr ? transforms->GetTransformType() : nullptr;
}

// A non-null result also means the transform interface is installed, which callers rely on before
// using `transforms`.
Mirux::Component* GameObjectTransformOf(const GameObject& gameObject)
{
    const Type* transformType = GameObjectTransformType();
    return transformType != nullptr ? gameObject.QueryComponentByType(transformType) : nullptr;
}

// The script component class, null while no scripting bridge is installed.
const Type* ScriptComponentType()
{
    IComponentScriptRules* scripts = GetIComponentScriptRules();
    return scripts != nullptr ? scripts->GetScriptComponentType() : nullptr;
}

// Null for any component that is not the script component class, so callers fall back to comparing
// engine types.
ScriptingClassPtr ScriptClassOfComponent(const Mirux::Component& component)
{
    IComponentScriptRules* scripts = GetIComponentScriptRules();
    if (scripts == nullptr || component.GetType() != scripts->GetScriptComponentType())
        return nullptr;
    return scripts->GetComponentScriptClass(component);
}

// `error` may be null when the caller only wants the yes or no answer.
void SetComponentRuleError(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
}

// Every concrete class derived from `type`, quoted and joined by " or ", in
// registry order.
core::string ConcreteComponentClassList(const Type* type)
{
    // Example: if the registry reports concrete classes A and B, the result is 'A' or 'B'. With no
    // derived classes it is an empty string.
    dynamic_array<const Type*> derived(kMemTempAlloc);
    TypeRegistry::Get().FindAllDerivedTypes(type, derived, 1);
    core::string list;
    for (size_t i = 0; i < derived.size(); ++i)
    {
        if (i != 0)
            list += " or ";
        list += "'";
        list += derived[i]->GetName();
        list += "'";
    }
    return list;
}

// Returns true, meaning refused, only for abstract classes. The message names the concrete classes
// that would satisfy the requirement.
bool RefuseAbstractRequirement(GameObject& gameObject, const Type* required, core::string* error)
{
    if (!required->IsAbstract())
        return false;
    SetComponentRuleError(error, FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
        ConcreteComponentClassList(required).c_str(), gameObject.GetName()));
    return true;
}

// A null script and a missing script bridge both give the "couldn't be found" message. Any
// CheckScript result not listed below falls to the default MonoBehaviour message.
bool CheckScriptCanBeAdded(const Object* script, core::string* error)
{
    IComponentScriptRules* scripts = GetIComponentScriptRules();
    if (script == nullptr || scripts == nullptr)
    {
        SetComponentRuleError(error, "Can't add script behaviour because the script couldn't be found.");
        return false;
    }
    const char* format = nullptr;
    switch (scripts->CheckScript(*script))
    {
        case kComponentScriptAddable: return true;
        case kComponentScriptFileAndClassNameDiffer: format = "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!"; break;
        case kComponentScriptIsEditorScript: format = "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder."; break;
        case kComponentScriptIsInterface: format = "Can't add script behaviour %s. The script can't be an interface!"; break;
        case kComponentScriptIsAbstract: format = "Can't add script behaviour %s. The script class can't be abstract!"; break;
        case kComponentScriptNotCompiled: format = "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again."; break;
        case kComponentScriptIsGeneric: format = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!"; break;
        default: format = "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!"; break;
    }
    SetComponentRuleError(error, FormatString(format, script->GetName()));
    return false;
}

// Matches subclasses too, so a pending subclass satisfies a requirement for its base class.
bool PendingHoldsDerivedFrom(const ComponentsToAdd& pending, const Type* type)
{
    for (size_t i = 0; i < pending.size(); ++i)
    {
        if (pending[i].type->IsDerivedFrom(type))
            return true;
    }
    return false;
}

// The script-side class of an accepted or existing component.
ScriptingClassPtr ScriptSideClass(IComponentScriptRules& scripts, const Type* type, ScriptingClassPtr scriptClass)
{
    return scriptClass != nullptr ? scriptClass : scripts.GetScriptClassOfType(type);
}

// Looks at accepted-but-not-yet-created entries first, then at existing components, skipping null
// component slots.
bool HoldsScriptSideClass(IComponentScriptRules& scripts, GameObject& gameObject, const ComponentsToAdd& pending, ScriptingClassPtr required)
{
    for (size_t i = 0; i < pending.size(); ++i)
    {
        ScriptingClassPtr klass = ScriptSideClass(scripts, pending[i].type, pending[i].scriptClass);
        if (klass != nullptr && scripts.IsScriptClassDerivedFrom(klass, required))
            return true;
    }
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        ScriptingClassPtr klass = ScriptSideClass(scripts, component->GetType(), ScriptClassOfComponent(*component));
        if (klass != nullptr && scripts.IsScriptClassDerivedFrom(klass, required))
            return true;
    }
    return false;
}

// Accepts the exact namespace or any nested one: 12 is the length of "MiruxEngine.". So
// "MiruxEngine.UI" matches, and "MiruxEngineX" does not.
bool IsEngineScriptNamespace(const char* nameSpace)
{
    return nameSpace != nullptr && (std::strcmp(nameSpace, "MiruxEngine") == 0 || std::strncmp(nameSpace, "MiruxEngine.", 12) == 0);
}

// Declared ahead because script requirements recurse back into the general collection.
bool CollectComponentsToAdd(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass,
    ComponentsToAdd& result, ComponentsToAdd& pending, core::string* error);

// The rules a script class brings through its attributes.
bool CollectScriptRequirements(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass,
    ComponentsToAdd& result, ComponentsToAdd& pending, core::string* error, Object*& script)
{
    // With no bridge or no script class there are no script rules to apply, so this counts as
    // success.
    IComponentScriptRules* scripts = GetIComponentScriptRules();
    if (scripts == nullptr || scriptClass == nullptr)
        return true;

    // `script` is an out value; the caller stores it in the result entry so AttachScript gets it
    // later. A script that cannot be found is not refused here, and only a found one is checked.
    script = scripts->FindScriptForClass(scriptClass);
    if (script != nullptr && !CheckScriptCanBeAdded(script, error))
        return false;

    // Any existing component whose script class derives from the single-instance base blocks the
    // addition. The two messages cover an exact match and a sibling subclass of that base.
    if (ScriptingClassPtr single = scripts->GetDisallowMultipleBaseClass(scriptClass))
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Mirux::Component* component = gameObject.GetComponentAtIndex(i);
            ScriptingClassPtr existing = component != nullptr ? ScriptClassOfComponent(*component) : nullptr;
            if (existing == nullptr || !scripts->IsScriptClassDerivedFrom(existing, single))
                continue;
            if (existing == single)
                SetComponentRuleError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                    scripts->GetScriptClassName(scriptClass), gameObject.GetName(), scripts->GetScriptClassName(existing)));
            else
                SetComponentRuleError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component.",
                    scripts->GetScriptClassName(scriptClass), gameObject.GetName(), scripts->GetScriptClassName(existing), scripts->GetScriptClassName(single)));
            return false;
        }
    }

    // Required classes already held, pending or existing, including through subclasses, are
    // skipped before any lookup.
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    scripts->GetRequiredComponentClasses(scriptClass, required);
    for (size_t i = 0; i < required.size(); ++i)
    {
        ScriptingClassPtr requiredClass = required[i];
        if (requiredClass == nullptr || HoldsScriptSideClass(*scripts, gameObject, pending, requiredClass))
            continue;
        const Type* requiredType = nullptr;
        ScriptingClassPtr requiredScriptClass = nullptr;
        // A required class from the engine namespace is looked up by name in the type registry. It
        // is used only if it is a registered Component class.
        if (IsEngineScriptNamespace(scripts->GetScriptClassNamespace(requiredClass)))
        {
            const Type* engineType = TypeRegistry::Get().FindTypeByName(scripts->GetScriptClassName(requiredClass));
            if (engineType != nullptr && engineType->IsDerivedFrom(TypeOf<Mirux::Component>()))
                requiredType = engineType;
        }
        // Otherwise the requirement is treated as a script: the script component class paired with
        // the required script's class.
        if (requiredType == nullptr)
        {
            Object* requiredScript = scripts->FindScriptForClass(requiredClass);
            // Returns success at once, so later entries in `required` are not examined on this
            // call.
            if (requiredScript == nullptr)
                return true;
            requiredType = type;
            requiredScriptClass = scripts->GetScriptClassOfScript(*requiredScript);
        }
        // The abstract check matters for engine requirements; for scripts `type` is the script
        // component class being added.
        if (RefuseAbstractRequirement(gameObject, requiredType, error))
            return false;
        // The recursion appends the requirement to `result` before the caller appends this script,
        // keeping creation order dependency-first.
        if (!CollectComponentsToAdd(gameObject, requiredType, requiredScriptClass, result, pending, error))
            return false;
    }
    return true;
}

bool CollectComponentsToAdd(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass,
    ComponentsToAdd& result, ComponentsToAdd& pending, core::string* error)
{
    // Nothing may be added once destruction has begun on the game object.
    if (gameObject.IsDestroying())
    {
        SetComponentRuleError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (type == nullptr || !type->IsDerivedFrom(TypeOf<Mirux::Component>()))
    {
        // A null type is reported by the literal name "null".
        SetComponentRuleError(error, FormatString("Can't add component because '%s' is not derived from Component.", type != nullptr ? type->GetName() : "null"));
        return false;
    }

    // Each conflicting class is checked against existing components and against classes already
    // accepted in this pass, by subclass match for the pending ones.
    const ComponentTypeRange conflicts = GetComponentConflicts(type);
    for (const Type* const* conflict = conflicts.begin; conflict != conflicts.end; ++conflict)
    {
        if (Mirux::Component* existing = gameObject.QueryComponentByType(*conflict))
        {
            SetComponentRuleError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                type->GetName(), gameObject.GetName(), existing->GetType()->GetName()));
            return false;
        }
        for (size_t i = 0; i < pending.size(); ++i)
        {
            if (pending[i].type->IsDerivedFrom(*conflict))
            {
                SetComponentRuleError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                    type->GetName(), gameObject.GetName(), pending[i].type->GetName()));
                return false;
            }
        }
    }

    // Only existing components count here. Classes allowed multiple times skip the check.
    if (gameObject.QueryComponentByType(type) != nullptr && !IsComponentAllowedMultipleTimes(type))
    {
        SetComponentRuleError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
            type->GetName(), gameObject.GetName()));
        return false;
    }
    // Refuses persistent game objects whose hide flags have bit 8 set, with the generated-prefab
    // message.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8) != 0)
    {
        SetComponentRuleError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
            type->GetName(), gameObject.GetName()));
        return false;
    }
    if (type->IsAbstract())
    {
        SetComponentRuleError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
            type->GetName(), type->GetName()));
        return false;
    }

    // Pushed before requirements are walked, so a requirement cycle back to this class finds it
    // pending and stops. Example: if X requires Y and Y requires X, adding X accepts X, recurses
    // into Y, and Y skips X, giving result [Y, X].
    pending.push_back(ComponentToAdd{type, scriptClass, nullptr});

    const ComponentTypeRange requirements = GetComponentRequirements(type);
    for (const Type* const* required = requirements.begin; required != requirements.end; ++required)
    {
        // A requirement is satisfied by an existing component of that class or by any pending
        // subclass of it.
        if (gameObject.QueryComponentByType(*required) != nullptr || PendingHoldsDerivedFrom(pending, *required))
            continue;
        if (RefuseAbstractRequirement(gameObject, *required, error))
            return false;
        if (!CollectComponentsToAdd(gameObject, *required, nullptr, result, pending, error))
            return false;
    }

    Object* script = nullptr;
    // Script attribute rules apply only to the script component class.
    if (type == ScriptComponentType() && !CollectScriptRequirements(gameObject, type, scriptClass, result, pending, error, script))
        return false;

    // Appended after all its requirements. Example: adding A, which requires B, gives result [B,
    // A], so B exists before A wakes.
    result.push_back(ComponentToAdd{type, scriptClass, script});
    return true;
}

Mirux::Component* ProduceAndAddComponent(GameObject& gameObject, const ComponentToAdd& entry, core::string* error)
{
    const Type* transformType = GameObjectTransformType();
    // Refuses a second transform of exactly this class. A different transform subclass goes on to
    // the replace path below.
    if (transformType != nullptr && entry.type == transformType && gameObject.FindComponentExact(transformType) != nullptr)
    {
        SetComponentRuleError(error, FormatString("Can't add a %s component because one is already added.", entry.type->GetName()));
        return nullptr;
    }

    // The failure message shows the persistent type ID in hex next to the class name.
    Object* object = Object::Produce(TypeOf<Mirux::Component>(), entry.type, 0, kMemBaseObject, kCreateLocked);
    if (object == nullptr)
    {
        SetComponentRuleError(error, FormatString("Failure to create component of type '%s' (0x%08X)", entry.type->GetName(), uint32_t(entry.type->GetPersistentTypeID())));
        return nullptr;
    }
    Mirux::Component* component = static_cast<Mirux::Component*>(object);
    // Saved before any callback so destruction during attach, message or awake can be detected.
    const int32_t instanceID = component->GetInstanceID();

    // Non-transform components are appended at the end of the list, and a fresh object that cannot
    // be appended is destroyed.
    if (transformType == nullptr || !entry.type->IsDerivedFrom(transformType))
    {
        if (!gameObject.AppendComponent(*component))
        {
            DestroySingleObject(component);
            return nullptr;
        }
        IComponentScriptRules* scripts = GetIComponentScriptRules();
        // The script is attached before Reset, so the reset runs on the component with its script
        // already attached.
        if (scripts != nullptr && entry.type == scripts->GetScriptComponentType())
        {
            // The script's own code may destroy the component.
            scripts->AttachScript(*component, entry.script, entry.scriptClass);
            if (!IsDestroyTargetAlive(instanceID, component))
                return nullptr;
        }
        component->Reset();
        component->SmartReset();
    }
    else
    {
        // Reset first: a replacing transform then takes over the old one's values.
        component->Reset();
        component->SmartReset();
        // If the game object already has a transform it is replaced; otherwise the new one is
        // inserted at the front of the component list.
        const bool listed = GameObjectTransformOf(gameObject) != nullptr ? gameObject.ReplaceTransform(*component) : gameObject.InsertComponentFirst(*component);
        if (!listed)
        {
            DestroySingleObject(component);
            return nullptr;
        }
    }

    // Listeners on the game object learn of the new component before it wakes. Each callback is
    // followed by a liveness check, and null is returned if the component died.
    MessageData data;
    data.SetData(component, TypeOf<Mirux::Component>());
    gameObject.SendMessageAny(kOnDidAddComponent, data);
    if (!IsDestroyTargetAlive(instanceID, component))
        return nullptr;
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return IsDestroyTargetAlive(instanceID, component) ? component : nullptr;
}

// `classNames` must end with a null pointer; a null `className` means no components. A failed
// addition is logged against the game object and the loop continues. Activation happens only after
// all components are added.
GameObject* CreateGameObjectWithClassList(const char* name, bool activate, const char* className, va_list classNames)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    for (const char* current = className; current != nullptr; current = va_arg(classNames, const char*))
    {
        core::string error;
        if (AddComponentByClassName(*gameObject, current, &error) == nullptr)
            ErrorStringObject(error.c_str(), gameObject->GetInstanceID());
    }
    if (activate)
        gameObject->Activate();
    return gameObject;
}

// Parents before children; a game object in the middle of an activation is
// reported and its branch left alone.
void MarkGameObjectHierarchyForDestroy(GameObject& gameObject, size_t& objectCount)
{
    // A game object that cannot be marked adds nothing to the count and its children are not
    // visited.
    if (!gameObject.MarkBeingDestroyed())
        return;
    // Counts the game object plus its component slots. Example: a root with 2 components and one
    // child with 1 component gives 3 + 2 = 5.
    objectCount += 1 + size_t(gameObject.GetComponentCount());
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    Mirux::Component* transform = GameObjectTransformOf(gameObject);
    // Without a transform there is no child list to descend into.
    if (transform == nullptr)
        return;
    for (int i = 0; i < transforms->GetChildCount(*transform); ++i)
    {
        Mirux::Component* child = transforms->GetChild(*transform, i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            MarkGameObjectHierarchyForDestroy(child->GetGameObject(), objectCount);
    }
}

// Children first, then the components in list order, then the game object.
// Collected whole before the first batch is committed: a committed batch may
// be freed at once, so the hierarchy is not walked after that.
void CollectGameObjectDestroyOrder(GameObject& gameObject, dynamic_array<Object*>& order)
{
    // Returning here leaves out the game object's own components and its whole branch.
    if (gameObject.IsActivating())
    {
        ErrorStringObject(kDestroyGameObjectWhileActivatingMessage, gameObject.GetInstanceID());
        return;
    }
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    if (Mirux::Component* transform = GameObjectTransformOf(gameObject))
    {
        for (int i = 0; i < transforms->GetChildCount(*transform); ++i)
        {
            Mirux::Component* child = transforms->GetChild(*transform, i);
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                CollectGameObjectDestroyOrder(child->GetGameObject(), order);
        }
    }
    // Null component slots are skipped. Example: root R with components [T, C] and child K with
    // [T2] gives T2, K, T, C, R.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Mirux::Component* component = gameObject.GetComponentAtIndex(i))
            order.push_back(component);
    }
    order.push_back(&gameObject);
}

// Reports the first game object below the root that is being destroyed or
// activated.
bool IsGameObjectHierarchyIdle(GameObject& gameObject)
{
    // Stops at the first game object that fails, depth-first, and logs only that one.
    if (gameObject.IsDestroying())
    {
        ErrorString(kDestroyObjectMultipleTimesMessage);
        return false;
    }
    if (gameObject.IsActivating())
    {
        ErrorStringObject(kDestroyGameObjectWhileActivatingMessage, gameObject.GetInstanceID());
        return false;
    }
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    Mirux::Component* transform = GameObjectTransformOf(gameObject);
    if (transform == nullptr)
        return true;
    for (int i = 0; i < transforms->GetChildCount(*transform); ++i)
    {
        Mirux::Component* child = transforms->GetChild(*transform, i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr && !IsGameObjectHierarchyIdle(child->GetGameObject()))
            return false;
    }
    return true;
}

// Checks run from cheapest to widest: the execution restriction, this object's own state, the
// parent's child activation, then every descendant.
void DestroyGameObjectImmediate(GameObject& gameObject)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", instanceID);
        return;
    }
    if (gameObject.IsDestroying())
    {
        ErrorString(kDestroyObjectMultipleTimesMessage);
        return;
    }
    if (gameObject.IsActivating())
    {
        ErrorStringObject(kDestroyGameObjectWhileActivatingMessage, instanceID);
        return;
    }
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    if (Mirux::Component* transform = GameObjectTransformOf(gameObject))
    {
        Mirux::Component* parent = transforms->GetParent(*transform);
        const GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        // Only the parent's child-activation phases block; the parent's own activation flags are
        // not tested here.
        if (parentObject != nullptr && (parentObject->GetActivationState() & (GameObject::kActivatingChildren | GameObject::kDeactivatingChildren)) != 0)
        {
            ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.", instanceID);
            return;
        }
    }

    // A branch skipped half-way would keep links into freed objects: the
    // whole hierarchy must be idle before anything is touched.
    if (!IsGameObjectHierarchyIdle(gameObject))
        return;
    DestroyGameObjectHierarchy(gameObject);
}

// `force` skips only the dependency check in CanRemoveComponent; transforms are refused either
// way.
void DestroyComponentImmediate(Mirux::Component& component, bool force)
{
    const int32_t instanceID = component.GetInstanceID();
    IComponentScriptRules* scripts = GetIComponentScriptRules();
    // A script component already in its destroy path is refused before anything else.
    if (scripts != nullptr && component.GetType() == scripts->GetScriptComponentType() && scripts->IsScriptComponentBeingDestroyed(component))
    {
        ErrorString(kDestroyObjectMultipleTimesMessage);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    // A component with no game object needs no list removal: it gets the will-destroy callback and
    // is destroyed if still alive. The execution-restriction and state checks below do not apply
    // to it.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (IsDestroyTargetAlive(instanceID, &component))
            DestroySingleObject(&component);
        return;
    }
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", instanceID);
        return;
    }
    if (gameObject->IsDestroying())
    {
        ErrorString(kDestroyObjectMultipleTimesMessage);
        return;
    }
    if (gameObject->IsActivating())
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return;
    }
    if (!force)
    {
        core::string error;
        if (!CanRemoveComponent(component, &error))
        {
            // CanRemoveComponent returns false with an empty error when the component is not in
            // its game object's list, so that case returns silently.
            if (!error.empty())
                ErrorStringObject(error.c_str(), instanceID);
            return;
        }
    }
    const Type* transformType = GameObjectTransformType();
    // Unlike CanRemoveComponent, which tests the exact transform class, this refuses any transform
    // subclass.
    if (transformType != nullptr && component.IsDerivedFrom(transformType))
    {
        const char* className = component.GetType()->GetName();
        const core::string message = FormatString("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
            className, gameObject->GetName(), className);
        ErrorStringObject(message.c_str(), instanceID);
        return;
    }

    // Only components of an active game object get the deactivate callback before destruction.
    if (gameObject->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (!IsDestroyTargetAlive(instanceID, &component))
            return;
    }
    component.WillDestroyComponent();
    if (!IsDestroyTargetAlive(instanceID, &component))
        return;
    // The owner is read again after the callbacks instead of reusing `gameObject`. A missing owner
    // or index is logged but still ends in destruction below.
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner != nullptr ? owner->IndexOfComponent(&component) : -1;
    if (index == -1)
        ErrorString("Component Removing internal failure");
    else
        owner->RemoveComponentAtIndex(index);
    if (IsDestroyTargetAlive(instanceID, &component))
        DestroySingleObject(&component);
}

bool IsAssetBundleObject(const Object& object)
{
    // Looked up by name on each call; a registered name without a runtime type index counts as no
    // asset bundle class.
    const Type* assetBundleType = TypeRegistry::Get().FindTypeByName("AssetBundle");
    return assetBundleType != nullptr && assetBundleType->GetRuntimeTypeIndex() != Type::kUndefinedRuntimeTypeIndex && object.IsDerivedFrom(assetBundleType);
}
}

// Collection fills `result` completely or fails. On failure nothing has been created, because the
// partial lists are simply dropped.
Mirux::Component* AddComponent(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass, core::string* error)
{
    ComponentsToAdd result(kMemTempAlloc);
    ComponentsToAdd pending(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, result, pending, error) || result.empty())
        return nullptr;
    Mirux::Component* component = nullptr;
    // Every entry is produced in order whatever earlier entries returned. Only the last entry, the
    // requested class, decides the return value.
    for (size_t i = 0; i < result.size(); ++i)
        component = ProduceAndAddComponent(gameObject, result[i], error);
    return component;
}

Mirux::Component* AddComponentByClassName(GameObject& gameObject, const char* className, core::string* error)
{
    // Null is treated as the empty name.
    if (className == nullptr)
        className = "";
    // Example: "MiruxEngine.Foo" is looked up as "Foo".
    if (std::strncmp(className, "MiruxEngine.", 12) == 0)
        className += 12;
    const Type* type = TypeRegistry::Get().FindTypeByName(className);
    // Registry entries without a runtime type index are treated as unknown names.
    if (type != nullptr && type->GetRuntimeTypeIndex() == Type::kUndefinedRuntimeTypeIndex)
        type = nullptr;
    // Engine component classes take priority; a script with the same name is consulted only when
    // no engine component class matched.
    if (type != nullptr && type->IsDerivedFrom(TypeOf<Mirux::Component>()))
        return AddComponent(gameObject, type, nullptr, error);

    IComponentScriptRules* scripts = GetIComponentScriptRules();
    if (Object* script = scripts != nullptr ? scripts->FindScriptByName(className) : nullptr)
        return AddComponent(gameObject, scripts->GetScriptComponentType(), scripts->GetScriptClassOfScript(*script), error);

    // The message tells an existing non-component class apart from a name matching nothing.
    if (type != nullptr)
        SetComponentRuleError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
    else
        SetComponentRuleError(error, FormatString("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

// Same as CreateGameObjectWithActivation with activation on; the class name list must end with a
// null pointer.
GameObject* CreateGameObject(const char* name, const char* className, ...)
{
    va_list classNames;
    va_start(classNames, className);
    GameObject* gameObject = CreateGameObjectWithClassList(name, true, className, classNames);
    va_end(classNames);
    return gameObject;
}

GameObject* CreateGameObjectWithActivation(const char* name, bool activate, const char* className, ...)
{
    va_list classNames;
    va_start(classNames, className);
    GameObject* gameObject = CreateGameObjectWithClassList(name, activate, className, classNames);
    va_end(classNames);
    return gameObject;
}

// Skips conflict, duplicate, requirement and script checks and the add-component message. It also
// never re-checks whether callbacks destroyed the component.
Mirux::Component* AddComponentUnchecked(GameObject& gameObject, const Type* type)
{
    const Type* componentType = TypeOf<Mirux::Component>();
    if (type == nullptr || !type->IsDerivedFrom(componentType))
    {
        const core::string message = FormatString("Cannot add a component of class %s: it is not a component class.", type != nullptr ? type->GetName() : "null");
        ErrorStringObject(message.c_str(), gameObject.GetInstanceID());
        return nullptr;
    }
    Object* object = Object::Produce(componentType, type, 0, kMemBaseObject, kCreateLocked);
    if (object == nullptr)
    {
        const core::string message = FormatString("Cannot add a component of class %s: the class cannot be instantiated.", type->GetName());
        ErrorStringObject(message.c_str(), gameObject.GetInstanceID());
        return nullptr;
    }
    Mirux::Component* component = static_cast<Mirux::Component*>(object);
    if (!gameObject.AppendComponent(*component))
    {
        DestroySingleObject(component);
        return nullptr;
    }
    component->Reset();
    component->SmartReset();
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

bool CanRemoveComponent(const Mirux::Component& component, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // A component not listed on a game object is refused without setting `error`.
    if (gameObject == nullptr || gameObject->IndexOfComponent(&component) == -1)
        return false;
    const Type* transformType = GameObjectTransformType();
    // Only the exact transform class is refused here.
    if (transformType != nullptr && component.GetType() == transformType)
    {
        SetComponentRuleError(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
            gameObject->GetName()));
        return false;
    }

    const Type* removedType = component.GetType();
    const ScriptingClassPtr removedScriptClass = ScriptClassOfComponent(component);
    core::string dependents;
    int sameKindCount = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Mirux::Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        // Collects every component whose requirements include the removed class, joined by ", ".
        if (GetComponentRequirements(other->GetType()).Contains(removedType))
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += other->GetType()->GetName();
        }
        // Script components compare by script class, others by exact engine type. The component
        // itself is counted, so 2 or more means another of its kind remains.
        const bool sameKind = removedScriptClass != nullptr ? ScriptClassOfComponent(*other) == removedScriptClass : other->GetType() == removedType;
        if (sameKind)
            ++sameKindCount;
    }
    // Example: two components of class K and one dependent gives a count of 2, so removal is
    // allowed. With a single K it is refused.
    if (!dependents.empty() && sameKindCount < 2)
    {
        core::string removedName;
        if (removedScriptClass != nullptr)
        {
            // The bridge exists here, because a script class was only found through it.
            removedName = GetIComponentScriptRules()->GetScriptClassName(removedScriptClass);
            removedName += " (Script)";
        }
        else
        {
            removedName = removedType->GetName();
        }
        SetComponentRuleError(error, FormatString("Can't remove %s because %s depends on it", removedName.c_str(), dependents.c_str()));
        return false;
    }
    // On success any previous text in `error` is cleared.
    if (error != nullptr)
        error->clear();
    return true;
}

void DestroyObjectImmediate(Object* object, bool force)
{
    if (object == nullptr)
        return;
    // Game objects and components take their own checked paths. Asset bundles are refused; any
    // other object is destroyed directly.
    if (object->Is<GameObject>())
        DestroyGameObjectImmediate(*static_cast<GameObject*>(object));
    else if (object->Is<Mirux::Component>())
        DestroyComponentImmediate(*static_cast<Mirux::Component*>(object), force);
    else if (IsAssetBundleObject(*object))
        ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", object->GetInstanceID());
    else
        DestroySingleObject(object);
}

bool DestroyObjectDelayedCheck(const Object& object)
{
    // Returns true unless bit 64 of the hide flags is set, in which case it logs and returns
    // false.
    if ((object.GetHideFlags() & 64) == 0)
        return true;
    const core::string message = FormatString("Destroying object \"%s\" is not allowed at this time.", object.GetName());
    ErrorStringObject(message.c_str(), object.GetInstanceID());
    return false;
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    const int32_t rootID = root.GetInstanceID();
    // Deactivation callbacks run first and may destroy the root, which ends the work here.
    root.Deactivate(kWillDestroyGameObjectDeactivate);
    if (!IsDestroyTargetAlive(rootID, &root))
        return;

    size_t objectCount = 0;
    // Marking before detaching or deleting makes later destroy calls on any of these objects fail
    // the "being destroyed" checks.
    MarkGameObjectHierarchyForDestroy(root, objectCount);

    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    Mirux::Component* transform = GameObjectTransformOf(root);
    // Only a transform with a parent needs detaching.
    if (transform != nullptr && transforms->GetParent(*transform) != nullptr)
        transforms->DetachForDestroy(*transform);

    // Zero means the root itself could not be marked, so nothing is deleted.
    if (objectCount == 0)
        return;
    dynamic_array<Object*> order(kMemTempAlloc);
    CollectGameObjectDestroyOrder(root, order);
    // Persistent objects are made unpersistent before their batch is committed.
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    BatchDelete batch = CreateBatchDelete(objectCount);
    for (size_t i = 0; i < order.size(); ++i)
    {
        Object* object = order[i];
        if (object->IsPersistent() && persistentManager != nullptr)
            persistentManager->MakeObjectUnpersistent(object->GetInstanceID(), PersistentManager::kDestroyFromFile);
        // A full batch is committed and a new one of kBatchDeleteMaxObjects started, so writes
        // never pass the reserved count. The first batch is reserved for `objectCount`.
        if (batch.objectCount == batch.reservedObjectCount)
        {
            CommitBatchDelete(batch);
            batch = CreateBatchDelete(kBatchDeleteMaxObjects);
        }
        batch.objects[batch.objectCount++] = object;
    }
    CommitBatchDelete(batch);
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    // Identifiers, not nodes: handlers may change the lists.
    dynamic_array<int32_t> targets(kMemTempAlloc);
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
        targets.push_back(node->owner->GetInstanceID());
    for (GameObjectListNode* node = lists->untagged.First(); node != lists->untagged.End(); node = node->next)
        targets.push_back(node->owner->GetInstanceID());
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // Each identifier is resolved again, skipping targets destroyed, replaced by a non-game
        // object, or made inactive by earlier handlers.
        Object* object = Object::IDToPointer(targets[i]);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}

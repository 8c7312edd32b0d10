/*
 * Connects engine objects to their script-side wrappers and serves the script API's object
 * queries. A wrapper is bound to its native object in both directions under the object-creation
 * lock. ScriptingWrapperFor reuses a live wrapper or builds one from the nearest native type that
 * has a script class. Component searches turn a System.Type into a QueryMatcher, collect matches
 * on one object, up its parents or down its children, and then return one wrapper, a new array or
 * a filled List. The rest finds all objects of a type, adds components by type, creates scriptable
 * objects and performs script-side Destroy.
 */
#include "Runtime/Mono/Bridge/ScriptingObjectWrapper.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PlayMode.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Components/MonoScript.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// This hide-flag bit is tested by FindAllObjectsOfType. Objects carrying it are skipped in every
// mode except kFindAllLoadedObjects.
const uint32_t kHideFlagDontSaveInBuild = 4;

// Returns null until the core module's class table is built, and callers then find no match.
ScriptingClass* ScriptObjectClass()
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    return core != nullptr ? core->object : nullptr;
}

const Type* MonoBehaviourType()
{
    TypeRegistry* registry = TypeRegistry::GetPtr();
    return registry != nullptr ? registry->FindTypeByName("MonoBehaviour") : nullptr;
}

// True when the class has MonoBehaviour or ScriptableObject as a parent. AddComponentWithType adds
// such classes as the MonoBehaviour engine type together with the class.
bool IsScriptComponentClass(ScriptingClass* klass)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    if (core == nullptr)
        return false;
    return ScriptingClassHasParent(klass, core->monoBehaviour) || ScriptingClassHasParent(klass, core->scriptableObject);
}

// The class a component counts as for an interface search: a script
// component's script class, else the class of its engine type.
ScriptingClass* ComponentScriptClass(Mirux::Component& component)
{
    if (component.Is<MonoBehaviour>())
        return static_cast<MonoBehaviour&>(component).GetClass();
    if (MonoManager* manager = GetMonoManagerPtr())
        return manager->GetClassForNativeType(component.GetType());
    return nullptr;
}

enum QueryKind
{
    kQueryByEngineType,
    kQueryByInterface,
    kQueryByScriptClass,
};

// Only the field for the chosen kind is read: type for engine-type queries and klass for the other
// two kinds. An interface query also matches engine components whose mapped script class
// implements the interface. A script-class query looks only at script components.
struct QueryMatcher
{
    QueryKind kind;
    const Type* type;
    ScriptingClass* klass;

    bool Matches(Mirux::Component& component) const
    {
        switch (kind)
        {
            case kQueryByEngineType:
                return component.IsDerivedFrom(type);
            case kQueryByInterface:
            {
                ScriptingClass* own = ComponentScriptClass(component);
                return own != nullptr && ScriptingClassIsSubclassOf(own, klass);
            }
            default:
            {
                if (!component.Is<MonoBehaviour>())
                    return false;
                ScriptingClass* own = static_cast<MonoBehaviour&>(component).GetClass();
                return own != nullptr && ScriptingClassIsSubclassOf(own, klass);
            }
        }
    }
};

// With single set, the loop stops at the first match. Matches are appended, so a walk over several
// objects accumulates them in visit order. The reserve happens only on the first match, so a
// search that finds nothing allocates nothing.
void CollectMatches(GameObject& gameObject, const QueryMatcher& matcher, bool single, dynamic_array<Mirux::Component*>& matches)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !matcher.Matches(*component))
            continue;
        if (matches.empty())
            matches.reserve(10);
        matches.push_back(component);
        if (single)
            return;
    }
}

// A depth-first, pre-order search: an object's own components come before any child's. A child
// whose own active flag is off is skipped together with its whole subtree unless includeInactive
// is set. The starting object is searched regardless of its activity.
void SearchDownward(GameObject& gameObject, const QueryMatcher& matcher, bool single, bool includeInactive, dynamic_array<Mirux::Component*>& matches)
{
    CollectMatches(gameObject, matcher, single, matches);
    if (single && !matches.empty())
        return;
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        if (childObject == nullptr || (!includeInactive && !childObject->IsSelfActive()))
            continue;
        SearchDownward(*childObject, matcher, single, includeInactive, matches);
        if (single && !matches.empty())
            return;
    }
}

ScriptingClass* ComponentClassForArrays()
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    return core != nullptr ? core->component : nullptr;
}

// Disables only this object's own Behaviour components. The caller applies it to children
// separately.
void DisableBehavioursOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->Is<Behaviour>())
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}
}

ScriptingObject* ScriptingGetLiveWrapper(const Object& object)
{
    return ScriptingGCHandleGetObject(object.GetScriptingHandle());
}

// The first wrapper bound wins. Under the lock, an already live wrapper is returned and the new
// one stays unbound, so racing creators end up with one wrapper per object. A null input returns
// the wrapper as given, unbound.
ScriptingObject* ScriptingBindWrapper(ScriptingObject* wrapper, Object* object)
{
    if (wrapper == nullptr || object == nullptr)
        return wrapper;
    LockObjectCreation();
    if (ScriptingObject* existing = ScriptingGetLiveWrapper(*object))
    {
        UnlockObjectCreation();
        return existing;
    }
    ScriptingWrapperSetCachedPtr(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    UnlockObjectCreation();
    return wrapper;
}

ScriptingObject* ScriptingCreateWrapperForObject(ScriptingClass* klass, Object* object)
{
    ScriptingObject* wrapper = ScriptingObjectNew(klass);
    return ScriptingBindWrapper(wrapper, object);
}

ScriptingObject* ScriptingCreateWrapperAndConstruct(ScriptingClass* klass, Object* object, ScriptingObject** exception)
{
    ScriptingObject* wrapper = ScriptingCreateWrapperForObject(klass, object);
    // Only a parameterless constructor declared by the class itself runs, and it runs after
    // binding, so the native object is already attached when it runs. An exception is only
    // reported through the out-parameter, and the wrapper is still returned.
    ScriptingMethod* constructor = ScriptingFindMethodWithFlags(klass, ".ctor", 0, kScriptingMethodThisClassOnly);
    ScriptingObject* local = nullptr;
    ScriptingObject** out = exception != nullptr ? exception : &local;
    *out = nullptr;
    if (constructor != nullptr)
        mono_runtime_invoke(constructor, wrapper, nullptr, out);
    return wrapper;
}

ScriptingObject* ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObject* live = ScriptingGetLiveWrapper(*object))
        return live;
    // An object that owns its script instance never gets a generated wrapper, so without a live
    // wrapper the result is null.
    if (object->HasOwnScriptInstance())
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptingClass* klass = nullptr;
    // Climbs the native type chain until a type with a registered script class is found, stopping
    // before Object itself. A type with no mapping of its own therefore gets its nearest mapped
    // base's class.
    for (const Type* type = object->GetType(); type != nullptr && klass == nullptr; type = type->GetBaseClass())
    {
        if (type == TypeOf<Object>())
            break;
        klass = manager->GetClassForNativeType(type);
    }
    return klass != nullptr ? ScriptingCreateWrapperForObject(klass, object) : nullptr;
}

ScriptingObject* ScriptingWrapperForInstanceID(int32_t instanceID)
{
    // Identifier 0 is treated as no object, without a lookup.
    if (instanceID == 0)
        return nullptr;
    return ScriptingWrapperFor(DereferenceInstanceID(instanceID));
}

int32_t ScriptingWrapperGetInstanceID(ScriptingObject* wrapper)
{
    Object* native = static_cast<Object*>(ScriptingWrapperGetCachedPtr(wrapper));
    return native != nullptr ? native->GetInstanceID() : 0;
}

GameObject* InstanceIDToGameObject(int32_t instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
}

// Walks the script class up through its parents and maps each name to a registered engine type.
// MiruxEngine's ScriptableObject maps to MonoBehaviour. A candidate is accepted only when both
// sides agree on whether it is a script component, so a same-named type on the other side of that
// line is passed over. Leaving the script Object hierarchy, or having no core classes, ends the
// walk with null.
const Type* ScriptingClassToNativeType(ScriptingClass* klass)
{
    ScriptingClass* scriptObject = ScriptObjectClass();
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    const Type* monoBehaviour = MonoBehaviourType();
    TypeRegistry* registry = TypeRegistry::GetPtr();
    if (registry == nullptr)
        return nullptr;
    for (ScriptingClass* current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        if (scriptObject == nullptr || !ScriptingClassIsSubclassOf(current, scriptObject))
            return nullptr;
        const char* name = ScriptingClassGetName(current);
        if (strcmp(name, "ScriptableObject") == 0 && strcmp(ScriptingClassGetNamespace(current), "MiruxEngine") == 0)
            name = "MonoBehaviour";
        const Type* type = registry->FindTypeByName(name);
        if (type == nullptr)
            continue;
        const bool typeIsScriptComponent = monoBehaviour != nullptr && type->IsDerivedFrom(monoBehaviour);
        const bool classIsScriptComponent = core != nullptr
            && (ScriptingClassIsSubclassOf(current, core->monoBehaviour) || ScriptingClassIsSubclassOf(current, core->scriptableObject));
        if (typeIsScriptComponent == classIsScriptComponent)
            return type;
    }
    return nullptr;
}

ScriptingArray* FindAllObjectsOfType(ScriptingObject* systemType, int mode)
{
    ScriptingClass* klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const Type* type = ScriptingClassToNativeType(klass);
    if (type == nullptr)
    {
        ErrorString(FormatString("FindAllObjectsOfType: The type has to be derived from MiruxEngine.Object. Type is %s.", ScriptingClassGetName(klass)).c_str());
        return nullptr;
    }

    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(type, objects, true);
    dynamic_array<ScriptingObject*> kept(kMemTempAlloc);
    const Type* monoBehaviour = MonoBehaviourType();
    for (Object* object : objects)
    {
        // Modes other than kFindAllLoadedObjects drop flagged objects, inactive game objects, and
        // components whose game object is missing or inactive. kFindSceneObjects also drops
        // persistent objects. MonoBehaviour-derived components with no game object pass, as
        // scriptable objects.
        if (mode != kFindAllLoadedObjects)
        {
            if ((object->GetHideFlags() & kHideFlagDontSaveInBuild) != 0)
                continue;
            if (mode == kFindSceneObjects && object->IsPersistent())
                continue;
            if (object->Is<GameObject>() && !static_cast<GameObject*>(object)->IsActive())
                continue;
            if (object->Is<Mirux::Component>())
            {
                GameObject* owner = static_cast<Mirux::Component*>(object)->GetGameObjectPtr();
                // Scriptable objects have no game object; they arrive with MonoBehaviour.
                const bool ownerless = monoBehaviour != nullptr && object->IsDerivedFrom(monoBehaviour) && owner == nullptr;
                if (!ownerless && (owner == nullptr || !owner->IsActive()))
                    continue;
            }
        }
        ScriptingObject* wrapper = ScriptingWrapperFor(object);
        // The native type can be broader than the requested class, for example MonoBehaviour for
        // any script. Each wrapper's class is therefore rechecked against the requested class, and
        // objects without a wrapper are dropped.
        if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            continue;
        kept.push_back(wrapper);
    }
    // The array is created only after filtering, so its length equals the number kept.
    ScriptingArray* result = ScriptingArrayNew(klass, sizeof(void*), uint32_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        ScriptingArraySetObjectElement(result, uint32_t(i), kept[i]);
    return result;
}

const ScriptingListLayout& GetScriptingListLayout()
{
    // The offsets of the generic List definition are cached on the first successful lookup. Until
    // all three fields are found, each call retries and items stays negative, which callers treat
    // as no list support.
    static ScriptingListLayout layout = { -1, -1, -1 };
    if (layout.items < 0)
    {
        ScriptingClass* objectList = nullptr;
        if (ScriptingClass* definition = ScriptingClassFromName(ScriptingGetCorlibImage(), "System.Collections.Generic", "List`1"))
            objectList = definition;
        ScriptingField* items = ScriptingClassGetFieldFromName(objectList, "_items");
        ScriptingField* size = ScriptingClassGetFieldFromName(objectList, "_size");
        ScriptingField* version = ScriptingClassGetFieldFromName(objectList, "_version");
        if (items != nullptr && size != nullptr && version != nullptr)
            layout = { ScriptingFieldGetOffset(items), ScriptingFieldGetOffset(size), ScriptingFieldGetOffset(version) };
    }
    return layout;
}

ScriptingObject* ScriptingComponentQuery(const ScriptingComponentQueryRecord& query)
{
    ScriptingClass* klass = ScriptingClassFromSystemType(query.systemType);
    if (klass == nullptr)
    {
        // A null type raises ArgumentException in script code, while a null game object only
        // returns null.
        ScriptingRaiseArgumentException("Type cannot be null.");
        return nullptr;
    }
    if (query.gameObject == nullptr)
        return nullptr;

    // A class mapped to an engine type is matched by native type, an interface by each component's
    // script class, and anything else as a script class.
    QueryMatcher matcher = { kQueryByScriptClass, nullptr, klass };
    MonoManager* manager = GetMonoManagerPtr();
    if (const Type* type = manager != nullptr ? manager->FindNativeTypeForClass(klass) : nullptr)
    {
        matcher.kind = kQueryByEngineType;
        matcher.type = type;
    }
    else if (ScriptingClassIsInterface(klass))
    {
        matcher.kind = kQueryByInterface;
    }

    dynamic_array<Mirux::Component*> matches(kMemTempAlloc);
    if (!query.recursive)
    {
        CollectMatches(*query.gameObject, matcher, query.single, matches);
    }
    else if (query.reverse == 1)
    {
        // Walks from the object up through its parents' transforms. Inactive objects contribute no
        // matches, but the walk continues through them to their parents.
        for (GameObject* current = query.gameObject; current != nullptr;)
        {
            if (query.includeInactive || current->IsActive())
                CollectMatches(*current, matcher, query.single, matches);
            if (query.single && !matches.empty())
                break;
            Transform* transform = current->QueryComponent<Transform>();
            Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
    }
    else
    {
        SearchDownward(*query.gameObject, matcher, query.single, query.includeInactive, matches);
    }

    if (query.single)
        return matches.empty() ? nullptr : ScriptingWrapperFor(matches[0]);

    const uint32_t count = uint32_t(matches.size());
    if (query.resultList == nullptr)
    {
        // Untyped results use a Component array, so a match of any kind fits.
        ScriptingClass* elementClass = query.typedResult ? klass : ComponentClassForArrays();
        ScriptingArray* array = ScriptingArrayNew(elementClass, sizeof(void*), count);
        for (uint32_t i = 0; i < count; ++i)
            ScriptingArraySetObjectElement(array, i, ScriptingWrapperFor(matches[i]));
        return reinterpret_cast<ScriptingObject*>(array);
    }

    // When a list is supplied, its fields are written directly. The backing array is reused if it
    // is long enough; otherwise it is replaced by one of the old element class, or of the
    // requested class if there was none. Then _size is set to the count and _version is
    // incremented, as List<T> itself does on change.
    const ScriptingListLayout& layout = GetScriptingListLayout();
    if (layout.items < 0)
        return nullptr;
    char* list = reinterpret_cast<char*>(query.resultList);
    ScriptingArray*& items = *reinterpret_cast<ScriptingArray**>(list + layout.items);
    if (items == nullptr || ScriptingArrayLength(items) < count)
    {
        ScriptingClass* elementClass = items != nullptr ? mono_class_get_element_class(ScriptingObjectGetClass(reinterpret_cast<ScriptingObject*>(items))) : klass;
        items = ScriptingArrayNew(elementClass, sizeof(void*), count);
    }
    for (uint32_t i = 0; i < count; ++i)
        ScriptingArraySetObjectElement(items, i, ScriptingWrapperFor(matches[i]));
    *reinterpret_cast<int32_t*>(list + layout.size) = int32_t(count);
    ++*reinterpret_cast<int32_t*>(list + layout.version);
    // A list query returns null, because the result is in the list.
    return nullptr;
}

ScriptingObject* ScriptingGetComponentFast(GameObject& gameObject, ScriptingObject* systemType)
{
    ScriptingClass* klass = ScriptingClassFromSystemType(systemType);
    MonoManager* manager = GetMonoManagerPtr();
    // A class mapped to an engine type takes a direct lookup of a component of that type and
    // reuses its live wrapper. Any other class falls back to ScriptingComponentQuery with a record
    // built here.
    if (const Type* type = klass != nullptr && manager != nullptr ? manager->FindNativeTypeForClass(klass) : nullptr)
    {
        Mirux::Component* component = gameObject.QueryComponentByType(type);
        if (component == nullptr)
            return nullptr;
        if (ScriptingObject* live = ScriptingGetLiveWrapper(*component))
            return live;
        return ScriptingWrapperFor(component);
    }
    ScriptingComponentQueryRecord query = { &gameObject, systemType, nullptr, false, true, true, 0, true, false, false };
    return ScriptingComponentQuery(query);
}

ScriptingObject* GetComponentByName(GameObject& gameObject, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Resolution order: first an engine component type of that name, then a script found by that
    // name among the manager's scripts. Last comes a script component on this object whose full
    // class name equals the name; in that scan the last match wins.
    const Type* type = TypeRegistry::Get().FindTypeByName(name);
    if (type != nullptr && type->IsDerivedFrom(TypeOf<Mirux::Component>()))
        return ScriptingWrapperFor(gameObject.QueryComponentByType(type));

    ScriptingClass* klass = nullptr;
    if (MonoManager* manager = GetMonoManagerPtr())
    {
        if (MonoScript* script = FindMonoScriptByName(manager->GetScripts(), name))
            klass = script->GetClass();
    }
    if (klass == nullptr && name[0] != '\0')
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Mirux::Component* component = gameObject.GetComponentAtIndex(i);
            if (component == nullptr || !component->Is<MonoBehaviour>())
                continue;
            ScriptingClass* own = static_cast<MonoBehaviour*>(component)->GetClass();
            if (own != nullptr && ScriptingClassFullName(own) == core::string(name))
                klass = own;
        }
    }
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Mirux::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        // Returns the first live script instance whose class derives from the resolved class, so a
        // subclass component can answer a base class's name.
        if (behaviour.IsInstanceAlive() && ScriptingClassIsSubclassOf(behaviour.GetClass(), klass))
            return behaviour.GetInstance();
    }
    return nullptr;
}

ScriptingObject* AddComponentWithType(GameObject& gameObject, ScriptingObject* systemType)
{
    ScriptingClass* klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        LogEntry("AddComponent asking for invalid type", 0, __FILE__, __LINE__, kLogModeWarningWithLocation, gameObject.GetInstanceID());
        return nullptr;
    }
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    // The bare MonoBehaviour class is rejected with an error. Only classes derived from it can be
    // added.
    if (core != nullptr && klass == core->monoBehaviour)
    {
        ErrorStringObject("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.", gameObject.GetInstanceID());
        return nullptr;
    }
    const int32_t gameObjectID = gameObject.GetInstanceID();
    core::string error(kMemTempAlloc);
    Mirux::Component* added = nullptr;
    if (IsScriptComponentClass(klass))
    {
        const Type* monoBehaviour = MonoBehaviourType();
        if (monoBehaviour == nullptr)
        {
            ErrorStringObject(FormatString("AddComponent: script components are not available for \"%s\".", ScriptingClassGetName(klass)).c_str(), gameObjectID);
            return nullptr;
        }
        added = AddComponent(gameObject, monoBehaviour, klass, &error);
    }
    else
    {
        // The engine type is looked up by the class's simple name, without its namespace.
        const Type* type = TypeRegistry::Get().FindTypeByName(ScriptingClassGetName(klass));
        if (type == nullptr)
        {
            LogEntry(FormatString("AddComponent asking for \"%s\" which is not a Mirux engine type.", ScriptingClassGetName(klass)).c_str(),
                0, __FILE__, __LINE__, kLogModeWarningWithLocation, gameObjectID);
            return nullptr;
        }
        added = AddComponent(gameObject, type, nullptr, &error);
    }
    if (added != nullptr)
        return ScriptingWrapperFor(added);
    if (!error.empty())
    {
        // The game object's identifier is checked again, so the entry is tied to it only if it
        // still resolves. Otherwise the target is 0.
        const int32_t target = Object::IDToPointer(gameObjectID) != nullptr ? gameObjectID : 0;
        LogEntry(error.c_str(), 0, __FILE__, __LINE__, kLogModeLog, target);
    }
    return nullptr;
}

GameObject* CreateGameObjectForScript(const char* name)
{
    // A null name becomes "New Game Object", and the object is created with a Transform.
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform", nullptr);
}

namespace
{
// A scriptable object's native side: a MonoBehaviour without a game object.
MonoBehaviour* CreateScriptableObjectFor(ScriptingClass* klass, ScriptingObject* instance, bool awake)
{
    // With awake set, Reset and SmartReset run before AwakeFromLoad in the create-from-code mode.
    // Without it, the object is returned unawakened.
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>(kMemBaseObject);
    behaviour->CreateScriptInstance(klass, instance);
    if (awake)
    {
        behaviour->Reset();
        behaviour->SmartReset();
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    return behaviour;
}
}

ScriptingObject* ScriptableObject::CreateInstanceFromType(ScriptingObject* systemType, bool awake)
{
    ScriptingClass* klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
        return nullptr;
    // A null type yields null. Otherwise the new behaviour's script instance is returned.
    return CreateScriptableObjectFor(klass, nullptr, awake)->GetInstance();
}

void ScriptableObject::InternalCreate(ScriptingObject* scriptObject)
{
    // A script object already bound to a native object is left alone. One made with new gets a
    // warning and then its own awakened native side, bound to that same script object.
    if (scriptObject == nullptr || ScriptingWrapperGetCachedPtr(scriptObject) != nullptr)
        return;
    ScriptingClass* klass = ScriptingObjectGetClass(scriptObject);
    const char* namespaceName = ScriptingClassGetNamespace(klass);
    const char* className = ScriptingClassGetName(klass);
    LogEntry(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
        namespaceName, namespaceName[0] != '\0' ? "." : "", className, className).c_str(), 0, __FILE__, __LINE__, kLogModeWarningWithLocation, 0);
    CreateScriptableObjectFor(klass, scriptObject, true);
}

void ScriptingDestroyObject(int32_t instanceID, float delaySeconds)
{
    // Script-side Destroy works only in play mode. Elsewhere it logs an error and does nothing.
    if (!IsPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr)
        return;
    // With a delay of zero or less, behaviours are disabled at once. That means a Behaviour
    // itself, or a game object's own behaviours and those of its direct children. Deeper
    // descendants are not touched here.
    if (delaySeconds <= 0.0f)
    {
        if (object->Is<Behaviour>())
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        }
        else if (object->Is<GameObject>())
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            DisableBehavioursOf(gameObject);
            if (Transform* transform = gameObject.QueryComponent<Transform>())
            {
                for (size_t i = 0; i < transform->GetChildCount(); ++i)
                {
                    if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
                        DisableBehavioursOf(*child);
                }
            }
        }
    }
    // The object is queued only when DestroyObjectDelayedCheck passes, and nothing is queued
    // without a delayed-call manager.
    if (!DestroyObjectDelayedCheck(*object))
        return;
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->DestroyDelayed(instanceID, delaySeconds);
}

// The second parameter is ignored: destruction happens at once, once the check passes.
void ScriptingDestroyObjectImmediate(Object* object, bool)
{
    if (object != nullptr && DestroyObjectDelayedCheck(*object))
        DestroyObjectImmediate(object, false);
}

/*
 * Answers engine and script queries over game objects: tag and main-camera searches walk the
 * active tagged list, component searches climb Transform parents or descend through a hierarchy,
 * and tag names, hierarchy paths and object texts are built for scripts and log messages. The
 * downward searches share QueryWalkHierarchy, which keeps its own stack, and
 * QueryAppendOwnComponents, which filters one game object's components through QueryIsOfType.
 * Script-aware answers consult the IComponentScriptRules bridge only while one is installed and
 * fall back to engine types when it is null. Both tag-name entry points share QueryLookUpTag:
 * TagFromScriptName returns its result, and TagFromNameForObject logs its message.
 */
#include "GameObjectQueries.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/TagManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Relies on a class and all its descendants having consecutive runtime type indices, with the
// class's own index first and the descendant count including the class itself. Slots whose
// component is null never match.
bool QueryIsOfType(const ComponentPair& pair, const Type* type)
{
    // The unsigned subtraction checks both ends with one comparison: for a base at index 10 with
    // count 4, index 12 gives 2 < 4 and matches, while index 9 wraps to 4294967295 and fails.
    return pair.component != nullptr && uint32_t(pair.typeIndex) - type->GetRuntimeTypeIndex() < type->GetDescendantCount();
}

// Appends in the order the component container holds them and never clears result, so earlier
// entries stay in front.
void QueryAppendOwnComponents(const GameObject& gameObject, const Type* type, dynamic_array<Mirux::Component*>& result)
{
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (QueryIsOfType(pair, type))
            result.push_back(pair.component);
    }
}

// Pre-order over the game object and its descendants, children in order.
template<class Visit>
void QueryWalkHierarchy(const GameObject& gameObject, Visit visit)
{
    // A game object without a transform has no reachable children, so only the object itself is
    // visited.
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
    {
        visit(gameObject);
        return;
    }
    // An explicit stack replaces recursion, so the depth of the hierarchy is bounded by memory
    // rather than by the thread's stack.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(transform);
    while (!pending.empty())
    {
        Transform* node = pending.back();
        pending.pop_back();
        // A transform without a game object is not visited, but its children are still pushed and
        // visited.
        if (GameObject* owner = node->GetGameObjectPtr())
            visit(*owner);
        // Children are pushed last to first so that child 0 is popped next; with children X and Y
        // the order is the node, then X and its whole subtree, then Y.
        for (size_t i = node->GetChildCount(); i-- > 0;)
            pending.push_back(node->GetChild(i));
    }
}

ScriptTagLookup QueryLookUpTag(const char* name)
{
    // Null and empty names are one error and yield tag -1 before the tag manager is asked.
    if (name == nullptr || name[0] == '\0')
        return ScriptTagLookup{ -1, kScriptTagNullOrEmpty, core::string("Tag: tag name is null or empty.") };
    const TagManager* tags = GetTagManager();
    // A missing tag manager is treated like an unknown name and leads to kScriptTagNotDefined.
    const int32_t tag = tags != nullptr ? tags->StringToTag(core::string(name)) : -1;
    if (tag == -1)
        return ScriptTagLookup{ -1, kScriptTagNotDefined, FormatString("Tag: %s is not defined.", name) };
    return ScriptTagLookup{ tag, kScriptTagFound, core::string() };
}
}

GameObject* FindGameObjectWithTag(uint32_t tag)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    // Returns the first match in the list's own order; when several objects share the tag, which
    // one is returned depends on that order.
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        if (node->owner->GetTag() == tag)
            return node->owner;
    }
    return nullptr;
}

// Appends without clearing result, so entries already in it stay first.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& result)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        if (node->owner->GetTag() == tag)
            result.push_back(node->owner);
    }
}

Mirux::Component* FindMainCamera()
{
    // Cameras live in a module above this room; they are known by name.
    const Type* cameraType = TypeRegistry::Get().FindTypeByName("Camera");
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (cameraType == nullptr || lists == nullptr)
        return nullptr;
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        GameObject* gameObject = node->owner;
        // A tagged object must also be active, and only the single component QueryComponentByType
        // returns is checked; if that camera is disabled, the search moves on to the next object.
        if (gameObject->GetTag() != kMainCameraTag || !gameObject->IsActive())
            continue;
        Mirux::Component* camera = gameObject->QueryComponentByType(cameraType);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

Mirux::Component* FindComponentInParents(const GameObject& gameObject, const Type* type)
{
    if (type == nullptr)
        return nullptr;
    // Starts at the object's own transform, so its own components beat its parents'; with no
    // transform the loop never runs and the result is null.
    for (Transform* node = gameObject.QueryComponent<Transform>(); node != nullptr; node = node->GetParent())
    {
        GameObject* owner = node->GetGameObjectPtr();
        // A transform without a game object is skipped, but the climb continues to its parent.
        if (owner == nullptr)
            continue;
        if (Mirux::Component* found = owner->QueryComponentByType(type))
            return found;
    }
    return nullptr;
}

void FindComponentsInHierarchy(const GameObject& gameObject, const Type* type, dynamic_array<Mirux::Component*>& result)
{
    if (type == nullptr)
        return;
    // Every visited object contributes, whether active or not.
    QueryWalkHierarchy(gameObject, [&](const GameObject& visited) { QueryAppendOwnComponents(visited, type, result); });
}

void FindComponentsInChildren(const GameObject& gameObject, bool includeInactive, const Type* type, dynamic_array<Mirux::Component*>& result)
{
    if (type == nullptr)
        return;
    QueryWalkHierarchy(gameObject, [&](const GameObject& visited)
    {
        // The active test filters only this object's own components; the walk still enters an
        // inactive object's children, and each of them is tested on its own.
        if (includeInactive || visited.IsActive())
            QueryAppendOwnComponents(visited, type, result);
    });
}

Mirux::Component* FindComponentOfScriptClass(const GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass)
{
    if (type == nullptr)
        return nullptr;
    const IComponentScriptRules* rules = GetIComponentScriptRules();
    // Without a bridge, or for any class other than the script component class, scriptClass is
    // ignored and the first component of the class is returned.
    if (rules == nullptr || type != rules->GetScriptComponentType())
        return gameObject.QueryComponentByType(type);
    // For the script component class, a null script class matches nothing rather than any script
    // component.
    if (scriptClass == nullptr)
        return nullptr;
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
    {
        if (!QueryIsOfType(pair, type))
            continue;
        // Components whose script class is null are passed over; the first, in container order,
        // whose class equals scriptClass or derives from it is returned.
        ScriptingClassPtr klass = rules->GetComponentScriptClass(*pair.component);
        if (klass != nullptr && rules->IsScriptClassDerivedFrom(klass, scriptClass))
            return pair.component;
    }
    return nullptr;
}

ScriptTagLookup TagFromScriptName(const char* name)
{
    // Nothing is logged here; the caller raises lookup.message itself.
    return QueryLookUpTag(name);
}

int32_t TagFromNameForObject(const char* name, const Object* context)
{
    const ScriptTagLookup lookup = QueryLookUpTag(name);
    // Both error kinds are logged the same way; a null context logs with instance ID 0.
    if (lookup.error != kScriptTagFound)
        ErrorStringObject(lookup.message.c_str(), context != nullptr ? context->GetInstanceID() : 0);
    return lookup.tag;
}

Transform* GetTransformOf(const Object* object)
{
    if (object == nullptr)
        return nullptr;
    // The GameObject check comes before the Component check; a game object yields its own
    // transform, which can be null.
    if (object->Is<GameObject>())
        return static_cast<const GameObject*>(object)->QueryComponent<Transform>();
    if (object->Is<Mirux::Component>())
    {
        const GameObject* owner = static_cast<const Mirux::Component*>(object)->GetGameObjectPtr();
        // A component that has no game object has no transform.
        return owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    }
    return nullptr;
}

core::string GetHierarchyPath(const Object* object)
{
    core::string path;
    // Climbs from the object's transform to the root and prepends each name, so C under B under A
    // gives "C", then "B/C", then "A/B/C"; no transform gives an empty path.
    for (const Transform* node = GetTransformOf(object); node != nullptr; node = node->GetParent())
    {
        // While the path is still empty an empty name adds nothing, so an unnamed leaf under A
        // gives just "A".
        if (path.empty())
            path = node->GetName();
        else
            path = core::string(node->GetName()) + "/" + path;
    }
    return path;
}

core::string FormatSceneHierarchyPath(const Object* object)
{
    const core::string path = GetHierarchyPath(object);
    // An empty path stays empty so callers can leave the phrase out.
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}

core::string ObjectToString(const Object* object)
{
    if (object == nullptr)
        return core::string("null");
    const IComponentScriptRules* rules = GetIComponentScriptRules();
    // A component's script class is asked for only while a bridge is installed.
    if (rules != nullptr && object->Is<Mirux::Component>())
    {
        if (ScriptingClassPtr klass = rules->GetComponentScriptClass(*static_cast<const Mirux::Component*>(object)))
        {
            const char* nameSpace = rules->GetScriptClassNamespace(klass);
            const char* className = rules->GetScriptClassName(klass);
            // A null or empty namespace drops the dot, so a class Spinner with no namespace gives
            // "Box (Spinner)"; a null class name prints as empty.
            if (nameSpace != nullptr && nameSpace[0] != '\0')
                return FormatString("%s (%s.%s)", object->GetName(), nameSpace, className != nullptr ? className : "");
            return FormatString("%s (%s)", object->GetName(), className != nullptr ? className : "");
        }
    }
    // Game objects, other objects, non-script components and script components without a script
    // class all get the engine namespace and type name, e.g. "Box (MiruxEngine.Rigidbody)"; the
    // object's name is an argument, so '%' in it prints as written.
    return FormatString("%s (MiruxEngine.%s)", object->GetName(), object->GetType()->GetName());
}

int32_t PropertyNameToID(const char* name)
{
    // Null returns -1 without calling PropertyNameToId.
    return name != nullptr ? PropertyNameToId(name) : -1;
}

/*
 * Turns compiled-in lists of class-name pairs into sorted tables of Type pointers and answers
 * requirement, conflict and allowed-multiple queries from them. The tables are built on first use.
 * Each name is resolved to a registered type, and each owner is widened by the type registry to
 * its derived types. The entries are then sorted by owner and by the other class's runtime type
 * index, and duplicates are removed. A parallel array of the other classes lets a query return a
 * pointer range, found by binary search on the owner. Rebuilding frees the old tables, so a range
 * handed out earlier stays valid only until the next rebuild or cleanup.
 */
#include "Runtime/BaseClasses/ComponentRequirements.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// One rule as written in the name lists: owner is the class the rule is about, and other is the
// class it requires or conflicts with.
struct ComponentRuleNamePair
{
    const char* owner;
    const char* other;
};

// Only pairs whose classes this engine can hold are listed; the rest of the
// rules name classes it never registers.
const ComponentRuleNamePair kComponentRequirementPairs[] = {
    {"Camera", "Transform"},
    {"MeshFilter", "Transform"},
    {"SkinnedMeshRenderer", "Transform"},
    {"Renderer", "Transform"},
    {"LineRenderer", "Transform"},
    {"MeshRenderer", "Transform"},
    {"GUIElement", "Transform"},
    {"GUITexture", "Transform"},
    {"Light", "Transform"},
    {"SpriteRenderer", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Rigidbody", "Transform"},
    {"Collider", "Transform"},
    {"BoxCollider", "Transform"},
    {"SphereCollider", "Transform"},
    {"MeshCollider", "Transform"},
    {"CapsuleCollider", "Transform"},
    {"CharacterController", "Transform"},
    {"TextMesh", "Transform"},
    {"TerrainCollider", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioSource", "Transform"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Joint", "Rigidbody"},
    {"TextMesh", "MeshRenderer"},
    {"Canvas", "RectTransform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
};

// Each conflict is listed in both directions, because a query only looks up rules whose owner is
// the class asked about.
const ComponentRuleNamePair kComponentConflictPairs[] = {
    {"MeshFilter", "TextMesh"},
    {"TextMesh", "MeshFilter"},
    {"MeshFilter", "SpriteRenderer"},
    {"MeshRenderer", "SpriteRenderer"},
    {"SpriteRenderer", "MeshFilter"},
    {"SpriteRenderer", "MeshRenderer"},
};

// These are matched as exact classes, so a class derived from one of these is not allowed more
// than once through this list.
const char* const kComponentsAllowedMultipleTimesNames[] = {
    "FixedJoint", "SpringJoint", "AudioSource", "MonoBehaviour",
    "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
};

struct ComponentRuleEntry
{
    const Type* owner;
    const Type* other;
};

struct ComponentCompatibilityTables
{
    ComponentCompatibilityTables()
        : requirements(kMemBaseObject), conflicts(kMemBaseObject), allowedMultipleTimes(kMemBaseObject),
        requirementTypes(kMemBaseObject), conflictTypes(kMemBaseObject)
    {
    }

    dynamic_array<ComponentRuleEntry> requirements;
    dynamic_array<ComponentRuleEntry> conflicts;
    // Sorted by address.
    dynamic_array<const Type*> allowedMultipleTimes;
    // The `other` columns, so a lookup hands out a plain range.
    dynamic_array<const Type*> requirementTypes;
    dynamic_array<const Type*> conflictTypes;
};

// Null until the first query or rebuild, and null again after cleanup.
ComponentCompatibilityTables* s_ComponentCompatibilityTables = nullptr;

const Type* FindComponentRuleClass(const char* name)
{
    GameObjectTransformInterface* transforms = GetGameObjectTransformInterface();
    // Transform and RectTransform come from the installed transform interface; when no interface
    // is installed, these names fall back to a registry look-up by name.
    if (transforms != nullptr && std::strcmp(name, "Transform") == 0)
        return transforms->GetTransformType();
    if (transforms != nullptr && std::strcmp(name, "RectTransform") == 0)
        return transforms->GetRectTransformType();
    TypeRegistry* registry = TypeRegistry::GetPtr();
    const Type* type = registry != nullptr ? registry->FindTypeByName(name) : nullptr;
    // A name with no registered type, or with no runtime type index, yields null, and the pairs
    // that use it are skipped.
    if (type == nullptr || type->GetRuntimeTypeIndex() == Type::kUndefinedRuntimeTypeIndex)
        return nullptr;
    return type;
}

bool ComponentRuleEntryLess(const ComponentRuleEntry& a, const ComponentRuleEntry& b)
{
    // Owners are ordered by address first, which is the order lower_bound searches in
    // FindComponentRuleRange. Within an owner, the other classes are ordered by runtime type
    // index, so each owner's classes come out in registry order.
    if (a.owner != b.owner)
        return a.owner < b.owner;
    return a.other->GetRuntimeTypeIndex() < b.other->GetRuntimeTypeIndex();
}

bool ComponentRuleEntrySame(const ComponentRuleEntry& a, const ComponentRuleEntry& b)
{
    return a.owner == b.owner && a.other == b.other;
}

// Every class derived from the pair's owner gets the other class.
void AddComponentRulePairs(const ComponentRuleNamePair* pairs, size_t count, dynamic_array<ComponentRuleEntry>& entries, dynamic_array<const Type*>& types)
{
    TypeRegistry& registry = TypeRegistry::Get();
    dynamic_array<const Type*> derived(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const Type* owner = FindComponentRuleClass(pairs[i].owner);
        const Type* other = FindComponentRuleClass(pairs[i].other);
        if (owner == nullptr || other == nullptr)
            continue;
        // The derived list is reused for every pair, so it is emptied before each registry query.
        derived.clear();
        registry.FindAllDerivedTypes(owner, derived, 0);
        for (size_t j = 0; j < derived.size(); ++j)
            entries.push_back(ComponentRuleEntry{derived[j], other});
    }
    // Sorting puts identical pairs next to each other so that unique can drop them. For example,
    // Collider widens to BoxCollider among others, and BoxCollider is also listed with Transform,
    // so (BoxCollider, Transform) appears twice and one copy is dropped.
    std::sort(entries.begin(), entries.end(), ComponentRuleEntryLess);
    entries.resize_uninitialized(size_t(std::unique(entries.begin(), entries.end(), ComponentRuleEntrySame) - entries.begin()));
    // types[i] is entries[i].other, so an index range in entries is the same index range in types.
    types.resize_uninitialized(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        types[i] = entries[i].other;
}

void CleanupComponentCompatibilityTables(void*)
{
    MIRUX_DELETE(s_ComponentCompatibilityTables, kMemBaseObject);
    s_ComponentCompatibilityTables = nullptr;
}

// Only a cleanup hook is registered; the tables are built lazily, not at initialisation.
RegisterRuntimeInitializeAndCleanup s_ComponentCompatibilityTablesCleanup(nullptr, CleanupComponentCompatibilityTables);

void BuildComponentCompatibilityTables()
{
    // Any earlier tables are freed first, so a rebuild leaves exactly one set.
    CleanupComponentCompatibilityTables(nullptr);
    ComponentCompatibilityTables* tables = MIRUX_NEW(ComponentCompatibilityTables, kMemBaseObject)();
    AddComponentRulePairs(kComponentRequirementPairs, sizeof(kComponentRequirementPairs) / sizeof(kComponentRequirementPairs[0]),
        tables->requirements, tables->requirementTypes);
    AddComponentRulePairs(kComponentConflictPairs, sizeof(kComponentConflictPairs) / sizeof(kComponentConflictPairs[0]),
        tables->conflicts, tables->conflictTypes);
    for (const char* name : kComponentsAllowedMultipleTimesNames)
    {
        if (const Type* type = FindComponentRuleClass(name))
            tables->allowedMultipleTimes.push_back(type);
    }
    // Sorted by address so that IsComponentAllowedMultipleTimes can binary-search it.
    std::sort(tables->allowedMultipleTimes.begin(), tables->allowedMultipleTimes.end());
    // The tables are published only after they are fully built.
    s_ComponentCompatibilityTables = tables;
}

ComponentCompatibilityTables& GetComponentCompatibilityTables()
{
    if (s_ComponentCompatibilityTables == nullptr)
        BuildComponentCompatibilityTables();
    return *s_ComponentCompatibilityTables;
}

bool ComponentRuleOwnerLess(const ComponentRuleEntry& entry, const Type* owner)
{
    return entry.owner < owner;
}

ComponentTypeRange FindComponentRuleRange(const dynamic_array<ComponentRuleEntry>& entries, const dynamic_array<const Type*>& types, const Type* owner)
{
    // The lower bound on owner finds the first entry of the owner's run, and the loop walks to the
    // end of that run. An owner with no entries gives first == last, which is an empty range.
    const ComponentRuleEntry* first = std::lower_bound(entries.begin(), entries.end(), owner, ComponentRuleOwnerLess);
    const ComponentRuleEntry* last = first;
    while (last != entries.end() && last->owner == owner)
        ++last;
    // The same offsets are applied to the parallel types array.
    const Type* const* base = types.begin() + (first - entries.begin());
    return ComponentTypeRange{base, base + (last - first)};
}
}

bool ComponentTypeRange::Contains(const Type* type) const
{
    // A linear scan, because the range is sorted by runtime type index and not by address.
    return std::find(begin, end, type) != end;
}

ComponentTypeRange GetComponentRequirements(const Type* type)
{
    ComponentCompatibilityTables& tables = GetComponentCompatibilityTables();
    return FindComponentRuleRange(tables.requirements, tables.requirementTypes, type);
}

ComponentTypeRange GetComponentConflicts(const Type* type)
{
    ComponentCompatibilityTables& tables = GetComponentCompatibilityTables();
    return FindComponentRuleRange(tables.conflicts, tables.conflictTypes, type);
}

bool IsComponentAllowedMultipleTimes(const Type* type)
{
    const dynamic_array<const Type*>& set = GetComponentCompatibilityTables().allowedMultipleTimes;
    return std::binary_search(set.begin(), set.end(), type);
}

void RebuildComponentCompatibilityTables()
{
    BuildComponentCompatibilityTables();
}

// The component rules: which classes a component class requires on its game
// object, which classes it cannot coexist with, and which classes a game
// object may hold more than once. The tables are built once, on first use,
// from lists of class names compiled into the engine; a pair naming a class
// this build does not register has no effect. A requirement or conflict
// given for a class holds for every class derived from it; the
// allowed-multiple set compares exact classes.
//
// "Transform" and "RectTransform" are the classes the transform room
// installs (GameObjectTransformInterface): the object model knows them only
// through it.
//
// Threading: main thread only. Register every class before the first rule
// is asked; RebuildComponentCompatibilityTables picks up later ones.
//
//   ComponentTypeRange required = GetComponentRequirements(TypeOf<TextMesh>());
//   for (const Type* const* it = required.begin; it != required.end; ++it) ...
//   bool many = IsComponentAllowedMultipleTimes(TypeOf<AudioSource>());
#pragma once

class Type;

// Classes in type-registry order; empty for a class without entries.
struct ComponentTypeRange
{
    const Type* const* begin;
    const Type* const* end;

    bool Contains(const Type* type) const;
};

ComponentTypeRange GetComponentRequirements(const Type* type);
ComponentTypeRange GetComponentConflicts(const Type* type);
bool IsComponentAllowedMultipleTimes(const Type* type);

// Builds the tables now, after any earlier ones are cleared.
void RebuildComponentCompatibilityTables();

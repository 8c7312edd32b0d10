// The physic material asset (class 134): two friction coefficients, a
// bounciness and how two surfaces combine them (0 average, 1 minimum,
// 2 multiply, 3 maximum, the larger mode winning). Each material owns one
// kit material, made by its first AwakeFromLoad and released by its
// clean-up; the physics manager's default material also feeds the kit's
// first material, which shapes without a material of their own use.
//
// Threading: main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"

namespace PhysicsWorld
{
class Material;
}

class PhysicMaterial : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 134 };

    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    void MainThreadCleanup() override;
    // Makes the kit material once, then applies the values to it (and to
    // the kit's first material when this is the manager's default).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    // To `target`, or to the own kit material without one; the bounciness
    // is clamped to [0, 1], the frictions are passed as they are.
    void ApplyToKitMaterial(PhysicsWorld::Material* target = nullptr) const;
    // Releases the kit material; the next AwakeFromLoad makes a new one.
    void ReleaseKitMaterial();

    PhysicsWorld::Material* GetKitMaterial() const { return m_KitMaterial; }

    float dynamicFriction;
    float staticFriction;
    float bounciness;
    int32_t frictionCombine;
    int32_t bounceCombine;

private:
    PhysicsWorld::Material* m_KitMaterial;
};

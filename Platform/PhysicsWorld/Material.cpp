/*
 * Holds one surface's friction and restitution and how it combines with another's. The setters
 * check each value with IsValidCoefficient and keep the old value on a refusal. The reference
 * count starts at 1 for the creator; Release and RemoveReference count down, and at zero the
 * material is handed to Physics::DestroyMaterial. CombineFriction and CombineRestitution pick the
 * numerically larger mode of the two materials and pass both values to Combine.
 */
#include "Platform/PhysicsWorld/Material.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsWorld/Foundation.h"
#include "Platform/PhysicsWorld/Physics.h"

namespace PhysicsWorld
{
namespace
{
bool IsValidCoefficient(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

// Any mode value outside the three named cases falls through to the average. For 0.2 and 0.6: Min
// gives 0.2, Multiply 0.12, Max 0.6, Average 0.4.
float Combine(float a, float b, CombineMode mode)
{
    switch (mode)
    {
    case kCombineMin:
        return std::min(a, b);
    case kCombineMultiply:
        return a * b;
    case kCombineMax:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}
}

// The count starts at 1, which is the creator's reference. Both combine modes start at Average.
Material::Material(Physics& physics, float staticFriction, float dynamicFriction, float restitution)
    : m_Physics(physics)
    , m_StaticFriction(staticFriction)
    , m_DynamicFriction(dynamicFriction)
    , m_Restitution(restitution)
    , m_FrictionCombine(kCombineAverage)
    , m_RestitutionCombine(kCombineAverage)
    , m_References(1)
{
}

void Material::SetStaticFriction(float value)
{
    if (!IsValidCoefficient(value))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Material::setStaticFriction: invalid float");
    m_StaticFriction = value;
}

void Material::SetDynamicFriction(float value)
{
    if (!IsValidCoefficient(value))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Material::setDynamicFriction: invalid float");
    m_DynamicFriction = value;
}

void Material::SetRestitution(float value)
{
    // Restitution also has an upper bound, so 1.2 is reported and the old value stays.
    if (!IsValidCoefficient(value) || value > 1.0f)
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Material::setRestitution: invalid float");
    m_Restitution = value;
}

void Material::Release()
{
    RemoveReference();
}

void Material::RemoveReference()
{
    // At zero the physics object erases and frees this material, so nothing may touch it after
    // this call.
    if (--m_References == 0)
        m_Physics.DestroyMaterial(*this);
}

float Material::CombineFriction(const Material& a, const Material& b)
{
    // std::max compares the enum values, so Min (1) against Multiply (2) gives Multiply. Only
    // dynamic friction is combined; static friction plays no part here.
    const CombineMode mode = std::max(a.m_FrictionCombine, b.m_FrictionCombine);
    return Combine(a.m_DynamicFriction, b.m_DynamicFriction, mode);
}

float Material::CombineRestitution(const Material& a, const Material& b)
{
    const CombineMode mode = std::max(a.m_RestitutionCombine, b.m_RestitutionCombine);
    return Combine(a.m_Restitution, b.m_Restitution, mode);
}
}

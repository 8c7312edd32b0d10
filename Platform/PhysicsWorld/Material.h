// A surface material: friction, bounciness and how two materials combine.
// Shapes hold references; a material released by its creator lives until
// its last shape lets go of it.
#pragma once

#include <cstdint>

namespace PhysicsWorld
{
class Physics;

// Of two materials' modes the larger one applies.
enum CombineMode : int32_t
{
    kCombineAverage = 0,
    kCombineMin = 1,
    kCombineMultiply = 2,
    kCombineMax = 3,
};

class Material
{
public:
    // Negative or non-finite values are refused (reported), keeping the old one.
    void SetStaticFriction(float value);
    void SetDynamicFriction(float value);
    void SetRestitution(float value);
    void SetFrictionCombineMode(CombineMode mode) { m_FrictionCombine = mode; }
    void SetRestitutionCombineMode(CombineMode mode) { m_RestitutionCombine = mode; }

    float GetStaticFriction() const { return m_StaticFriction; }
    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetRestitution() const { return m_Restitution; }
    CombineMode GetFrictionCombineMode() const { return m_FrictionCombine; }
    CombineMode GetRestitutionCombineMode() const { return m_RestitutionCombine; }

    void Release();

    // The combined friction and restitution of a contact between two materials.
    static float CombineFriction(const Material& a, const Material& b);
    static float CombineRestitution(const Material& a, const Material& b);

private:
    friend class Physics;
    friend class Shape;
    Material(Physics& physics, float staticFriction, float dynamicFriction, float restitution);
    void AddReference() { ++m_References; }
    void RemoveReference();

    Physics& m_Physics;
    float m_StaticFriction;
    float m_DynamicFriction;
    float m_Restitution;
    CombineMode m_FrictionCombine;
    CombineMode m_RestitutionCombine;
    uint32_t m_References;
};
}

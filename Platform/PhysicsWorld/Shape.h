// A collision shape: one geometry with its local pose on an actor, its
// material, its filter data and its offsets. A shape belongs to at most one
// actor at a time. Simulation shapes of an actor form its Bullet collision
// shape (a compound when the actor needs one); a trigger shape is a Bullet
// object of its own without contact response, moved with its actor.
//
// Setters refuse non-finite or out-of-range values through the error
// callback and keep the old value. Rewriting the simulation filter data
// drops the Bullet pairs of the shape's actor, so the new filter applies
// from the next step on pairs that already touch.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/Geometry.h"
#include "Platform/PhysicsWorld/Pose.h"

class btCollisionObject;
class btCollisionShape;

namespace PhysicsWorld
{
class Material;
class Physics;
class RigidActor;
class Scene;

enum ShapeFlag : uint8_t
{
    kShapeSimulation = 1u << 0,
    kShapeSceneQuery = 1u << 1,
    kShapeTrigger = 1u << 2,
    kShapeVisualization = 1u << 3,
};

class Shape
{
public:
    GeometryType GetGeometryType() const { return m_Geometry.GetType(); }
    const GeometryHolder& GetGeometry() const { return m_Geometry; }
    bool GetBoxGeometry(BoxGeometry& geometry) const;
    bool GetSphereGeometry(SphereGeometry& geometry) const;
    bool GetCapsuleGeometry(CapsuleGeometry& geometry) const;
    bool GetConvexMeshGeometry(ConvexMeshGeometry& geometry) const;
    bool GetTriangleMeshGeometry(TriangleMeshGeometry& geometry) const;
    // Another geometry of the same type; other types are refused.
    void SetGeometry(const Geometry& geometry);

    void SetLocalPose(const Pose& pose);
    const Pose& GetLocalPose() const { return m_LocalPose; }

    void SetSimulationFilterData(const FilterData& data);
    const FilterData& GetSimulationFilterData() const { return m_SimulationFilter; }
    void SetQueryFilterData(const FilterData& data) { m_QueryFilter = data; }
    const FilterData& GetQueryFilterData() const { return m_QueryFilter; }

    void SetMaterials(Material* const* materials, uint16_t count);
    uint16_t GetNbMaterials() const { return uint16_t(m_Materials.size()); }
    uint32_t GetMaterials(Material** buffer, uint32_t size) const;
    Material& GetMaterial() const { return *m_Materials[0]; }

    // How far from the surface contacts are made and count as touching; > 0.
    void SetContactOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    // Below the contact offset.
    void SetRestOffset(float offset);
    float GetRestOffset() const { return m_RestOffset; }

    // A shape cannot be a simulation shape and a trigger at once.
    void SetFlag(ShapeFlag flag, bool value);
    void SetFlags(uint8_t flags);
    uint8_t GetFlags() const { return m_Flags; }
    bool IsTrigger() const { return (m_Flags & kShapeTrigger) != 0; }
    bool IsSimulationShape() const { return (m_Flags & kShapeSimulation) != 0; }

    RigidActor* GetActor() const { return m_Actor; }

    // Detaches the shape from its actor first.
    void Release();

    void* userData = nullptr;

private:
    friend class Physics;
    friend class RigidActor;
    friend class RigidDynamic;
    friend class Scene;
    friend class SceneQuery;

    Shape(Physics& physics, const Geometry& geometry, Material& material, uint8_t flags);
    ~Shape();

    bool RebuildBulletShape(const GeometryHolder& geometry);
    // The reference a shape holds on the mesh of a mesh geometry.
    static void AcquireMesh(const GeometryHolder& geometry);
    static void ReleaseMesh(const GeometryHolder& geometry);
    void CreateTriggerObject();
    void DestroyTriggerObject();
    // Tells the actor that its Bullet shape must be rebuilt.
    void NotifyActor();

    Physics& m_Physics;
    GeometryHolder m_Geometry;
    btCollisionShape* m_BulletShape = nullptr;
    Pose m_LocalPose;
    FilterData m_SimulationFilter;
    FilterData m_QueryFilter;
    std::vector<Material*> m_Materials;
    float m_ContactOffset;
    float m_RestOffset = 0.0f;
    uint8_t m_Flags;
    RigidActor* m_Actor = nullptr;
    // Only for a trigger shape on an actor.
    btCollisionObject* m_TriggerObject = nullptr;
};
}

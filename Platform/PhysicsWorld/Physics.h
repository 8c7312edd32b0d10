// The physics object: makes scenes, actors, shapes and materials. One
// physics object at a time, on a living foundation.
//
//   Physics* physics = Physics::Create(kPhysicsWorldVersion, *foundation, TolerancesScale());
//   Material* material = physics->CreateMaterial(0.6f, 0.6f, 0.0f);
//   RigidDynamic* body = physics->CreateRigidDynamic(Pose(Vec3(0, 3, 0)));
//   Shape* shape = physics->CreateShape(SphereGeometry(0.5f), *material);
//   body->AttachShape(*shape);
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/PhysicsWorld/Foundation.h"
#include "Platform/PhysicsWorld/Geometry.h"
#include "Platform/PhysicsWorld/Pose.h"

namespace PhysicsWorld
{
class ConvexMesh;
class InputStream;
class Material;
class RigidActor;
class RigidDynamic;
class RigidStatic;
class Scene;
class Shape;
class TriangleMesh;
struct SceneDesc;

struct TolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

class Physics
{
public:
    // Shapes name their material by a 16-bit index in the kit.
    static constexpr uint32_t kMaxMaterials = 65535;

    static Physics* Create(uint32_t version, Foundation& foundation, const TolerancesScale& scale);
    static Physics* Get();

    const TolerancesScale& GetTolerancesScale() const { return m_Scale; }

    // Null with an error for an invalid description.
    Scene* CreateScene(const SceneDesc& desc);
    Material* CreateMaterial(float staticFriction, float dynamicFriction, float restitution);
    uint32_t GetNbMaterials() const { return uint32_t(m_Materials.size()); }
    // In creation order.
    uint32_t GetMaterials(Material** buffer, uint32_t size, uint32_t start = 0) const;
    uint32_t GetNbShapes() const { return uint32_t(m_Shapes.size()); }
    RigidStatic* CreateRigidStatic(const Pose& pose);
    RigidDynamic* CreateRigidDynamic(const Pose& pose);
    // Shape flags: simulation and scene query unless given. Null with an
    // error for an invalid geometry.
    Shape* CreateShape(const Geometry& geometry, Material& material, bool exclusive = true, uint8_t flags = 3);
    // From our cooked bytes, read from the stream's start; null for any
    // other bytes. The caller holds the one reference.
    TriangleMesh* CreateTriangleMesh(InputStream& stream);
    ConvexMesh* CreateConvexMesh(InputStream& stream);

    // Releases whatever the caller left, then the object itself.
    void Release();

    Foundation& GetFoundation() { return m_Foundation; }

private:
    friend class Material;
    friend class RigidActor;
    friend class Scene;
    friend class Shape;
    friend class TriangleMesh;

    Physics(Foundation& foundation, const TolerancesScale& scale);
    ~Physics();

    template<class T, class... Args>
    T* New(Args&&... args);
    template<class T>
    void Delete(T* object);
    // A new actor of class T at a valid pose, filed with the others; `call`
    // names the request in the error for an invalid one.
    template<class T>
    T* CreateActor(const Pose& pose, const char* call);

    void DestroyMaterial(Material& material);
    void DestroyActor(RigidActor& actor);
    void DestroyShape(Shape& shape);
    void DestroyScene(Scene& scene);
    void ForgetTriangleMesh(TriangleMesh& mesh);
    void DropTriangleMeshTrees();

    Foundation& m_Foundation;
    TolerancesScale m_Scale;
    std::vector<Material*> m_Materials;
    std::vector<RigidActor*> m_Actors;
    std::vector<Shape*> m_Shapes;
    std::vector<Scene*> m_Scenes;
    // Living triangle meshes: their trees go with this object. Meshes are
    // made on loading threads too, so the list has a lock of its own.
    std::vector<TriangleMesh*> m_TriangleMeshes;
    std::mutex m_TriangleMeshesLock;
};
}

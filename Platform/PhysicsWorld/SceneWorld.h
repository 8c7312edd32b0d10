// The Bullet side of a scene, for the world's own sources only.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsWorld/Scene.h"

namespace PhysicsWorld
{
class RigidActor;
class Shape;

// A Bullet object's user index tells what its user pointer is.
enum BulletObjectKind : int
{
    kBulletObjectActor = 0,
    kBulletObjectTrigger = 1,
};

// Broadphase group of trigger objects; they may pair with anything.
constexpr int kTriggerFilterGroup = 1 << 6;

struct BulletObjectRef
{
    RigidActor* actor = nullptr;
    // Set for a trigger shape's own object.
    Shape* trigger = nullptr;
};

BulletObjectRef ResolveBulletObject(const btCollisionObject& object);

struct Scene::World
{
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Filters pairs through the scene's filter shader on every step.
    class Dispatcher : public btCollisionDispatcher
    {
    public:
        Dispatcher(btCollisionConfiguration* configuration, const Scene& scene);
        bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override;

    private:
        static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
        const Scene& m_Scene;
    };

    explicit World(const Scene& scene);

    // The global Bullet hooks: compound child filtering and material combining.
    static bool ChildPairAllowed(const btCollisionShape* shape0, const btCollisionShape* shape1);
    // The shape's place among its actor's simulation shapes, or `index`.
    static int ChildIndexOf(const Shape& shape, int index);
    static bool ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int partId0, int index0,
        const btCollisionObjectWrapper* wrapper1, int partId1, int index1);

    btDefaultCollisionConfiguration configuration;
    Dispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
};
}

// An actor of the world: a static one (RigidStatic) or a body that moves
// (RigidDynamic), with its shapes. The actor's global pose is kept apart from
// the Bullet object's transform: Bullet puts a body's centre of mass at its
// origin, so a body's Bullet transform is its pose times its mass frame.
//
// Actors are made by Physics, added to at most one scene, and released by
// their owner; releasing an actor releases the shapes still attached.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysicsWorld/Pose.h"

class btCollisionObject;
class btCollisionShape;

namespace PhysicsWorld
{
class Physics;
class Scene;
class Shape;

enum ActorType : int32_t
{
    kActorRigidStatic = 0,
    kActorRigidDynamic = 1,
};

class RigidActor
{
public:
    ActorType GetType() const { return m_Type; }
    Scene* GetScene() const { return m_Scene; }

    Pose GetGlobalPose() const;
    // A pose that is not finite with a unit rotation is refused.
    void SetGlobalPose(const Pose& pose, bool autowake = true);

    // False when the shape already belongs to an actor.
    bool AttachShape(Shape& shape);
    // Bodies that touched the shape are woken.
    void DetachShape(Shape& shape, bool wakeOnLostTouch = true);
    uint32_t GetNbShapes() const { return uint32_t(m_Shapes.size()); }
    uint32_t GetShapes(Shape** buffer, uint32_t size, uint32_t start = 0) const;

    void Release();

    void* userData = nullptr;

protected:
    friend class Physics;
    friend class Scene;
    friend class Shape;
    friend class Joint;
    friend class CapsuleController;

    RigidActor(Physics& physics, ActorType type, const Pose& pose);
    virtual ~RigidActor();

    // Builds the Bullet object (once) and its collision shape from the
    // current shapes; re-enters the world when in a scene.
    void RebuildCollision();
    virtual void CreateBulletObject(btCollisionShape* shape) = 0;
    // Bullet's transform of the main object from the actor pose.
    void ApplyPoseToBullet();
    void PlaceTriggers();
    void AddToWorld();
    void RemoveFromWorld();
    // The shape a contact point names: the compound child or the one shape.
    Shape* ShapeOfChild(int childIndex) const;

    Physics& m_Physics;
    ActorType m_Type;
    Scene* m_Scene = nullptr;
    Pose m_Pose;
    std::vector<Shape*> m_Shapes;
    // The shapes that make up the Bullet collision shape, in child order.
    std::vector<Shape*> m_SimulationShapes;
    btCollisionObject* m_Object = nullptr;
    // Owned when the actor needs a compound.
    btCollisionShape* m_Compound = nullptr;
    // Bullet transform = pose × m_ObjectOffset.
    Pose m_ObjectOffset;
    bool m_InWorld = false;
    bool m_HasTriggers = false;
};

class RigidStatic : public RigidActor
{
private:
    friend class Physics;
    RigidStatic(Physics& physics, const Pose& pose) : RigidActor(physics, kActorRigidStatic, pose) {}
    void CreateBulletObject(btCollisionShape* shape) override;
};
}

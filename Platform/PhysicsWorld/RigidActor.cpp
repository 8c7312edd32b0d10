/*
 * Keeps an actor's Bullet collision object in step with its shapes and pose. The Bullet transform
 * is always the pose times m_ObjectOffset. AttachShape and DetachShape both call RebuildCollision,
 * which removes the actor from the world if needed, sorts its shapes into simulation and trigger
 * ones, and picks a single shape or a compound. It then sets the transform and re-adds the actor.
 * Trigger shapes get Bullet objects of their own, placed by PlaceTriggers from the actor pose
 * times the shape's local pose. m_InWorld records world membership and guards every world call.
 */
#include "Platform/PhysicsWorld/RigidActor.h"

#include <algorithm>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/RigidDynamic.h"
#include "Platform/PhysicsWorld/SceneWorld.h"
#include "Platform/PhysicsWorld/Shape.h"

namespace PhysicsWorld
{
// The user index tells the two object kinds apart. A trigger's user pointer is its Shape, and the
// actor is then reached through that shape; for any other object the pointer is the actor itself.
BulletObjectRef ResolveBulletObject(const btCollisionObject& object)
{
    BulletObjectRef ref;
    if (object.getUserIndex() == kBulletObjectTrigger)
    {
        ref.trigger = static_cast<Shape*>(object.getUserPointer());
        ref.actor = ref.trigger->GetActor();
    }
    else
    {
        ref.actor = static_cast<RigidActor*>(object.getUserPointer());
    }
    return ref;
}

RigidActor::RigidActor(Physics& physics, ActorType type, const Pose& pose)
    : m_Physics(physics)
    , m_Type(type)
    , m_Pose(pose)
{
}

RigidActor::~RigidActor()
{
    delete m_Object;
    delete m_Compound;
}

Pose RigidActor::GetGlobalPose() const
{
    // A static actor returns its stored pose. For any other actor the pose is read back from
    // Bullet with the offset removed, so it follows the simulation.
    if (m_Type == kActorRigidStatic)
        return m_Pose;
    const btTransform bullet = m_Object->getWorldTransform() * ToBullet(m_ObjectOffset).inverse();
    return FromBullet(bullet);
}

void RigidActor::SetGlobalPose(const Pose& pose, bool autowake)
{
    if (!pose.IsValid())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidActor::setGlobalPose: invalid pose");
    m_Pose = pose;
    ApplyPoseToBullet();
    // Only a dynamic actor that is in a scene is woken.
    if (m_Type == kActorRigidDynamic && autowake && m_Scene != nullptr)
        static_cast<RigidDynamic*>(this)->WakeUp();
}

void RigidActor::ApplyPoseToBullet()
{
    // The interpolation transform is also set, so the move is treated as a teleport.
    const btTransform transform = ToBullet(m_Pose) * ToBullet(m_ObjectOffset);
    m_Object->setWorldTransform(transform);
    // A teleport: no velocity is made from the jump.
    m_Object->setInterpolationWorldTransform(transform);
    // The AABB is refreshed only while the actor is in the world, so the broadphase sees the move
    // straight away.
    if (m_InWorld)
        m_Scene->m_World->world.updateSingleAabb(m_Object);
    PlaceTriggers();
}

void RigidActor::PlaceTriggers()
{
    if (!m_HasTriggers)
        return;
    // Each trigger's transform is the actor pose times the shape's local pose.
    const btTransform pose = ToBullet(m_Type == kActorRigidStatic ? m_Pose : GetGlobalPose());
    for (Shape* shape : m_Shapes)
    {
        if (shape->m_TriggerObject == nullptr)
            continue;
        const btTransform transform = pose * ToBullet(shape->m_LocalPose);
        shape->m_TriggerObject->setWorldTransform(transform);
        shape->m_TriggerObject->setInterpolationWorldTransform(transform);
        if (m_InWorld)
            m_Scene->m_World->world.updateSingleAabb(shape->m_TriggerObject);
    }
}

bool RigidActor::AttachShape(Shape& shape)
{
    // A shape belongs to at most one actor, and a second attach is refused with an error.
    if (shape.m_Actor != nullptr)
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidOperation, "RigidActor::attachShape: the shape already belongs to an actor");
        return false;
    }
    shape.m_Actor = this;
    m_Shapes.push_back(&shape);
    RebuildCollision();
    return true;
}

void RigidActor::DetachShape(Shape& shape, bool wakeOnLostTouch)
{
    std::vector<Shape*>::iterator found = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (found == m_Shapes.end())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "RigidActor::detachShape: the shape is not attached to this actor");
    // The scene is told before the trigger object is taken out of the world and destroyed.
    if (m_Scene != nullptr)
        m_Scene->ShapeRemoved(shape, wakeOnLostTouch);
    if (m_InWorld && shape.m_TriggerObject != nullptr)
        m_Scene->m_World->world.removeCollisionObject(shape.m_TriggerObject);
    shape.DestroyTriggerObject();
    m_Shapes.erase(found);
    shape.m_Actor = nullptr;
    RebuildCollision();
}

uint32_t RigidActor::GetShapes(Shape** buffer, uint32_t size, uint32_t start) const
{
    uint32_t written = 0;
    for (uint32_t i = start; i < m_Shapes.size() && written < size; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

Shape* RigidActor::ShapeOfChild(int childIndex) const
{
    // Without a compound, every child index maps to the single simulation shape. With a compound,
    // the index follows the order in which RebuildCollision added the children.
    if (m_Compound == nullptr)
        return m_SimulationShapes.empty() ? nullptr : m_SimulationShapes[0];
    if (childIndex < 0 || size_t(childIndex) >= m_SimulationShapes.size())
        return nullptr;
    return m_SimulationShapes[childIndex];
}

void RigidActor::RebuildCollision()
{
    const bool wasInWorld = m_InWorld;
    // The pose is captured before the offset changes, because GetGlobalPose depends on the old
    // offset.
    const Pose pose = m_Object != nullptr ? GetGlobalPose() : m_Pose;
    if (wasInWorld)
        RemoveFromWorld();

    m_SimulationShapes.clear();
    m_HasTriggers = false;
    for (Shape* shape : m_Shapes)
    {
        if (shape->IsSimulationShape())
            m_SimulationShapes.push_back(shape);
        if (shape->IsTrigger())
            shape->CreateTriggerObject();
        else
            shape->DestroyTriggerObject();
        m_HasTriggers |= shape->m_TriggerObject != nullptr;
    }

    // Bullet transform = pose × offset. A body's offset is its mass frame; a
    // static actor's is its one shape's local pose.
    const Pose massFrame = m_Type == kActorRigidDynamic ? static_cast<RigidDynamic*>(this)->m_MassFrame : Pose();
    btCollisionShape* collision = nullptr;
    btCompoundShape* compound = nullptr;
    // One shape is used directly when the actor is static, or when the shape's local pose equals
    // the mass frame. For example, a body's sphere at an identity local pose with an identity mass
    // frame is used directly, while one shifted by (0, 1, 0) goes into a one-child compound.
    if (m_SimulationShapes.size() == 1 && (m_Type == kActorRigidStatic || IsIdentity(FromBullet(ToBullet(massFrame).inverse() * ToBullet(m_SimulationShapes[0]->m_LocalPose)))))
    {
        collision = m_SimulationShapes[0]->m_BulletShape;
        m_ObjectOffset = m_Type == kActorRigidStatic ? m_SimulationShapes[0]->m_LocalPose : massFrame;
    }
    else
    {
        // The first argument turns on a dynamic AABB tree only when there is more than one child.
        // With no simulation shapes the compound is empty. Child transforms are expressed relative
        // to the mass frame.
        compound = new btCompoundShape(m_SimulationShapes.size() > 1, int(m_SimulationShapes.size()));
        const btTransform frameInverse = ToBullet(massFrame).inverse();
        for (Shape* shape : m_SimulationShapes)
            compound->addChildShape(frameInverse * ToBullet(shape->m_LocalPose), shape->m_BulletShape);
        collision = compound;
        m_ObjectOffset = massFrame;
    }

    // The first rebuild, called from CreateActor, creates the object; later rebuilds only swap its
    // shape.
    if (m_Object == nullptr)
        CreateBulletObject(collision);
    else
        m_Object->setCollisionShape(collision);
    // The old compound is deleted only after the object has been moved onto its replacement.
    delete m_Compound;
    m_Compound = compound;

    m_Pose = pose;
    // Mass properties are applied before the transform is written.
    if (m_Type == kActorRigidDynamic)
        static_cast<RigidDynamic*>(this)->ApplyMassProperties();
    const btTransform transform = ToBullet(m_Pose) * ToBullet(m_ObjectOffset);
    m_Object->setWorldTransform(transform);
    m_Object->setInterpolationWorldTransform(transform);
    if (wasInWorld)
        AddToWorld();
    PlaceTriggers();
}

void RigidActor::AddToWorld()
{
    btDiscreteDynamicsWorld& world = m_Scene->m_World->world;
    if (m_Type == kActorRigidDynamic)
    {
        RigidDynamic& body = *static_cast<RigidDynamic*>(this);
        world.addRigidBody(&body.Body());
        body.ApplyCcd();
        body.ApplyGravity();
    }
    else
    {
        // Static objects go in the static group and collide with every group except static.
        world.addCollisionObject(m_Object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    for (Shape* shape : m_Shapes)
    {
        if (shape->m_TriggerObject == nullptr)
            continue;
        world.addCollisionObject(shape->m_TriggerObject, kTriggerFilterGroup, btBroadphaseProxy::AllFilter);
        // A static actor's trigger is put to sleep as soon as it is added.
        if (m_Type == kActorRigidStatic)
            shape->m_TriggerObject->forceActivationState(ISLAND_SLEEPING);
    }
    m_InWorld = true;
}

void RigidActor::RemoveFromWorld()
{
    btDiscreteDynamicsWorld& world = m_Scene->m_World->world;
    for (Shape* shape : m_Shapes)
    {
        // Only triggers that currently have a broadphase handle are removed.
        if (shape->m_TriggerObject != nullptr && shape->m_TriggerObject->getBroadphaseHandle() != nullptr)
            world.removeCollisionObject(shape->m_TriggerObject);
    }
    if (m_Type == kActorRigidDynamic)
        world.removeRigidBody(&static_cast<RigidDynamic*>(this)->Body());
    else
        world.removeCollisionObject(m_Object);
    m_InWorld = false;
}

void RigidActor::Release()
{
    // The actor leaves its scene first. Each DetachShape then shrinks m_Shapes and rebuilds
    // collision, and wake-on-lost-touch is off for every detach.
    if (m_Scene != nullptr)
        m_Scene->RemoveActor(*this);
    while (!m_Shapes.empty())
    {
        Shape* shape = m_Shapes.back();
        DetachShape(*shape, false);
        shape->Release();
    }
    m_Physics.DestroyActor(*this);
}

void RigidStatic::CreateBulletObject(btCollisionShape* shape)
{
    m_Object = new btCollisionObject();
    m_Object->setCollisionShape(shape);
    // The user pointer is cast to RigidActor* so that ResolveBulletObject's cast back yields the
    // same base pointer.
    m_Object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    m_Object->setUserPointer(static_cast<RigidActor*>(this));
    m_Object->setUserIndex(kBulletObjectActor);
    // As Bullet does for its static bodies: never active, so resting pairs
    // of sleeping bodies are not narrowphased.
    m_Object->setActivationState(ISLAND_SLEEPING);
}
}

/*
 * Creates, files and destroys the objects of the single physics instance, whose pointer is kept in
 * s_Physics. New and Delete build and tear down objects in memory from the foundation's allocator.
 * Each Create call validates its input, reports failures through the foundation and files the
 * object in a per-kind vector. Each Destroy call erases the object from its vector and frees it.
 * Release tears everything down in a fixed order: joints, scenes, actors, shapes, materials, then
 * mesh trees, and finally the object itself.
 */
#include "Platform/PhysicsWorld/Physics.h"

#include <algorithm>
#include <new>

#include "Platform/PhysicsWorld/Joint.h"
#include "Platform/PhysicsWorld/Material.h"
#include "Platform/PhysicsWorld/RigidDynamic.h"
#include "Platform/PhysicsWorld/Scene.h"
#include "Platform/PhysicsWorld/Shape.h"

namespace PhysicsWorld
{
namespace
{
// Process-wide: Create refuses while it is set, and Release clears it so that a new object can be
// made.
Physics* s_Physics = nullptr;

template<class T>
void EraseFrom(std::vector<T*>& list, T* item)
{
    // Only the first match is erased; an item that is not in the list is ignored.
    typename std::vector<T*>::iterator found = std::find(list.begin(), list.end(), item);
    if (found != list.end())
        list.erase(found);
}
}

template<class T, class... Args>
T* Physics::New(Args&&... args)
{
    // On failure the error is reported as out of memory, null is returned and no constructor runs.
    void* memory = m_Foundation.GetAllocator().Allocate(sizeof(T), "PhysicsWorld", __FILE__, __LINE__);
    if (memory == nullptr)
    {
        m_Foundation.Error(kErrorOutOfMemory, __FILE__, __LINE__, "out of memory");
        return nullptr;
    }
    return new (memory) T(std::forward<Args>(args)...);
}

template<class T>
void Physics::Delete(T* object)
{
    // Pairs with the placement new in New: the destructor is run by hand, then the memory goes
    // back to the same allocator.
    object->~T();
    m_Foundation.GetAllocator().Deallocate(object);
}

Physics::Physics(Foundation& foundation, const TolerancesScale& scale)
    : m_Foundation(foundation)
    , m_Scale(scale)
{
}

Physics::~Physics()
{
}

Physics* Physics::Create(uint32_t version, Foundation& foundation, const TolerancesScale& scale)
{
    // The checks run in this order: version, an existing instance, then every scale component
    // strictly positive.
    if (version != kPhysicsWorldVersion)
    {
        foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Physics::Create: version mismatch");
        return nullptr;
    }
    if (s_Physics != nullptr)
    {
        foundation.Error(kErrorInvalidOperation, __FILE__, __LINE__, "Physics::Create: a physics object already exists");
        return nullptr;
    }
    if (!(scale.length > 0.0f && scale.speed > 0.0f && scale.mass > 0.0f))
    {
        foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Physics::Create: invalid tolerances scale");
        return nullptr;
    }
    // Allocated directly rather than through New, because New needs a Physics object to reach the
    // foundation.
    void* memory = foundation.GetAllocator().Allocate(sizeof(Physics), "Physics", __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    s_Physics = new (memory) Physics(foundation, scale);
    return s_Physics;
}

Physics* Physics::Get()
{
    return s_Physics;
}

Scene* Physics::CreateScene(const SceneDesc& desc)
{
    if (!desc.IsValid())
    {
        m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Physics::createScene: invalid scene description");
        return nullptr;
    }
    Scene* scene = New<Scene>(*this, desc);
    if (scene != nullptr)
        m_Scenes.push_back(scene);
    return scene;
}

Material* Physics::CreateMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    // These are the same rules the Material setters enforce: all three values finite and
    // non-negative, and restitution at most 1.
    const bool valid = std::isfinite(staticFriction) && staticFriction >= 0.0f && std::isfinite(dynamicFriction) && dynamicFriction >= 0.0f &&
        std::isfinite(restitution) && restitution >= 0.0f && restitution <= 1.0f;
    if (!valid)
    {
        m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Physics::createMaterial: invalid material values");
        return nullptr;
    }
    // The cap counts living materials, so releasing a material frees a slot for the next one.
    if (m_Materials.size() >= kMaxMaterials)
    {
        m_Foundation.Error(kErrorOutOfMemory, __FILE__, __LINE__, "Physics::createMaterial: at most %u materials", unsigned(kMaxMaterials));
        return nullptr;
    }
    Material* material = New<Material>(*this, staticFriction, dynamicFriction, restitution);
    if (material != nullptr)
        m_Materials.push_back(material);
    return material;
}

// Copies from index start onward until the buffer is full. With 5 materials, size 3 and start 3,
// two are written; a start past the end writes none.
uint32_t Physics::GetMaterials(Material** buffer, uint32_t size, uint32_t start) const
{
    uint32_t written = 0;
    for (uint32_t i = start; i < m_Materials.size() && written < size; ++i)
        buffer[written++] = m_Materials[i];
    return written;
}

template<class T>
T* Physics::CreateActor(const Pose& pose, const char* call)
{
    if (!pose.IsValid())
    {
        m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Physics::%s: invalid pose", call);
        return nullptr;
    }
    // The actor is filed first. RebuildCollision then builds its Bullet object, even while it has
    // no shapes.
    T* actor = New<T>(*this, pose);
    if (actor != nullptr)
    {
        m_Actors.push_back(actor);
        actor->RebuildCollision();
    }
    return actor;
}

RigidStatic* Physics::CreateRigidStatic(const Pose& pose)
{
    return CreateActor<RigidStatic>(pose, "createRigidStatic");
}

RigidDynamic* Physics::CreateRigidDynamic(const Pose& pose)
{
    return CreateActor<RigidDynamic>(pose, "createRigidDynamic");
}

Shape* Physics::CreateShape(const Geometry& geometry, Material& material, bool exclusive, uint8_t flags)
{
    (void)exclusive;
    const GeometryHolder holder(geometry);
    if (!holder.IsValid())
    {
        m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Physics::createShape: invalid geometry");
        return nullptr;
    }
    // Combining the simulation flag with the trigger flag is refused before any allocation is
    // made.
    if ((flags & kShapeSimulation) != 0 && (flags & kShapeTrigger) != 0)
    {
        m_Foundation.Error(kErrorInvalidParameter, __FILE__, __LINE__, "Physics::createShape: a shape cannot be a simulation shape and a trigger");
        return nullptr;
    }
    Shape* shape = New<Shape>(*this, geometry, material, flags);
    if (shape != nullptr)
        m_Shapes.push_back(shape);
    return shape;
}

void Physics::DestroyMaterial(Material& material)
{
    EraseFrom(m_Materials, &material);
    Delete(&material);
}

void Physics::DestroyActor(RigidActor& actor)
{
    // Joints are told while the actor's memory is still valid.
    Joint::ActorDestroyed(actor);
    EraseFrom(m_Actors, &actor);
    Delete(&actor);
}

void Physics::DestroyShape(Shape& shape)
{
    EraseFrom(m_Shapes, &shape);
    Delete(&shape);
}

void Physics::DestroyScene(Scene& scene)
{
    EraseFrom(m_Scenes, &scene);
    Delete(&scene);
}

void Physics::Release()
{
    // Joints go first, then scenes before the actors they hold. Each loop relies on the object's
    // Release removing it from the list it is in; otherwise the loop would not end.
    Joint::ReleaseAll(*this);
    while (!m_Scenes.empty())
        m_Scenes.back()->Release();
    while (!m_Actors.empty())
        m_Actors.back()->Release();
    while (!m_Shapes.empty())
        m_Shapes.back()->Release();
    // Whatever references remain belong to nobody now.
    while (!m_Materials.empty())
        DestroyMaterial(*m_Materials.back());
    DropTriangleMeshTrees();
    s_Physics = nullptr;
    // The reference is copied out because the member is gone once the destructor has run.
    Foundation& foundation = m_Foundation;
    this->~Physics();
    foundation.GetAllocator().Deallocate(this);
}
}

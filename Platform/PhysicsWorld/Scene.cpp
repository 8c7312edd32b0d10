/*
 * Runs a Bullet discrete dynamics world for a set of actors and turns Bullet's contact manifolds
 * into touch-found, touch-persists and touch-lost reports for contacts and triggers. Bullet's
 * collision hooks route every object pair and compound child pair through the scene's filter
 * shader, so filter data decides both what collides and what is reported. Simulate prepares bodies
 * and joints, steps the world once with the whole dt, and finishes them. The next Simulate is
 * refused until FetchResults has run. PairTracker keeps each reported shape pair from one fetch to
 * the next; lost reports for removed shapes are queued in it and delivered at the next fetch.
 */
#include "Platform/PhysicsWorld/Scene.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/Joint.h"
#include "Platform/PhysicsWorld/Material.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/RigidDynamic.h"
#include "Platform/PhysicsWorld/SceneWorld.h"
#include "Platform/PhysicsWorld/Shape.h"
#include "Platform/PhysicsWorld/SimulationEventCallback.h"

namespace PhysicsWorld
{
namespace
{
// A shape with no actor is treated as static. A kinematic body carries both the dynamic and the
// kinematic bits, and the trigger bit is added on top of either.
FilterObjectAttributes AttributesOf(const Shape& shape)
{
    FilterObjectAttributes attributes = kFilterObjectRigidStatic;
    if (const RigidActor* actor = shape.GetActor())
    {
        if (actor->GetType() == kActorRigidDynamic)
        {
            attributes = kFilterObjectRigidDynamic;
            if (static_cast<const RigidDynamic*>(actor)->IsKinematic())
                attributes |= kFilterObjectKinematic;
        }
    }
    if (shape.IsTrigger())
        attributes |= kFilterObjectTrigger;
    return attributes;
}

// Only these bodies are pushed by the solver; FilterObjects lets static and kinematic actors meet
// nothing else, except through triggers.
bool IsMovingBody(const RigidActor& actor)
{
    return actor.GetType() == kActorRigidDynamic && !static_cast<const RigidDynamic&>(actor).IsKinematic();
}

bool IsFiniteVec(const Vec3& v)
{
    return v.IsFinite();
}
}

// --- Bullet hooks ---------------------------------------------------------

Scene::World::Dispatcher::Dispatcher(btCollisionConfiguration* configuration, const Scene& scene)
    : btCollisionDispatcher(configuration)
    , m_Scene(scene)
{
    // The near callback replaces Bullet's default one. The scene filter is therefore asked again
    // each time a pair is processed, not only when the pair is first made.
    setNearCallback(&NearCallback);
}

// A pair must pass both Bullet's own test and the scene filter.
bool Scene::World::Dispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1)
{
    return btCollisionDispatcher::needsCollision(body0, body1) && m_Scene.FilterObjects(*body0, *body1);
}

// Runs once per broadphase pair per dispatch. It checks the pair, builds its collision algorithm
// on first use, then either adds contacts (discrete) or computes a time of impact (continuous). It
// follows the shape of Bullet's default callback, with the scene filter added.
void Scene::World::Dispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& base, const btDispatcherInfo& info)
{
    Dispatcher& dispatcher = static_cast<Dispatcher&>(base);
    const btCollisionObject* object0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* object1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Sleeping pairs keep their contacts, as Bullet does.
    if (!dispatcher.btCollisionDispatcher::needsCollision(object0, object1))
        return;
    if (!dispatcher.m_Scene.FilterObjects(*object0, *object1))
    {
        // A refused pair loses its contacts at once; otherwise the solver
        // would go on pushing on the stale ones.
        if (pair.m_algorithm != nullptr)
        {
            // Bullet builds algorithms in the dispatcher's pool with placement new, so the
            // destructor runs explicitly before the memory goes back. Resetting to null lets a
            // later pass build a new algorithm if the filter lets the pair through again.
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        return;
    }
    // These top-level wrappers have no parent and -1 for part and index, so ShapeOfWrapper's walk
    // up the chain ends at them.
    btCollisionObjectWrapper wrapper0(nullptr, object0->getCollisionShape(), object0, object0->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper wrapper1(nullptr, object1->getCollisionShape(), object1, object1->getWorldTransform(), -1, -1);
    // The algorithm, and the persistent manifold it owns, is kept on the pair and reused on later
    // steps until the pair is refused or removed.
    if (pair.m_algorithm == nullptr)
        pair.m_algorithm = dispatcher.findAlgorithm(&wrapper0, &wrapper1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (pair.m_algorithm == nullptr)
        return;
    btManifoldResult result(&wrapper0, &wrapper1);
    if (info.m_dispatchFunc == btDispatcherInfo::DISPATCH_DISCRETE)
    {
        pair.m_algorithm->processCollision(&wrapper0, &wrapper1, info, &result);
    }
    else
    {
        // In the continuous pass the smallest time of impact over all pairs is kept in the
        // dispatch info.
        const btScalar toi = pair.m_algorithm->calculateTimeOfImpact(const_cast<btCollisionObject*>(object0), const_cast<btCollisionObject*>(object1), info, &result);
        if (info.m_timeOfImpact > toi)
            info.m_timeOfImpact = toi;
    }
}

// The world is built from pointers to the configuration, dispatcher, broadphase and solver, so
// those members must exist before it in declaration order.
Scene::World::World(const Scene& scene)
    : configuration()
    , dispatcher(&configuration, scene)
    , broadphase()
    , solver()
    , world(&dispatcher, &broadphase, &solver, &configuration)
{
    // These are Bullet's process-wide globals; every World installs the same three functions.
    // Bullet calls the contact-added hook only for objects that carry its custom material callback
    // flag.
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
    gContactAddedCallback = &ContactAdded;
}

// Shapes without a Shape user pointer, or whose actor is not in a scene, are let through.
// Otherwise a kill or suppress result from the filter shader drops the child pair; the pair flags
// it returns are discarded.
bool Scene::World::ChildPairAllowed(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    const Shape* a = static_cast<const Shape*>(shape0->getUserPointer());
    const Shape* b = static_cast<const Shape*>(shape1->getUserPointer());
    if (a == nullptr || b == nullptr || a->GetActor() == nullptr || a->GetActor()->GetScene() == nullptr)
        return true;
    uint32_t pairFlags = 0;
    return (a->GetActor()->GetScene()->FilterShapes(*a, *b, pairFlags) & (kFilterKill | kFilterSuppress)) == 0;
}

namespace
{
// A mesh is met one triangle at a time, each a shape of Bullet's own under
// the mesh's wrapper: the shape is the nearest one up the wrappers.
const Shape* ShapeOfWrapper(const btCollisionObjectWrapper* wrapper)
{
    // Walks from the innermost wrapper outward and stops at the first shape that carries a Shape
    // user pointer.
    for (; wrapper != nullptr; wrapper = wrapper->m_parent)
    {
        if (const void* shape = wrapper->getCollisionShape()->getUserPointer())
            return static_cast<const Shape*>(shape);
    }
    return nullptr;
}
}

// The index of a shape in its actor's simulation shapes is its compound child index. For example,
// the third simulation shape maps to 2. A shape with no actor, or one not in that list, keeps the
// index it was given.
int Scene::World::ChildIndexOf(const Shape& shape, int index)
{
    const RigidActor* actor = shape.GetActor();
    if (actor == nullptr)
        return index;
    const std::vector<Shape*>& children = actor->m_SimulationShapes;
    const std::vector<Shape*>::const_iterator found = std::find(children.begin(), children.end(), &shape);
    return found != children.end() ? int(found - children.begin()) : index;
}

// Runs when Bullet adds a new contact point. It corrects mesh edge normals, replaces child indices
// with the actor's shape indices, and sets friction and restitution from the two shapes'
// materials.
bool Scene::World::ContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int partId0, int index0, const btCollisionObjectWrapper* wrapper1,
    int partId1, int index1)
{
    // A contact on a triangle of a mesh, at an edge the mesh is flat or
    // convex across, takes the triangle's normal: bodies slide over such
    // edges instead of catching on them. Each call does nothing unless its
    // first object is the triangle.
    btAdjustInternalEdgeContacts(point, wrapper1, wrapper0, partId1, index1);
    // The two calls swap sides so that a triangle on either side of the pair is handled.
    btAdjustInternalEdgeContacts(point, wrapper0, wrapper1, partId0, index0);

    const Shape* a = ShapeOfWrapper(wrapper0);
    const Shape* b = ShapeOfWrapper(wrapper1);
    // With no Shape on one side, the point keeps Bullet's own friction, restitution and indices.
    if (a == nullptr || b == nullptr)
        return false;
    // The reports find a point's shapes by child index; on a mesh Bullet
    // left the triangle's index there.
    point.m_index0 = ChildIndexOf(*a, point.m_index0);
    point.m_index1 = ChildIndexOf(*b, point.m_index1);
    // The combined values come from the materials and override whatever Bullet computed for the
    // point.
    point.m_combinedFriction = Material::CombineFriction(a->GetMaterial(), b->GetMaterial());
    point.m_combinedRestitution = Material::CombineRestitution(a->GetMaterial(), b->GetMaterial());
    return true;
}

// --- Contact and trigger tracking ----------------------------------------

struct Scene::PairTracker
{
    // An unordered shape pair. MakeKey orders it by pointer, so (a, b) and (b, a) find the same
    // entry.
    struct Key
    {
        const Shape* a;
        const Shape* b;
        bool operator==(const Key& o) const { return a == o.a && b == o.b; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const
        {
            const size_t a = reinterpret_cast<size_t>(key.a), b = reinterpret_cast<size_t>(key.b);
            // Because MakeKey has already ordered the pointers, this hash does not need to treat a
            // and b alike.
            return a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2));
        }
    };
    // One tracked shape pair. Shapes and actors are kept in report order, with a trigger first.
    // The flags come from the filter. The touching and asleep values and the points are rebuilt at
    // each fetch; isNew holds only until the first fetch that sees the pair.
    struct State
    {
        Shape* shapes[2];
        RigidActor* actors[2];
        uint32_t pairFlags;
        bool trigger;
        bool isNew;
        bool touching;
        bool asleep;
        std::vector<ContactPoint> points;

        // The pair as a trigger report: the trigger's side first.
        TriggerPair ToTriggerPair(uint32_t status) const
        {
            TriggerPair pair;
            pair.triggerShape = shapes[0];
            pair.triggerActor = actors[0];
            pair.otherShape = shapes[1];
            pair.otherActor = actors[1];
            pair.status = status;
            return pair;
        }
    };
    // A touch-lost report for a removed shape. It is queued at removal and delivered at the next
    // FetchResults.
    struct RemovedContact
    {
        ContactPairHeader header;
        ContactPair pair;
    };

    static Key MakeKey(const Shape* a, const Shape* b) { return a < b ? Key{a, b} : Key{b, a}; }

    // Holds only pairs whose filter asked for some touch report; an entry is erased once a fetch
    // finds it no longer touching.
    std::unordered_map<Key, State, KeyHash> pairs;
    std::vector<RemovedContact> removedContacts;
    std::vector<TriggerPair> removedTriggers;
    // Reused between steps.
    std::vector<TriggerPair> triggers;
    std::vector<std::pair<ContactPairHeader, ContactPair>> contacts;
    std::vector<ContactPair> group;
};

// --- Scene ----------------------------------------------------------------

bool SceneDesc::IsValid() const
{
    // Written as positive checks, so a NaN gravity or threshold fails them just as a negative
    // threshold does.
    return filterShader != nullptr && cpuDispatcher != nullptr && IsFiniteVec(gravity) && std::isfinite(bounceThresholdVelocity) &&
        bounceThresholdVelocity >= 0.0f && std::isfinite(wakeCounterResetValue) && wakeCounterResetValue >= 0.0f;
}

// The world and the pair tracker are made per scene; gravity, bounce threshold and CCD are then
// copied into Bullet's settings.
Scene::Scene(Physics& physics, const SceneDesc& desc)
    : m_Physics(physics)
    , m_Desc(desc)
    , m_Gravity(desc.gravity)
    , m_BounceThreshold(desc.bounceThresholdVelocity)
    , m_Flags(desc.flags)
    , m_Callback(desc.simulationEventCallback)
    , m_TaskManager(desc.cpuDispatcher)
    , m_World(new World(*this))
    , m_Pairs(new PairTracker())
{
    m_World->world.setGravity(ToBullet(m_Gravity));
    m_World->world.getSolverInfo().m_restitutionVelocityThreshold = m_BounceThreshold;
    m_World->world.getDispatchInfo().m_useContinuous = (m_Flags & kSceneEnableCcd) != 0;
    // The kit's wake counter: how long a still body waits before it sleeps.
    gDeactivationTime = desc.wakeCounterResetValue;
}

Scene::~Scene()
{
}

// RemoveActor erases the actor from m_Actors, so this loop ends. Actors go from last to first
// without waking their neighbours, and the scene is destroyed after that.
void Scene::Release()
{
    while (!m_Actors.empty())
        RemoveActor(*m_Actors.back(), false);
    m_Physics.DestroyScene(*this);
}

void Scene::SetGravity(const Vec3& gravity)
{
    if (!gravity.IsFinite())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::setGravity: invalid gravity");
    // The scene's copy is kept so the gravity can be read back.
    m_Gravity = gravity;
    m_World->world.setGravity(ToBullet(gravity));
    // Bullet passes a new gravity to awake bodies only.
    for (RigidDynamic* body : m_Bodies)
        body->ApplyGravity();
}

void Scene::SetBounceThresholdVelocity(float velocity)
{
    // The negated test also refuses NaN, which fails every comparison.
    if (!(std::isfinite(velocity) && velocity >= 0.0f))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::setBounceThresholdVelocity: invalid velocity");
    m_BounceThreshold = velocity;
    m_World->world.getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

// The scene pointer is set before AddToWorld, so the actor already knows its scene when it enters
// Bullet. Dynamic actors also go into m_Bodies, the list each step walks.
void Scene::AddActor(RigidActor& actor)
{
    if (actor.m_Scene != nullptr)
        return PHYSICS_WORLD_ERROR(kErrorInvalidOperation, "Scene::addActor: the actor is already in a scene");
    actor.m_Scene = this;
    m_Actors.push_back(&actor);
    if (actor.GetType() == kActorRigidDynamic)
        m_Bodies.push_back(static_cast<RigidDynamic*>(&actor));
    actor.AddToWorld();
}

// The order matters. Lost reports are queued while the shapes' pairs are still tracked. Touching
// bodies are woken while the actor's manifolds still exist. Joints are told before the Bullet
// object leaves the world.
void Scene::RemoveActor(RigidActor& actor, bool wakeOnLostTouch)
{
    std::vector<RigidActor*>::iterator found = std::find(m_Actors.begin(), m_Actors.end(), &actor);
    if (found == m_Actors.end())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::removeActor: the actor is not in this scene");
    for (Shape* shape : actor.m_Shapes)
        ShapeRemoved(*shape, false, true);
    if (wakeOnLostTouch)
        WakeTouching(*actor.m_Object);
    Joint::ActorLeavingScene(actor);
    actor.RemoveFromWorld();
    m_Actors.erase(found);
    if (actor.GetType() == kActorRigidDynamic)
        m_Bodies.erase(std::find(m_Bodies.begin(), m_Bodies.end(), static_cast<RigidDynamic*>(&actor)));
    actor.m_Scene = nullptr;
}

// Each actor is counted under either the static or the dynamic type flag; kinematic bodies count
// as dynamic.
uint32_t Scene::GetNbActors(uint32_t typeFlags) const
{
    uint32_t count = 0;
    for (const RigidActor* actor : m_Actors)
        count += (typeFlags & (actor->GetType() == kActorRigidStatic ? kActorTypeRigidStatic : kActorTypeRigidDynamic)) != 0;
    return count;
}

// Matching actors before start are skipped, and at most size are written. For example, with five
// matches, start 2 and size 2, the third and fourth are written and 2 is returned.
uint32_t Scene::GetActors(uint32_t typeFlags, RigidActor** buffer, uint32_t size, uint32_t start) const
{
    uint32_t index = 0, written = 0;
    for (RigidActor* actor : m_Actors)
    {
        if ((typeFlags & (actor->GetType() == kActorRigidStatic ? kActorTypeRigidStatic : kActorTypeRigidDynamic)) == 0)
            continue;
        if (index++ >= start && written < size)
            buffer[written++] = actor;
    }
    return written;
}

// Kinematic bodies are counted inside the dynamic total. Active bodies are those neither kinematic
// nor sleeping.
void Scene::GetSimulationStatistics(SimulationStatistics& statistics) const
{
    statistics = SimulationStatistics();
    statistics.nbStaticBodies = uint32_t(m_Actors.size() - m_Bodies.size());
    statistics.nbDynamicBodies = uint32_t(m_Bodies.size());
    for (const RigidDynamic* body : m_Bodies)
    {
        statistics.nbKinematicBodies += body->IsKinematic();
        statistics.nbActiveDynamicBodies += !body->IsKinematic() && !body->IsSleeping();
    }
}

// Returns the filter shader's result flags for the shapes' attributes and filter data, and writes
// its pair flags to pairFlags.
uint32_t Scene::FilterShapes(const Shape& a, const Shape& b, uint32_t& pairFlags) const
{
    pairFlags = 0;
    return m_Desc.filterShader(AttributesOf(a), a.GetSimulationFilterData(), AttributesOf(b), b.GetSimulationFilterData(), pairFlags,
        m_Desc.filterShaderData, m_Desc.filterShaderDataSize);
}

// Decides for a whole Bullet object, which is either an actor's compound or a single trigger
// shape's object.
bool Scene::FilterObjects(const btCollisionObject& objectA, const btCollisionObject& objectB) const
{
    const BulletObjectRef a = ResolveBulletObject(objectA);
    const BulletObjectRef b = ResolveBulletObject(objectB);
    // Shapes of one actor never meet, and two triggers never meet.
    if (a.actor == b.actor || (a.trigger != nullptr && b.trigger != nullptr))
        return false;
    // Static and kinematic objects meet nothing but moving bodies, except
    // that a trigger notices any body.
    if (!IsMovingBody(*a.actor) && !IsMovingBody(*b.actor))
    {
        // A kinematic body counts as dynamic here, so a trigger on a static actor still notices a
        // kinematic body.
        const bool triggerMeetsBody = (a.trigger != nullptr || b.trigger != nullptr) &&
            (a.actor->GetType() == kActorRigidDynamic || b.actor->GetType() == kActorRigidDynamic);
        if (!triggerMeetsBody)
            return false;
    }
    // A trigger's object holds only its own shape; an actor's object holds all its simulation
    // shapes.
    Shape* const* shapesA = a.trigger != nullptr ? &a.trigger : a.actor->m_SimulationShapes.data();
    const size_t countA = a.trigger != nullptr ? 1 : a.actor->m_SimulationShapes.size();
    Shape* const* shapesB = b.trigger != nullptr ? &b.trigger : b.actor->m_SimulationShapes.data();
    const size_t countB = b.trigger != nullptr ? 1 : b.actor->m_SimulationShapes.size();
    // A whole object passes when any of its shape pairs does; compound
    // children are filtered one by one through the child-pair hook.
    for (size_t i = 0; i < countA; ++i)
    {
        for (size_t j = 0; j < countB; ++j)
        {
            uint32_t pairFlags = 0;
            if ((FilterShapes(*shapesA[i], *shapesB[j], pairFlags) & (kFilterKill | kFilterSuppress)) == 0)
                return true;
        }
    }
    return false;
}

// Used after an actor's filter data changes, so existing pairs are checked again.
void Scene::ResetFiltering(RigidActor& actor)
{
    if (actor.m_Scene != this)
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::resetFiltering: the actor is not in this scene");
    // A pair the new filter data drops may be a resting contact: wake both
    // sides, as a lost touch does, so a sleeping body does not hang in the air.
    WakeTouching(*actor.m_Object);
    // The actor itself is woken as well, so it runs the new filter on the next step.
    if (IsMovingBody(actor))
        static_cast<RigidDynamic&>(actor).Body().activate(true);
    // Dropping the broadphase pairs frees their algorithms and manifolds; the pairs come back on
    // the next step and go through the new filter.
    ForgetPairsOf(*actor.m_Object);
    for (Shape* shape : actor.m_Shapes)
    {
        if (shape->m_TriggerObject != nullptr)
            ForgetPairsOf(*shape->m_TriggerObject);
    }
    // The pairs' report flags are asked again from the new filter data.
    for (auto& entry : m_Pairs->pairs)
    {
        PairTracker::State& state = entry.second;
        if (state.actors[0] == &actor || state.actors[1] == &actor)
        {
            uint32_t pairFlags = 0;
            FilterShapes(*state.shapes[0], *state.shapes[1], pairFlags);
            // Keep the lost report the old flags promised.
            state.pairFlags = pairFlags | (state.pairFlags & kPairNotifyTouchLost);
        }
    }
}

// An object outside the broadphase has no handle and therefore no pairs to forget.
void Scene::ForgetPairsOf(const btCollisionObject& object)
{
    if (object.getBroadphaseHandle() == nullptr)
        return;
    m_World->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(const_cast<btBroadphaseProxy*>(object.getBroadphaseHandle()), &m_World->dispatcher);
}

// Only manifolds that hold contacts count. Only an actor's object on the other side is considered,
// not a trigger's object, and of those only moving bodies are woken.
void Scene::WakeTouching(const btCollisionObject& object)
{
    btCollisionDispatcher& dispatcher = m_World->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* other = nullptr;
        if (manifold->getBody0() == &object)
            other = manifold->getBody1();
        else if (manifold->getBody1() == &object)
            other = manifold->getBody0();
        if (other == nullptr || other->getUserIndex() != kBulletObjectActor)
            continue;
        RigidActor* actor = static_cast<RigidActor*>(other->getUserPointer());
        if (IsMovingBody(*actor))
            static_cast<RigidDynamic*>(actor)->Body().activate(true);
    }
}

// Removes every tracked pair that names the shape and queues a lost report for it when the pair's
// flags asked for one. The flags on the report tell which side was removed.
void Scene::ShapeRemoved(Shape& shape, bool wake, bool actorRemoved)
{
    RigidActor* actor = shape.GetActor();
    if (wake && actor != nullptr)
    {
        // Trigger shapes hold nothing up, so only a simulation shape of an actor in the world
        // wakes its neighbours.
        if (shape.m_TriggerObject == nullptr && actor->m_InWorld)
            WakeTouching(*actor->m_Object);
    }
    PairTracker& tracker = *m_Pairs;
    for (auto entry = tracker.pairs.begin(); entry != tracker.pairs.end();)
    {
        PairTracker::State& state = entry->second;
        // Side 0 or 1 for the shape's place in the pair, and -1 when the pair does not name it.
        const int side = state.shapes[0] == &shape ? 0 : state.shapes[1] == &shape ? 1 : -1;
        if (side < 0)
        {
            ++entry;
            continue;
        }
        if (state.trigger)
        {
            if ((state.pairFlags & kPairNotifyTouchLost) != 0)
            {
                TriggerPair pair = state.ToTriggerPair(kPairNotifyTouchLost);
                pair.flags = side == 0 ? kTriggerPairRemovedTriggerShape : kTriggerPairRemovedOtherShape;
                tracker.removedTriggers.push_back(pair);
            }
        }
        else if ((state.pairFlags & kPairNotifyTouchLost) != 0)
        {
            PairTracker::RemovedContact removed;
            removed.header.actors[0] = state.actors[0];
            removed.header.actors[1] = state.actors[1];
            // The header marks a removed actor only when the whole actor is leaving, not for a
            // single shape.
            if (actorRemoved)
                removed.header.flags = side == 0 ? kPairHeaderRemovedActor0 : kPairHeaderRemovedActor1;
            removed.pair.shapes[0] = state.shapes[0];
            removed.pair.shapes[1] = state.shapes[1];
            removed.pair.flags = side == 0 ? kContactPairRemovedShape0 : kContactPairRemovedShape1;
            removed.pair.events = kPairNotifyTouchLost;
            tracker.removedContacts.push_back(removed);
        }
        entry = tracker.pairs.erase(entry);
    }
}

// Runs the whole step at once inside this call. The scratch buffer and the control flag are
// ignored.
bool Scene::Simulate(float dt, LightCpuTask* completionTask, void* scratch, uint32_t scratchSize, bool controlSimulation)
{
    (void)scratch;
    (void)scratchSize;
    (void)controlSimulation;
    if (!(std::isfinite(dt) && dt > 0.0f))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Scene::simulate: the step must be finite and positive");
        return false;
    }
    // The pair tracker is rebuilt in FetchResults, so a step between fetches would lose that
    // step's reports.
    if (m_ResultsPending)
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidOperation, "Scene::simulate: the results of the previous step were not fetched");
        return false;
    }
    // The task is held for the length of the step and released when it ends, all before this call
    // returns.
    if (completionTask != nullptr)
        completionTask->AddReference();

    // Bullet's solver iterations are per world: the most any body asks for.
    uint32_t iterations = 0;
    for (RigidDynamic* body : m_Bodies)
    {
        body->PrepareStep(dt);
        if (!body->IsKinematic())
            iterations = std::max(iterations, body->m_PositionIterations);
        // Trigger objects are moved to their bodies' poses before the step and again after it, so
        // the overlaps checked and the poses read back agree.
        body->PlaceTriggers();
    }
    m_World->world.getSolverInfo().m_numIterations = iterations > 0 ? int(iterations) : 6;

    // Joints are prepared before the step and finished after it, around Bullet's own step.
    Joint::PrepareStep(*this, dt);
    // With zero maximum substeps, Bullet takes exactly one step of dt and does no interpolation.
    m_World->world.stepSimulation(dt, 0, dt);
    Joint::FinishStep(*this, dt);

    for (RigidDynamic* body : m_Bodies)
    {
        body->FinishStep();
        body->PlaceTriggers();
    }
    // Set until FetchResults clears it.
    m_ResultsPending = true;
    if (completionTask != nullptr)
        completionTask->RemoveReference();
    return true;
}

// The step is done inside Simulate, so this is true from the end of Simulate until the fetch.
bool Scene::CheckResults(bool) const
{
    return m_ResultsPending;
}

// Builds this step's reports from Bullet's manifolds, compares them with the tracked pairs, and
// delivers them through the callback. The error state is always 0.
bool Scene::FetchResults(bool, uint32_t* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    if (!m_ResultsPending)
        return false;
    m_ResultsPending = false;

    PairTracker& tracker = *m_Pairs;
    // Every tracked pair starts out not touching; the manifolds below mark those that still touch.
    for (auto& entry : tracker.pairs)
    {
        entry.second.touching = false;
        entry.second.points.clear();
    }

    btCollisionDispatcher& dispatcher = m_World->dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const int contacts = manifold->getNumContacts();
        if (contacts == 0)
            continue;
        const BulletObjectRef ref0 = ResolveBulletObject(*manifold->getBody0());
        const BulletObjectRef ref1 = ResolveBulletObject(*manifold->getBody1());
        // A pair counts as asleep only when both of its objects are inactive.
        const bool asleep = !manifold->getBody0()->isActive() && !manifold->getBody1()->isActive();
        const bool trigger = ref0.trigger != nullptr || ref1.trigger != nullptr;
        // Consecutive points mostly name the same shape pair.
        const Shape* lastA = nullptr;
        const Shape* lastB = nullptr;
        PairTracker::State* lastState = nullptr;
        for (int p = 0; p < contacts; ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // The child index was changed into the actor's shape index in ContactAdded.
            Shape* shapeA = ref0.trigger != nullptr ? ref0.trigger : ref0.actor->ShapeOfChild(point.m_index0);
            Shape* shapeB = ref1.trigger != nullptr ? ref1.trigger : ref1.actor->ShapeOfChild(point.m_index1);
            if (shapeA == nullptr || shapeB == nullptr)
                continue;
            // A trigger needs actual contact, at a distance of 0 or less. Other pairs count points
            // within the two contact offsets. For example, with offsets 0.02 and 0.01, a point at
            // 0.025 counts and one at 0.035 is skipped.
            const float limit = trigger ? 0.0f : shapeA->m_ContactOffset + shapeB->m_ContactOffset;
            if (point.getDistance() > limit)
                continue;
            // The state is looked up again only when the shape pair changes from the previous
            // point.
            PairTracker::State* state = lastState;
            if (shapeA != lastA || shapeB != lastB)
            {
                lastA = shapeA;
                lastB = shapeB;
                state = nullptr;
                // The trigger goes first in a trigger pair.
                Shape* first = shapeA;
                Shape* second = shapeB;
                RigidActor* firstActor = ref0.actor;
                RigidActor* secondActor = ref1.actor;
                if (ref1.trigger != nullptr)
                {
                    std::swap(first, second);
                    std::swap(firstActor, secondActor);
                }
                const PairTracker::Key key = PairTracker::MakeKey(first, second);
                auto found = tracker.pairs.find(key);
                if (found != tracker.pairs.end())
                {
                    state = &found->second;
                }
                else
                {
                    // A new pair is tracked only if its filter asks for some touch report.
                    // Otherwise the filter is asked again at the next fetch.
                    uint32_t pairFlags = 0;
                    FilterShapes(*first, *second, pairFlags);
                    if ((pairFlags & kPairNotifyAnyTouch) != 0)
                    {
                        PairTracker::State fresh;
                        fresh.shapes[0] = first;
                        fresh.shapes[1] = second;
                        fresh.actors[0] = firstActor;
                        fresh.actors[1] = secondActor;
                        fresh.pairFlags = pairFlags;
                        fresh.trigger = trigger;
                        fresh.isNew = true;
                        fresh.touching = false;
                        fresh.asleep = false;
                        state = &tracker.pairs.emplace(key, std::move(fresh)).first->second;
                    }
                }
                lastState = state;
            }
            if (state == nullptr)
                continue;
            state->touching = true;
            state->asleep = asleep;
            if (trigger)
                continue;
            // Reported from the second shape toward the first.
            const bool flipped = state->shapes[0] != shapeA;
            ContactPoint contact;
            contact.position = FromBullet(point.getPositionWorldOnB());
            contact.separation = point.getDistance();
            const btVector3 normal = flipped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
            contact.normal = FromBullet(normal);
            // The impulse vector is the normal scaled by the impulse the solver applied to the
            // point.
            contact.impulse = FromBullet(normal * point.getAppliedImpulse());
            state->points.push_back(contact);
        }
    }

    tracker.triggers.clear();
    tracker.contacts.clear();
    // Reports queued for removed shapes come first in this fetch's lists.
    for (const PairTracker::RemovedContact& removed : tracker.removedContacts)
        tracker.contacts.emplace_back(removed.header, removed.pair);
    tracker.triggers.insert(tracker.triggers.end(), tracker.removedTriggers.begin(), tracker.removedTriggers.end());
    tracker.removedContacts.clear();
    tracker.removedTriggers.clear();

    for (auto entry = tracker.pairs.begin(); entry != tracker.pairs.end();)
    {
        PairTracker::State& state = entry->second;
        uint32_t events = 0;
        if (state.touching)
            events = state.isNew ? kPairNotifyTouchFound : (state.asleep || state.trigger ? 0u : uint32_t(kPairNotifyTouchPersists));
        else
            events = kPairNotifyTouchLost;
        events &= state.pairFlags;
        if (events != 0)
        {
            if (state.trigger)
            {
                tracker.triggers.push_back(state.ToTriggerPair(events));
            }
            else
            {
                ContactPairHeader header;
                header.actors[0] = state.actors[0];
                header.actors[1] = state.actors[1];
                ContactPair pair;
                pair.shapes[0] = state.shapes[0];
                pair.shapes[1] = state.shapes[1];
                // The points stay in the pair's own storage, which the next fetch clears.
                pair.points = state.points.data();
                pair.pointCount = uint32_t(state.points.size());
                pair.events = uint16_t(events);
                tracker.contacts.emplace_back(header, pair);
            }
        }
        // Pairs no longer touching are erased, so a later touch is reported as found again.
        state.isNew = false;
        if (state.touching)
            ++entry;
        else
            entry = tracker.pairs.erase(entry);
    }

    // Joint breaks are handled before the callback is checked and before triggers and contacts are
    // delivered.
    Joint::DeliverBreaks(*this, m_Callback);
    if (m_Callback == nullptr)
        return true;
    // All trigger reports go out in a single call.
    if (!tracker.triggers.empty())
        m_Callback->OnTrigger(tracker.triggers.data(), uint32_t(tracker.triggers.size()));
    // One call per actor pair.
    std::stable_sort(tracker.contacts.begin(), tracker.contacts.end(), [](const std::pair<ContactPairHeader, ContactPair>& x, const std::pair<ContactPairHeader, ContactPair>& y) {
        // The sort is stable, so within an actor pair the queued removals stay ahead of the
        // tracked pairs.
        return std::make_pair(x.first.actors[0], x.first.actors[1]) < std::make_pair(y.first.actors[0], y.first.actors[1]);
    });
    for (size_t start = 0; start < tracker.contacts.size();)
    {
        // The whole group uses its first entry's header, flags included.
        const ContactPairHeader header = tracker.contacts[start].first;
        tracker.group.clear();
        size_t end = start;
        // Entries with the same actor pair are adjacent after the sort, so the group ends at the
        // first entry with a different pair.
        for (; end < tracker.contacts.size() && tracker.contacts[end].first.actors[0] == header.actors[0] && tracker.contacts[end].first.actors[1] == header.actors[1]; ++end)
            tracker.group.push_back(tracker.contacts[end].second);
        m_Callback->OnContact(header, tracker.group.data(), uint32_t(tracker.group.size()));
        start = end;
    }
    return true;
}
}

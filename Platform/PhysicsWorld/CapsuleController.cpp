/*
 * Moves a kinematic capsule through a Bullet world by sweeps. Each move is an up pass for the
 * step, up to eight sideways passes that slide along what they hit, and a down pass; the capsule's
 * actor is then placed at the result and every hit is reported. Each controller also keeps a
 * Bullet capsule of its own outside the world, its Sweeper object, which other controllers' sweeps
 * test one by one. World objects are found through convexSweepTest filtered by WorldSweep. The
 * manager keeps the list of controllers and the set of their actors' objects so that sweeps skip
 * those objects. Controllers and the manager live in memory from the foundation's allocator and
 * destroy themselves in Release.
 */
#include "Platform/PhysicsWorld/CapsuleController.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/ControllerManager.h"
#include "Platform/PhysicsWorld/Geometry.h"
#include "Platform/PhysicsWorld/Material.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/RigidDynamic.h"
#include "Platform/PhysicsWorld/SceneWorld.h"
#include "Platform/PhysicsWorld/Shape.h"

namespace PhysicsWorld
{
namespace
{
// How far short of a hit a pass stops, and how far it then steps back from
// the surface, so that the next sweep starts clear of it.
const float kSweepBackoff = 0.002f;
const float kSurfacePushOut = 0.001f;
// A move slides at most this many times; any motion left after the last slide is dropped.
const int kSideIterations = 8;
// A pass shorter than this is not swept at all.
const float kNegligibleMove = 1e-6f;

// NaN and the infinities fail the isfinite test, so they are refused together with zero and
// negative values.
bool IsFinitePositive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

bool IsFiniteAtLeastZero(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

// Bullet's capsule stands on its Y axis; this turns it onto `up`.
btQuaternion RotationOntoUp(const Vec3& up)
{
    btVector3 from(0.0f, 1.0f, 0.0f);
    btVector3 to = ToBullet(up);
    // Example: an up of (0,1,0) gives the identity, and an up of (0,0,1) gives a quarter turn
    // about X.
    return shortestArcQuatNormalize2(from, to);
}
}

// A hit is kept until the move ends, so that reports go out only after the position is final.
// `other` is set for a hit on a controller; otherwise the shape, actor, triangle and object
// describe the world hit.
struct CapsuleController::PendingHit
{
    float distance = 0.0f;
    Vec3 normal;
    Vec3 point;
    Vec3 dir;
    float length = 0.0f;
    Shape* shape = nullptr;
    RigidActor* actor = nullptr;
    CapsuleController* other = nullptr;
    uint32_t triangle = 0;
    const btCollisionObject* object = nullptr;
};

// Declares Bullet's aligned operator new, since the constructor creates this type with plain new.
struct CapsuleController::Sweeper
{
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // The capsule grown by the contact offset, swept through the world.
    std::unique_ptr<btCapsuleShape> cast;
    // The capsule itself, as other controllers meet it.
    std::unique_ptr<btCapsuleShape> body;
    // This object is never added to the world: only other controllers' sweeps test against it. Its
    // transform follows the position through PlaceActor and RebuildShapes.
    btCollisionObject object;
    // The turn from Bullet's Y-standing capsule onto the up direction, set once at construction.
    btQuaternion turn;
};

namespace
{
// Keeps the nearest world hit that passes the controller's filters; controller actors and the
// sweeping controller's own actor are rejected in the broadphase.
class WorldSweep : public btCollisionWorld::ConvexResultCallback
{
public:
    typedef Shape* (*ShapeFinder)(const btCollisionObject& object, int localIndex, RigidActor*& actor, uint32_t& triangle);

    WorldSweep(const ControllerManager& manager, const btCollisionObject* own, const ControllerFilters& filters, ShapeFinder finder)
        : m_Manager(manager)
        , m_Own(own)
        , m_Filters(filters)
        , m_Finder(finder)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The sweeping controller's own actor, objects that are not tagged as actors, and any
        // controller's actor are skipped; controllers are met through their Sweeper objects
        // instead.
        if (object == m_Own || object->getUserIndex() != kBulletObjectActor || m_Manager.IsControllerObject(object))
            return false;
        const RigidActor* actor = static_cast<const RigidActor*>(object->getUserPointer());
        // Static actors need kQueryStatic in filterFlags, and every other actor needs
        // kQueryDynamic.
        const uint32_t wanted = actor->GetType() == kActorRigidStatic ? kQueryStatic : kQueryDynamic;
        return (m_Filters.filterFlags & wanted) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override
    {
        // Bullet may report hits in any order. Only nearer hits are considered, and returning the
        // current fraction leaves the best hit unchanged.
        if (result.m_hitFraction >= m_closestHitFraction)
            return m_closestHitFraction;
        RigidActor* actor = nullptr;
        uint32_t triangle = 0;
        // For a compound the local index names the child shape, and for a mesh it names the
        // triangle; it is -1 when Bullet gives no local info.
        Shape* shape = m_Finder(*result.m_hitCollisionObject, result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1, actor, triangle);
        // Shapes without the scene-query flag, and triggers, never stop the capsule.
        if (shape == nullptr || (shape->GetFlags() & kShapeSceneQuery) == 0 || shape->IsTrigger())
            return m_closestHitFraction;
        const FilterData data = m_Filters.filterData != nullptr ? *m_Filters.filterData : FilterData();
        if ((m_Filters.filterFlags & kQueryPrefilter) != 0 && m_Filters.filterCallback != nullptr)
        {
            uint32_t hitFlags = 0;
            // Only an answer of kQueryHitNone drops the hit; any other answer keeps it.
            if (m_Filters.filterCallback->PreFilter(data, shape, actor, hitFlags) == kQueryHitNone)
                return m_closestHitFraction;
        }
        if ((m_Filters.filterFlags & kQueryPostfilter) != 0 && m_Filters.filterCallback != nullptr)
        {
            if (m_Filters.filterCallback->PostFilter(data, shape, actor) == kQueryHitNone)
                return m_closestHitFraction;
        }
        m_closestHitFraction = result.m_hitFraction;
        found = true;
        normal = result.m_hitNormalLocal;
        point = result.m_hitPointLocal;
        hitShape = shape;
        hitObject = result.m_hitCollisionObject;
        hitActor = actor;
        hitTriangle = triangle;
        return m_closestHitFraction;
    }

    bool found = false;
    btVector3 normal;
    btVector3 point;
    Shape* hitShape = nullptr;
    const btCollisionObject* hitObject = nullptr;
    RigidActor* hitActor = nullptr;
    uint32_t hitTriangle = 0;

private:
    const ControllerManager& m_Manager;
    const btCollisionObject* m_Own;
    const ControllerFilters& m_Filters;
    ShapeFinder m_Finder;
};
}

// --- Description -------------------------------------------------------------

bool CapsuleControllerDesc::IsValid() const
{
    // The step offset may reach the capsule's full height, height + 2·radius; for example, radius
    // 0.5 and height 1 allow a step of up to 2. The up direction must be a unit vector, within
    // 1e-3 on its squared length.
    return scaleCoeff >= 0.0f && volumeGrowth >= 1.0f && density >= 0.0f && slopeLimit >= 0.0f && stepOffset >= 0.0f &&
        contactOffset > 0.0f && material != nullptr && radius > 0.0f && height > 0.0f && stepOffset <= height + 2.0f * radius &&
        std::isfinite(radius) && std::isfinite(height) && std::isfinite(contactOffset) && std::isfinite(stepOffset) &&
        std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) && upDirection.IsFinite() &&
        std::fabs(upDirection.x * upDirection.x + upDirection.y * upDirection.y + upDirection.z * upDirection.z - 1.0f) < 1e-3f;
}

// --- Controller ----------------------------------------------------------------

CapsuleController::CapsuleController(ControllerManager& manager, const CapsuleControllerDesc& desc)
    : userData(desc.userData)
    , m_Manager(manager)
    , m_Position(desc.position)
    , m_Up(desc.upDirection)
    , m_Radius(desc.radius)
    , m_Height(desc.height)
    , m_StepOffset(desc.stepOffset)
    , m_ContactOffset(desc.contactOffset)
    , m_SlopeLimit(desc.slopeLimit)
    , m_ScaleCoeff(desc.scaleCoeff)
    , m_Density(desc.density)
    , m_Report(desc.reportCallback)
    , m_Sweeper(new Sweeper())
{
    m_Sweeper->turn = RotationOntoUp(m_Up);
}

CapsuleController::~CapsuleController()
{
}

bool CapsuleController::Build(const CapsuleControllerDesc& desc)
{
    Physics* physics = &m_Manager.m_Scene.m_Physics;
    // The position is kept in doubles and converted to floats for the actor's pose.
    const Pose pose(Vec3(float(m_Position.x), float(m_Position.y), float(m_Position.z)), FromBullet(m_Sweeper->turn));
    m_Actor = physics->CreateRigidDynamic(pose);
    if (m_Actor == nullptr)
        return false;
    m_Actor->SetRigidBodyFlag(kRigidBodyKinematic, true);
    // The world's capsule lies on X; the actor stands on Y.
    const float coefficient = std::max(m_ScaleCoeff, 1e-3f);
    m_Shape = physics->CreateShape(CapsuleGeometry(m_Radius * coefficient, m_Height * 0.5f * coefficient), *desc.material);
    if (m_Shape == nullptr)
    {
        m_Actor->Release();
        m_Actor = nullptr;
        return false;
    }
    // A quarter turn about Z takes the X axis onto Y.
    m_Shape->SetLocalPose(Pose(Vec3(), Quat(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f))));
    m_Actor->AttachShape(*m_Shape);
    const float pi = 3.14159265f;
    // A cylinder plus the sphere made by the two caps, πr²h + 4/3·πr³. Example: r 0.5 and h 1 give
    // about 1.309, so a density of 2 gives a mass of about 2.62.
    const float volume = pi * m_Radius * m_Radius * (m_Height + m_Radius * 4.0f / 3.0f);
    if (m_Density > 0.0f && volume > 0.0f)
        m_Actor->SetMass(m_Density * volume);
    m_Manager.m_Scene.AddActor(*m_Actor);
    // Recording the object makes every controller's WorldSweep skip this actor.
    m_Manager.m_Objects.insert(m_Actor->m_Object);
    RebuildShapes();
    return true;
}

void CapsuleController::RebuildShapes()
{
    Sweeper& sweeper = *m_Sweeper;
    // Only the radius grows by the contact offset; Bullet's height is the straight part, so the
    // cast capsule is 2·contactOffset longer overall.
    sweeper.cast.reset(new btCapsuleShape(m_Radius + m_ContactOffset, m_Height));
    sweeper.body.reset(new btCapsuleShape(m_Radius, m_Height));
    // Other controllers sweep their grown capsule against this ungrown one, so two controllers
    // stop about one contact offset apart.
    sweeper.object.setCollisionShape(sweeper.body.get());
    sweeper.object.setWorldTransform(btTransform(sweeper.turn, btVector3(float(m_Position.x), float(m_Position.y), float(m_Position.z))));
    if (m_Shape != nullptr)
    {
        const float coefficient = std::max(m_ScaleCoeff, 1e-3f);
        m_Shape->SetGeometry(CapsuleGeometry(m_Radius * coefficient, m_Height * 0.5f * coefficient));
    }
}

void CapsuleController::Release()
{
    // Forget comes first so that the controller leaves the manager's list; the manager's Release
    // loop depends on the list shrinking.
    m_Manager.Forget(*this);
    if (m_Actor != nullptr)
    {
        m_Manager.m_Objects.erase(m_Actor->m_Object);
        if (m_Actor->GetScene() != nullptr)
            m_Actor->GetScene()->RemoveActor(*m_Actor);
        m_Actor->Release();
        m_Actor = nullptr;
    }
    // The allocator is fetched before the destructor runs, because m_Manager cannot be read
    // afterwards.
    AllocatorCallback& allocator = m_Manager.m_Scene.m_Physics.GetFoundation().GetAllocator();
    // The explicit destructor and Deallocate undo the placement new in CreateController; no member
    // may be touched after this.
    this->~CapsuleController();
    allocator.Deallocate(this);
}

void CapsuleController::PlaceActor(bool teleport)
{
    const Vec3 at(float(m_Position.x), float(m_Position.y), float(m_Position.z));
    m_Sweeper->object.setWorldTransform(btTransform(m_Sweeper->turn, ToBullet(at)));
    if (m_Actor == nullptr)
        return;
    const Pose pose(at, FromBullet(m_Sweeper->turn));
    // In a scene, the kinematic target moves the actor at the next simulation step; a teleport, or
    // an actor with no scene, gets its pose at once.
    if (m_Actor->GetScene() != nullptr)
        m_Actor->SetKinematicTarget(pose);
    if (teleport || m_Actor->GetScene() == nullptr)
        m_Actor->SetGlobalPose(pose, false);
}

bool CapsuleController::SetPosition(const ExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Controller::setPosition: invalid position");
        return false;
    }
    m_Position = position;
    PlaceActor(true);
    return true;
}

ExtendedVec3 CapsuleController::GetFootPosition() const
{
    // The foot lies below the centre by half the height, the radius and the contact offset.
    // Example: height 2, radius 0.5, offset 0.1 and up (0,1,0) put the foot of a centre at y 10 at
    // y 8.4.
    const double drop = double(m_Height * 0.5f + m_Radius + m_ContactOffset);
    return ExtendedVec3(m_Position.x - m_Up.x * drop, m_Position.y - m_Up.y * drop, m_Position.z - m_Up.z * drop);
}

bool CapsuleController::SetRadius(float radius)
{
    if (!IsFinitePositive(radius))
        return false;
    m_Radius = radius;
    RebuildShapes();
    return true;
}

bool CapsuleController::SetHeight(float height)
{
    if (!IsFinitePositive(height))
        return false;
    m_Height = height;
    RebuildShapes();
    return true;
}

void CapsuleController::SetStepOffset(float offset)
{
    // An invalid value is ignored without any error.
    if (IsFiniteAtLeastZero(offset))
        m_StepOffset = offset;
}

void CapsuleController::SetContactOffset(float offset)
{
    if (!IsFinitePositive(offset))
        return;
    m_ContactOffset = offset;
    RebuildShapes();
}

void CapsuleController::SetSlopeLimit(float cosine)
{
    // The limit is compared with the up component of a surface normal. So 0.707 allows slopes up
    // to about 45°, and 0 allows any surface whose normal does not point down.
    if (IsFiniteAtLeastZero(cosine))
        m_SlopeLimit = cosine;
}

// --- Sweeps --------------------------------------------------------------------

Shape* CapsuleController::HitShape(const btCollisionObject& object, int localIndex, RigidActor*& actor, uint32_t& triangle)
{
    // Every object that passes WorldSweep's broadphase test carries its actor as its user pointer.
    actor = static_cast<RigidActor*>(object.getUserPointer());
    triangle = 0;
    if (actor->m_Compound != nullptr)
    {
        Shape* shape = actor->ShapeOfChild(localIndex);
        // A child index with no shape falls back to the first child.
        return shape != nullptr ? shape : actor->ShapeOfChild(0);
    }
    // For an actor that is not a compound, a non-negative local index is a triangle of its mesh.
    if (localIndex >= 0)
        triangle = uint32_t(localIndex);
    return actor->ShapeOfChild(0);
}

bool CapsuleController::Sweep(const Vec3& from, const Vec3& direction, float length, const ControllerFilters& filters, PendingHit& hit) const
{
    const Sweeper& sweeper = *m_Sweeper;
    const btVector3 start = ToBullet(from);
    const btVector3 end = start + ToBullet(direction) * length;
    const btTransform startPose(sweeper.turn, start);
    const btTransform endPose(sweeper.turn, end);

    // The sweeping controller's own actor is excluded, so the capsule never hits itself.
    WorldSweep world(m_Manager, m_Actor != nullptr ? m_Actor->m_Object : nullptr, filters, &CapsuleController::HitShape);
    m_Manager.m_Scene.m_World->world.convexSweepTest(sweeper.cast.get(), startPose, endPose, world);
    // 2.0 marks that there is no world hit; any real fraction, which is at most 1, beats it.
    float best = world.found ? world.m_closestHitFraction : 2.0f;
    btVector3 normal = world.normal;
    btVector3 point = world.point;
    CapsuleController* other = nullptr;

    // Each other controller is tested directly against its Sweeper object, which lies outside the
    // world. cctFilterCallback may veto any pair.
    for (CapsuleController* candidate : m_Manager.m_Controllers)
    {
        if (candidate == this || (filters.cctFilterCallback != nullptr && !filters.cctFilterCallback->Filter(*this, *candidate)))
            continue;
        btCollisionWorld::ClosestConvexResultCallback result(start, end);
        // Seeding the search with the best fraction so far makes Bullet ignore farther hits on
        // this controller.
        result.m_closestHitFraction = std::min(best, 1.0f);
        btCollisionObject& object = candidate->m_Sweeper->object;
        btCollisionWorld::objectQuerySingle(sweeper.cast.get(), startPose, endPose, &object, object.getCollisionShape(), object.getWorldTransform(), result, 0.0f);
        if (result.hasHit() && result.m_closestHitFraction < best)
        {
            best = result.m_closestHitFraction;
            normal = result.m_hitNormalWorld;
            point = result.m_hitPointWorld;
            other = candidate;
        }
    }
    // A best fraction above 1 means that neither the world nor any controller was hit within the
    // length.
    if (best > 1.0f)
        return false;

    // A normal that is nearly zero, as when the sweep starts in contact, is replaced by one that
    // opposes the motion.
    if (normal.length2() < 1e-12f)
        normal = -ToBullet(direction);
    normal.normalize();
    // Facing the capsule, whichever side Bullet gave it from.
    if (normal.dot(ToBullet(direction)) > 0.0f)
        normal = -normal;
    hit = PendingHit();
    // Example: a length of 2 and a fraction of 0.25 give a distance of 0.5.
    hit.distance = best * length;
    hit.normal = FromBullet(normal);
    hit.point = FromBullet(point);
    hit.dir = direction;
    hit.length = length;
    if (other != nullptr)
    {
        hit.other = other;
    }
    else
    {
        hit.shape = world.hitShape;
        hit.object = world.hitObject;
        hit.actor = world.hitActor;
        hit.triangle = world.hitTriangle;
    }
    return true;
}

// The normal of the face under a hit, which decides whether it can be stood
// on: a capsule meets an edge with a normal leaning away from both faces.
// A short ray from above, nudged past the contact into the surface, finds the
// face; the contact normal stands when the ray finds nothing there.
float CapsuleController::UpComponentOfSurface(const PendingHit& hit) const
{
    const btVector3 up = ToBullet(m_Up);
    const btVector3 contact = ToBullet(hit.normal);
    // Controller hits have no object, so their contact normal is used as it is.
    if (hit.object == nullptr)
        return contact.dot(up);
    btVector3 across = contact - up * contact.dot(up);
    if (across.length2() > 1e-12f)
        across.normalize();
    const float kProbe = 0.05f;
    const float kNudge = 0.01f;
    // Example: with up (0,1,0) and a contact normal of (0.6,0.8,0) at an edge, `across` is
    // (1,0,0). The ray runs down through the point moved by -0.01 in x, finds the top face with
    // normal (0,1,0), and gives 1 instead of 0.8.
    const btVector3 at = ToBullet(hit.point) - across * kNudge;
    const btVector3 from = at + up * kProbe;
    const btVector3 to = at - up * kProbe;
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
        const_cast<btCollisionObject*>(hit.object), hit.object->getCollisionShape(), hit.object->getWorldTransform(), ray);
    if (!ray.hasHit())
        return contact.dot(up);
    btVector3 face = ray.m_hitNormalWorld;
    if (face.length2() < 1e-12f)
        return contact.dot(up);
    face.normalize();
    // fabs counts a face normal the same whichever side the ray meets it from.
    return std::fabs(face.dot(up));
}

// --- Move ----------------------------------------------------------------------

bool CapsuleController::Passes(const Vec3& displacement, float stepOffset, float minDistance, const ControllerFilters& filters, Vec3& position,
    std::vector<PendingHit>& hits, uint32_t& flags) const
{
    const btVector3 up = ToBullet(m_Up);
    const btVector3 motion = ToBullet(displacement);
    const float vertical = motion.dot(up);
    const btVector3 side = motion - up * vertical;
    btVector3 p = ToBullet(position);
    // The grown capsule's bottom before the move: a side hit higher above it
    // than the step offset is a wall, however its normal leans.
    const float foot = p.dot(up) - (m_Height * 0.5f + m_Radius + m_ContactOffset);

    float climbed = 0.0f;
    // The up pass rises by the upward part of the move plus the step offset. Example: a vertical
    // of -0.1 and a step of 0.3 give 0.3; a vertical of 0.2 and no step give 0.2.
    const float upLength = std::max(vertical, 0.0f) + stepOffset;
    if (upLength > kNegligibleMove && upLength >= minDistance)
    {
        PendingHit hit;
        float moved = upLength;
        if (Sweep(FromBullet(p), m_Up, upLength, filters, hit))
        {
            // The pass stops kSweepBackoff short of the hit so that the next sweep does not start
            // in contact; a hit closer than that gives no movement.
            moved = std::max(0.0f, hit.distance - kSweepBackoff);
            hits.push_back(hit);
            if (vertical > 0.0f)
                flags |= kControllerCollisionUp;
        }
        p += up * moved;
        // Only the part of the rise that came from the step offset is given back by the down pass;
        // a rise asked for by the move is kept.
        climbed = std::min(moved, stepOffset);
    }

    btVector3 rest = side;
    // Leftover motion shorter than minDistance is dropped as well.
    const float sideThreshold = std::max(minDistance, kNegligibleMove);
    for (int i = 0; i < kSideIterations; ++i)
    {
        const float length = rest.length();
        if (length < sideThreshold)
            break;
        const btVector3 dir = rest / length;
        PendingHit hit;
        if (!Sweep(FromBullet(p), FromBullet(dir), length, filters, hit))
        {
            p += rest;
            break;
        }
        const float moved = std::max(0.0f, hit.distance - kSweepBackoff);
        p += dir * moved;
        hits.push_back(hit);
        const btVector3 n = ToBullet(hit.normal);
        btVector3 left = dir * (length - moved);
        // Walkable means flat enough by the slope limit, with the hit point no higher above the
        // foot before the move than the step offset.
        const bool walkable = UpComponentOfSurface(hit) >= m_SlopeLimit && ToBullet(hit.point).dot(up) - foot <= stepOffset;
        if (walkable)
        {
            // On walkable ground the leftover motion slides along the full normal, so it may
            // follow the slope upward.
            left -= n * left.dot(n);
        }
        else
        {
            flags |= kControllerCollisionSides;
            // Against a wall only the horizontal part of the normal takes motion away, so the
            // capsule slides along the wall without being lifted by it.
            btVector3 across = n - up * n.dot(up);
            if (across.length2() > 1e-12f)
            {
                across.normalize();
                left -= across * left.dot(across);
            }
            else
            {
                // A hit whose normal lies straight along up but that is not walkable drops the
                // rest of the motion.
                left.setZero();
            }
            // Steep surfaces are never climbed.
            if (left.dot(up) > 0.0f)
                left -= up * left.dot(up);
        }
        p += n * kSurfacePushOut;
        rest = left;
    }

    bool steep = false;
    // The down pass drops what the step climbed plus any downward part of the move. Example: a
    // vertical of -0.1 with 0.3 climbed gives 0.4.
    const float downLength = std::max(-vertical, 0.0f) + climbed;
    if (downLength > kNegligibleMove && downLength >= minDistance)
    {
        PendingHit hit;
        if (Sweep(FromBullet(p), Vec3(-m_Up.x, -m_Up.y, -m_Up.z), downLength, filters, hit))
        {
            p -= up * std::max(0.0f, hit.distance - kSweepBackoff);
            hits.push_back(hit);
            flags |= kControllerCollisionDown;
            // Too steep to stand on, or a ledge higher than a step: the step fails.
            steep = UpComponentOfSurface(hit) < m_SlopeLimit || ToBullet(hit.point).dot(up) - foot > stepOffset + std::max(vertical, 0.0f) + kSweepBackoff;
        }
        else
        {
            // With no hit the full drop is taken, so the capsule may end below where it started.
            p -= up * downLength;
        }
    }
    position = FromBullet(p);
    return steep;
}

// The third argument and the last are not used.
uint32_t CapsuleController::Move(const Vec3& displacement, float minDistance, float, const ControllerFilters& filters, const void*)
{
    if (!displacement.IsFinite())
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Controller::move: invalid displacement");
        return 0;
    }
    // Sweeps run in floats near the controller; the position stays in doubles.
    const Vec3 start(float(m_Position.x), float(m_Position.y), float(m_Position.z));
    const float vertical = displacement.x * m_Up.x + displacement.y * m_Up.y + displacement.z * m_Up.z;
    const Vec3 side(displacement.x - m_Up.x * vertical, displacement.y - m_Up.y * vertical, displacement.z - m_Up.z * vertical);
    const bool sideways = side.x * side.x + side.y * side.y + side.z * side.z > kNegligibleMove * kNegligibleMove;
    // The step offset applies only to sideways moves that do not rise, so jumps and purely
    // vertical moves never step.
    const float stepOffset = sideways && vertical <= 0.0f ? m_StepOffset : 0.0f;

    std::vector<PendingHit> hits;
    uint32_t flags = 0;
    Vec3 end = start;
    const bool steep = Passes(displacement, stepOffset, minDistance, filters, end, hits, flags);
    // The result of the second attempt is taken whether or not it ends steep.
    if (steep && stepOffset > 0.0f)
    {
        // The step ended on a slope too steep to stand on: the move again without it.
        hits.clear();
        flags = 0;
        end = start;
        Passes(displacement, 0.0f, minDistance, filters, end, hits, flags);
    }

    // Only the change is taken from the float sweep and added in doubles, so positions far from
    // the origin keep their precision.
    m_Position.x += double(end.x) - double(start.x);
    m_Position.y += double(end.y) - double(start.y);
    m_Position.z += double(end.z) - double(start.z);
    m_CollisionFlags = flags;
    // false: in a scene the actor follows by its kinematic target rather than by teleport.
    PlaceActor(false);

    if (m_Report != nullptr)
    {
        // Hits go out in pass order (up, sides, down); those of a discarded first attempt were
        // cleared above.
        for (const PendingHit& pending : hits)
        {
            if (pending.other != nullptr)
            {
                ControllersHit hit;
                hit.controller = this;
                hit.worldPos = ExtendedVec3(pending.point.x, pending.point.y, pending.point.z);
                hit.worldNormal = pending.normal;
                hit.dir = pending.dir;
                hit.length = pending.length;
                hit.other = pending.other;
                m_Report->OnControllerHit(hit);
            }
            else
            {
                ControllerShapeHit hit;
                hit.controller = this;
                hit.worldPos = ExtendedVec3(pending.point.x, pending.point.y, pending.point.z);
                hit.worldNormal = pending.normal;
                hit.dir = pending.dir;
                hit.length = pending.length;
                hit.shape = pending.shape;
                hit.actor = pending.actor;
                hit.triangleIndex = pending.triangle;
                m_Report->OnShapeHit(hit);
            }
        }
    }
    return flags;
}

// --- Manager -------------------------------------------------------------------

ControllerManager* CreateControllerManager(Scene& scene)
{
    // Before Physics exists there is no allocator, and null is returned.
    Physics* physics = Physics::Get();
    if (physics == nullptr)
        return nullptr;
    void* memory = physics->GetFoundation().GetAllocator().Allocate(sizeof(ControllerManager), "ControllerManager", __FILE__, __LINE__);
    return memory != nullptr ? new (memory) ControllerManager(scene) : nullptr;
}

CapsuleController* ControllerManager::CreateController(const CapsuleControllerDesc& desc)
{
    // An invalid description fails with an error before anything is allocated.
    if (!desc.IsValid())
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "ControllerManager::createController: invalid controller description");
        return nullptr;
    }
    Physics* physics = Physics::Get();
    void* memory = physics != nullptr ? physics->GetFoundation().GetAllocator().Allocate(sizeof(CapsuleController), "CapsuleController", __FILE__, __LINE__) : nullptr;
    if (memory == nullptr)
        return nullptr;
    CapsuleController* controller = new (memory) CapsuleController(*this, desc);
    // The controller joins the list before Build, so that Release after a failed Build finds it
    // through Forget.
    m_Controllers.push_back(controller);
    if (!controller->Build(desc))
    {
        controller->Release();
        return nullptr;
    }
    return controller;
}

void ControllerManager::Forget(CapsuleController& controller)
{
    // The erase-remove idiom removes every copy of the pointer.
    m_Controllers.erase(std::remove(m_Controllers.begin(), m_Controllers.end(), &controller), m_Controllers.end());
}

void ControllerManager::Release()
{
    // Each Release calls Forget, which shrinks the list, so this loop ends.
    while (!m_Controllers.empty())
        m_Controllers.back()->Release();
    // The allocator is taken before the destructor runs, as in CapsuleController::Release.
    AllocatorCallback& allocator = Physics::Get()->GetFoundation().GetAllocator();
    this->~ControllerManager();
    allocator.Deallocate(this);
}
}

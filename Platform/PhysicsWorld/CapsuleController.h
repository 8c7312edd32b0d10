// A character controller: an upright capsule that moves by sweeps instead
// of by the solver. Move(displacement) lifts the capsule by the step offset
// (the up pass), slides it along what it meets sideways (the side pass, a
// few iterations), and sets it down again (the down pass); a surface is
// walkable when its normal's up component is at least the slope limit (a
// cosine). A step that ends on a surface too steep is taken back and the
// move made again without it, so steep slopes are never climbed. The
// capsule keeps its contact offset away from everything it touches.
//
// The controller owns a kinematic actor carrying a capsule of the scale
// coefficient times its size, which pushes bodies in the simulation; the
// sweeps ignore every controller's actor and meet other controllers as
// full-size capsules instead, through the controller filter. Hits are
// reported after the move, in order, to the description's report callback.
//
// The position (the capsule's centre) is kept in double precision. Obstacles,
// invisible walls, jump heights, behaviour callbacks and the elapsed time of
// a move have no use here and are taken as given.
//
// Threading: one thread at a time, never while the scene simulates.
//
//   CapsuleControllerDesc desc;
//   desc.radius = 0.3f; desc.height = 1.4f; desc.material = material;
//   CapsuleController* walker = manager->CreateController(desc);
//   const uint32_t flags = walker->Move(Vec3(0.1f, -0.2f, 0.0f), 0.001f, 0.02f, ControllerFilters());
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/Pose.h"
#include "Platform/PhysicsWorld/QueryFilter.h"

class btCollisionObject;

namespace PhysicsWorld
{
class CapsuleController;
class ControllerManager;
class Material;
class RigidActor;
class RigidDynamic;
class Shape;

struct ExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;

    ExtendedVec3() = default;
    ExtendedVec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

enum ControllerCollisionFlag : uint32_t
{
    kControllerCollisionSides = 1u << 0,
    kControllerCollisionUp = 1u << 1,
    kControllerCollisionDown = 1u << 2,
};

enum ControllerNonWalkableMode : int32_t
{
    kControllerPreventClimbing = 0,
    kControllerPreventClimbingAndForceSliding = 1,
};

enum CapsuleClimbingMode : int32_t
{
    kCapsuleClimbingEasy = 0,
    kCapsuleClimbingConstrained = 1,
};

struct ControllerHit
{
    CapsuleController* controller = nullptr;
    // Where the capsule touched.
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    // The direction and length of the pass that met it.
    Vec3 dir;
    float length = 0.0f;
};

struct ControllerShapeHit : ControllerHit
{
    Shape* shape = nullptr;
    RigidActor* actor = nullptr;
    uint32_t triangleIndex = 0;
};

struct ControllersHit : ControllerHit
{
    CapsuleController* other = nullptr;
};

class UserControllerHitReport
{
public:
    virtual ~UserControllerHitReport() {}
    virtual void OnShapeHit(const ControllerShapeHit& hit) = 0;
    virtual void OnControllerHit(const ControllersHit& hit) = 0;
};

class ControllerFilterCallback
{
public:
    virtual ~ControllerFilterCallback() {}
    // False: the two controllers pass through each other.
    virtual bool Filter(const CapsuleController& a, const CapsuleController& b) = 0;
};

struct ControllerFilters
{
    // The query's own filter data, handed to the filter callback.
    const FilterData* filterData = nullptr;
    QueryFilterCallback* filterCallback = nullptr;
    uint32_t filterFlags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    ControllerFilterCallback* cctFilterCallback = nullptr;
};

struct CapsuleControllerDesc
{
    ExtendedVec3 position;
    Vec3 upDirection{0.0f, 1.0f, 0.0f};
    // The cosine of the steepest walkable slope.
    float slopeLimit = 0.707f;
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    // The kinematic actor's capsule against the controller's.
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    UserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    ControllerNonWalkableMode nonWalkableMode = kControllerPreventClimbing;
    Material* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f;
    // Between the two cap centres.
    float height = 0.0f;
    CapsuleClimbingMode climbingMode = kCapsuleClimbingEasy;

    // As the kit checks it: non-negative coefficients, a positive contact
    // offset, radius and height, a material, a step that fits the capsule.
    bool IsValid() const;
};

class CapsuleController
{
public:
    // Collision flags of the move; 0 and no motion for a non-finite displacement.
    uint32_t Move(const Vec3& displacement, float minDistance, float elapsedTime, const ControllerFilters& filters, const void* obstacles = nullptr);
    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }

    const ExtendedVec3& GetPosition() const { return m_Position; }
    // A teleport: no sweep. False for a non-finite position.
    bool SetPosition(const ExtendedVec3& position);
    // The capsule's bottom.
    ExtendedVec3 GetFootPosition() const;
    // Nothing is cached between moves.
    void InvalidateCache() {}

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    // Positive and finite; others are refused (false).
    bool SetRadius(float radius);
    bool SetHeight(float height);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float offset);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float cosine);
    const Vec3& GetUpDirection() const { return m_Up; }

    RigidDynamic* GetActor() const { return m_Actor; }
    ControllerManager& GetManager() const { return m_Manager; }

    void Release();

    void* userData = nullptr;

private:
    friend class ControllerManager;
    struct Sweeper;
    struct PendingHit;

    CapsuleController(ControllerManager& manager, const CapsuleControllerDesc& desc);
    ~CapsuleController();
    bool Build(const CapsuleControllerDesc& desc);
    void RebuildShapes();
    // The shape a sweep met on a Bullet object: `localIndex` is the compound
    // child, or the triangle of a mesh; -1 without one.
    static Shape* HitShape(const btCollisionObject& object, int localIndex, RigidActor*& actor, uint32_t& triangle);
    void PlaceActor(bool teleport);
    // One pass: the nearest blocking hit along `direction` up to `length`.
    // The up component of the normal of the face the hit lies on.
    float UpComponentOfSurface(const PendingHit& hit) const;
    bool Sweep(const Vec3& from, const Vec3& direction, float length, const ControllerFilters& filters, PendingHit& hit) const;
    // The three passes from the current position; true when the down pass
    // ended on a surface too steep to stand on.
    bool Passes(const Vec3& displacement, float stepOffset, float minDistance, const ControllerFilters& filters, Vec3& position,
        std::vector<PendingHit>& hits, uint32_t& flags) const;

    ControllerManager& m_Manager;
    ExtendedVec3 m_Position;
    Vec3 m_Up;
    float m_Radius;
    float m_Height;
    float m_StepOffset;
    float m_ContactOffset;
    float m_SlopeLimit;
    float m_ScaleCoeff;
    float m_Density;
    UserControllerHitReport* m_Report;
    uint32_t m_CollisionFlags = 0;
    RigidDynamic* m_Actor = nullptr;
    Shape* m_Shape = nullptr;
    std::unique_ptr<Sweeper> m_Sweeper;
};
}

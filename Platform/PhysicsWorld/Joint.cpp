/*
 * Keeps Bullet constraints in step with joints that name two actors, either of which may be null
 * for the world, and measures and breaks them. Every joint joins one static list when it is
 * constructed and leaves it in Release, and the static hooks walk that list. Before each step,
 * PrepareStep compares each joint's wanted scene, actors and collision setting with those its
 * constraint was built from. It drops a stale constraint, builds a missing one through the
 * subclass, refreshes the centre-of-mass frames and clears the feedback. FinishStep turns the
 * feedback into force and torque, marks joints over their thresholds broken and takes them out,
 * and DeliverBreaks reports them to the scene's callback.
 */
#include "Platform/PhysicsWorld/Joint.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/Physics.h"
#include "Platform/PhysicsWorld/RigidDynamic.h"
#include "Platform/PhysicsWorld/SceneWorld.h"
#include "Platform/PhysicsWorld/SimulationEventCallback.h"

namespace PhysicsWorld
{
namespace
{
// Every live joint of the one physics object, in creation order.
std::vector<Joint*>& LiveJoints()
{
    // Function-local, so it is built on first use. The constructor appends to it and Release
    // erases from it, and the hooks below iterate it.
    static std::vector<Joint*> joints;
    return joints;
}

// Per-constraint solver iteration count for fixed joints, used in place of the world's count (see
// FixedJoint::CreateSolverConstraint).
const int kFixedJointIterations = 20;

bool IsJointBody(const RigidActor* actor)
{
    // Only rigid dynamics have a Bullet body of their own. Static actors and null (the world) are
    // bound to Bullet's fixed body instead.
    return actor != nullptr && actor->GetType() == kActorRigidDynamic;
}

bool IsJointValue(float value)
{
    // Rejects NaN, both infinities and negatives. FLT_MAX passes, so the default break thresholds
    // are accepted and, with FinishStep's strict comparison, no finite force exceeds them.
    return std::isfinite(value) && value >= 0.0f;
}

float VectorLength(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
}

// Records what the current Bullet constraint was built from. PrepareStep compares scene, actors
// and collisionsDisabled with the joint's wanted values to find a stale constraint. A null
// constraint means the joint is outside the solver, and the constraint is owned here.
struct Joint::Solver
{
    // Bullet's aligned new/delete, needed because the record holds btTransform and btJointFeedback
    // members.
    BT_DECLARE_ALIGNED_ALLOCATOR();

    ~Solver() { delete constraint; }

    btTypedConstraint* constraint = nullptr;
    // Written by Bullet during the step once attached with setJointFeedback, and read by
    // MeasureForce.
    btJointFeedback feedback;
    Scene* scene = nullptr;
    btRigidBody* bodies[2] = {nullptr, nullptr};
    RigidActor* actors[2] = {nullptr, nullptr};
    // Bullet frames, in each body's centre-of-mass space.
    btTransform frames[2];
    // The disableCollisionsBetweenLinkedBodies value the constraint was added with.
    bool collisionsDisabled = false;
};

// --- Constraint ------------------------------------------------------------

void Constraint::GetForce(Vec3& linear, Vec3& angular) const
{
    linear = m_Force;
    angular = m_Torque;
}

// --- Joint -----------------------------------------------------------------

Joint::Joint(Physics& physics, Type type, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1)
    : m_Physics(physics)
    , m_Type(type)
    , m_Actors{actor0, actor1}
    , m_Frames{frame0, frame1}
    , m_BreakForce(FLT_MAX)
    , m_BreakTorque(FLT_MAX)
    , m_Flags(0)
    , m_Constraint(*this)
    , m_Solver(new Solver())
{
    // Registered at once so the hooks see it. It enters the solver only at the next PrepareStep of
    // its actors' scene.
    LiveJoints().push_back(this);
    WakeActors();
}

Joint::~Joint()
{
}

void Joint::Release()
{
    // Leaves the Bullet world first, so the world never holds the constraint after deletion. The
    // bodies are then woken so they react to losing the joint.
    LeaveSolver();
    WakeActors();
    std::vector<Joint*>& joints = LiveJoints();
    joints.erase(std::remove(joints.begin(), joints.end(), this), joints.end());
    // Copied because members are unusable once the destructor runs. The memory came from this
    // allocator in AllocateJoint and was filled by placement new, so it is destroyed and freed by
    // hand, not with delete.
    Physics& physics = m_Physics;
    this->~Joint();
    physics.GetFoundation().GetAllocator().Deallocate(this);
}

void Joint::SetActors(RigidActor* actor0, RigidActor* actor1)
{
    // Same rule as AllocateJoint: at least one real actor, and never the same actor twice.
    if (actor0 == nullptr && actor1 == nullptr)
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Joint::setActors: a joint needs at least one actor");
    if (actor0 == actor1)
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Joint::setActors: the two actors must differ");
    // Woken before and after the swap, so both the old bodies and the new ones notice. PrepareStep
    // later sees that the actors differ from the constraint's and rebuilds it.
    WakeActors();
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    // Clearing the lost state lets WantedScene accept the joint again.
    m_ActorLost = false;
    WakeActors();
}

void Joint::GetActors(RigidActor*& actor0, RigidActor*& actor1) const
{
    actor0 = m_Actors[0];
    actor1 = m_Actors[1];
}

void Joint::SetLocalPose(JointActorIndex actor, const Pose& pose)
{
    // An invalid pose is refused and the old frame kept. A new frame reaches Bullet at the next
    // PrepareStep through UpdateSolverFrames and ApplyFrames.
    if (!pose.IsValid())
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Joint::setLocalPose: invalid pose");
    m_Frames[actor] = pose;
    WakeActors();
}

void Joint::SetBreakForce(float force, float torque)
{
    if (!IsJointValue(force) || !IsJointValue(torque))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "Joint::setBreakForce: invalid force or torque");
    // Checked at the next FinishStep. Raising a threshold does not clear kConstraintBroken.
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void Joint::GetBreakForce(float& force, float& torque) const
{
    force = m_BreakForce;
    torque = m_BreakTorque;
}

void Joint::SetConstraintFlag(ConstraintFlag flag, bool value)
{
    // Example: flags 0x9 (broken and collision enabled) with kConstraintCollisionEnabled (0x8)
    // cleared leaves 0x1.
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~uint32_t(flag));
    // Clearing the broken flag also cancels a break not yet delivered. With the flag gone,
    // WantedScene lets the joint back into the solver at the next PrepareStep.
    if (flag == kConstraintBroken && !value)
        m_BreakPending = false;
    // Only these two flags change what the solver does; visualization and preprocessing are only
    // stored.
    if (flag == kConstraintCollisionEnabled || flag == kConstraintBroken)
        WakeActors();
}

void Joint::WakeActors()
{
    for (RigidActor* actor : m_Actors)
    {
        // Skips the world, static actors and actors outside a scene. Kinematic bodies are left as
        // they are.
        if (!IsJointBody(actor) || actor->GetScene() == nullptr)
            continue;
        RigidDynamic& body = *static_cast<RigidDynamic*>(actor);
        if (!body.IsKinematic())
            body.WakeUp();
    }
}

Scene* Joint::WantedScene() const
{
    // A broken joint, or one whose actor was released, wants no scene, so PrepareStep keeps it
    // out.
    if ((m_Flags & kConstraintBroken) != 0 || m_ActorLost)
        return nullptr;
    Scene* scene = nullptr;
    bool anyBody = false;
    for (const RigidActor* actor : m_Actors)
    {
        if (actor == nullptr)
            continue;
        // Every named actor must be in the world of one and the same scene. An actor outside it,
        // or two different scenes, gives null.
        if (actor->GetScene() == nullptr || !actor->m_InWorld || (scene != nullptr && actor->GetScene() != scene))
            return nullptr;
        scene = actor->GetScene();
        anyBody |= IsJointBody(actor);
    }
    // At least one side must be a rigid dynamic. A joint between a static actor and the world has
    // nothing to move and stays out.
    return anyBody ? scene : nullptr;
}

void Joint::EnterSolver(Scene& scene)
{
    Solver& solver = *m_Solver;
    for (int i = 0; i < 2; ++i)
    {
        solver.actors[i] = m_Actors[i];
        // The world and non-dynamic actors share Bullet's fixed body, which is why
        // UpdateSolverFrames carries their frames into world space.
        solver.bodies[i] = IsJointBody(m_Actors[i]) ? &static_cast<RigidDynamic*>(m_Actors[i])->Body() : &btTypedConstraint::getFixedBody();
    }
    // Frames come first, because CreateSolverConstraint reads solver.frames and solver.bodies.
    UpdateSolverFrames();
    CreateSolverConstraint();
    solver.constraint->setJointFeedback(&solver.feedback);
    solver.constraint->enableFeedback(true);
    solver.scene = &scene;
    // Collisions between the pair are switched off only when both sides are dynamic and the flag
    // is clear. PrepareStep repeats this test to find a change.
    solver.collisionsDisabled = (m_Flags & kConstraintCollisionEnabled) == 0 && IsJointBody(m_Actors[0]) && IsJointBody(m_Actors[1]);
    scene.m_World->world.addConstraint(solver.constraint, solver.collisionsDisabled);
    if (solver.collisionsDisabled)
    {
        // Contacts the pair already has would go on pushing.
        scene.ForgetPairsOf(*solver.bodies[0]);
        scene.ForgetPairsOf(*solver.bodies[1]);
    }
}

void Joint::LeaveSolver()
{
    Solver& solver = *m_Solver;
    if (solver.constraint == nullptr)
        return;
    // Removal comes before delete, so the Bullet world never keeps a dangling pointer. Clearing
    // the record makes the next PrepareStep build the constraint anew.
    solver.scene->m_World->world.removeConstraint(solver.constraint);
    delete solver.constraint;
    solver.constraint = nullptr;
    solver.scene = nullptr;
    solver.actors[0] = solver.actors[1] = nullptr;
    solver.bodies[0] = solver.bodies[1] = nullptr;
}

void Joint::UpdateSolverFrames()
{
    Solver& solver = *m_Solver;
    for (int i = 0; i < 2; ++i)
    {
        const RigidActor* actor = m_Actors[i];
        // A dynamic actor's frame moves from actor space into centre-of-mass space. Centre (0.1,
        // -0.05, 0) and frame origin (0.25, 0.25, 0), with no rotation, give (0.15, 0.3, 0).
        // Another actor is bound to the fixed body, so its frame is carried into world space with
        // its current pose. The world's frame is already in world space.
        if (IsJointBody(actor))
            solver.frames[i] = ToBullet(static_cast<const RigidDynamic*>(actor)->GetCMassLocalPose()).inverse() * ToBullet(m_Frames[i]);
        else if (actor != nullptr)
            solver.frames[i] = ToBullet(actor->GetGlobalPose()) * ToBullet(m_Frames[i]);
        else
            solver.frames[i] = ToBullet(m_Frames[i]);
    }
}

// The base joint does nothing before a step; DistanceJoint applies its spring here.
void Joint::BeforeStep(float)
{
}

void Joint::MeasureForce()
{
    const Solver& solver = *m_Solver;
    const btJointFeedback& feedback = solver.feedback;
    const btRigidBody& bodyA = *solver.bodies[0];
    // The subclass's own push, such as the distance spring's impulse over dt, which the Bullet
    // feedback does not contain.
    const btVector3 extra = ToBullet(ExtraForce());
    const btVector3 force = feedback.m_appliedForceBodyA + extra;
    // Bullet gives the torque about the centre of mass; the joint's is about its frame.
    const btVector3 anchor = bodyA.getCenterOfMassTransform() * solver.frames[0].getOrigin();
    // Moves the reference point from the centre of mass to the anchor: torque about the frame
    // equals torque about the centre minus r × F. A body hanging still with r = (-0.5, 0, 0) and F
    // = (0, 9.81, 0) has near-zero torque about the centre, giving 4.905 along z.
    const btVector3 torque = feedback.m_appliedTorqueBodyA - (anchor - bodyA.getCenterOfMassPosition()).cross(feedback.m_appliedForceBodyA);
    // Stored on the Constraint so GetForce and the break callback read this step's values, also
    // after a break.
    m_Constraint.m_Force = FromBullet(force);
    m_Constraint.m_Torque = FromBullet(torque);
}

void Joint::ActorLeavingScene(RigidActor& actor)
{
    // Only joints whose constraint uses the actor are affected. Their actors stay set, so the
    // joint re-enters once WantedScene finds the actor back in the scene.
    for (Joint* joint : LiveJoints())
    {
        if (joint->m_Solver->actors[0] == &actor || joint->m_Solver->actors[1] == &actor)
            joint->LeaveSolver();
    }
}

void Joint::ActorDestroyed(RigidActor& actor)
{
    for (Joint* joint : LiveJoints())
    {
        // Takes the joint out of the solver, then nulls every slot that names the actor.
        if (joint->m_Solver->actors[0] == &actor || joint->m_Solver->actors[1] == &actor)
            joint->LeaveSolver();
        for (RigidActor*& own : joint->m_Actors)
        {
            if (own == &actor)
            {
                own = nullptr;
                // Its frame was in the actor's space: it must not hold the world there.
                joint->m_ActorLost = true;
            }
        }
    }
}

void Joint::PrepareStep(Scene& scene, float dt)
{
    for (Joint* joint : LiveJoints())
    {
        Solver& solver = *joint->m_Solver;
        Scene* wanted = joint->WantedScene();
        // Same test as in EnterSolver, so a change to the collision flag or to which sides are
        // dynamic makes the constraint stale.
        const bool disable = (joint->m_Flags & kConstraintCollisionEnabled) == 0 && IsJointBody(joint->m_Actors[0]) && IsJointBody(joint->m_Actors[1]);
        // A constraint built for another scene, other actors or another collision setting is
        // dropped. A wanted scene of null also drops it: broken, lost actor, or actors out of the
        // world.
        const bool stale = solver.constraint != nullptr &&
            (solver.scene != wanted || solver.actors[0] != joint->m_Actors[0] || solver.actors[1] != joint->m_Actors[1] || solver.collisionsDisabled != disable);
        if (stale)
            joint->LeaveSolver();
        // Joints of other scenes, and joints that want none, are skipped. Joints of this scene
        // that lack a constraint are built here.
        if (wanted != &scene)
            continue;
        if (solver.constraint == nullptr)
            joint->EnterSolver(scene);
        // Refreshed every step, since a centre-of-mass pose or a static actor's pose may have
        // changed.
        joint->UpdateSolverFrames();
        joint->ApplyFrames();
        // Cleared so MeasureForce reads only this step's values.
        solver.feedback.m_appliedForceBodyA.setZero();
        solver.feedback.m_appliedTorqueBodyA.setZero();
        solver.feedback.m_appliedForceBodyB.setZero();
        solver.feedback.m_appliedTorqueBodyB.setZero();
        joint->BeforeStep(dt);
    }
}

void Joint::FinishStep(Scene& scene, float)
{
    for (Joint* joint : LiveJoints())
    {
        // Only joints stepped in this scene are measured.
        if (joint->m_Solver->constraint == nullptr || joint->m_Solver->scene != &scene)
            continue;
        joint->MeasureForce();
        const float force = VectorLength(joint->m_Constraint.m_Force);
        const float torque = VectorLength(joint->m_Constraint.m_Torque);
        // Compares magnitudes with a strict greater-than. Example: 5 kg hanging gives a force of
        // 49.05, which exceeds a threshold of 10, so the joint breaks.
        if (force > joint->m_BreakForce || torque > joint->m_BreakTorque)
        {
            joint->m_Flags |= kConstraintBroken;
            joint->m_BreakPending = true;
            joint->LeaveSolver();
            // Remembered so that only this scene's DeliverBreaks reports the break.
            joint->m_BreakScene = &scene;
        }
    }
}

void Joint::DeliverBreaks(Scene& scene, SimulationEventCallback* callback)
{
    // Collected first, so the callback gets all of the scene's breaks in one call. Each pending
    // mark is cleared as it is taken, even without a callback, so a break is reported once at
    // most.
    std::vector<ConstraintInfo> infos;
    for (Joint* joint : LiveJoints())
    {
        if (!joint->m_BreakPending || joint->m_BreakScene != &scene)
            continue;
        joint->m_BreakPending = false;
        ConstraintInfo info;
        info.constraint = &joint->m_Constraint;
        info.externalReference = joint;
        info.type = joint->m_Type;
        infos.push_back(info);
    }
    if (callback != nullptr && !infos.empty())
        callback->OnConstraintBreak(infos.data(), uint32_t(infos.size()));
}

void Joint::ReleaseAll(Physics&)
{
    // Release erases the joint from the list, so taking the last one each time empties it.
    while (!LiveJoints().empty())
        LiveJoints().back()->Release();
}

// --- Fixed joint -----------------------------------------------------------

FixedJoint::FixedJoint(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1)
    : Joint(physics, kTypeFixed, actor0, frame0, actor1, frame1)
{
}

void FixedJoint::CreateSolverConstraint()
{
    Solver& solver = *m_Solver;
    // Built from the bodies and centre-of-mass frames that EnterSolver has just set.
    btFixedConstraint* constraint = new btFixedConstraint(*solver.bodies[0], *solver.bodies[1], solver.frames[0], solver.frames[1]);
    // Bullet's default stop error reduction lets a loaded chain sag by
    // millimetres; a fixed joint should hold its pose.
    for (int axis = 0; axis < 6; ++axis)
        constraint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
    // Bodies of unlike masses on levers need more than the world's few iterations.
    constraint->setOverrideNumSolverIterations(kFixedJointIterations);
    solver.constraint = constraint;
}

void FixedJoint::ApplyFrames()
{
    // Used only while the constraint exists: PrepareStep calls it right after EnterSolver or on a
    // live constraint.
    static_cast<btFixedConstraint*>(m_Solver->constraint)->setFrames(m_Solver->frames[0], m_Solver->frames[1]);
}

// --- Distance joint --------------------------------------------------------

// One row along the line between the two frame origins, active while the
// distance is outside the range and the spring is off. Inside the
// tolerance only the separating velocity is stopped; past it the distance
// is pulled back to the tolerance.
class DistanceJoint::Row : public btTypedConstraint
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // The row reads limits, tolerance and flags live from its joint, so setters take effect at the
    // next solve.
    Row(btRigidBody& a, btRigidBody& b, DistanceJoint& joint) : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), m_Joint(joint) {}

    // A world-space unit direction from the first anchor to the second, each anchor's arm from its
    // centre of mass, and the distance.
    struct State
    {
        btVector3 normal;
        btVector3 relativeA;
        btVector3 relativeB;
        float distance;
    };

    State Evaluate() const
    {
        State state;
        // Frames are in centre-of-mass space, hence the centre-of-mass transforms.
        const btVector3 a = m_rbA.getCenterOfMassTransform() * frames[0].getOrigin();
        const btVector3 b = m_rbB.getCenterOfMassTransform() * frames[1].getOrigin();
        const btVector3 d = b - a;
        state.distance = d.length();
        // Coincident anchors have no direction, so +x is used to keep the Jacobian finite.
        state.normal = state.distance > 1e-6f ? d / state.distance : btVector3(1.0f, 0.0f, 0.0f);
        state.relativeA = a - m_rbA.getCenterOfMassPosition();
        state.relativeB = b - m_rbB.getCenterOfMassPosition();
        return state;
    }

    // +1: beyond the maximum, -1: below the minimum, 0: no row.
    int Side(float distance) const
    {
        // With the spring on, no row is ever active; BeforeStep applies the spring instead.
        if ((m_Joint.m_DistanceFlags & kDistanceJointSpringEnabled) != 0)
            return 0;
        // Max is tested first. If both limits are enabled and min exceeds max, a distance above
        // max counts as beyond the maximum.
        if ((m_Joint.m_DistanceFlags & kDistanceJointMaxDistanceEnabled) != 0 && distance > m_Joint.m_MaxDistance)
            return 1;
        if ((m_Joint.m_DistanceFlags & kDistanceJointMinDistanceEnabled) != 0 && distance < m_Joint.m_MinDistance)
            return -1;
        return 0;
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        // The side is stored for getInfo2, so both calls of one solve use the same choice.
        m_Side = Side(Evaluate().distance);
        info->m_numConstraintRows = m_Side != 0 ? 1 : 0;
        info->nub = m_Side != 0 ? 5 : 6;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        if (m_Side == 0)
            return;
        const State state = Evaluate();
        const btVector3& n = state.normal;
        // Jacobian along n. The first body's row is (n, rA × n) and the second's is (-n, -(rB ×
        // n)). The second arrays are filled only when Bullet supplies them.
        const btVector3 angularA = state.relativeA.cross(n);
        const btVector3 angularB = state.relativeB.cross(n);
        for (int k = 0; k < 3; ++k)
        {
            info->m_J1linearAxis[k] = n[k];
            info->m_J1angularAxis[k] = angularA[k];
            if (info->m_J2linearAxis != nullptr)
                info->m_J2linearAxis[k] = -n[k];
            if (info->m_J2angularAxis != nullptr)
                info->m_J2angularAxis[k] = -angularB[k];
        }
        const float tolerance = m_Joint.m_Tolerance;
        if (m_Side > 0)
        {
            // Beyond the maximum only positive impulses are allowed, which pull the anchors
            // together. Only the distance past the tolerance feeds the error, so inside it the row
            // just stops separation. Maximum 2, tolerance 0.025 and distance 2.1 give error 0.075;
            // a distance of 2.01 gives 0.
            const float error = std::max(0.0f, state.distance - m_Joint.m_MaxDistance - tolerance);
            info->m_constraintError[0] = info->fps * info->erp * error;
            info->m_lowerLimit[0] = 0.0f;
            info->m_upperLimit[0] = SIMD_INFINITY;
        }
        else
        {
            // Mirrors the maximum case below the minimum: the error is minimum minus tolerance
            // minus distance, negated, and only pushing impulses are allowed. Minimum 1, tolerance
            // 0.025 and distance 0.9 give 0.075.
            const float error = std::max(0.0f, m_Joint.m_MinDistance - tolerance - state.distance);
            info->m_constraintError[0] = -info->fps * info->erp * error;
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = 0.0f;
        }
    }

    // Bullet's parameter hooks. This row takes no parameters, so settings are dropped and reads
    // give 0.
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

    // Copies of the solver's centre-of-mass frames, refreshed by ApplyFrames each step.
    btTransform frames[2];

private:
    DistanceJoint& m_Joint;
    // Set by getInfo1 and read by getInfo2.
    int m_Side = 0;
};

DistanceJoint::DistanceJoint(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1)
    : Joint(physics, kTypeDistance, actor0, frame0, actor1, frame1)
{
}

void DistanceJoint::CreateSolverConstraint()
{
    Solver& solver = *m_Solver;
    // The row holds a reference to this joint. Release runs LeaveSolver first, which deletes the
    // row.
    Row* row = new Row(*solver.bodies[0], *solver.bodies[1], *this);
    row->frames[0] = solver.frames[0];
    row->frames[1] = solver.frames[1];
    solver.constraint = row;
}

void DistanceJoint::ApplyFrames()
{
    Row& row = *static_cast<Row*>(m_Solver->constraint);
    row.frames[0] = m_Solver->frames[0];
    row.frames[1] = m_Solver->frames[1];
}

void DistanceJoint::BeforeStep(float dt)
{
    // Reset every step, so ExtraForce reports nothing unless the spring acts in this step.
    m_SpringForce = Vec3();
    if ((m_DistanceFlags & kDistanceJointSpringEnabled) == 0)
        return;
    btRigidBody& a = *m_Solver->bodies[0];
    btRigidBody& b = *m_Solver->bodies[1];
    // When both bodies are asleep they are left asleep.
    if (!a.isActive() && !b.isActive())
        return;
    const Row::State state = static_cast<Row*>(m_Solver->constraint)->Evaluate();
    float excess = 0.0f;
    // Signed overshoot: positive past the maximum, negative below the minimum, and zero inside the
    // range or when no limit is enabled.
    if ((m_DistanceFlags & kDistanceJointMaxDistanceEnabled) != 0 && state.distance > m_MaxDistance)
        excess = state.distance - m_MaxDistance;
    else if ((m_DistanceFlags & kDistanceJointMinDistanceEnabled) != 0 && state.distance < m_MinDistance)
        excess = state.distance - m_MinDistance;
    if (excess == 0.0f)
        return;

    // The spring and damper integrated implicitly along the line, on the
    // pair's effective mass there: stable for any stiffness.
    const btVector3& n = state.normal;
    const btVector3 angularA = state.relativeA.cross(n);
    const btVector3 angularB = state.relativeB.cross(n);
    // Effective inverse mass of the pair along n: both inverse masses plus each arm's angular
    // term. A 1 kg body tied to the world with its frame at the centre gives 1.
    const float inverseMass = a.getInvMass() + b.getInvMass() + angularA.dot(a.getInvInertiaTensorWorld() * angularA) +
        angularB.dot(b.getInvInertiaTensorWorld() * angularB);
    if (inverseMass <= 0.0f)
        return;
    // Positive when the anchors separate, since n runs from the first anchor to the second.
    const float speed = n.dot(b.getVelocityInLocalPoint(state.relativeB) - a.getVelocityInLocalPoint(state.relativeA));
    const float h = dt;
    const float soft = h * h * m_Stiffness + h * m_Damping;
    // Implicit spring-damper impulse. With h = 0.01, stiffness 1000 and damping 5, soft = 0.1 +
    // 0.05 = 0.15. Excess 0.1, speed 0 and inverse mass 1 then give impulse = 1 / 1.15 ≈ 0.87.
    float impulse = (h * m_Stiffness * excess + soft * speed) / (1.0f + inverseMass * soft);
    // A spring past the maximum only pulls, one below the minimum only pushes.
    impulse = excess > 0.0f ? std::max(impulse, 0.0f) : std::min(impulse, 0.0f);
    // A non-finite or zero impulse is not applied.
    if (!std::isfinite(impulse) || impulse == 0.0f)
        return;
    // Positive impulses move the first body toward the second and the second toward the first.
    a.activate();
    b.activate();
    a.applyImpulse(n * impulse, state.relativeA);
    b.applyImpulse(-n * impulse, state.relativeB);
    // Turned into a force on the first actor: 0.87 / 0.01 ≈ 87 along n. MeasureForce adds it to
    // the feedback, so the spring can break the joint.
    m_SpringForce = FromBullet(n * (impulse / h));
}

void DistanceJoint::SetMinDistance(float distance)
{
    if (!IsJointValue(distance))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "DistanceJoint::setMinDistance: invalid distance");
    m_MinDistance = distance;
    WakeActors();
}

void DistanceJoint::SetMaxDistance(float distance)
{
    if (!IsJointValue(distance))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "DistanceJoint::setMaxDistance: invalid distance");
    m_MaxDistance = distance;
    WakeActors();
}

void DistanceJoint::SetTolerance(float tolerance)
{
    if (!IsJointValue(tolerance))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "DistanceJoint::setTolerance: invalid tolerance");
    // Read by the row at its next solve; the bodies are not woken for it.
    m_Tolerance = tolerance;
}

void DistanceJoint::SetStiffness(float stiffness)
{
    if (!IsJointValue(stiffness))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "DistanceJoint::setStiffness: invalid stiffness");
    m_Stiffness = stiffness;
    WakeActors();
}

void DistanceJoint::SetDamping(float damping)
{
    if (!IsJointValue(damping))
        return PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "DistanceJoint::setDamping: invalid damping");
    m_Damping = damping;
    WakeActors();
}

void DistanceJoint::SetDistanceJointFlags(uint32_t flags)
{
    // Unknown bits are dropped. Example: 0xF keeps 0xE.
    m_DistanceFlags = flags & (kDistanceJointMaxDistanceEnabled | kDistanceJointMinDistanceEnabled | kDistanceJointSpringEnabled);
    WakeActors();
}

void DistanceJoint::SetDistanceJointFlag(DistanceJointFlag flag, bool value)
{
    SetDistanceJointFlags(value ? (m_DistanceFlags | flag) : (m_DistanceFlags & ~uint32_t(flag)));
}

float DistanceJoint::GetDistance() const
{
    btTransform world[2];
    for (int i = 0; i < 2; ++i)
    {
        const RigidActor* actor = m_Actors[i];
        // Uses the actor's pose, not its centre of mass, so it works whether or not the joint is
        // in the solver. A null actor's frame is already in world space.
        world[i] = actor != nullptr ? ToBullet(actor->GetGlobalPose()) * ToBullet(m_Frames[i]) : ToBullet(m_Frames[i]);
    }
    return (world[1].getOrigin() - world[0].getOrigin()).length();
}

// --- Creation --------------------------------------------------------------

namespace
{
// Room for a joint when the actors and frames are acceptable.
void* AllocateJoint(Physics& physics, size_t size, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1, const char* call)
{
    // Both actors null, or one actor twice, is refused before any memory is taken.
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1)
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "%s: a joint needs two different actors, one of them may be the world", call);
        return nullptr;
    }
    if (!frame0.IsValid() || !frame1.IsValid())
    {
        PHYSICS_WORLD_ERROR(kErrorInvalidParameter, "%s: invalid local frame", call);
        return nullptr;
    }
    // Raw memory from the foundation's allocator. The create functions build the joint in it with
    // placement new, and Release gives it back.
    return physics.GetFoundation().GetAllocator().Allocate(size, "Joint", __FILE__, __LINE__);
}
}

FixedJoint* FixedJointCreate(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1)
{
    void* memory = AllocateJoint(physics, sizeof(FixedJoint), actor0, frame0, actor1, frame1, "FixedJointCreate");
    return memory != nullptr ? new (memory) FixedJoint(physics, actor0, frame0, actor1, frame1) : nullptr;
}

DistanceJoint* DistanceJointCreate(Physics& physics, RigidActor* actor0, const Pose& frame0, RigidActor* actor1, const Pose& frame1)
{
    void* memory = AllocateJoint(physics, sizeof(DistanceJoint), actor0, frame0, actor1, frame1, "DistanceJointCreate");
    return memory != nullptr ? new (memory) DistanceJoint(physics, actor0, frame0, actor1, frame1) : nullptr;
}
}

/*
 * Implements the character controller component on top of the physics kit's capsule controller.
 * Create builds a kit controller from the height, radius and world scale, lists the component in
 * s_LiveControllers and tags the kit shape with it; DestroyShape undoes all three. Move runs the
 * kit move through a per-component contact filter and a shared controller filter, both built from
 * the layer matrix and the ignore lists. Hits gathered in s_HitReport are sent to scripts as
 * OnControllerColliderHit, and then the collision flags, velocity and transform are written back.
 * One static manager must exist before Create, and ReleaseControllerManager releases every live
 * controller before the manager.
 */
#include "Modules/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/Physics/ColliderRendererQueries.h"
#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

using namespace PhysicsWorld;

MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageIdentifier::kSendToScripts, GetNonObjectType(100003));

namespace
{
const float kMinimumDimension = 1e-5f;
const float kPi = 3.14159265358979f;

ControllerManager* s_ControllerManager = nullptr;
// When no converter is set, the message's data is null and only its extra carries the raw hit.
ControllerColliderHitConverter s_HitConverter = nullptr;
// The components that hold a kit controller, so a released manager can
// take them all down.
std::vector<CharacterController*> s_LiveControllers;

// The hits of the move in progress; one move at a time on the main thread.
class ControllerHitReport : public UserControllerHitReport
{
public:
    void OnShapeHit(const ControllerShapeHit& hit) override
    {
        // A shape's userData is the collider component that owns it, so a hit without a shape
        // reports no collider.
        Collider* other = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
        Record(hit, other);
    }

    void OnControllerHit(const ControllersHit& hit) override
    {
        Record(hit, hit.other != nullptr ? static_cast<CharacterController*>(hit.other->userData) : nullptr);
    }

    std::vector<ControllerColliderHit> hits;

private:
    void Record(const ControllerHit& hit, Collider* other)
    {
        CharacterController* controller = static_cast<CharacterController*>(hit.controller->userData);
        // Hits are recorded only when the controller's game object handles the message, so a move
        // with no listener gathers nothing.
        if (controller == nullptr || controller->GetGameObjectPtr() == nullptr || !controller->GetGameObject().WillHandleMessage(kOnControllerColliderHit))
            return;
        ControllerColliderHit record;
        record.controller = controller;
        record.collider = other;
        // The kit position has extended precision and is narrowed to float here.
        record.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        record.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
        record.moveLength = hit.length;
        hits.push_back(record);
    }
};

// Controllers against controllers: the layer matrix, then the pair's layer
// and ignore checks on their shapes.
class ControllerFilter : public ControllerFilterCallback
{
public:
    bool Filter(const CapsuleController& a, const CapsuleController& b) override
    {
        const CharacterController* first = static_cast<const CharacterController*>(a.userData);
        const CharacterController* second = static_cast<const CharacterController*>(b.userData);
        PhysicsManager* manager = GetPhysicsManager();
        // When either component or the manager is missing, the pair collides.
        if (first == nullptr || second == nullptr || manager == nullptr)
            return true;
        // Layers are masked to 0–31, the bit positions of a collision mask.
        const int layerA = int(first->GetGameObject().GetLayer() & 31);
        const int layerB = int(second->GetGameObject().GetLayer() & 31);
        if ((manager->GetLayerCollisionMask(layerA) & (1u << layerB)) == 0)
            return false;
        if (first->GetShape() != nullptr && second->GetShape() != nullptr)
        {
            // The layers held in the shapes' own filter data get a second mask check.
            const uint32_t shapeLayerA = first->GetShape()->GetQueryFilterData().word0 & 31;
            const uint32_t shapeLayerB = second->GetShape()->GetQueryFilterData().word0 & 31;
            if ((manager->GetLayerCollisionMask(int(shapeLayerA)) & (1u << shapeLayerB)) == 0)
                return false;
        }
        // Only the first controller's ignore list is consulted.
        return !first->IsIgnoring(second);
    }
};

ControllerHitReport s_HitReport;
ControllerFilter s_ControllerFilter;

// While this is in scope, Destroy calls made by hit receivers are not carried out at once; the
// previous restrictions return when the scope ends.
class DisallowImmediateDestroy
{
public:
    DisallowImmediateDestroy() : m_Previous(SetExecutionRestrictions(GetExecutionRestrictions() | kDisableImmediateDestruction)) {}
    ~DisallowImmediateDestroy() { SetExecutionRestrictions(m_Previous); }

private:
    uint32_t m_Previous;
};

ExtendedVec3 ToExtended(const Vector3f& v)
{
    return ExtendedVec3(v.x, v.y, v.z);
}

Vector3f ToEngine(const ExtendedVec3& v)
{
    return Vector3f(float(v.x), float(v.y), float(v.z));
}

void InitializeCharacterControllerClass()
{
    MessageHandler* handler = MessageHandler::GetPtr();
    // Root motion reaches HandleAnimatorMove only when the built-in animator move message has an
    // index.
    if (handler != nullptr && kOnAnimatorMoveBuiltin.GetIndex() >= 0)
        handler->RegisterMessageCallback(TypeOf<CharacterController>(), kOnAnimatorMoveBuiltin, &CharacterController::HandleAnimatorMove, nullptr);
}
}

void SetControllerColliderHitConverter(ControllerColliderHitConverter converter)
{
    s_HitConverter = converter;
}

// --- Class and life cycle --------------------------------------------------------

Type CharacterController::s_TypeRecord;

void CharacterController::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<CharacterController>("CharacterController", "", kClassID, kTypeIsSealed, &InitializeCharacterControllerClass));
}

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Controller(nullptr)
    , m_MinMoveDistance(0.001f)
    , m_SkinWidth(0.08f)
    , m_SlopeLimit(45.0f)
    , m_StepOffset(0.3f)
    , m_Height(2.0f)
    , m_Radius(0.3f)
    , m_Center(0.0f, 0.0f, 0.0f)
    , m_DetectCollisions(true)
    , m_VerticalSpeed(0.0f)
    , m_Velocity(0.0f, 0.0f, 0.0f)
    , m_CollisionFlags(0)
    , m_LastMoveTime(0.0)
    , m_CreatedByAwake(false)
{
    // The contact filter reads its owner for the ignore lists and for the test on child objects.
    m_ContactFilter.owner = this;
}

CharacterController::~CharacterController()
{
}

void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CharacterController::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    // Example: bounds centred at (0,1,0) with extent (0.4,1,0.4) give radius max(0.4, 0.4) = 0.4
    // and height 2 × (1 + 1) = 4.
    if (GetGameObjectPtr() != nullptr && GetRendererLocalBounds(GetGameObject(), bounds))
    {
        // The far faces measured from the origin: the centre stays where it is.
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
    // The base takes the controller down again when the component is
    // disabled; its own attempt at a missing shape would only repeat the
    // description's messages.
    m_CreatedByAwake = true;
    Super::AwakeFromLoad(mode);
    m_CreatedByAwake = false;
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    // The flag is stored as false whatever was asked.
    m_IsTrigger = false;
}

void CharacterController::GetScaledDimensions(float& radius, float& cylinder) const
{
    const Vector3f scale = GetGameObject().QueryComponent<Transform>()->GetLossyScale();
    // Example: height 2 with a y scale of 1.5 gives 3. Radius 0.3 with x scale 2 and z scale 1
    // gives 0.6. The cylinder is then 3 − 1.2 = 1.8.
    const float height = std::fabs(m_Height * scale.y);
    const float r = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    // NaN falls to the minimum in both.
    cylinder = std::max(height, kMinimumDimension) - 2.0f * r;
    // Any comparison with NaN is false, so a NaN cylinder also becomes the minimum.
    if (!(cylinder >= kMinimumDimension))
        cylinder = kMinimumDimension;
    radius = r >= kMinimumDimension ? r : kMinimumDimension;
}

void CharacterController::GetBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Controller == nullptr)
        return Super::GetBounds(center, extents);
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledDimensions(radius, cylinder);
    center = GetGameObject().QueryComponent<Transform>()->TransformPoint(m_Center);
    // The vertical extent is half the cylinder plus one radius for the cap.
    extents = Vector3f(radius, radius + cylinder * 0.5f, radius);
}

// --- The kit controller ------------------------------------------------------------

bool CharacterController::ValidateDescription()
{
    // Runs only after the kit rejects a description, to log why. A negative slope limit is clamped
    // here, but the description passed to the kit was already built from the old value.
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        ErrorStringObject("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
        m_SlopeLimit = 0.0f;
        valid = false;
    }
    if (!(m_SkinWidth > 0.0f))
    {
        ErrorStringObject("Skin Width must be positive.", GetInstanceID());
        valid = false;
    }
    if (!(m_StepOffset > 0.0f))
    {
        ErrorStringObject("Step Offset must be positive.", GetInstanceID());
        valid = false;
    }
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledDimensions(radius, cylinder);
    // The step may not exceed the whole scaled height: cylinder plus both caps.
    if (m_StepOffset > cylinder + 2.0f * radius)
    {
        const core::string text = FormatString("Step Offset must be less or equal to %g + %g * 2", cylinder, radius);
        ErrorStringObject(text.c_str(), GetInstanceID());
        valid = false;
    }
    return valid;
}

void CharacterController::Create(PhysicsBody*)
{
    PhysicsKitState& kit = GetPhysicsKit();
    // Returns while AwakeFromLoad runs the base, since the controller was made just before that.
    if (kit.physics == nullptr || s_ControllerManager == nullptr || m_CreatedByAwake)
        return;
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledDimensions(radius, cylinder);
    const Vector3f position = GetGameObject().QueryComponent<Transform>()->TransformPoint(m_Center);

    CapsuleControllerDesc desc;
    desc.position = ToExtended(position);
    desc.upDirection = Vec3(0.0f, 1.0f, 0.0f);
    // Degrees become a cosine: 45° gives about 0.707, and anything past 90° gives a negative
    // cosine that clamps to 0.
    desc.slopeLimit = std::max(std::cos(m_SlopeLimit / 360.0f * 2.0f * kPi), 0.0f);
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &s_HitReport;
    desc.nonWalkableMode = kControllerPreventClimbing;
    Material* material = nullptr;
    // The kit's first material is used.
    kit.physics->GetMaterials(&material, 1, 0);
    desc.material = material;
    desc.userData = this;
    desc.radius = radius;
    desc.height = cylinder;
    desc.climbingMode = kCapsuleClimbingConstrained;

    // An existing controller is released and unlisted before a new one is made.
    if (m_Controller != nullptr)
        DestroyShape();
    m_Shape = nullptr;

    if (!desc.IsValid())
    {
        // ValidateDescription logs the specific problems; only when none applies is the generic
        // error logged.
        if (ValidateDescription())
            ErrorStringObject("Uncaught error", GetInstanceID());
        return;
    }
    m_Controller = s_ControllerManager->CreateController(desc);
    if (m_Controller == nullptr)
        return;
    // Listed so that ReleaseControllerManager can take it down before releasing the manager.
    s_LiveControllers.push_back(this);
    Shape* shape = nullptr;
    m_Controller->GetActor()->GetShapes(&shape, 1);
    m_Shape = shape;
    // The hit report and ControllerFilter read this userData back as the component.
    m_Shape->userData = this;
    // The new shape gets the layer and the detect-collisions setting.
    LayersChanged();
    SetCollisionDetectionDisabled(!m_DetectCollisions);
    m_ContactFilter.ownShape = m_Shape;
}

void CharacterController::DestroyShape()
{
    if (m_Controller != nullptr)
    {
        m_Controller->Release();
        // Removes every entry equal to this component, and does nothing if none is present.
        s_LiveControllers.erase(std::remove(s_LiveControllers.begin(), s_LiveControllers.end(), this), s_LiveControllers.end());
    }
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_ContactFilter.ownShape = nullptr;
}

void CharacterController::ScaleChanged()
{
    if (m_Controller == nullptr)
        return;
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledDimensions(radius, cylinder);
    // A scale change resizes the live controller in place, without making a new one.
    m_Controller->SetRadius(radius);
    m_Controller->SetHeight(cylinder);
}

void CharacterController::TransformChanged(bool)
{
    if (m_Controller == nullptr)
        return;
    const Vector3f target = GetGameObject().QueryComponent<Transform>()->TransformPoint(m_Center);
    const ExtendedVec3& at = m_Controller->GetPosition();
    const float kTolerance = 1e-5f;
    // Only a difference above 1e-5 on some axis moves the controller. Move's own write-back to the
    // transform lands on the controller's position, so it neither moves the controller nor resets
    // the fall.
    if (std::fabs(float(at.x) - target.x) > kTolerance || std::fabs(float(at.y) - target.y) > kTolerance || std::fabs(float(at.z) - target.z) > kTolerance)
    {
        m_Controller->SetPosition(ToExtended(target));
        // Moving the controller this way drops any accumulated vertical speed.
        m_VerticalSpeed = 0.0f;
    }
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

// --- Move --------------------------------------------------------------------------

QueryHitType CharacterController::ContactFilter::PreFilter(const FilterData& filterData, const Shape* shape, const RigidActor*, uint32_t&)
{
    // The controller's own shape never blocks it.
    if (shape == ownShape)
        return kQueryHitNone;
    if (shape == nullptr)
        return kQueryHitBlock;
    const FilterData& other = shape->GetQueryFilterData();
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        const int layer = int(filterData.word0 & 31);
        // The low five bits of word0 hold the layer that the mask is indexed by.
        if ((manager->GetLayerCollisionMask(layer) & (1u << (other.word0 & 31))) == 0)
            return kQueryHitNone;
    }
    Collider* collider = Collider::FromFilterData(other);
    if (collider == nullptr)
        return kQueryHitBlock;
    if (owner->IsIgnoring(collider) || collider->IsIgnoring(owner))
        return kQueryHitNone;
    // Its own children are part of the character.
    const Transform* own = owner->GetGameObject().QueryComponent<Transform>();
    // Walks up from the hit collider's transform; reaching the owner's transform means the
    // collider belongs to the character.
    for (const Transform* t = collider->GetGameObject().QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
    {
        if (t == own)
            return kQueryHitNone;
    }
    return kQueryHitBlock;
}

uint32_t CharacterController::Move(const Vector3f& motion)
{
    if (m_Controller == nullptr)
        return 0;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr)
        manager->SyncTransformsIfAutomatic();
    // Checked again after the sync, in case the sync took the controller down.
    if (m_Controller == nullptr)
        return 0;
    const ExtendedVec3 old = m_Controller->GetPosition();
    m_Controller->InvalidateCache();

    const FilterData filterData = m_Shape->GetQueryFilterData();
    ControllerFilters filters;
    filters.filterData = &filterData;
    filters.filterCallback = &m_ContactFilter;
    filters.filterFlags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    filters.cctFilterCallback = &s_ControllerFilter;

    TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetFixedTime() : 0.0;
    // The first move passes an elapsed time of 0; later moves pass the fixed time since the
    // previous one, for example 1.02 − 1.00 = 0.02.
    const double elapsed = m_LastMoveTime > 0.0 ? now - m_LastMoveTime : 0.0;
    m_LastMoveTime = now;

    // Cleared before the move so that only this move's hits are sent.
    s_HitReport.hits.clear();
    const uint32_t flags = m_Controller->Move(Vec3(motion.x, motion.y, motion.z), m_MinMoveDistance, float(elapsed), filters);

    {
        DisallowImmediateDestroy restriction;
        std::vector<ControllerColliderHit> hits;
        // Swapped out so that a receiver that moves a controller refills s_HitReport without
        // disturbing this loop.
        hits.swap(s_HitReport.hits);
        for (const ControllerColliderHit& hit : hits)
        {
            MessageData data;
            data.SetData(s_HitConverter != nullptr ? s_HitConverter(hit) : static_cast<void*>(nullptr), GetNonObjectType(100003));
            data.SetExtra(const_cast<ControllerColliderHit*>(&hit));
            SendMessageAny(kOnControllerColliderHit, data);
            // A receiver disabled the controller or deactivated its game object.
            if (m_Controller == nullptr)
                return flags;
        }
    }

    // Flags, velocity and transform are updated only when the controller survives every hit
    // message.
    m_CollisionFlags = flags;
    // Landing stops a fall, while upward speed is kept.
    if ((flags & kCollidedBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const ExtendedVec3 now3 = m_Controller->GetPosition();
    // Example: 0.05 moved over a 0.02 s frame gives 2.5 per second. A frame of 1e-5 s or less, or
    // no time manager, leaves the raw displacement.
    const float inverseDelta = time != nullptr && time->GetDeltaTime() > 1e-5f ? time->GetInvDeltaTime() : 1.0f;
    m_Velocity = Vector3f(float(now3.x - old.x), float(now3.y - old.y), float(now3.z - old.z)) * inverseDelta;

    Transform& transform = *GetGameObject().QueryComponent<Transform>();
    const Vector3f target = ToEngine(now3);
    // The transform moves by the gap between the controller and its centre point, which keeps the
    // m_Center offset. Example: with centre (0,1,0), transform at the origin and the controller
    // ending at (0,1.2,0), the transform moves to (0,0.2,0) when unrotated and unscaled.
    transform.SetPosition(transform.GetPosition() + (target - transform.TransformPoint(m_Center)));
    return flags;
}

void CharacterController::ApplyRootMotion(RootMotionData& motion)
{
    if (!GetEnabled())
        return;
    TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    PhysicsManager* manager = GetPhysicsManager();
    // Gravity builds up in m_VerticalSpeed across frames; without a manager it falls back to
    // −9.81.
    m_VerticalSpeed += dt * (manager != nullptr ? manager->GetGravity().y : -9.81f);
    const float weight = std::min(1.0f, std::max(0.0f, motion.gravityWeight));
    Vector3f displacement = motion.deltaPosition;
    // The clamped weight blends the gravity fall with the animation's vertical motion. A weight of
    // 1 uses gravity only, and 0 uses the animation only.
    displacement.y = dt * m_VerticalSpeed * weight + motion.deltaPosition.y * (1.0f - weight);
    Move(displacement);
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().QueryComponent<Transform>()->SetRotation(motion.targetRotation);
    // Tells the animator that this component consumed the root motion.
    motion.didApply = true;
}

void CharacterController::HandleAnimatorMove(Mirux::Component& receiver, int32_t, MessageData& data)
{
    if (RootMotionData* motion = data.GetData<RootMotionData*>())
        static_cast<CharacterController&>(receiver).ApplyRootMotion(*motion);
}

// --- Controller manager ------------------------------------------------------------

void CharacterController::CreateControllerManager()
{
    PhysicsKitState& kit = GetPhysicsKit();
    // At most one manager exists, and it needs a kit scene.
    if (kit.scene != nullptr && s_ControllerManager == nullptr)
        s_ControllerManager = PhysicsWorld::CreateControllerManager(*kit.scene);
}

void CharacterController::ReleaseControllerManager()
{
    // The manager takes its controllers with it: their components let go first.
    while (!s_LiveControllers.empty())
        s_LiveControllers.back()->DestroyShape();
    if (s_ControllerManager != nullptr)
        s_ControllerManager->Release();
    s_ControllerManager = nullptr;
}

void CharacterController::RecreateControllerManager()
{
    // Recreates the manager only when one already existed.
    if (s_ControllerManager == nullptr)
        return;
    ReleaseControllerManager();
    CreateControllerManager();
}

// --- Serialization -----------------------------------------------------------------

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Height);
    TRANSFER(m_Radius);
    TRANSFER(m_SlopeLimit);
    TRANSFER(m_StepOffset);
    TRANSFER(m_SkinWidth);
    TRANSFER(m_MinMoveDistance);
    TRANSFER(m_Center);
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        // When type-tree data of version 1 or older is read, the slope limit is capped at 45°.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

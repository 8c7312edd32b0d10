/*
 * Links one component to one physics-kit shape and keeps the two in step. CreateActor picks the
 * actor: the nearest active body up the hierarchy, or else a static actor made for this collider
 * alone. SetupShape then packs the layer, contact-report flags, continuous bits and the collider's
 * own address into the shape's filter data, so FromFilterData can map a shape back to its
 * collider. Lifecycle calls (AwakeFromLoad, SetEnabled, Deactivate, MainThreadCleanup) build or
 * tear down the shape and keep the physics manager's transform interest, trigger pairs and queued
 * messages current. Setters write through to the live shape when one exists; otherwise they only
 * store the value for the next Create.
 */
#include "Modules/Physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics/PhysicsKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/GameCode/GameObjectQueries.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"
#include "Platform/PhysicsWorld/BulletConversion.h"

using namespace PhysicsWorld;

namespace
{
// Word 2 bit values. SetupShape sets either the static or the dynamic bit; SetContinuousMode and
// SetCollisionDetectionDisabled own the rest. The report values are shifted left by 8 so they sit
// above the 8 layer bits of word 0.
enum : uint32_t
{
    kWord2Static = 1u << 0,
    kWord2Dynamic = 1u << 1,
    kWord2ContinuousStatic = 1u << 2,
    kWord2ContinuousDynamic = 1u << 3,
    kWord2DetectionOff = 1u << 4,
    // Touch found, persists, lost and contact points; without persists.
    kReportWithStay = 0x21Cu << 8,
    kReportEnterExit = 0x214u << 8,
};

// Messages with a mask bit are numbered first, so the index is the bit.
bool HasMessage(uint32_t mask, const MessageIdentifier& message)
{
    // The range check keeps the shift below defined. A message without the supported-message
    // option never matches, whatever its index.
    const int32_t bit = message.GetIndex();
    return message.HasOption(MessageIdentifier::kHasSupportedMessageBit) && bit >= 0 && bit < 32 && (mask & (1u << bit)) != 0;
}

// Copies the engine vector into the kit type one component at a time.
Vec3 ToWorld(const Vector3f& v)
{
    return Vec3(v.x, v.y, v.z);
}

// The kit quaternion takes its components in x, y, z, w order.
Quat ToWorld(const Quaternionf& q)
{
    return Quat(q.x, q.y, q.z, q.w);
}

// Runs as the class-init callback given to RegisterType. It does nothing when no message handler
// exists yet.
void InitializeColliderClass()
{
    if (MessageHandler* handler = MessageHandler::GetPtr())
        Collider::RegisterMessageCallbacks(*handler);
}
}

MessageIdentifier kForceRecreateCollider("ForceRecreateCollider");

// Both handlers are registered for the Collider type and reach the instance through a static_cast.
void Collider::RegisterMessageCallbacks(MessageHandler& handler)
{
    // Tools that never index the messages deliver none either.
    if (kOnLayersChanged.GetIndex() >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider>(), kOnLayersChanged, &Collider::HandleLayersChanged, nullptr);
    if (kForceRecreateCollider.GetIndex() >= 0)
        handler.RegisterMessageCallback(TypeOf<Collider>(), kForceRecreateCollider, &Collider::HandleForceRecreate, nullptr);
}

// Unlike Recreate, this calls Create even when no shape exists yet. The concrete Create destroys
// any existing shape first. Inactive or disabled colliders are left untouched.
void Collider::ForceRecreate()
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void Collider::HandleForceRecreate(Mirux::Component& receiver, int32_t, MessageData&)
{
    static_cast<Collider&>(receiver).ForceRecreate();
}

Type Collider::s_TypeRecord;

void Collider::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Collider>("Collider", "", kClassID, kTypeIsAbstract, &InitializeColliderClass));
}

// The contact offset starts at 0 and takes the manager's default only when a manager exists.
// SetupShape applies it only when it is positive, so a 0 leaves the kit's own default in place.
Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Mirux::Component(label, mode)
    , m_Shape(nullptr)
    , m_IsTrigger(false)
    , m_Enabled(true)
    , m_ContactOffset(0.0f)
    , m_Registered(false)
    , m_QueuedMessages{nullptr, nullptr}
{
    if (PhysicsManager* manager = GetPhysicsManager())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider()
{
}

// Rebuilds the pointer that SetupShape split across words 1 and 3. For example, word1 0x12345678
// and word3 0x7F00 give the address 0x7F0012345678.
Collider* Collider::FromFilterData(const FilterData& data)
{
    const uintptr_t address = uintptr_t(data.word1) | (uintptr_t(data.word3) << 32);
    return reinterpret_cast<Collider*>(address);
}

// A wanted stay message takes priority. A mask with only the enter bit gives kReportEnterExit, and
// a mask with no collision message gives 0, so no pair reports are asked for.
uint32_t Collider::ReportFlags(uint32_t mask)
{
    if (HasMessage(mask, kOnCollisionStay))
        return kReportWithStay;
    if (HasMessage(mask, kOnCollisionEnter) || HasMessage(mask, kOnCollisionExit))
        return kReportEnterExit;
    return 0;
}

// The union of this game object's mask and the attached body's game object's mask. A body on a
// parent therefore also receives the reports it wants for this shape.
uint32_t Collider::SupportedMessagesOfOwners() const
{
    uint32_t mask = GetGameObjectPtr() != nullptr ? GetGameObject().GetSupportedMessages() : 0;
    if (PhysicsBody* body = GetAttachedRigidbody())
    {
        if (GameObject* owner = body->GetBodyTransform().GetGameObjectPtr())
            mask |= owner->GetSupportedMessages();
    }
    return mask;
}

// Static actors get a null userData in CreateActor, so a shape on its own static actor returns
// null here.
PhysicsBody* Collider::GetAttachedRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return nullptr;
    return static_cast<PhysicsBody*>(m_Shape->GetActor()->userData);
}

// Walks from this transform up through its parents and skips inactive game objects. At each level
// it takes the first PhysicsBody component that is not `ignore`. Passing a body as `ignore` keeps
// the shape off that body even when it is the nearest one.
PhysicsBody* Collider::FindAttachedRigidbody(PhysicsBody* ignore) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    for (Transform* transform = GetGameObject().QueryComponent<Transform>(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            PhysicsBody* body = dynamic_cast<PhysicsBody*>(gameObject->GetComponentAtIndex(c));
            if (body != nullptr && body != ignore)
                return body;
        }
    }
    return nullptr;
}

// Falls back to the kit's first material (a buffer of 1, starting at index 0) when no
// PhysicMaterial is assigned or it has no kit material.
Material* Collider::ResolveKitMaterial() const
{
    if (PhysicMaterial* material = m_Material.Dereference())
    {
        if (material->GetKitMaterial() != nullptr)
            return material->GetKitMaterial();
    }
    Material* first = nullptr;
    GetPhysicsKit().physics->GetMaterials(&first, 1, 0);
    return first;
}

uint8_t Collider::ShapeFlagsFor(const RigidActor&) const
{
    // Every non-trigger simulates; triangle meshes reach only static actors
    // and kinematic bodies.
    return m_IsTrigger ? uint8_t(kShapeSceneQuery | kShapeTrigger) : uint8_t(kShapeSceneQuery | kShapeSimulation);
}

// Without a kit physics or scene, nothing is built and m_Shape stays null. The body is looked up
// before the shape-count check, and the check only rejects creation at exactly kMaxShapes.
void Collider::CreateActor(const Geometry& geometry, PhysicsBody* ignoreRigidbody)
{
    PhysicsKitState& kit = GetPhysicsKit();
    if (kit.physics == nullptr || kit.scene == nullptr)
        return;
    PhysicsBody* body = FindAttachedRigidbody(ignoreRigidbody);
    if (kit.physics->GetNbShapes() == kMaxShapes)
    {
        ErrorStringObject("Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. Try to disable some Colliders or merge adjacent Colliders together.",
            GetInstanceID());
        return;
    }
    if (body == nullptr)
    {
        // Static path. The actor is made at the identity pose, and its null userData marks it as
        // owned by this collider, which DestroyShape and SupportedMessagesDidChange rely on.
        // UpdateStaticPose moves it to the transform before AddActor puts it in the scene.
        RigidStatic* actor = kit.physics->CreateRigidStatic(Pose());
        if (actor == nullptr)
        {
            ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
            return;
        }
        actor->userData = nullptr;
        SetupShape(geometry, *actor, 0, false);
        UpdateStaticPose();
        kit.scene->AddActor(*actor);
        // Recomputes the report flags from this game object's mask alone and starts trigger-pair
        // tracking if stay messages are wanted.
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
        return;
    }
    // Body path. The shape takes the body's continuous mode and is disabled when the body doesn't
    // detect collisions. When RelativePose fails, the local pose keeps the kit's default. Mass is
    // recomputed because the body gained a shape.
    RigidDynamic* actor = body->CreateActorIfNeeded();
    if (actor == nullptr)
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    SetupShape(geometry, *actor, body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
    Pose pose;
    if (RelativePose(body->GetBodyTransform(), pose))
        m_Shape->SetLocalPose(pose);
    body->UpdateMassProperties();
}

// The shape is attached before word 0 is computed, so GetAttachedRigidbody already sees the body
// and SupportedMessagesOfOwners includes the body's owner. userData set to `this` lets kit
// callbacks reach the collider.
void Collider::SetupShape(const Geometry& geometry, RigidActor& actor, int32_t mode, bool disabled)
{
    PhysicsKitState& kit = GetPhysicsKit();
    m_Shape = kit.physics->CreateShape(geometry, *ResolveKitMaterial(), true, ShapeFlagsFor(actor));
    if (m_Shape == nullptr)
        return;
    m_Shape->userData = this;
    actor.AttachShape(*m_Shape);
    // Only the low 8 bits of the layer are kept. The report flags start at bit 8, so the OR below
    // cannot mix the two.
    const uint32_t layer = GetGameObject().GetLayer() & 0xFFu;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(this));
    const uint32_t word0 = layer | ReportFlags(SupportedMessagesOfOwners());
    const uint32_t word2 = actor.GetType() == kActorRigidDynamic ? kWord2Dynamic : kWord2Static;
    m_Shape->SetSimulationFilterData(FilterData(word0, uint32_t(address), word2, uint32_t(address >> 32)));
    // The query data carries the same word 0 and address but a word 2 of 0: no static, dynamic,
    // continuous or detection bits.
    m_Shape->SetQueryFilterData(FilterData(word0, uint32_t(address), 0, uint32_t(address >> 32)));
    m_Shape->SetRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        m_Shape->SetContactOffset(m_ContactOffset);
    // These two read the simulation filter data back and add to word 2, so they must run after it
    // is written above.
    SetCollisionDetectionDisabled(disabled);
    SetContinuousMode(mode);
}

// m_Shape is cleared first, so anything called during the release sees no shape. On a body's
// actor, only the shape is detached and released and the actor stays with the body. An unattached
// shape is released on its own.
void Collider::DestroyShape()
{
    if (m_Shape == nullptr)
        return;
    Shape* shape = m_Shape;
    m_Shape = nullptr;
    RigidActor* actor = shape->GetActor();
    if (actor != nullptr && actor->userData != nullptr)
    {
        actor->DetachShape(*shape, true);
        shape->Release();
    }
    else if (actor != nullptr)
    {
        // A static actor of this collider alone goes with its shape.
        actor->Release();
    }
    else
    {
        shape->Release();
    }
}

// Does nothing without a shape, so a collider that never built one stays without one.
void Collider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    DestroyShape();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void Collider::RecreateIgnoringBody(PhysicsBody* body)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create(body);
}

// Rebuilds only when the body the hierarchy now yields differs from the actor's body, for example
// after a body appears on a parent.
void Collider::UpdateAttachedRigidbody()
{
    if (m_Shape != nullptr && GetAttachedRigidbody() != FindAttachedRigidbody(nullptr))
        Recreate();
}

Pose Collider::GetShapeWorldPose() const
{
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    return Pose(ToWorld(transform.GetPosition()), ToWorld(transform.GetRotation()));
}

void Collider::UpdateStaticPose()
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return;
    m_Shape->GetActor()->SetGlobalPose(GetShapeWorldPose(), true);
}

// Computes the shape's pose in the body's space as inverse(body) * shapeWorld. A body at (0,5,0)
// with no rotation and a collider at (1,5,0) give a local position of (1,0,0). A non-finite result
// logs the hierarchy path and returns false, leaving the caller's pose unused.
bool Collider::RelativePose(const Transform& bodyTransform, Pose& pose) const
{
    const btTransform body(btQuaternion(ToBullet(ToWorld(bodyTransform.GetRotation()))), ToBullet(ToWorld(bodyTransform.GetPosition())));
    const btTransform relative = body.inverse() * ToBullet(GetShapeWorldPose());
    pose = FromBullet(relative);
    if (!pose.p.IsFinite() || !pose.q.IsFinite())
    {
        ErrorStringObject(("Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. " +
            FormatSceneHierarchyPath(GetGameObjectPtr())).c_str(), GetInstanceID());
        return false;
    }
    return true;
}

// A shape on a static actor just follows the transform. On a body, the local pose is rewritten and
// a dynamic, non-kinematic actor in a scene is woken so it reacts to the move.
void Collider::TransformChanged(bool forceMass)
{
    if (m_Shape == nullptr)
        return;
    PhysicsBody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        UpdateStaticPose();
        return;
    }
    Pose pose;
    if (RelativePose(body->GetBodyTransform(), pose))
    {
        m_Shape->SetLocalPose(pose);
        RigidDynamic* actor = body->GetActor();
        if (actor != nullptr && actor->GetScene() != nullptr && !actor->IsKinematic())
            actor->WakeUp();
    }
    // Mass is recomputed when this collider sits on a different game object than the body, or when
    // the caller forces it.
    if (body->GetBodyTransform().GetGameObjectPtr() != GetGameObjectPtr() || forceMass)
        body->UpdateMassProperties();
}

// Transforms are synced first so the kit pose reflects the latest changes. Without a shape or
// actor, the result is the transform's position (or the origin without a game object) with zero
// extents.
void Collider::GetBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Shape != nullptr)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->SyncTransformsIfAutomatic();
    }
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
    {
        center = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>()->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        extents = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    // World pose is actor global * shape local. The box min (-1,0,2) and max (3,4,2) give centre
    // (1,2,2) and extents (2,2,0).
    const Pose pose = FromBullet(ToBullet(m_Shape->GetActor()->GetGlobalPose()) * ToBullet(m_Shape->GetLocalPose()));
    const Bounds3 box = GeometryQuery::GetWorldBounds(m_Shape->GetGeometry().Get(), pose, 1.0f);
    center = Vector3f((box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f, (box.minimum.z + box.maximum.z) * 0.5f);
    extents = Vector3f((box.maximum.x - box.minimum.x) * 0.5f, (box.maximum.y - box.minimum.y) * 0.5f, (box.maximum.z - box.minimum.z) * 0.5f);
}

bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, float maxDistance) const
{
    if (m_Shape == nullptr)
        return false;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SyncTransformsIfAutomatic();
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return false;
    // An infinite distance is replaced by the largest finite float before it reaches the kit
    // query.
    if (maxDistance == INFINITY)
        maxDistance = 3.4028235e38f;
    // Asks for position, normal, distance and UV, plus both mesh sides when the manager's
    // back-face setting is on, and at most 1 hit into `hit`.
    uint32_t flags = kHitPosition | kHitNormal | kHitDistance | kHitUV;
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        if (manager->GetQueriesHitBackfaces())
            flags |= kHitMeshBothSides;
    }
    const Pose pose = FromBullet(ToBullet(m_Shape->GetActor()->GetGlobalPose()) * ToBullet(m_Shape->GetLocalPose()));
    const uint32_t count = GeometryQuery::Raycast(Vec3(origin.x, origin.y, origin.z), Vec3(direction.x, direction.y, direction.z),
        m_Shape->GetGeometry().Get(), pose, maxDistance, flags, 1, &hit);
    return count != 0 && hit.distance > 0.0f;
}

// The reference is stored even without a shape, so the next Create picks it up. A live shape gets
// the resolved kit material at once.
void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    Material* kit = ResolveKitMaterial();
    m_Shape->SetMaterials(&kit, 1);
}

// The flag is stored always. The live shape's flags and the body's mass are updated only when the
// shape sits on an actor.
void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return;
    m_Shape->SetFlags(ShapeFlagsFor(*m_Shape->GetActor()));
    UpdateBodyMass();
}

// m_IgnoreSet stays sorted by pointer; lower_bound gives both the membership test and the insert
// position. Repeated ignores add nothing, and null or self is ignored. Only this collider's set
// changes.
void Collider::SetIgnoreCollision(Collider* other, bool ignore)
{
    if (other == this || other == nullptr)
        return;
    std::vector<Collider*>::iterator at = std::lower_bound(m_IgnoreSet.begin(), m_IgnoreSet.end(), other);
    const bool present = at != m_IgnoreSet.end() && *at == other;
    if (ignore && !present)
        m_IgnoreSet.insert(at, other);
    else if (!ignore && present)
        m_IgnoreSet.erase(at);
    // Rewritten unchanged: the world filters the shape's pairs again.
    if (m_Shape != nullptr)
        m_Shape->SetSimulationFilterData(m_Shape->GetSimulationFilterData());
}

// Correct only while the set stays sorted, which SetIgnoreCollision keeps.
bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoreSet.begin(), m_IgnoreSet.end(), const_cast<Collider*>(other));
}

// Sets or clears only the detection-off bit of word 2 and keeps the other bits.
void Collider::SetCollisionDetectionDisabled(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    FilterData data = m_Shape->GetSimulationFilterData();
    data.word2 = disabled ? (data.word2 | kWord2DetectionOff) : (data.word2 & ~kWord2DetectionOff);
    m_Shape->SetSimulationFilterData(data);
}

// Both continuous bits are cleared first. Mode 2 sets both, mode 1 sets only the static one, and
// any other value sets neither. For example, word2 = static|continuous-static with mode 0 gives
// static alone.
void Collider::SetContinuousMode(int32_t mode)
{
    if (m_Shape == nullptr)
        return;
    FilterData data = m_Shape->GetSimulationFilterData();
    data.word2 &= ~(kWord2ContinuousStatic | kWord2ContinuousDynamic);
    if (mode == 2)
        data.word2 |= kWord2ContinuousStatic | kWord2ContinuousDynamic;
    else if (mode == 1)
        data.word2 |= kWord2ContinuousStatic;
    m_Shape->SetSimulationFilterData(data);
}

void Collider::UpdateBodyMass()
{
    if (PhysicsBody* body = GetAttachedRigidbody())
        body->UpdateMassProperties();
}

// Only the low 8 layer bits of word 0 change; the report bits come from the simulation data and
// are written to both records. For example, flags|3 becomes flags|9 on a move to layer 9. Each
// record keeps its own word 2, and the address words are rewritten.
void Collider::LayersChanged()
{
    if (m_Shape == nullptr)
        return;
    const uint32_t layer = GetGameObject().GetLayer() & 0xFFu;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(this));
    FilterData simulation = m_Shape->GetSimulationFilterData();
    FilterData query = m_Shape->GetQueryFilterData();
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | layer;
    simulation = FilterData(word0, uint32_t(address), simulation.word2, uint32_t(address >> 32));
    query = FilterData(word0, uint32_t(address), query.word2, uint32_t(address >> 32));
    m_Shape->SetSimulationFilterData(simulation);
    m_Shape->SetQueryFilterData(query);
}

void Collider::HandleLayersChanged(Mirux::Component& receiver, int32_t, MessageData&)
{
    static_cast<Collider&>(receiver).LayersChanged();
}

// Only a shape on its own static actor gets here. Wanting stay messages registers the collider's
// trigger pairs with the manager, and the report bits are replaced while the layer bits are kept.
void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    // A body rewrites the report flags of its colliders itself.
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr || m_Shape->GetActor()->userData != nullptr)
        return;
    if (HasMessage(mask, kOnTriggerStay))
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->TrackTriggerPairsOfCollider(this);
    }
    FilterData data = m_Shape->GetSimulationFilterData();
    data.word0 = (data.word0 & 0xFFu) | ReportFlags(mask);
    m_Shape->SetSimulationFilterData(data);
}

// One message per slot. While a slot is filled, further texts are dropped until it is unqueued.
// The pointer is stored, not copied, and handed back to UnqueueColliderMessage, so the text must
// outlive the queued entry. Without a manager, nothing is queued and the slot stays empty.
void Collider::QueueMessage(const char* text, uint8_t severity, MessageSlot slot)
{
    if (m_QueuedMessages[slot] != nullptr)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        manager->QueueColliderMessage(text, this, severity);
        m_QueuedMessages[slot] = text;
    }
}

// The slot is cleared even when no manager is left to unqueue from.
void Collider::UnqueueMessage(MessageSlot slot)
{
    const char* text = m_QueuedMessages[slot];
    if (text == nullptr)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->UnqueueColliderMessage(GetInstanceID(), text);
    m_QueuedMessages[slot] = nullptr;
}

void Collider::UnqueueAllMessages()
{
    for (int slot = 0; slot < kMessageSlots; ++slot)
        UnqueueMessage(MessageSlot(slot));
}

// Inactive or disabled colliders lose any shape and stop here. The transform-interest registration
// happens once, guarded by m_Registered, which is set even when no Transform is found.
void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled())
    {
        DestroyShape();
        return;
    }
    PhysicsManager* manager = GetPhysicsManager();
    if (!m_Registered && manager != nullptr)
    {
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            manager->SetColliderTransformInterest(*transform, GetGameObject().GetInstanceID(), true);
        m_Registered = true;
    }
    // A live shape gets the loaded material and trigger flag written through, since loading
    // changes only the fields.
    if (m_Shape != nullptr)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    UpdateBodyMass();
}

// Unchanged values do nothing. Disabling drops the collider's trigger pairs first. The shape is
// always rebuilt from scratch, and CreateIfNeeded builds nothing when the collider is now
// disabled.
void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (!enabled)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->RemoveTriggerPairsOfCollider(this);
    }
    DestroyShape();
    CreateIfNeeded();
}

// Undoes the AwakeFromLoad registration, drops trigger pairs and destroys the shape. A later
// AwakeFromLoad registers again.
void Collider::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    if (m_Registered)
    {
        PhysicsManager* manager = GetPhysicsManager();
        if (manager != nullptr && GetGameObjectPtr() != nullptr)
        {
            if (Transform* transform = GetGameObject().QueryComponent<Transform>())
                manager->SetColliderTransformInterest(*transform, GetGameObject().GetInstanceID(), false);
        }
        m_Registered = false;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RemoveTriggerPairsOfCollider(this);
    DestroyShape();
}

// Queued messages and trigger pairs go first, then the shape.
void Collider::MainThreadCleanup()
{
    UnqueueAllMessages();
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->RemoveTriggerPairsOfCollider(this);
    // Its filter data names this collider: no shape may outlive it.
    DestroyShape();
    // Each collider this one ignores drops this one from its own set, so those sets hold no
    // pointer to it afterwards.
    const std::vector<Collider*> ignored = m_IgnoreSet;
    for (Collider* other : ignored)
        other->SetIgnoreCollision(this, false);
    m_IgnoreSet.clear();
    Super::MainThreadCleanup();
}

// Field order is base, material, trigger flag, enabled flag, then Align after the bool fields.
// Readers and writers depend on this order matching.
template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Material);
    TRANSFER(m_IsTrigger);
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Collider)
// The colliders of other files transfer their base through these.
template void Collider::Transfer(StreamWriter&);
template void Collider::Transfer(StreamReader&);
template void Collider::Transfer(PPtrRemapper&);
template void Collider::Transfer(TypeTreeGenerator&);
template void Collider::Transfer(SafeTypeTreeReader&);

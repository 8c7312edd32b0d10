// The box, sphere and capsule colliders: their scaled geometry, refits,
// poses and serialized forms.
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/SphereCollider.h"
#include "Modules/Physics/ColliderRendererQueries.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsWorld/BulletConversion.h"
#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/Transform.h"

using namespace PhysicsWorld;

namespace
{
const float kMinimumHalfExtent = 1.1920929e-7f;
const float kMinimumRadius = 1e-5f;
const char* const kNegativeBoxScale =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
const char* const kStaticBatchBox =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting the GameObject to Static.";

// NaN fails the comparison and becomes the minimum too.
float AtLeast(float value, float minimum)
{
    return value >= minimum ? value : minimum;
}

Vector3f ScaleOf(const Collider& collider)
{
    return collider.GetGameObject().QueryComponent<Transform>()->GetLossyScale();
}

Pose CentredPose(const Collider& collider, const Vector3f& center, const Quaternionf& turn)
{
    const Transform& transform = *collider.GetGameObject().QueryComponent<Transform>();
    const Vector3f position = transform.TransformPoint(center);
    const Quaternionf rotation = transform.GetRotation() * turn;
    return Pose(Vec3(position.x, position.y, position.z), Quat(rotation.x, rotation.y, rotation.z, rotation.w));
}

float AxisOf(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
}

// --- BoxCollider -------------------------------------------------------------

Type BoxCollider::s_TypeRecord;

void BoxCollider::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<BoxCollider>("BoxCollider", "", kClassID, kTypeIsSealed));
}

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Center(0.0f, 0.0f, 0.0f)
    , m_Size(1.0f, 1.0f, 1.0f)
{
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

void BoxCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObject(), bounds))
    {
        SetSize(bounds.GetExtent() * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    // A combined mesh no longer has the original mesh's size.
    UnqueueMessage(kStaticBatchMessage);
    if (m_Shape != nullptr && IsRendererStaticallyBatched(GetGameObject()))
        QueueMessage(kStaticBatchBox, 1, kStaticBatchMessage);
}

Vector3f BoxCollider::GetScaledHalfExtents() const
{
    const Vector3f scale = ScaleOf(*this);
    const Vector3f e(m_Size.x * scale.x, m_Size.y * scale.y, m_Size.z * scale.z);
    const float raw[3] = {e.x * 0.5f, e.y * 0.5f, e.z * 0.5f};
    bool negative = false;
    float half[3];
    for (int i = 0; i < 3; ++i)
    {
        negative |= !(raw[i] >= 0.0f);
        half[i] = AtLeast(std::fabs(raw[i]), kMinimumHalfExtent);
    }
    BoxCollider& self = const_cast<BoxCollider&>(*this);
    self.UnqueueMessage();
    if (negative && m_Shape != nullptr)
        self.QueueMessage(kNegativeBoxScale, 1);
    return Vector3f(half[0], half[1], half[2]);
}

void BoxCollider::Create(PhysicsBody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        DestroyShape();
    const Vector3f half = GetScaledHalfExtents();
    CreateActor(BoxGeometry(Vec3(half.x, half.y, half.z)), ignoreRigidbody);
    // The shape exists only now: look at the size again for the warning.
    GetScaledHalfExtents();
}

void BoxCollider::DestroyShape()
{
    UnqueueAllMessages();
    Super::DestroyShape();
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const Vector3f half = GetScaledHalfExtents();
    m_Shape->SetGeometry(BoxGeometry(Vec3(half.x, half.y, half.z)));
    UpdateBodyMass();
}

Pose BoxCollider::GetShapeWorldPose() const
{
    return CentredPose(*this, m_Center, Quaternionf());
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size.x == m_Size.x && size.y == m_Size.y && size.z == m_Size.z)
        return;
    m_Size = size;
    ScaleChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    TransformChanged(true);
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(true);
    }
    Super::AwakeFromLoad(mode);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    bool readExtents = false;
    if constexpr (TransferFunction::IsSafeTypeTreeReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Version 1 stored the half size.
            Vector3f extents(m_Size.x * 0.5f, m_Size.y * 0.5f, m_Size.z * 0.5f);
            transfer.Transfer(extents, "m_Extents");
            m_Size = Vector3f(extents.x * 2.0f, extents.y * 2.0f, extents.z * 2.0f);
            readExtents = true;
        }
    }
    if (!readExtents)
        TRANSFER(m_Size);
    TRANSFER(m_Center);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

// --- SphereCollider ----------------------------------------------------------

Type SphereCollider::s_TypeRecord;

void SphereCollider::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SphereCollider>("SphereCollider", "", kClassID, kTypeIsSealed));
}

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Radius(0.5f)
    , m_Center(0.0f, 0.0f, 0.0f)
{
}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObject(), bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        SetRadius(std::max(e.x, std::max(e.y, e.z)));
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

float SphereCollider::GetScaledRadius() const
{
    const Vector3f s = ScaleOf(*this);
    const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    return AtLeast(std::fabs(m_Radius * largest), kMinimumRadius);
}

void SphereCollider::Create(PhysicsBody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        DestroyShape();
    CreateActor(SphereGeometry(GetScaledRadius()), ignoreRigidbody);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->SetGeometry(SphereGeometry(GetScaledRadius()));
    UpdateBodyMass();
}

Pose SphereCollider::GetShapeWorldPose() const
{
    return CentredPose(*this, m_Center, Quaternionf());
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    ScaleChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    TransformChanged(true);
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(true);
    }
    Super::AwakeFromLoad(mode);
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    TRANSFER(m_Radius);
    TRANSFER(m_Center);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

// --- CapsuleCollider ---------------------------------------------------------

Type CapsuleCollider::s_TypeRecord;

void CapsuleCollider::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<CapsuleCollider>("CapsuleCollider", "", kClassID, kTypeIsSealed));
}

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Radius(0.5f)
    , m_Height(1.0f)
    , m_Direction(1)
    , m_Center(0.0f, 0.0f, 0.0f)
{
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObject(), bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        SetRadius(std::max(e.x, e.z));
        SetHeight(e.y * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    // The scaled dimensions follow the axis as well as the pose.
    const bool turned = m_Direction != 1;
    m_Direction = 1;
    if (turned)
        ScaleChanged();
    TransformChanged(true);
}

void CapsuleCollider::GetScaledDimensions(float& radius, float& cylinder) const
{
    const Vector3f s = ScaleOf(*this);
    const int axis = Axis();
    const float height = std::fabs(m_Height * AxisOf(s, axis));
    const float r = m_Radius * std::max(std::fabs(AxisOf(s, (axis + 1) % 3)), std::fabs(AxisOf(s, (axis + 2) % 3)));
    cylinder = AtLeast(AtLeast(height, kMinimumRadius) - 2.0f * r, kMinimumRadius);
    radius = AtLeast(r, kMinimumRadius);
}

Quaternionf CapsuleCollider::GetDirectionRotation() const
{
    switch (m_Direction)
    {
    case 1:
        return Quaternionf(0.0f, 0.0f, -0.70710677f, 0.70710677f);
    case 2:
        return Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    default:
        return Quaternionf();
    }
}

void CapsuleCollider::Create(PhysicsBody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        DestroyShape();
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledDimensions(radius, cylinder);
    CreateActor(CapsuleGeometry(radius, cylinder * 0.5f), ignoreRigidbody);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledDimensions(radius, cylinder);
    m_Shape->SetGeometry(CapsuleGeometry(radius, cylinder * 0.5f));
    UpdateBodyMass();
}

Pose CapsuleCollider::GetShapeWorldPose() const
{
    return CentredPose(*this, m_Center, GetDirectionRotation());
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    ScaleChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    ScaleChanged();
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    ScaleChanged();
    TransformChanged(true);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    TransformChanged(true);
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(true);
    }
    Super::AwakeFromLoad(mode);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_Radius);
    TRANSFER(m_Height);
    TRANSFER(m_Direction);
    TRANSFER(m_Center);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

// The collider base (class 56): the link between one component and one kit
// shape. It decides the shape's actor (a static actor of its own, or the
// actor of the nearest active rigid body up the hierarchy), encodes the
// layer, the contact reports its game objects want, the continuous mode and
// its own address into the shape's filter data, and keeps the material,
// trigger flag and pose in step with the component. The concrete classes
// supply the geometry.
//
// Filter data word 0: layer in bits 0-7, report pair flags in 8-23; words 1
// and 3: the collider's address; word 2: static 1, dynamic 2, continuous
// against statics 4, against dynamics 8, detection off 16.
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsBody.h"
#include "Platform/PhysicsWorld/FilterData.h"
#include "Platform/PhysicsWorld/Geometry.h"
#include "Platform/PhysicsWorld/GeometryQuery.h"
#include "Platform/PhysicsWorld/Pose.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3f.h"

namespace PhysicsWorld
{
class RigidActor;
class Shape;
}

class MessageHandler;

// Sent by a rigid body to its hierarchy: every collider there builds its
// shape again (and so lands on the body's actor).
extern MessageIdentifier kForceRecreateCollider;

class Collider : public Mirux::Component, public PhysicsCollider
{
    MIRUX_DECLARE_OBJECT_CLASS(Collider, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 56 };
    static constexpr uint32_t kMaxShapes = 262143;

    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    // The body the shape is on; null without a shape or on a static actor.
    PhysicsBody* GetAttachedRigidbody() const;

    // Each concrete class: destroy an existing shape, build the geometry, CreateActor.
    virtual void Create(PhysicsBody* ignoreRigidbody) = 0;
    virtual void DestroyShape();
    void Recreate();
    void CreateIfNeeded();
    void UpdateAttachedRigidbody() override;
    void ScaleChanged() override {}
    void TransformChanged(bool forceMass) override;
    // Rotation and position of the shape in the world, without scale.
    virtual PhysicsWorld::Pose GetShapeWorldPose() const;
    void UpdateStaticPose();

    // World bounds of the shape (centre and extents); the transform's
    // position with no extent without a shape.
    virtual void GetBounds(Vector3f& center, Vector3f& extents) const;
    // The ray against this collider alone; a hit at distance 0 is none.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, PhysicsWorld::RaycastHit& hit, float maxDistance) const;

    PhysicsBody* FindAttachedRigidbody(PhysicsBody* ignore) const;
    void SetMaterial(PPtr<PhysicMaterial> material);
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    void SetIgnoreCollision(Collider* other, bool ignore);
    bool IsIgnoring(const Collider* other) const;
    void SetCollisionDetectionDisabled(bool disabled);
    void SetContinuousMode(int32_t mode);
    void UpdateBodyMass();
    void RecreateIgnoringBody(PhysicsBody* body);

    // "OnLayersChanged": the layer bits of both filter data records.
    void LayersChanged();
    static void HandleLayersChanged(Mirux::Component& receiver, int32_t messageIndex, MessageData& data);
    // "ForceRecreateCollider": a new shape when active and enabled.
    void ForceRecreate();
    static void HandleForceRecreate(Mirux::Component& receiver, int32_t messageIndex, MessageData& data);
    // The handlers of "OnLayersChanged" and "ForceRecreateCollider".
    static void RegisterMessageCallbacks(MessageHandler& handler);

    PhysicsWorld::Shape* GetShape() const { return m_Shape; }
    float GetContactOffset() const { return m_ContactOffset; }

    // The collider a shape's filter data names (words 1 and 3).
    static Collider* FromFilterData(const PhysicsWorld::FilterData& data);
    // Word 0's report flags for a supported-message mask.
    static uint32_t ReportFlags(uint32_t supportedMessages);

protected:
    void CreateActor(const PhysicsWorld::Geometry& geometry, PhysicsBody* ignoreRigidbody);
    // A message the next step logs once; unlinked again by Unqueue. Each
    // slot holds one condition's message.
    enum MessageSlot { kShapeMessage = 0, kStaticBatchMessage = 1, kMessageSlots = 2 };
    void QueueMessage(const char* text, uint8_t severity, MessageSlot slot = kShapeMessage);
    void UnqueueMessage(MessageSlot slot = kShapeMessage);
    void UnqueueAllMessages();

    PPtr<PhysicMaterial> m_Material;
    PhysicsWorld::Shape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;

private:
    void SetupShape(const PhysicsWorld::Geometry& geometry, PhysicsWorld::RigidActor& actor, int32_t mode, bool disabled);
    PhysicsWorld::Material* ResolveKitMaterial() const;
    uint8_t ShapeFlagsFor(const PhysicsWorld::RigidActor& actor) const;
    uint32_t SupportedMessagesOfOwners() const;
    bool RelativePose(const Transform& bodyTransform, PhysicsWorld::Pose& pose) const;

    std::vector<Collider*> m_IgnoreSet;
    float m_ContactOffset;
    bool m_Registered;
    const char* m_QueuedMessages[kMessageSlots];
};

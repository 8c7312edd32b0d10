// Transforms: the component that places a game object in the scene, the
// parent/child tree they form, the storage that keeps the live local values
// of one tree (TransformHierarchy), world-space values computed on request,
// and the dispatch that tells engine systems which transforms changed
// (TransformChangeDispatch) or how a tree was edited
// (TransformHierarchyChangeDispatch).
//
// A transform's serialized fields (m_LocalRotation, m_LocalPosition,
// m_LocalScale) are only a copy: the live values sit in the storage owned by
// the tree's root, reached through the transform's TransformAccess. Every
// operation here except the constructor, Reset and the plain tree queries
// expects that storage to exist (AwakeFromLoad or EnsureHierarchy builds it).
//
// Threading: main thread only. The change dispatch's gather jobs read the
// storages on job workers; no transform may change while they run.
// Limits: 64 change systems, 31 hierarchy systems; Find gives up past a
// nesting of 2000 path components. Links read from data are repaired when a
// tree's storage is built: a parent chain that loops is cut, and child
// entries that are missing, name another parent or repeat are dropped (each
// with an error), so every transform of the tree gets its slot. A read or a
// remap that relinks a transform whose storage exists releases that tree's
// storage and rebuilds every tree the new links touch.
//
//   Transform* arm = body->GetChild(0);
//   arm->SetParent(shoulder, Transform::kWorldPositionStays);
//   arm->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.5f * kPI, 0.0f)));
//   Vector3f hand = arm->TransformPoint(Vector3f(0.0f, -1.0f, 0.0f));
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transform/TransformAccess.h"

class MessageData;
class MessageIdentifier;
class Scene;
class Transform;

// A transform's node in its scene's root list, linked by the scene while the
// transform is one of the scene's roots (all null otherwise).
struct TransformRootListNode
{
    TransformRootListNode* prev = nullptr;
    TransformRootListNode* next = nullptr;
    Transform* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
};

class Transform : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(Transform, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 4 };

    // SetParent options.
    enum SetParentOption : uint32_t
    {
        kWorldPositionStays = 1,
        // What happens whenever bit 0 is clear; named for the script call.
        kLocalPositionStays = 2,
        // Only the child lists, m_Father and the scene root lists change.
        kOnlyRelink = 8,
    };

    // Change flags carried by "OnTransformChanged"; the low six bits are the
    // per-node change byte.
    enum ChangeFlags : uint32_t
    {
        kPositionChanged = 0x01,
        kRotationChanged = 0x02,
        kScaleChanged = 0x08,
        kParentingChanged = 0x10,
        kAnchoredPositionOnly = 0x20,
        kAnimatedChange = 0x40,
        kParentChanged = 0x80,
        kAwakeOrRectChanged = 0x100,
        kSiblingOrderChanged = 0x200,
        kChangeByteMask = 0x3F,
        kPendingCallerMask = 0x3C0,
    };

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    // Class initialisation registers the built-in "has changed" change
    // system and installs the game objects' view of transforms; clean-up
    // undoes both.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // The bit of "OnTransformChanged" when the game object receives it, else 0.
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    // Rectangle transforms restore their rectangle defaults here.
    virtual void ResetRectFields() {}

    // Storage and identity.
    TransformAccess GetTransformAccess() const { return m_TransformData; }
    bool HasHierarchy() const { return m_TransformData.hierarchy != nullptr; }
    // Builds the storage of the whole tree when this transform has none.
    void EnsureHierarchy();
    // Copies every node's live values back into its fields and destroys the
    // storage (before a rebuild).
    void ReleaseHierarchy();
    void CopyFromHierarchyToSerializedFields();
    Scene* GetScene() const;

    // Local values.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extraMask = 0);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extraMask = 0);
    void SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extraMask = 0);
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Euler angles in degrees, applied in the given order.
    void SetLocalEulerAngles(const Vector3f& eulerDegrees, RotationOrder order);

    // World values, computed from the local values on each call.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // The world rotation-scale matrix with the world rotation taken out.
    Matrix3x3f GetWorldRotationAndScale() const;
    Vector3f GetLossyScale() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    uint32_t CalculateTransformTypeInHierarchy() const;

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void MoveLocalPointTo(const Vector3f& target, const Vector3f& localPoint);
    // Angle in radians around a world-space axis.
    void RotateAround(const Vector3f& axis, float angle);

    // Change marks and messages.
    static void MarkAndSendChanged(TransformHierarchy& hierarchy, int32_t index, uint32_t flags);
    void SendTransformChanged(uint32_t flags);
    void SendHierarchyMessages(uint32_t flags);
    void SendPendingChanges(uint32_t flags);

    // Tree queries.
    Transform* GetParent() const { return m_Father; }
    size_t GetChildCount() const { return m_Children.size(); }
    Transform* GetChild(size_t index) const { return m_Children[index]; }
    // The position of child in the children, or GetChildCount() when absent.
    size_t FindChildSlot(const Transform* child) const;
    Transform* GetRoot();
    bool IsChildOf(const Transform* other) const;
    int GetDepth() const;
    size_t CountNodes() const;
    core::string GetPath(const Transform* stopAt = nullptr) const;
    Transform* Find(const char* path, bool activeOnly = false);
    void SendMessageToHierarchy(const MessageIdentifier& message, MessageData& data);

    // Tree changes.
    bool SetParent(Transform* newParent, uint32_t options = kWorldPositionStays);
    // A negative index means the end.
    void SetSiblingIndex(int index, bool notify = true);
    // Every child becomes a root keeping its world pose; children whose move
    // is refused stay.
    void DetachChildren();
    // Mode 1: destruction of a transform whose parent lives on.
    void DetachForDestroy(int mode);

    // Raw links for the game object's repair and replacement, cloning and
    // loading; they keep no invariant by themselves.
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    void SetTransformAccessInternal(const TransformAccess& access) { m_TransformData = access; }
    TransformRootListNode& GetSceneRootNode() { return m_SceneRootNode; }
    void SetSceneInternal(Scene* scene) { m_Scene = scene; }
    Scene* GetSceneInternal() const { return m_Scene; }

    // The serialized copies, as loading and the transfer passes see them
    // ("m_LocalRotation", "m_LocalPosition", "m_LocalScale").
    Quaternionf& GetSerializedLocalRotation() { return m_LocalRotation; }
    Vector3f& GetSerializedLocalPosition() { return m_LocalPosition; }
    Vector3f& GetSerializedLocalScale() { return m_LocalScale; }

private:
    friend struct TransformHierarchy;

    // Takes the links a read or a remap produced. A transform with storage
    // (a live tree) has its trees rebuilt around the new links; readValues
    // keeps the local values just read over those of the storage.
    void SetLinksFromTransfer(const dynamic_array<Transform*>& children, Transform* father, bool readValues);

    TransformAccess m_TransformData;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father;
    TransformRootListNode m_SceneRootNode;
    Scene* m_Scene;
};

// A game object by path ("/" separated; a leading '/' makes it absolute)
// among the active game objects.
Transform* FindGameObjectByPath(const char* path);

// What transforms need of scenes, filled by the scene manager at start-up;
// without it transforms join no scene. Adding links the root's
// GetSceneRootNode() into the scene's list and sets its scene
// (SetSceneInternal); removing undoes both.
class TransformSceneInterface
{
public:
    virtual ~TransformSceneInterface() {}
    virtual void AddRootObject(Scene& scene, Transform& root) = 0;
    virtual void RemoveRootObject(Scene& scene, Transform& root) = 0;
    virtual Scene* GetActiveScene() = 0;
    // The top of the integrating-scenes stack, or null when it is empty.
    virtual Scene* GetIntegratingScene() = 0;
    // The scene's handle for game objects; -1 for none.
    virtual int32_t GetSceneHandle(const Scene& scene) = 0;
};

void SetTransformSceneInterface(TransformSceneInterface* scenes);
TransformSceneInterface* GetTransformSceneInterface();

// What SetParent needs of rectangle transforms to keep their rectangle when
// the world position is kept, filled when that class is registered.
class RectTransformReparentInterface
{
public:
    virtual ~RectTransformReparentInterface() {}
    virtual const Type* GetRectTransformType() const = 0;
    virtual void GetSizeAndWorldPosition(Transform& rectTransform, Vector2f& size, Vector3f& worldPosition) = 0;
    virtual void RestoreAfterReparent(Transform& rectTransform, const Vector2f& oldSize, const Vector3f& oldWorldPosition, bool send) = 0;
};

void SetRectTransformReparentInterface(RectTransformReparentInterface* rectTransforms);
RectTransformReparentInterface* GetRectTransformReparentInterface();

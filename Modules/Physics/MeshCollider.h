// The mesh collider (class 64): a collider whose shape is a mesh asset,
// either its convex hull (m_Convex) or its triangles. It shares the mesh's
// cooked kit meshes whenever the transform's scale fits a mesh scale and no
// inflation is asked, and cooks a kit mesh of its own otherwise (inflation,
// a negative factor or a skew above 0.01 under non-uniform scale, stale
// shared data), which needs a readable mesh.
//
// Non-convex meshes collide only on static actors and kinematic bodies and
// are never triggers: a refused shape is reported once at the next step and
// the collider stays registered with its body, which builds it again when
// its kinematic state changes. The collider is one of its mesh's users:
// "OnDidModifyMeshDelete" destroys the shape, "OnDidModifyMesh" makes the
// next SetSharedMesh with the same mesh build it again.
//
// Threading: main thread only.
#pragma once

#include <cstdint>

#include "Modules/Physics/Collider.h"
#include "Runtime/Interfaces/CollisionMeshSource.h"

class GameObject;
class Rigidbody;

namespace PhysicsWorld
{
struct MeshScale;
}

class MeshCollider : public Collider
{
    MIRUX_DECLARE_OBJECT_CLASS(MeshCollider, Collider)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 64 };

    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshCollider() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SetIsTrigger(bool trigger) override;
    void Create(PhysicsBody* ignoreRigidbody) override;
    void DestroyShape() override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMass) override;

    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetInflateMesh(bool inflate);
    bool GetInflateMesh() const { return m_InflateMesh; }
    void SetSharedMesh(MeshReference mesh);
    MeshReference GetSharedMesh() const { return m_Mesh; }
    // Clamped into [1e-20, 3.4028233e38]; NaN becomes the upper bound.
    void SetSkinWidth(float width);
    float GetSkinWidth() const { return m_SkinWidth; }
    // Whether the shape holds the mesh's shared kit mesh.
    bool GetUsesSharedCookedMesh() const { return m_UsesSharedMesh; }

    // The kit mesh for the current settings and scale: the mesh's shared one
    // (scale = the world scale's diagonal) or a private cook (scale 1).
    void* AcquireCollisionMesh(PhysicsWorld::Vec3& scale, bool& usesShared);
    bool NeedsBakedScale() const;
    // The kit mesh of the current shape when it is not the shared one.
    void* GetOwnedKitMesh() const;

    // The mesh's asset path and name for deferred messages; empty without a mesh.
    core::string FormatMeshDetails() const;
    // Called by the body it is linked to when the body goes.
    void ForgetRigidbody() { m_LinkedBody = nullptr; }

    // "OnDidModifyMeshDelete" and "OnDidModifyMesh".
    static void RegisterMessageCallbacks(MessageHandler& handler);

    // The mesh of the game object's mesh filter (0 without one); the
    // renderer module fills the slot, null meaning no mesh filters exist.
    typedef int32_t (*MeshFilterMeshQuery)(GameObject& gameObject);
    static void SetMeshFilterMeshQuery(MeshFilterMeshQuery query);

private:
    void CreateShapeWithMesh(void* kitMesh, PhysicsBody* ignoreRigidbody, const PhysicsWorld::Vec3& scale);
    void LinkToRigidbody(Rigidbody* body);
    void UnlinkFromRigidbody();
    bool IsActiveAndEnabled() const;

    bool m_Convex;
    bool m_InflateMesh;
    float m_SkinWidth;
    MeshReference m_Mesh;

    int32_t m_MeshInUse;
    float m_LastInflatedSkinWidth;
    bool m_UsesSharedMesh;
    bool m_NeedsRecook;
    MeshUserNode m_MeshUser;
    Rigidbody* m_LinkedBody;
};

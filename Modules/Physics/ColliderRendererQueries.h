// What the primitive colliders ask of a renderer when they are smart-reset:
// the renderer's bounds in the game object's local space (through the
// renderer-bounds slot) and whether the renderer draws a statically combined
// mesh, whose bounds are not those of the original mesh.
//
// The static-batch answer comes from IColliderStaticBatch, which the
// renderer module publishes when it exists; while the slot is null no
// renderer is statically combined.
//
// Threading: main thread; the slot is written during start and shut-down only.
#pragma once

#include "Runtime/Geometry/AABB.h"

class GameObject;
namespace Mirux
{
class Component;
}

class IColliderStaticBatch
{
public:
    virtual ~IColliderStaticBatch() {}
    // True for a mesh renderer whose combined-mesh data is statically batched.
    virtual bool IsPartOfStaticBatch(Mirux::Component& renderer) = 0;
};

IColliderStaticBatch* GetIColliderStaticBatch();
void SetIColliderStaticBatch(IColliderStaticBatch* staticBatch);

// The renderer's local bounds carried into the game object's space (through
// its root bone or its own transform); false and a zero box when there is no
// renderer or its bounds have no extent.
bool GetRendererLocalBounds(GameObject& gameObject, AABB& outBounds);
// The game object's renderer, or null.
Mirux::Component* FindRenderer(GameObject& gameObject);
// Whether the game object's renderer belongs to a statically combined mesh.
bool IsRendererStaticallyBatched(GameObject& gameObject);

// Renderer bounds for the systems that fit themselves around a renderer
// (colliders and joints when they are reset, and the like).
//
// Renderers belong to a module above this room, so their services come
// through IRendererBounds: the renderer module publishes its object with
// SetIRendererBounds when it is created and clears the slot when it is
// destroyed. While the slot is null no game object has a renderer, and both
// lookups answer false with a zero box.
//
// Threading: main thread (renderers and transforms are main-thread objects);
// the slot is written during start and shut-down only.
//
//   AABB local;
//   if (GetRendererBoundsInRootSpace(gameObject, local))
//       collider.FitTo(local);
#pragma once

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class GameObject;
namespace Mirux
{
class Component;
}

// What geometry needs of renderers.
class IRendererBounds
{
public:
    virtual ~IRendererBounds() {}

    // The game object's renderer component (looked up by the renderer type), or null.
    virtual Mirux::Component* QueryRenderer(GameObject& gameObject) = 0;
    // Brings the renderer's cached transform information up to date and
    // gives its world-space bounding box.
    virtual AABB GetWorldAABB(Mirux::Component& renderer) = 0;
    // Brings the renderer's cached transform information up to date and
    // gives its world matrix and local bounds.
    virtual void GetTransformInfo(Mirux::Component& renderer, Matrix4x4f& outWorldMatrix, AABB& outLocalAABB) = 0;
    // The world-to-local matrix of the renderer's root transform: the root
    // bone of a skinned renderer when one is set, else the renderer's own
    // transform.
    virtual Matrix4x4f GetRootWorldToLocalMatrix(Mirux::Component& renderer) = 0;
};

IRendererBounds* GetIRendererBounds();
void SetIRendererBounds(IRendererBounds* rendererBounds);

// The world bounds of the game object's renderer when it has one with a
// non-zero extent; otherwise false and AABB::zero.
bool GetRendererBounds(GameObject& gameObject, AABB& outBounds);
// The renderer's local bounds carried into its root transform's space, when
// the renderer exists and those bounds have a non-zero extent; otherwise
// false and AABB::zero.
bool GetRendererBoundsInRootSpace(GameObject& gameObject, AABB& outBounds);

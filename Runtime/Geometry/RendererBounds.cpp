/*
 * Answers renderer-bounds lookups through one process-wide IRendererBounds pointer, which stays
 * null until SetIRendererBounds stores one. Each lookup asks that object for the game object's
 * renderer and answers true only for a box with a non-zero extent. Every other path writes
 * AABB::zero and returns false.
 */
#include "Runtime/Geometry/RendererBounds.h"

static IRendererBounds* gRendererBounds = nullptr;

IRendererBounds* GetIRendererBounds()
{
    return gRendererBounds;
}

void SetIRendererBounds(IRendererBounds* rendererBounds)
{
    gRendererBounds = rendererBounds;
}

bool GetRendererBounds(GameObject& gameObject, AABB& outBounds)
{
    if (IRendererBounds* renderers = gRendererBounds)
    {
        if (Mirux::Component* renderer = renderers->QueryRenderer(gameObject))
        {
            const AABB world = renderers->GetWorldAABB(*renderer);
            if (world.GetExtent() != Vector3f::zero)
            {
                outBounds = world;
                return true;
            }
        }
    }
    outBounds = AABB::zero;
    return false;
}

bool GetRendererBoundsInRootSpace(GameObject& gameObject, AABB& outBounds)
{
    if (IRendererBounds* renderers = gRendererBounds)
    {
        if (Mirux::Component* renderer = renderers->QueryRenderer(gameObject))
        {
            Matrix4x4f world;
            AABB local;
            renderers->GetTransformInfo(*renderer, world, local);
            // The extent is tested on the local box, before any matrix is applied to it.
            if (local.GetExtent() != Vector3f::zero)
            {
                Matrix4x4f rootSpace = renderers->GetRootWorldToLocalMatrix(*renderer);
                // The result is rootWorldToLocal times world, so the local box goes into world
                // space first and then into the root's local space.
                rootSpace *= world;
                TransformAABB(local, rootSpace, outBounds);
                return true;
            }
        }
    }
    outBounds = AABB::zero;
    return false;
}

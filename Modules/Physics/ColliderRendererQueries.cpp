/*
 * Keeps the static-batch slot as a file-level pointer and answers the collider queries by
 * delegation: local bounds come from the root-space renderer-bounds helper, and the renderer
 * lookup goes through the renderer-bounds slot.
 */
#include "Modules/Physics/ColliderRendererQueries.h"

#include "Runtime/Geometry/RendererBounds.h"

static IColliderStaticBatch* gColliderStaticBatch = nullptr;

IColliderStaticBatch* GetIColliderStaticBatch()
{
    return gColliderStaticBatch;
}

void SetIColliderStaticBatch(IColliderStaticBatch* staticBatch)
{
    gColliderStaticBatch = staticBatch;
}

bool GetRendererLocalBounds(GameObject& gameObject, AABB& outBounds)
{
    return GetRendererBoundsInRootSpace(gameObject, outBounds);
}

Mirux::Component* FindRenderer(GameObject& gameObject)
{
    IRendererBounds* renderers = GetIRendererBounds();
    return renderers != nullptr ? renderers->QueryRenderer(gameObject) : nullptr;
}

bool IsRendererStaticallyBatched(GameObject& gameObject)
{
    Mirux::Component* renderer = FindRenderer(gameObject);
    // An object without a renderer, or an empty static-batch slot, reads as not batched.
    return renderer != nullptr && gColliderStaticBatch != nullptr && gColliderStaticBatch->IsPartOfStaticBatch(*renderer);
}

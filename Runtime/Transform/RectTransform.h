// Rectangle transforms: the transform of user-interface objects. Besides the
// local position, rotation and scale a rectangle transform places a rectangle
// inside its parent's rectangle: two anchors as fractions of the parent
// rectangle, a pivot as a fraction of its own rectangle, a size delta added
// to the span between the anchors and the pivot's position relative to the
// anchors. The local position's x and y and the cached rectangle (in the
// transform's own space, pivot at the origin) follow from those; a parent that
// is a plain Transform counts as a rectangle of (0, 0, 0, 0).
//
// Setters ignore values within 10 units in the last place of the stored ones;
// a real change recomputes the rectangle, tells the transform system when the
// local position moved, updates the child rectangle transforms and sends
// "OnRectTransformDimensionsChange". Moving the local position directly (a
// script setting it) shifts the anchored position to match.
//
// Threading: main thread only, like every transform.
// Limits: the rectangle is cached; GetRect recomputes it when it is dirty
// (after a read or a reset) without sending messages.
//
//   UI::RectTransform* panel = ...;
//   panel->SetAnchorMin(Vector2f(0.0f, 0.0f));
//   panel->SetAnchorMax(Vector2f(1.0f, 1.0f));
//   panel->SetSizeDelta(Vector2f(0.0f, 0.0f));   // fills its parent
//   const RectTransformRect& r = panel->GetRect();
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transform/Transform.h"

class GameObject;

// x, y of the lower-left corner, then width and height.
struct RectTransformRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    RectTransformRect() = default;
    RectTransformRect(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}
};

inline bool operator==(const RectTransformRect& a, const RectTransformRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

inline bool operator!=(const RectTransformRect& a, const RectTransformRect& b)
{
    return !(a == b);
}

namespace UI
{
class RectTransform;
}

// What SmartReset needs of sprite renderers, filled by the renderer module;
// while it is absent SmartReset changes nothing.
class RectTransformSpriteInterface
{
public:
    enum SpriteState
    {
        kNoSpriteRenderer,
        kSpriteMissing,
        kHasSprite,
    };

    // The sprite's rectangle in pixels, its pixels per unit and its bounds in units.
    struct SpriteData
    {
        float rectWidth = 0.0f;
        float rectHeight = 0.0f;
        float pixelsPerUnit = 0.0f;
        Vector3f boundsCenter;
        Vector3f boundsExtents;
    };

    virtual ~RectTransformSpriteInterface() {}
    // Whether the game object has a sprite renderer and, when its sprite
    // exists, that sprite's data.
    virtual SpriteState GetSpriteRendererSprite(GameObject& gameObject, SpriteData& sprite) = 0;
};

void SetRectTransformSpriteInterface(RectTransformSpriteInterface* sprites);
RectTransformSpriteInterface* GetRectTransformSpriteInterface();

// The script side's "SendReapplyDrivenProperties", filled by the scripting
// bridge while its script manager exists; null otherwise.
class RectTransformScriptInterface
{
public:
    virtual ~RectTransformScriptInterface() {}
    virtual void SendReapplyDrivenProperties(UI::RectTransform& rectTransform) = 0;
};

void SetRectTransformScriptInterface(RectTransformScriptInterface* scripts);
RectTransformScriptInterface* GetRectTransformScriptInterface();

namespace UI
{
class RectTransform : public Transform
{
    MIRUX_DECLARE_OBJECT_CLASS(RectTransform, Transform)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 224 };

    // Bits of RecalculateRect's result.
    enum RecalculateBits : uint32_t
    {
        kLocalPositionMoved = 1,
        kRectChanged = 2,
    };

    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RectTransform() override;

    // Class initialisation installs the transforms' rectangle hook, the
    // "OnTransformChanged" handler and the "m_Position" rename; clean-up
    // removes the hook.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    void ResetRectFields() override;

    // Recomputed first when dirty, without messages.
    const RectTransformRect& GetRect();

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // Stores only (a game object's transform being replaced).
    void SetAnchoredPositionWithoutUpdate(const Vector2f& value) { m_AnchoredPosition = value; }

    // Recomputes the rectangle (or takes explicitRect, which canvases pass),
    // then the child rectangle transforms; send raises the messages.
    void UpdateRectTransform(bool send, const RectTransformRect* explicitRect = nullptr);
    // RecalculateBits of what changed; clears the dirty mark.
    uint32_t RecalculateRect();
    // The lower-left corner and the size in the parent's space.
    void GetRectInParentSpace(Vector2f& corner, Vector2f& size);
    // The local position the rectangle implies (z kept).
    Vector3f CalculateLocalPosition();

    // Keeping the world position across a reparenting: the size and world
    // position before, and the restore after the transform moved.
    void GetSizeAndWorldPosition(Vector2f& size, Vector3f& worldPosition);
    void RestoreAfterReparent(const Vector2f& oldSize, const Vector3f& oldWorldPosition, bool send);

    void SendReapplyDrivenProperties();
    // The "OnTransformChanged" handler.
    void OnTransformChanged(uint32_t flags);

    bool IsRectDirty() const { return m_RectDirty; }

private:
    Vector3f GetCurrentLocalPosition();

    RectTransformRect m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_RectDirty;
};
}

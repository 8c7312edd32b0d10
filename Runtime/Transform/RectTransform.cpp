/*
 * Implements the UI rectangle transform, a Transform whose local position comes from anchors
 * (fractions of the parent rectangle), an anchored position, a size delta and a pivot.
 * GetRectInParentSpace turns these into a corner and a size. RecalculateRect writes the implied
 * local position and the cached m_Rect. UpdateRectTransform runs that recalculation, sends change
 * notifications and recurses into rectangle-transform children. Setters ignore values within 10
 * ULPs of the current one. Sprite and script behaviour goes through file-scope interface pointers
 * set from outside, and an adapter installed in InitializeClass lets Transform call back during
 * reparenting.
 */
#include "Runtime/Transform/RectTransform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMessages.h"

Type UI::RectTransform::s_TypeRecord;

namespace
{
// Null until set. Every use checks for null, so sprite sizing and driven-property reapply do
// nothing without them.
RectTransformSpriteInterface* s_RectTransformSprites = nullptr;
RectTransformScriptInterface* s_RectTransformScripts = nullptr;

// Setters treat a new value within 10 ULPs on both axes as unchanged, so tiny float noise triggers
// no rect update or messages.
const int32_t kRectTransformSetterUlps = 10;
const Vector2f kRectTransformDefaultAnchor(0.5f, 0.5f);
const Vector2f kRectTransformDefaultSizeDelta(100.0f, 100.0f);
const Vector2f kRectTransformDefaultPivot(0.5f, 0.5f);

bool RectTransformVectorApproximately(const Vector2f& a, const Vector2f& b)
{
    return CompareApproximatelyUlps(a.x, b.x, kRectTransformSetterUlps) && CompareApproximatelyUlps(a.y, b.y, kRectTransformSetterUlps);
}

// Null for a null transform or for one that is not a RectTransform, so callers can test parents
// and children in one step.
UI::RectTransform* AsRectTransform(Transform* transform)
{
    return transform != nullptr && transform->Is<UI::RectTransform>() ? static_cast<UI::RectTransform*>(transform) : nullptr;
}

// Queues the whole hierarchy with the change dispatch after a position is written directly. Does
// nothing when there is no dispatch or no hierarchy yet.
void RectTransformQueueStorage(Transform& transform)
{
    const TransformAccess access = transform.GetTransformAccess();
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (dispatch != nullptr && access.hierarchy != nullptr)
        dispatch->QueueHierarchy(*access.hierarchy);
}

// The message payload carries the change flags as int32; they are reinterpreted as the unsigned
// flag set that OnTransformChanged tests.
void RectTransformChangedHandler(Mirux::Component& receiver, int32_t, MessageData& data)
{
    static_cast<UI::RectTransform&>(receiver).OnTransformChanged(uint32_t(data.GetData<int32_t>()));
}

// Transforms reach rectangle transforms through this when the world position
// is kept across a reparenting (they live in the same room, but Transform
// must not depend on its subclass).
class RectTransformReparentAdapter : public RectTransformReparentInterface
{
public:
    const Type* GetRectTransformType() const override { return TypeOf<UI::RectTransform>(); }

    void GetSizeAndWorldPosition(Transform& rectTransform, Vector2f& size, Vector3f& worldPosition) override
    {
        static_cast<UI::RectTransform&>(rectTransform).GetSizeAndWorldPosition(size, worldPosition);
    }

    void RestoreAfterReparent(Transform& rectTransform, const Vector2f& oldSize, const Vector3f& oldWorldPosition, bool send) override
    {
        static_cast<UI::RectTransform&>(rectTransform).RestoreAfterReparent(oldSize, oldWorldPosition, send);
    }
};

// A single file-scope adapter. InitializeClass installs its address, and CleanupClass removes it
// only if it is still the one installed.
RectTransformReparentAdapter s_RectTransformReparentAdapter;
}

void SetRectTransformSpriteInterface(RectTransformSpriteInterface* sprites)
{
    s_RectTransformSprites = sprites;
}

RectTransformSpriteInterface* GetRectTransformSpriteInterface()
{
    return s_RectTransformSprites;
}

void SetRectTransformScriptInterface(RectTransformScriptInterface* scripts)
{
    s_RectTransformScripts = scripts;
}

RectTransformScriptInterface* GetRectTransformScriptInterface()
{
    return s_RectTransformScripts;
}

namespace UI
{
void RectTransform::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<RectTransform>("RectTransform", "UI", kClassID, kTypeIsSealed, &RectTransform::InitializeClass, nullptr, &RectTransform::CleanupClass));
}

void RectTransform::InitializeClass()
{
    SetRectTransformReparentInterface(&s_RectTransformReparentAdapter);
    // Data stored under m_Position loads into m_AnchoredPosition. The rename is registered only
    // when the rename registry exists.
    if (RenamedFieldRegistry::Get() != nullptr)
        RegisterRenamedField("RectTransform", "m_Position", "m_AnchoredPosition");
    // Tools that load classes without the message system index no messages.
    MessageHandler* handler = MessageHandler::GetPtr();
    if (handler != nullptr && kOnTransformChanged.GetIndex() >= 0)
        handler->RegisterMessageCallback(TypeOf<RectTransform>(), kOnTransformChanged, &RectTransformChangedHandler, nullptr);
}

void RectTransform::CleanupClass()
{
    if (GetRectTransformReparentInterface() == &s_RectTransformReparentAdapter)
        SetRectTransformReparentInterface(nullptr);
}

RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Transform(label, mode)
    , m_AnchorMin(kRectTransformDefaultAnchor)
    , m_AnchorMax(kRectTransformDefaultAnchor)
    , m_AnchoredPosition(Vector2f::zero)
    , m_SizeDelta(kRectTransformDefaultSizeDelta)
    , m_Pivot(kRectTransformDefaultPivot)
    , m_RectDirty(true)
{
}

RectTransform::~RectTransform()
{
}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Notifications and the reapply request happen only for modes with none of the masked bits
    // set; the rect is recomputed in every case.
    const bool send = (mode & 0xD) == 0;
    UpdateRectTransform(send);
    if (send)
        SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Super::Reset();
    m_AnchorMin = kRectTransformDefaultAnchor;
    m_AnchorMax = kRectTransformDefaultAnchor;
    m_AnchoredPosition = Vector2f::zero;
    m_SizeDelta = kRectTransformDefaultSizeDelta;
    m_Pivot = kRectTransformDefaultPivot;
    m_RectDirty = true;
}

// Unlike Reset, this keeps the anchored position and skips the base Transform reset, then lets
// SmartReset size the rect from a sprite renderer.
void RectTransform::ResetRectFields()
{
    m_AnchorMin = kRectTransformDefaultAnchor;
    m_AnchorMax = kRectTransformDefaultAnchor;
    m_SizeDelta = kRectTransformDefaultSizeDelta;
    m_Pivot = kRectTransformDefaultPivot;
    m_RectDirty = true;
    SmartReset();
}

void RectTransform::SmartReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || s_RectTransformSprites == nullptr)
        return;
    RectTransformSpriteInterface::SpriteData sprite;
    // With no sprite renderer nothing changes; a renderer without a sprite gives a size of 1 by 1.
    switch (s_RectTransformSprites->GetSpriteRendererSprite(*gameObject, sprite))
    {
        case RectTransformSpriteInterface::kNoSpriteRenderer:
            return;
        case RectTransformSpriteInterface::kSpriteMissing:
            SetSizeDelta(Vector2f(1.0f, 1.0f));
            return;
        case RectTransformSpriteInterface::kHasSprite:
            break;
    }
    // A sprite without a usable scale would make the size infinite or NaN.
    if (!(sprite.pixelsPerUnit > 0.0f) || !IsFinite(sprite.pixelsPerUnit))
        return;
    // Converts pixels to world units: a 64-pixel-wide rect at 100 pixels per unit gives w = 0.64.
    const float w = sprite.rectWidth / sprite.pixelsPerUnit;
    const float h = sprite.rectHeight / sprite.pixelsPerUnit;
    SetSizeDelta(Vector2f(w, h));
    if (w == 0.0f || h == 0.0f)
        return;
    const Vector3f& c = sprite.boundsCenter;
    const Vector3f& e = sprite.boundsExtents;
    // Puts the pivot where the sprite bounds' lower-left corner lands on the rect: with centre x 0
    // and extent 0.32, -(0 - 0.32) / 0.64 = 0.5. Skipped above for a zero size, which would divide
    // by zero.
    SetPivot(Vector2f(-(c.x - e.x) / w, -(c.y - e.y) / h));
}

void RectTransform::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // The removal message goes down the hierarchy only when this one component is about to be
    // destroyed; scripts are asked to reapply driven values in every case.
    if (operation == kWillDestroySingleComponentDeactivate)
    {
        MessageData data;
        SendMessageToHierarchy(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

const RectTransformRect& RectTransform::GetRect()
{
    // The cached rect is recomputed only when dirty; construction, Reset and reading in Transfer
    // mark it so.
    if (m_RectDirty)
        RecalculateRect();
    return m_Rect;
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    if (RectTransformVectorApproximately(value, m_AnchorMin))
        return;
    m_AnchorMin = value;
    UpdateRectTransform(true);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    if (RectTransformVectorApproximately(value, m_AnchorMax))
        return;
    m_AnchorMax = value;
    UpdateRectTransform(true);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    if (RectTransformVectorApproximately(value, m_AnchoredPosition))
        return;
    m_AnchoredPosition = value;
    UpdateRectTransform(true);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    if (RectTransformVectorApproximately(value, m_SizeDelta))
        return;
    m_SizeDelta = value;
    UpdateRectTransform(true);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    if (RectTransformVectorApproximately(value, m_Pivot))
        return;
    m_Pivot = value;
    UpdateRectTransform(true);
}

// A parent that is not a rectangle transform contributes a default-constructed rect. Example:
// parent x -50, y -50, size 100 by 100, anchors (0,0) to (1,1), sizeDelta (-20,-20), pivot 0.5,
// anchoredPosition 0. Then aMin = (-50,-50), aMax = (50,50), size = 80 by 80, and corner =
// (-50,-50) - (-10,-10) = (-40,-40).
void RectTransform::GetRectInParentSpace(Vector2f& corner, Vector2f& size)
{
    RectTransformRect parentRect;
    if (RectTransform* parent = AsRectTransform(GetParent()))
        parentRect = parent->GetRect();
    const Vector2f aMin(parentRect.x + parentRect.width * m_AnchorMin.x, parentRect.y + parentRect.height * m_AnchorMin.y);
    const Vector2f aMax(parentRect.x + parentRect.width * m_AnchorMax.x, parentRect.y + parentRect.height * m_AnchorMax.y);
    size = aMax - aMin + m_SizeDelta;
    corner = aMin + m_AnchoredPosition - Scale(m_SizeDelta, m_Pivot);
}

Vector3f RectTransform::CalculateLocalPosition()
{
    Vector2f corner;
    Vector2f size;
    GetRectInParentSpace(corner, size);
    // Same formula as RecalculateRect: corner plus size times pivot, so the example gives (0,0). z
    // is kept from the current position because the rect sets only x and y.
    return Vector3f(corner.x + size.x * m_Pivot.x, corner.y + size.y * m_Pivot.y, GetCurrentLocalPosition().z);
}

Vector3f RectTransform::GetCurrentLocalPosition()
{
    // Before its storage is built (mid-load) the local values are the fields.
    return HasHierarchy() ? GetLocalPosition() : GetSerializedLocalPosition();
}

uint32_t RectTransform::RecalculateRect()
{
    uint32_t bits = 0;
    Vector2f corner;
    Vector2f size;
    GetRectInParentSpace(corner, size);
    const Vector3f current = GetCurrentLocalPosition();
    const Vector3f implied(corner.x + size.x * m_Pivot.x, corner.y + size.y * m_Pivot.y, current.z);
    // The position is written only when it differs, so an unchanged layout queues no storage
    // update.
    if (implied != current)
    {
        if (HasHierarchy())
        {
            // Written without notification; UpdateRectTransform sends the change itself when asked
            // to.
            SetLocalPositionWithoutNotification(implied, 0);
            RectTransformQueueStorage(*this);
        }
        else
        {
            // Mid-load there is no hierarchy, so the serialized field takes the value and nothing
            // is queued.
            GetSerializedLocalPosition() = implied;
        }
        bits |= kLocalPositionMoved;
    }

    // The rect is in the transform's own space with the pivot at the origin: for size 80 and pivot
    // 0.5 it runs from -40 to 40.
    const RectTransformRect rect(-size.x * m_Pivot.x, -size.y * m_Pivot.y, size.x, size.y);
    if (rect != m_Rect)
    {
        m_Rect = rect;
        bits |= kRectChanged;
    }
    m_RectDirty = false;
    return bits;
}

void RectTransform::UpdateRectTransform(bool send, const RectTransformRect* explicitRect)
{
    if (explicitRect != nullptr)
    {
        // An explicit rect replaces m_Rect as given, without recomputing the local position; an
        // equal one changes nothing.
        if (*explicitRect == m_Rect)
            return;
        m_Rect = *explicitRect;
    }
    else
    {
        const uint32_t bits = RecalculateRect();
        // The position change is announced only when sending is requested and storage exists; the
        // rect is cached either way.
        if ((bits & kLocalPositionMoved) != 0 && send && HasHierarchy())
        {
            const TransformAccess access = GetTransformAccess();
            Transform::MarkAndSendChanged(*access.hierarchy, access.index, kPositionChanged | kAwakeOrRectChanged);
            RectTransformQueueStorage(*this);
        }
        // Children are recomputed only when this rect changed, since theirs derive from it; a
        // position-only change stops here.
        if ((bits & kRectChanged) == 0)
            return;
    }

    for (size_t i = 0; i < GetChildCount(); i++)
    {
        // Non-rect children are skipped, and each rect child recalculates against this rect,
        // recursing down the tree.
        if (RectTransform* child = AsRectTransform(GetChild(i)))
            child->UpdateRectTransform(send);
    }

    if (send)
    {
        if (GameObject* gameObject = GetGameObjectPtr())
        {
            MessageData data;
            gameObject->SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    }
}

void RectTransform::GetSizeAndWorldPosition(Vector2f& size, Vector3f& worldPosition)
{
    // Brings the rect up to date silently before its size is read.
    UpdateRectTransform(false);
    size = Vector2f(m_Rect.width, m_Rect.height);
    worldPosition = GetPosition();
}

void RectTransform::RestoreAfterReparent(const Vector2f& oldSize, const Vector3f& oldWorldPosition, bool send)
{
    Vector2f corner;
    Vector2f size;
    GetRectInParentSpace(corner, size);
    // sizeDelta absorbs the difference so the rect keeps its old size under the new parent: an old
    // width of 80 and an implied width of 60 add 20 to sizeDelta.x.
    m_SizeDelta += oldSize - size;
    RecalculateRect();

    // The world offset back to the old position is mapped into the parent's space through the
    // first two rows of its world-to-local matrix, without translation because d is a difference.
    // Without a parent, the transform's own matrix is used.
    const Vector3f d = oldWorldPosition - GetPosition();
    const Transform* space = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f worldToLocal = space->GetWorldToLocalMatrix();
    m_AnchoredPosition.x += worldToLocal.Get(0, 0) * d.x + worldToLocal.Get(0, 1) * d.y + worldToLocal.Get(0, 2) * d.z;
    m_AnchoredPosition.y += worldToLocal.Get(1, 0) * d.x + worldToLocal.Get(1, 1) * d.y + worldToLocal.Get(1, 2) * d.z;
    UpdateRectTransform(send);
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (s_RectTransformScripts != nullptr)
        s_RectTransformScripts->SendReapplyDrivenProperties(*this);
}

void RectTransform::OnTransformChanged(uint32_t flags)
{
    if ((flags & kParentChanged) != 0)
    {
        UpdateRectTransform(true);
        return;
    }
    // Only a plain position change is handled, meaning the position bit set with neither the
    // awake-or-rect bit nor the sibling-order bit. UpdateRectTransform sends position together
    // with kAwakeOrRectChanged, so its own changes fail this test.
    if ((flags & (kPositionChanged | kAwakeOrRectChanged | kSiblingOrderChanged)) != kPositionChanged)
        return;
    const Vector3f implied = CalculateLocalPosition();
    const Vector3f local = GetCurrentLocalPosition();
    // A direct move of the local position is folded into the anchored position: with implied x 10,
    // actual x 13 and anchored x 5, the anchored x becomes 8.
    const Vector2f adjusted(m_AnchoredPosition.x + (local.x - implied.x), m_AnchoredPosition.y + (local.y - implied.y));
    // With kAnchoredPositionOnly the field is set without an update or messages; otherwise the
    // setter recalculates and notifies.
    if ((flags & kAnchoredPositionOnly) != 0)
        m_AnchoredPosition = adjusted;
    else
        SetAnchoredPosition(adjusted);
}

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_Pivot, "m_Pivot", kTransferUsingFlowMappingStyle);
    // Reading can change every field, so the cached rect is recomputed on the next GetRect.
    if constexpr (TransferFunction::IsReading())
        m_RectDirty = true;
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(RectTransform)
}

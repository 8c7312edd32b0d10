/*
 * Implements the native calls of the script classes Transform and RectTransform and registers each
 * one under its script-side name. Value reads and writes, rotations and conversions go through
 * TransformOrThrow, which builds the transform's tree storage on first use, and write results to
 * the caller's out pointer. The parent, root, child and Find queries use the plain throwing
 * conversion. SetParentFromScript builds storage on both the child and the new parent before
 * moving. The RectTransform calls reuse the same path and cast the result, and two macros generate
 * the RectTransform vector accessors and every registrar.
 */
#include "Runtime/Mono/Bindings/Core/TransformBindings.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The receiver, with its tree's storage built: every value operation reads
// the storage, and a script may reach a transform before anything else did.
Transform* TransformOrThrow(ScriptingObject* self)
{
    // Storage is built only when absent, so later calls do no work here; a null from the
    // conversion is returned unchanged.
    Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
    if (transform != nullptr && !transform->HasHierarchy())
        transform->EnsureHierarchy();
    return transform;
}

UI::RectTransform* RectTransformOrThrow(ScriptingObject* self)
{
    // The cast checks nothing. It is called only from the RectTransform bindings below, whose
    // receivers must be rectangle transforms.
    return static_cast<UI::RectTransform*>(TransformOrThrow(self));
}

// --- Values -----------------------------------------------------------------

void Transform_INTERNAL_get_position(ScriptingObject* self, Vector3f* value)
{
    // Each getter here writes its out value only for a live receiver, so on a null conversion the
    // caller's buffer is left untouched.
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetPosition();
}

void Transform_INTERNAL_set_position(ScriptingObject* self, const Vector3f* value)
{
    // Each setter reads its in value only after the receiver resolves.
    if (Transform* transform = TransformOrThrow(self))
        transform->SetPosition(*value);
}

void Transform_INTERNAL_get_localPosition(ScriptingObject* self, Vector3f* value)
{
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetLocalPosition();
}

void Transform_INTERNAL_set_localPosition(ScriptingObject* self, const Vector3f* value)
{
    if (Transform* transform = TransformOrThrow(self))
        transform->SetLocalPosition(*value);
}

void Transform_INTERNAL_get_rotation(ScriptingObject* self, Quaternionf* value)
{
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetRotation();
}

void Transform_INTERNAL_set_rotation(ScriptingObject* self, const Quaternionf* value)
{
    if (Transform* transform = TransformOrThrow(self))
        transform->SetRotation(*value);
}

void Transform_INTERNAL_get_localRotation(ScriptingObject* self, Quaternionf* value)
{
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetLocalRotation();
}

void Transform_INTERNAL_set_localRotation(ScriptingObject* self, const Quaternionf* value)
{
    if (Transform* transform = TransformOrThrow(self))
        transform->SetLocalRotation(*value);
}

void Transform_INTERNAL_get_localScale(ScriptingObject* self, Vector3f* value)
{
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetLocalScale();
}

void Transform_INTERNAL_set_localScale(ScriptingObject* self, const Vector3f* value)
{
    if (Transform* transform = TransformOrThrow(self))
        transform->SetLocalScale(*value);
}

void Transform_INTERNAL_get_lossyScale(ScriptingObject* self, Vector3f* value)
{
    // Only a getter is bound for the lossy scale; no setter is registered for it.
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetLossyScale();
}

void Transform_INTERNAL_get_worldToLocalMatrix(ScriptingObject* self, Matrix4x4f* value)
{
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetWorldToLocalMatrix();
}

void Transform_INTERNAL_get_localToWorldMatrix(ScriptingObject* self, Matrix4x4f* value)
{
    if (Transform* transform = TransformOrThrow(self))
        *value = transform->GetLocalToWorldMatrix();
}

// --- Parenting --------------------------------------------------------------

ScriptingObject* Transform_get_parentInternal(ScriptingObject* self)
{
    Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
    // Answered without building tree storage, unlike the value calls; a null receiver yields null.
    return transform != nullptr ? ScriptingWrapperForFast(transform->GetParent()) : nullptr;
}

// A null or destroyed parent detaches; a refused move leaves everything as
// it was and the script call returns normally.
void SetParentFromScript(Transform& transform, ScriptingObject* parent, uint32_t option)
{
    // Only the parent uses the null-yielding conversion: the callers put the receiver through the
    // throwing check, but a destroyed parent becomes null here.
    Transform* newParent = ScriptingWrapperToNativeOrNull<Transform>(parent);
    // Storage is built on the child and, when there is one, on the new parent before SetParent,
    // just as TransformOrThrow does for value calls.
    if (!transform.HasHierarchy())
        transform.EnsureHierarchy();
    if (newParent != nullptr && !newParent->HasHierarchy())
        newParent->EnsureHierarchy();
    transform.SetParent(newParent, option);
}

void Transform_set_parentInternal(ScriptingObject* self, ScriptingObject* parent)
{
    // The parent property setter passes kWorldPositionStays every time.
    if (Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self))
        SetParentFromScript(*transform, parent, Transform::kWorldPositionStays);
}

void Transform_SetParent(ScriptingObject* self, ScriptingObject* parent, ScriptingBool worldPositionStays)
{
    // true keeps the world position and false keeps the local one.
    if (Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self))
        SetParentFromScript(*transform, parent,
            ScriptingBoolToNative(worldPositionStays) ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}

ScriptingObject* Transform_get_root(ScriptingObject* self)
{
    Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
    return transform != nullptr ? ScriptingWrapperForFast(transform->GetRoot()) : nullptr;
}

int32_t Transform_get_childCount(ScriptingObject* self)
{
    Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
    // Gives 0 for a null receiver; the native count is narrowed to 32 bits.
    return transform != nullptr ? int32_t(transform->GetChildCount()) : 0;
}

ScriptingObject* Transform_GetChild(ScriptingObject* self, int32_t index)
{
    Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
    if (transform == nullptr)
        return nullptr;
    // The negative test comes first, so the size_t cast never sees a negative index. With two
    // children, 2 and -1 both raise, while 0 and 1 return a child.
    if (index < 0 || size_t(index) >= transform->GetChildCount())
    {
        ScriptingRaiseMiruxException("Transform child out of bounds");
        // The exception is raised through the scripting layer, and null is still returned to end
        // the native call.
        return nullptr;
    }
    return ScriptingWrapperForFast(transform->GetChild(size_t(index)));
}

void Transform_DetachChildren(ScriptingObject* self)
{
    if (Transform* transform = TransformOrThrow(self))
        transform->DetachChildren();
}

void Transform_SetAsFirstSibling(ScriptingObject* self)
{
    Transform* transform = TransformOrThrow(self);
    // A root transform is left as it is; only a transform with a parent is moved to sibling index
    // 0.
    if (transform != nullptr && transform->GetParent() != nullptr)
        transform->SetSiblingIndex(0);
}

ScriptingObject* Transform_Find(ScriptingObject* self, ScriptingString* path)
{
    Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
    if (transform == nullptr)
        return nullptr;
    // The path is held in a local string that outlives the Find call; Find's second argument is
    // fixed at false.
    const core::string converted = ScriptingStringToCoreString(path);
    return ScriptingWrapperForFast(transform->Find(converted.c_str(), false));
}

ScriptingBool Transform_IsChildOf(ScriptingObject* self, ScriptingObject* parent)
{
    Transform* transform = ScriptingWrapperToNativeOrThrow<Transform>(self);
    if (transform == nullptr)
        return 0;
    // The candidate ancestor also goes through the throwing conversion, and a null one answers
    // false.
    Transform* ancestor = ScriptingWrapperToNativeOrThrow<Transform>(parent);
    if (ancestor == nullptr)
        return 0;
    return ScriptingBoolFromNative(transform->IsChildOf(ancestor));
}

// --- Rotations and conversions ----------------------------------------------

void Transform_INTERNAL_CALL_RotateAroundInternal(ScriptingObject* self, const Vector3f* axis, float angle)
{
    // Axis and angle are forwarded unchanged to RotateAround.
    if (Transform* transform = TransformOrThrow(self))
        transform->RotateAround(*axis, angle);
}

void Transform_INTERNAL_CALL_LookAt(ScriptingObject* self, const Vector3f* worldTarget, const Vector3f* worldUp)
{
    Transform* transform = TransformOrThrow(self);
    if (transform == nullptr)
        return;
    // The look direction runs from the transform's world position to the target.
    const Vector3f direction = *worldTarget - transform->GetPosition();
    Quaternionf rotation = Quaternionf::identity;
    // On success the rotation built from the direction and the up vector is applied as it is.
    if (!LookRotationToQuaternion(direction, *worldUp, rotation))
    {
        // Parallel to up or degenerate: turn forward onto the direction, or
        // keep the rotation when the target is the transform's own position.
        const float length = Magnitude(direction);
        // The negated comparison also catches a NaN length, because every comparison with NaN is
        // false, so such a direction leaves the rotation unchanged.
        if (!(length > 1e-5f))
            return;
        Matrix3x3f fromTo;
        // Dividing by the length gives a unit direction. A target 3 units straight up, (0,3,0),
        // gives (0,1,0), and forward (0,0,1) is turned onto it.
        fromTo.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), direction / length);
        rotation = MatrixToQuaternion(fromTo);
    }
    transform->SetRotation(rotation);
}

// The five conversions that follow differ only in the Transform method they call; each writes its
// result to the out pointer when the receiver is live.
void Transform_INTERNAL_CALL_TransformDirection(ScriptingObject* self, const Vector3f* direction, Vector3f* result)
{
    if (Transform* transform = TransformOrThrow(self))
        *result = transform->TransformDirection(*direction);
}

void Transform_INTERNAL_CALL_InverseTransformDirection(ScriptingObject* self, const Vector3f* direction, Vector3f* result)
{
    if (Transform* transform = TransformOrThrow(self))
        *result = transform->InverseTransformDirection(*direction);
}

void Transform_INTERNAL_CALL_TransformVector(ScriptingObject* self, const Vector3f* vector, Vector3f* result)
{
    if (Transform* transform = TransformOrThrow(self))
        *result = transform->TransformVector(*vector);
}

void Transform_INTERNAL_CALL_TransformPoint(ScriptingObject* self, const Vector3f* point, Vector3f* result)
{
    if (Transform* transform = TransformOrThrow(self))
        *result = transform->TransformPoint(*point);
}

void Transform_INTERNAL_CALL_InverseTransformPoint(ScriptingObject* self, const Vector3f* point, Vector3f* result)
{
    if (Transform* transform = TransformOrThrow(self))
        *result = transform->InverseTransformPoint(*point);
}

// --- Rectangle transforms ---------------------------------------------------

struct ScriptRect
{
    // Fields are copied in the order x, y, width, height, and the struct is written whole through
    // the caller's pointer.
    float x, y, width, height;
};

void RectTransform_INTERNAL_get_rect(ScriptingObject* self, ScriptRect* value)
{
    if (UI::RectTransform* rect = RectTransformOrThrow(self))
    {
        // Reads the native rectangle by reference and copies its four values in one assignment.
        const RectTransformRect& r = rect->GetRect();
        *value = ScriptRect{ r.x, r.y, r.width, r.height };
    }
}

// Defines a getter and a setter for each name. MIRUX_RECT_TRANSFORM_VECTOR(pivot, GetPivot,
// SetPivot) gives RectTransform_INTERNAL_get_pivot and RectTransform_INTERNAL_set_pivot, both
// going through RectTransformOrThrow.
#define MIRUX_RECT_TRANSFORM_VECTOR(Name, Getter, Setter) \
    void RectTransform_INTERNAL_get_##Name(ScriptingObject* self, Vector2f* value) \
    { \
        if (UI::RectTransform* rect = RectTransformOrThrow(self)) \
            *value = rect->Getter(); \
    } \
    void RectTransform_INTERNAL_set_##Name(ScriptingObject* self, const Vector2f* value) \
    { \
        if (UI::RectTransform* rect = RectTransformOrThrow(self)) \
            rect->Setter(*value); \
    }

// Five vector properties produce ten functions; the macro is undefined afterwards so later code
// cannot expand it.
MIRUX_RECT_TRANSFORM_VECTOR(anchorMin, GetAnchorMin, SetAnchorMin)
MIRUX_RECT_TRANSFORM_VECTOR(anchorMax, GetAnchorMax, SetAnchorMax)
MIRUX_RECT_TRANSFORM_VECTOR(anchoredPosition, GetAnchoredPosition, SetAnchoredPosition)
MIRUX_RECT_TRANSFORM_VECTOR(sizeDelta, GetSizeDelta, SetSizeDelta)
MIRUX_RECT_TRANSFORM_VECTOR(pivot, GetPivot, SetPivot)
#undef MIRUX_RECT_TRANSFORM_VECTOR
}

// Token pasting builds both names from one word. MIRUX_TRANSFORM_REGISTRAR(GetChild) registers
// Transform_GetChild under "MiruxEngine.Transform::GetChild".
#define MIRUX_TRANSFORM_REGISTRAR(Method) \
    MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_Transform_##Method, "MiruxEngine.Transform::" #Method, Transform_##Method)
// Same scheme with the RectTransform prefix, so each word must match a generated function's suffix
// exactly.
#define MIRUX_RECT_TRANSFORM_REGISTRAR(Method) \
    MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_RectTransform_##Method, "MiruxEngine.RectTransform::" #Method, RectTransform_##Method)

// Each word must name a function defined above; a misspelled one fails to compile because the
// pasted Transform_ name would not exist.
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_position)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_set_position)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_localPosition)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_set_localPosition)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_rotation)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_set_rotation)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_localRotation)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_set_localRotation)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_localScale)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_set_localScale)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_lossyScale)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_worldToLocalMatrix)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_get_localToWorldMatrix)
MIRUX_TRANSFORM_REGISTRAR(get_parentInternal)
MIRUX_TRANSFORM_REGISTRAR(set_parentInternal)
MIRUX_TRANSFORM_REGISTRAR(SetParent)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_CALL_RotateAroundInternal)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_CALL_LookAt)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_CALL_TransformDirection)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_CALL_InverseTransformDirection)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_CALL_TransformVector)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_CALL_TransformPoint)
MIRUX_TRANSFORM_REGISTRAR(INTERNAL_CALL_InverseTransformPoint)
MIRUX_TRANSFORM_REGISTRAR(get_root)
MIRUX_TRANSFORM_REGISTRAR(get_childCount)
MIRUX_TRANSFORM_REGISTRAR(GetChild)
MIRUX_TRANSFORM_REGISTRAR(DetachChildren)
MIRUX_TRANSFORM_REGISTRAR(SetAsFirstSibling)
MIRUX_TRANSFORM_REGISTRAR(Find)
MIRUX_TRANSFORM_REGISTRAR(IsChildOf)

MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_get_rect)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_get_anchorMin)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_set_anchorMin)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_get_anchorMax)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_set_anchorMax)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_get_anchoredPosition)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_set_anchoredPosition)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_get_sizeDelta)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_set_sizeDelta)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_get_pivot)
MIRUX_RECT_TRANSFORM_REGISTRAR(INTERNAL_set_pivot)

// Native functions behind the script classes MiruxEngine.Transform and
// MiruxEngine.RectTransform: world and local values, parenting, children,
// look-at and rotation about an axis, point and direction conversion, path
// search, and the rectangle values of rectangle transforms. One registrar per
// script-side name; RegisterAllInternalCalls calls them.
//
// Every function takes its receiver through the binding convention (a null
// or destroyed transform raises NullReferenceException with an empty
// message). A refused re-parenting (a game object being destroyed, an
// activation under way, a parent below the child) returns normally.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_Transform_INTERNAL_get_position();
void Register_MiruxEngine_Transform_INTERNAL_set_position();
void Register_MiruxEngine_Transform_INTERNAL_get_localPosition();
void Register_MiruxEngine_Transform_INTERNAL_set_localPosition();
void Register_MiruxEngine_Transform_INTERNAL_get_rotation();
void Register_MiruxEngine_Transform_INTERNAL_set_rotation();
void Register_MiruxEngine_Transform_INTERNAL_get_localRotation();
void Register_MiruxEngine_Transform_INTERNAL_set_localRotation();
void Register_MiruxEngine_Transform_INTERNAL_get_localScale();
void Register_MiruxEngine_Transform_INTERNAL_set_localScale();
void Register_MiruxEngine_Transform_INTERNAL_get_lossyScale();
void Register_MiruxEngine_Transform_INTERNAL_get_worldToLocalMatrix();
void Register_MiruxEngine_Transform_INTERNAL_get_localToWorldMatrix();
void Register_MiruxEngine_Transform_get_parentInternal();
void Register_MiruxEngine_Transform_set_parentInternal();
void Register_MiruxEngine_Transform_SetParent();
void Register_MiruxEngine_Transform_INTERNAL_CALL_RotateAroundInternal();
void Register_MiruxEngine_Transform_INTERNAL_CALL_LookAt();
void Register_MiruxEngine_Transform_INTERNAL_CALL_TransformDirection();
void Register_MiruxEngine_Transform_INTERNAL_CALL_InverseTransformDirection();
void Register_MiruxEngine_Transform_INTERNAL_CALL_TransformVector();
void Register_MiruxEngine_Transform_INTERNAL_CALL_TransformPoint();
void Register_MiruxEngine_Transform_INTERNAL_CALL_InverseTransformPoint();
void Register_MiruxEngine_Transform_get_root();
void Register_MiruxEngine_Transform_get_childCount();
void Register_MiruxEngine_Transform_GetChild();
void Register_MiruxEngine_Transform_DetachChildren();
void Register_MiruxEngine_Transform_SetAsFirstSibling();
void Register_MiruxEngine_Transform_Find();
void Register_MiruxEngine_Transform_IsChildOf();
void Register_MiruxEngine_RectTransform_INTERNAL_get_rect();
void Register_MiruxEngine_RectTransform_INTERNAL_get_anchorMin();
void Register_MiruxEngine_RectTransform_INTERNAL_set_anchorMin();
void Register_MiruxEngine_RectTransform_INTERNAL_get_anchorMax();
void Register_MiruxEngine_RectTransform_INTERNAL_set_anchorMax();
void Register_MiruxEngine_RectTransform_INTERNAL_get_anchoredPosition();
void Register_MiruxEngine_RectTransform_INTERNAL_set_anchoredPosition();
void Register_MiruxEngine_RectTransform_INTERNAL_get_sizeDelta();
void Register_MiruxEngine_RectTransform_INTERNAL_set_sizeDelta();
void Register_MiruxEngine_RectTransform_INTERNAL_get_pivot();
void Register_MiruxEngine_RectTransform_INTERNAL_set_pivot();

#include "artifacts/generated/RegisterAllInternalCalls.h"

#include "Runtime/Mono/ApplicationBindings.h"
#include "Runtime/Mono/ComponentBindings.h"
#include "Runtime/Mono/CoroutineBindings.h"
#include "Runtime/Mono/GameObjectBindings.h"
#include "Runtime/Mono/InputBindings.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/ObjectBindings.h"
#include "Runtime/Mono/PlayerPrefsBindings.h"
#include "Runtime/Mono/RandomBindings.h"
#include "Runtime/Mono/ScriptableObjectBindings.h"
#include "Runtime/Mono/TimeBindings.h"
#include "Runtime/Mono/TransformBindings.h"

void RegisterAllInternalCalls()
{
    // Each script-side class adds its bindings here, the classes in
    // ascending case-insensitive name order.
    // MiruxEngine.Application
    Register_MiruxEngine_Application_OpenURL();
    // MiruxEngine.Behaviour
    Register_MiruxEngine_Behaviour_get_enabled();
    Register_MiruxEngine_Behaviour_set_enabled();
    Register_MiruxEngine_Behaviour_get_isActiveAndEnabled();
    // MiruxEngine.Component
    Register_MiruxEngine_Component_get_transform();
    Register_MiruxEngine_Component_get_gameObject();
    Register_MiruxEngine_Component_GetComponentFastPath();
    Register_MiruxEngine_Component_GetComponentsForListInternal();
    Register_MiruxEngine_Component_SendMessageUpwards();
    Register_MiruxEngine_Component_SendMessage();
    Register_MiruxEngine_Component_BroadcastMessage();
    // MiruxEngine.Coroutine
    Register_MiruxEngine_Coroutine_ReleaseCoroutine();
    // MiruxEngine.GameObject
    Register_MiruxEngine_GameObject_CreatePrimitive();
    Register_MiruxEngine_GameObject_GetComponent();
    Register_MiruxEngine_GameObject_GetComponentFastPath();
    Register_MiruxEngine_GameObject_GetComponentByName();
    Register_MiruxEngine_GameObject_GetComponentInChildren();
    Register_MiruxEngine_GameObject_GetComponentInParent();
    Register_MiruxEngine_GameObject_GetComponentsInternal();
    Register_MiruxEngine_GameObject_get_transform();
    Register_MiruxEngine_GameObject_get_layer();
    Register_MiruxEngine_GameObject_set_layer();
    Register_MiruxEngine_GameObject_get_active();
    Register_MiruxEngine_GameObject_SetActive();
    Register_MiruxEngine_GameObject_get_activeSelf();
    Register_MiruxEngine_GameObject_get_activeInHierarchy();
    Register_MiruxEngine_GameObject_get_tag();
    Register_MiruxEngine_GameObject_set_tag();
    Register_MiruxEngine_GameObject_FindGameObjectWithTag();
    Register_MiruxEngine_GameObject_SendMessageUpwards();
    Register_MiruxEngine_GameObject_SendMessage();
    Register_MiruxEngine_GameObject_BroadcastMessage();
    Register_MiruxEngine_GameObject_Internal_AddComponentWithType();
    Register_MiruxEngine_GameObject_Internal_CreateGameObject();
    Register_MiruxEngine_GameObject_Find();
    Register_MiruxEngine_GameObject_INTERNAL_get_scene();
    // MiruxEngine.Input
    Register_MiruxEngine_Input_GetKeyInt();
    Register_MiruxEngine_Input_GetKeyDownInt();
    Register_MiruxEngine_Input_GetKeyUpInt();
    Register_MiruxEngine_Input_GetKeyString();
    Register_MiruxEngine_Input_GetKeyDownString();
    Register_MiruxEngine_Input_GetMouseButton();
    Register_MiruxEngine_Input_GetMouseButtonDown();
    Register_MiruxEngine_Input_GetMouseButtonUp();
    Register_MiruxEngine_Input_GetButton();
    Register_MiruxEngine_Input_GetButtonDown();
    Register_MiruxEngine_Input_GetButtonUp();
    Register_MiruxEngine_Input_GetAxis();
    Register_MiruxEngine_Input_GetAxisRaw();
    Register_MiruxEngine_Input_get_anyKey();
    Register_MiruxEngine_Input_INTERNAL_get_mousePosition();
    Register_MiruxEngine_Input_INTERNAL_get_mouseScrollDelta();
    Register_MiruxEngine_Input_get_mousePresent();
    Register_MiruxEngine_Input_set_simulateMouseWithTouches();
    Register_MiruxEngine_Input_get_touchCount();
    Register_MiruxEngine_Input_INTERNAL_CALL_GetTouch();
    Register_MiruxEngine_Input_get_touchSupported();
    Register_MiruxEngine_Input_get_imeCompositionMode();
    Register_MiruxEngine_Input_set_imeCompositionMode();
    Register_MiruxEngine_Input_get_compositionString();
    Register_MiruxEngine_Input_INTERNAL_get_compositionCursorPos();
    Register_MiruxEngine_Input_INTERNAL_set_compositionCursorPos();
    Register_MiruxEngine_Input_GetJoystickNames();
    // MiruxEngine.MonoBehaviour
    Register_MiruxEngine_MonoBehaviour_Invoke();
    Register_MiruxEngine_MonoBehaviour_InvokeRepeating();
    Register_MiruxEngine_MonoBehaviour_CancelInvoke();
    Register_MiruxEngine_MonoBehaviour_Internal_CancelInvokeAll();
    Register_MiruxEngine_MonoBehaviour_StartCoroutine_Auto_Internal();
    Register_MiruxEngine_MonoBehaviour_StartCoroutine();
    Register_MiruxEngine_MonoBehaviour_StopCoroutine();
    Register_MiruxEngine_MonoBehaviour_StopCoroutineViaEnumerator_Auto();
    Register_MiruxEngine_MonoBehaviour_StopCoroutine_Auto();
    Register_MiruxEngine_MonoBehaviour_StopAllCoroutines();
    // MiruxEngine.Object
    Register_MiruxEngine_Object_GetInstanceID();
    Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject();
    // MiruxEngine.PlayerConnectionInternal
    Register_MiruxEngine_PlayerConnectionInternal_IsConnected();
    Register_MiruxEngine_PlayerConnectionInternal_RegisterInternal();
    Register_MiruxEngine_PlayerConnectionInternal_SendMessage();
    Register_MiruxEngine_PlayerConnectionInternal_DisconnectAll();
    // MiruxEngine.PlayerPrefs
    Register_MiruxEngine_PlayerPrefs_TrySetInt();
    Register_MiruxEngine_PlayerPrefs_TrySetFloat();
    Register_MiruxEngine_PlayerPrefs_TrySetSetString();
    Register_MiruxEngine_PlayerPrefs_GetInt();
    Register_MiruxEngine_PlayerPrefs_GetFloat();
    Register_MiruxEngine_PlayerPrefs_GetString();
    Register_MiruxEngine_PlayerPrefs_HasKey();
    Register_MiruxEngine_PlayerPrefs_DeleteKey();
    Register_MiruxEngine_PlayerPrefs_DeleteAll();
    Register_MiruxEngine_PlayerPrefs_Save();
    // MiruxEngine.Random
    Register_MiruxEngine_Random_get_value();
    Register_MiruxEngine_Random_Range();
    Register_MiruxEngine_Random_RandomRangeInt();
    Register_MiruxEngine_Random_INTERNAL_get_onUnitSphere();
    // MiruxEngine.RectTransform
    Register_MiruxEngine_RectTransform_INTERNAL_get_rect();
    Register_MiruxEngine_RectTransform_INTERNAL_get_anchorMin();
    Register_MiruxEngine_RectTransform_INTERNAL_set_anchorMin();
    Register_MiruxEngine_RectTransform_INTERNAL_get_anchorMax();
    Register_MiruxEngine_RectTransform_INTERNAL_set_anchorMax();
    Register_MiruxEngine_RectTransform_INTERNAL_get_anchoredPosition();
    Register_MiruxEngine_RectTransform_INTERNAL_set_anchoredPosition();
    Register_MiruxEngine_RectTransform_INTERNAL_get_sizeDelta();
    Register_MiruxEngine_RectTransform_INTERNAL_set_sizeDelta();
    Register_MiruxEngine_RectTransform_INTERNAL_get_pivot();
    Register_MiruxEngine_RectTransform_INTERNAL_set_pivot();
    // MiruxEngine.ScriptableObject
    Register_MiruxEngine_ScriptableObject_Internal_CreateScriptableObject();
    Register_MiruxEngine_ScriptableObject_CreateInstanceFromType();
    // MiruxEngine.Time
    Register_MiruxEngine_Time_get_time();
    Register_MiruxEngine_Time_get_timeSinceLevelLoad();
    Register_MiruxEngine_Time_get_deltaTime();
    Register_MiruxEngine_Time_get_unscaledTime();
    Register_MiruxEngine_Time_get_unscaledDeltaTime();
    Register_MiruxEngine_Time_get_fixedTime();
    Register_MiruxEngine_Time_get_fixedDeltaTime();
    Register_MiruxEngine_Time_set_fixedDeltaTime();
    Register_MiruxEngine_Time_get_timeScale();
    Register_MiruxEngine_Time_set_timeScale();
    Register_MiruxEngine_Time_get_frameCount();
    Register_MiruxEngine_Time_get_renderedFrameCount();
    Register_MiruxEngine_Time_get_realtimeSinceStartup();
    Register_MiruxEngine_Time_get_captureFramerate();
    Register_MiruxEngine_Time_set_captureFramerate();
    // MiruxEngine.Transform
    Register_MiruxEngine_Transform_INTERNAL_get_position();
    Register_MiruxEngine_Transform_INTERNAL_set_position();
    Register_MiruxEngine_Transform_INTERNAL_get_localPosition();
    Register_MiruxEngine_Transform_INTERNAL_set_localPosition();
    Register_MiruxEngine_Transform_INTERNAL_get_rotation();
    Register_MiruxEngine_Transform_INTERNAL_set_rotation();
    Register_MiruxEngine_Transform_INTERNAL_get_localRotation();
    Register_MiruxEngine_Transform_INTERNAL_set_localRotation();
    Register_MiruxEngine_Transform_INTERNAL_get_localScale();
    Register_MiruxEngine_Transform_INTERNAL_set_localScale();
    Register_MiruxEngine_Transform_INTERNAL_get_lossyScale();
    Register_MiruxEngine_Transform_INTERNAL_get_worldToLocalMatrix();
    Register_MiruxEngine_Transform_INTERNAL_get_localToWorldMatrix();
    Register_MiruxEngine_Transform_get_parentInternal();
    Register_MiruxEngine_Transform_set_parentInternal();
    Register_MiruxEngine_Transform_SetParent();
    Register_MiruxEngine_Transform_INTERNAL_CALL_RotateAroundInternal();
    Register_MiruxEngine_Transform_INTERNAL_CALL_LookAt();
    Register_MiruxEngine_Transform_INTERNAL_CALL_TransformDirection();
    Register_MiruxEngine_Transform_INTERNAL_CALL_InverseTransformDirection();
    Register_MiruxEngine_Transform_INTERNAL_CALL_TransformVector();
    Register_MiruxEngine_Transform_INTERNAL_CALL_TransformPoint();
    Register_MiruxEngine_Transform_INTERNAL_CALL_InverseTransformPoint();
    Register_MiruxEngine_Transform_get_root();
    Register_MiruxEngine_Transform_get_childCount();
    Register_MiruxEngine_Transform_GetChild();
    Register_MiruxEngine_Transform_DetachChildren();
    Register_MiruxEngine_Transform_SetAsFirstSibling();
    Register_MiruxEngine_Transform_Find();
    Register_MiruxEngine_Transform_IsChildOf();
}

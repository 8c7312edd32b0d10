#include "artifacts/generated/RegisterAllInternalCalls.h"

#include "Modules/Audio/Public/AudioClipBindings.h"
#include "Modules/Audio/Public/AudioListenerBindings.h"
#include "Modules/Audio/Public/AudioLowPassFilterBindings.h"
#include "Modules/Audio/Public/AudioSettingsBindings.h"
#include "Modules/Audio/Public/AudioSourceBindings.h"
#include "Runtime/Mono/ComponentBindings.h"
#include "Runtime/Mono/CoroutineBindings.h"
#include "Runtime/Mono/GameObjectBindings.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/ObjectBindings.h"
#include "Runtime/Mono/ScriptableObjectBindings.h"
#include "Runtime/Mono/TransformBindings.h"

void RegisterAllInternalCalls()
{
    // Each script-side class adds its bindings here, the classes in
    // ascending case-insensitive name order.
    // MiruxEngine.AudioClip
    Register_MiruxEngine_AudioClip_get_length();
    Register_MiruxEngine_AudioClip_get_samples();
    Register_MiruxEngine_AudioClip_get_frequency();
    Register_MiruxEngine_AudioClip_LoadAudioData();
    Register_MiruxEngine_AudioClip_get_ambisonic();
    Register_MiruxEngine_AudioClip_get_loadState();
    // MiruxEngine.AudioExtensionManager
    Register_MiruxEngine_AudioExtensionManager_GetAudioListener();
    // MiruxEngine.AudioListener
    Register_MiruxEngine_AudioListener_get_volume();
    Register_MiruxEngine_AudioListener_set_volume();
    Register_MiruxEngine_AudioListener_GetNumExtensionProperties();
    Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionName();
    Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionPropertyName();
    Register_MiruxEngine_AudioListener_ReadExtensionPropertyValue();
    Register_MiruxEngine_AudioListener_INTERNAL_CALL_ClearExtensionProperties();
    // MiruxEngine.AudioLowPassFilter
    Register_MiruxEngine_AudioLowPassFilter_get_cutoffFrequency();
    Register_MiruxEngine_AudioLowPassFilter_set_cutoffFrequency();
    // MiruxEngine.AudioSettings
    Register_MiruxEngine_AudioSettings_GetSpatializerPluginName();
    Register_MiruxEngine_AudioSettings_GetAmbisonicDecoderPluginName();
    // MiruxEngine.AudioSource
    Register_MiruxEngine_AudioSource_get_volume();
    Register_MiruxEngine_AudioSource_set_volume();
    Register_MiruxEngine_AudioSource_get_pitch();
    Register_MiruxEngine_AudioSource_set_pitch();
    Register_MiruxEngine_AudioSource_get_time();
    Register_MiruxEngine_AudioSource_set_time();
    Register_MiruxEngine_AudioSource_get_timeSamples();
    Register_MiruxEngine_AudioSource_set_timeSamples();
    Register_MiruxEngine_AudioSource_get_clip();
    Register_MiruxEngine_AudioSource_set_clip();
    Register_MiruxEngine_AudioSource_get_outputAudioMixerGroup();
    Register_MiruxEngine_AudioSource_set_outputAudioMixerGroup();
    Register_MiruxEngine_AudioSource_Play();
    Register_MiruxEngine_AudioSource_Stop();
    Register_MiruxEngine_AudioSource_INTERNAL_CALL_Pause();
    Register_MiruxEngine_AudioSource_INTERNAL_CALL_UnPause();
    Register_MiruxEngine_AudioSource_get_isPlaying();
    Register_MiruxEngine_AudioSource_PlayOneShotHelper();
    Register_MiruxEngine_AudioSource_get_loop();
    Register_MiruxEngine_AudioSource_set_loop();
    Register_MiruxEngine_AudioSource_get_playOnAwake();
    Register_MiruxEngine_AudioSource_set_playOnAwake();
    Register_MiruxEngine_AudioSource_set_panStereo();
    Register_MiruxEngine_AudioSource_get_spatializeInternal();
    Register_MiruxEngine_AudioSource_GetNumExtensionProperties();
    Register_MiruxEngine_AudioSource_INTERNAL_CALL_ReadExtensionName();
    Register_MiruxEngine_AudioSource_INTERNAL_CALL_ReadExtensionPropertyName();
    Register_MiruxEngine_AudioSource_ReadExtensionPropertyValue();
    Register_MiruxEngine_AudioSource_INTERNAL_CALL_ClearExtensionProperties();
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

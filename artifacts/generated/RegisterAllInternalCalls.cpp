/*
 * Registers the native functions that script-side classes call, by running one Register_ function
 * per binding in a single flat sequence. Each call's name is Register_, then the script class's
 * full name with dots turned into underscores, then the member name. For example,
 * MiruxEngine.Audio.AudioMixer's SetFloat becomes Register_MiruxEngine_Audio_AudioMixer_SetFloat,
 * and the comment above each group names that class. Every call runs unconditionally, with no
 * preprocessor branch, so platform-specific groups are registered in every build. No result is
 * inspected.
 */
#include "artifacts/generated/RegisterAllInternalCalls.h"

#include "Modules/Animation/Legacy/AnimationBindings.h"
#include "Modules/Audio/Public/AudioClipBindings.h"
#include "Modules/Audio/Public/AudioListenerBindings.h"
#include "Modules/Audio/Public/AudioLowPassFilterBindings.h"
#include "Modules/Audio/Public/AudioMixerBindings.h"
#include "Modules/Audio/Public/AudioSettingsBindings.h"
#include "Modules/Audio/Public/AudioSourceBindings.h"
#include "Modules/Director/PlayableBindings.h"
#include "Modules/GameCenter/Public/GameCenterBindings.h"
#include "Modules/Physics/ColliderBindings.h"
#include "Modules/Physics/JointBindings.h"
#include "Modules/Physics/PhysicMaterialBindings.h"
#include "Modules/Physics/PhysicsBindings.h"
#include "Modules/Physics/RigidbodyBindings.h"
#include "Runtime/Mono/Bindings/Platform/AbsentPlatformBindings.h"
#include "Runtime/Mono/Bindings/Math/AnimationCurveBindings.h"
#include "Runtime/Mono/Bindings/Application/ApplicationBindings.h"
#include "Runtime/Mono/Bindings/Scene/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/Core/ComponentBindings.h"
#include "Runtime/Mono/Bindings/Core/CoroutineBindings.h"
#include "Runtime/Mono/Bindings/Debug/DebugBindings.h"
#include "Runtime/Mono/Bindings/Core/GameObjectBindings.h"
#include "Runtime/Mono/Bindings/Math/GradientBindings.h"
#include "Runtime/Mono/Bindings/Input/InputBindings.h"
#include "Runtime/Mono/Bindings/Application/NotificationBindings.h"
#include "Runtime/Mono/Bindings/Core/LayerBindings.h"
#include "Runtime/Mono/Bindings/Math/MathBindings.h"
#include "Runtime/Mono/Bindings/Core/MonoBehaviourBindings.h"
#include "Runtime/Mono/Bindings/Core/ObjectBindings.h"
#include "Runtime/Mono/Bindings/Application/PlayerPrefsBindings.h"
#include "Runtime/Mono/Bindings/Math/RandomBindings.h"
#include "Runtime/Mono/Bindings/Math/RectOffsetBindings.h"
#include "Runtime/Mono/Bindings/Resources/ResourcesBindings.h"
#include "Runtime/Mono/Bindings/Scene/SceneManagerBindings.h"
#include "Runtime/Mono/Bindings/Core/ScriptableObjectBindings.h"
#include "Runtime/Mono/Bindings/Resources/TextAssetBindings.h"
#include "Runtime/Mono/Bindings/Core/PropertyNameBindings.h"
#include "Runtime/Mono/Bindings/Time/TimeBindings.h"
#include "Runtime/Mono/Bindings/Input/TouchScreenKeyboardBindings.h"
#include "Runtime/Mono/Bindings/Core/TransformBindings.h"
#include "Runtime/Player/PlayerBindings.h"

// Takes no arguments and keeps no state of its own; each call registers everything listed, in the
// listed order. RegisterPlayableBindings is the one call that covers several script classes at
// once instead of a single member.
void RegisterAllInternalCalls()
{
    // Each script-side class adds its bindings here, the classes in
    // ascending case-insensitive name order.
    // MiruxEngine.AndroidJNI
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_FindClass();
    // Names are used exactly as declared. Some carry an INTERNAL_CALL_ infix and some do not, and
    // the two forms are distinct functions, each needing its own line.
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_FromReflectedMethod();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_FromReflectedField();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ExceptionOccurred();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewGlobalRef();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewObject();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetObjectClass();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetMethodID();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetFieldID();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetStaticMethodID();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetStaticFieldID();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewStringUTF();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_CallObjectMethod();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_CallStaticObjectMethod();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetStaticObjectField();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToBooleanArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToByteArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToCharArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToShortArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToIntArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToLongArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToFloatArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToDoubleArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_ToObjectArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_NewObjectArray();
    Register_MiruxEngine_AndroidJNI_INTERNAL_CALL_GetObjectArrayElement();
    // From here the AndroidJNI names drop the INTERNAL_CALL_ infix. The typed Call, CallStatic and
    // GetStatic variants each need one call per element type.
    Register_MiruxEngine_AndroidJNI_GetStringUTFChars();
    Register_MiruxEngine_AndroidJNI_CallStringMethod();
    Register_MiruxEngine_AndroidJNI_CallIntMethod();
    Register_MiruxEngine_AndroidJNI_CallBooleanMethod();
    Register_MiruxEngine_AndroidJNI_CallShortMethod();
    Register_MiruxEngine_AndroidJNI_CallByteMethod();
    Register_MiruxEngine_AndroidJNI_CallCharMethod();
    Register_MiruxEngine_AndroidJNI_CallFloatMethod();
    Register_MiruxEngine_AndroidJNI_CallDoubleMethod();
    Register_MiruxEngine_AndroidJNI_CallLongMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticStringMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticIntMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticBooleanMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticShortMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticByteMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticCharMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticFloatMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticDoubleMethod();
    Register_MiruxEngine_AndroidJNI_CallStaticLongMethod();
    Register_MiruxEngine_AndroidJNI_GetStaticStringField();
    Register_MiruxEngine_AndroidJNI_GetStaticBooleanField();
    Register_MiruxEngine_AndroidJNI_GetStaticByteField();
    Register_MiruxEngine_AndroidJNI_GetStaticCharField();
    Register_MiruxEngine_AndroidJNI_GetStaticShortField();
    Register_MiruxEngine_AndroidJNI_GetStaticIntField();
    Register_MiruxEngine_AndroidJNI_GetStaticLongField();
    Register_MiruxEngine_AndroidJNI_GetStaticFloatField();
    Register_MiruxEngine_AndroidJNI_GetStaticDoubleField();
    // The From...Array list repeats the eight primitive element types of the To...Array list
    // above, but has no Object form.
    Register_MiruxEngine_AndroidJNI_FromBooleanArray();
    Register_MiruxEngine_AndroidJNI_FromByteArray();
    Register_MiruxEngine_AndroidJNI_FromCharArray();
    Register_MiruxEngine_AndroidJNI_FromShortArray();
    Register_MiruxEngine_AndroidJNI_FromIntArray();
    Register_MiruxEngine_AndroidJNI_FromLongArray();
    Register_MiruxEngine_AndroidJNI_FromFloatArray();
    Register_MiruxEngine_AndroidJNI_FromDoubleArray();
    Register_MiruxEngine_AndroidJNI_GetArrayLength();
    Register_MiruxEngine_AndroidJNI_ExceptionClear();
    Register_MiruxEngine_AndroidJNI_DeleteGlobalRef();
    Register_MiruxEngine_AndroidJNI_DeleteLocalRef();
    Register_MiruxEngine_AndroidJNI_CallVoidMethod();
    Register_MiruxEngine_AndroidJNI_SetObjectArrayElement();
    // MiruxEngine.AndroidJNIHelper
    Register_MiruxEngine_AndroidJNIHelper_INTERNAL_CALL_CreateJavaProxy();
    // MiruxEngine.AnimationCurve
    Register_MiruxEngine_AnimationCurve_Init();
    // Init and Cleanup appear as a pair here, and again in the Gradient and RectOffset groups.
    Register_MiruxEngine_AnimationCurve_Cleanup();
    Register_MiruxEngine_AnimationCurve_Evaluate();
    Register_MiruxEngine_AnimationCurve_get_length();
    Register_MiruxEngine_AnimationCurve_INTERNAL_CALL_GetKey_Internal();
    Register_MiruxEngine_AnimationCurve_GetKeys();
    // MiruxEngine.Application
    Register_MiruxEngine_Application_OpenURL();
    // Properties are registered one accessor at a time. targetFrameRate has both get_ and set_;
    // runInBackground and backgroundLoadingPriority have only set_; the other properties have only
    // get_.
    Register_MiruxEngine_Application_Quit();
    Register_MiruxEngine_Application_get_isPlaying();
    Register_MiruxEngine_Application_get_isEditor();
    Register_MiruxEngine_Application_get_platform();
    Register_MiruxEngine_Application_set_runInBackground();
    Register_MiruxEngine_Application_get_dataPath();
    Register_MiruxEngine_Application_get_persistentDataPath();
    Register_MiruxEngine_Application_get_miruxVersion();
    Register_MiruxEngine_Application_get_productName();
    Register_MiruxEngine_Application_get_companyName();
    Register_MiruxEngine_Application_get_targetFrameRate();
    Register_MiruxEngine_Application_set_targetFrameRate();
    Register_MiruxEngine_Application_get_systemLanguage();
    Register_MiruxEngine_Application_set_backgroundLoadingPriority();
    // MiruxEngine.AsyncOperation
    Register_MiruxEngine_AsyncOperation_InternalDestroy();
    // isDone and progress have only their get_ forms, so no set_ binding exists for either here.
    Register_MiruxEngine_AsyncOperation_get_isDone();
    Register_MiruxEngine_AsyncOperation_get_progress();
    // MiruxEngine.Animation
    Register_MiruxEngine_Animation_get_clip();
    // Two playing queries are registered, the get_isPlaying accessor and the IsPlaying method, and
    // stopping has both INTERNAL_CALL_Stop and Internal_StopByName; each distinct name needs its
    // own call.
    Register_MiruxEngine_Animation_set_clip();
    Register_MiruxEngine_Animation_get_playAutomatically();
    Register_MiruxEngine_Animation_set_playAutomatically();
    Register_MiruxEngine_Animation_INTERNAL_CALL_Stop();
    Register_MiruxEngine_Animation_Internal_StopByName();
    Register_MiruxEngine_Animation_INTERNAL_CALL_Sample();
    Register_MiruxEngine_Animation_get_isPlaying();
    Register_MiruxEngine_Animation_IsPlaying();
    Register_MiruxEngine_Animation_Play();
    Register_MiruxEngine_Animation_Blend();
    Register_MiruxEngine_Animation_AddClip();
    Register_MiruxEngine_Animation_PlayDefaultAnimation();
    Register_MiruxEngine_Animation_GetState();
    Register_MiruxEngine_Animation_GetStateAtIndex();
    Register_MiruxEngine_Animation_GetStateCount();
    // MiruxEngine.AnimationState
    Register_MiruxEngine_AnimationState_set_enabled();
    Register_MiruxEngine_AnimationState_set_weight();
    Register_MiruxEngine_AnimationState_set_wrapMode();
    Register_MiruxEngine_AnimationState_get_time();
    Register_MiruxEngine_AnimationState_set_time();
    Register_MiruxEngine_AnimationState_get_normalizedTime();
    Register_MiruxEngine_AnimationState_set_normalizedTime();
    Register_MiruxEngine_AnimationState_get_speed();
    Register_MiruxEngine_AnimationState_set_speed();
    Register_MiruxEngine_AnimationState_get_normalizedSpeed();
    Register_MiruxEngine_AnimationState_set_normalizedSpeed();
    Register_MiruxEngine_AnimationState_get_length();
    Register_MiruxEngine_AnimationState_get_clip();
    Register_MiruxEngine_AnimationState_get_name();
    Register_MiruxEngine_AnimationState_set_blendMode();
    // MiruxEngine.AnimationClip
    Register_MiruxEngine_AnimationClip_SampleAnimation();
    // wrapMode is the only property here with both accessors; the other five properties are get_
    // only.
    Register_MiruxEngine_AnimationClip_Internal_CreateAnimationClip();
    Register_MiruxEngine_AnimationClip_get_length();
    Register_MiruxEngine_AnimationClip_get_frameRate();
    Register_MiruxEngine_AnimationClip_get_wrapMode();
    Register_MiruxEngine_AnimationClip_set_wrapMode();
    Register_MiruxEngine_AnimationClip_get_legacy();
    Register_MiruxEngine_AnimationClip_get_empty();
    Register_MiruxEngine_AnimationClip_get_hasRootMotion();
    // MiruxEngine.Motion
    Register_MiruxEngine_Motion_get_isLooping();
    // MiruxEngine.PropertyNameUtils
    Register_MiruxEngine_PropertyNameUtils_PropertyNameFromString_Injected();
    // MiruxEngine.Playables.PlayableHandle, PlayableGraph, PlayableOutputHandle
    RegisterPlayableBindings();
    // MiruxEngine.Audio.AudioMixer
    Register_MiruxEngine_Audio_AudioMixer_FindMatchingGroups();
    // The script namespace Audio adds an Audio_ segment before the class name, so these names
    // differ from those of a class AudioMixer directly under MiruxEngine.
    Register_MiruxEngine_Audio_AudioMixer_SetFloat();
    Register_MiruxEngine_Audio_AudioMixer_GetFloat();
    // MiruxEngine.Audio.AudioMixerSnapshot
    Register_MiruxEngine_Audio_AudioMixerSnapshot_TransitionTo();
    // MiruxEngine.AudioClip
    Register_MiruxEngine_AudioClip_get_length();
    // Every AudioClip call except LoadAudioData is a get_ accessor; no set_ call is listed for
    // this class.
    Register_MiruxEngine_AudioClip_get_samples();
    Register_MiruxEngine_AudioClip_get_frequency();
    Register_MiruxEngine_AudioClip_LoadAudioData();
    Register_MiruxEngine_AudioClip_get_ambisonic();
    Register_MiruxEngine_AudioClip_get_loadState();
    // MiruxEngine.AudioExtensionManager
    Register_MiruxEngine_AudioExtensionManager_GetAudioListener();
    // MiruxEngine.AudioListener
    Register_MiruxEngine_AudioListener_get_volume();
    // The five extension calls repeat, name for name, those in the AudioSource group. The class
    // segment makes them different functions, so both sets are listed.
    Register_MiruxEngine_AudioListener_set_volume();
    Register_MiruxEngine_AudioListener_GetNumExtensionProperties();
    Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionName();
    Register_MiruxEngine_AudioListener_INTERNAL_CALL_ReadExtensionPropertyName();
    Register_MiruxEngine_AudioListener_ReadExtensionPropertyValue();
    Register_MiruxEngine_AudioListener_INTERNAL_CALL_ClearExtensionProperties();
    // MiruxEngine.AudioLowPassFilter
    Register_MiruxEngine_AudioLowPassFilter_get_cutoffFrequency();
    // cutoffFrequency is the group's only property and has both accessors.
    Register_MiruxEngine_AudioLowPassFilter_set_cutoffFrequency();
    // MiruxEngine.AudioSettings
    Register_MiruxEngine_AudioSettings_GetSpatializerPluginName();
    Register_MiruxEngine_AudioSettings_GetAmbisonicDecoderPluginName();
    // MiruxEngine.AudioSource
    Register_MiruxEngine_AudioSource_get_volume();
    // Pause and UnPause carry INTERNAL_CALL_ while Play and Stop do not. panStereo is registered
    // set_ only and spatializeInternal get_ only.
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
    // enabled has get_ and set_, while isActiveAndEnabled has only get_.
    Register_MiruxEngine_Behaviour_set_enabled();
    Register_MiruxEngine_Behaviour_get_isActiveAndEnabled();
    // MiruxEngine.CapsuleCollider
    Register_MiruxEngine_CapsuleCollider_get_radius();
    // radius is registered get_ only, while height has both accessors.
    Register_MiruxEngine_CapsuleCollider_get_height();
    Register_MiruxEngine_CapsuleCollider_set_height();
    // MiruxEngine.CharacterController
    Register_MiruxEngine_CharacterController_INTERNAL_CALL_Move();
    // velocity uses the INTERNAL_get_ form, the only accessor in this group with that prefix.
    Register_MiruxEngine_CharacterController_get_isGrounded();
    Register_MiruxEngine_CharacterController_INTERNAL_get_velocity();
    Register_MiruxEngine_CharacterController_get_radius();
    Register_MiruxEngine_CharacterController_get_height();
    // MiruxEngine.Collider
    Register_MiruxEngine_Collider_get_enabled();
    // isTrigger is set_ only. Collider's Internal_Raycast is a separate function from the Physics
    // group's Internal_Raycast, because the class segment is part of the name.
    Register_MiruxEngine_Collider_set_enabled();
    Register_MiruxEngine_Collider_get_attachedRigidbody();
    Register_MiruxEngine_Collider_set_isTrigger();
    Register_MiruxEngine_Collider_get_sharedMaterial();
    Register_MiruxEngine_Collider_INTERNAL_get_bounds();
    Register_MiruxEngine_Collider_INTERNAL_CALL_Internal_Raycast();
    // MiruxEngine.Component
    Register_MiruxEngine_Component_get_transform();
    // GetComponentFastPath, SendMessageUpwards, SendMessage and BroadcastMessage are also
    // registered under GameObject below. The class segment differs, so each class needs its own
    // calls.
    Register_MiruxEngine_Component_get_gameObject();
    Register_MiruxEngine_Component_GetComponentFastPath();
    Register_MiruxEngine_Component_GetComponentsForListInternal();
    Register_MiruxEngine_Component_SendMessageUpwards();
    Register_MiruxEngine_Component_SendMessage();
    Register_MiruxEngine_Component_BroadcastMessage();
    // MiruxEngine.Coroutine
    Register_MiruxEngine_Coroutine_ReleaseCoroutine();
    // MiruxEngine.Cursor
    Register_MiruxEngine_Cursor_get_visible();
    // Both visible and lockState are registered with get_ and set_.
    Register_MiruxEngine_Cursor_set_visible();
    Register_MiruxEngine_Cursor_get_lockState();
    Register_MiruxEngine_Cursor_set_lockState();
    // MiruxEngine.Debug
    Register_MiruxEngine_Debug_INTERNAL_CALL_DrawLine();
    // Debug and Gizmos each register an INTERNAL_CALL_DrawLine; the class segment keeps the two
    // functions apart.
    Register_MiruxEngine_Debug_Break();
    // MiruxEngine.DebugLogHandler
    Register_MiruxEngine_DebugLogHandler_Internal_Log();
    Register_MiruxEngine_DebugLogHandler_Internal_LogException();
    // MiruxEngine.Display
    Register_MiruxEngine_Display_GetSystemExtImpl();
    Register_MiruxEngine_Display_GetRenderingExtImpl();
    Register_MiruxEngine_Display_RelativeMouseAtImpl();
    // MiruxEngine.GameObject
    Register_MiruxEngine_GameObject_CreatePrimitive();
    // GetComponent is registered in several forms (by type, fast path, by name, in children, in
    // parent, and the internal list form), each under its own name. Activity is set through
    // SetActive rather than a set_active call.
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
    // MiruxEngine.Gizmos
    Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawLine();
    // color is registered only as INTERNAL_set_color, with no getter.
    Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawWireSphere();
    Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawIcon();
    Register_MiruxEngine_Gizmos_INTERNAL_set_color();
    // MiruxEngine.Gradient
    Register_MiruxEngine_Gradient_Init();
    // Init and Cleanup pair as in AnimationCurve. Evaluate here carries INTERNAL_CALL_, while
    // AnimationCurve's Evaluate does not.
    Register_MiruxEngine_Gradient_Cleanup();
    Register_MiruxEngine_Gradient_INTERNAL_CALL_Evaluate();
    // MiruxEngine.Gyroscope
    Register_MiruxEngine_Gyroscope_INTERNAL_CALL_attitude_Internal();
    // MiruxEngine.Input
    Register_MiruxEngine_Input_GetKeyInt();
    // GetKey and GetKeyDown are registered in both Int and String forms, GetKeyUp only in the Int
    // form.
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
    // mousePosition, mouseScrollDelta and acceleration use INTERNAL_get_ only;
    // compositionCursorPos has both INTERNAL_get_ and INTERNAL_set_.
    Register_MiruxEngine_Input_INTERNAL_get_mousePosition();
    Register_MiruxEngine_Input_INTERNAL_get_mouseScrollDelta();
    Register_MiruxEngine_Input_get_mousePresent();
    Register_MiruxEngine_Input_set_simulateMouseWithTouches();
    Register_MiruxEngine_Input_get_touchCount();
    Register_MiruxEngine_Input_INTERNAL_CALL_GetTouch();
    Register_MiruxEngine_Input_get_touchSupported();
    Register_MiruxEngine_Input_INTERNAL_get_acceleration();
    Register_MiruxEngine_Input_mainGyroIndex_Internal();
    Register_MiruxEngine_Input_get_imeCompositionMode();
    Register_MiruxEngine_Input_set_imeCompositionMode();
    Register_MiruxEngine_Input_get_compositionString();
    Register_MiruxEngine_Input_INTERNAL_get_compositionCursorPos();
    Register_MiruxEngine_Input_INTERNAL_set_compositionCursorPos();
    // The iOS.Device group that follows sits between Input and Joint under case-insensitive order,
    // since "input" sorts before "ios" (n precedes o).
    Register_MiruxEngine_Input_GetJoystickNames();
    // MiruxEngine.iOS.Device
    Register_MiruxEngine_iOS_Device_get_generation();
    // MiruxEngine.Joint
    Register_MiruxEngine_Joint_get_connectedBody();
    // connectedBody is the only Joint property read back. anchor goes through INTERNAL_set_, and
    // the rest are plain set_ calls.
    Register_MiruxEngine_Joint_set_connectedBody();
    Register_MiruxEngine_Joint_INTERNAL_set_anchor();
    Register_MiruxEngine_Joint_set_breakForce();
    Register_MiruxEngine_Joint_set_breakTorque();
    Register_MiruxEngine_Joint_set_enableCollision();
    Register_MiruxEngine_Joint_set_enablePreprocessing();
    // MiruxEngine.LayerMask
    Register_MiruxEngine_LayerMask_NameToLayer();
    // MiruxEngine.Matrix4x4
    Register_MiruxEngine_Matrix4x4_INTERNAL_CALL_Inverse();
    // MiruxLogWriter sorts after Matrix4x4 and before MonoBehaviour because "ma" < "mi" < "mo".
    Register_MiruxEngine_Matrix4x4_INTERNAL_CALL_TRS();
    // MiruxEngine.MiruxLogWriter
    Register_MiruxEngine_MiruxLogWriter_WriteStringToMiruxLog();
    // MiruxEngine.MonoBehaviour
    Register_MiruxEngine_MonoBehaviour_Invoke();
    // Starting a coroutine has two registered forms and stopping has four, counting
    // StopAllCoroutines. CancelInvoke and Internal_CancelInvokeAll are separate names as well.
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
    Register_MiruxEngine_Object_GetOffsetOfInstanceIDInCPlusPlusObject();
    // Cloning and instantiating each come in a plain and a WithParent form. Destroy, DestroyObject
    // and DestroyImmediate are three names and three calls.
    Register_MiruxEngine_Object_Internal_CloneSingle();
    Register_MiruxEngine_Object_Internal_CloneSingleWithParent();
    Register_MiruxEngine_Object_INTERNAL_CALL_Internal_InstantiateSingle();
    Register_MiruxEngine_Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent();
    Register_MiruxEngine_Object_Destroy();
    Register_MiruxEngine_Object_DestroyObject();
    Register_MiruxEngine_Object_DestroyImmediate();
    Register_MiruxEngine_Object_FindObjectsOfType();
    Register_MiruxEngine_Object_get_name();
    Register_MiruxEngine_Object_set_name();
    Register_MiruxEngine_Object_DontDestroyOnLoad();
    Register_MiruxEngine_Object_get_hideFlags();
    Register_MiruxEngine_Object_set_hideFlags();
    Register_MiruxEngine_Object_ToString();
    // MiruxEngine.PhysicMaterial
    Register_MiruxEngine_PhysicMaterial_Internal_CreateDynamicsMaterial();
    // MiruxEngine.Physics
    Register_MiruxEngine_Physics_INTERNAL_get_gravity();
    // gravity uses INTERNAL_get_ and INTERNAL_set_. Every cast and raycast call carries
    // INTERNAL_CALL_; IgnoreCollision is the only plain method.
    Register_MiruxEngine_Physics_INTERNAL_set_gravity();
    Register_MiruxEngine_Physics_INTERNAL_CALL_RaycastAll();
    Register_MiruxEngine_Physics_INTERNAL_CALL_CapsuleCastAll();
    Register_MiruxEngine_Physics_INTERNAL_CALL_OverlapBoxNonAlloc();
    Register_MiruxEngine_Physics_IgnoreCollision();
    Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_Raycast();
    Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_CapsuleCast();
    Register_MiruxEngine_Physics_INTERNAL_CALL_Internal_RaycastTest();
    // MiruxEngine.PlayerConnectionInternal
    Register_MiruxEngine_PlayerConnectionInternal_IsConnected();
    Register_MiruxEngine_PlayerConnectionInternal_RegisterInternal();
    Register_MiruxEngine_PlayerConnectionInternal_SendMessage();
    Register_MiruxEngine_PlayerConnectionInternal_DisconnectAll();
    // MiruxEngine.PlayerPrefs
    Register_MiruxEngine_PlayerPrefs_TrySetInt();
    // Each line must name its function exactly as declared, TrySetSetString included. The reads,
    // HasKey, the deletes and Save carry no Try prefix.
    Register_MiruxEngine_PlayerPrefs_TrySetFloat();
    Register_MiruxEngine_PlayerPrefs_TrySetSetString();
    Register_MiruxEngine_PlayerPrefs_GetInt();
    Register_MiruxEngine_PlayerPrefs_GetFloat();
    Register_MiruxEngine_PlayerPrefs_GetString();
    Register_MiruxEngine_PlayerPrefs_HasKey();
    Register_MiruxEngine_PlayerPrefs_DeleteKey();
    Register_MiruxEngine_PlayerPrefs_DeleteAll();
    Register_MiruxEngine_PlayerPrefs_Save();
    // MiruxEngine.QualitySettings
    Register_MiruxEngine_QualitySettings_set_shadowDistance();
    // vSyncCount is the only property with both accessors. shadowDistance and maxQueuedFrames are
    // set_ only; antiAliasing and activeColorSpace are get_ only.
    Register_MiruxEngine_QualitySettings_set_maxQueuedFrames();
    Register_MiruxEngine_QualitySettings_get_vSyncCount();
    Register_MiruxEngine_QualitySettings_set_vSyncCount();
    Register_MiruxEngine_QualitySettings_get_antiAliasing();
    Register_MiruxEngine_QualitySettings_get_activeColorSpace();
    // MiruxEngine.Quaternion
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_AngleAxis();
    // Every Quaternion call carries the INTERNAL_CALL_ infix.
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_FromToRotation();
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_LookRotation();
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_Slerp();
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_SlerpUnclamped();
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_Lerp();
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_Inverse();
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad();
    Register_MiruxEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad();
    // MiruxEngine.Random
    Register_MiruxEngine_Random_get_value();
    Register_MiruxEngine_Random_Range();
    Register_MiruxEngine_Random_RandomRangeInt();
    Register_MiruxEngine_Random_INTERNAL_get_onUnitSphere();
    // MiruxEngine.RectOffset
    Register_MiruxEngine_RectOffset_Init();
    // Init and Cleanup pair again. Each edge, left, right, top and bottom, has get_ and set_,
    // while horizontal and vertical are get_ only.
    Register_MiruxEngine_RectOffset_Cleanup();
    Register_MiruxEngine_RectOffset_get_left();
    Register_MiruxEngine_RectOffset_set_left();
    Register_MiruxEngine_RectOffset_get_right();
    Register_MiruxEngine_RectOffset_set_right();
    Register_MiruxEngine_RectOffset_get_top();
    Register_MiruxEngine_RectOffset_set_top();
    Register_MiruxEngine_RectOffset_get_bottom();
    Register_MiruxEngine_RectOffset_set_bottom();
    Register_MiruxEngine_RectOffset_get_horizontal();
    Register_MiruxEngine_RectOffset_get_vertical();
    Register_MiruxEngine_RectOffset_INTERNAL_CALL_Add();
    Register_MiruxEngine_RectOffset_INTERNAL_CALL_Remove();
    // MiruxEngine.RectTransform
    Register_MiruxEngine_RectTransform_INTERNAL_get_rect();
    // anchorMin, anchorMax, anchoredPosition, sizeDelta and pivot each have an INTERNAL_get_ and
    // INTERNAL_set_ pair; rect has only INTERNAL_get_.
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
    // MiruxEngine.Resources
    Register_MiruxEngine_Resources_FindObjectsOfTypeAll();
    Register_MiruxEngine_Resources_Load();
    Register_MiruxEngine_Resources_GetBuiltinResource();
    Register_MiruxEngine_Resources_UnloadUnusedAssets();
    // MiruxEngine.Rigidbody
    Register_MiruxEngine_Rigidbody_INTERNAL_get_velocity();
    // velocity and angularVelocity use INTERNAL_get_ and INTERNAL_set_; drag, angularDrag and
    // isKinematic use plain get_ and set_; useGravity, interpolation and maxAngularVelocity are
    // set_ only.
    Register_MiruxEngine_Rigidbody_INTERNAL_set_velocity();
    Register_MiruxEngine_Rigidbody_INTERNAL_get_angularVelocity();
    Register_MiruxEngine_Rigidbody_INTERNAL_set_angularVelocity();
    Register_MiruxEngine_Rigidbody_get_drag();
    Register_MiruxEngine_Rigidbody_set_drag();
    Register_MiruxEngine_Rigidbody_get_angularDrag();
    Register_MiruxEngine_Rigidbody_set_angularDrag();
    Register_MiruxEngine_Rigidbody_set_useGravity();
    Register_MiruxEngine_Rigidbody_get_isKinematic();
    Register_MiruxEngine_Rigidbody_set_isKinematic();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddForce();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddTorque();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddForceAtPosition();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_AddExplosionForce();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_GetPointVelocity();
    Register_MiruxEngine_Rigidbody_INTERNAL_get_centerOfMass();
    Register_MiruxEngine_Rigidbody_INTERNAL_get_worldCenterOfMass();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_MovePosition();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_MoveRotation();
    Register_MiruxEngine_Rigidbody_set_interpolation();
    Register_MiruxEngine_Rigidbody_INTERNAL_CALL_Sleep();
    Register_MiruxEngine_Rigidbody_set_maxAngularVelocity();
    // MiruxEngine.SceneManagement.Scene
    Register_MiruxEngine_SceneManagement_Scene_IsValidInternal();
    // Every Scene call ends in Internal, and none is a get_ or set_ accessor.
    Register_MiruxEngine_SceneManagement_Scene_GetPathInternal();
    Register_MiruxEngine_SceneManagement_Scene_GetNameInternal();
    Register_MiruxEngine_SceneManagement_Scene_GetIsLoadedInternal();
    Register_MiruxEngine_SceneManagement_Scene_GetBuildIndexInternal();
    Register_MiruxEngine_SceneManagement_Scene_GetRootCountInternal();
    Register_MiruxEngine_SceneManagement_Scene_GetRootGameObjectsInternal();
    // MiruxEngine.SceneManagement.SceneManager
    Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetActiveScene();
    // Unloading has two registered forms, INTERNAL_CALL_UnloadSceneAsyncInternal and
    // UnloadSceneNameIndexInternal, each its own call.
    Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_SetActiveScene();
    Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetSceneByName();
    Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetSceneAt();
    Register_MiruxEngine_SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal();
    Register_MiruxEngine_SceneManagement_SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal();
    Register_MiruxEngine_SceneManagement_SceneManager_UnloadSceneNameIndexInternal();
    // MiruxEngine.SceneManagement.SceneUtility
    Register_MiruxEngine_SceneManagement_SceneUtility_GetBuildIndexByScenePath();
    // MiruxEngine.Screen
    Register_MiruxEngine_Screen_get_resolutions();
    // fullScreen is the one read-write property. sleepTimeout is set_ only, and currentResolution
    // is read through INTERNAL_get_.
    Register_MiruxEngine_Screen_INTERNAL_get_currentResolution();
    Register_MiruxEngine_Screen_SetResolution();
    Register_MiruxEngine_Screen_get_width();
    Register_MiruxEngine_Screen_get_height();
    Register_MiruxEngine_Screen_get_dpi();
    Register_MiruxEngine_Screen_get_fullScreen();
    Register_MiruxEngine_Screen_set_fullScreen();
    Register_MiruxEngine_Screen_get_orientation();
    Register_MiruxEngine_Screen_set_sleepTimeout();
    // MiruxEngine.ScriptableObject
    Register_MiruxEngine_ScriptableObject_Internal_CreateScriptableObject();
    Register_MiruxEngine_ScriptableObject_CreateInstanceFromType();
    // MiruxEngine.SocialPlatforms.GameCenter.GameCenterPlatform
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticate();
    // The nested namespace gives this group the longest prefix in the list. After the class
    // segment, every call here starts with Internal_.
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserName();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserID();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Underage();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserImage();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadFriends();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportScore();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadScores();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowLeaderboardUI();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadUsers();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievementDescriptions();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievements();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportProgress();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ResetAllAchievements();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowDefaultAchievementBanner();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowAchievementsUI();
    // MiruxEngine.SocialPlatforms.GameCenter.GcLeaderboard
    Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScores();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Loading();
    Register_MiruxEngine_SocialPlatforms_GameCenter_GcLeaderboard_Dispose();
    // MiruxEngine.SortingLayer
    Register_MiruxEngine_SortingLayer_GetLayerValueFromID();
    // MiruxEngine.SpringJoint
    Register_MiruxEngine_SpringJoint_set_spring();
    // spring, damper and maxDistance are registered set_ only.
    Register_MiruxEngine_SpringJoint_set_damper();
    Register_MiruxEngine_SpringJoint_set_maxDistance();
    // MiruxEngine.SystemInfo
    Register_MiruxEngine_SystemInfo_get_operatingSystem();
    // Everything in SystemInfo is a get_ accessor except SupportsRenderTextureFormat, which is a
    // plain method.
    Register_MiruxEngine_SystemInfo_get_operatingSystemFamily();
    Register_MiruxEngine_SystemInfo_get_graphicsDeviceType();
    Register_MiruxEngine_SystemInfo_get_graphicsDeviceVersion();
    Register_MiruxEngine_SystemInfo_get_graphicsShaderLevel();
    Register_MiruxEngine_SystemInfo_get_supportsRenderTextures();
    Register_MiruxEngine_SystemInfo_get_supportsImageEffects();
    Register_MiruxEngine_SystemInfo_get_supports3DTextures();
    Register_MiruxEngine_SystemInfo_get_supportsComputeShaders();
    Register_MiruxEngine_SystemInfo_SupportsRenderTextureFormat();
    Register_MiruxEngine_SystemInfo_get_deviceModel();
    // MiruxEngine.TextAsset
    Register_MiruxEngine_TextAsset_get_text();
    // MiruxEngine.Time
    Register_MiruxEngine_Time_get_time();
    // fixedDeltaTime, timeScale and captureFramerate have both accessors; every other Time
    // property is get_ only.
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
    // MiruxEngine.TouchScreenKeyboard
    Register_MiruxEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper();
    // The constructor helper's name repeats the class name, as declared. text and active have both
    // accessors, done, wasCanceled and canGetSelection are get_ only, and hideInput is set_ only.
    Register_MiruxEngine_TouchScreenKeyboard_Destroy();
    Register_MiruxEngine_TouchScreenKeyboard_get_text();
    Register_MiruxEngine_TouchScreenKeyboard_set_text();
    Register_MiruxEngine_TouchScreenKeyboard_get_active();
    Register_MiruxEngine_TouchScreenKeyboard_set_active();
    Register_MiruxEngine_TouchScreenKeyboard_get_done();
    Register_MiruxEngine_TouchScreenKeyboard_get_wasCanceled();
    Register_MiruxEngine_TouchScreenKeyboard_set_hideInput();
    Register_MiruxEngine_TouchScreenKeyboard_get_canGetSelection();
    Register_MiruxEngine_TouchScreenKeyboard_GetSelectionInternal();
    // MiruxEngine.Transform
    Register_MiruxEngine_Transform_INTERNAL_get_position();
    // Position, rotation and scale go through INTERNAL_get_ and INTERNAL_set_, with lossyScale get
    // only. The parent uses plain get_parentInternal and set_parentInternal alongside a separate
    // SetParent call.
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
    // MiruxEngine.UnhandledExceptionHandler
    Register_MiruxEngine_UnhandledExceptionHandler_NativeUnhandledExceptionHandler();
    // MiruxEngine.Vector3
    Register_MiruxEngine_Vector3_INTERNAL_CALL_Slerp();
    // MiruxEngine.XR.Tango.TangoDevice
    Register_MiruxEngine_XR_Tango_TangoDevice_Connect();
    // XR.Tango sorts after Vector3 because x follows v. The TryGet calls and the image-buffer
    // acquire and release are each registered separately.
    Register_MiruxEngine_XR_Tango_TangoDevice_TryGetHorizontalFov();
    Register_MiruxEngine_XR_Tango_TangoDevice_TryGetVerticalFov();
    Register_MiruxEngine_XR_Tango_TangoDevice_SetRenderMode();
    Register_MiruxEngine_XR_Tango_TangoDevice_SetBackgroundMaterial();
    Register_MiruxEngine_XR_Tango_TangoDevice_TryGetLatestPointCloudInternal();
    Register_MiruxEngine_XR_Tango_TangoDevice_Internal_TryAcquireLatestImageBuffer();
    Register_MiruxEngine_XR_Tango_TangoDevice_Internal_ReleaseImageBuffer();
    // MiruxEngine.XR.Tango.TangoInputTracking
    Register_MiruxEngine_XR_Tango_TangoInputTracking_Internal_TryGetPoseAtTime();
    // MiruxEngine.iOS.LocalNotification
    Register_MiruxEngine_iOS_LocalNotification_Destroy();
    // MiruxEngine.iOS.RemoteNotification
    Register_MiruxEngine_iOS_RemoteNotification_Destroy();
}

// The script classes and methods of "MiruxEngine.CoreModule.dll" that the
// engine calls or creates: one slot per entry, filled in one pass by the
// table's builder and read by name from anywhere. Required entries log
// "Unable to find type [%s]%s.%s" or "Unable to find method %s in [%s]%s.%s"
// when absent; optional ones stay null silently. Users test a slot before
// use.
//
// The getter builds the table on first use and registers its builder with
// the script runtime's initialise list, so the script manager rebuilds it
// once the assemblies are loaded.
//
// Threading: built on the main thread; read-only afterwards from any
// attached thread.
//
//   if (ScriptingMethod* method = GetCoreModuleScriptingClasses().application_CallLowMemory) ...
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// Holds only raw ScriptingClass and ScriptingMethod pointers, 161 of them, with no counts or flags
// beside them, so the only way to tell whether an entry was found is whether its pointer is
// non-null.
struct CoreModuleScriptingClasses
{
    ScriptingClass* underscore_AndroidJNIHelper;
    ScriptingClass* androidJNIHelper;
    ScriptingClass* animationCurve;
    ScriptingMethod* application_CallLogCallback;
    ScriptingMethod* application_CallLowMemory;
    ScriptingMethod* application_InvokeOnBeforeRender;
    ScriptingClass* assemblyIsEditorAssembly;
    ScriptingClass* assetBundleCreateRequest;
    ScriptingClass* assetBundleRequest;
    ScriptingClass* asyncOperation;
    ScriptingMethod* asyncOperation_InvokeCompletionEvent;
    ScriptingClass* atomicSafetyHandle;
    // The four attributeHelperEngine methods are among the entries the tests expect the builder to
    // find in the built assembly, with no log line during the build.
    ScriptingMethod* attributeHelperEngine_CheckIsEditorScript;
    ScriptingMethod* attributeHelperEngine_GetDefaultExecutionOrderFor;
    ScriptingMethod* attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion;
    ScriptingMethod* attributeHelperEngine_GetRequiredComponents;
    // Optional: the tests expect this set exactly when the assembly defines MiruxEngine.Behaviour,
    // and left null without logging otherwise; layerMask, trackedReference, yieldInstruction,
    // defaultExecutionOrder, hideInInspector and both imageEffect slots are checked the same way.
    ScriptingClass* behaviour;
    ScriptingClass* bitStream;
    ScriptingClass* boneWeight;
    ScriptingClass* bounds;
    ScriptingClass* boundsInt;
    ScriptingClass* cachedAssetBundle;
    ScriptingClass* cacheIndex;
    ScriptingClass* camera;
    ScriptingMethod* camera_FireOnPostRender;
    ScriptingMethod* camera_FireOnPreCull;
    ScriptingMethod* camera_FireOnPreRender;
    ScriptingMethod* classLibraryInitializer_Init;
    ScriptingClass* allocator;
    ScriptingClass* deallocateOnJobCompletionAttribute;
    ScriptingClass* nativeContainerAttribute;
    ScriptingClass* nativeContainerSupportsAtomicWriteAttribute;
    ScriptingClass* nativeContainerSupportsMinMaxWriteRestrictionAttribute;
    ScriptingClass* readOnlyAttribute;
    ScriptingClass* readWriteAttribute;
    ScriptingClass* writeOnlyAttribute;
    ScriptingClass* color;
    ScriptingClass* color32;
    ScriptingClass* colorGamut;
    // Expected non-null; a Component instance has the same size as an Object instance, the object
    // header plus one native pointer.
    ScriptingClass* component;
    ScriptingClass* contextMenu;
    ScriptingClass* coroutine;
    ScriptingMethod* native_CSSNodeMeasureInvoke;
    ScriptingMethod* cullingGroup_SendEvents;
    ScriptingClass* customRenderTexture;
    ScriptingClass* customRenderTextureUpdateZone;
    ScriptingClass* defaultExecutionOrder;
    ScriptingClass* diagnosticSwitch;
    ScriptingMethod* diagnosticSwitch_AppendDiagnosticSwitchToList;
    ScriptingClass* display;
    ScriptingMethod* display_FireDisplaysUpdated;
    ScriptingMethod* display_RecreateDisplayList;
    // Null against the built assembly, and nothing is logged for it: EnumInfo there declares only
    // a parameterless constructor and no CreateEnumInfoFromNativeEnum, so any caller of this slot
    // has to handle null.
    ScriptingMethod* enumInfo_CreateEnumInfoFromNativeEnum;
    ScriptingClass* miruxEventBase;
    ScriptingClass* cameraProperties;
    ScriptingClass* coreCameraValues;
    ScriptingClass* cullResults;
    ScriptingClass* drawShadowsSettings;
    ScriptingMethod* renderPipelineManager_CleanupRenderPipeline;
    ScriptingMethod* renderPipelineManager_DoRenderLoop_Internal;
    ScriptingClass* scriptableCullingParameters;
    ScriptingClass* shadowSplitData;
    ScriptingClass* visibleLight;
    ScriptingClass* visibleReflectionProbe;
    ScriptingClass* exposedReference_1;
    ScriptingClass* failedToLoadScriptObject;
    ScriptingClass* gradient;
    ScriptingClass* gradientAlphaKey;
    ScriptingClass* gradientColorKey;
    ScriptingClass* hash128;
    ScriptingClass* helpURLAttribute;
    ScriptingClass* hideInInspector;
    ScriptingClass* hostData;
    ScriptingClass* imageEffectOpaque;
    ScriptingClass* imageEffectTransformsToLDR;
    ScriptingClass* localNotification;
    ScriptingClass* onDemandResourcesRequest;
    ScriptingClass* remoteNotification;
    ScriptingClass* iSerializationCallbackReceiver;
    ScriptingMethod* iSerializationCallbackReceiver_OnAfterDeserialize;
    ScriptingMethod* iSerializationCallbackReceiver_OnBeforeSerialize;
    ScriptingClass* keyframe;
    ScriptingClass* layerMask;
    ScriptingClass* lightmapData;
    ScriptingClass* lOD;
    ScriptingMethod* managedStreamHelpers_ManagedStreamLength;
    ScriptingMethod* managedStreamHelpers_ManagedStreamRead;
    ScriptingMethod* managedStreamHelpers_ManagedStreamSeek;
    ScriptingClass* matrix4x4;
    // Expected non-null, like scriptableObject, coroutine and the three waitFor classes; its
    // instance size must equal Object's, so it adds no instance field of its own.
    ScriptingClass* monoBehaviour;
    ScriptingMethod* playerConnection_ConnectedCallbackInternal;
    ScriptingMethod* playerConnection_DisconnectedCallback;
    ScriptingMethod* playerConnection_MessageCallbackInternal;
    ScriptingClass* networkMessageInfo;
    ScriptingClass* networkPlayer;
    ScriptingClass* networkViewID;
    // Expected non-null; the class declares exactly one instance field, and its instance size is
    // the object header size plus one pointer, which the tests require Component, Behaviour,
    // MonoBehaviour, GameObject, Transform, RectTransform and ScriptableObject to match as well.
    ScriptingClass* object;
    ScriptingClass* plane;
    ScriptingClass* playable;
    ScriptingClass* playableAsset;
    ScriptingMethod* playableAsset_Internal_CreatePlayable;
    ScriptingMethod* playableAsset_Internal_GetPlayableAssetDuration;
    ScriptingClass* playableBehaviour;
    ScriptingClass* playableGraph;
    ScriptingClass* playableHandle;
    ScriptingClass* playableOutput;
    ScriptingClass* playableOutputHandle;
    ScriptingClass* scriptPlayableOutput;
    ScriptingClass* preferBinarySerialization;
    ScriptingClass* proceduralPropertyDescription;
    ScriptingClass* customSampler;
    ScriptingClass* recorder;
    ScriptingClass* sampler;
    ScriptingClass* propertyName;
    ScriptingClass* quaternion;
    ScriptingClass* rect;
    ScriptingClass* rectInt;
    ScriptingClass* rectOffset;
    // Expected non-null, as are native_CSSNodeMeasureInvoke and the serializeField,
    // formerlySerializedAsAttribute and contextMenu classes.
    ScriptingMethod* rectTransform_SendReapplyDrivenProperties;
    ScriptingClass* commandBuffer;
    ScriptingClass* graphicsDeviceType;
    ScriptingClass* reflectionProbeBlendInfo;
    ScriptingClass* sphericalHarmonicsL2;
    ScriptingClass* renderTexture;
    ScriptingClass* resolution;
    ScriptingClass* resourceRequest;
    ScriptingClass* rPC;
    ScriptingClass* sceneManager;
    ScriptingMethod* sceneManager_Internal_ActiveSceneChanged;
    ScriptingMethod* sceneManager_Internal_SceneLoaded;
    ScriptingMethod* sceneManager_Internal_SceneUnloaded;
    ScriptingClass* scriptableObject;
    ScriptingMethod* sendMouseEvents_DoSendMouseEvents;
    ScriptingMethod* sendMouseEvents_SetMouseMoved;
    ScriptingClass* formerlySerializedAsAttribute;
    ScriptingClass* serializeField;
    ScriptingClass* serializePrivateVariables;
    // setupCoroutine and its InvokeMember and InvokeMoveNext methods are all expected non-null
    // after a build.
    ScriptingClass* setupCoroutine;
    ScriptingMethod* setupCoroutine_InvokeMember;
    ScriptingMethod* setupCoroutine_InvokeMoveNext;
    ScriptingMethod* stackTraceUtility_ExtractStackTrace;
    ScriptingMethod* stackTraceUtility_PostprocessStacktrace;
    ScriptingMethod* stackTraceUtility_ExtractStringFromExceptionInternal;
    ScriptingMethod* stackTraceUtility_SetProjectFolder;
    ScriptingClass* texture;
    ScriptingClass* trackedReference;
    ScriptingMethod* spriteAtlasManager_RequestAtlas;
    ScriptingMethod* unhandledExceptionHandler_RegisterUECatcher;
    ScriptingClass* miruxException;
    ScriptingMethod* miruxSynchronizationContext_ExecuteTasks;
    ScriptingMethod* miruxSynchronizationContext_InitializeSynchronizationContext;
    ScriptingClass* vector2;
    ScriptingClass* vector2Int;
    ScriptingClass* vector3;
    ScriptingClass* vector3Int;
    ScriptingClass* vector4;
    ScriptingClass* waitForEndOfFrame;
    ScriptingClass* waitForFixedUpdate;
    ScriptingClass* waitForSeconds;
    ScriptingClass* yieldInstruction;
    ScriptingClass* tile;
};

// Equals the number of pointer members in the struct, 161, so adding or removing a slot leaves it
// stale until it is changed to match.
enum { kCoreModuleScriptingClassesSlotCount = 161 };

// Builds the table when it is not built yet.
const CoreModuleScriptingClasses& GetCoreModuleScriptingClasses();
// Null while the table is not built; never builds.
const CoreModuleScriptingClasses* GetCoreModuleScriptingClassesIfBuilt();
// Fills every slot in one pass; a build against a complete assembly produces no log line at all,
// which the tests check by capturing the log around a direct call to this.
void BuildCoreModuleScriptingClasses();
void ReleaseCoreModuleScriptingClasses();

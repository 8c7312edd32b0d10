/*
 * Looks up, in MiruxEngine.CoreModule.dll, the script classes and methods that the engine uses,
 * and stores each one as a pointer in a CoreModuleScriptingClasses table.
 * FillCoreModuleScriptingClasses does all the lookups. A ScriptingClassTable instance given that
 * fill function holds the table and is driven by four free functions: build, release, get and
 * get-if-built. Callers read named slots from the reference GetCoreModuleScriptingClasses returns.
 * ScriptingWrapAsyncOperation checks its slot for null, so a slot may hold null.
 */
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"

#include "Runtime/Mono/Bridge/ScriptingClassLookup.h"
#include "Runtime/Mono/Bridge/ScriptingClassTable.h"

// The struct must consist only of pointer-sized slots, exactly
// kCoreModuleScriptingClassesSlotCount of them. Adding or removing a field without changing that
// count stops the build here, so a field and the count must change together.
static_assert(sizeof(CoreModuleScriptingClasses) == kCoreModuleScriptingClassesSlotCount * sizeof(void*), "one pointer per slot");

namespace
{
// Every lookup in the fill function passes this one name, so every slot of the table comes from
// MiruxEngine.CoreModule.dll.
const char* const kCoreModuleAssembly = "MiruxEngine.CoreModule.dll";

// Assigns each field of the table once, with one lookup per field, and reads no other state. The
// template instance below receives it as an argument and is its only caller in this file.
void FillCoreModuleScriptingClasses(CoreModuleScriptingClasses& table)
{
    const char* const assembly = kCoreModuleAssembly;
    // A class slot takes the class name with its first letter lowered. A class whose name starts
    // with an underscore therefore gets the underscore_ prefix, which keeps it a valid field name
    // distinct from androidJNIHelper next to it.
    table.underscore_AndroidJNIHelper = ScriptingFindClass(assembly, "MiruxEngine", "_AndroidJNIHelper");
    table.androidJNIHelper = ScriptingFindClass(assembly, "MiruxEngine", "AndroidJNIHelper");
    // Class entries use either ScriptingFindClass or ScriptingRequireClass with the same three
    // arguments (assembly, namespace, class name). Switching an entry between them changes only
    // which helper does the lookup; both results go into the same kind of pointer slot.
    table.animationCurve = ScriptingRequireClass(assembly, "MiruxEngine", "AnimationCurve");
    // Method entries add the method name as a fourth argument and name their slot after the class
    // and the method joined by an underscore. For example, Application.CallLogCallback lands in
    // application_CallLogCallback.
    table.application_CallLogCallback = ScriptingRequireMethod(assembly, "MiruxEngine", "Application", "CallLogCallback");
    table.application_CallLowMemory = ScriptingRequireMethod(assembly, "MiruxEngine", "Application", "CallLowMemory");
    table.application_InvokeOnBeforeRender = ScriptingRequireMethod(assembly, "MiruxEngine", "Application", "InvokeOnBeforeRender");
    table.assemblyIsEditorAssembly = ScriptingRequireClass(assembly, "MiruxEngine", "AssemblyIsEditorAssembly");
    table.assetBundleCreateRequest = ScriptingRequireClass(assembly, "MiruxEngine", "AssetBundleCreateRequest");
    table.assetBundleRequest = ScriptingRequireClass(assembly, "MiruxEngine", "AssetBundleRequest");
    // ScriptingWrapAsyncOperation reads this slot. When it holds null, the wrapper releases the
    // operation and returns null rather than creating a script object.
    table.asyncOperation = ScriptingRequireClass(assembly, "MiruxEngine", "AsyncOperation");
    // Looked up on the same AsyncOperation class as the slot above, by method name alone, with no
    // parameter types given.
    table.asyncOperation_InvokeCompletionEvent = ScriptingRequireMethod(assembly, "MiruxEngine", "AsyncOperation", "InvokeCompletionEvent");
    table.atomicSafetyHandle = ScriptingFindClass(assembly, "MiruxEngine", "AtomicSafetyHandle");
    table.attributeHelperEngine_CheckIsEditorScript = ScriptingRequireMethod(assembly, "MiruxEngine", "AttributeHelperEngine", "CheckIsEditorScript");
    table.attributeHelperEngine_GetDefaultExecutionOrderFor = ScriptingRequireMethod(assembly, "MiruxEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor");
    table.attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion = ScriptingRequireMethod(assembly, "MiruxEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion");
    table.attributeHelperEngine_GetRequiredComponents = ScriptingRequireMethod(assembly, "MiruxEngine", "AttributeHelperEngine", "GetRequiredComponents");
    table.behaviour = ScriptingFindClass(assembly, "MiruxEngine", "Behaviour");
    table.bitStream = ScriptingFindClass(assembly, "MiruxEngine", "BitStream");
    table.boneWeight = ScriptingFindClass(assembly, "MiruxEngine", "BoneWeight");
    table.bounds = ScriptingFindClass(assembly, "MiruxEngine", "Bounds");
    table.boundsInt = ScriptingFindClass(assembly, "MiruxEngine", "BoundsInt");
    table.cachedAssetBundle = ScriptingFindClass(assembly, "MiruxEngine", "CachedAssetBundle");
    table.cacheIndex = ScriptingFindClass(assembly, "MiruxEngine", "CacheIndex");
    table.camera = ScriptingFindClass(assembly, "MiruxEngine", "Camera");
    table.camera_FireOnPostRender = ScriptingRequireMethod(assembly, "MiruxEngine", "Camera", "FireOnPostRender");
    table.camera_FireOnPreCull = ScriptingRequireMethod(assembly, "MiruxEngine", "Camera", "FireOnPreCull");
    table.camera_FireOnPreRender = ScriptingRequireMethod(assembly, "MiruxEngine", "Camera", "FireOnPreRender");
    table.classLibraryInitializer_Init = ScriptingRequireMethod(assembly, "MiruxEngine", "ClassLibraryInitializer", "Init");
    // The MiruxEngine.Collections entries begin here. The namespace appears only in the second
    // argument, while the slot name keeps just the class name, as allocator shows.
    table.allocator = ScriptingFindClass(assembly, "MiruxEngine.Collections", "Allocator");
    table.deallocateOnJobCompletionAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Collections", "DeallocateOnJobCompletionAttribute");
    table.nativeContainerAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Collections", "NativeContainerAttribute");
    table.nativeContainerSupportsAtomicWriteAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Collections", "NativeContainerSupportsAtomicWriteAttribute");
    table.nativeContainerSupportsMinMaxWriteRestrictionAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Collections", "NativeContainerSupportsMinMaxWriteRestrictionAttribute");
    table.readOnlyAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Collections", "ReadOnlyAttribute");
    table.readWriteAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Collections", "ReadWriteAttribute");
    table.writeOnlyAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Collections", "WriteOnlyAttribute");
    table.color = ScriptingFindClass(assembly, "MiruxEngine", "Color");
    table.color32 = ScriptingFindClass(assembly, "MiruxEngine", "Color32");
    table.colorGamut = ScriptingFindClass(assembly, "MiruxEngine", "ColorGamut");
    table.component = ScriptingRequireClass(assembly, "MiruxEngine", "Component");
    table.contextMenu = ScriptingRequireClass(assembly, "MiruxEngine", "ContextMenu");
    table.coroutine = ScriptingRequireClass(assembly, "MiruxEngine", "Coroutine");
    // A method slot begins with its class name lowered, which for the class Native in
    // MiruxEngine.CSSLayout gives native_CSSNodeMeasureInvoke.
    table.native_CSSNodeMeasureInvoke = ScriptingRequireMethod(assembly, "MiruxEngine.CSSLayout", "Native", "CSSNodeMeasureInvoke");
    table.cullingGroup_SendEvents = ScriptingRequireMethod(assembly, "MiruxEngine", "CullingGroup", "SendEvents");
    table.customRenderTexture = ScriptingFindClass(assembly, "MiruxEngine", "CustomRenderTexture");
    table.customRenderTextureUpdateZone = ScriptingFindClass(assembly, "MiruxEngine", "CustomRenderTextureUpdateZone");
    table.defaultExecutionOrder = ScriptingFindClass(assembly, "MiruxEngine", "DefaultExecutionOrder");
    table.diagnosticSwitch = ScriptingFindClass(assembly, "MiruxEngine", "DiagnosticSwitch");
    // One of two entries fetched with ScriptingFindMethodOfClass instead of
    // ScriptingRequireMethod. Its arguments have the same shape, so the helper is the only
    // difference.
    table.diagnosticSwitch_AppendDiagnosticSwitchToList = ScriptingFindMethodOfClass(assembly, "MiruxEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList");
    table.display = ScriptingFindClass(assembly, "MiruxEngine", "Display");
    table.display_FireDisplaysUpdated = ScriptingRequireMethod(assembly, "MiruxEngine", "Display", "FireDisplaysUpdated");
    table.display_RecreateDisplayList = ScriptingRequireMethod(assembly, "MiruxEngine", "Display", "RecreateDisplayList");
    // The other ScriptingFindMethodOfClass entry. EnumInfo has no class slot of its own in this
    // table, unlike DiagnosticSwitch just above.
    table.enumInfo_CreateEnumInfoFromNativeEnum = ScriptingFindMethodOfClass(assembly, "MiruxEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum");
    table.miruxEventBase = ScriptingFindClass(assembly, "MiruxEngine.Events", "MiruxEventBase");
    // MiruxEngine.Experimental.Rendering entries start here, apart from the plain
    // MiruxEngine.Rendering ones further down. Slot names leave the namespace out, so two classes
    // of one name in these namespaces would need slot names chosen by hand.
    table.cameraProperties = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "CameraProperties");
    table.coreCameraValues = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "CoreCameraValues");
    table.cullResults = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "CullResults");
    table.drawShadowsSettings = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "DrawShadowsSettings");
    // DoRenderLoop_Internal keeps its own underscore, so its slot name carries two: one from the
    // joining rule and one from the method name.
    table.renderPipelineManager_CleanupRenderPipeline = ScriptingRequireMethod(assembly, "MiruxEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline");
    table.renderPipelineManager_DoRenderLoop_Internal = ScriptingRequireMethod(assembly, "MiruxEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal");
    table.scriptableCullingParameters = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "ScriptableCullingParameters");
    table.shadowSplitData = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "ShadowSplitData");
    table.visibleLight = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "VisibleLight");
    table.visibleReflectionProbe = ScriptingFindClass(assembly, "MiruxEngine.Experimental.Rendering", "VisibleReflectionProbe");
    // The backtick and digit are how the runtime's metadata names a generic type with one type
    // parameter. The lookup needs that form, and the slot name writes it as _1.
    table.exposedReference_1 = ScriptingFindClass(assembly, "MiruxEngine", "ExposedReference`1");
    table.failedToLoadScriptObject = ScriptingRequireClass(assembly, "MiruxEngine", "FailedToLoadScriptObject");
    table.gradient = ScriptingRequireClass(assembly, "MiruxEngine", "Gradient");
    table.gradientAlphaKey = ScriptingFindClass(assembly, "MiruxEngine", "GradientAlphaKey");
    table.gradientColorKey = ScriptingFindClass(assembly, "MiruxEngine", "GradientColorKey");
    table.hash128 = ScriptingFindClass(assembly, "MiruxEngine", "Hash128");
    table.helpURLAttribute = ScriptingFindClass(assembly, "MiruxEngine", "HelpURLAttribute");
    table.hideInInspector = ScriptingFindClass(assembly, "MiruxEngine", "HideInInspector");
    table.hostData = ScriptingFindClass(assembly, "MiruxEngine", "HostData");
    table.imageEffectOpaque = ScriptingFindClass(assembly, "MiruxEngine", "ImageEffectOpaque");
    table.imageEffectTransformsToLDR = ScriptingFindClass(assembly, "MiruxEngine", "ImageEffectTransformsToLDR");
    // The iOS namespace mixes lookup helpers: LocalNotification and RemoteNotification use
    // ScriptingRequireClass, while OnDemandResourcesRequest uses ScriptingFindClass.
    table.localNotification = ScriptingRequireClass(assembly, "MiruxEngine.iOS", "LocalNotification");
    table.onDemandResourcesRequest = ScriptingFindClass(assembly, "MiruxEngine.iOS", "OnDemandResourcesRequest");
    table.remoteNotification = ScriptingRequireClass(assembly, "MiruxEngine.iOS", "RemoteNotification");
    // The interface and two of its methods each get a slot; the methods are looked up on the
    // interface by name, in the same way as on a class.
    table.iSerializationCallbackReceiver = ScriptingRequireClass(assembly, "MiruxEngine", "ISerializationCallbackReceiver");
    table.iSerializationCallbackReceiver_OnAfterDeserialize = ScriptingRequireMethod(assembly, "MiruxEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize");
    table.iSerializationCallbackReceiver_OnBeforeSerialize = ScriptingRequireMethod(assembly, "MiruxEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize");
    table.keyframe = ScriptingRequireClass(assembly, "MiruxEngine", "Keyframe");
    table.layerMask = ScriptingFindClass(assembly, "MiruxEngine", "LayerMask");
    table.lightmapData = ScriptingFindClass(assembly, "MiruxEngine", "LightmapData");
    // Only the first letter of the class name is lowered for the slot, so LOD becomes lOD; rPC
    // further down follows the same rule.
    table.lOD = ScriptingFindClass(assembly, "MiruxEngine", "LOD");
    table.managedStreamHelpers_ManagedStreamLength = ScriptingRequireMethod(assembly, "MiruxEngine", "ManagedStreamHelpers", "ManagedStreamLength");
    table.managedStreamHelpers_ManagedStreamRead = ScriptingRequireMethod(assembly, "MiruxEngine", "ManagedStreamHelpers", "ManagedStreamRead");
    table.managedStreamHelpers_ManagedStreamSeek = ScriptingRequireMethod(assembly, "MiruxEngine", "ManagedStreamHelpers", "ManagedStreamSeek");
    table.matrix4x4 = ScriptingFindClass(assembly, "MiruxEngine", "Matrix4x4");
    table.monoBehaviour = ScriptingRequireClass(assembly, "MiruxEngine", "MonoBehaviour");
    // The namespace MiruxEngine.Networking.PlayerConnection holds a class of the same name. The
    // slot prefix comes from the class alone, giving playerConnection_.
    table.playerConnection_ConnectedCallbackInternal = ScriptingRequireMethod(assembly, "MiruxEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal");
    table.playerConnection_DisconnectedCallback = ScriptingRequireMethod(assembly, "MiruxEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback");
    table.playerConnection_MessageCallbackInternal = ScriptingRequireMethod(assembly, "MiruxEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal");
    table.networkMessageInfo = ScriptingFindClass(assembly, "MiruxEngine", "NetworkMessageInfo");
    table.networkPlayer = ScriptingFindClass(assembly, "MiruxEngine", "NetworkPlayer");
    table.networkViewID = ScriptingFindClass(assembly, "MiruxEngine", "NetworkViewID");
    table.object = ScriptingRequireClass(assembly, "MiruxEngine", "Object");
    table.plane = ScriptingFindClass(assembly, "MiruxEngine", "Plane");
    // Playable, PlayableAsset, PlayableBehaviour, PlayableOutput and ScriptPlayableOutput use
    // ScriptingRequireClass. The graph and handle types use ScriptingFindClass.
    table.playable = ScriptingRequireClass(assembly, "MiruxEngine.Playables", "Playable");
    table.playableAsset = ScriptingRequireClass(assembly, "MiruxEngine.Playables", "PlayableAsset");
    table.playableAsset_Internal_CreatePlayable = ScriptingRequireMethod(assembly, "MiruxEngine.Playables", "PlayableAsset", "Internal_CreatePlayable");
    table.playableAsset_Internal_GetPlayableAssetDuration = ScriptingRequireMethod(assembly, "MiruxEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration");
    table.playableBehaviour = ScriptingRequireClass(assembly, "MiruxEngine.Playables", "PlayableBehaviour");
    table.playableGraph = ScriptingFindClass(assembly, "MiruxEngine.Playables", "PlayableGraph");
    table.playableHandle = ScriptingFindClass(assembly, "MiruxEngine.Playables", "PlayableHandle");
    table.playableOutput = ScriptingRequireClass(assembly, "MiruxEngine.Playables", "PlayableOutput");
    table.playableOutputHandle = ScriptingFindClass(assembly, "MiruxEngine.Playables", "PlayableOutputHandle");
    table.scriptPlayableOutput = ScriptingRequireClass(assembly, "MiruxEngine.Playables", "ScriptPlayableOutput");
    table.preferBinarySerialization = ScriptingRequireClass(assembly, "MiruxEngine", "PreferBinarySerialization");
    table.proceduralPropertyDescription = ScriptingFindClass(assembly, "MiruxEngine", "ProceduralPropertyDescription");
    table.customSampler = ScriptingFindClass(assembly, "MiruxEngine.Profiling", "CustomSampler");
    table.recorder = ScriptingFindClass(assembly, "MiruxEngine.Profiling", "Recorder");
    table.sampler = ScriptingFindClass(assembly, "MiruxEngine.Profiling", "Sampler");
    table.propertyName = ScriptingFindClass(assembly, "MiruxEngine", "PropertyName");
    table.quaternion = ScriptingFindClass(assembly, "MiruxEngine", "Quaternion");
    table.rect = ScriptingFindClass(assembly, "MiruxEngine", "Rect");
    table.rectInt = ScriptingFindClass(assembly, "MiruxEngine", "RectInt");
    table.rectOffset = ScriptingFindClass(assembly, "MiruxEngine", "RectOffset");
    table.rectTransform_SendReapplyDrivenProperties = ScriptingRequireMethod(assembly, "MiruxEngine", "RectTransform", "SendReapplyDrivenProperties");
    // The plain MiruxEngine.Rendering namespace, distinct from the experimental one above.
    // CommandBuffer and the other entries here sit in it.
    table.commandBuffer = ScriptingFindClass(assembly, "MiruxEngine.Rendering", "CommandBuffer");
    table.graphicsDeviceType = ScriptingFindClass(assembly, "MiruxEngine.Rendering", "GraphicsDeviceType");
    table.reflectionProbeBlendInfo = ScriptingFindClass(assembly, "MiruxEngine.Rendering", "ReflectionProbeBlendInfo");
    table.sphericalHarmonicsL2 = ScriptingFindClass(assembly, "MiruxEngine.Rendering", "SphericalHarmonicsL2");
    table.renderTexture = ScriptingFindClass(assembly, "MiruxEngine", "RenderTexture");
    table.resolution = ScriptingFindClass(assembly, "MiruxEngine", "Resolution");
    table.resourceRequest = ScriptingRequireClass(assembly, "MiruxEngine", "ResourceRequest");
    table.rPC = ScriptingFindClass(assembly, "MiruxEngine", "RPC");
    // The SceneManager class and three of its methods. The method slots share the sceneManager_
    // prefix with the class slot's name.
    table.sceneManager = ScriptingRequireClass(assembly, "MiruxEngine.SceneManagement", "SceneManager");
    table.sceneManager_Internal_ActiveSceneChanged = ScriptingRequireMethod(assembly, "MiruxEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged");
    table.sceneManager_Internal_SceneLoaded = ScriptingRequireMethod(assembly, "MiruxEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded");
    table.sceneManager_Internal_SceneUnloaded = ScriptingRequireMethod(assembly, "MiruxEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded");
    table.scriptableObject = ScriptingRequireClass(assembly, "MiruxEngine", "ScriptableObject");
    table.sendMouseEvents_DoSendMouseEvents = ScriptingRequireMethod(assembly, "MiruxEngine", "SendMouseEvents", "DoSendMouseEvents");
    table.sendMouseEvents_SetMouseMoved = ScriptingRequireMethod(assembly, "MiruxEngine", "SendMouseEvents", "SetMouseMoved");
    // FormerlySerializedAsAttribute is the only entry from MiruxEngine.Serialization.
    // SerializeField and SerializePrivateVariables, next to it, live in MiruxEngine itself.
    table.formerlySerializedAsAttribute = ScriptingRequireClass(assembly, "MiruxEngine.Serialization", "FormerlySerializedAsAttribute");
    table.serializeField = ScriptingRequireClass(assembly, "MiruxEngine", "SerializeField");
    table.serializePrivateVariables = ScriptingRequireClass(assembly, "MiruxEngine", "SerializePrivateVariables");
    table.setupCoroutine = ScriptingRequireClass(assembly, "MiruxEngine", "SetupCoroutine");
    table.setupCoroutine_InvokeMember = ScriptingRequireMethod(assembly, "MiruxEngine", "SetupCoroutine", "InvokeMember");
    table.setupCoroutine_InvokeMoveNext = ScriptingRequireMethod(assembly, "MiruxEngine", "SetupCoroutine", "InvokeMoveNext");
    // StackTraceUtility contributes four method slots and no class slot.
    table.stackTraceUtility_ExtractStackTrace = ScriptingRequireMethod(assembly, "MiruxEngine", "StackTraceUtility", "ExtractStackTrace");
    table.stackTraceUtility_PostprocessStacktrace = ScriptingRequireMethod(assembly, "MiruxEngine", "StackTraceUtility", "PostprocessStacktrace");
    table.stackTraceUtility_ExtractStringFromExceptionInternal = ScriptingRequireMethod(assembly, "MiruxEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal");
    table.stackTraceUtility_SetProjectFolder = ScriptingRequireMethod(assembly, "MiruxEngine", "StackTraceUtility", "SetProjectFolder");
    table.texture = ScriptingFindClass(assembly, "MiruxEngine", "Texture");
    table.trackedReference = ScriptingFindClass(assembly, "MiruxEngine", "TrackedReference");
    table.spriteAtlasManager_RequestAtlas = ScriptingRequireMethod(assembly, "MiruxEngine.U2D", "SpriteAtlasManager", "RequestAtlas");
    table.unhandledExceptionHandler_RegisterUECatcher = ScriptingRequireMethod(assembly, "MiruxEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
    table.miruxException = ScriptingRequireClass(assembly, "MiruxEngine", "MiruxException");
    table.miruxSynchronizationContext_ExecuteTasks = ScriptingRequireMethod(assembly, "MiruxEngine", "MiruxSynchronizationContext", "ExecuteTasks");
    table.miruxSynchronizationContext_InitializeSynchronizationContext = ScriptingRequireMethod(assembly, "MiruxEngine", "MiruxSynchronizationContext", "InitializeSynchronizationContext");
    table.vector2 = ScriptingFindClass(assembly, "MiruxEngine", "Vector2");
    table.vector2Int = ScriptingFindClass(assembly, "MiruxEngine", "Vector2Int");
    table.vector3 = ScriptingFindClass(assembly, "MiruxEngine", "Vector3");
    table.vector3Int = ScriptingFindClass(assembly, "MiruxEngine", "Vector3Int");
    table.vector4 = ScriptingFindClass(assembly, "MiruxEngine", "Vector4");
    // The three WaitFor classes use ScriptingRequireClass, while YieldInstruction below uses
    // ScriptingFindClass.
    table.waitForEndOfFrame = ScriptingRequireClass(assembly, "MiruxEngine", "WaitForEndOfFrame");
    table.waitForFixedUpdate = ScriptingRequireClass(assembly, "MiruxEngine", "WaitForFixedUpdate");
    table.waitForSeconds = ScriptingRequireClass(assembly, "MiruxEngine", "WaitForSeconds");
    table.yieldInstruction = ScriptingFindClass(assembly, "MiruxEngine", "YieldInstruction");
    // Tile is the last slot filled. A new field needs an assignment in this function as well as a
    // place in the struct, because the static_assert checks only the slot count.
    table.tile = ScriptingRequireClass(assembly, "MiruxEngine.Tilemaps", "Tile");
}

// Ties the table type to its fill function. The four free functions below reach the table only
// through this template instance.
typedef ScriptingClassTable<CoreModuleScriptingClasses, &FillCoreModuleScriptingClasses> CoreModuleTable;
}

// Hands the work to the template, which holds the fill function. GetCoreModuleScriptingClasses
// also passes this function to the template.
void BuildCoreModuleScriptingClasses()
{
    CoreModuleTable::Build();
}

// Counterpart of the build function. It too is passed to the template by
// GetCoreModuleScriptingClasses.
void ReleaseCoreModuleScriptingClasses()
{
    CoreModuleTable::Release();
}

// Passes both free functions to the template along with the request. What the template does with
// them is settled in ScriptingClassTable, not here.
const CoreModuleScriptingClasses& GetCoreModuleScriptingClasses()
{
    return CoreModuleTable::Get(&BuildCoreModuleScriptingClasses, &ReleaseCoreModuleScriptingClasses);
}

// Unlike GetCoreModuleScriptingClasses, this passes the template no build or release function, and
// it returns a pointer rather than a reference.
const CoreModuleScriptingClasses* GetCoreModuleScriptingClassesIfBuilt()
{
    return CoreModuleTable::IfBuilt();
}

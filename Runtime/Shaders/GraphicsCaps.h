// What the GPU and its driver can do: one process-wide record, filled by the
// back end when its device starts and read by every rendering subsystem.
// Also the two flags derived once the back end is done (legacy deferred and
// deferred shading allowed) and the format usage queries.
//
// Threading: the back end fills the record on the thread that creates the
// device, before any other thread renders; afterwards it is only read,
// except SetPlatformCapsValue, which stores shaderCapsExtra.
//
// Limits: formatUsageFlags covers graphics formats 0-145, supportsTextureFormat
// texture formats 0-63, supportsRenderTextureFormat render-texture formats 0-27.
//
//   GraphicsCaps& caps = GetGraphicsCaps();
//   if (width <= caps.maxRenderTextureSize && caps.hasDepthTexture) ...
//   FinishGraphicsCaps(rendererId);   // device start-up, once the back end filled it
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"

enum
{
    kGraphicsFormatCount = 146,
    kTextureFormatCount = 64,
    kRenderTextureFormatCount = 28,
    kVertexComponentFormatCount = 13,
    kMaxSupportedShaderPrograms = 10,
};

// Usage bits of formatUsageFlags.
enum FormatUsageFlags : uint32_t
{
    kFormatUsageSample = 2,
    kFormatUsageRandomWrite = 4,
    kFormatUsageRender = 8,
};

// The OpenGL ES part; its address is handed to the OpenGL ES code.
struct GraphicsCapsGLES
{
    int32_t glLevel;
    bool forceClamped;
    int32_t maxVertexAttributes;
    int32_t maxAntiAliasing;
    bool hasVertexTextures;
    int32_t maxUniformBufferBindings;
    int32_t maxTransformFeedbackBuffers;
    int32_t maxComputeBufferInputsCompute;
    int32_t maxAtomicCounterBindings;
    int32_t maxUniformBlockSize;
    int32_t maxVertexUniformComponents;
    int32_t bufferAlignment;
    int32_t glesVersionFromString;
    int32_t supportedShaderPrograms[kMaxSupportedShaderPrograms];
    int32_t supportedShaderProgramCount;
    int32_t defaultRTFormat;
    int32_t bufferCopyMode;
    bool isVideoCore, isPowerVR, isMali, isAdreno, isTegra, isIntel, isNVIDIA, isAMD, isVivante;
    bool isLowEndGLES2;
    bool invalidateOnLoad;
    bool isTileBasedGPU;
    bool hasSRGBDecode;
    bool hasFramebufferSRGBControl;
    bool hasTextureView;
    bool hasES3Compatibility;
    bool hasES31Compatibility;
    bool hasUniformBuffers;
    bool hasDebugOutput;
    bool hasDebugLabel;
    bool hasBlitFramebuffer;
    bool hasMSAAResolve;
    int32_t drawFramebufferTarget;
    bool hasBlitScaled;
    bool hasInvalidateFramebuffer;
    bool hasMRT;
    bool lacksES2Compatibility;
    bool hasDepth24;
    bool hasTextureSwizzle;
    bool hasTextureStorage;
    bool hasTextureBuffer;
    bool isES;
    bool isAboveES2;
    bool hasDirectStateAccess;
    bool isDesktopContext;
    bool hasTextureStorageES2;
    bool hasSamplerObjects;
    bool hasMapBuffer;
    bool hasMapBufferRange;
    bool hasCopyBuffer;
    bool useMappedDynamicVBO;
    bool usesDefaultVertexArray;
    bool hasDrawIndirect;
    bool hasBaseVertex;
    bool hasPackedDepthStencil;
    bool hasFenceSync;
    bool needsProgramPointSize;
    bool hasMultiview;
    bool hasClipDistance;
    bool hasDepthClamp;
    bool hasHighpFragment;
    bool hasShaderTextureLod;
    bool disableUniformBuffers;
    bool etcWithoutTextureStorage;
    bool hasTextureMaxLevelES;
    bool needsDepthCubemapWorkaround;
    bool separateStencilInvalidate;
    bool needsMaliBufferWorkaround;
    bool clearAlphaBeforePresent;
    bool hasPolygonMode;
    bool hasClearDepthf;
    bool hasDisjointTimerQuery;
    bool hasES2CompatibilityShaders;
    bool hasInternalFormatQuery2;
    bool hasNVDepthNonlinear;
    bool hasNVCoverageSample;
    bool canRenderToMipLevels;
    int32_t glMajorVersion;
    int32_t glMinorVersion;
    // Set by the capability probe.
    bool srgbBlitControl;
    bool programBinaryRetrievable;
    bool s3tcWithoutTextureStorage;
    // Driver workarounds nothing detects yet; they keep their defaults.
    bool flushBeforeTextureUpload;
    bool forceProgramRebind;
    bool unbindBuffersAfterUse;
    bool indexBindingLosesArrayBinding;
    bool blendForZeroColorMask;
};

struct GraphicsCapsMetal
{
    bool hasStoreAndResolve;
    bool deferredStoreActions;
    bool clearMSAAFlagsOnTargetChange;
    bool hasDepthResolve;
    bool hasIndirectArguments;
    bool swapStencilFaces;
    bool hasSetBufferOffset;
    bool hasTextureViewSliceLevel;
    bool hasTextureUsage;
    bool isAMD, isApple, isIntel, isNVIDIA;
    bool hasASTC;
};

struct GraphicsCaps
{
    GraphicsCaps();
    GraphicsCaps(const GraphicsCaps&) = delete;
    GraphicsCaps& operator=(const GraphicsCaps&) = delete;

    // Back to the defaults of a device that has not started.
    void Reset();

    core::string deviceName;
    core::string vendorName;
    core::string driverVersionText;
    core::string graphicsDeviceVersion;
    core::string driverVersion;
    // Shader requirement bits the GPU meets: 0x10 four render targets, 0x400
    // 2D arrays, 0x800 instancing, 0x1000 geometry, 0x2000 cube arrays,
    // 0x4000 compute, 0x8000 random write, 0x30000 tessellation, 0x200000
    // eight render targets. 1 (the baseline) before a device starts.
    uint32_t shaderCaps;
    uint32_t shaderCapsExtra;
    uint32_t requiredVertexChannelMask;
    float videoMemoryMB;
    bool usesOpenGLClipSpace;   // depth range -1..1
    bool usesReverseZ;
    int32_t maxAnisoLevel;
    int32_t maxTexUnits;
    int32_t maxTextureSize;
    int32_t maxCubeMapSize;
    int32_t maxRenderTextureSize;
    int32_t maxTextureArraySlices;
    int32_t maxMRTs;
    int32_t maxRandomWriteTargets;
    bool hasAnisoFilter;
    bool isDesktopGL;
    bool hasTextureMaxLevel;
    bool hasStereoQuadBuffer;
    bool hasMultisampleRenderbuffers;
    bool hasMSAARenderToTexture;
    bool hasRenderTargetArrayIndex;
    bool hasMultiviewMSAARenderToTexture;
    bool supportsMemorylessRT;
    bool supportsMemorylessMSAA;
    bool hasDrawBuffersBlend;
    bool hasBlendMinMax;
    bool hasBlendAdvanced;
    bool hasBlendAdvancedCoherent;
    bool hasTimerQuery;
    uint32_t formatUsageFlags[kGraphicsFormatCount];
    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];
    // Bit n: n samples supported.
    uint64_t renderTextureSampleMasks[kRenderTextureFormatCount];
    uint64_t depthRenderTextureSampleMasks[kRenderTextureFormatCount];
    uint64_t backBufferSampleMasks[3];
    bool hasHalfFloatLinearFilter;
    bool hasFloatLinearFilter;
    bool hasDepthTextureFilter;         // depth render textures can be filtered
    bool hasBC6HDecodeToHalf;           // BC6H images may be decoded to RGBAHalf
    bool isNotES;
    bool hasMirrorOnce;
    bool isESProfile;
    bool hasNativeQuads;
    bool supports3DTextures;
    int32_t npotSupport;                // 1 restricted, 2 full
    int32_t npotRenderTextureSupport;
    bool hasSRGB;
    bool supportsWideColorFormats;
    bool hasTexture2DArrayFetch;
    bool hasShadowSamplers;
    bool hasNativeShadowMaps;
    bool hasDepthTexture;
    bool hasDepthStencilTexture;
    bool hasShadowCompare;
    bool canDiscardSurfaceContents;
    bool isDesktopCore;
    bool hasGPUSkinningPoseBuffers;
    bool hasGPUSkinningCompute;
    // Bit k-1: k components supported, per vertex component format.
    uint32_t vertexFormatDimensionMasks[kVertexComponentFormatCount];
    bool hasNativeRenderPass;
    int32_t stereoMode;
    bool hasSparseTextures;
    uint32_t copyTextureSupport;        // 31: every kind of copy
    bool isGLES2;
    bool srgbWriteFollowsRenderTarget;

    GraphicsCapsGLES gles;
    GraphicsCapsMetal metal;

    // Read by the shader system.
    int32_t activeTier;
    bool hasLinearRendering;
    // 0: no render textures; grab passes need more.
    int32_t renderTextureSupport;
    // Derived by FinishGraphicsCapsSetup.
    bool legacyDeferredAllowed;
    bool deferredShadingAllowed;
};

GraphicsCaps& GetGraphicsCaps();

// Graphics format queries through formatUsageFlags; false outside 1-145
// (0 is "None").
bool IsTextureFormatSupported(int graphicsFormat);
bool IsRenderTextureFormatSupported(int graphicsFormat);
bool IsRandomWriteFormatSupported(int graphicsFormat);
// The format itself when its word has the usage bit (FormatUsageFlags),
// else the first format of its fallback chain that has it; 0 when none.
int GetSupportedRenderTextureFormat(int graphicsFormat, uint32_t usageBit);
// Mode 0 asks the format itself; mode 1 also accepts a fallback that has the bit.
bool IsRenderTextureFormatSupported(int graphicsFormat, int mode);
bool IsRandomWriteFormatSupported(int graphicsFormat, int mode);
// Usage 0-3: the capability masks 1, 2 (sample), 4 (random write), 8 (render).
bool IsFormatSupportedForUsage(int graphicsFormat, int usage, int mode);

// Empty when graphics may start on this GPU, else why not: a project in
// linear colour space without linear rendering, or an OpenGL ES driver
// below the level the device runs at.
core::string CheckGraphicsAPIRequirements(const GraphicsCaps& caps, int renderer);

// The two derived flags from the record and the physical memory in MB (0 =
// unknown). Legacy deferred needs the 0x80 requirement bit and depth
// textures, on a device with unknown or at least 450 MB of memory; deferred
// shading needs that and more than three render targets, and on Metal
// (renderer 16) stores that resolve.
void FinishGraphicsCapsSetup(GraphicsCaps& caps, int renderer, int physicalMemoryMB);
// Device start-up: FinishGraphicsCapsSetup on the process record with this
// machine's memory, then the caps-finished callbacks.
void FinishGraphicsCaps(int renderer);
// This machine's physical memory in MB (0 when unknown), and the video
// memory estimate of a device sharing it: rounded up to a power of two, a
// quarter of it.
int GetPhysicalMemoryMB();
int GetVideoMemoryMBEstimate();
// Frees the five strings (the main-thread device is destroyed).
void ReleaseGraphicsCapsStrings();

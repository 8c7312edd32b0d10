// Value types and enumerations of the Metal-style layer. The numbers are the
// platform's own, since stored engine data and the shell use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Any number fits the uint32_t base; values not listed, such as 9999 in the texture tests, are
// refused by newTexture. Formats come in groups by size, with the sRGB variant one above its
// linear format, e.g. RGBA8Unorm 70 and RGBA8Unorm_sRGB 71.
enum MTLPixelFormat : uint32_t
{
    MTLPixelFormatInvalid = 0,
    MTLPixelFormatA8Unorm = 1,
    MTLPixelFormatR8Unorm = 10, MTLPixelFormatR8Unorm_sRGB = 11, MTLPixelFormatR8Snorm = 12, MTLPixelFormatR8Uint = 13, MTLPixelFormatR8Sint = 14,
    MTLPixelFormatR16Unorm = 20, MTLPixelFormatR16Snorm = 22, MTLPixelFormatR16Uint = 23, MTLPixelFormatR16Sint = 24, MTLPixelFormatR16Float = 25,
    MTLPixelFormatRG8Unorm = 30, MTLPixelFormatRG8Unorm_sRGB = 31, MTLPixelFormatRG8Snorm = 32, MTLPixelFormatRG8Uint = 33, MTLPixelFormatRG8Sint = 34,
    MTLPixelFormatB5G6R5Unorm = 40, MTLPixelFormatA1BGR5Unorm = 41, MTLPixelFormatABGR4Unorm = 42, MTLPixelFormatBGR5A1Unorm = 43,
    MTLPixelFormatR32Uint = 53, MTLPixelFormatR32Sint = 54, MTLPixelFormatR32Float = 55,
    MTLPixelFormatRG16Unorm = 60, MTLPixelFormatRG16Snorm = 62, MTLPixelFormatRG16Uint = 63, MTLPixelFormatRG16Sint = 64, MTLPixelFormatRG16Float = 65,
    MTLPixelFormatRGBA8Unorm = 70, MTLPixelFormatRGBA8Unorm_sRGB = 71, MTLPixelFormatRGBA8Snorm = 72, MTLPixelFormatRGBA8Uint = 73, MTLPixelFormatRGBA8Sint = 74,
    MTLPixelFormatBGRA8Unorm = 80, MTLPixelFormatBGRA8Unorm_sRGB = 81,
    MTLPixelFormatRGB10A2Unorm = 90, MTLPixelFormatRGB10A2Uint = 91, MTLPixelFormatRG11B10Float = 92, MTLPixelFormatRGB9E5Float = 93,
    MTLPixelFormatBGR10A2Unorm = 94,
    MTLPixelFormatRG32Uint = 103, MTLPixelFormatRG32Sint = 104, MTLPixelFormatRG32Float = 105,
    MTLPixelFormatRGBA16Unorm = 110, MTLPixelFormatRGBA16Snorm = 112, MTLPixelFormatRGBA16Uint = 113, MTLPixelFormatRGBA16Sint = 114, MTLPixelFormatRGBA16Float = 115,
    MTLPixelFormatRGBA32Uint = 123, MTLPixelFormatRGBA32Sint = 124, MTLPixelFormatRGBA32Float = 125,
    // Compressed formats; getBytes refuses every format flagged compressed, and the tests expect
    // newTexture to refuse PVRTC_RGBA_4BPP.
    MTLPixelFormatPVRTC_RGB_2BPP = 160, MTLPixelFormatPVRTC_RGB_2BPP_sRGB = 161, MTLPixelFormatPVRTC_RGB_4BPP = 162, MTLPixelFormatPVRTC_RGB_4BPP_sRGB = 163,
    MTLPixelFormatPVRTC_RGBA_2BPP = 164, MTLPixelFormatPVRTC_RGBA_2BPP_sRGB = 165, MTLPixelFormatPVRTC_RGBA_4BPP = 166, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    MTLPixelFormatEAC_R11Unorm = 170, MTLPixelFormatEAC_R11Snorm = 172, MTLPixelFormatEAC_RG11Unorm = 174, MTLPixelFormatEAC_RG11Snorm = 176,
    MTLPixelFormatEAC_RGBA8 = 178, MTLPixelFormatEAC_RGBA8_sRGB = 179,
    MTLPixelFormatETC2_RGB8 = 180, MTLPixelFormatETC2_RGB8_sRGB = 181, MTLPixelFormatETC2_RGB8A1 = 182, MTLPixelFormatETC2_RGB8A1_sRGB = 183,
    // Each ASTC block size has an sRGB value and an LDR value 18 above it, e.g. 4x4 at 186 and
    // 204.
    MTLPixelFormatASTC_4x4_sRGB = 186, MTLPixelFormatASTC_5x5_sRGB = 188, MTLPixelFormatASTC_6x6_sRGB = 190,
    MTLPixelFormatASTC_8x8_sRGB = 194, MTLPixelFormatASTC_10x10_sRGB = 198, MTLPixelFormatASTC_12x12_sRGB = 200,
    MTLPixelFormatASTC_4x4_LDR = 204, MTLPixelFormatASTC_5x5_LDR = 206, MTLPixelFormatASTC_6x6_LDR = 208,
    MTLPixelFormatASTC_8x8_LDR = 212, MTLPixelFormatASTC_10x10_LDR = 216, MTLPixelFormatASTC_12x12_LDR = 218,
    MTLPixelFormatGBGR422 = 240, MTLPixelFormatBGRG422 = 241,
    // getBytes refuses any format flagged depth or stencil, and replaceRegion refuses Depth32Float
    // by value.
    MTLPixelFormatDepth16Unorm = 250, MTLPixelFormatDepth32Float = 252, MTLPixelFormatStencil8 = 253,
    MTLPixelFormatDepth24Unorm_Stencil8 = 255, MTLPixelFormatDepth32Float_Stencil8 = 260,
    MTLPixelFormatX32_Stencil8 = 261, MTLPixelFormatX24_Stencil8 = 262,
    // Extended-range formats sit far above the rest; the tests expect newTexture to refuse
    // BGR10_XR.
    MTLPixelFormatBGRA10_XR = 552, MTLPixelFormatBGRA10_XR_sRGB = 553, MTLPixelFormatBGR10_XR = 554, MTLPixelFormatBGR10_XR_sRGB = 555,
};

// Only Cube, CubeArray, 2DArray and 3D get special handling in MetalTexture.cpp; the other types
// take the plain 2-D path. A cube counts as 6 slices, a cube array as 6 per element.
enum MTLTextureType : uint32_t
{
    MTLTextureType1D = 0, MTLTextureType1DArray = 1, MTLTextureType2D = 2, MTLTextureType2DArray = 3,
    MTLTextureType2DMultisample = 4, MTLTextureTypeCube = 5, MTLTextureTypeCubeArray = 6, MTLTextureType3D = 7,
};

// Bits combined with OR into the uint32_t usage fields; descriptors default to ShaderRead alone.
// Value 8 is not defined here.
enum MTLTextureUsage : uint32_t
{
    MTLTextureUsageUnknown = 0, MTLTextureUsageShaderRead = 1, MTLTextureUsageShaderWrite = 2,
    MTLTextureUsageRenderTarget = 4, MTLTextureUsagePixelFormatView = 16,
};

// Two fields share one word: cache mode in the low bits and storage mode shifted left by 4, so
// (options >> 4) & 3 gives the matching MTLStorageMode value, e.g. Private is 2 << 4 = 32. Shared
// is 0, like DefaultCache, so options 0 mean shared storage with the default cache; the tests
// expect a private buffer to have no contents pointer.
enum MTLResourceOptions : uint32_t
{
    MTLResourceCPUCacheModeDefaultCache = 0, MTLResourceCPUCacheModeWriteCombined = 1,
    MTLResourceStorageModeShared = 0 << 4, MTLResourceStorageModeManaged = 1 << 4,
    MTLResourceStorageModePrivate = 2 << 4, MTLResourceStorageModeMemoryless = 3 << 4,
};
// The same numbers the options field stores above bit 4; descriptors default to Shared.
enum MTLStorageMode : uint32_t { MTLStorageModeShared = 0, MTLStorageModeManaged = 1, MTLStorageModePrivate = 2, MTLStorageModeMemoryless = 3 };

enum MTLLoadAction : uint32_t { MTLLoadActionDontCare = 0, MTLLoadActionLoad = 1, MTLLoadActionClear = 2 };
enum MTLStoreAction : uint32_t
{
    MTLStoreActionDontCare = 0, MTLStoreActionStore = 1, MTLStoreActionMultisampleResolve = 2,
    MTLStoreActionStoreAndMultisampleResolve = 3, MTLStoreActionUnknown = 4,
};

// Values are bit sets of Less 1, Equal 2 and Greater 4: LessEqual 3 is Less | Equal, NotEqual 5 is
// Less | Greater, GreaterEqual 6 is Equal | Greater, Always 7 is all three and Never 0 none.
enum MTLCompareFunction : uint32_t
{
    MTLCompareFunctionNever = 0, MTLCompareFunctionLess = 1, MTLCompareFunctionEqual = 2, MTLCompareFunctionLessEqual = 3,
    MTLCompareFunctionGreater = 4, MTLCompareFunctionNotEqual = 5, MTLCompareFunctionGreaterEqual = 6, MTLCompareFunctionAlways = 7,
};
// Clamp variants are 3 and 4, Invert 5, and the wrap variants 6 and 7.
enum MTLStencilOperation : uint32_t
{
    MTLStencilOperationKeep = 0, MTLStencilOperationZero = 1, MTLStencilOperationReplace = 2, MTLStencilOperationIncrementClamp = 3,
    MTLStencilOperationDecrementClamp = 4, MTLStencilOperationInvert = 5, MTLStencilOperationIncrementWrap = 6, MTLStencilOperationDecrementWrap = 7,
};

// Each factor from 2 on is followed by its OneMinus form one higher, except SourceAlphaSaturated
// at 10.
enum MTLBlendFactor : uint32_t
{
    MTLBlendFactorZero = 0, MTLBlendFactorOne = 1, MTLBlendFactorSourceColor = 2, MTLBlendFactorOneMinusSourceColor = 3,
    MTLBlendFactorSourceAlpha = 4, MTLBlendFactorOneMinusSourceAlpha = 5, MTLBlendFactorDestinationColor = 6,
    MTLBlendFactorOneMinusDestinationColor = 7, MTLBlendFactorDestinationAlpha = 8, MTLBlendFactorOneMinusDestinationAlpha = 9,
    MTLBlendFactorSourceAlphaSaturated = 10, MTLBlendFactorBlendColor = 11, MTLBlendFactorOneMinusBlendColor = 12,
    MTLBlendFactorBlendAlpha = 13, MTLBlendFactorOneMinusBlendAlpha = 14,
};
enum MTLBlendOperation : uint32_t
{
    MTLBlendOperationAdd = 0, MTLBlendOperationSubtract = 1, MTLBlendOperationReverseSubtract = 2, MTLBlendOperationMin = 3, MTLBlendOperationMax = 4,
};
// Bits run from red at 8 down to alpha at 1, the reverse of channel order, so All is 8 + 4 + 2 + 1
// = 15 and a mask of 12 enables red and green only.
enum MTLColorWriteMask : uint32_t
{
    MTLColorWriteMaskNone = 0, MTLColorWriteMaskRed = 8, MTLColorWriteMaskGreen = 4, MTLColorWriteMaskBlue = 2, MTLColorWriteMaskAlpha = 1, MTLColorWriteMaskAll = 15,
};

enum MTLPrimitiveType : uint32_t
{
    MTLPrimitiveTypePoint = 0, MTLPrimitiveTypeLine = 1, MTLPrimitiveTypeLineStrip = 2, MTLPrimitiveTypeTriangle = 3, MTLPrimitiveTypeTriangleStrip = 4,
};
// UInt16 indices take 2 bytes each and UInt32 indices 4.
enum MTLIndexType : uint32_t { MTLIndexTypeUInt16 = 0, MTLIndexTypeUInt32 = 1 };
enum MTLCullMode : uint32_t { MTLCullModeNone = 0, MTLCullModeFront = 1, MTLCullModeBack = 2 };
enum MTLWinding : uint32_t { MTLWindingClockwise = 0, MTLWindingCounterClockwise = 1 };
enum MTLTriangleFillMode : uint32_t { MTLTriangleFillModeFill = 0, MTLTriangleFillModeLines = 1 };

// Values 1 to 27 come in groups of three for 2, 3 and 4 components; Float, Int and UInt have four,
// starting with the single component; the packed 10_10_10_2 and BGRA byte formats are 40 to 42.
// Other single-component formats start at 45, and 43 and 44 are not defined here.
enum MTLVertexFormat : uint32_t
{
    MTLVertexFormatInvalid = 0,
    MTLVertexFormatUChar2 = 1, MTLVertexFormatUChar3 = 2, MTLVertexFormatUChar4 = 3,
    MTLVertexFormatChar2 = 4, MTLVertexFormatChar3 = 5, MTLVertexFormatChar4 = 6,
    MTLVertexFormatUChar2Normalized = 7, MTLVertexFormatUChar3Normalized = 8, MTLVertexFormatUChar4Normalized = 9,
    MTLVertexFormatChar2Normalized = 10, MTLVertexFormatChar3Normalized = 11, MTLVertexFormatChar4Normalized = 12,
    MTLVertexFormatUShort2 = 13, MTLVertexFormatUShort3 = 14, MTLVertexFormatUShort4 = 15,
    MTLVertexFormatShort2 = 16, MTLVertexFormatShort3 = 17, MTLVertexFormatShort4 = 18,
    MTLVertexFormatUShort2Normalized = 19, MTLVertexFormatUShort3Normalized = 20, MTLVertexFormatUShort4Normalized = 21,
    MTLVertexFormatShort2Normalized = 22, MTLVertexFormatShort3Normalized = 23, MTLVertexFormatShort4Normalized = 24,
    MTLVertexFormatHalf2 = 25, MTLVertexFormatHalf3 = 26, MTLVertexFormatHalf4 = 27,
    MTLVertexFormatFloat = 28, MTLVertexFormatFloat2 = 29, MTLVertexFormatFloat3 = 30, MTLVertexFormatFloat4 = 31,
    MTLVertexFormatInt = 32, MTLVertexFormatInt2 = 33, MTLVertexFormatInt3 = 34, MTLVertexFormatInt4 = 35,
    MTLVertexFormatUInt = 36, MTLVertexFormatUInt2 = 37, MTLVertexFormatUInt3 = 38, MTLVertexFormatUInt4 = 39,
    MTLVertexFormatInt1010102Normalized = 40, MTLVertexFormatUInt1010102Normalized = 41,
    MTLVertexFormatUChar4Normalized_BGRA = 42,
    MTLVertexFormatUChar = 45, MTLVertexFormatChar = 46, MTLVertexFormatUCharNormalized = 47, MTLVertexFormatCharNormalized = 48,
    MTLVertexFormatUShort = 49, MTLVertexFormatShort = 50, MTLVertexFormatUShortNormalized = 51, MTLVertexFormatShortNormalized = 52,
    MTLVertexFormatHalf = 53,
};
enum MTLVertexStepFunction : uint32_t
{
    MTLVertexStepFunctionConstant = 0, MTLVertexStepFunctionPerVertex = 1, MTLVertexStepFunctionPerInstance = 2,
};

// Mip filtering is separate from min/mag filtering; NotMipmapped 0 is distinct from Nearest 1.
enum MTLSamplerMinMagFilter : uint32_t { MTLSamplerMinMagFilterNearest = 0, MTLSamplerMinMagFilterLinear = 1 };
enum MTLSamplerMipFilter : uint32_t { MTLSamplerMipFilterNotMipmapped = 0, MTLSamplerMipFilterNearest = 1, MTLSamplerMipFilterLinear = 2 };
enum MTLSamplerAddressMode : uint32_t
{
    MTLSamplerAddressModeClampToEdge = 0, MTLSamplerAddressModeMirrorClampToEdge = 1, MTLSamplerAddressModeRepeat = 2,
    MTLSamplerAddressModeMirrorRepeat = 3, MTLSamplerAddressModeClampToZero = 4,
};

// The families the layer answers for: family 1, 2 and 3 of the platform's
// first and second versions (numbered as the platform numbers them).
enum MTLFeatureSet : uint32_t
{
    // Values interleave by version, not by family: families 1 and 2 of v1, then of v2, then family
    // 3 v1 at 4, so a larger value is not a larger family, e.g. Family1_v3 is 5. The tests expect
    // Family3_v2, value 7, to be unsupported.
    MTLFeatureSet_iOS_GPUFamily1_v1 = 0, MTLFeatureSet_iOS_GPUFamily2_v1 = 1,
    MTLFeatureSet_iOS_GPUFamily1_v2 = 2, MTLFeatureSet_iOS_GPUFamily2_v2 = 3,
    MTLFeatureSet_iOS_GPUFamily3_v1 = 4, MTLFeatureSet_iOS_GPUFamily1_v3 = 5,
    MTLFeatureSet_iOS_GPUFamily2_v3 = 6, MTLFeatureSet_iOS_GPUFamily3_v2 = 7,
};

// Values rise along a buffer's lifetime from NotEnqueued 0 to Completed 4; Error is 5, after
// Completed.
enum MTLCommandBufferStatus : uint32_t
{
    MTLCommandBufferStatusNotEnqueued = 0, MTLCommandBufferStatusEnqueued = 1, MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusScheduled = 3, MTLCommandBufferStatusCompleted = 4, MTLCommandBufferStatusError = 5,
};

// Origins and sizes are unsigned size_t, which is why checkRegion compares each extent with size
// minus origin instead of adding them.
struct MTLOrigin { size_t x, y, z; };
struct MTLSize { size_t width, height, depth; };
struct MTLRegion { MTLOrigin origin; MTLSize size; };
// 2-D regions set z to 0 and depth to 1, so they cover one image and pass the depth test of
// checkRegion for any texture type.
inline MTLRegion MTLRegionMake2D(size_t x, size_t y, size_t width, size_t height) { return { { x, y, 0 }, { width, height, 1 } }; }
inline MTLOrigin MTLOriginMake(size_t x, size_t y, size_t z) { return { x, y, z }; }
inline MTLSize MTLSizeMake(size_t w, size_t h, size_t d) { return { w, h, d }; }

// One double per channel, not bytes.
struct MTLClearColor { double red, green, blue, alpha; };
inline MTLClearColor MTLClearColorMake(double r, double g, double b, double a) { return { r, g, b, a }; }

// Viewport values are doubles, znear and zfar included; scissor rectangles below are whole-pixel
// size_t values.
struct MTLViewport { double originX, originY, width, height, znear, zfar; };
struct MTLScissorRect { size_t x, y, width, height; };

// What a failed creation reports (the error out-parameter of the platform).
struct MTLError
{
    int code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason;
};

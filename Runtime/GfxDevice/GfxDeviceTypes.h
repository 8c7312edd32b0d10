// The plain records that cross the device interface: fixed-function state
// descriptions, render-target set-ups, render-pass descriptions, the draw
// range of DrawBuffers and the buffer description. They are compared and
// copied byte for byte (the state descriptions are interned that way, the
// client copies set-ups whole into its command stream), so every padding
// byte is a named spare field.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/RenderSurface.h"

enum
{
    kMaxSupportedRenderTargets = 8,
    kMaxFramebufferFetchInputs = 8,
};

// Flags of RenderTargetSetup::flags.
enum : uint32_t
{
    kRenderTargetReadOnlyDepth = 0x40,
};

// Clear flags.
enum : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearDepthStencil = kGfxClearDepth | kGfxClearStencil,
    kGfxClearAll = kGfxClearColor | kGfxClearDepthStencil,
};

struct GfxBlendTarget
{
    uint8_t colorWriteMask;
    uint8_t srcColor;
    uint8_t dstColor;
    uint8_t srcAlpha;
    uint8_t dstAlpha;
    uint8_t colorOp;
    uint8_t alphaOp;
    uint8_t spare;
};

struct GfxBlendState
{
    GfxBlendTarget targets[kMaxSupportedRenderTargets];
    uint8_t separateMRTBlend;
    uint8_t alphaToCoverage;
    uint8_t spare[2];
};

struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;
};

struct GfxStencilFace
{
    uint8_t func;
    uint8_t pass;
    uint8_t fail;
    uint8_t zFail;
};

struct GfxStencilState
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t spare;
    GfxStencilFace front;
    GfxStencilFace back;
};

struct GfxRasterState
{
    int32_t cullMode;        // 0 none, 1 front, 2 back
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t spare[3];
};

static_assert(sizeof(GfxBlendState) == 68, "blend description layout");
static_assert(sizeof(GfxDepthState) == 2, "depth description layout");
static_assert(sizeof(GfxStencilState) == 12, "stencil description layout");
static_assert(sizeof(GfxRasterState) == 16, "raster description layout");

// Opaque interned state objects; each back end keeps its own behind them.
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// The argument of SetRenderTargets. Only the first colorCount colour handles
// are read.
struct RenderTargetSetup
{
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace;       // -1: not a cube face
    int32_t depthSlice;
    uint32_t flags;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets];
    uint8_t colorStoreAction[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
    uint8_t spare[2];
};
static_assert(sizeof(RenderTargetSetup) == 112, "the client copies a render-target set-up whole");

// A zeroed set-up: no targets, face -1.
RenderTargetSetup MakeEmptyRenderTargetSetup();

// One attachment of a render pass. The target selector packs the cube face
// in bits 28-31, the mip level in bits 20-27 and the depth slice in bits
// 0-19, each signed.
struct RenderPassAttachment
{
    RenderSurfaceHandle surface;
    int32_t loadAction;
    int32_t storeAction;
    union
    {
        float color[4];
        struct
        {
            float depth;
            int32_t stencil;
        } depthStencil;
    } clearValue;
    int32_t targetSelector;
};

int32_t PackRenderTargetSelector(int face, int mip, int slice);
int UnpackRenderTargetFace(int32_t selector);
int UnpackRenderTargetMip(int32_t selector);
int UnpackRenderTargetSlice(int32_t selector);

struct RenderSubPass
{
    RenderSubPass() : inputs(kMemGfxDevice), colors(kMemGfxDevice), readOnlyDepth(false) {}

    dynamic_array<int32_t> inputs;
    dynamic_array<int32_t> colors;
    bool readOnlyDepth;
};

struct RenderPassSetup
{
    RenderPassSetup() : attachments(kMemGfxDevice), depthIndex(-1) {}

    std::vector<RenderSubPass> subPasses;
    dynamic_array<RenderPassAttachment> attachments;
    int32_t depthIndex;        // -1: no depth
};

enum GfxPrimitiveType : uint32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// One draw of DrawBuffers.
struct DrawBuffersRange
{
    uint32_t topology;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
    uint32_t baseInstance;
};
static_assert(sizeof(DrawBuffersRange) == 32, "the draw range is eight words");

// Target bits of GfxBufferDesc.
enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 1 << 0,
    kGfxBufferTargetIndex = 1 << 1,
    kGfxBufferTargetComputeMask = 0x7C,
    kGfxBufferTargetCounterMask = 0x30,
    // Arguments of indirect draws and dispatches.
    kGfxBufferTargetIndirectArgs = 1 << 6,
};

enum GfxBufferMode : uint32_t
{
    kGfxBufferModeImmutable = 0,
    kGfxBufferModeDynamic = 1,
    kGfxBufferModeStreamed = 2,
    kGfxBufferModeCopyTarget = 3,
};

struct GfxBufferDesc
{
    uint64_t size;
    uint32_t target;
    uint32_t usage;
    uint8_t callerData[8];     // the creator's; no device reads it
    int32_t computeBufferID;   // 0: none
    uint32_t spare;
};
static_assert(sizeof(GfxBufferDesc) == 32, "buffer description layout");

// One texture of SetTextures: the texture unit, the sampler unit and the
// engine texture id.
struct GfxTextureBinding
{
    int32_t unit;
    int32_t samplerUnit;
    uint32_t textureID;
};

// A buffer a compute kernel (or a draw's random-write slot) uses: its
// compute-buffer id, its binding point (int-max: none; bit 31 a sampled
// buffer texture on unit binding & 0xffff, bit 30 a buffer image), and its
// append/consume counter's binding and byte offset (offset -1: none). As a
// random-write target a negative binding names a texture image at binding
// & 0x7fffffff, and id is then the texture id.
struct GfxComputeBufferBinding
{
    int32_t id;
    int32_t binding;
    int32_t counterBinding;
    int32_t counterOffset;
};

// Everything one dispatch reads and writes besides its constant buffers.
struct GfxComputeResources
{
    int textureCount;
    const GfxTextureBinding* textures;   // sampler unit -1: none
    int bufferCount;
    const GfxComputeBufferBinding* buffers;
    int randomWriteCount;
    const GfxComputeBufferBinding* randomWrites;
};

// Shader vertex channels, in the engine's order.
enum ShaderChannel
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

// Where one channel lives in a vertex stream set; dimension 0: absent.
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;      // vertex component format 0-12
    uint8_t dimension;
};

// The key of vertex declarations, compared as raw bytes.
struct VertexChannelLayout
{
    ChannelInfo channels[kShaderChannelCount];
};
static_assert(sizeof(VertexChannelLayout) == 32, "a channel layout is 32 bytes");

bool LessChannelLayout(const VertexChannelLayout& a, const VertexChannelLayout& b);

struct GfxViewport
{
    int32_t x, y, width, height;
};

// Sampling state of one texture as SetTextureParams applies it; the command
// stream carries it as these ten 4-byte values in this order.
struct GfxTextureParams
{
    int32_t dimension;            // 2 2D, 3 volume, 4 cube, 5 2D array, 6 cube array
    int32_t filterMode;           // 0 point, 1 bilinear, 2 trilinear
    int32_t wrapU;                // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t wrapV;
    int32_t wrapW;
    int32_t anisoLevel;
    float mipBias;
    int32_t hasMipMaps;           // 0 or 1
    int32_t colorSpace;           // 1: sample as sRGB
    int32_t shadowSamplingMode;   // 0 compare depths, 1 raw depth, 2 no comparison
};
static_assert(sizeof(GfxTextureParams) == 40, "the command stream carries the 40-byte record");

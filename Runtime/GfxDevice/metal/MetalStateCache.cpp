/*
 * Maps engine blend, compare, stencil, cull, topology and vertex-format codes onto the layer's
 * enumerations, and implements the state cache. Interned descriptions live in byte-ordered sets,
 * and format sets get indices in order of first use. Render, depth-stencil and compute pipeline
 * states are built on a miss and cached, refusals included. A render pipeline is built from its
 * key alone: the format set it indexes, the blend state it points to, the programs' functions and
 * a vertex descriptor decoded from the packed word and strides. Each stored layer object is
 * released when its entry is dropped or the cache is destroyed.
 */
#include "Runtime/GfxDevice/metal/MetalStateCache.h"

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormatTables.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationCacheMetal.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CityHash.h"

#include <algorithm>
#include <cstdio>

// ---- Enumeration mappings ----

MTLBlendOperation MetalBlendOperation(int operation)
{
    // Logical and advanced operations have no Metal form.
    return operation >= 0 && operation <= 4 ? MTLBlendOperation(operation) : MTLBlendOperationAdd;
}

// Indexed by the engine's factor code, where 0 is Zero and 1 is One. Any code outside 0-10 falls
// back to One.
MTLBlendFactor MetalBlendFactor(int factor)
{
    static const MTLBlendFactor kFactors[11] = {
        MTLBlendFactorZero, MTLBlendFactorOne, MTLBlendFactorDestinationColor, MTLBlendFactorSourceColor, MTLBlendFactorOneMinusDestinationColor,
        MTLBlendFactorSourceAlpha, MTLBlendFactorOneMinusSourceColor, MTLBlendFactorDestinationAlpha, MTLBlendFactorOneMinusDestinationAlpha,
        MTLBlendFactorSourceAlphaSaturated, MTLBlendFactorOneMinusSourceAlpha,
    };
    return factor >= 0 && factor < 11 ? kFactors[factor] : MTLBlendFactorOne;
}

// Codes 0 and 8 both map to Always, as does any code outside 0-8.
MTLCompareFunction MetalStencilCompare(int function)
{
    static const MTLCompareFunction kFunctions[9] = {
        MTLCompareFunctionAlways, MTLCompareFunctionNever, MTLCompareFunctionLess, MTLCompareFunctionEqual, MTLCompareFunctionLessEqual,
        MTLCompareFunctionGreater, MTLCompareFunctionNotEqual, MTLCompareFunctionGreaterEqual, MTLCompareFunctionAlways,
    };
    return function >= 0 && function < 9 ? kFunctions[function] : MTLCompareFunctionAlways;
}

// Uses the same codes as the stencil table with every ordering flipped, because depth is stored
// reversed. Less becomes Greater and LessEqual becomes GreaterEqual, and the reverse, so code 2
// yields Greater. Equal, NotEqual, Never and Always are unchanged.
MTLCompareFunction MetalDepthCompareReversed(int function)
{
    static const MTLCompareFunction kFunctions[9] = {
        MTLCompareFunctionAlways, MTLCompareFunctionNever, MTLCompareFunctionGreater, MTLCompareFunctionEqual, MTLCompareFunctionGreaterEqual,
        MTLCompareFunctionLess, MTLCompareFunctionNotEqual, MTLCompareFunctionLessEqual, MTLCompareFunctionAlways,
    };
    return function >= 0 && function < 9 ? kFunctions[function] : MTLCompareFunctionAlways;
}

MTLStencilOperation MetalStencilOperation(int operation)
{
    // Codes 0-7 cast straight to the layer's values; anything else keeps the stencil value.
    return operation >= 0 && operation < 8 ? MTLStencilOperation(operation) : MTLStencilOperationKeep;
}

MTLCullMode MetalCullMode(int cullMode)
{
    // Code 1 culls front faces and 2 back faces; every other code, 0 included, disables culling.
    return cullMode == 1 ? MTLCullModeFront : (cullMode == 2 ? MTLCullModeBack : MTLCullModeNone);
}

MTLPrimitiveType MetalPrimitiveType(int topology)
{
    // Every topology not listed draws as a triangle list.
    switch (topology)
    {
        case kPrimitiveTriangleStrip: return MTLPrimitiveTypeTriangleStrip;
        case kPrimitiveLines: return MTLPrimitiveTypeLine;
        case kPrimitiveLineStrip: return MTLPrimitiveTypeLineStrip;
        case kPrimitivePoints: return MTLPrimitiveTypePoint;
        default: return MTLPrimitiveTypeTriangle;   // quads arrive as triangles
    }
}

MTLVertexFormat MetalVertexFormat(int format, int count)
{
    // Component counts outside 1-4 have no format.
    if (count < 1 || count > 4)
        return MTLVertexFormatInvalid;
    // Rows are indexed by the engine format code and columns by count minus one, so code 0 with
    // count 3 gives Float3. A row starting with Invalid has no one-component form, and codes
    // outside 0-12 also give Invalid.
    static const MTLVertexFormat kFormats[13][4] = {
        { MTLVertexFormatFloat, MTLVertexFormatFloat2, MTLVertexFormatFloat3, MTLVertexFormatFloat4 },
        { MTLVertexFormatInvalid, MTLVertexFormatHalf2, MTLVertexFormatHalf3, MTLVertexFormatHalf4 },
        { MTLVertexFormatInvalid, MTLVertexFormatUChar2Normalized, MTLVertexFormatUChar3Normalized, MTLVertexFormatUChar4Normalized },
        { MTLVertexFormatInvalid, MTLVertexFormatUChar2Normalized, MTLVertexFormatUChar3Normalized, MTLVertexFormatUChar4Normalized },
        { MTLVertexFormatInvalid, MTLVertexFormatChar2Normalized, MTLVertexFormatChar3Normalized, MTLVertexFormatChar4Normalized },
        { MTLVertexFormatInvalid, MTLVertexFormatUShort2Normalized, MTLVertexFormatUShort3Normalized, MTLVertexFormatUShort4Normalized },
        { MTLVertexFormatInvalid, MTLVertexFormatShort2Normalized, MTLVertexFormatShort3Normalized, MTLVertexFormatShort4Normalized },
        { MTLVertexFormatInvalid, MTLVertexFormatUChar2, MTLVertexFormatUChar3, MTLVertexFormatUChar4 },
        { MTLVertexFormatInvalid, MTLVertexFormatChar2, MTLVertexFormatChar3, MTLVertexFormatChar4 },
        { MTLVertexFormatInvalid, MTLVertexFormatUShort2, MTLVertexFormatUShort3, MTLVertexFormatUShort4 },
        { MTLVertexFormatInvalid, MTLVertexFormatShort2, MTLVertexFormatShort3, MTLVertexFormatShort4 },
        { MTLVertexFormatUInt, MTLVertexFormatUInt2, MTLVertexFormatUInt3, MTLVertexFormatUInt4 },
        { MTLVertexFormatInt, MTLVertexFormatInt2, MTLVertexFormatInt3, MTLVertexFormatInt4 },
    };
    return format >= 0 && format < 13 ? kFormats[format][count - 1] : MTLVertexFormatInvalid;
}

namespace
{
// True for a target that writes all four channels with source factor One, destination factor Zero
// and operation 0 for both color and alpha. The result is then just the source, so the attachment
// is left with blending off.
bool IsNoBlending(const GfxBlendTarget& target)
{
    return target.colorWriteMask == 15 && target.srcColor == 1 && target.srcAlpha == 1 && target.dstColor == 0 && target.dstAlpha == 0
        && target.colorOp == 0 && target.alphaOp == 0;
}

// Builds a key whose every byte is fill. The hash map needs one such key to mark empty slots and a
// different one for erased slots, and neither may be stored as a real key.
MetalPipelineKey EmptyKey(uint8_t fill)
{
    MetalPipelineKey key;
    std::memset(&key, fill, sizeof(key));
    return key;
}

// Layout used for any channel the declaration leaves at dimension 0, and for every channel when
// there is no declaration.
const ChannelInfo kDefaultChannel = { 4, 0, 0, 4 };
}

// ---- The cache ----

size_t MetalStateCache::KeyHash::operator()(const MetalPipelineKey& key) const
{
    // Hashes all 64 bytes. The header's static_assert rules out padding, so keys that compare
    // equal hash equally.
    return size_t(CityHash64(&key, sizeof(key)));
}

MetalStateCache::MetalStateCache() : m_PipelinesCreated(0)
{
    // The empty key must be set before any lookup or insert, and the deleted key before any erase,
    // which ForgetProgram performs.
    m_Pipelines.set_empty_key(EmptyKey(0));
    m_Pipelines.set_deleted_key(EmptyKey(0xff));
}

MetalStateCache::~MetalStateCache()
{
    // Cached null refusals are passed to MTLRelease like any other entry. Compute entries also
    // release the function key retained when the entry was added.
    for (auto& entry : m_Pipelines)
        MTLRelease(entry.second);
    for (auto& entry : m_DepthStencilStates)
        MTLRelease(entry.second);
    for (auto& entry : m_ComputePipelines)
    {
        MTLRelease(entry.second);
        MTLRelease(entry.first);
    }
}

const GfxBlendState* MetalStateCache::InternBlend(const GfxBlendState& description)
{
    // std::set returns the existing element for a byte-equal description, and set elements never
    // move. The pointer therefore works as a handle for the cache's lifetime, while descriptions
    // differing in any byte get separate handles.
    return &*m_BlendStates.insert(description).first;
}

const GfxDepthState* MetalStateCache::InternDepth(const GfxDepthState& description)
{
    return &*m_DepthStates.insert(description).first;
}

const GfxStencilState* MetalStateCache::InternStencil(const GfxStencilState& description)
{
    return &*m_StencilStates.insert(description).first;
}

const GfxRasterState* MetalStateCache::InternRaster(const GfxRasterState& description)
{
    return &*m_RasterStates.insert(description).first;
}

uint32_t MetalStateCache::FindFormatSet(const MetalAttachmentFormatSet& set)
{
    // Indices count distinct sets in order of first request, so sets A, B, A give 0, 1, 0. The
    // vector answers lookups by index and the map answers lookups by value.
    auto found = m_FormatSetIndices.find(set);
    if (found != m_FormatSetIndices.end())
        return found->second;
    const uint32_t index = uint32_t(m_FormatSets.size());
    m_FormatSets.push_back(set);
    m_FormatSetIndices.emplace(set, index);
    return index;
}

MTLRenderPipelineState* MetalStateCache::GetRenderPipelineState(const MetalPipelineKey& key)
{
    auto found = m_Pipelines.find(key);
    if (found != m_Pipelines.end())
        return found->second;
    // A key missing either program gets null and is neither cached nor counted.
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr)
        return nullptr;
    MTLRenderPipelineState* state = CreateRenderPipelineState(key);
    // Counted even when creation fails.
    ++m_PipelinesCreated;
    // A refused combination is cached too, so it is not rebuilt at every draw.
    m_Pipelines[key] = state;
    return state;
}

MTLRenderPipelineState* MetalStateCache::CreateRenderPipelineState(const MetalPipelineKey& key)
{
    MTLDevice* device = GetMetalSharedState().device;
    // With no device, or a format-set index FindFormatSet never handed out, the result is null,
    // which the caller caches.
    if (device == nullptr || key.formatSetIndex >= m_FormatSets.size())
        return nullptr;
    const MetalAttachmentFormatSet& formats = m_FormatSets[key.formatSetIndex];
    GpuProgramMetal* vertexProgram = const_cast<GpuProgramMetal*>(key.vertexProgram);
    GpuProgramMetal* fragmentProgram = const_cast<GpuProgramMetal*>(key.fragmentProgram);

    MTLRenderPipelineDescriptor descriptor;
    descriptor.depthAttachmentPixelFormat = MTLPixelFormat(formats.depthFormat);
    descriptor.stencilAttachmentPixelFormat = MTLPixelFormat(formats.stencilFormat);
    // A sample count of 0 is treated as 1. Alpha to coverage needs at least two samples and a
    // blend state that asks for it.
    descriptor.sampleCount = std::max<size_t>(1, formats.sampleCount);
    descriptor.alphaToCoverageEnabled = formats.sampleCount >= 2 && key.blend != nullptr && key.blend->alphaToCoverage != 0;
    // Attachments past colorCount or the layer's maximum keep their defaults.
    for (int i = 0; i < formats.colorCount && i < MTLRenderPipelineDescriptor::kMaxColorAttachments; ++i)
    {
        MTLRenderPipelineColorAttachmentDescriptor& attachment = descriptor.colorAttachments[i];
        attachment.pixelFormat = MTLPixelFormat(formats.colorFormats[i]);
        // An attachment without a format, or a key without a blend state, keeps the default write
        // mask and no blending.
        if (attachment.pixelFormat == MTLPixelFormatInvalid || key.blend == nullptr)
            continue;
        // Without separate MRT blending every attachment uses target 0; the write mask is its low
        // four bits.
        const GfxBlendTarget& target = key.blend->targets[key.blend->separateMRTBlend ? i : 0];
        attachment.writeMask = target.colorWriteMask & 15;
        if (IsNoBlending(target))
            continue;
        // A format the layer cannot blend keeps its write mask but draws unblended. The message is
        // printed each time such a pipeline is built, and caching limits that to once per key.
        if (!IsMetalBlendable(attachment.pixelFormat))
        {
            ConsolePrint("Metal: Blending not supported for format %d\n", int(attachment.pixelFormat));
            continue;
        }
        attachment.blendingEnabled = true;
        attachment.rgbBlendOperation = MetalBlendOperation(target.colorOp);
        attachment.alphaBlendOperation = MetalBlendOperation(target.alphaOp);
        attachment.sourceRGBBlendFactor = MetalBlendFactor(target.srcColor);
        attachment.destinationRGBBlendFactor = MetalBlendFactor(target.dstColor);
        attachment.sourceAlphaBlendFactor = MetalBlendFactor(target.srcAlpha);
        attachment.destinationAlphaBlendFactor = MetalBlendFactor(target.dstAlpha);
    }
    // The vertex function is always fetched unremapped; only the fragment function uses the key's
    // remap. If either is missing, no pipeline is built.
    descriptor.vertexFunction = vertexProgram->GetFunction(kMetalNoRemapKey);
    descriptor.fragmentFunction = fragmentProgram->GetFunction(key.fragmentRemap);
    if (descriptor.vertexFunction == nullptr || descriptor.fragmentFunction == nullptr)
        return nullptr;
    if (!fragmentProgram->GetName().empty())
        descriptor.label = fragmentProgram->GetName();

    // Unpacks bits 1-5 and 6-13 of the packed word: packed 326 gives first slot 3 and channel mask
    // 5, which selects channels 0 and 2.
    const uint32_t firstSlot = (key.packed >> 1) & 31;
    const uint32_t channelMask = (key.packed >> 6) & 0xff;
    MTLVertexDescriptor vertexDescriptor;
    // Streams 0-3 are per-vertex buffers; stream 4 is tracked for the constant layout below.
    bool streamUsed[5] = {};
    for (int channel = 0; channel < 8; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        ChannelInfo info = key.declaration != nullptr ? key.declaration->GetLayout().channels[channel] : ChannelInfo{ 0, 0, 0, 0 };
        if (info.dimension == 0)
            info = kDefaultChannel;
        const int attribute = vertexProgram->GetAttributeForChannel(channel);
        // Left out of the descriptor: channels the vertex program does not read (attribute below
        // 0), attributes past the layer's limit, and streams above 4.
        if (attribute < 0 || attribute >= MTLVertexDescriptor::kMaxAttributes || info.stream > 4)
            continue;
        MTLVertexAttributeDescriptor& descriptorAttribute = vertexDescriptor.attributes[attribute];
        descriptorAttribute.format = MetalVertexFormat(info.format, info.dimension);
        descriptorAttribute.offset = info.offset;
        // Stream s reads buffer slot firstSlot + s, so first slot 3 with stream 1 uses slot 4.
        descriptorAttribute.bufferIndex = firstSlot + info.stream;
        streamUsed[info.stream] = true;
    }
    for (int stream = 0; stream < 4; ++stream)
    {
        // A stream gets a layout only if some channel uses it, the draw binds it (non-zero stride)
        // and its slot is within the layer's layout limit.
        if (!streamUsed[stream] || key.strides[stream] == 0 || firstSlot + stream >= uint32_t(MTLVertexDescriptor::kMaxLayouts))
            continue;
        MTLVertexBufferLayoutDescriptor& layout = vertexDescriptor.layouts[firstSlot + stream];
        layout.stride = key.strides[stream];
        layout.stepFunction = MTLVertexStepFunctionPerVertex;
        layout.stepRate = 1;
    }
    // Stream 4 has no stride in the key. It gets a 16-byte constant-step layout with step rate 0,
    // so every vertex reads the same element.
    if (streamUsed[4] && firstSlot + 4 < uint32_t(MTLVertexDescriptor::kMaxLayouts))
    {
        MTLVertexBufferLayoutDescriptor& layout = vertexDescriptor.layouts[firstSlot + 4];
        layout.stride = 16;
        layout.stepFunction = MTLVertexStepFunctionConstant;
        layout.stepRate = 0;
    }
    // The descriptor keeps only the address of this local, which stays alive until the pipeline is
    // created below.
    descriptor.vertexDescriptor = &vertexDescriptor;

    MTLError error;
    // A failure is logged with the vertex program's name and the layer's error text. The null is
    // then returned for the caller to cache.
    MTLRenderPipelineState* state = device->newRenderPipelineState(descriptor, &error);
    if (state == nullptr)
        ConsolePrint("Metal: Error creating pipeline state (%s): %s\n%s", vertexProgram->GetName().c_str(), error.localizedDescription.c_str(),
            error.localizedFailureReason.c_str());
    return state;
}

MTLDepthStencilState* MetalStateCache::GetDepthStencilState(const MetalDepthStencilKey& key)
{
    auto found = m_DepthStencilStates.find(key);
    if (found != m_DepthStencilStates.end())
        return found->second;
    MTLDevice* device = GetMetalSharedState().device;
    if (device == nullptr)
        return nullptr;

    MTLDepthStencilDescriptor descriptor;
    bool hasFront = false, hasBack = false;
    MTLStencilDescriptor front, back;
    // Stencil faces are filled only when the key points to a stencil state and also enables
    // stencil. A face whose function code is 0 is left unset.
    if (key.stencil != nullptr && key.hasStencil)
    {
        auto fill = [&key](const GfxStencilFace& face, MTLStencilDescriptor& stencil) {
            stencil.stencilCompareFunction = MetalStencilCompare(face.func);
            stencil.stencilFailureOperation = MetalStencilOperation(face.fail);
            stencil.depthFailureOperation = MetalStencilOperation(face.zFail);
            stencil.depthStencilPassOperation = MetalStencilOperation(face.pass);
            stencil.readMask = key.stencil->readMask;
            stencil.writeMask = key.stencil->writeMask;
        };
        if (key.stencil->front.func != 0)
        {
            fill(key.stencil->front, front);
            hasFront = true;
        }
        if (key.stencil->back.func != 0)
        {
            fill(key.stencil->back, back);
            hasBack = true;
        }
    }
    // Without a depth state, code 0 maps to Always. Depth writes need both the key's depth flag
    // and the state's write bit.
    descriptor.depthCompareFunction = MetalDepthCompareReversed(key.depth != nullptr ? key.depth->depthFunc : 0);
    descriptor.depthWriteEnabled = key.hasDepth && key.depth != nullptr && key.depth->depthWrite != 0;
    // When the caps ask for it and the projection is inverted, the filled descriptors trade faces
    // together with their flags, so an unset face stays unset.
    const bool swap = GetGraphicsCaps().metal.swapStencilFaces && key.invertProjection;
    if (swap)
    {
        std::swap(front, back);
        std::swap(hasFront, hasBack);
    }
    if (hasFront)
        descriptor.setFrontFaceStencil(front);
    if (hasBack)
        descriptor.setBackFaceStencil(back);
    char label[32];
    // The label counts existing entries, so the first state is DepthState_#0.
    std::snprintf(label, sizeof(label), "DepthState_#%i", int(m_DepthStencilStates.size()));
    descriptor.label = label;
    MTLDepthStencilState* state = device->newDepthStencilState(descriptor);
    // Whatever the layer returns, null included, is cached.
    m_DepthStencilStates[key] = state;
    return state;
}

MTLComputePipelineState* MetalStateCache::GetComputePipelineState(MTLFunction* function)
{
    // Keyed by the function pointer, so each function maps to one pipeline state.
    auto found = m_ComputePipelines.find(function);
    if (found != m_ComputePipelines.end())
        return found->second;
    MTLDevice* device = GetMetalSharedState().device;
    // With no device or no function the result is null, and nothing is cached.
    if (device == nullptr || function == nullptr)
        return nullptr;
    MTLComputePipelineDescriptor descriptor;
    descriptor.computeFunction = function;
    MTLError error;
    MTLComputePipelineState* state = device->newComputePipelineState(descriptor, &error);
    if (state == nullptr)
        ConsolePrint("Metal: Error creating compute pipeline state: %s\n%s\n", error.localizedDescription.c_str(), error.localizedFailureReason.c_str());
    // The function is held by the key as long as the entry lives.
    function->retain();
    // A refused state is stored as null alongside the retained function.
    m_ComputePipelines[function] = state;
    return state;
}

void MetalStateCache::ForgetProgram(const GpuProgramMetal* program)
{
    // dense_hash_map::erase only marks the slot deleted and keeps iterators valid, so the loop can
    // advance past an erased entry. This relies on the deleted key set in the constructor.
    for (auto it = m_Pipelines.begin(); it != m_Pipelines.end(); ++it)
    {
        if (it->first.vertexProgram == program || it->first.fragmentProgram == program)
        {
            MTLRelease(it->second);
            m_Pipelines.erase(it);
        }
    }
}

void MetalStateCache::ForgetComputePipelineState(MTLComputePipelineState* state)
{
    // std::map::erase returns the following iterator. Each entry holding the state releases both
    // the state and its retained function. A null argument matches nothing, so refused entries
    // stay.
    for (auto it = m_ComputePipelines.begin(); it != m_ComputePipelines.end();)
    {
        if (it->second == state && state != nullptr)
        {
            MTLRelease(it->second);
            MTLRelease(it->first);
            it = m_ComputePipelines.erase(it);
        }
        else
            ++it;
    }
}

// The Metal device's state caches: the engine's blend, depth, stencil and
// raster descriptions interned (equal descriptions share one handle for the
// device's lifetime), the attachment-format sets numbered in order of first
// use, and the pipeline, depth-stencil and compute pipeline states made
// from them. Only a cache miss touches the layer; nothing is evicted except
// the entries of a destroyed program.
//
// The pipeline key is compared and hashed (CityHash64) as raw bytes; it
// keeps whole stream strides and whole format-set indices, so strides of 16
// and 272 or the 1st and 257th format set never share a pipeline.
//
// Threading: the thread that executes the device.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "Platform/Metal/MetalTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GpuProgramMetal;
class MTLComputePipelineState;
class MTLDepthStencilState;
class MTLDevice;
class MTLFunction;
class MTLRenderPipelineState;
class VertexDeclarationMetal;

struct MetalPipelineKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclarationMetal* declaration;
    const GfxBlendState* blend;
    uint64_t fragmentRemap;
    // bit 0 the default-stream flag, bits 1-5 the first vertex-buffer slot,
    // bits 6-13 the draw's vertex channel mask
    uint32_t packed;
    uint32_t formatSetIndex;
    uint32_t strides[4];   // 0 for a stream the draw does not bind
};
static_assert(sizeof(MetalPipelineKey) == 64, "pipeline keys are compared as raw bytes: no padding");

struct MetalAttachmentFormatSet
{
    uint16_t colorFormats[8];
    uint16_t depthFormat;
    uint16_t stencilFormat;
    uint8_t sampleCount;
    uint8_t colorCount;
};
static_assert(sizeof(MetalAttachmentFormatSet) == 22, "format sets are compared as 22 bytes");

struct MetalDepthStencilKey
{
    const GfxDepthState* depth;
    const GfxStencilState* stencil;
    uint8_t invertProjection;
    uint8_t hasDepth;
    uint8_t hasStencil;
    bool operator<(const MetalDepthStencilKey& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
};

// Engine enumerations to the layer's.
MTLBlendOperation MetalBlendOperation(int operation);
MTLBlendFactor MetalBlendFactor(int factor);
MTLCompareFunction MetalStencilCompare(int function);
MTLCompareFunction MetalDepthCompareReversed(int function);
MTLStencilOperation MetalStencilOperation(int operation);
MTLCullMode MetalCullMode(int cullMode);
MTLPrimitiveType MetalPrimitiveType(int topology);
MTLVertexFormat MetalVertexFormat(int format, int componentCount);

class MetalStateCache
{
public:
    MetalStateCache();
    ~MetalStateCache();
    MetalStateCache(const MetalStateCache&) = delete;
    MetalStateCache& operator=(const MetalStateCache&) = delete;

    const GfxBlendState* InternBlend(const GfxBlendState& description);
    const GfxDepthState* InternDepth(const GfxDepthState& description);
    const GfxStencilState* InternStencil(const GfxStencilState& description);
    const GfxRasterState* InternRaster(const GfxRasterState& description);

    uint32_t FindFormatSet(const MetalAttachmentFormatSet& set);
    const MetalAttachmentFormatSet& GetFormatSet(uint32_t index) const { return m_FormatSets[index]; }
    size_t GetFormatSetCount() const { return m_FormatSets.size(); }

    // Null when a program is missing or the layer refuses (cached, so the
    // refusal is logged once).
    MTLRenderPipelineState* GetRenderPipelineState(const MetalPipelineKey& key);
    MTLDepthStencilState* GetDepthStencilState(const MetalDepthStencilKey& key);
    MTLComputePipelineState* GetComputePipelineState(MTLFunction* function);

    // Drops every pipeline made with the program, before it is destroyed.
    void ForgetProgram(const GpuProgramMetal* program);
    void ForgetComputePipelineState(MTLComputePipelineState* state);

    size_t GetRenderPipelineCount() const { return m_Pipelines.size(); }
    // Pipelines made since the cache was created (refusals included).
    size_t GetRenderPipelinesCreated() const { return m_PipelinesCreated; }
    size_t GetDepthStencilStateCount() const { return m_DepthStencilStates.size(); }
    size_t GetComputePipelineCount() const { return m_ComputePipelines.size(); }

private:
    template<class T>
    struct BytesLess
    {
        bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
    };
    struct KeyHash
    {
        size_t operator()(const MetalPipelineKey& key) const;
    };
    struct KeyEqual
    {
        bool operator()(const MetalPipelineKey& a, const MetalPipelineKey& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
    };
    struct FormatSetLess
    {
        bool operator()(const MetalAttachmentFormatSet& a, const MetalAttachmentFormatSet& b) const { return std::memcmp(&a, &b, sizeof(a)) < 0; }
    };

    MTLRenderPipelineState* CreateRenderPipelineState(const MetalPipelineKey& key);

    std::set<GfxBlendState, BytesLess<GfxBlendState>> m_BlendStates;
    std::set<GfxDepthState, BytesLess<GfxDepthState>> m_DepthStates;
    std::set<GfxStencilState, BytesLess<GfxStencilState>> m_StencilStates;
    std::set<GfxRasterState, BytesLess<GfxRasterState>> m_RasterStates;
    std::map<MetalAttachmentFormatSet, uint32_t, FormatSetLess> m_FormatSetIndices;
    std::vector<MetalAttachmentFormatSet> m_FormatSets;
    google::dense_hash_map<MetalPipelineKey, MTLRenderPipelineState*, KeyHash, KeyEqual> m_Pipelines;   // strong
    std::map<MetalDepthStencilKey, MTLDepthStencilState*> m_DepthStencilStates;                          // strong
    std::map<MTLFunction*, MTLComputePipelineState*> m_ComputePipelines;                                 // strong
    size_t m_PipelinesCreated;
};

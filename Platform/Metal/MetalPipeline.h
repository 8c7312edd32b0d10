// Render and compute pipeline states with their descriptors and the vertex
// descriptor. A render pipeline is one linked GL program plus the fixed
// state the platform bakes into it (blending, write masks, formats, the
// vertex layout).
#pragma once

#include <vector>

#include "Platform/Metal/MetalLibrary.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTypes.h"

struct MTLVertexAttributeDescriptor
{
    MTLVertexFormat format = MTLVertexFormatInvalid;
    size_t offset = 0;
    // Must be below kMaxLayouts; a larger index makes render pipeline creation fail.
    size_t bufferIndex = 0;
};

struct MTLVertexBufferLayoutDescriptor
{
    size_t stride = 0;
    MTLVertexStepFunction stepFunction = MTLVertexStepFunctionPerVertex;
    // Used as the GL divisor only for per-instance steps.
    size_t stepRate = 1;
};

struct MTLVertexDescriptor
{
    static const int kMaxAttributes = 16;
    // Buffer indices 0 to 30 are accepted, but one pipeline may read at most 16 distinct indices.
    static const int kMaxLayouts = 31;
    MTLVertexAttributeDescriptor attributes[kMaxAttributes];
    MTLVertexBufferLayoutDescriptor layouts[kMaxLayouts];
    // Restores every attribute to Invalid and every layout to its defaults.
    void reset() { *this = MTLVertexDescriptor(); }
};

struct MTLRenderPipelineColorAttachmentDescriptor
{
    MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
    bool blendingEnabled = false;
    MTLBlendFactor sourceRGBBlendFactor = MTLBlendFactorOne;
    MTLBlendFactor destinationRGBBlendFactor = MTLBlendFactorZero;
    MTLBlendOperation rgbBlendOperation = MTLBlendOperationAdd;
    MTLBlendFactor sourceAlphaBlendFactor = MTLBlendFactorOne;
    MTLBlendFactor destinationAlphaBlendFactor = MTLBlendFactorZero;
    MTLBlendOperation alphaBlendOperation = MTLBlendOperationAdd;
    uint32_t writeMask = MTLColorWriteMaskAll;
};

struct MTLRenderPipelineDescriptor
{
    static const int kMaxColorAttachments = 8;
    MTLFunction* vertexFunction = nullptr;
    MTLFunction* fragmentFunction = nullptr;
    // Borrowed only for the creation call, which copies its contents into the state; null gives a
    // pipeline with no vertex layouts.
    MTLVertexDescriptor* vertexDescriptor = nullptr;
    // Slots left at Invalid are unused; every other slot must hold a renderable format, and a
    // blendable one when blending is enabled.
    MTLRenderPipelineColorAttachmentDescriptor colorAttachments[kMaxColorAttachments];
    MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormatInvalid;
    MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
    size_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    bool rasterizationEnabled = true;
    std::string label;
};

struct MetalVertexLayout
{
    uint8_t bufferIndex;   // the platform's buffer index
    // Dense GL binding, assigned in buffer-index order.
    uint8_t glBinding;
    // 0 for a constant step.
    GLsizei stride;
    GLuint divisor;        // 0 per vertex
};

class MTLRenderPipelineState : public MTLObject
{
public:
    MTLDevice* device() const { return m_Device; }

    // Layer internals.
    GLuint glProgram() const { return m_Program; }
    // The creation descriptor, with its function and vertex-descriptor pointers null.
    const MTLRenderPipelineDescriptor& descriptor() const { return m_Descriptor; }
    const MTLVertexDescriptor& vertexDescriptor() const { return m_VertexDescriptor; }
    const std::vector<MetalVertexLayout>& vertexLayouts() const { return m_Layouts; }
    // Bit i is set for each attribute with a valid format.
    uint32_t attributeMask() const { return m_AttributeMask; }
    const std::vector<MetalBinding>& vertexBindings() const { return m_VertexBindings; }
    const std::vector<MetalBinding>& fragmentBindings() const { return m_FragmentBindings; }

private:
    friend class MTLDevice;
    // Only MTLDevice constructs these, and the private destructor leaves release as the only way
    // to end one.
    MTLRenderPipelineState() = default;
    ~MTLRenderPipelineState() override;

    // Retained at creation and released by the destructor.
    MTLDevice* m_Device = nullptr;
    // 0 until a program is created; the destructor deletes it.
    GLuint m_Program = 0;
    MTLRenderPipelineDescriptor m_Descriptor;
    MTLVertexDescriptor m_VertexDescriptor;
    std::vector<MetalVertexLayout> m_Layouts;
    uint32_t m_AttributeMask = 0;
    std::vector<MetalBinding> m_VertexBindings;
    std::vector<MetalBinding> m_FragmentBindings;
};

struct MTLComputePipelineDescriptor
{
    MTLFunction* computeFunction = nullptr;
    std::string label;
};

class MTLComputePipelineState : public MTLObject
{
public:
    // Copied from the device's total limit when the state is created.
    size_t maxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }
    size_t threadExecutionWidth() const { return 1; }

    GLuint glProgram() const { return m_Program; }
    const std::vector<MetalBinding>& bindings() const { return m_Bindings; }
    // The function's fixed group size, already checked against the device limits.
    MTLSize threadgroupSize() const { return m_ThreadgroupSize; }

private:
    friend class MTLDevice;
    MTLComputePipelineState() = default;
    ~MTLComputePipelineState() override;

    MTLDevice* m_Device = nullptr;
    GLuint m_Program = 0;
    size_t m_MaxThreads = 0;
    std::vector<MetalBinding> m_Bindings;
    MTLSize m_ThreadgroupSize { 1, 1, 1 };
};

/*
 * Draws one Metal texture into another as a full-screen textured quad. It compiles a small
 * built-in shader, keeps a vertex and an index buffer for the quad, and builds a pipeline for the
 * target's pixel format. Prepare must run before Blit: it takes a strong reference to the target
 * and rebuilds the pipeline only when the format changes. Blit closes the device's current pass,
 * opens its own pass on the target, and either fills the target or letter-boxes the source between
 * cleared bars, as MetalFitInto works out.
 */
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The vertex stage passes xy through as the clip position and zw as the UV; the fragment stage
// samples the source with the linear clamp sampler.
const char kBlitSource[] =
    "#pragma vertex vprog\n"
    "MTL_ATTRIBUTE(0) in highp vec4 in_vertex;\n"
    "out mediump vec2 uv;\n"
    "void main() { gl_Position = vec4(in_vertex.xy, 0.0, 1.0); uv = in_vertex.zw; }\n"
    "#pragma fragment fshader\n"
    "in mediump vec2 uv;\n"
    "MTL_TEXTURE(0, linear_clamp) uniform mediump sampler2D source;\n"
    "MTL_COLOR(0) out mediump vec4 color;\n"
    "void main() { color = texture(source, uv); }\n";

// Clip-space x, y, then u, v; v = 0 at the top row.
const float kQuad[16] = { -1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0 };
// Two triangles, 0-1-2 and 2-3-0, that cover the quad.
const uint16_t kQuadIndices[6] = { 0, 1, 2, 2, 3, 0 };
}

MetalFitRect MetalFitInto(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    MetalFitRect rect = { 0, 0, targetWidth, targetHeight, true };
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return rect;
    // 64-bit so the cross products cannot overflow int.
    const int64_t sw = sourceWidth, sh = sourceHeight, tw = targetWidth, th = targetHeight;
    // Compares aspect ratios without division: the source is narrower when sw / sh < tw / th.
    if (sw * th < sh * tw)
    {
        // Narrower than the target: full height, bars left and right.
        rect.width = int(sw * th / sh);
        rect.x = (targetWidth - rect.width) / 2;
    }
    else
    {
        // Source 1920x1080 into 1000x1000: height = 1080 * 1000 / 1920 = 562, y = 219. Equal
        // ratios land here too and give the full height.
        rect.height = int(sh * tw / sw);
        rect.y = (targetHeight - rect.height) / 2;
    }
    // Truncation can leave a one-pixel gap, which also counts as not covered.
    rect.covers = rect.width == targetWidth && rect.height == targetHeight;
    return rect;
}

MetalFinalBlit::~MetalFinalBlit()
{
    MTLRelease(m_Vertex);
    MTLRelease(m_Fragment);
    MTLRelease(m_Vertices);
    MTLRelease(m_Indices);
    MTLRelease(m_Pipeline);
    MTLRelease(m_Target);
}

bool MetalFinalBlit::Prepare(MTLTexture* target)
{
    MTLDevice* device = GetMetalSharedState().device;
    if (device == nullptr || target == nullptr)
        return false;
    // The shader and the quad buffers are made on the first call that gets this far.
    if (m_Vertex == nullptr)
    {
        if (MTLLibrary* library = CompileMetalLibrary(kBlitSource, sizeof(kBlitSource) - 1, true, kMetalNoRemapKey))
        {
            m_Vertex = library->newFunction("vprog");
            m_Fragment = library->newFunction("fshader");
            library->release();
        }
        m_Vertices = device->newBuffer(kQuad, sizeof(kQuad), 0);
        m_Indices = device->newBuffer(kQuadIndices, sizeof(kQuadIndices), 0);
    }
    if (m_Vertex == nullptr)
        return false;
    // The pipeline depends only on the colour format, so a new target of the same format keeps the
    // existing pipeline.
    const bool sameFormat = m_HasTarget && m_TargetFormat == uint32_t(target->pixelFormat());
    // Retained before the old target is released, so passing the same texture again does not free
    // it.
    MTLRetain(target);
    MTLRelease(m_Target);
    m_Target = target;
    m_HasTarget = true;
    if (sameFormat)
        return true;
    m_TargetFormat = uint32_t(target->pixelFormat());
    MTLRelease(m_Pipeline);
    m_Pipeline = nullptr;

    MTLVertexDescriptor layout;
    layout.attributes[0].format = MTLVertexFormatFloat4;
    layout.attributes[0].offset = 0;
    layout.attributes[0].bufferIndex = 0;
    // One float4 per vertex: x, y, u, v.
    layout.layouts[0].stride = 16;
    MTLRenderPipelineDescriptor descriptor;
    descriptor.sampleCount = 1;
    descriptor.colorAttachments[0].pixelFormat = target->pixelFormat();
    descriptor.colorAttachments[0].blendingEnabled = false;
    descriptor.vertexFunction = m_Vertex;
    descriptor.fragmentFunction = m_Fragment;
    descriptor.vertexDescriptor = &layout;
    descriptor.label = "Final Blit";
    MTLError error;
    m_Pipeline = device->newRenderPipelineState(descriptor, &error);
    // Counts attempts, failed ones included.
    ++m_PipelinesMade;
    if (m_Pipeline == nullptr)
        ConsolePrint("Metal: Error creating pipeline state: %s\n%s\n", error.localizedDescription.c_str(), error.localizedFailureReason.c_str());
    // A failed pipeline still returns true; m_Pipeline stays null and Blit then draws nothing
    // until another format is prepared.
    return true;
}

void MetalFinalBlit::Blit(GfxDeviceMetal& device, MTLTexture* source, int sourceSlice, int sourceLevel, int targetSlice, int targetLevel, bool fit)
{
    // A failed pipeline is remembered, and nothing is drawn without one.
    if (source == nullptr || m_Target == nullptr || m_Pipeline == nullptr)
        return;
    MTLAutoreleasePool pool;
    MTLTexture* view = nullptr;
    // A non-2D source, or one read from another slice or level, is read through a 2D view of that
    // one slice and level.
    if (sourceSlice != 0 || sourceLevel != 0 || source->textureType() != MTLTextureType2D)
    {
        if (!GetGraphicsCaps().metal.hasTextureViewSliceLevel)
        {
            ConsolePrint("Metal: device doesn't support creating texture view with specific slice and level, skipping blit\n");
            return;
        }
        view = source->newTextureView(source->pixelFormat(), MTLTextureType2D, size_t(sourceLevel), 1, size_t(sourceSlice), 1);
        if (view == nullptr)
            return;
    }
    MTLTexture* read = view != nullptr ? view : source;
    // Ends the device's open pass, because this blit encodes its own pass on the command buffer.
    device.EndCurrentRenderPass(true);

    // The target's size at the given level, never below 1; width 1000 at level 2 gives 250.
    const int targetWidth = std::max(1, int(m_Target->width()) >> targetLevel);
    const int targetHeight = std::max(1, int(m_Target->height()) >> targetLevel);
    const MetalFitRect rect = fit ? MetalFitInto(int(read->width()), int(read->height()), targetWidth, targetHeight)
                                  : MetalFitRect{ 0, 0, targetWidth, targetHeight, true };
    MTLRenderPassDescriptor pass;
    MTLRenderPassColorAttachmentDescriptor& color = pass.colorAttachments[0];
    color.setTexture(m_Target);
    color.slice = size_t(targetSlice);
    color.level = size_t(targetLevel);
    // When the quad covers every pixel the old contents need not load; otherwise the bars are
    // cleared to opaque black.
    color.loadAction = rect.covers ? MTLLoadActionDontCare : MTLLoadActionClear;
    color.clearColor = MTLClearColorMake(0, 0, 0, 1);
    color.storeAction = MTLStoreActionStore;
    device.EnsureCommandBuffer();
    MTLCommandBuffer* commands = device.GetCurrentCommandBuffer();
    MTLRenderCommandEncoder* encoder = commands != nullptr ? commands->renderCommandEncoder(pass) : nullptr;
    if (encoder != nullptr)
    {
        if (!rect.covers)
            encoder->setViewport({ double(rect.x), double(rect.y), double(rect.width), double(rect.height), 0.0, 1.0 });
        encoder->setRenderPipelineState(m_Pipeline);
        encoder->setCullMode(MTLCullModeNone);
        encoder->setVertexBuffer(m_Vertices, 0, 0);
        encoder->setFragmentTexture(read, 0);
        encoder->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, m_Indices, 0);
        encoder->endEncoding();
    }
    // The view was made here and is released whether or not an encoder was made.
    MTLRelease(view);
}

void MetalFinalBlit::BlitTextureId(GfxDeviceMetal& device, uint32_t textureID)
{
    MTLAutoreleasePool pool;
    MTLTexture* texture = MetalTextures::LookupForCopy(textureID);
    if (texture != nullptr)
        Blit(device, texture, 0, 0, 0, 0, true);
}

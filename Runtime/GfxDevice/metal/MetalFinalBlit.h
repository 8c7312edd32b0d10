// Draws one texture into another with a textured quad: the shell's copy of
// a render texture onto the back buffer (letter-boxed to keep the source's
// aspect ratio when asked, between opaque black bars) and the Metal texture
// copies between formats a blit encoder cannot copy. It has its own source,
// buffers and pipeline and opens its own pass on the target.
//
// Threading: the thread that executes the device; each user keeps its own.
#pragma once

#include <cstdint>

class GfxDeviceMetal;
class MTLBuffer;
class MTLFunction;
class MTLRenderPipelineState;
class MTLTexture;

// The part of a target a source of the given size covers when it keeps its
// aspect ratio, centred; `covers` is false when bars are left.
struct MetalFitRect
{
    int x, y, width, height;
    bool covers;
};
MetalFitRect MetalFitInto(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

class MetalFinalBlit
{
public:
    MetalFinalBlit() = default;
    ~MetalFinalBlit();
    MetalFinalBlit(const MetalFinalBlit&) = delete;
    MetalFinalBlit& operator=(const MetalFinalBlit&) = delete;

    // Makes the resources and the pipeline for the target; false without the
    // vertex function.
    bool Prepare(MTLTexture* target);
    // Draws the source into the prepared target.
    void Blit(GfxDeviceMetal& device, MTLTexture* source, int sourceSlice, int sourceLevel, int targetSlice, int targetLevel, bool fit);
    // A registered texture (its resolve texture when it has one), fitted, from
    // slice 0 and level 0; an id without a texture does nothing.
    void BlitTextureId(GfxDeviceMetal& device, uint32_t textureID);

    bool HasPipeline() const { return m_Pipeline != nullptr; }
    // Pipelines made so far (a new target format makes a new one).
    int GetPipelinesMade() const { return m_PipelinesMade; }

private:
    MTLFunction* m_Vertex = nullptr;
    MTLFunction* m_Fragment = nullptr;
    MTLBuffer* m_Vertices = nullptr;
    MTLBuffer* m_Indices = nullptr;
    MTLRenderPipelineState* m_Pipeline = nullptr;
    MTLTexture* m_Target = nullptr;   // strong
    bool m_HasTarget = false;
    uint32_t m_TargetFormat = 0;
    int m_PipelinesMade = 0;
};

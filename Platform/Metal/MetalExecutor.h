// Runs recorded command buffers on the device's context: render passes on
// framebuffers cached per attachment set, the bindings of the platform's
// per-stage tables applied at each draw, blits and dispatches. Framebuffers
// and the vertex array exist only on the executing context.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "Platform/Metal/MetalGL.h"
#include "Platform/Metal/MetalRenderPass.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLComputePipelineState;
class MTLDepthStencilState;
class MTLDevice;
class MTLRenderPipelineState;
class MTLSamplerState;
struct MetalCommand;

class MetalExecutor
{
public:
    explicit MetalExecutor(MTLDevice* device);
    ~MetalExecutor();

    // False with a log for a pass the layer cannot run (no attachment,
    // sizes that differ, a resolve into a texture of another size).
    static bool checkPass(const MTLRenderPassDescriptor& pass);

    void run(const MTLCommandBuffer& buffer);
    void textureDestroyed(uint64_t serial);

private:
    struct FramebufferKey
    {
        uint64_t parts[10][3];
        bool operator<(const FramebufferKey& other) const;
    };
    struct Bound
    {
        MTLBuffer* buffer = nullptr;
        size_t offset = 0;
    };

    void beginPass(const MTLRenderPassDescriptor& pass);
    void endPass();
    GLuint framebufferFor(const MTLRenderPassDescriptor& pass, bool resolve, int colorIndex);
    void applyPipeline();
    void applyDepthStencil();
    bool prepareDraw();
    void bindResources(const std::vector<struct MetalBinding>& bindings, int stage);
    void resetState();
    void dispatchPrepare();
    void execute(const MetalCommand& c, const MTLCommandBuffer& buffer);
    void purgeDeadFramebuffers();

    MTLDevice* m_Device;
    GLuint m_VertexArray = 0;
    std::map<FramebufferKey, GLuint> m_Framebuffers;
    std::mutex m_DeadMutex;
    std::vector<uint64_t> m_DeadSerials;

    // State of the open encoder.
    const MTLRenderPassDescriptor* m_Pass = nullptr;
    GLuint m_PassFramebuffer = 0;
    size_t m_PassWidth = 0, m_PassHeight = 0;
    bool m_PassHasStencil = false, m_PassHasDepth = false;
    MTLRenderPipelineState* m_Pipeline = nullptr;
    MTLComputePipelineState* m_ComputePipeline = nullptr;
    MTLDepthStencilState* m_DepthStencil = nullptr;
    bool m_PipelineDirty = true, m_DepthStencilDirty = true, m_ResourcesDirty = true;
    uint32_t m_StencilReference = 0;
    uint32_t m_EnabledAttributes = 0;
    bool m_ToldFillMode = false;
    Bound m_Buffers[3][31];
    class MTLTexture* m_Textures[3][32] = {};
    MTLSamplerState* m_Samplers[3][16] = {};
    // What GL has bound, to skip repeated binds.
    struct GLBufferBinding { GLuint name; GLintptr offset; };
    GLBufferBinding m_GLUniform[64] = {};
    // Storage-block bindings; for a fragment uniform block also the bytes it
    // was bound with, so a block that the next draw finds unchanged at
    // another offset keeps its binding (valid until GPU work may write them:
    // the next pass or compute encoder starts afresh).
    struct GLStorageBinding { GLuint name; GLintptr offset; const uint8_t* bytes; uint32_t size; };
    GLStorageBinding m_GLStorage[64] = {};
    struct GLVertexBinding { GLuint name; GLintptr offset; GLsizei stride; };
    GLVertexBinding m_GLVertex[16] = {};
    // Fixed state a pipeline sets, as GL has it within one run, so that a
    // pipeline change sends only what differs.
    struct GLAttributeFormat { GLint size; GLenum type; GLboolean normalized; bool integer; GLuint offset; GLuint binding; bool valid; };
    GLAttributeFormat m_GLAttributes[16] = {};
    GLuint m_GLDivisors[16] = {};
    struct GLBlendState
    {
        bool valid, enabled;
        GLenum sourceRGB, destinationRGB, sourceAlpha, destinationAlpha, rgbOperation, alphaOperation;
        uint32_t writeMask;
    };
    GLBlendState m_GLBlend[8] = {};
    int m_GLAlphaToCoverage = -1, m_GLRasterizerDiscard = -1;
    GLuint m_GLTexture[80] = {};
    GLuint m_GLSampler[80] = {};
    GLuint m_GLProgram = 0;
};

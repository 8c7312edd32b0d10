/*
 * Replays a recorded command buffer onto OpenGL ES. run clears the executor's caches of GL state,
 * binds its one vertex array and hands each command to execute, which begins and ends render
 * passes, records the chosen pipeline, buffers, textures and samplers, and issues draws,
 * dispatches and copies. checkPass validates a pass descriptor. framebufferFor builds GL
 * framebuffers from a pass's attachments and caches them under a key of texture serials, levels
 * and slices; textureDestroyed queues the serials of destroyed textures under a mutex, and
 * purgeDeadFramebuffers drops the matching framebuffers at the start of the next run. Set commands
 * only mark state dirty, and prepareDraw applies it lazily before each draw. The m_GL* fields
 * mirror what GL already holds, so calls that would change nothing are skipped.
 */
#include "Platform/Metal/MetalExecutor.h"

#include <cstring>

#include "Platform/Metal/MetalBuffer.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLibrary.h"
#include "Platform/Metal/MetalPipeline.h"
#include "Platform/Metal/MetalStates.h"
#include "Platform/Metal/MetalTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

// Sections: tables, framebuffers and passes, pipeline and fixed state,
// resource binding, command dispatch.

namespace
{
// Commands carry floating-point arguments as the raw bits of a double in a uint64_t field. memcpy
// turns those bits back into the double without breaking aliasing rules.
double Double(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Indexes the table by the Metal primitive type. Any value past MTLPrimitiveTypeTriangleStrip
// draws as triangles, so the read never goes past the five entries.
GLenum Primitive(uint8_t type)
{
    static const GLenum table[] = { GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP };
    return type <= MTLPrimitiveTypeTriangleStrip ? table[type] : GL_TRIANGLES;
}

// The table follows the MTLBlendFactor order up to MTLBlendFactorOneMinusBlendAlpha. A larger
// factor maps to GL_ONE.
GLenum BlendFactor(MTLBlendFactor f)
{
    static const GLenum table[] = {
        GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_CONSTANT_COLOR,
        GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
    };
    return f <= MTLBlendFactorOneMinusBlendAlpha ? table[f] : GL_ONE;
}

// Out-of-range operations fall back to additive blending.
GLenum BlendOperation(MTLBlendOperation op)
{
    static const GLenum table[] = { GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX };
    return op <= MTLBlendOperationMax ? table[op] : GL_FUNC_ADD;
}

// Out-of-range operations fall back to GL_KEEP.
GLenum StencilOperation(MTLStencilOperation op)
{
    static const GLenum table[] = { GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP };
    return op <= MTLStencilOperationDecrementWrap ? table[op] : GL_KEEP;
}

// The GL layout of one vertex attribute. integer selects glVertexAttribIFormat, which passes the
// values to the shader as integers and does not convert them to float.
struct VertexFormat
{
    GLint size;
    GLenum type;
    bool normalized;
    bool integer;
};

// Unnormalized char, short and int formats are marked integer. Normalized and half or float
// formats go through the float path. Any format not listed is read as four floats.
VertexFormat GetVertexFormat(MTLVertexFormat f)
{
    switch (f)
    {
        case MTLVertexFormatUChar2: return { 2, GL_UNSIGNED_BYTE, false, true };
        case MTLVertexFormatUChar3: return { 3, GL_UNSIGNED_BYTE, false, true };
        case MTLVertexFormatUChar4: return { 4, GL_UNSIGNED_BYTE, false, true };
        case MTLVertexFormatChar2: return { 2, GL_BYTE, false, true };
        case MTLVertexFormatChar3: return { 3, GL_BYTE, false, true };
        case MTLVertexFormatChar4: return { 4, GL_BYTE, false, true };
        case MTLVertexFormatUChar2Normalized: return { 2, GL_UNSIGNED_BYTE, true, false };
        case MTLVertexFormatUChar3Normalized: return { 3, GL_UNSIGNED_BYTE, true, false };
        case MTLVertexFormatUChar4Normalized: return { 4, GL_UNSIGNED_BYTE, true, false };
        case MTLVertexFormatChar2Normalized: return { 2, GL_BYTE, true, false };
        case MTLVertexFormatChar3Normalized: return { 3, GL_BYTE, true, false };
        case MTLVertexFormatChar4Normalized: return { 4, GL_BYTE, true, false };
        case MTLVertexFormatUShort2: return { 2, GL_UNSIGNED_SHORT, false, true };
        case MTLVertexFormatUShort3: return { 3, GL_UNSIGNED_SHORT, false, true };
        case MTLVertexFormatUShort4: return { 4, GL_UNSIGNED_SHORT, false, true };
        case MTLVertexFormatShort2: return { 2, GL_SHORT, false, true };
        case MTLVertexFormatShort3: return { 3, GL_SHORT, false, true };
        case MTLVertexFormatShort4: return { 4, GL_SHORT, false, true };
        case MTLVertexFormatUShort2Normalized: return { 2, GL_UNSIGNED_SHORT, true, false };
        case MTLVertexFormatUShort3Normalized: return { 3, GL_UNSIGNED_SHORT, true, false };
        case MTLVertexFormatUShort4Normalized: return { 4, GL_UNSIGNED_SHORT, true, false };
        case MTLVertexFormatShort2Normalized: return { 2, GL_SHORT, true, false };
        case MTLVertexFormatShort3Normalized: return { 3, GL_SHORT, true, false };
        case MTLVertexFormatShort4Normalized: return { 4, GL_SHORT, true, false };
        case MTLVertexFormatHalf2: return { 2, GL_HALF_FLOAT, false, false };
        case MTLVertexFormatHalf3: return { 3, GL_HALF_FLOAT, false, false };
        case MTLVertexFormatHalf4: return { 4, GL_HALF_FLOAT, false, false };
        case MTLVertexFormatFloat: return { 1, GL_FLOAT, false, false };
        case MTLVertexFormatFloat2: return { 2, GL_FLOAT, false, false };
        case MTLVertexFormatFloat3: return { 3, GL_FLOAT, false, false };
        case MTLVertexFormatFloat4: return { 4, GL_FLOAT, false, false };
        case MTLVertexFormatInt: return { 1, GL_INT, false, true };
        case MTLVertexFormatInt2: return { 2, GL_INT, false, true };
        case MTLVertexFormatInt3: return { 3, GL_INT, false, true };
        case MTLVertexFormatInt4: return { 4, GL_INT, false, true };
        case MTLVertexFormatUInt: return { 1, GL_UNSIGNED_INT, false, true };
        case MTLVertexFormatUInt2: return { 2, GL_UNSIGNED_INT, false, true };
        case MTLVertexFormatUInt3: return { 3, GL_UNSIGNED_INT, false, true };
        case MTLVertexFormatUInt4: return { 4, GL_UNSIGNED_INT, false, true };
        case MTLVertexFormatInt1010102Normalized: return { 4, GL_INT_2_10_10_10_REV, true, false };
        case MTLVertexFormatUInt1010102Normalized: return { 4, GL_UNSIGNED_INT_2_10_10_10_REV, true, false };
        case MTLVertexFormatUChar: return { 1, GL_UNSIGNED_BYTE, false, true };
        case MTLVertexFormatChar: return { 1, GL_BYTE, false, true };
        case MTLVertexFormatUCharNormalized: return { 1, GL_UNSIGNED_BYTE, true, false };
        case MTLVertexFormatCharNormalized: return { 1, GL_BYTE, true, false };
        case MTLVertexFormatUShort: return { 1, GL_UNSIGNED_SHORT, false, true };
        case MTLVertexFormatShort: return { 1, GL_SHORT, false, true };
        case MTLVertexFormatUShortNormalized: return { 1, GL_UNSIGNED_SHORT, true, false };
        case MTLVertexFormatShortNormalized: return { 1, GL_SHORT, true, false };
        case MTLVertexFormatHalf: return { 1, GL_HALF_FLOAT, false, false };
        default: return { 4, GL_FLOAT, false, false };
    }
}

// The formats that this file attaches at GL_DEPTH_STENCIL_ATTACHMENT and invalidates there. A
// separate stencil texture is not attached beside a depth texture in one of these formats.
bool IsPackedDepth(MTLPixelFormat f)
{
    return f == MTLPixelFormatDepth32Float || f == MTLPixelFormatDepth24Unorm_Stencil8 || f == MTLPixelFormatDepth32Float_Stencil8;
}

// These types are attached, uploaded and read one layer at a time through a layer index. A cube
// map instead uses a face target.
bool IsLayeredTexture(const MTLTexture& t)
{
    return t.textureType() == MTLTextureType2DArray || t.textureType() == MTLTextureType3D || t.textureType() == MTLTextureTypeCubeArray;
}

// Levels and slices are relative to the texture's first level and slice, so a texture view reaches
// the right part of its storage. A 3D texture takes depthPlane as its layer. An array takes
// firstSlice + slice. A cube picks the face target: GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2 is the +Y
// face.
void Attach(const MetalGL& gl, GLenum attachment, const MTLTexture& t, size_t level, size_t slice, size_t depthPlane)
{
    const GLint l = GLint(t.firstLevel() + level);
    if (IsLayeredTexture(t))
        gl.FramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, attachment, t.glName(), l, GLint(t.textureType() == MTLTextureType3D ? depthPlane : t.firstSlice() + slice));
    else if (t.textureType() == MTLTextureTypeCube)
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + t.firstSlice() + slice), t.glName(), l);
    else
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, t.glTarget(), t.glName(), l);
}

// Uploads rows from CPU memory into a texture region on the current context.
void UploadRows(const MetalGL& gl, MTLTexture& t, size_t level, size_t slice, MTLOrigin origin, MTLSize size, const uint8_t* bytes, size_t bytesPerRow, size_t bytesPerImage)
{
    // Each row is repacked to its tight width so that GL can read the rows with an unpack
    // alignment of 1 and no row length. For example, with 4 bytes a pixel and a width of 10, tight
    // is 40 bytes; a source row of 64 bytes then drops its last 24.
    const MetalPixelFormatInfo& info = t.formatInfo();
    const size_t tight = MetalRowBytes(info, size.width);
    std::vector<uint8_t> converted(tight * size.height);
    // With no pixel unpack buffer bound, GL reads the data pointer as client memory and not as an
    // offset into a buffer.
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.BindTexture(t.glTarget(), t.glName());
    // Each z step uploads one image. It is a depth plane (origin.z + z) for a 3D texture, or the
    // same slice for other layered types.
    for (size_t z = 0; z < size.depth; ++z)
    {
        for (size_t y = 0; y < size.height; ++y)
        {
            const uint8_t* row = bytes + z * bytesPerImage + y * bytesPerRow;
            // Formats that GL stores differently from Metal are converted row by row on the CPU.
            // The true argument selects the Metal-to-GL direction.
            if (info.conversion != kMetalConvertNone)
                MetalConvertPixels(info.conversion, true, row, converted.data() + y * tight, size.width);
            else
                std::memcpy(converted.data() + y * tight, row, tight);
        }
        const GLint l = GLint(t.firstLevel() + level);
        if (IsLayeredTexture(t))
            gl.TexSubImage3D(t.glTarget(), l, GLint(origin.x), GLint(origin.y), GLint(t.textureType() == MTLTextureType3D ? origin.z + z : t.firstSlice() + slice),
                GLsizei(size.width), GLsizei(size.height), 1, info.glFormat, info.glType, converted.data());
        else
            gl.TexSubImage2D(t.textureType() == MTLTextureTypeCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice) : t.glTarget(), l,
                GLint(origin.x), GLint(origin.y), GLsizei(size.width), GLsizei(size.height), info.glFormat, info.glType, converted.data());
    }
    // Puts the unpack alignment back to 4, the GL default, so later uploads elsewhere see the
    // usual state.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.BindTexture(t.glTarget(), 0);
}
}

// Orders keys by their raw bytes, which is enough for std::map. framebufferFor zeroes each key
// before filling it, so unused parts compare equal.
bool MetalExecutor::FramebufferKey::operator<(const FramebufferKey& other) const
{
    return std::memcmp(parts, other.parts, sizeof(parts)) < 0;
}

// All draws of this executor share one vertex array. run binds it for the length of each command
// buffer.
MetalExecutor::MetalExecutor(MTLDevice* device)
    : m_Device(device)
{
    GetMetalGL().GenVertexArrays(1, &m_VertexArray);
}

// Deletes every framebuffer still in the cache along with the vertex array.
MetalExecutor::~MetalExecutor()
{
    const MetalGL& gl = GetMetalGL();
    for (auto& entry : m_Framebuffers)
        gl.DeleteFramebuffers(1, &entry.second);
    gl.DeleteVertexArrays(1, &m_VertexArray);
}

// Only queues the serial under m_DeadMutex. GL deletion waits for purgeDeadFramebuffers, which run
// calls before its first command.
void MetalExecutor::textureDestroyed(uint64_t serial)
{
    std::lock_guard<std::mutex> lock(m_DeadMutex);
    m_DeadSerials.push_back(serial);
}

// The queue is swapped out under the lock, so the GL work below runs without holding it. Any
// thread can keep queueing while this runs.
void MetalExecutor::purgeDeadFramebuffers()
{
    std::vector<uint64_t> dead;
    {
        std::lock_guard<std::mutex> lock(m_DeadMutex);
        dead.swap(m_DeadSerials);
    }
    if (dead.empty())
        return;
    const MetalGL& gl = GetMetalGL();
    // A framebuffer is dropped if any part of its key, whether color, depth, stencil or resolve,
    // names a dead serial in part[0]. Every other cached framebuffer is kept.
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        bool uses = false;
        for (const auto& part : it->first.parts)
            for (uint64_t serial : dead)
                uses |= part[0] == serial;
        if (uses)
        {
            gl.DeleteFramebuffers(1, &it->second);
            it = m_Framebuffers.erase(it);
        }
        else
            ++it;
    }
}

// ---------------------------------------------------------------- passes

bool MetalExecutor::checkPass(const MTLRenderPassDescriptor& pass)
{
    // width and height hold the size of the last attachment visited. Each attachment is compared
    // with the one before it, so one odd size is enough to refuse the pass.
    size_t width = 0, height = 0;
    bool any = false;
    const char* problem = nullptr;
    auto visit = [&](const MTLRenderPassAttachmentDescriptor& a, bool color) {
        if (!a.texture)
            return;
        const MTLTexture& t = *a.texture.get();
        // This is the attachment size at its level, never below 1. For example, 1024x512 at level
        // 3 gives 128x64, and at level 10 gives 1x1.
        const size_t w = std::max<size_t>(1, t.width() >> a.level), h = std::max<size_t>(1, t.height() >> a.level);
        const bool renderable = (t.formatInfo().flags & kMetalPixelRenderable) != 0;
        const bool depthOrStencil = (t.formatInfo().flags & (kMetalPixelDepth | kMetalPixelStencil)) != 0;
        // A color slot needs a renderable format without depth or stencil bits. A depth or stencil
        // slot needs one that has them.
        if (!renderable || color == depthOrStencil)
            problem = "an attachment's pixel format cannot be rendered to there";
        else if (a.level >= t.mipmapLevelCount())
            problem = "an attachment level past the texture's levels";
        else if (any && (w != width || h != height))
            problem = "attachments of different sizes";
        // Later checks can overwrite problem, so the message reports the last failure found. Any
        // failure still refuses the pass.
        width = w;
        height = h;
        any = true;
        const bool resolve = a.storeAction == MTLStoreActionMultisampleResolve || a.storeAction == MTLStoreActionStoreAndMultisampleResolve;
        if (resolve && !color)
            problem = "a depth or stencil resolve, which this layer does not do";
        else if (resolve)
        {
            const MTLTexture* r = a.resolveTexture.get();
            // The resolve source must be multisampled, and the target must be single-sample and
            // the same size at resolveLevel.
            if (r == nullptr || t.sampleCount() < 2 || r->sampleCount() != 1 || std::max<size_t>(1, r->width() >> a.resolveLevel) != w
                || std::max<size_t>(1, r->height() >> a.resolveLevel) != h)
                problem = "a multisample resolve without a multisample texture and a single-sample target of its size";
        }
    };
    // Every color slot is visited; empty ones return at once. Depth and stencil come after the
    // colors, so their sizes are compared with the last color attachment.
    for (const auto& c : pass.colorAttachments)
        visit(c, true);
    visit(pass.depthAttachment, false);
    visit(pass.stencilAttachment, false);
    if (!any)
        problem = "a render pass without attachments";
    if (problem != nullptr)
    {
        ErrorString(FormatString("Metal layer: render pass refused: %s", problem).c_str());
        return false;
    }
    return true;
}

// With resolve set, the key and framebuffer hold only the resolve target of color attachment
// colorIndex, in part 0. Otherwise color i fills part i, depth fills part 8 and stencil fills part
// 9. Each part is a serial followed by an absolute level and slice.
GLuint MetalExecutor::framebufferFor(const MTLRenderPassDescriptor& pass, bool resolve, int colorIndex)
{
    FramebufferKey key;
    // Zeroing the whole key makes empty slots and any padding identical, which memcmp ordering and
    // cache hits depend on.
    std::memset(&key, 0, sizeof(key));
    auto fill = [](uint64_t* part, const MTLTexture* t, size_t level, size_t slice) {
        if (t == nullptr)
            return;
        part[0] = t->serial();
        part[1] = t->firstLevel() + level;
        part[2] = t->firstSlice() + slice;
    };
    if (resolve)
    {
        const auto& a = pass.colorAttachments[colorIndex];
        fill(key.parts[0], a.resolveTexture.get(), a.resolveLevel, a.resolveSlice);
    }
    else
    {
        for (int i = 0; i < MTLRenderPassDescriptor::kMaxColorAttachments; ++i)
        {
            const auto& a = pass.colorAttachments[i];
            // For a color attachment, slice + depthPlane goes in the slice field, so different
            // depth planes of a 3D texture get different keys.
            fill(key.parts[i], a.texture.get(), a.level, a.slice + a.depthPlane);
        }
        fill(key.parts[8], pass.depthAttachment.texture.get(), pass.depthAttachment.level, pass.depthAttachment.slice);
        fill(key.parts[9], pass.stencilAttachment.texture.get(), pass.stencilAttachment.level, pass.stencilAttachment.slice);
    }
    // An identical attachment set reuses its framebuffer, so passes over the same textures do not
    // rebuild GL objects.
    auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second;

    const MetalGL& gl = GetMetalGL();
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // Empty color slots get GL_NONE, and drawCount ends just after the highest attached slot.
    // Colors at 0 and 2 give { ATTACHMENT0, NONE, ATTACHMENT2 } with a count of 3.
    GLenum drawBuffers[8] = {};
    GLsizei drawCount = 0;
    if (resolve)
    {
        const auto& a = pass.colorAttachments[colorIndex];
        Attach(gl, GL_COLOR_ATTACHMENT0, *a.resolveTexture.get(), a.resolveLevel, a.resolveSlice, a.resolveSlice);
        drawBuffers[0] = GL_COLOR_ATTACHMENT0;
        drawCount = 1;
    }
    else
    {
        for (int i = 0; i < MTLRenderPassDescriptor::kMaxColorAttachments; ++i)
        {
            const auto& a = pass.colorAttachments[i];
            drawBuffers[i] = GL_NONE;
            if (!a.texture)
                continue;
            Attach(gl, GLenum(GL_COLOR_ATTACHMENT0 + i), *a.texture.get(), a.level, a.slice, a.depthPlane);
            drawBuffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
            drawCount = GLsizei(i + 1);
        }
        const MTLTexture* depth = pass.depthAttachment.texture.get();
        const MTLTexture* stencil = pass.stencilAttachment.texture.get();
        if (depth != nullptr)
            Attach(gl, IsPackedDepth(depth->pixelFormat()) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, *depth, pass.depthAttachment.level, pass.depthAttachment.slice, pass.depthAttachment.slice);
        // A stencil texture beside a packed depth texture lives in that texture's stencil plane.
        if (stencil != nullptr && (depth == nullptr || !IsPackedDepth(depth->pixelFormat())))
            Attach(gl, IsPackedDepth(stencil->pixelFormat()) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT, *stencil, pass.stencilAttachment.level, pass.stencilAttachment.slice, pass.stencilAttachment.slice);
    }
    // The framebuffer is checked while it is still bound for drawing. An incomplete one is deleted
    // and never cached.
    gl.DrawBuffers(drawCount, drawBuffers);
    const GLenum status = gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        ErrorString(FormatString("Metal layer: the render pass's attachments are incomplete in GL (0x%04x)", status).c_str());
        gl.DeleteFramebuffers(1, &framebuffer);
        // A zero return makes beginPass and endPass skip their GL work and prepareDraw refuse
        // draws. The same attachments are tried again at the next pass.
        return 0;
    }
    m_Framebuffers.emplace(key, framebuffer);
    return framebuffer;
}

// Called at the start of each render pass and each compute encoder. It forgets everything bound by
// earlier encoders and returns fixed-function state to the defaults assumed here: no culling,
// clockwise front faces, no depth bias, rasterization on and no alpha-to-coverage.
void MetalExecutor::resetState()
{
    const MetalGL& gl = GetMetalGL();
    m_Pipeline = nullptr;
    m_ComputePipeline = nullptr;
    m_DepthStencil = nullptr;
    // All three dirty flags are raised so the first draw applies the pipeline, the depth-stencil
    // state and every binding, even when the same objects are set again.
    m_PipelineDirty = m_DepthStencilDirty = m_ResourcesDirty = true;
    m_StencilReference = 0;
    std::memset(m_Buffers, 0, sizeof(m_Buffers));
    std::memset(m_Textures, 0, sizeof(m_Textures));
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
    std::memset(m_GLStorage, 0, sizeof(m_GLStorage));
    gl.Disable(GL_CULL_FACE);
    gl.FrontFace(GL_CW);
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.Disable(GL_RASTERIZER_DISCARD);
    gl.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    // The caches are set to the values just written to GL, so applyPipeline only toggles these
    // when a pipeline wants something else.
    m_GLRasterizerDiscard = 0;
    m_GLAlphaToCoverage = 0;
}

void MetalExecutor::beginPass(const MTLRenderPassDescriptor& pass)
{
    const MetalGL& gl = GetMetalGL();
    m_Pass = &pass;
    // If framebufferFor fails, m_PassFramebuffer is 0 and GL draws to framebuffer 0. The size and
    // flags below are still set so scissor clamping keeps working, but every draw of the pass is
    // refused.
    m_PassFramebuffer = framebufferFor(pass, false, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_PassFramebuffer);
    resetState();
    m_PassHasDepth = (bool)pass.depthAttachment.texture;
    // A depth texture whose format has stencil bits also gives the pass a stencil buffer, even
    // with no stencil attachment set.
    m_PassHasStencil = (bool)pass.stencilAttachment.texture
        || (m_PassHasDepth && (pass.depthAttachment.texture->formatInfo().flags & kMetalPixelStencil));
    // The pass size comes from the last attached color, then from depth or stencil when present.
    // checkPass requires these sizes to agree, so which one wins does not change the result.
    for (const auto& a : pass.colorAttachments)
        if (a.texture)
        {
            m_PassWidth = std::max<size_t>(1, a.texture->width() >> a.level);
            m_PassHeight = std::max<size_t>(1, a.texture->height() >> a.level);
        }
    if (pass.depthAttachment.texture)
    {
        m_PassWidth = std::max<size_t>(1, pass.depthAttachment.texture->width() >> pass.depthAttachment.level);
        m_PassHeight = std::max<size_t>(1, pass.depthAttachment.texture->height() >> pass.depthAttachment.level);
    }
    else if (pass.stencilAttachment.texture)
    {
        m_PassWidth = std::max<size_t>(1, pass.stencilAttachment.texture->width() >> pass.stencilAttachment.level);
        m_PassHeight = std::max<size_t>(1, pass.stencilAttachment.texture->height() >> pass.stencilAttachment.level);
    }
    if (m_PassFramebuffer == 0)
        return;

    // Clears ignore the scissor only when it is off.
    gl.Disable(GL_SCISSOR_TEST);
    for (int i = 0; i < MTLRenderPassDescriptor::kMaxColorAttachments; ++i)
    {
        const auto& a = pass.colorAttachments[i];
        if (!a.texture || a.loadAction != MTLLoadActionClear)
            continue;
        // GL clears honor the color write mask, so it is opened fully first. The cache is updated
        // to match so applyPipeline sets the pipeline's mask again.
        gl.ColorMaski(GLuint(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_GLBlend[i].writeMask = MTLColorWriteMaskAll;
        const GLenum format = a.texture->formatInfo().glFormat;
        const bool isInteger = format == GL_RED_INTEGER || format == GL_RG_INTEGER || format == GL_RGBA_INTEGER;
        const GLenum type = a.texture->formatInfo().glType;
        const bool isSigned = type == GL_BYTE || type == GL_SHORT || type == GL_INT;
        // The clear call must match how the attachment stores its values. Signed integer formats
        // take GLint, unsigned integer formats take GLuint, and normalized or float formats take
        // GLfloat. A clear red of 3.0 on an unsigned integer target becomes 3.
        if (isInteger && isSigned)
        {
            const GLint v[4] = { GLint(a.clearColor.red), GLint(a.clearColor.green), GLint(a.clearColor.blue), GLint(a.clearColor.alpha) };
            gl.ClearBufferiv(GL_COLOR, i, v);
        }
        else if (isInteger)
        {
            const GLuint v[4] = { GLuint(a.clearColor.red), GLuint(a.clearColor.green), GLuint(a.clearColor.blue), GLuint(a.clearColor.alpha) };
            gl.ClearBufferuiv(GL_COLOR, i, v);
        }
        else
        {
            const GLfloat v[4] = { GLfloat(a.clearColor.red), GLfloat(a.clearColor.green), GLfloat(a.clearColor.blue), GLfloat(a.clearColor.alpha) };
            gl.ClearBufferfv(GL_COLOR, i, v);
        }
    }
    if (m_PassHasDepth && pass.depthAttachment.loadAction == MTLLoadActionClear)
    {
        // The depth clear honors the depth mask. The mask the pass wants is restored by
        // applyDepthStencil, which resetState has marked dirty.
        gl.DepthMask(GL_TRUE);
        const GLfloat depth = GLfloat(pass.depthAttachment.clearDepth);
        gl.ClearBufferfv(GL_DEPTH, 0, &depth);
    }
    if (m_PassHasStencil && pass.stencilAttachment.loadAction == MTLLoadActionClear)
    {
        // The stencil clear honors the stencil write mask, so all 8 bits are opened first.
        gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
        const GLint stencil = GLint(pass.stencilAttachment.clearStencil);
        gl.ClearBufferiv(GL_STENCIL, 0, &stencil);
    }
    // The scissor stays enabled for the whole pass at the full pass size. A later SetScissor then
    // only changes the rectangle, and with no SetScissor the rectangle covers every pixel.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, GLsizei(m_PassWidth), GLsizei(m_PassHeight));
    gl.Viewport(0, 0, GLsizei(m_PassWidth), GLsizei(m_PassHeight));
    gl.DepthRangef(0.0f, 1.0f);
}

void MetalExecutor::endPass()
{
    const MetalGL& gl = GetMetalGL();
    // m_Pass is cleared before anything can return, so run and kMetalOpEndEncoder do not end the
    // same pass twice.
    const MTLRenderPassDescriptor& pass = *m_Pass;
    m_Pass = nullptr;
    if (m_PassFramebuffer == 0)
        return;
    GLenum discard[10];
    GLsizei discardCount = 0;
    for (int i = 0; i < MTLRenderPassDescriptor::kMaxColorAttachments; ++i)
    {
        const auto& a = pass.colorAttachments[i];
        if (!a.texture)
            continue;
        const bool resolve = a.storeAction == MTLStoreActionMultisampleResolve || a.storeAction == MTLStoreActionStoreAndMultisampleResolve;
        // Resolves by blitting color attachment i of the pass framebuffer into a cached
        // framebuffer for its resolve target. The scissor is turned off because GL blits are
        // scissored. The pass framebuffer is bound again for drawing so the invalidation below
        // applies to it.
        if (resolve)
        {
            const GLuint target = framebufferFor(pass, true, i);
            if (target != 0)
            {
                gl.Disable(GL_SCISSOR_TEST);
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_PassFramebuffer);
                gl.ReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + i));
                gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
                gl.BlitFramebuffer(0, 0, GLint(m_PassWidth), GLint(m_PassHeight), 0, 0, GLint(m_PassWidth), GLint(m_PassHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_PassFramebuffer);
            }
        }
        // A color is discarded when its contents are not needed afterwards: DontCare, or a
        // resolve-only store whose samples are already copied out. StoreAndMultisampleResolve
        // keeps them.
        if (a.storeAction == MTLStoreActionDontCare || a.storeAction == MTLStoreActionMultisampleResolve)
            discard[discardCount++] = GLenum(GL_COLOR_ATTACHMENT0 + i);
    }
    // Depth is discarded only if stencil is absent or also DontCare. For packed formats the whole
    // depth-stencil attachment is invalidated, and that would drop stencil values that were meant
    // to be kept.
    if (m_PassHasDepth && pass.depthAttachment.storeAction == MTLStoreActionDontCare
        && (!m_PassHasStencil || pass.stencilAttachment.storeAction == MTLStoreActionDontCare))
        discard[discardCount++] = IsPackedDepth(pass.depthAttachment.texture->pixelFormat()) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    if (discardCount > 0)
        gl.InvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, discardCount, discard);
    // Framebuffer 0 is left bound, so the next pass or a copy command does not draw into this
    // pass's attachments.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// ---------------------------------------------------------------- pipeline and fixed state

void MetalExecutor::applyPipeline()
{
    const MetalGL& gl = GetMetalGL();
    const MTLRenderPipelineState& p = *m_Pipeline;
    // The current program is cached across draws and encoders. run and compute dispatch update
    // m_GLProgram when they change the program, so this check stays true to GL.
    if (m_GLProgram != p.glProgram())
    {
        gl.UseProgram(p.glProgram());
        m_GLProgram = p.glProgram();
    }
    const MTLVertexDescriptor& vd = p.vertexDescriptor();
    const uint32_t mask = p.attributeMask();
    // The attribute mask gives the attributes the pipeline uses. Each used attribute gets its
    // format and its binding index from the layout whose bufferIndex matches. If no layout
    // matches, the binding last held for that attribute is reused.
    for (int i = 0; i < MTLVertexDescriptor::kMaxAttributes; ++i)
    {
        const uint32_t bit = 1u << i;
        if (mask & bit)
        {
            const MTLVertexAttributeDescriptor& a = vd.attributes[i];
            const VertexFormat f = GetVertexFormat(a.format);
            GLuint binding = m_GLAttributes[i].binding;
            for (const MetalVertexLayout& l : p.vertexLayouts())
                if (l.bufferIndex == a.bufferIndex)
                    binding = l.glBinding;
            const GLAttributeFormat wanted = { f.size, f.type, GLboolean(f.normalized ? GL_TRUE : GL_FALSE), f.integer, GLuint(a.offset), binding, true };
            GLAttributeFormat& held = m_GLAttributes[i];
            // Format and binding are compared separately, so changing only the vertex buffer
            // layout does not reissue the format call. held.valid is false after run's reset,
            // which forces both calls once.
            if (!held.valid || held.size != wanted.size || held.type != wanted.type || held.normalized != wanted.normalized
                || held.integer != wanted.integer || held.offset != wanted.offset)
            {
                if (f.integer)
                    gl.VertexAttribIFormat(GLuint(i), f.size, f.type, GLuint(a.offset));
                else
                    gl.VertexAttribFormat(GLuint(i), f.size, f.type, wanted.normalized, GLuint(a.offset));
            }
            if (!held.valid || held.binding != binding)
                gl.VertexAttribBinding(GLuint(i), binding);
            held = wanted;
            // m_EnabledAttributes records what GL has enabled. Only differences from it are
            // enabled or disabled, and then it becomes the new mask.
            if (!(m_EnabledAttributes & bit))
                gl.EnableVertexAttribArray(GLuint(i));
        }
        else if (m_EnabledAttributes & bit)
            gl.DisableVertexAttribArray(GLuint(i));
    }
    m_EnabledAttributes = mask;
    // m_GLDivisors starts as all ones after run, so the first pipeline sets every binding's
    // divisor, including a divisor of 0.
    for (const MetalVertexLayout& l : p.vertexLayouts())
        if (m_GLDivisors[l.glBinding] != l.divisor)
        {
            gl.VertexBindingDivisor(l.glBinding, l.divisor);
            m_GLDivisors[l.glBinding] = l.divisor;
        }

    const MTLRenderPipelineDescriptor& d = p.descriptor();
    // Blend state is applied only for slots that have a texture in the current pass. m_GLBlend[i]
    // caches per slot whether blending is enabled, its factors, its operations and the write mask.
    for (int i = 0; i < MTLRenderPipelineDescriptor::kMaxColorAttachments; ++i)
    {
        if (!m_Pass->colorAttachments[i].texture)
            continue;
        const MTLRenderPipelineColorAttachmentDescriptor& c = d.colorAttachments[i];
        GLBlendState& held = m_GLBlend[i];
        if (c.blendingEnabled)
        {
            const GLenum factors[4] = { BlendFactor(c.sourceRGBBlendFactor), BlendFactor(c.destinationRGBBlendFactor),
                BlendFactor(c.sourceAlphaBlendFactor), BlendFactor(c.destinationAlphaBlendFactor) };
            const GLenum operations[2] = { BlendOperation(c.rgbBlendOperation), BlendOperation(c.alphaBlendOperation) };
            // After blending is switched back on, the factors and equations are reissued even if
            // they match the cache, because the cache is not trusted across a disabled span.
            if (!held.valid || !held.enabled)
                gl.Enablei(GL_BLEND, GLuint(i));
            if (!held.valid || !held.enabled || held.sourceRGB != factors[0] || held.destinationRGB != factors[1] || held.sourceAlpha != factors[2]
                || held.destinationAlpha != factors[3])
                gl.BlendFuncSeparatei(GLuint(i), factors[0], factors[1], factors[2], factors[3]);
            if (!held.valid || !held.enabled || held.rgbOperation != operations[0] || held.alphaOperation != operations[1])
                gl.BlendEquationSeparatei(GLuint(i), operations[0], operations[1]);
            held.enabled = true;
            held.sourceRGB = factors[0];
            held.destinationRGB = factors[1];
            held.sourceAlpha = factors[2];
            held.destinationAlpha = factors[3];
            held.rgbOperation = operations[0];
            held.alphaOperation = operations[1];
        }
        else
        {
            if (!held.valid || held.enabled)
                gl.Disablei(GL_BLEND, GLuint(i));
            held.enabled = false;
        }
        // Bits outside the four channels are dropped before comparing, so stray bits do not force
        // a new ColorMaski call.
        const uint32_t writeMask = c.writeMask & MTLColorWriteMaskAll;
        if (!held.valid || held.writeMask != writeMask)
            gl.ColorMaski(GLuint(i), (writeMask & MTLColorWriteMaskRed) != 0, (writeMask & MTLColorWriteMaskGreen) != 0,
                (writeMask & MTLColorWriteMaskBlue) != 0, (writeMask & MTLColorWriteMaskAlpha) != 0);
        held.writeMask = writeMask;
        held.valid = true;
    }
    // These two caches start at -1 in run, so the first pipeline always sets both.
    const int alphaToCoverage = d.alphaToCoverageEnabled ? 1 : 0;
    if (m_GLAlphaToCoverage != alphaToCoverage)
    {
        if (alphaToCoverage)
            gl.Enable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        else
            gl.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        m_GLAlphaToCoverage = alphaToCoverage;
    }
    const int rasterizerDiscard = d.rasterizationEnabled ? 0 : 1;
    if (m_GLRasterizerDiscard != rasterizerDiscard)
    {
        if (rasterizerDiscard)
            gl.Enable(GL_RASTERIZER_DISCARD);
        else
            gl.Disable(GL_RASTERIZER_DISCARD);
        m_GLRasterizerDiscard = rasterizerDiscard;
    }
    m_PipelineDirty = false;
    // A new pipeline can have different binding tables, so every buffer, texture and sampler
    // binding is checked again at the next draw.
    m_ResourcesDirty = true;
}

void MetalExecutor::applyDepthStencil()
{
    const MetalGL& gl = GetMetalGL();
    // With no depth-stencil state set, a default-constructed descriptor is used.
    static const MTLDepthStencilDescriptor kDefault;
    const MTLDepthStencilDescriptor& d = m_DepthStencil != nullptr ? m_DepthStencil->descriptor() : kDefault;
    // The depth test is enabled only when the pass has a depth attachment. Without one, depth
    // comparisons are off whatever the descriptor asks.
    if (m_PassHasDepth)
    {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(MetalGLCompare(d.depthCompareFunction));
        gl.DepthMask(d.depthWriteEnabled ? GL_TRUE : GL_FALSE);
    }
    else
        gl.Disable(GL_DEPTH_TEST);
    // The stencil test needs both a stencil buffer in the pass and at least one face described. A
    // face left undescribed uses a default MTLStencilDescriptor.
    if (m_PassHasStencil && (d.hasFrontStencil || d.hasBackStencil))
    {
        gl.Enable(GL_STENCIL_TEST);
        const MTLStencilDescriptor none;
        const MTLStencilDescriptor& front = d.hasFrontStencil ? d.frontFaceStencil : none;
        const MTLStencilDescriptor& back = d.hasBackStencil ? d.backFaceStencil : none;
        // Both faces use the same reference, m_StencilReference. kMetalOpSetStencilReference marks
        // this state dirty so the new reference is applied before the next draw.
        gl.StencilFuncSeparate(GL_FRONT, MetalGLCompare(front.stencilCompareFunction), GLint(m_StencilReference), front.readMask);
        gl.StencilOpSeparate(GL_FRONT, StencilOperation(front.stencilFailureOperation), StencilOperation(front.depthFailureOperation), StencilOperation(front.depthStencilPassOperation));
        gl.StencilMaskSeparate(GL_FRONT, front.writeMask);
        gl.StencilFuncSeparate(GL_BACK, MetalGLCompare(back.stencilCompareFunction), GLint(m_StencilReference), back.readMask);
        gl.StencilOpSeparate(GL_BACK, StencilOperation(back.stencilFailureOperation), StencilOperation(back.depthFailureOperation), StencilOperation(back.depthStencilPassOperation));
        gl.StencilMaskSeparate(GL_BACK, back.writeMask);
    }
    else
        gl.Disable(GL_STENCIL_TEST);
    m_DepthStencilDirty = false;
}

// ---------------------------------------------------------------- resources

void MetalExecutor::bindResources(const std::vector<MetalBinding>& bindings, int stage)
{
    // Each binding names a slot in the executor's tables for this stage (b.index) and a GL binding
    // point (b.glBinding). The m_GL* caches are indexed by GL binding point, so two stages that
    // share a point are compared against each other's last binding.
    const MetalGL& gl = GetMetalGL();
    for (const MetalBinding& b : bindings)
    {
        if (b.kind == MetalBinding::kTexture)
        {
            MTLTexture* texture = m_Textures[stage][b.index];
            const GLuint name = texture != nullptr ? texture->glName() : 0;
            GLuint sampler = 0;
            // A negative sampler index selects a built-in device sampler: -1 gives built-in 0 and
            // -2 gives built-in 1. Otherwise the sampler set at that stage slot is used, or 0 if
            // none is set.
            if (b.sampler < 0)
                sampler = m_Device->builtinSampler(-1 - b.sampler);
            else if (m_Samplers[stage][b.sampler] != nullptr)
                sampler = m_Samplers[stage][b.sampler]->glName();
            // ActiveTexture is changed only when a texture must be rebound. BindSampler takes the
            // unit directly, so it needs no active unit.
            if (m_GLTexture[b.glBinding] != name)
            {
                gl.ActiveTexture(GLenum(GL_TEXTURE0 + b.glBinding));
                gl.BindTexture(b.textureTarget, name);
                m_GLTexture[b.glBinding] = name;
            }
            if (m_GLSampler[b.glBinding] != sampler)
            {
                gl.BindSampler(b.glBinding, sampler);
                m_GLSampler[b.glBinding] = sampler;
            }
            continue;
        }
        const Bound& bound = m_Buffers[stage][b.index];
        const GLuint name = bound.buffer != nullptr ? bound.buffer->glName() : 0;
        const bool uniformBlock = b.kind == MetalBinding::kUniformBuffer && !b.storageBlock;
        const GLenum target = uniformBlock ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER;
        // A uniform block at the same buffer and offset is left alone. Its range depends only on
        // these and on b.size.
        if (uniformBlock && m_GLUniform[b.glBinding].name == name && m_GLUniform[b.glBinding].offset == GLintptr(bound.offset))
            continue;
        // The range runs to the end of the buffer. Uniform blocks are capped at their declared
        // size, or at 65536 when none is declared. For example, a 4096-byte buffer at offset 256
        // gives 3840, and a declared size of 512 cuts that to 512.
        size_t range = name != 0 ? bound.buffer->length() - bound.offset : 0;
        if (b.kind == MetalBinding::kUniformBuffer)
            range = std::min<size_t>(range, b.size != 0 ? b.size : 65536);
        const uint8_t* bytes = nullptr;
        // A storage block that the GL cache shows at the same buffer and offset is skipped. A
        // block whose CPU contents are exactly its declared size is remembered by pointer and
        // size, so a later binding with identical bytes is also skipped.
        if (b.storageBlock)
        {
            GLStorageBinding& held = m_GLStorage[b.glBinding];
            if (held.name == name && held.offset == GLintptr(bound.offset))
                continue;
            if (name != 0 && bound.buffer->contents() != nullptr && b.size != 0 && range == b.size)
                bytes = static_cast<const uint8_t*>(bound.buffer->contents()) + bound.offset;
            // The constant ring gives every draw its own copy of a block
            // that mostly stays the same.
            if (bytes != nullptr && held.bytes != nullptr && held.size == b.size && std::memcmp(held.bytes, bytes, b.size) == 0)
                continue;
        }
        // With no buffer at the slot, the binding point is cleared to name 0.
        if (name == 0)
            gl.BindBufferRange(target, b.glBinding, 0, 0, 0);
        else
            gl.BindBufferRange(target, b.glBinding, name, GLintptr(bound.offset), GLsizeiptr(range));
        if (uniformBlock)
            m_GLUniform[b.glBinding] = { name, GLintptr(bound.offset) };
        else
            m_GLStorage[b.glBinding] = { name, GLintptr(bound.offset), bytes, bytes != nullptr ? b.size : 0 };
    }
}

bool MetalExecutor::prepareDraw()
{
    // A draw needs both a pipeline and a working framebuffer. Otherwise it is dropped, and the
    // dirty state is kept for a later draw.
    if (m_Pipeline == nullptr || m_PassFramebuffer == 0)
        return false;
    const MetalGL& gl = GetMetalGL();
    if (m_PipelineDirty)
        applyPipeline();
    if (m_DepthStencilDirty)
        applyDepthStencil();
    // Vertex buffers are checked on every draw against the cached name, offset and stride. A
    // changed offset or a new pipeline stride rebinds them, whether or not resources are marked
    // dirty.
    for (const MetalVertexLayout& l : m_Pipeline->vertexLayouts())
    {
        const Bound& bound = m_Buffers[kMetalStageVertex][l.bufferIndex];
        const GLuint name = bound.buffer != nullptr ? bound.buffer->glName() : 0;
        const GLVertexBinding& held = m_GLVertex[l.glBinding];
        if (held.name != name || held.offset != GLintptr(bound.offset) || held.stride != l.stride)
        {
            gl.BindVertexBuffer(l.glBinding, name, GLintptr(bound.offset), l.stride);
            m_GLVertex[l.glBinding] = { name, GLintptr(bound.offset), l.stride };
        }
    }
    if (m_ResourcesDirty)
    {
        // The vertex and fragment tables are bound in that order, so where both use the same GL
        // binding point, the fragment binding is the one left in GL.
        bindResources(m_Pipeline->vertexBindings(), kMetalStageVertex);
        bindResources(m_Pipeline->fragmentBindings(), kMetalStageFragment);
        m_ResourcesDirty = false;
    }
    return true;
}

// ---------------------------------------------------------------- commands

void MetalExecutor::run(const MTLCommandBuffer& buffer)
{
    const MetalGL& gl = GetMetalGL();
    // Framebuffers of textures destroyed since the last run are deleted before any command can
    // look them up.
    purgeDeadFramebuffers();
    gl.BindVertexArray(m_VertexArray);
    // GL state may have been changed outside this executor since the last run. Every cache is
    // reset to a value that forces the GL call on first use. Textures, samplers and divisors are
    // filled with all-ones bytes because 0 is a real value for them, and the two toggles become
    // -1.
    std::memset(m_GLUniform, 0, sizeof(m_GLUniform));
    std::memset(m_GLStorage, 0, sizeof(m_GLStorage));
    std::memset(m_GLVertex, 0, sizeof(m_GLVertex));
    std::memset(m_GLAttributes, 0, sizeof(m_GLAttributes));
    std::memset(m_GLDivisors, 0xFF, sizeof(m_GLDivisors));
    std::memset(m_GLBlend, 0, sizeof(m_GLBlend));
    m_GLAlphaToCoverage = m_GLRasterizerDiscard = -1;
    std::memset(m_GLTexture, 0xFF, sizeof(m_GLTexture));
    std::memset(m_GLSampler, 0xFF, sizeof(m_GLSampler));
    m_GLProgram = 0;
    gl.UseProgram(0);
    for (const MetalCommand& c : buffer.commands())
        execute(c, buffer);
    // A command buffer that ends inside a render pass still gets its resolves and discards.
    if (m_Pass != nullptr)
        endPass();
    gl.BindVertexArray(0);
    MetalCheckGLError("command buffer");
}

void MetalExecutor::execute(const MetalCommand& c, const MTLCommandBuffer& buffer)
{
    const MetalGL& gl = GetMetalGL();
    switch (c.op)
    {
        // Each render pass records its descriptor in the command buffer, and c.index selects it.
        // kMetalOpEndRenderPass does no GL work; the pass ends with kMetalOpEndEncoder.
        case kMetalOpBeginRenderPass:
            beginPass(buffer.pass(c.index));
            break;
        case kMetalOpEndEncoder:
            if (m_Pass != nullptr)
                endPass();
            break;
        case kMetalOpEndRenderPass:
            break;
        case kMetalOpSetPipeline:
            m_Pipeline = static_cast<MTLRenderPipelineState*>(c.object);
            m_PipelineDirty = true;
            break;
        case kMetalOpSetDepthStencil:
            m_DepthStencil = static_cast<MTLDepthStencilState*>(c.object);
            m_DepthStencilDirty = true;
            break;
        case kMetalOpSetBuffer:
            // c.a is the byte offset. An offset-only update keeps the buffer and still marks
            // resources dirty, because uniform and storage ranges depend on the offset.
            m_Buffers[c.stage][c.index] = { static_cast<MTLBuffer*>(c.object), size_t(c.a) };
            m_ResourcesDirty = true;
            break;
        case kMetalOpSetBufferOffset:
            m_Buffers[c.stage][c.index].offset = size_t(c.a);
            m_ResourcesDirty = true;
            break;
        case kMetalOpSetTexture:
            m_Textures[c.stage][c.index] = static_cast<MTLTexture*>(c.object);
            m_ResourcesDirty = true;
            break;
        case kMetalOpSetSampler:
            m_Samplers[c.stage][c.index] = static_cast<MTLSamplerState*>(c.object);
            m_ResourcesDirty = true;
            break;
        case kMetalOpSetViewport:
            // c.a to c.f hold double bits: origin x and y, width and height, then the near and far
            // depth. Fractional values are truncated to whole pixels.
            gl.Viewport(GLint(Double(c.a)), GLint(Double(c.b)), GLsizei(Double(c.c)), GLsizei(Double(c.d)));
            gl.DepthRangef(GLfloat(Double(c.e)), GLfloat(Double(c.f)));
            break;
        case kMetalOpSetScissor:
        {
            // Out-of-bounds rectangles are clamped to the attachments.
            const size_t x = std::min<size_t>(c.a, m_PassWidth), y = std::min<size_t>(c.b, m_PassHeight);
            const size_t w = std::min<size_t>(c.c, m_PassWidth - x), h = std::min<size_t>(c.d, m_PassHeight - y);
            gl.Scissor(GLint(x), GLint(y), GLsizei(w), GLsizei(h));
            break;
        }
        case kMetalOpSetCullMode:
            if (c.a == MTLCullModeNone)
                gl.Disable(GL_CULL_FACE);
            else
            {
                gl.Enable(GL_CULL_FACE);
                // Any cull mode other than None or Front culls back faces.
                gl.CullFace(c.a == MTLCullModeFront ? GL_FRONT : GL_BACK);
            }
            break;
        case kMetalOpSetWinding:
            gl.FrontFace(c.a == MTLWindingClockwise ? GL_CW : GL_CCW);
            break;
        case kMetalOpSetFillMode:
            // Line fill has no OpenGL ES form. The command only logs once per executor, and the
            // fill mode is never changed.
            if (c.a == MTLTriangleFillModeLines && !m_ToldFillMode)
            {
                LogString("Metal layer: OpenGL ES has no line fill mode; triangles draw filled");
                m_ToldFillMode = true;
            }
            break;
        case kMetalOpSetDepthBias:
        {
            const GLfloat bias = GLfloat(Double(c.a)), slope = GLfloat(Double(c.b));
            // A zero bias and slope turn polygon offset off. Otherwise the slope goes to GL's
            // factor and the constant bias to its units.
            if (bias == 0.0f && slope == 0.0f)
                gl.Disable(GL_POLYGON_OFFSET_FILL);
            else
            {
                gl.Enable(GL_POLYGON_OFFSET_FILL);
                gl.PolygonOffset(slope, bias);
            }
            break;
        }
        case kMetalOpSetStencilReference:
            m_StencilReference = uint32_t(c.a);
            m_DepthStencilDirty = true;
            break;
        case kMetalOpSetBlendColor:
            gl.BlendColor(GLfloat(Double(c.a)), GLfloat(Double(c.b)), GLfloat(Double(c.c)), GLfloat(Double(c.d)));
            break;
        case kMetalOpDraw:
            // c.small is the primitive type, c.a the first vertex, c.b the vertex count and c.c
            // the instance count.
            if (prepareDraw())
                gl.DrawArraysInstanced(Primitive(c.small), GLint(c.a), GLsizei(c.b), GLsizei(c.c));
            break;
        case kMetalOpDrawIndexed:
            if (prepareDraw())
            {
                // With an element buffer bound, the pointer argument is the byte offset c.c into
                // the index buffer. c.a is the index count, c.b the index type and c.d the
                // instance count.
                gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<MTLBuffer*>(c.object)->glName());
                gl.DrawElementsInstanced(Primitive(c.small), GLsizei(c.a), c.b == MTLIndexTypeUInt16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                    reinterpret_cast<const void*>(uintptr_t(c.c)), GLsizei(c.d));
            }
            break;
        case kMetalOpDrawIndirect:
            if (prepareDraw())
            {
                // The indirect arguments are read from c.object at byte offset c.a.
                gl.BindBuffer(GL_DRAW_INDIRECT_BUFFER, static_cast<MTLBuffer*>(c.object)->glName());
                gl.DrawArraysIndirect(Primitive(c.small), reinterpret_cast<const void*>(uintptr_t(c.a)));
            }
            break;
        case kMetalOpDrawIndexedIndirect:
            // Here c.b is the index buffer offset. GLES indirect indexed draws read indices from
            // the start of the element buffer, so only offset 0 is drawn.
            if (c.b != 0)
            {
                ErrorString("Metal layer: an indirect indexed draw with an index buffer offset has no OpenGL ES form; skipped");
                break;
            }
            if (prepareDraw())
            {
                gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<MTLBuffer*>(c.object)->glName());
                gl.BindBuffer(GL_DRAW_INDIRECT_BUFFER, static_cast<MTLBuffer*>(c.object2)->glName());
                gl.DrawElementsIndirect(Primitive(c.small), c.a == MTLIndexTypeUInt16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                    reinterpret_cast<const void*>(uintptr_t(c.c)));
            }
            break;
        case kMetalOpBeginCompute:
            // Compute encoders reset state like render passes. The render pipeline is cleared, so
            // a later pass needs its own SetPipeline.
            resetState();
            break;
        case kMetalOpSetComputePipeline:
            m_ComputePipeline = static_cast<MTLComputePipelineState*>(c.object);
            break;
        case kMetalOpDispatch:
        case kMetalOpDispatchIndirect:
            if (m_ComputePipeline == nullptr)
                break;
            // The compute program replaces the render program. m_GLProgram is updated so a later
            // applyPipeline switches back.
            gl.UseProgram(m_ComputePipeline->glProgram());
            m_GLProgram = m_ComputePipeline->glProgram();
            // The uniform and storage caches are cleared so the kernel's bindings are issued in
            // full. Render bindings that GL held before are not assumed to still match.
            std::memset(m_GLUniform, 0, sizeof(m_GLUniform));
            std::memset(m_GLStorage, 0, sizeof(m_GLStorage));
            bindResources(m_ComputePipeline->bindings(), kMetalStageCompute);
            if (c.op == kMetalOpDispatch)
                gl.DispatchCompute(GLuint(c.a), GLuint(c.b), GLuint(c.c));
            else
            {
                gl.BindBuffer(GL_DISPATCH_INDIRECT_BUFFER, static_cast<MTLBuffer*>(c.object)->glName());
                // c.a is the byte offset of the dispatch arguments in the buffer bound just above.
                gl.DispatchComputeIndirect(GLintptr(c.a));
            }
            // Later commands of any kind see what the kernel wrote.
            gl.MemoryBarrier(GL_ALL_BARRIER_BITS);
            break;
        case kMetalOpCopyTexture:
        {
            const MTLTexture& s = *static_cast<MTLTexture*>(c.object);
            const MTLTexture& d = *static_cast<MTLTexture*>(c.object2);
            // Positions come packed two to a field, as low and high 32 bits. c.a holds the source
            // slice and level, and c.b the destination's. For example, c.a = (2 << 32) | 5 is
            // level 2, slice 5.
            const size_t sSlice = c.a & 0xFFFFFFFFu, sLevel = c.a >> 32, dSlice = c.b & 0xFFFFFFFFu, dLevel = c.b >> 32;
            const bool sLayered = s.textureType() != MTLTextureType2D && s.textureType() != MTLTextureType2DMultisample;
            const bool dLayered = d.textureType() != MTLTextureType2D && d.textureType() != MTLTextureType2DMultisample;
            // For 3D textures the z offsets come from c.d (source low, destination high) and
            // c.index is the depth copied. Other layered types use the absolute slice, and plain
            // 2D uses 0. The origins are in c.c and c.f, and c.e holds width and height.
            const GLint sz = GLint(s.textureType() == MTLTextureType3D ? (c.d & 0xFFFFFFFFu) : sLayered ? s.firstSlice() + sSlice : 0);
            const GLint dz = GLint(d.textureType() == MTLTextureType3D ? (c.d >> 32) : dLayered ? d.firstSlice() + dSlice : 0);
            const GLsizei depth = GLsizei(s.textureType() == MTLTextureType3D ? c.index : 1);
            gl.CopyImageSubData(s.glName(), s.glTarget(), GLint(s.firstLevel() + sLevel), GLint(c.c & 0xFFFFFFFFu), GLint(c.c >> 32), sz,
                d.glName(), d.glTarget(), GLint(d.firstLevel() + dLevel), GLint(c.f & 0xFFFFFFFFu), GLint(c.f >> 32), dz,
                GLsizei(c.e & 0xFFFFFFFFu), GLsizei(c.e >> 32), depth);
            break;
        }
        case kMetalOpCopyBuffer:
            gl.BindBuffer(GL_COPY_READ_BUFFER, static_cast<MTLBuffer*>(c.object)->glName());
            gl.BindBuffer(GL_COPY_WRITE_BUFFER, static_cast<MTLBuffer*>(c.object2)->glName());
            // c.a and c.b are the source and destination byte offsets. c.c is the byte count.
            gl.CopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(c.a), GLintptr(c.b), GLsizeiptr(c.c));
            break;
        case kMetalOpCopyBufferToTexture:
        {
            // The buffer's bytes as earlier commands left them.
            gl.Finish();
            const MTLBuffer& s = *static_cast<MTLBuffer*>(c.object);
            MTLTexture& d = *static_cast<MTLTexture*>(c.object2);
            // c.a is the byte offset in the buffer, c.b the bytes per row and c.c the bytes per
            // image. c.d packs level (high) and slice (low), c.e the origin x and y with c.index
            // as z, and c.f the width and height with c.small as depth.
            UploadRows(gl, d, c.d >> 32, c.d & 0xFFFFFFFFu, { size_t(c.e & 0xFFFFFFFFu), size_t(c.e >> 32), c.index },
                { size_t(c.f & 0xFFFFFFFFu), size_t(c.f >> 32), c.small }, static_cast<const uint8_t*>(s.contents()) + c.a, size_t(c.b), size_t(c.c));
            break;
        }
        case kMetalOpCopyTextureToBuffer:
        {
            const MTLTexture& s = *static_cast<MTLTexture*>(c.object);
            const MTLBuffer& d = *static_cast<MTLBuffer*>(c.object2);
            const MetalPixelFormatInfo& info = s.formatInfo();
            if (info.flags & (kMetalPixelCompressed | kMetalPixelDepth | kMetalPixelStencil))
            {
                ErrorString("Metal layer: copying a compressed, depth or stencil texture into a buffer is not supported; skipped");
                break;
            }
            // A temporary read framebuffer is made for each copy and deleted at the end, so none
            // of this goes into the pass cache.
            GLuint framebuffer = 0;
            gl.GenFramebuffers(1, &framebuffer);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, d.glName());
            gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            // The buffer's row pitch is given to GL in pixels. 1024 bytes per row with 4-byte
            // blocks is a row length of 256.
            gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(c.b / info.bytesPerBlock));
            const size_t slice = c.d & 0xFFFFFFFFu, level = c.d >> 32;
            const size_t w = c.f & 0xFFFFFFFFu, h = c.f >> 32;
            // One image per z. With a pixel pack buffer bound, the ReadPixels pointer is a byte
            // offset into the destination buffer: c.a plus z times the image pitch c.c.
            for (size_t z = 0; z < c.small; ++z)
            {
                const GLint l = GLint(s.firstLevel() + level);
                if (IsLayeredTexture(s))
                    gl.FramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s.glName(), l, GLint(s.textureType() == MTLTextureType3D ? c.index + z : s.firstSlice() + slice));
                else
                    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                        s.textureType() == MTLTextureTypeCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice) : s.glTarget(), s.glName(), l);
                gl.ReadPixels(GLint(c.e & 0xFFFFFFFFu), GLint(c.e >> 32), GLsizei(w), GLsizei(h), info.glFormat, info.glType,
                    reinterpret_cast<void*>(uintptr_t(c.a + z * c.c)));
            }
            // Pack state and bindings are put back to the GL defaults, so later reads and uploads
            // are not affected.
            gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
            gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
            gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            gl.DeleteFramebuffers(1, &framebuffer);
            // ReadPixels writes GL's layout. For formats that need conversion, the copy waits for
            // GL to finish, then converts each row in place in the buffer's CPU memory, with false
            // selecting the GL-to-Metal direction.
            if (info.conversion != kMetalConvertNone)
            {
                gl.Finish();
                uint8_t* bytes = static_cast<uint8_t*>(d.contents()) + c.a;
                for (size_t z = 0; z < c.small; ++z)
                    for (size_t y = 0; y < h; ++y)
                        MetalConvertPixels(info.conversion, false, bytes + z * c.c + y * c.b, bytes + z * c.c + y * c.b, w);
            }
            break;
        }
        case kMetalOpGenerateMipmaps:
        {
            const MTLTexture& t = *static_cast<MTLTexture*>(c.object);
            // GenerateMipmap rebuilds the levels from the texture's base level. The texture is
            // unbound afterwards.
            gl.BindTexture(t.glTarget(), t.glName());
            gl.GenerateMipmap(t.glTarget());
            gl.BindTexture(t.glTarget(), 0);
            break;
        }
        case kMetalOpFillBuffer:
        {
            // Builds c.b bytes of the value c.c on the CPU and writes them at offset c.a, because
            // GLES has no call to fill a buffer with a value.
            const std::vector<uint8_t> bytes(size_t(c.b), uint8_t(c.c));
            gl.BindBuffer(GL_COPY_WRITE_BUFFER, static_cast<MTLBuffer*>(c.object)->glName());
            gl.BufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(c.a), GLsizeiptr(c.b), bytes.data());
            break;
        }
    }
}

// Render pass descriptors: attachments with their load and store actions,
// clear values and resolve targets.
#pragma once

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTexture.h"
#include "Platform/Metal/MetalTypes.h"

// Each attachment holds its texture and resolve target through MTLRef, and
// setTexture/setResolveTexture replace them through reset rather than plain assignment.
struct MTLRenderPassAttachmentDescriptor
{
    MTLRef<MTLTexture> texture;
    size_t level = 0;
    size_t slice = 0;
    size_t depthPlane = 0;
    MTLLoadAction loadAction = MTLLoadActionDontCare;
    // The defaults pair DontCare on load with Store on store, so the attachment starts undefined
    // unless loadAction is set to Clear or Load, and its rendered result is kept.
    MTLStoreAction storeAction = MTLStoreActionStore;
    MTLRef<MTLTexture> resolveTexture;
    size_t resolveLevel = 0;
    size_t resolveSlice = 0;

    void setTexture(MTLTexture* t) { texture.reset(t); }
    void setResolveTexture(MTLTexture* t) { resolveTexture.reset(t); }
};

struct MTLRenderPassColorAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    // Defaults to opaque black, with alpha 1.
    MTLClearColor clearColor { 0, 0, 0, 1 };
};
struct MTLRenderPassDepthAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    // Defaults to 1.0, the far end of a 0 to 1 depth range.
    double clearDepth = 1.0;
};
struct MTLRenderPassStencilAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};

struct MTLRenderPassDescriptor
{
    // Colour attachments are indexed 0 to 7 in a fixed array, so any index from 8 up is out of
    // bounds.
    static const int kMaxColorAttachments = 8;
    MTLRenderPassColorAttachmentDescriptor colorAttachments[kMaxColorAttachments];
    MTLRenderPassDepthAttachmentDescriptor depthAttachment;
    MTLRenderPassStencilAttachmentDescriptor stencilAttachment;
    size_t renderTargetArrayLength = 0;

    // Returns a default-constructed descriptor, the same as declaring one.
    static MTLRenderPassDescriptor renderPassDescriptor() { return MTLRenderPassDescriptor(); }
};

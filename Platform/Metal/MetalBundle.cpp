/*
 * Answers lookups of descriptor class names from a fixed table. Each entry carries a
 * null-terminated list of the properties it reports. All lookups go through one bundle shared by
 * the process, and a name is matched exactly and case-sensitively, with the first equal entry
 * winning.
 */
#include "Platform/Metal/MetalBundle.h"

namespace
{
// An empty list is just its terminator, so hasProperty finds nothing in it.
const char* const kNoProperties[] = { nullptr };
// Of the classes in the table, only the texture descriptor reports any properties, and it reports
// these two.
const char* const kTextureDescriptorProperties[] = { "usage", "storageMode", nullptr };

const MetalClass kClasses[] = {
    { "MTLDepthStencilDescriptor", kNoProperties },
    { "MTLStencilDescriptor", kNoProperties },
    { "MTLRenderPipelineDescriptor", kNoProperties },
    { "MTLComputePipelineDescriptor", kNoProperties },
    { "MTLRenderPipelineColorAttachmentDescriptor", kNoProperties },
    { "MTLRenderPassDescriptor", kNoProperties },
    { "MTLRenderPassAttachmentDescriptor", kNoProperties },
    { "MTLRenderPassColorAttachmentDescriptor", kNoProperties },
    { "MTLRenderPassDepthAttachmentDescriptor", kNoProperties },
    { "MTLRenderPassStencilAttachmentDescriptor", kNoProperties },
    { "MTLSamplerDescriptor", kNoProperties },
    { "MTLVertexDescriptor", kNoProperties },
    { "MTLVertexAttributeDescriptor", kNoProperties },
    { "MTLVertexBufferLayoutDescriptor", kNoProperties },
    { "MTLTextureDescriptor", kTextureDescriptorProperties },
    { "MTLCompileOptions", kNoProperties },
};
}

const MetalBundle& MetalBundle::Shared()
{
    // A function-local static is made once, and C++11 makes its first use safe from any thread.
    static const MetalBundle bundle;
    return bundle;
}

const MetalClass* MetalBundle::classNamed(const char* name) const
{
    // A null name is answered before strcmp, which must not receive null.
    if (name == nullptr)
        return nullptr;
    for (const MetalClass& c : kClasses)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

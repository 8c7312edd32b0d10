/*
 * Turns the engine's blend, depth, stencil and raster descriptions into the records that
 * GLESStateObjects interns, and builds the descriptions of a context's reset state. Those records
 * are ordered and deduplicated with memcmp. Each translator therefore sets flag fields to 0 or 1
 * and zeroes spare bytes, so descriptions with the same meaning produce identical bytes and intern
 * to one object. GL values are looked up once here through GLESTranslation, not on each apply.
 */
#include "Runtime/GfxDevice/opengles/GLESStateObjects.h"

#include "Runtime/GfxDevice/opengles/GLESTranslation.h"

namespace
{
// Engine blend operations 3 and 4 are min and max; 21 and above advanced.
const int kBlendOperationMin = 3;
const int kBlendOperationMax = 4;
// Any colour operation from 21 upward is flagged as advanced; alpha operations are checked only
// for min and max.
const int kBlendOperationFirstAdvanced = 21;

bool IsDefaultBlendTarget(const GfxBlendTarget& target)
{
    // colorWriteMask is not compared, so a target that differs from the default only in its write
    // mask does not turn blending on.
    return target.srcColor == 1 && target.dstColor == 0 && target.srcAlpha == 1 && target.dstAlpha == 0 && target.colorOp == 0 && target.alphaOp == 0;
}

GLESStencilFace TranslateStencilFace(const GfxStencilFace& face)
{
    GLESStencilFace out;
    out.function = GLESTranslation::Comparison(face.func);
    out.fail = GLESTranslation::StencilOperation(face.fail);
    out.depthFail = GLESTranslation::StencilOperation(face.zFail);
    out.pass = GLESTranslation::StencilOperation(face.pass);
    return out;
}
}

GLESDepthState TranslateDepthState(const GfxDepthState& desc)
{
    GLESDepthState state;
    // Any nonzero value becomes 1, so depthWrite 7 and depthWrite 1 intern as the same state.
    state.depthWrite = desc.depthWrite != 0 ? 1 : 0;
    // Functions above 8 are clamped to 8, which keeps the stored value in the record's 0-8 range.
    state.function = desc.depthFunc <= 8 ? desc.depthFunc : 8;
    // All four bytes of the record are assigned, so no byte is left undefined for the byte-wise
    // compare.
    state.glFunction = uint16_t(GLESTranslation::Comparison(state.function));
    return state;
}

GLESStencilState TranslateStencilState(const GfxStencilState& desc)
{
    GLESStencilState state;
    // Clears the spare byte, which none of the assignments below touch.
    std::memset(&state, 0, sizeof(state));
    state.enabled = desc.enabled != 0 ? 1 : 0;
    state.readMask = desc.readMask;
    state.writeMask = desc.writeMask;
    state.front = TranslateStencilFace(desc.front);
    state.back = TranslateStencilFace(desc.back);
    return state;
}

GLESBlendState TranslateBlendState(const GfxBlendState& desc)
{
    GLESBlendState state;
    std::memset(&state, 0, sizeof(state));
    state.desc = desc;
    // Zeroed so that whatever the caller left in the spare bytes does not make equal descriptions
    // compare unequal.
    std::memset(state.desc.spare, 0, sizeof(state.desc.spare));
    bool anyBlending = desc.separateMRTBlend != 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        GfxBlendTarget& source = state.desc.targets[i];
        // Zeroed in the stored copy, which both the translation and IsDefaultBlendTarget read.
        source.spare = 0;
        GLESBlendTarget& target = state.targets[i];
        target.srcColor = GLESTranslation::BlendFactor(source.srcColor);
        target.dstColor = GLESTranslation::BlendFactor(source.dstColor);
        target.srcAlpha = GLESTranslation::BlendFactor(source.srcAlpha);
        target.dstAlpha = GLESTranslation::BlendFactor(source.dstAlpha);
        target.colorEquation = GLESTranslation::BlendOperation(source.colorOp);
        target.alphaEquation = GLESTranslation::BlendOperation(source.alphaOp);
        const bool minMax = source.colorOp == kBlendOperationMin || source.colorOp == kBlendOperationMax
            || source.alphaOp == kBlendOperationMin || source.alphaOp == kBlendOperationMax;
        const bool advanced = source.colorOp >= kBlendOperationFirstAdvanced;
        // For example, colorOp 4 sets only kGLESBlendMinMax (1), and colorOp 21 sets only
        // kGLESBlendAdvanced (2).
        target.flags = (minMax ? kGLESBlendMinMax : 0u) | (advanced ? kGLESBlendAdvanced : 0u);
        // separateMRTBlend on its own enables blending, even when every target keeps the default
        // values.
        anyBlending = anyBlending || !IsDefaultBlendTarget(source);
    }
    state.blendingEnabled = anyBlending ? 1 : 0;
    return state;
}

GLESRasterState TranslateRasterState(const GfxRasterState& desc)
{
    GLESRasterState state;
    state.desc = desc;
    // Set to 0 or 1 for the same reason as depthWrite.
    state.desc.depthClip = desc.depthClip != 0 ? 1 : 0;
    std::memset(state.desc.spare, 0, sizeof(state.desc.spare));
    return state;
}

GfxBlendState DefaultBlendDescription()
{
    GfxBlendState desc;
    // Zeroed first, so every field not set below is 0, including both destination factors and both
    // operations.
    std::memset(&desc, 0, sizeof(desc));
    for (GfxBlendTarget& target : desc.targets)
    {
        target.colorWriteMask = 15;
        target.srcColor = 1;
        target.srcAlpha = 1;
    }
    return desc;
}

GfxDepthState NoDepthBufferDescription()
{
    GfxDepthState desc;
    desc.depthWrite = 0;
    desc.depthFunc = 8;
    return desc;
}

GfxStencilState DefaultStencilDescription()
{
    GfxStencilState desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.readMask = 255;
    desc.writeMask = 255;
    desc.front.func = desc.back.func = 8;
    return desc;
}

GfxRasterState DefaultRasterDescription()
{
    GfxRasterState desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.cullMode = 2;
    desc.depthClip = 1;
    return desc;
}

// The OpenGL ES device's fixed-function state: interned state objects
// applied against the state applied last, front face, forced culling, depth
// bias, sRGB writes, viewport, scissor and the clear with forced masks.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// A null surface and a surface whose creation failed both count as having no buffer. SetBlendState
// and SetDepthState then swap in states that write nothing to it.
bool HasNoBuffer(const RenderSurfaceBase* surface)
{
    return surface == nullptr || (surface->flags & kSurfaceCreateFailed) != 0;
}

// Turns one bit of a 4-bit colour write mask into a GL boolean. Callers pass bit 3 for red down to
// bit 0 for alpha, so mask 8 enables only red and 15 enables all four channels.
GLboolean MaskBit(uint8_t mask, int bit)
{
    return (mask & (1 << bit)) != 0 ? GL_TRUE : GL_FALSE;
}

// 0 the single-equation call, 1 the separate one, 2 none.
int EquationMode(const GLESBlendTarget& target, const GraphicsCaps& caps)
{
    // An advanced equation goes through the single-equation call, and only when the caps report
    // support. Without support the caller sends nothing.
    if ((target.flags & kGLESBlendAdvanced) != 0)
        return caps.hasBlendAdvanced ? 0 : 2;
    // Min and max without caps support also return 2, so ApplyBlendState sends no equation and GL
    // keeps whatever equation it last received.
    if ((target.flags & kGLESBlendMinMax) != 0 && !caps.hasBlendMinMax)
        return 2;
    return 1;
}

// ApplyBlendState uses this per target to skip resending factors that are unchanged. SameEquations
// plays the same role for equations.
bool SameFactors(const GLESBlendTarget& a, const GLESBlendTarget& b)
{
    return a.srcColor == b.srcColor && a.dstColor == b.dstColor && a.srcAlpha == b.srcAlpha && a.dstAlpha == b.dstAlpha;
}

bool SameEquations(const GLESBlendTarget& a, const GLESBlendTarget& b)
{
    return a.colorEquation == b.colorEquation && a.alphaEquation == b.alphaEquation;
}
}

// ---- Creation ----

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& desc)
{
    // Intern hands back one stored object for equal translated descriptions, so equal descriptions
    // give the same pointer. Every Apply method relies on that to skip work by comparing pointers.
    // The casts only turn the interned object into the opaque device handle, which the Set methods
    // cast back.
    return reinterpret_cast<DeviceBlendState*>(const_cast<GLESBlendState*>(m_States.Intern(TranslateBlendState(desc))));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& desc)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<GLESDepthState*>(m_States.Intern(TranslateDepthState(desc))));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& desc)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<GLESStencilState*>(m_States.Intern(TranslateStencilState(desc))));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& desc)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<GLESRasterState*>(m_States.Intern(TranslateRasterState(desc))));
}

// Only the cached pointers and flags change; no GL call is made. The Apply methods diff against
// these, so they have to match GL or a later set would skip calls it needs.
void GfxDeviceGLES::ResetStateObjects()
{
    // The driver's reset puts GL in exactly these states.
    m_CurrentBlend = m_DefaultBlend;
    // Depth starts as the no-depth-buffer state rather than a default state. Any real depth state
    // set afterwards therefore differs by pointer and gets sent.
    m_CurrentDepth = m_NoDepthBufferState;
    m_CurrentStencil = m_DefaultStencil;
    m_CurrentRaster = m_DefaultRaster;
    m_AppliedStencilRef = 0;
    m_SRGBWriteApplied = false;
}

// ---- Blend ----

const GLESBlendState* GfxDeviceGLES::DeriveBlendState(const GLESBlendState* state, uint8_t writeMask)
{
    // A null state derives from the current one. Every target's write mask is set to writeMask.
    // When no target's mask changes, the base is returned without interning. For example,
    // ClearWithForcedMasks passes 15 for all channels.
    const GLESBlendState* base = state != nullptr ? state : m_CurrentBlend;
    GfxBlendState desc = base->desc;
    bool changed = false;
    for (GfxBlendTarget& target : desc.targets)
    {
        changed = changed || target.colorWriteMask != writeMask;
        target.colorWriteMask = writeMask;
    }
    return changed ? m_States.Intern(TranslateBlendState(desc)) : base;
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    // A null handle reapplies the current state. It still goes through the buffer checks below, so
    // a change of render target is picked up.
    const GLESBlendState* blend = state != nullptr ? reinterpret_cast<const GLESBlendState*>(state) : m_CurrentBlend;
    // With no colour buffer at slot 0, the blend factors stay and every mask becomes 0. Otherwise,
    // if target 0 writes nothing, the whole state becomes m_NoColorWriteState, even when other
    // targets do write.
    if (HasNoBuffer(GetActiveRenderColorSurface(0)))
        blend = DeriveBlendState(blend, 0);
    else if (blend->desc.targets[0].colorWriteMask == 0)
        blend = m_NoColorWriteState;
    ApplyBlendState(blend, GetActiveRenderTargetCount());
}

void GfxDeviceGLES::ApplyBlendState(const GLESBlendState* next, int targetCount)
{
    const GLESBlendState* current = m_CurrentBlend;
    // Interning makes pointer equality mean equal state, so an unchanged state costs nothing.
    if (next == current)
        return;
    m_CurrentBlend = next;
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLESEntryPointTable& gl = m_Driver.gl;
    // Switching between shared and per-target blending changes which GL calls carry the values.
    // Cached per-target values then no longer describe GL, so masks and factors are resent.
    const bool perTargetChanged = next->desc.separateMRTBlend != current->desc.separateMRTBlend;

    if (next->blendingEnabled)
    {
        if (!current->blendingEnabled)
            m_Driver.Enable(kGLESCapBlend);
        // The disabled branch sends only the mask. When blending was off, the current state's
        // factors and equations were never sent, so they must all go out now.
        const bool forced = perTargetChanged || !current->blendingEnabled;
        // Per-target calls need both indexed entry points. Without them only target 0 is set,
        // through the shared calls.
        const bool perTarget = next->desc.separateMRTBlend != 0 && gl.glColorMaski != nullptr && gl.glBlendFuncSeparatei != nullptr;
        // The count is clamped between 1 and kMaxSupportedRenderTargets, so a target count of 0
        // still sets target 0.
        const int count = perTarget ? std::max(1, std::min(targetCount, int(kMaxSupportedRenderTargets))) : 1;
        for (int i = 0; i < count; ++i)
        {
            const uint8_t mask = next->desc.targets[i].colorWriteMask;
            const GLESBlendTarget& n = next->targets[i];
            const GLESBlendTarget& c = current->targets[i];
            if (perTargetChanged || mask != current->desc.targets[i].colorWriteMask)
            {
                if (perTarget)
                    gl.glColorMaski(GLuint(i), MaskBit(mask, 3), MaskBit(mask, 2), MaskBit(mask, 1), MaskBit(mask, 0));
                else
                    gl.glColorMask(MaskBit(mask, 3), MaskBit(mask, 2), MaskBit(mask, 1), MaskBit(mask, 0));
            }
            if (forced || !SameFactors(n, c))
            {
                if (perTarget)
                    gl.glBlendFuncSeparatei(GLuint(i), n.srcColor, n.dstColor, n.srcAlpha, n.dstAlpha);
                else
                    gl.glBlendFuncSeparate(n.srcColor, n.dstColor, n.srcAlpha, n.dstAlpha);
            }
            if (forced || !SameEquations(n, c))
            {
                // Mode 2 sends nothing, yet next is already recorded as current.
                const int mode = EquationMode(n, caps);
                if (mode == 0)
                {
                    // The indexed equation call is used only when it exists; otherwise the shared
                    // call sets every target.
                    if (perTarget && gl.glBlendEquationi != nullptr)
                        gl.glBlendEquationi(GLuint(i), n.colorEquation);
                    else
                        gl.glBlendEquation(n.colorEquation);
                }
                else if (mode == 1)
                {
                    if (perTarget && gl.glBlendEquationSeparatei != nullptr)
                        gl.glBlendEquationSeparatei(GLuint(i), n.colorEquation, n.alphaEquation);
                    else
                        gl.glBlendEquationSeparate(n.colorEquation, n.alphaEquation);
                }
            }
        }
    }
    else
    {
        // Only target 0's mask is sent, through the shared call, even for a per-target state.
        if (current->blendingEnabled)
            m_Driver.Disable(kGLESCapBlend);
        const uint8_t mask = next->desc.targets[0].colorWriteMask;
        if (perTargetChanged || mask != current->desc.targets[0].colorWriteMask)
            gl.glColorMask(MaskBit(mask, 3), MaskBit(mask, 2), MaskBit(mask, 1), MaskBit(mask, 0));
    }
    // Alpha-to-coverage is sent on every change of blend state rather than compared with the
    // current one.
    if (next->desc.alphaToCoverage != 0)
        m_Driver.Enable(kGLESCapSampleAlphaToCoverage);
    else
        m_Driver.Disable(kGLESCapSampleAlphaToCoverage);
}

// ---- Depth and stencil ----

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    // A null handle reapplies the current state. With no depth surface, the no-depth-buffer state
    // replaces whatever was requested.
    const GLESDepthState* depth = state != nullptr ? reinterpret_cast<const GLESDepthState*>(state) : m_CurrentDepth;
    if (HasNoBuffer(GetActiveRenderDepthSurface()))
        depth = m_NoDepthBufferState;
    ApplyDepthState(depth);
}

void GfxDeviceGLES::ApplyDepthState(const GLESDepthState* next)
{
    const GLESDepthState* current = m_CurrentDepth;
    if (next == current)
        return;
    m_CurrentDepth = next;
    // The stored function is compared, but the translated glFunction is what gets sent.
    if (next->function != current->function)
        m_Driver.gl.glDepthFunc(next->glFunction);
    if (next->depthWrite != current->depthWrite)
        m_Driver.gl.glDepthMask(next->depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // A null handle keeps the current stencil state but still applies the new reference.
    const GLESStencilState* stencil = state != nullptr ? reinterpret_cast<const GLESStencilState*>(state) : m_CurrentStencil;
    ApplyStencilState(stencil, stencilRef);
}

void GfxDeviceGLES::SetStencilReference(int stencilRef)
{
    ApplyStencilState(m_CurrentStencil, stencilRef);
}

void GfxDeviceGLES::ApplyStencilState(const GLESStencilState* next, int stencilRef)
{
    // The reference is recorded even when nothing is sent, because ClearWithForcedMasks reapplies
    // m_StencilRef.
    m_StencilRef = stencilRef;
    // The skip needs both the same pointer and the same reference. Otherwise the enable flag, both
    // faces and the write mask are all resent. The test counts two function calls for each apply.
    if (next == m_CurrentStencil && stencilRef == m_AppliedStencilRef)
        return;
    m_CurrentStencil = next;
    m_AppliedStencilRef = stencilRef;
    GLESEntryPointTable& gl = m_Driver.gl;
    if (next->enabled)
        m_Driver.Enable(kGLESCapStencilTest);
    else
        m_Driver.Disable(kGLESCapStencilTest);
    gl.glStencilFuncSeparate(GL_FRONT, next->front.function, stencilRef, next->readMask);
    gl.glStencilOpSeparate(GL_FRONT, next->front.fail, next->front.depthFail, next->front.pass);
    gl.glStencilFuncSeparate(GL_BACK, next->back.function, stencilRef, next->readMask);
    gl.glStencilOpSeparate(GL_BACK, next->back.fail, next->back.depthFail, next->back.pass);
    gl.glStencilMask(next->writeMask);
}

// ---- Raster ----

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // m_RequestedRaster keeps the engine's own request, before the device bias or forced culling
    // is added. A null handle passes the already-applied state back through ApplyRasterState.
    if (state != nullptr)
        m_RequestedRaster = reinterpret_cast<const GLESRasterState*>(state);
    ApplyRasterState(state != nullptr ? m_RequestedRaster : m_CurrentRaster);
}

void GfxDeviceGLES::SetForcedCullMode(int cullMode)
{
    if (cullMode == m_ForcedCullMode)
        return;
    // A value of -1 means no forced mode; ApplyRasterState checks for it.
    m_ForcedCullMode = cullMode;
    m_BuiltinParams.forcedCullMode = cullMode;
    MarkTransformDirty();
    // From the engine's own last request: the applied state already carries
    // the device bias and the previous forced mode, which would stay in force.
    ApplyRasterState(m_RequestedRaster != nullptr ? m_RequestedRaster : m_DefaultRaster);
}

void GfxDeviceGLES::ApplyRasterState(const GLESRasterState* requested)
{
    // The derivation runs in order: the device bias is added, then the forced cull mode, and each
    // step interns a new state. Example: a bias of 0.5 plus a raster bias of 1 gives int32_t(1.5),
    // which is 1.
    const GLESRasterState* next = requested;
    float bias = 0.0f, slope = 0.0f;
    GetDepthBias(bias, slope);
    if (bias != 0.0f || slope != 0.0f)
    {
        GfxRasterState desc = next->desc;
        desc.depthBias = int32_t(bias + float(desc.depthBias));
        desc.slopeScaledDepthBias = slope + desc.slopeScaledDepthBias;
        next = m_States.Intern(TranslateRasterState(desc));
    }
    // The cull override comes after the bias, so a forced mode keeps the added bias.
    if (m_ForcedCullMode != -1)
    {
        GfxRasterState desc = next->desc;
        desc.cullMode = m_ForcedCullMode;
        next = m_States.Intern(TranslateRasterState(desc));
    }
    const GLESRasterState* current = m_CurrentRaster;
    if (next == current)
        return;
    m_CurrentRaster = next;
    const GfxRasterState& n = next->desc;
    const GfxRasterState& c = current->desc;
    // Only fields that differ from the current state are sent.
    if (n.cullMode != c.cullMode)
        m_Driver.SetCullMode(n.cullMode);
    // A depthClip of 0 turns depth clamp on. Without the clamp cap, differences in depthClip have
    // no GL effect.
    if (GetGraphicsCaps().gles.hasDepthClamp && n.depthClip != c.depthClip)
    {
        if (n.depthClip != 0)
            m_Driver.Disable(kGLESCapDepthClamp);
        else
            m_Driver.Enable(kGLESCapDepthClamp);
    }
    // glPolygonOffset takes the slope as its factor and the bias as its units. Fill offset stays
    // enabled only while either value is nonzero.
    if (n.slopeScaledDepthBias != c.slopeScaledDepthBias || n.depthBias != c.depthBias)
    {
        m_Driver.gl.glPolygonOffset(n.slopeScaledDepthBias, float(n.depthBias));
        if (n.slopeScaledDepthBias != 0.0f || n.depthBias != 0)
            m_Driver.Enable(kGLESCapPolygonOffsetFill);
        else
            m_Driver.Disable(kGLESCapPolygonOffsetFill);
    }
}

// ---- Front face and sRGB ----

void GfxDeviceGLES::ApplyFrontFace()
{
    // When the two flags are equal (both false or both true), the front face is GL_CW; when
    // exactly one is inverted, it is GL_CCW. The face is sent unconditionally, so callers do their
    // own change check.
    m_Driver.gl.glFrontFace(m_UserFrontFaceInverted == m_GeometryFrontFaceInverted ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserFrontFaceInverted(bool inverted)
{
    if (inverted == m_UserFrontFaceInverted)
        return;
    m_UserFrontFaceInverted = inverted;
    // Only the user flag goes into the builtin parameters and marks transforms dirty. The geometry
    // flag below changes GL alone.
    m_BuiltinParams.userFrontFaceInverted = inverted;
    MarkTransformDirty();
    ApplyFrontFace();
}

void GfxDeviceGLES::SetInvertFrontFace(bool inverted)
{
    if (inverted == m_GeometryFrontFaceInverted)
        return;
    m_GeometryFrontFaceInverted = inverted;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWriteRequested = enable;
    ApplySRGBWrite();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The value reported ignores m_SRGBAllowedByTarget. It is the request, and only when both sRGB
    // caps are present.
    return caps.hasSRGB && caps.gles.hasFramebufferSRGBControl ? m_SRGBWriteRequested : false;
}

void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without sRGB support nothing happens, and m_SRGBWriteApplied keeps its value.
    if (!caps.hasSRGB)
        return;
    // When sRGB writes follow the render target, the target must also allow them.
    const bool effective = m_SRGBWriteRequested && (!caps.srgbWriteFollowsRenderTarget || m_SRGBAllowedByTarget);
    if (effective == m_SRGBWriteApplied)
        return;
    if (caps.gles.hasFramebufferSRGBControl)
    {
        if (effective)
            m_Driver.Enable(kGLESCapFramebufferSRGB);
        else
            m_Driver.Disable(kGLESCapFramebufferSRGB);
    }
    // The flag is updated even without framebuffer sRGB control, when no GL call was made, so it
    // tracks the effective value.
    m_SRGBWriteApplied = effective;
}

// ---- Viewport and scissor ----

void GfxDeviceGLES::SetViewport(const GfxViewport& viewport)
{
    // The viewport is always stored. In multi-pass stereo (mode 1), ApplyStereoTarget restores it
    // once that mode ends.
    m_Viewport = viewport;
    // Multi-pass stereo applies each eye's own viewport.
    if (m_BuiltinParams.stereoTarget != 1)
        GetFramebuffers().SetViewport(viewport);
}

void GfxDeviceGLES::SetScissorRect(const GfxViewport& rect)
{
    // The scissor test is enabled only on the transition, tracked by m_ScissorEnabled.
    // DisableScissor keeps m_Scissor.
    if (!m_ScissorEnabled)
    {
        m_Driver.Enable(kGLESCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    GetFramebuffers().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Driver.Disable(kGLESCapScissorTest);
    m_ScissorEnabled = false;
}

// ---- Clear ----

void GfxDeviceGLES::ClearWithForcedMasks(bool color, bool depth, bool stencil, const float colorValue[4], float depthValue, int stencilValue)
{
    GLbitfield bits = 0;
    if (color)
    {
        // A count of 1 means the per-target path sets only target 0. The full-mask state stays
        // current after the clear.
        ApplyBlendState(DeriveBlendState(m_CurrentBlend, 15), 1);
        bits |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCaps().gles.hasNVCoverageSample)
            bits |= 0x8000; // GL_COVERAGE_BUFFER_BIT_NV
    }
    if (depth)
    {
        // The new description keeps the current function and turns writes on. It stays current
        // after the clear.
        if (m_CurrentDepth->depthWrite == 0)
        {
            GfxDepthState desc;
            desc.depthWrite = 1;
            desc.depthFunc = m_CurrentDepth->function;
            ApplyDepthState(m_States.Intern(TranslateDepthState(desc)));
        }
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil)
    {
        const GLESStencilState* full = m_CurrentStencil;
        if (full->writeMask != 255)
        {
            // The GLES state is copied and interned directly, not rebuilt from a description.
            GLESStencilState copy = *full;
            copy.writeMask = 255;
            full = m_States.Intern(copy);
        }
        // m_StencilRef is reapplied so the clear leaves the reference unchanged.
        ApplyStencilState(full, m_StencilRef);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    m_Driver.Clear(bits, colorValue, depthValue, stencilValue, false);
}

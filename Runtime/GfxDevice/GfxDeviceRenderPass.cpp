// The device-independent side of render targets and render passes: the
// checking entry points and the base emulation of passes through
// SetRenderTargets and Clear.
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Sign-extends the low `bits` bits of value to an int32_t. Higher bits are masked off, then XOR
// with the sign bit and subtracting it maps the top half of the range to negatives. With bits 4,
// 0xF gives (0xF ^ 0x8) - 0x8 = 7 - 8 = -1, while 0x5 gives (0x5 ^ 0x8) - 0x8 = 5.
int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    value &= (1u << bits) - 1u;
    return int32_t((value ^ sign) - sign);
}

// The negative test runs first, so -1 is refused before the cast to size_t could turn it into a
// huge value that is then compared.
bool IsValidAttachmentIndex(int32_t index, size_t attachmentCount)
{
    return index >= 0 && size_t(index) < attachmentCount;
}
}

// Every field is zeroed: no color targets, null depth, zero count, mip and slice. The one
// exception is cubemapFace, which is -1. Callers fill only what they need, and unset color slots
// read as null.
RenderTargetSetup MakeEmptyRenderTargetSetup()
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.cubemapFace = -1;
    return setup;
}

// Face goes in the top 4 bits, mip in the next 8 and slice in the low 20. Each is masked to its
// width, so values outside face -8..7, mip -128..127 or slice -524288..524287 lose high bits.
// Example: (-1, 2, 5) gives 0xF0000000 | 0x00200000 | 5 = 0xF0200005.
int32_t PackRenderTargetSelector(int face, int mip, int slice)
{
    return int32_t((uint32_t(face) & 0xFu) << 28 | (uint32_t(mip) & 0xFFu) << 20 | (uint32_t(slice) & 0xFFFFFu));
}

// The unsigned shift brings the top 4 bits down with zeros above, and SignExtend restores the
// sign, so 0xF0200005 yields -1.
int UnpackRenderTargetFace(int32_t selector)
{
    return SignExtend(uint32_t(selector) >> 28, 4);
}

// The shift leaves face and mip together (0xF02 for 0xF0200005); SignExtend keeps only the low 8
// bits, giving 2.
int UnpackRenderTargetMip(int32_t selector)
{
    return SignExtend(uint32_t(selector) >> 20, 8);
}

// The low 20 bits are read signed, so 0xF0200005 yields 5 and a packed -3 reads back as -3.
int UnpackRenderTargetSlice(int32_t selector)
{
    return SignExtend(uint32_t(selector), 20);
}

// Refuses the setup with one error and no state change in these cases: the count is outside
// 0..kMaxSupportedRenderTargets, a used color slot is null or holds a depth surface, or depth
// holds a color surface. Only a setup that passes updates the active face, mip and slice, marks
// the builtin parameters changed and reaches SetRenderTargetsImpl. Emulated subpasses also come
// through here.
void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The count is checked first because it bounds the loop over the color slots below.
    if (setup.colorCount < 0 || setup.colorCount > kMaxSupportedRenderTargets)
    {
        ErrorString(FormatString("SetRenderTargets: Invalid color target count %d (at most %d)", setup.colorCount, int(kMaxSupportedRenderTargets)).c_str());
        return;
    }
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (setup.color[i] == nullptr)
        {
            ErrorString(FormatString("SetRenderTargets: Color render target %d is NULL", i).c_str());
            return;
        }
        if (!setup.color[i]->colorSurface)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    // A null depth is accepted and means no depth target.
    if (setup.depth != nullptr && setup.depth->colorSurface)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    // These are written only after every check passes, so a refused setup keeps the previous
    // active values.
    m_BuiltinParams.activeCubemapFace = setup.cubemapFace;
    m_BuiltinParams.activeMipLevel = setup.mipLevel;
    m_BuiltinParams.activeDepthSlice = setup.depthSlice;
    m_BuiltinParams.builtinParamsChanged = true;
    SetRenderTargetsImpl(setup);
}

// Checks the whole pass before touching any state. Any failure logs one error and returns with the
// device still outside a pass. On success the setup is copied into the device, subpass 0 becomes
// current and BeginRenderPassImpl starts it.
void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    const dynamic_array<RenderPassAttachment>& attachments = setup.attachments;
    if (attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }

    // The first attachment sets the reference size and sample count. While the reference width or
    // height is 0, each next attachment replaces it, so with 0x0 then 512x256 the second becomes
    // the reference. Later attachments with a zero dimension are skipped, not compared.
    int referenceWidth = 0, referenceHeight = 0, referenceSamples = 0;
    for (size_t i = 0; i < attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = attachments[i].surface;
        if (surface == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        if (i == 0 || referenceWidth == 0 || referenceHeight == 0)
        {
            referenceWidth = surface->width;
            referenceHeight = surface->height;
            referenceSamples = surface->samples;
            continue;
        }
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != referenceWidth || surface->height != referenceHeight)
        {
            ErrorString(FormatString("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                referenceWidth, referenceHeight, surface->width, surface->height, int(i)).c_str());
            return;
        }
        if (surface->samples != referenceSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }

    // -1 means no depth attachment. Any other value, including other negatives, must index a depth
    // surface.
    if (setup.depthIndex != -1)
    {
        if (!IsValidAttachmentIndex(setup.depthIndex, attachments.size()))
        {
            ErrorString(FormatString("BeginRenderPass: Depth attachment index %d is out of range", setup.depthIndex).c_str());
            return;
        }
        if (attachments[size_t(setup.depthIndex)].surface->colorSurface)
        {
            ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
            return;
        }
    }

    // Counts are checked before indices, and input indices before color indices, so the first
    // broken rule in that order is the one reported.
    for (size_t pass = 0; pass < setup.subPasses.size(); ++pass)
    {
        const RenderSubPass& subPass = setup.subPasses[pass];
        if (subPass.colors.size() > kMaxSupportedRenderTargets)
        {
            ErrorString(FormatString("BeginRenderPass: Subpass %d has more than %d color attachments", int(pass), int(kMaxSupportedRenderTargets)).c_str());
            return;
        }
        if (subPass.inputs.size() > kMaxFramebufferFetchInputs)
        {
            ErrorString(FormatString("BeginRenderPass: Subpass %d has more than %d input attachments", int(pass), int(kMaxFramebufferFetchInputs)).c_str());
            return;
        }
        for (size_t i = 0; i < subPass.inputs.size(); ++i)
        {
            if (!IsValidAttachmentIndex(subPass.inputs[i], attachments.size()))
            {
                ErrorString(FormatString("BeginRenderPass: Input attachment index %d is out of range in subpass %d", subPass.inputs[i], int(pass)).c_str());
                return;
            }
        }
        for (size_t i = 0; i < subPass.colors.size(); ++i)
        {
            const int32_t index = subPass.colors[i];
            if (!IsValidAttachmentIndex(index, attachments.size()))
            {
                ErrorString(FormatString("BeginRenderPass: Color attachment index %d is out of range in subpass %d", index, int(pass)).c_str());
                return;
            }
            if (!attachments[size_t(index)].surface->colorSurface)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }
        }
    }

    // The Impl methods and later NextSubPass calls read these copies. m_CurrentSubPass must be 0
    // before BeginRenderPassImpl, which starts the subpass it names.
    m_SubPasses = setup.subPasses;
    m_Attachments = setup.attachments;
    m_DepthAttachmentIndex = setup.depthIndex;
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(setup);
}

// m_CurrentSubPass is -1 outside a pass. The counter advances before the bound check, so a call
// past the last subpass logs an error and leaves the counter beyond the end; EndRenderPass still
// closes the pass because it only tests for -1.
void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    ++m_CurrentSubPass;
    if (size_t(m_CurrentSubPass) < m_SubPasses.size())
        NextSubPassImpl();
    else
        ErrorString("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    // The Impl runs before the reset so it still sees the open pass.
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

// Precomputes the load and store action of every color attachment and of the depth attachment for
// every subpass, then starts subpass 0. The qualified call always runs the base NextSubPassImpl,
// even when a subclass overrides it.
void GfxDevice::BeginRenderPassImpl(const RenderPassSetup&)
{
    // Per attachment: used as an input, first use done. Passes rarely have
    // more than a handful of attachments; only larger ones allocate.
    const size_t attachmentCount = m_Attachments.size();
    // Holds two flags per attachment. Up to 32 attachments they sit on the stack; above that, one
    // zeroed heap buffer of twice the count is split into two halves.
    enum { kInlineAttachments = 32 };
    uint8_t inlineMarks[2][kInlineAttachments] = {};
    dynamic_array<uint8_t> heapMarks(kMemTempAlloc);
    uint8_t* usedAsInput = inlineMarks[0];
    uint8_t* firstUseDone = inlineMarks[1];
    if (attachmentCount > kInlineAttachments)
    {
        heapMarks.resize_initialized(attachmentCount * 2, 0);
        usedAsInput = heapMarks.data();
        firstUseDone = heapMarks.data() + attachmentCount;
    }
    // An attachment read as an input by any subpass is marked, whether that read comes before or
    // after the subpasses that write it.
    for (size_t pass = 0; pass < m_SubPasses.size(); ++pass)
    {
        const RenderSubPass& subPass = m_SubPasses[pass];
        for (size_t i = 0; i < subPass.inputs.size(); ++i)
            usedAsInput[size_t(subPass.inputs[i])] = 1;
    }

    // A clear load stays a clear only on the attachment's first use in pass order, as color or
    // depth; later uses load, so cleared contents aren't wiped again. Any input attachment is
    // stored whatever its own store action. Example: Clear/StoreDontCare read later as an input
    // becomes Clear/Store first, then Load/Store.
    auto resolve = [&](int32_t index, int32_t& load, int32_t& store) {
        const RenderPassAttachment& attachment = m_Attachments[size_t(index)];
        load = attachment.loadAction;
        if (load == kSurfaceClear)
        {
            if (firstUseDone[size_t(index)])
                load = kSurfaceLoad;
            else
                firstUseDone[size_t(index)] = 1;
        }
        store = usedAsInput[size_t(index)] ? int32_t(kSurfaceStore) : attachment.storeAction;
    };

    // Each entry is zeroed below before it is filled, so slots past a subpass's color count hold
    // zero.
    m_SubPassActions.resize_uninitialized(m_SubPasses.size());
    for (size_t pass = 0; pass < m_SubPasses.size(); ++pass)
    {
        SubPassActions& actions = m_SubPassActions[pass];
        std::memset(&actions, 0, sizeof(actions));
        const RenderSubPass& subPass = m_SubPasses[pass];
        for (size_t i = 0; i < subPass.colors.size(); ++i)
            resolve(subPass.colors[i], actions.colorLoad[i], actions.colorStore[i]);
        // Depth is resolved in every subpass, so it clears only in the first one and is loaded
        // afterwards.
        if (m_DepthAttachmentIndex != -1)
            resolve(m_DepthAttachmentIndex, actions.depthLoad, actions.depthStore);
    }
    GfxDevice::NextSubPassImpl();
}

// Builds the current subpass's RenderTargetSetup and at most one Clear from the precomputed
// actions, then binds its inputs as global textures. m_CurrentSubPass must already be a valid
// index.
void GfxDevice::NextSubPassImpl()
{
    const RenderSubPass& subPass = m_SubPasses[size_t(m_CurrentSubPass)];
    const SubPassActions& actions = m_SubPassActions[size_t(m_CurrentSubPass)];

    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    uint32_t clearFlags = 0;
    ColorRGBAf clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    float clearDepth = 0.0f;
    uint32_t clearStencil = 0;

    // Color slot i is the attachment at subPass.colors[i]. When several slots clear, one Clear
    // serves them all, with the color of the last clearing slot.
    setup.colorCount = int32_t(subPass.colors.size());
    for (size_t i = 0; i < subPass.colors.size(); ++i)
    {
        const RenderPassAttachment& attachment = m_Attachments[size_t(subPass.colors[i])];
        setup.color[i] = attachment.surface;
        setup.colorLoadAction[i] = uint8_t(actions.colorLoad[i]);
        setup.colorStoreAction[i] = uint8_t(actions.colorStore[i]);
        if (actions.colorLoad[i] == kSurfaceClear)
        {
            clearFlags |= kGfxClearColor;
            clearColor = ColorRGBAf(attachment.clearValue.color[0], attachment.clearValue.color[1], attachment.clearValue.color[2], attachment.clearValue.color[3]);
        }
    }

    // A depth-only sub-pass takes its target from the depth attachment.
    int32_t selectorSource = -1;
    // Face, mip and slice come from the first color attachment's selector, or from the depth
    // attachment when there are no colors. With neither, the empty setup keeps face -1 and mip and
    // slice 0.
    if (!subPass.colors.empty())
        selectorSource = subPass.colors[0];
    else if (m_DepthAttachmentIndex != -1)
        selectorSource = m_DepthAttachmentIndex;
    if (selectorSource != -1)
    {
        const int32_t selector = m_Attachments[size_t(selectorSource)].targetSelector;
        setup.mipLevel = UnpackRenderTargetMip(selector);
        setup.cubemapFace = UnpackRenderTargetFace(selector);
        setup.depthSlice = UnpackRenderTargetSlice(selector);
    }

    if (m_DepthAttachmentIndex != -1)
    {
        const RenderPassAttachment& depth = m_Attachments[size_t(m_DepthAttachmentIndex)];
        setup.depth = depth.surface;
        setup.depthLoadAction = uint8_t(actions.depthLoad);
        setup.depthStoreAction = uint8_t(actions.depthStore);
        if (actions.depthLoad == kSurfaceClear)
        {
            clearFlags |= kGfxClearDepthStencil;
            clearDepth = depth.clearValue.depthStencil.depth;
            clearStencil = uint32_t(depth.clearValue.depthStencil.stencil);
        }
    }
    if (subPass.readOnlyDepth)
        setup.flags |= kRenderTargetReadOnlyDepth;

    // SetRenderTargets rechecks the setup and updates the active face, mip and slice. The Clear
    // comes after it, so it acts on the targets just bound.
    SetRenderTargets(setup);
    if (clearFlags != 0)
        Clear(clearFlags, clearColor, clearDepth, clearStencil);

    // With no setter installed, inputs are not bound, but the targets and clear above still apply.
    GlobalShaderTextureSetter setTexture = GetGlobalShaderTextureSetter();
    if (setTexture == nullptr)
        return;
    // Input i binds under the i-th framebuffer-fetch name; BeginRenderPass caps the input count at
    // kMaxFramebufferFetchInputs.
    for (size_t i = 0; i < subPass.inputs.size(); ++i)
    {
        const RenderSurfaceBase* input = m_Attachments[size_t(subPass.inputs[i])].surface;
        setTexture(m_FramebufferFetchNames[i], input->textureID, kTexDim2D);
    }
}

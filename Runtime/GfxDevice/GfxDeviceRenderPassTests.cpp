/*
 * Drives the device-independent render target and render pass code through RecordingGfxDevice,
 * which records each setup, clear, rebind and call it receives. The fixture resets graphics caps,
 * empties the shared s_Bound list and installs RecordGlobalTexture as the global texture setter,
 * so input bindings made by emulated subpasses can be checked. Surfaces made through the Color and
 * Depth helpers are kept for TearDown to destroy. Errors are compared as exact message lists from
 * LogCapture, cleared before each case, and refused calls must leave no new setup and no open
 * pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One call to the global texture setter, as the tests see it.
struct BoundTexture
{
    std::string name;
    uint32_t textureID;
    int dimension;
};
// Shared with RecordGlobalTexture; SetUp empties it so each test sees only its own bindings.
std::vector<BoundTexture> s_Bound;

void RecordGlobalTexture(const FastPropertyName& name, uint32_t textureID, int dimension)
{
    s_Bound.push_back(BoundTexture{ name.GetName(), textureID, dimension });
}

class GfxDeviceRenderPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Caps start at their defaults, since a test that changes them would otherwise affect
        // surfaces made in later tests.
        GetGraphicsCaps().Reset();
        s_Bound.clear();
        SetGlobalShaderTextureSetter(&RecordGlobalTexture);
    }

    void TearDown() override
    {
        // The setter is removed first, so nothing records into s_Bound once the test is over, and
        // caps are reset again for the next test.
        SetGlobalShaderTextureSetter(nullptr);
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device.DestroyRenderSurface(surface);
        GetGraphicsCaps().Reset();
    }

    // Defaults are one sample, texture id 0 and no flags. The handle is stored so TearDown
    // destroys it.
    RenderSurfaceHandle Color(int width, int height, int samples = 1, uint32_t textureID = 0, uint32_t flags = 0)
    {
        m_Surfaces.push_back(m_Device.CreateRenderColorSurface(textureID, width, height, samples, 1, kTexDim2D, 0, flags));
        return m_Surfaces.back();
    }

    RenderSurfaceHandle Depth(int width, int height, uint32_t flags = 0)
    {
        m_Surfaces.push_back(m_Device.CreateRenderDepthSurface(0, width, height, 1, kTexDim2D, 0, flags));
        return m_Surfaces.back();
    }

    // The memset zeroes the clear values. The default selector 0 unpacks to face 0, mip 0 and
    // slice 0.
    static RenderPassAttachment Attachment(RenderSurfaceHandle surface, int load, int store, int32_t selector = 0)
    {
        RenderPassAttachment attachment;
        std::memset(&attachment, 0, sizeof(attachment));
        attachment.surface = surface;
        attachment.loadAction = load;
        attachment.storeAction = store;
        attachment.targetSelector = selector;
        return attachment;
    }

    static RenderSubPass SubPass(std::vector<int32_t> colors, std::vector<int32_t> inputs = {}, bool readOnlyDepth = false)
    {
        RenderSubPass pass;
        for (int32_t index : colors)
            pass.colors.push_back(index);
        for (int32_t index : inputs)
            pass.inputs.push_back(index);
        pass.readOnlyDepth = readOnlyDepth;
        return pass;
    }

    // Only message text is compared, in the order it was logged.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const LogCapture::Entry& entry : m_Log.Entries())
            messages.push_back(entry.message);
        return messages;
    }

    RecordingGfxDevice m_Device;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    LogCapture m_Log;
};

// One valid setup is recorded and sets the active mip, face and slice. Each broken copy below must
// log exactly one message and leave the record count and active mip unchanged.
TEST_F(GfxDeviceRenderPassTest, SetRenderTargetsStoresTheTargetAndRefusesWrongSurfaces)
{
    RenderSurfaceHandle color = Color(64, 32);
    RenderSurfaceHandle depth = Depth(64, 32);
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.mipLevel = 2;
    setup.cubemapFace = 3;
    setup.depthSlice = 4;
    m_Device.SetRenderTargets(setup);
    ASSERT_EQ(1u, m_Device.setups.size());
    EXPECT_EQ(2, m_Device.GetActiveMipLevel());
    EXPECT_EQ(3, m_Device.GetActiveCubemapFace());
    EXPECT_EQ(4, m_Device.GetActiveDepthSlice());
    EXPECT_EQ(64, m_Device.GetActiveRenderTargetWidth());

    struct Case
    {
        RenderTargetSetup setup;
        const char* message;
    };
    RenderTargetSetup depthAsColor = setup;
    depthAsColor.color[0] = depth;
    RenderTargetSetup colorAsDepth = setup;
    colorAsDepth.depth = color;
    RenderTargetSetup tooMany = setup;
    tooMany.colorCount = 9;
    RenderTargetSetup negative = setup;
    negative.colorCount = -1;
    RenderTargetSetup missing = setup;
    // MakeEmptyRenderTargetSetup left color[1] null, so a count of 2 fails the null check at index
    // 1.
    missing.colorCount = 2;
    const Case cases[] = {
        { depthAsColor, "SetRenderTargets: Cannot set a depth surface as a color render target" },
        { colorAsDepth, "SetRenderTargets: Cannot set a color surface as a depth render target" },
        { tooMany, "SetRenderTargets: Invalid color target count 9 (at most 8)" },
        { negative, "SetRenderTargets: Invalid color target count -1 (at most 8)" },
        { missing, "SetRenderTargets: Color render target 1 is NULL" },
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        m_Device.SetRenderTargets(c.setup);
        EXPECT_EQ(std::vector<std::string>{ c.message }, Messages());
    }
    EXPECT_EQ(1u, m_Device.setups.size());
    EXPECT_EQ(2, m_Device.GetActiveMipLevel());
}

TEST_F(GfxDeviceRenderPassTest, AttachmentChecksRefuseThePass)
{
    RenderSurfaceHandle empty = Color(0, 0);
    RenderSurfaceHandle wide = Color(512, 256);
    RenderSurfaceHandle square = Color(512, 512);
    RenderSurfaceHandle squareAA = Color(512, 512, 4);
    RenderSurfaceHandle depth = Depth(512, 256);

    // A 0 x 0 attachment is no reference: the next one becomes it.
    RenderPassSetup accepted;
    accepted.attachments.push_back(Attachment(empty, kSurfaceLoad, kSurfaceStore));
    accepted.attachments.push_back(Attachment(wide, kSurfaceLoad, kSurfaceStore));
    accepted.subPasses.push_back(SubPass({ 1 }));
    m_Device.BeginRenderPass(accepted);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(m_Device.IsInsideRenderPass());
    // The pass is closed so the refused cases start outside a pass.
    m_Device.EndRenderPass();

    struct Case
    {
        std::vector<RenderPassAttachment> attachments;
        std::vector<RenderSubPass> subPasses;
        int depthIndex;
        const char* message;
    };
    // Nine references to the valid attachment 0 make the count rule the only one broken, here for
    // colors and below for inputs; the tests expect a limit of 8 for both.
    std::vector<RenderSubPass> nine(1);
    for (int i = 0; i < 9; ++i)
        nine[0].colors.push_back(0);
    std::vector<RenderSubPass> nineInputs(1);
    for (int i = 0; i < 9; ++i)
        nineInputs[0].inputs.push_back(0);
    // Each case breaks one rule, and the check order decides which message appears. The
    // wide/square pair fails on size before samples are compared, and the depth-index cases fail
    // before any subpass is checked.
    const Case cases[] = {
        { {}, { SubPass({ 0 }) }, -1, "BeginRenderPass: No attachments specified" },
        { { Attachment(wide, 0, 0) }, {}, -1, "BeginRenderPass: No subpasses specified" },
        { { Attachment(nullptr, 0, 0) }, { SubPass({ 0 }) }, -1, "BeginRenderPass: Attachment surface == NULL" },
        { { Attachment(wide, 0, 0), Attachment(square, 0, 0) }, { SubPass({ 0 }) }, -1,
            "BeginRenderPass: Attachment resolutions must match: (512x256) vs (512x512) in attachment 1" },
        { { Attachment(square, 0, 0), Attachment(squareAA, 0, 0) }, { SubPass({ 0 }) }, -1, "BeginRenderPass: Attachment AA sample counts must match" },
        { { Attachment(wide, 0, 0) }, { SubPass({ 0 }) }, 0, "BeginRenderPass: Cannot use color surface as depth attachment" },
        { { Attachment(depth, 0, 0) }, { SubPass({ 0 }) }, -1, "BeginRenderPass: Cannot use depth surface as color attachment" },
        { { Attachment(wide, 0, 0) }, { SubPass({ 1 }) }, -1, "BeginRenderPass: Color attachment index 1 is out of range in subpass 0" },
        { { Attachment(wide, 0, 0) }, { SubPass({ 0 }, { -1 }) }, -1, "BeginRenderPass: Input attachment index -1 is out of range in subpass 0" },
        { { Attachment(wide, 0, 0) }, { SubPass({ 0 }) }, 3, "BeginRenderPass: Depth attachment index 3 is out of range" },
        { { Attachment(wide, 0, 0) }, nine, -1, "BeginRenderPass: Subpass 0 has more than 8 color attachments" },
        { { Attachment(wide, 0, 0) }, nineInputs, -1, "BeginRenderPass: Subpass 0 has more than 8 input attachments" },
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        RenderPassSetup setup;
        for (const RenderPassAttachment& attachment : c.attachments)
            setup.attachments.push_back(attachment);
        setup.subPasses = c.subPasses;
        setup.depthIndex = c.depthIndex;
        const size_t setupsBefore = m_Device.setups.size();
        m_Device.BeginRenderPass(setup);
        EXPECT_EQ(std::vector<std::string>{ c.message }, Messages());
        // A refused pass must also leave the device outside a pass with no setup recorded.
        EXPECT_FALSE(m_Device.IsInsideRenderPass()) << c.message;
        EXPECT_EQ(setupsBefore, m_Device.setups.size()) << c.message;
    }
}

// Subpass 0 writes albedo and normals. Subpass 1 writes lit and albedo, reads albedo and normals
// as inputs and has read-only depth. Depth is attachment 3 in both.
TEST_F(GfxDeviceRenderPassTest, EmulatedPassClearsOnceStoresInputsAndBindsThem)
{
    RenderSurfaceHandle albedo = Color(128, 128, 1, 21);
    RenderSurfaceHandle normals = Color(128, 128, 1, 22);
    RenderSurfaceHandle lit = Color(128, 128, 1, 23);
    RenderSurfaceHandle depth = Depth(128, 128);

    RenderPassSetup setup;
    setup.attachments.push_back(Attachment(albedo, kSurfaceClear, kSurfaceStoreDontCare));
    setup.attachments.push_back(Attachment(normals, kSurfaceClear, kSurfaceStoreDontCare));
    setup.attachments.push_back(Attachment(lit, kSurfaceDontCare, kSurfaceStore));
    setup.attachments.push_back(Attachment(depth, kSurfaceClear, kSurfaceStoreDontCare));
    // Only normals has a clear color. As the last clearing slot in subpass 0, its red 0.25 is the
    // one the single Clear uses.
    setup.attachments[1].clearValue.color[0] = 0.25f;
    setup.attachments[3].clearValue.depthStencil.depth = 1.0f;
    setup.attachments[3].clearValue.depthStencil.stencil = 7;
    setup.depthIndex = 3;
    setup.subPasses.push_back(SubPass({ 0, 1 }));
    setup.subPasses.push_back(SubPass({ 2, 0 }, { 0, 1 }, true));

    m_Device.BeginRenderPass(setup);
    ASSERT_EQ(1u, m_Device.setups.size());
    const RenderTargetSetup& first = m_Device.setups[0];
    EXPECT_EQ(2, first.colorCount);
    EXPECT_EQ(kSurfaceClear, first.colorLoadAction[0]);
    EXPECT_EQ(kSurfaceClear, first.colorLoadAction[1]);
    // Both are read as inputs later, so both are stored.
    EXPECT_EQ(kSurfaceStore, first.colorStoreAction[0]);
    EXPECT_EQ(kSurfaceStore, first.colorStoreAction[1]);
    EXPECT_EQ(kSurfaceClear, first.depthLoadAction);
    EXPECT_EQ(kSurfaceStoreDontCare, first.depthStoreAction);
    // One Clear covers both colors and the depth-stencil attachment.
    ASSERT_EQ(1u, m_Device.clears.size());
    EXPECT_EQ(kGfxClearColor | kGfxClearDepthStencil, m_Device.clears[0].flags);
    EXPECT_EQ(0.25f, m_Device.clears[0].color.r);
    EXPECT_EQ(1.0f, m_Device.clears[0].depth);
    EXPECT_EQ(7u, m_Device.clears[0].stencil);
    // Subpass 0 has no inputs, so nothing is bound yet.
    EXPECT_TRUE(s_Bound.empty());

    m_Device.NextSubPass();
    ASSERT_EQ(2u, m_Device.setups.size());
    const RenderTargetSetup& second = m_Device.setups[1];
    EXPECT_EQ(lit, second.color[0]);
    EXPECT_EQ(kSurfaceDontCare, second.colorLoadAction[0]);
    // Cleared in the first sub-pass: loaded in the second.
    EXPECT_EQ(kSurfaceLoad, second.colorLoadAction[1]);
    // Depth was cleared in subpass 0, so it is loaded here.
    EXPECT_EQ(kSurfaceLoad, second.depthLoadAction);
    EXPECT_EQ(kRenderTargetReadOnlyDepth, second.flags);
    // Nothing clears in subpass 1, so no second Clear is recorded.
    EXPECT_EQ(1u, m_Device.clears.size());
    // Inputs {0, 1} are bound in order: albedo's id 21 under the first name and normals' id 22
    // under the second.
    ASSERT_EQ(2u, s_Bound.size());
    EXPECT_EQ("_MiruxFBInput0", s_Bound[0].name);
    EXPECT_EQ(21u, s_Bound[0].textureID);
    EXPECT_EQ("_MiruxFBInput1", s_Bound[1].name);
    EXPECT_EQ(22u, s_Bound[1].textureID);
    EXPECT_EQ(kTexDim2D, s_Bound[1].dimension);

    // A third NextSubPass goes past the last subpass. After EndRenderPass, both calls report that
    // no pass is open.
    m_Log.Clear();
    m_Device.NextSubPass();
    EXPECT_EQ(std::vector<std::string>{ "NextSubPass: Already at the last subpass" }, Messages());
    m_Device.EndRenderPass();
    EXPECT_FALSE(m_Device.IsInsideRenderPass());
    m_Log.Clear();
    m_Device.NextSubPass();
    m_Device.EndRenderPass();
    EXPECT_EQ((std::vector<std::string>{ "NextSubPass: Not inside a renderpass", "EndRenderPass: Not inside a renderpass" }), Messages());
}

// The only subpass has no colors, so the selector (-1, 2, 5) is read from the depth attachment.
// Its clear load yields a depth-stencil-only clear.
TEST_F(GfxDeviceRenderPassTest, ADepthOnlySubPassTakesItsTargetFromTheDepthAttachment)
{
    RenderSurfaceHandle shadow = Depth(256, 256);
    RenderPassSetup setup;
    setup.attachments.push_back(Attachment(shadow, kSurfaceClear, kSurfaceStore, PackRenderTargetSelector(-1, 2, 5)));
    setup.depthIndex = 0;
    setup.subPasses.push_back(SubPass({}));
    m_Device.BeginRenderPass(setup);
    ASSERT_EQ(1u, m_Device.setups.size());
    EXPECT_EQ(0, m_Device.setups[0].colorCount);
    EXPECT_EQ(-1, m_Device.setups[0].cubemapFace);
    EXPECT_EQ(2, m_Device.setups[0].mipLevel);
    EXPECT_EQ(5, m_Device.setups[0].depthSlice);
    ASSERT_EQ(1u, m_Device.clears.size());
    EXPECT_EQ(kGfxClearDepthStencil, m_Device.clears[0].flags);
}

// Negative values round-trip through every field, as do 127 and 0x7FFFF, the largest positive mip
// and slice.
TEST_F(GfxDeviceRenderPassTest, TargetSelectorFieldsAreSigned)
{
    const int32_t selector = PackRenderTargetSelector(-1, -2, -3);
    EXPECT_EQ(-1, UnpackRenderTargetFace(selector));
    EXPECT_EQ(-2, UnpackRenderTargetMip(selector));
    EXPECT_EQ(-3, UnpackRenderTargetSlice(selector));
    const int32_t positive = PackRenderTargetSelector(5, 127, 0x7FFFF);
    EXPECT_EQ(5, UnpackRenderTargetFace(positive));
    EXPECT_EQ(127, UnpackRenderTargetMip(positive));
    EXPECT_EQ(0x7FFFF, UnpackRenderTargetSlice(positive));
}

// With supportsMemorylessRT set, a memoryless color surface is expected to get don't-care load and
// store actions. Without that support, the same flag falls back to load and store.
TEST_F(GfxDeviceRenderPassTest, SurfacesCarryTheirDescriptionAndFlags)
{
    GetGraphicsCaps().supportsMemorylessRT = true;
    RenderSurfaceHandle memoryless = Color(32, 32, 1, 40, kSurfaceCreateMemoryless);
    EXPECT_EQ(kSurfaceDontCare, memoryless->loadAction);
    EXPECT_EQ(kSurfaceStoreDontCare, memoryless->storeAction);
    EXPECT_EQ(40u, memoryless->textureID);
    EXPECT_TRUE(memoryless->colorSurface);
    EXPECT_EQ(0u, memoryless->flags & kSurfaceCreateFailed);

    GetGraphicsCaps().supportsMemorylessRT = false;
    RenderSurfaceHandle kept = Color(32, 32, 1, 41, kSurfaceCreateMemoryless);
    EXPECT_EQ(kSurfaceLoad, kept->loadAction);
    EXPECT_EQ(kSurfaceStore, kept->storeAction);

    // The recording back end fails negative formats.
    m_Surfaces.push_back(m_Device.CreateRenderColorSurface(0, 8, 8, 1, 1, kTexDim2D, -1, 0));
    EXPECT_NE(0u, m_Surfaces.back()->flags & kSurfaceCreateFailed);

    // The alias is expected to take the new id 77 and the source's size, and the device records
    // the (new, source) id pair 77, 40.
    RenderSurfaceHandle alias = m_Device.AliasRenderSurface(77, memoryless);
    m_Surfaces.push_back(alias);
    EXPECT_EQ(77u, alias->textureID);
    EXPECT_EQ(32, alias->width);
    ASSERT_EQ(1u, m_Device.rebinds.size());
    EXPECT_EQ(std::make_pair(77u, 40u), m_Device.rebinds[0]);
}

// Back-buffer surfaces wrap shells the caller owns. Destroying one must leave the device's
// back-buffer handle unchanged, and destroying a null handle must not reach the platform destroy
// call.
TEST_F(GfxDeviceRenderPassTest, BackBufferSurfacesAreNeverDestroyed)
{
    RenderSurfaceBase shellColor = {};
    shellColor.width = 320;
    shellColor.colorSurface = true;
    RenderSurfaceBase shellDepth = {};
    m_Device.SetBackBufferColorDepthSurface(&shellColor, &shellDepth);
    RenderSurfaceHandle back = m_Device.GetBackBufferColorSurface();
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->backBuffer);
    EXPECT_EQ(320, back->width);
    m_Device.DestroyRenderSurface(back);
    EXPECT_EQ(m_Device.GetBackBufferColorSurface(), back);
    RenderSurfaceHandle none = nullptr;
    m_Device.DestroyRenderSurface(none);
    // Holds when nothing was called or the last call was not the platform destroy.
    EXPECT_TRUE(m_Device.calls.empty() || m_Device.calls.back() != "DestroyRenderSurfacePlatform");
}
}

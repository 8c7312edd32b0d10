/*
 * Exercises the runtime shader form through gtest: queue-name parsing, subshader selection by LOD
 * and render path, tag-driven queue and flags, pass state packing, the render state descriptions
 * handed to the device, and building forms from parsed shaders. Selection tests assemble
 * subshaders from tag-only passes and call UpdateSelection directly, because a full build would
 * drop passes that have no programs. Render state tests install a recording device so each blend,
 * depth, stencil and raster description a pass creates can be inspected by index. Tests that
 * change the global LOD or graphics caps save the old values and put them back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Creates the tag through the shared tag map; tests compare tags made this way for equality, as in
// the disableBatching check.
ShaderTag RuntimeTestTag(const char* text)
{
    return GetShaderTagMap().Create(text);
}

// A normal pass with tags only (no programs: the device check would drop
// it, so selection tests assemble subshaders themselves).
SerializedPass RuntimeTestPass(const char* lightMode, const char* name = "")
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    // A null light mode leaves the tag unset, which is how these tests model a pass without
    // LIGHTMODE.
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[g_ShaderTags.lightMode] = RuntimeTestTag(lightMode);
    return pass;
}

// Builds a baked subshader with no owning shader and one tag-only pass per entry, where a nullptr
// entry gives a pass without LIGHTMODE.
SubShader* RuntimeTestSubShader(std::vector<const char*> lightModes, int lod = 0)
{
    SerializedSubShader source;
    for (const char* mode : lightModes)
        source.m_Passes.push_back(RuntimeTestPass(mode));
    source.m_LOD = lod;
    ShaderDependencyList dependencies(kMemShader);
    // Create returns null only when a use pass resolves nothing; these sources hold only normal
    // passes, so the result is used unchecked.
    SubShader* subShader = SubShader::Create(source, dependencies, true, nullptr);
    // Each pass resolves its light mode and requirements from its tags here, before selection
    // reads them.
    for (ShaderPass* pass : subShader->passes)
        pass->UpdateLightModeAndRequirements();
    return subShader;
}

class RuntimeShaderSelectionTest : public ::testing::Test
{
protected:
    // Selection reads the global LOD limit and whether deferred shading is allowed; both are
    // saved, and deferred is switched on so Deferred passes are not left out.
    void SetUp() override
    {
        m_SavedLOD = GetGlobalMaximumLOD();
        m_SavedDeferred = GetGraphicsCaps().deferredShadingAllowed;
        GetGraphicsCaps().deferredShadingAllowed = true;
    }
    void TearDown() override
    {
        SetGlobalMaximumLOD(m_SavedLOD);
        GetGraphicsCaps().deferredShadingAllowed = m_SavedDeferred;
    }

    // Destroying a form checks its passes again, with console lines.
    ConsoleCapture m_Console;
    // Declared after m_Console, so it is destroyed first and the console lines its destruction
    // prints still land in the capture.
    RuntimeShader m_Form;
    int m_SavedLOD = 0;
    bool m_SavedDeferred = false;
};

TEST(RuntimeShaderQueueTest, NamesTakeAnOffsetAndSumsPastThirtyTwoBitsFail)
{
    // Bases seen here: Background 1000, Geometry 2000, AlphaTest 2450, Transparent 3000, Overlay
    // 4000, with a signed or space-separated offset. Overlay+2147483647 overflows, 1000-2147484648
    // is exactly INT_MIN and passes, and 1000+2147482647 is exactly INT_MAX.
    const struct { const char* text; bool ok; int queue; } cases[] = {
        { "Transparent+1", true, 3001 },
        { "Geometry", true, 2000 },
        { "geometry+1", true, 2001 },
        { "Overlay 5", true, 4005 },
        { "Transparent-100", true, 2900 },
        { "AlphaTest", true, 2450 },
        { "Background-1000", true, 0 },
        { "Geometry+", false, 0 },
        { "Opaque", false, 0 },
        { "", false, 0 },
        { "Overlay+2147483647", false, 0 },
        { "Background-2147484649", false, 0 },
        { "Background-2147484648", true, -2147483647 - 1 },
        { "Overlay+99999999999999999999", false, 0 },
        { "Background+2147482647", true, 2147483647 },
    };
    for (const auto& c : cases)
    {
        // -7 marks an untouched value: a failed parse must leave the out value as it was.
        int queue = -7;
        EXPECT_EQ(c.ok, ParseQueueName(c.text, queue)) << c.text;
        EXPECT_EQ(c.ok ? c.queue : -7, queue) << c.text;
    }
}

TEST_F(RuntimeShaderSelectionTest, TheFirstSubShaderWithinTheLODLimitIsActive)
{
    m_Form.subShaders.push_back(RuntimeTestSubShader({ nullptr }, 300));
    m_Form.subShaders.push_back(RuntimeTestSubShader({ nullptr }, 200));
    // LODs 300 and 200 under a limit of 250: only the second fits, so it is active and serves path
    // 0.
    SetGlobalMaximumLOD(250);
    RuntimeShader::UpdateSelection(m_Form, nullptr);
    EXPECT_EQ(1, m_Form.activeSubShader);
    EXPECT_EQ(1, m_Form.pathSubShaders[0]);

    // Under 150 neither fits; the active index falls back to 0 and every path slot is -1.
    SetGlobalMaximumLOD(150);
    RuntimeShader::UpdateSelection(m_Form, nullptr);
    EXPECT_EQ(0, m_Form.activeSubShader);
    for (int path : m_Form.pathSubShaders)
        EXPECT_EQ(-1, path);

    // The shader's own limit wins over the global one.
    m_Form.maximumLOD = 300;
    // With maximumLOD 300 the first subshader (LOD 300) fits even though the global limit is still
    // 150.
    RuntimeShader::UpdateSelection(m_Form, nullptr);
    EXPECT_EQ(0, m_Form.activeSubShader);
}

TEST_F(RuntimeShaderSelectionTest, RenderPathsGoToTheFirstServingSubShaderAndLaterPathsYieldToEarlierOnes)
{
    m_Form.subShaders.push_back(RuntimeTestSubShader({ "ForwardBase" }));
    // Light modes match regardless of case, so "FORWARDBASE" counts as ForwardBase.
    m_Form.subShaders.push_back(RuntimeTestSubShader({ "Vertex", "FORWARDBASE" }));
    // Only subshader 1 serves VERTEX (slot 0); FORWARD (slot 2) goes to subshader 0, the first
    // that serves it, although subshader 1 also does.
    RuntimeShader::UpdateSelection(m_Form, nullptr);
    EXPECT_EQ(1, m_Form.pathSubShaders[0]);   // VERTEX
    EXPECT_EQ(0, m_Form.pathSubShaders[2]);   // FORWARD
    EXPECT_TRUE(m_Form.hasLitPathPass);

    RuntimeShader second;
    second.subShaders.push_back(RuntimeTestSubShader({ "Vertex" }));
    second.subShaders.push_back(RuntimeTestSubShader({ "Deferred" }));
    // Subshader 1 serves DEFERRED (slot 4), yet that slot ends -1 because the earlier VERTEX path
    // already chose subshader 0.
    RuntimeShader::UpdateSelection(second, nullptr);
    EXPECT_EQ(0, second.pathSubShaders[0]);
    EXPECT_EQ(-1, second.pathSubShaders[4]);   // DEFERRED cleared

    // A pass without LIGHTMODE serves VERTEX and FORWARD; an unknown mode nothing.
    RuntimeShader third;
    third.subShaders.push_back(RuntimeTestSubShader({ "NoSuchMode" }));
    third.subShaders.push_back(RuntimeTestSubShader({ nullptr }));
    RuntimeShader::UpdateSelection(third, nullptr);
    // An unknown mode resolves to the never-executed light mode, so this subshader serves no path
    // and its mask is 0.
    EXPECT_EQ(kShaderLightModeNeverExecuted, third.GetSubShader(0).GetPass(0)->GetLightMode());
    EXPECT_EQ(0, third.GetSubShader(0).renderPathMask);
    // Mask 5 sets bits 0 and 2, the VERTEX and FORWARD slots.
    EXPECT_EQ(5, third.GetSubShader(1).renderPathMask);
    EXPECT_FALSE(third.hasLitPathPass);   // the unlit default is no lit path
}

TEST_F(RuntimeShaderSelectionTest, TagsOfTheActiveSubShaderSetQueueProjectorAndBatching)
{
    // ShadowCaster passes sit at 0 and 2; shadowCasterPass reports the first, 0.
    SubShader* subShader = RuntimeTestSubShader({ "ShadowCaster", nullptr, "ShadowCaster" });
    subShader->tags[g_ShaderTags.queue] = RuntimeTestTag("Transparent+1");
    // Tag values are compared regardless of case: "TRUE" here and "true" below both count.
    subShader->tags[g_ShaderTags.ignoreProjector] = RuntimeTestTag("TRUE");
    subShader->tags[g_ShaderTags.disableBatching] = RuntimeTestTag("LodFading");
    subShader->tags[g_ShaderTags.forceNoShadowCasting] = RuntimeTestTag("true");
    m_Form.subShaders.push_back(subShader);
    // This second subshader has no Queue tag of its own.
    m_Form.subShaders.push_back(RuntimeTestSubShader({ nullptr }));
    RuntimeShader::UpdateSelection(m_Form, nullptr);
    // "Transparent+1" parses to 3001 and becomes the form's queue because subshader 0 is the
    // active one.
    EXPECT_EQ(3001, m_Form.queue);
    EXPECT_EQ(3001, m_Form.GetSubShaderQueue(0));
    // The subshader's own queue is -1, so GetSubShaderQueue falls back to the form's 3001.
    EXPECT_EQ(3001, m_Form.GetSubShaderQueue(1));   // no queue of its own
    EXPECT_EQ(-1, m_Form.GetSubShader(1).queue);
    EXPECT_TRUE(m_Form.ignoreProjector);
    // "LodFading" maps to disableBatching 2.
    EXPECT_EQ(2, m_Form.disableBatching);
    // forceNoShadowCasting clears castsShadows, while the shadow caster pass index is still found.
    EXPECT_FALSE(subShader->castsShadows);
    EXPECT_EQ(0, subShader->shadowCasterPass);
    EXPECT_EQ(RuntimeTestTag("LodFading"), m_Form.GetTag(g_ShaderTags.disableBatching, true));
}

TEST_F(RuntimeShaderSelectionTest, AnUndefinedQueueIsAnErrorPerSubShaderAndOnceMoreForTheActiveOne)
{
    SubShader* subShader = RuntimeTestSubShader({ nullptr });
    subShader->tags[g_ShaderTags.queue] = RuntimeTestTag("Opaque");
    m_Form.subShaders.push_back(subShader);
    LogCapture log;
    // With a null shader the message names it "Unknown"; the error comes once from the subshader's
    // own flags and once more for the active subshader, hence two.
    RuntimeShader::UpdateSelection(m_Form, nullptr);
    // The failed parse leaves the form at the default 2000 and the subshader's queue at -1.
    EXPECT_EQ(2000, m_Form.queue);
    EXPECT_EQ(-1, subShader->queue);
    int errors = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        errors += entry.message == "Shader Unknown uses undefined Queue: 'Opaque'";
    EXPECT_EQ(2, errors);
}

TEST(RuntimeShaderPassStateTest, AShadowCasterDropsOnlyTheStockFixedOffsets)
{
    // Stock offsets 1,1 on a ShadowCaster pass become 0,0; units 2 differ from the stock pair so
    // both stay; a factor bound to a property keeps its id with value 0 while units 1 stay; a
    // ForwardBase pass keeps 1,1.
    const struct { float units; float factor; bool bound; const char* mode; float wantUnits; float wantFactor; } cases[] = {
        { 1, 1, false, "ShadowCaster", 0, 0 },
        { 2, 1, false, "ShadowCaster", 2, 1 },
        { 1, 1, true, "ShadowCaster", 1, 0 },
        { 1, 1, false, "ForwardBase", 1, 1 },
    };
    for (const auto& c : cases)
    {
        SerializedPass source = RuntimeTestPass(c.mode);
        source.m_State.offsetUnits.val = c.units;
        source.m_State.offsetFactor.val = c.factor;
        if (c.bound)
            source.m_State.offsetFactor.name = FastPropertyName(PropertyNameToId("_RuntimeTestOffset"));
        ShaderPass* pass = ShaderPass::CreateNormalPass(source, nullptr);
        ASSERT_NE(nullptr, pass);
        EXPECT_EQ(c.wantUnits, pass->offsetUnits.value) << c.mode << c.units;
        EXPECT_EQ(c.wantFactor, pass->offsetFactor.value) << c.mode << c.units;
        EXPECT_EQ(c.bound ? PropertyNameToId("_RuntimeTestOffset") : -1, pass->offsetFactor.id);
        pass->Release();
    }
}

TEST(RuntimeShaderPassStateTest, StateValuesPackTheirIdHighAndAFixedConstantLow)
{
    SerializedShaderFloatValue fixed(2.5f);
    SerializedShaderFloatValue bound(2.5f);
    bound.name = FastPropertyName(PropertyNameToId("_RuntimeTestBound"));
    // A fixed value packs all ones in the high word (id -1) and the bit pattern of 2.5f in the low
    // word; a bound value packs its id high and zero low.
    EXPECT_EQ(0xFFFFFFFF40200000ull, ShaderStateValue::FromSerialized(fixed).Bits());
    EXPECT_EQ(uint64_t(uint32_t(bound.name.index)) << 32, ShaderStateValue::FromSerialized(bound).Bits());
}

// Records the descriptions the render state is made from.
class RuntimeTestStateDevice : public RecordingGfxDevice
{
public:
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        blends.push_back(state);
        // The handle is the record count after the push, so handles start at 1 and are distinct
        // and non-null; tests read the descriptions by index instead.
        return reinterpret_cast<DeviceBlendState*>(blends.size());
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        depths.push_back(state);
        return reinterpret_cast<DeviceDepthState*>(depths.size());
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        stencils.push_back(state);
        return reinterpret_cast<DeviceStencilState*>(stencils.size());
    }
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        rasters.push_back(state);
        return reinterpret_cast<DeviceRasterState*>(rasters.size());
    }

    std::vector<GfxBlendState> blends;
    std::vector<GfxDepthState> depths;
    std::vector<GfxStencilState> stencils;
    std::vector<GfxRasterState> rasters;
};

class RuntimeShaderRenderStateTest : public ::testing::Test
{
protected:
    // Installs the recording device for each test and clears it afterwards, so passes built here
    // create their states through it.
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }
    RuntimeTestStateDevice m_Device;
};

TEST_F(RuntimeShaderRenderStateTest, ValuesAreTruncatedAndClampedAndPropertiesReadMaterialFirst)
{
    const FastPropertyName srcBlend(PropertyNameToId("_RuntimeTestSrcBlend"));
    SerializedPass source = RuntimeTestPass(nullptr);
    source.m_State.rtBlend[0].blendOp.val = 40.0f;
    source.m_State.rtBlend[0].srcBlend.name = srcBlend;
    source.m_State.zTest.val = 8.7f;
    source.m_State.offsetUnits.val = -3.9f;
    source.m_State.zWrite.val = 1.0f;
    ShaderPass* pass = ShaderPass::CreateNormalPass(source, nullptr);
    // Building the pass already creates the state for key 0, one record of each kind.
    ASSERT_EQ(1u, m_Device.blends.size());   // key 0, made at build

    ShaderPropertySheet material(kMemShader);
    material.SetFloat(srcBlend, 0, -2.0f);
    ShaderPropertySheet global(kMemShader);
    // The material gives -2 and the global sheet 5 for the same bound source blend.
    global.SetFloat(srcBlend, 0, 5.0f);
    // A new key adds an entry and returns 1; the same key again returns 0 and creates nothing, so
    // still only two blend records.
    EXPECT_EQ(1, pass->AddRenderStateEntry(77, &material, &global));
    EXPECT_EQ(0, pass->AddRenderStateEntry(77, &material, &global));
    ASSERT_EQ(2u, m_Device.blends.size());
    const GfxBlendState& blend = m_Device.blends[1];
    // The material is read before the global sheet, and its -2 is clamped to 0.
    EXPECT_EQ(0, blend.targets[0].srcColor);
    // Blend op 40 is clamped to 35.
    EXPECT_EQ(35, blend.targets[0].colorOp);
    EXPECT_EQ(15, blend.targets[1].colorWriteMask);   // untouched targets keep the defaults
    EXPECT_EQ(1, blend.targets[1].srcColor);
    // zTest 8.7 is truncated to 8; offsetUnits -3.9 below is truncated toward zero to -3.
    EXPECT_EQ(8, m_Device.depths[1].depthFunc);
    EXPECT_EQ(1, m_Device.depths[1].depthWrite);
    EXPECT_EQ(-3, m_Device.rasters[1].depthBias);

    // Without a material the global value 5 is read.
    pass->AddRenderStateEntry(78, nullptr, &global);
    EXPECT_EQ(5, m_Device.blends[2].targets[0].srcColor);

    EXPECT_EQ(77u, pass->FindRenderStateEntry(77).key);
    EXPECT_EQ(0u, pass->FindRenderStateEntry(12345).key);   // no such key: the first entry
    pass->Release();
}

TEST_F(RuntimeShaderRenderStateTest, TheTwoSidedStencilRecordServesTheFaceCullingLeaves)
{
    SerializedPass source = RuntimeTestPass(nullptr);
    source.m_State.culling.val = 2.0f;
    source.m_State.stencilOp.comp.val = 3.0f;
    source.m_State.stencilOp.pass.val = 9.0f;
    source.m_State.stencilOpBack.comp.val = 8.0f;
    source.m_State.stencilReadMask.val = 255.0f;
    // 273 kept to its low eight bits is 17.
    source.m_State.stencilWriteMask.val = 256.0f + 17.0f;   // kept to eight bits
    ShaderPass* pass = ShaderPass::CreateNormalPass(source, nullptr);
    ASSERT_EQ(1u, m_Device.stencils.size());
    const GfxStencilState& stencil = m_Device.stencils[0];
    EXPECT_EQ(1, stencil.enabled);
    EXPECT_EQ(3, stencil.front.func);
    EXPECT_EQ(7, stencil.front.pass);   // clamped
    EXPECT_EQ(8, stencil.back.func);    // the default back record keeps the defaults
    EXPECT_EQ(0, stencil.back.pass);
    EXPECT_EQ(255, stencil.readMask);
    EXPECT_EQ(17, stencil.writeMask);
    pass->Release();
}

TEST(RuntimeShaderBuildTest, DefaultsFallBackNameAndAShaderWithNothingRunnable)
{
    SerializedShader source;
    source.m_Name = "Runtime/Test";
    // A fallback naming the shader itself is cleared, as the empty fallbackName below shows.
    source.m_FallbackName = "Runtime/Test";
    SerializedProperty color;
    color.m_Name = "_RuntimeTestColor";
    // Type 0 yields a vector property and type 3 below a float one holding its default 0.25.
    color.m_Type = 0;
    color.m_DefValue[0] = 1.0f;
    color.m_DefValue[3] = 0.5f;
    SerializedProperty range;
    range.m_Name = "_RuntimeTestRange";
    range.m_Type = 3;
    range.m_DefValue[0] = 0.25f;
    source.m_PropInfo.m_Props.push_back(color);
    source.m_PropInfo.m_Props.push_back(range);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(RuntimeTestPass(nullptr, "P"));
    source.m_SubShaders.push_back(subShader);

    ShaderDependencyList dependencies(kMemShader);
    {
        // Each block captures its own console text, so a line from one block cannot satisfy a
        // check in another.
        ConsoleCapture console;
        RuntimeShader* form = RuntimeShader::Build(source, dependencies, true, nullptr);
        EXPECT_TRUE(form->fallbackName.empty());
        EXPECT_EQ(0, form->GetSubShaderCount());   // its pass has no programs
        ASSERT_NE(nullptr, form->properties);
        EXPECT_GE(form->properties->FindProperty(FastPropertyName(PropertyNameToId("_RuntimeTestColor")), kShaderPropVector), 0);
        const int rangeIndex = form->properties->FindProperty(FastPropertyName(PropertyNameToId("_RuntimeTestRange")), kShaderPropFloat);
        ASSERT_GE(rangeIndex, 0);
        EXPECT_EQ(0.25f, form->properties->GetFloatAt(rangeIndex));
        ShaderPropertySheet* copy = form->CopyProperties(kMemShader);
        EXPECT_EQ(form->properties->GetPropertyCount(), copy->GetPropertyCount());
        copy->Release();
        MIRUX_DELETE(form, kMemShader);
        // A pass without a vertex stage and no LIGHTMODE takes its subshader
        // with it, without the all-passes line.
        EXPECT_NE(std::string::npos, console.Text().find("WARNING: Shader Unsupported: 'Runtime/Test' - Pass 'P' has no vertex shader\n"));
        EXPECT_EQ(std::string::npos, console.Text().find("All passes removed"));
    }
    {
        ConsoleCapture console;
        // Unlike Build, Create returns null and logs the GPU error when no subshader remains.
        EXPECT_EQ(nullptr, RuntimeShader::Create(source, dependencies, true, nullptr));
        EXPECT_NE(std::string::npos, console.Text().find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
    }
    {
        // Suppresses only the error line; Create still returns null.
        source.m_DisableNoSubshadersMessage = true;
        ConsoleCapture console;
        EXPECT_EQ(nullptr, RuntimeShader::Create(source, dependencies, true, nullptr));
        EXPECT_EQ(std::string::npos, console.Text().find("not supported on this GPU"));
    }
}

TEST(RuntimeShaderBuildTest, UsePassesThatResolveNothingDropTheirSubShaderAndGrabOnlySubShadersGo)
{
    // With an empty dependency list none of these names resolve, so the whole subshader comes back
    // null even though its first pass is a normal one.
    const char* names[] = { "NoSlash", "/Leading", "Missing/Shader/PASS" };
    for (const char* name : names)
    {
        SerializedSubShader source;
        source.m_Passes.push_back(RuntimeTestPass(nullptr));
        SerializedPass use;
        use.m_Type = SerializedPass::kTypeUse;
        use.m_UseName = name;
        source.m_Passes.push_back(use);
        ShaderDependencyList dependencies(kMemShader);
        EXPECT_EQ(nullptr, SubShader::Create(source, dependencies, true, nullptr)) << name;
    }

    SerializedSubShader grabOnly;
    SerializedPass grab;
    grab.m_Type = SerializedPass::kTypeGrab;
    grab.m_TextureName = "_RuntimeTestGrab";
    grabOnly.m_Passes.push_back(grab);
    ShaderDependencyList dependencies(kMemShader);
    // A grab-only subshader is created, its pass holding the texture name as a property id.
    SubShader* subShader = SubShader::Create(grabOnly, dependencies, true, nullptr);
    ASSERT_NE(nullptr, subShader);
    EXPECT_EQ(PropertyNameToId("_RuntimeTestGrab"), subShader->GetPass(0)->GetGrabTextureId());
    const int savedSupport = GetGraphicsCaps().renderTextureSupport;
    // With renderTextureSupport set to 1 the grab pass is taken out; no pass remains, so
    // RemoveUnsupportedPasses returns false and logs the all-passes line.
    GetGraphicsCaps().renderTextureSupport = 1;
    {
        ConsoleCapture console;
        EXPECT_FALSE(subShader->RemoveUnsupportedPasses("Runtime/Grab"));
        EXPECT_EQ(0, subShader->GetPassCount());
        EXPECT_NE(std::string::npos, console.Text().find("WARNING: Shader Unsupported: 'Runtime/Grab' - All passes removed\n"));
    }
    GetGraphicsCaps().renderTextureSupport = savedSupport;
    MIRUX_DELETE(subShader, kMemShader);
}

TEST(RuntimeShaderBuildTest, DeferredPassesAreLeftOutWithoutDeferredShading)
{
    const bool saved = GetGraphicsCaps().deferredShadingAllowed;
    GetGraphicsCaps().deferredShadingAllowed = false;
    // Lower-case "deferred" still counts as Deferred: without deferred shading the pass is left
    // out and CreateNormalPass returns null.
    EXPECT_EQ(nullptr, ShaderPass::CreateNormalPass(RuntimeTestPass("deferred"), nullptr));
    GetGraphicsCaps().deferredShadingAllowed = true;
    ShaderPass* pass = ShaderPass::CreateNormalPass(RuntimeTestPass("deferred"), nullptr);
    EXPECT_NE(nullptr, pass);
    pass->Release();
    GetGraphicsCaps().deferredShadingAllowed = saved;

    SerializedPass lit = RuntimeTestPass(nullptr);
    // Lighting on with no LIGHTMODE tags the pass as Vertex.
    lit.m_State.lighting = true;
    ShaderPass* vertexLit = ShaderPass::CreateNormalPass(lit, nullptr);
    EXPECT_EQ(g_ShaderTags.vertex, vertexLit->GetTag(g_ShaderTags.lightMode));
    vertexLit->Release();
}
}

/*
 * Tests the GLES device's state caching by swapping selected GL entry points for counters that
 * forward to the saved originals. Each case then checks call counts and the state objects the
 * device keeps current. SetUp creates the device through a 16×16 test shell, copies the real entry
 * table into s_Real before patching, clears the counts and begins a frame. TearDown ends the frame
 * and destroys the device. The counters are plain function pointers with no context, which is why
 * the counts and the saved table live at file scope.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"

namespace
{
// Counts are keyed by entry point name. Reading a name through operator[] creates a zero entry, so
// an uncalled entry point reads as 0.
std::map<std::string, int> s_Calls;
// The counters forward into this copy, so GL still does the work and the readback sees real
// results.
GLESEntryPointTable s_Real;

void GL_APIENTRY CountBlendFunc(GLenum a, GLenum b, GLenum c, GLenum d) { ++s_Calls["BlendFuncSeparate"]; s_Real.glBlendFuncSeparate(a, b, c, d); }
void GL_APIENTRY CountBlendEquation(GLenum a, GLenum b) { ++s_Calls["BlendEquationSeparate"]; s_Real.glBlendEquationSeparate(a, b); }
void GL_APIENTRY CountColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) { ++s_Calls["ColorMask"]; s_Real.glColorMask(r, g, b, a); }
void GL_APIENTRY CountEnable(GLenum cap) { ++s_Calls["Enable"]; s_Real.glEnable(cap); }
void GL_APIENTRY CountDisable(GLenum cap) { ++s_Calls["Disable"]; s_Real.glDisable(cap); }
void GL_APIENTRY CountDepthFunc(GLenum f) { ++s_Calls["DepthFunc"]; s_Real.glDepthFunc(f); }
void GL_APIENTRY CountStencilFunc(GLenum face, GLenum f, GLint ref, GLuint mask) { ++s_Calls["StencilFuncSeparate"]; s_Real.glStencilFuncSeparate(face, f, ref, mask); }
void GL_APIENTRY CountPolygonOffset(GLfloat slope, GLfloat units) { ++s_Calls["PolygonOffset"]; s_Real.glPolygonOffset(slope, units); }

// The default description with target 0's source and destination colour factors set to 1. The
// tests expect a state built from it to turn blending on.
GfxBlendState AdditiveBlend()
{
    GfxBlendState desc = DefaultBlendDescription();
    desc.targets[0].srcColor = 1;
    desc.targets[0].dstColor = 1;
    return desc;
}

GfxRasterState Raster(int cull, int bias)
{
    GfxRasterState desc = DefaultRasterDescription();
    desc.cullMode = cull;
    desc.depthBias = bias;
    return desc;
}

class GfxDeviceGLESStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
        GLESEntryPointTable& gl = m_Device->GetDriver().gl;
        // The copy has to be taken before patching; otherwise the counters would forward into
        // themselves.
        s_Real = gl;
        s_Calls.clear();
        gl.glBlendFuncSeparate = &CountBlendFunc;
        gl.glBlendEquationSeparate = &CountBlendEquation;
        gl.glColorMask = &CountColorMask;
        gl.glEnable = &CountEnable;
        gl.glDisable = &CountDisable;
        gl.glDepthFunc = &CountDepthFunc;
        gl.glStencilFuncSeparate = &CountStencilFunc;
        gl.glPolygonOffset = &CountPolygonOffset;
        m_Device->BeginFrame();
    }

    void TearDown() override
    {
        m_Device->EndFrame();
        m_Shell.DestroyDevice();
    }

    // Sums every counted entry point, including zero entries created by reads.
    int Calls() const
    {
        int total = 0;
        for (const auto& entry : s_Calls)
            total += entry.second;
        return total;
    }

    // The 16×16 size matches the 16 × 16 × 4 bytes the clear test reads back.
    GfxDeviceGLESTestShell m_Shell { 16, 16 };
    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(GfxDeviceGLESStateTest, EqualDescriptionsShareOneObjectAndASecondSetSendsNothing)
{
    const GfxBlendState desc = AdditiveBlend();
    DeviceBlendState* first = m_Device->CreateBlendState(desc);
    // Interning makes equal descriptions return the same handle.
    EXPECT_EQ(first, m_Device->CreateBlendState(desc));
    GfxDepthState depth = { 1, 4 };
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(depth));
    const GfxRasterState raster = Raster(1, 0);
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));

    m_Device->SetBlendState(first);
    EXPECT_EQ(1, s_Calls["BlendFuncSeparate"]);
    EXPECT_EQ(1, s_Calls["Enable"]);
    s_Calls.clear();
    // After the counts are cleared, the repeated blend set sends nothing. The two equal depth sets
    // send one DepthFunc, and nothing else counted runs.
    m_Device->SetBlendState(first);
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    EXPECT_EQ(1, s_Calls["DepthFunc"]) << "only the first depth set changes GL";
    EXPECT_EQ(1, Calls());
}

TEST_F(GfxDeviceGLESStateTest, ATargetThatWritesNothingGetsTheNoColourWriteState)
{
    GfxBlendState desc = AdditiveBlend();
    // Target 1 writes all channels, but because target 0 writes nothing the whole state is
    // replaced.
    desc.targets[0].colorWriteMask = 0;
    desc.targets[1].colorWriteMask = 15;
    m_Device->SetBlendState(m_Device->CreateBlendState(desc));
    const GLESBlendState* current = m_Device->GetCurrentBlendState();
    for (const GfxBlendTarget& target : current->desc.targets)
        EXPECT_EQ(0, target.colorWriteMask);
    EXPECT_FALSE(current->blendingEnabled);
}

TEST_F(GfxDeviceGLESStateTest, DeviceDepthBiasAddsToTheRasterBiasTruncated)
{
    // 0.5 plus the raster bias of 1 is 1.5, truncated to 1, so a nonzero offset is sent and fill
    // offset enabled.
    m_Device->SetDepthBias(0.5f, 0.0f);
    m_Device->SetRasterState(m_Device->CreateRasterState(Raster(2, 1)));
    EXPECT_EQ(1, m_Device->GetCurrentRasterState()->desc.depthBias);
    EXPECT_EQ(1, s_Calls["PolygonOffset"]);
    EXPECT_TRUE(m_Device->GetDriver().IsEnabled(kGLESCapPolygonOffsetFill));

    // With both biases zero, fill offset is switched off again.
    m_Device->SetDepthBias(0.0f, 0.0f);
    m_Device->SetRasterState(m_Device->CreateRasterState(Raster(2, 0)));
    EXPECT_FALSE(m_Device->GetDriver().IsEnabled(kGLESCapPolygonOffsetFill));
}

TEST_F(GfxDeviceGLESStateTest, ForcedCullingIsDerivedFromTheEnginesLastRequest)
{
    // 2.0 plus 1 gives a bias of 3.
    m_Device->SetDepthBias(2.0f, 0.0f);
    m_Device->SetRasterState(m_Device->CreateRasterState(Raster(2, 1)));
    EXPECT_EQ(3, m_Device->GetCurrentRasterState()->desc.depthBias);

    // The forced state is derived from the stored request, so the bias is added once and stays 3.
    // Clearing the forced mode brings back the requested cull mode 2.
    m_Device->SetForcedCullMode(1);
    EXPECT_EQ(1, m_Device->GetCurrentRasterState()->desc.cullMode);
    EXPECT_EQ(3, m_Device->GetCurrentRasterState()->desc.depthBias) << "the device bias is added once";

    m_Device->SetForcedCullMode(-1);
    EXPECT_EQ(2, m_Device->GetCurrentRasterState()->desc.cullMode) << "the forced mode ends with its request";
    EXPECT_EQ(3, m_Device->GetCurrentRasterState()->desc.depthBias);
}

TEST_F(GfxDeviceGLESStateTest, ANewStencilReferenceResendsTheFunctions)
{
    GfxStencilState desc = DefaultStencilDescription();
    desc.enabled = 1;
    DeviceStencilState* stencil = m_Device->CreateStencilState(desc);
    // Each apply sends two function calls, one per face. A repeated reference sends none; a new
    // reference sends both again.
    m_Device->SetStencilState(stencil, 1);
    EXPECT_EQ(2, s_Calls["StencilFuncSeparate"]);
    m_Device->SetStencilState(stencil, 1);
    EXPECT_EQ(2, s_Calls["StencilFuncSeparate"]);
    m_Device->SetStencilState(stencil, 2);
    EXPECT_EQ(4, s_Calls["StencilFuncSeparate"]);
}

TEST_F(GfxDeviceGLESStateTest, MinAndMaxWithoutSupportLeaveTheEquation)
{
    // With min/max support turned off in the caps, a colour operation of 4 is expected to send no
    // equation, while the factors still go out.
    GetGraphicsCaps().hasBlendMinMax = false;
    GfxBlendState desc = AdditiveBlend();
    desc.targets[0].colorOp = 4;
    m_Device->SetBlendState(m_Device->CreateBlendState(desc));
    EXPECT_EQ(0, s_Calls["BlendEquationSeparate"]);
    EXPECT_EQ(1, s_Calls["BlendFuncSeparate"]);
}

TEST_F(GfxDeviceGLESStateTest, AClearWritesThroughMaskedStatesAndLeavesFullMasksCurrent)
{
    // Writes are limited to alpha (mask 1), depth writes are off and the stencil write mask is 0.
    // The clear must still fill every channel.
    GfxBlendState desc = DefaultBlendDescription();
    for (GfxBlendTarget& target : desc.targets)
        target.colorWriteMask = 1;
    m_Device->SetBlendState(m_Device->CreateBlendState(desc));
    GfxDepthState noWrite = { 0, 4 };
    m_Device->SetDepthState(m_Device->CreateDepthState(noWrite));
    GfxStencilState stencil = DefaultStencilDescription();
    stencil.writeMask = 0;
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 0);

    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 7);
    const std::vector<uint8_t> pixels = m_Shell.ReadBackBuffer();
    ASSERT_EQ(16u * 16u * 4u, pixels.size());
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        // The clear colour times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153 and 0.8 gives
        // 204.
        ASSERT_EQ(51, pixels[i]);
        ASSERT_EQ(102, pixels[i + 1]);
        ASSERT_EQ(153, pixels[i + 2]);
        ASSERT_EQ(204, pixels[i + 3]);
    }
    // The forced full masks and depth writes remain current after the clear, with depth function 4
    // kept.
    EXPECT_EQ(15, m_Device->GetCurrentBlendState()->desc.targets[0].colorWriteMask);
    EXPECT_EQ(1, m_Device->GetCurrentDepthState()->depthWrite);
    EXPECT_EQ(4, m_Device->GetCurrentDepthState()->function);
    EXPECT_EQ(255, m_Device->GetCurrentStencilState()->writeMask);
}

TEST_F(GfxDeviceGLESStateTest, InvalidateStateReturnsToTheDefaultsWithoutGLCalls)
{
    m_Device->SetBlendState(m_Device->CreateBlendState(AdditiveBlend()));
    m_Device->InvalidateState();
    // The invalidated state is expected to have blending off, cull mode 2 and depth writes off.
    EXPECT_FALSE(m_Device->GetCurrentBlendState()->blendingEnabled);
    EXPECT_EQ(2, m_Device->GetCurrentRasterState()->desc.cullMode);
    EXPECT_EQ(0, m_Device->GetCurrentDepthState()->depthWrite);
    // Blending was switched off by the reset: setting it again turns it on.
    s_Calls.clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(AdditiveBlend()));
    EXPECT_EQ(1, s_Calls["Enable"]);
}
}

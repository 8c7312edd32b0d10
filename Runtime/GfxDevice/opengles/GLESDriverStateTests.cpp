/*
 * Tests the GLESDriver state cache by swapping counting shims into its entry-point table. Each
 * shim records the call and forwards it to the real function saved in s_Real. The fixture probes
 * an ES 3.0 driver, copies its table, clears the counts and then installs the shims. Tests usually
 * call ResetState and then clear the counts again, so only the calls under test are counted. They
 * read actual GL state through s_Real, so those reads never touch the counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Counting shims swapped into the driver's table; each forwards to GL.
struct GLCounts
{
    // Each counter is incremented once per forwarded call. The vectors keep bound names in call
    // order, so a test can check which names reached GL as well as how many.
    int activeTexture = 0;
    int bindTexture = 0;
    std::vector<GLuint> boundTextures;
    int enable = 0;
    int clear = 0;
    int colorMask = 0;
    // Framebuffer binds have no counter of their own; the size of this vector serves as the count.
    std::vector<GLuint> boundFramebuffers;
    int bindBuffer = 0;
};
// The counts live at file scope because plain GL function pointers carry no state. SetUp replaces
// them with a fresh value for each test.
GLCounts s_Counts;
// This is the driver's table as loaded, before any shim is installed. The shims forward through
// it, and tests query GL through it so their own calls stay uncounted.
GLESEntryPointTable s_Real;

void GL_APIENTRY CountActiveTexture(GLenum unit) { ++s_Counts.activeTexture; s_Real.glActiveTexture(unit); }
void GL_APIENTRY CountBindTexture(GLenum target, GLuint name) { ++s_Counts.bindTexture; s_Counts.boundTextures.push_back(name); s_Real.glBindTexture(target, name); }
void GL_APIENTRY CountEnable(GLenum cap) { ++s_Counts.enable; s_Real.glEnable(cap); }
void GL_APIENTRY CountClear(GLbitfield bits) { ++s_Counts.clear; s_Real.glClear(bits); }
void GL_APIENTRY CountColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) { ++s_Counts.colorMask; s_Real.glColorMask(r, g, b, a); }
void GL_APIENTRY CountBindFramebuffer(GLenum target, GLuint name) { s_Counts.boundFramebuffers.push_back(name); s_Real.glBindFramebuffer(target, name); }
void GL_APIENTRY CountBindBuffer(GLenum target, GLuint name) { ++s_Counts.bindBuffer; s_Real.glBindBuffer(target, name); }

class GLESDriverStateTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        if (HasFatalFailure())
            return;
        // The copy into s_Real must follow the probe, which fills the table, and must come before
        // the shims are installed. In the other order the shims would forward to themselves.
        ProbeDriverQuietly(kGLESContextLevelES30);
        s_Real = m_Driver.gl;
        s_Counts = GLCounts();
        m_Driver.gl.glActiveTexture = &CountActiveTexture;
        m_Driver.gl.glBindTexture = &CountBindTexture;
        m_Driver.gl.glEnable = &CountEnable;
        m_Driver.gl.glClear = &CountClear;
        m_Driver.gl.glColorMask = &CountColorMask;
        m_Driver.gl.glBindFramebuffer = &CountBindFramebuffer;
        m_Driver.gl.glBindBuffer = &CountBindBuffer;
    }

    void TearDown() override
    {
        GLESContextTest::TearDown();
    }

    // The query goes through s_Real, so it is neither counted nor seen by the cache. The -1 is
    // returned only if GL writes nothing.
    GLint Query(GLenum name)
    {
        GLint value = -1;
        s_Real.glGetIntegerv(name, &value);
        return value;
    }

    // The name is generated straight through GL, so the driver's cache does not know it until a
    // test binds it through the driver.
    GLuint NewTexture()
    {
        GLuint texture = 0;
        s_Real.glGenTextures(1, &texture);
        return texture;
    }

};

// Caching is off until the first ResetState, so both Enable calls reach GL. After the reset the
// second, redundant Enable is filtered out, while a Disable that changes the state still reaches
// GL.
TEST_F(GLESDriverStateTest, BeforeTheFirstResetEveryCallReachesGL)
{
    EXPECT_FALSE(m_Driver.IsCacheEnabled());
    m_Driver.Enable(kGLESCapBlend);
    m_Driver.Enable(kGLESCapBlend);
    EXPECT_EQ(2, s_Counts.enable);

    m_Driver.ResetState();
    EXPECT_TRUE(m_Driver.IsCacheEnabled());
    // ResetState issues many calls itself, so the counts are cleared before the filtered calls are
    // measured.
    s_Counts = GLCounts();
    m_Driver.Enable(kGLESCapBlend);
    m_Driver.Enable(kGLESCapBlend);
    EXPECT_EQ(1, s_Counts.enable);
    EXPECT_EQ(GL_TRUE, s_Real.glIsEnabled(GL_BLEND));
    m_Driver.Disable(kGLESCapBlend);
    EXPECT_EQ(GL_FALSE, s_Real.glIsEnabled(GL_BLEND));
}

TEST_F(GLESDriverStateTest, ResetLeavesUnitZeroActiveAfterWalkingEveryUnit)
{
    // The expected counts are tied to 32 units, so the test stops here if the caps report any
    // other number.
    ASSERT_EQ(32, GetGraphicsCaps().maxTexUnits);
    m_Driver.ResetState();
    // One bind per unit, the highest being maxTexUnits - 1.
    EXPECT_EQ(32, s_Counts.bindTexture);
    // Exactly 32 activations are allowed, yet unit 0 is active afterwards, so the return to unit 0
    // must be one of those 32.
    EXPECT_EQ(32, s_Counts.activeTexture);
    EXPECT_EQ(0, m_Driver.GetActiveTextureUnit());
    EXPECT_EQ(GL_TEXTURE0, Query(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(GL_NO_ERROR, s_Real.glGetError());
}

TEST_F(GLESDriverStateTest, ARedundantTextureBindIsFiltered)
{
    m_Driver.ResetState();
    const GLuint texture = NewTexture();
    s_Counts = GLCounts();
    // The first call activates unit 3 and binds the texture; the identical second call issues
    // nothing. Unit 3 stays active, so the query below reads unit 3's binding.
    m_Driver.BindTextureUnit(3, texture, GL_TEXTURE_2D);
    m_Driver.BindTextureUnit(3, texture, GL_TEXTURE_2D);
    EXPECT_EQ(1, s_Counts.activeTexture);
    EXPECT_EQ(1, s_Counts.bindTexture);
    EXPECT_EQ(GLint(texture), Query(GL_TEXTURE_BINDING_2D));
    // DeleteTexture takes its name by reference and overwrites it, so a copy is passed in place of
    // the const variable.
    GLuint name = texture;
    m_Driver.DeleteTexture(name);
}

TEST_F(GLESDriverStateTest, DeletingATextureUnbindsItEverywhereAndKeepsTheActiveUnit)
{
    m_Driver.ResetState();
    GLuint texture = NewTexture();
    m_Driver.BindTextureUnit(0, texture, GL_TEXTURE_2D);
    m_Driver.BindTextureUnit(2, texture, GL_TEXTURE_2D);
    m_Driver.SetActiveTextureUnit(1);
    s_Counts = GLCounts();
    // The texture is bound on units 0 and 2, so deleting it records two binds of name 0. The
    // driver then restores unit 1 as the active unit.
    m_Driver.DeleteTexture(texture);
    EXPECT_EQ(kGLESInvalidName, texture);
    EXPECT_EQ((std::vector<GLuint>{ 0, 0 }), s_Counts.boundTextures);
    EXPECT_EQ(1, m_Driver.GetActiveTextureUnit());
    EXPECT_EQ(GL_TEXTURE1, Query(GL_ACTIVE_TEXTURE));
    // The unit is switched through s_Real, behind the cache, to inspect unit 2. It is switched
    // back to unit 1 so GL again matches the unit the driver has cached.
    s_Real.glActiveTexture(GL_TEXTURE2);
    EXPECT_EQ(0, Query(GL_TEXTURE_BINDING_2D));
    s_Real.glActiveTexture(GL_TEXTURE1);
    // Names 0 and -1 are ignored.
    GLuint none = 0;
    m_Driver.DeleteTexture(none);
    // An ignored name is left unchanged and is not replaced by kGLESInvalidName.
    EXPECT_EQ(0u, none);
}

TEST_F(GLESDriverStateTest, ClearWithNoBitsIssuesNothingAndAlphaOnlyRestoresTheMask)
{
    m_Driver.ResetState();
    s_Counts = GLCounts();
    const float color[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    // With no clear bits, neither glClear nor glColorMask is issued.
    m_Driver.Clear(0, color, 1.0f, 0, true);
    EXPECT_EQ(0, s_Counts.clear);
    EXPECT_EQ(0, s_Counts.colorMask);
    m_Driver.Clear(GL_COLOR_BUFFER_BIT, color, 1.0f, 0, true);
    EXPECT_EQ(1, s_Counts.clear);
    // One glClear is surrounded by two glColorMask calls. The read-back below confirms that all
    // four channels are writable again afterwards.
    EXPECT_EQ(2, s_Counts.colorMask);
    GLboolean mask[4] = {};
    // glGetBooleanv is not used through the driver's table here, so it is looked up by name.
    reinterpret_cast<PFNGLGETBOOLEANVPROC>(GetGLProcAddress("glGetBooleanv"))(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(GLESDriverStateTest, AnotherContextsFramebufferIsBoundAsAnInvalidName)
{
    m_Driver.ResetState();
    s_Counts = GLCounts();
    // The handle is offset from the current context's handle, so the driver treats name 7 as
    // belonging to another context. It binds kGLESInvalidName in its place.
    const GLESContextObject foreign = { 7, GetCurrentEAGLContext() + 16 };
    m_Driver.BindFramebuffer(0, foreign);
    ASSERT_EQ(1u, s_Counts.boundFramebuffers.size());
    EXPECT_EQ(kGLESInvalidName, s_Counts.boundFramebuffers[0]);
    // This discards any error left by that bind, so the final error check sees only the later
    // calls.
    s_Real.glGetError();
    // Binding it again changes nothing.
    m_Driver.BindFramebuffer(0, foreign);
    EXPECT_EQ(1u, s_Counts.boundFramebuffers.size());

    GLESContextObject own = m_Driver.CreateFramebuffer();
    m_Driver.BindFramebuffer(0, own);
    EXPECT_EQ(own.name, s_Counts.boundFramebuffers.back());
    const GLESContextObject screen = { 0, GetCurrentEAGLContext() };
    // Deleting the bound framebuffer falls back to the screen object {0, current context}. It also
    // resets the caller's handle to kGLESNoContextObject.
    m_Driver.DeleteFramebuffer(own, screen);
    EXPECT_EQ(kGLESNoContextObject, own);
    EXPECT_EQ(0u, m_Driver.GetBoundFramebuffer(0).name);
    EXPECT_EQ(GL_NO_ERROR, s_Real.glGetError());
}

TEST_F(GLESDriverStateTest, BuffersAreBoundOnceAndUnboundWhenDeleted)
{
    m_Driver.ResetState();
    s_Counts = GLCounts();
    const int data[4] = { 1, 2, 3, 4 };
    // Creating the buffer and updating it together cost one glBindBuffer, so the sub-data upload
    // reuses the binding already made.
    GLuint buffer = m_Driver.CreateBuffer(kGLESBufferArray, sizeof(data), data, GL_STATIC_DRAW);
    m_Driver.BufferSubData(buffer, kGLESBufferArray, 0, sizeof(int), data);
    EXPECT_EQ(1, s_Counts.bindBuffer);
    m_Driver.BindIndexBuffer(buffer);
    // The flag is set by a binding that changes and cleared when read, so an identical rebind
    // reports false.
    EXPECT_TRUE(m_Driver.ConsumeBindingsChanged());
    m_Driver.BindIndexBuffer(buffer);
    EXPECT_FALSE(m_Driver.ConsumeBindingsChanged());
    // Deleting the bound index buffer also unbinds it in GL, which the element-array query below
    // confirms.
    m_Driver.DeleteBuffer(buffer);
    EXPECT_EQ(kGLESInvalidName, buffer);
    EXPECT_EQ(0, Query(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(GL_NO_ERROR, s_Real.glGetError());
}

TEST_F(GLESDriverStateTest, ResetStateLeavesGLWithoutErrors)
{
    // These checks pin the defaults that ResetState writes: blending off, culling and depth test
    // on, depth function GL_ALWAYS and clockwise front faces.
    m_Driver.ResetState();
    EXPECT_EQ(GL_NO_ERROR, s_Real.glGetError());
    EXPECT_EQ(GL_FALSE, s_Real.glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_TRUE, s_Real.glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_TRUE, s_Real.glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_ALWAYS, Query(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_CW, Query(GL_FRONT_FACE));
}
}

namespace
{
// The hooks update the cache only while a driver is registered as active. The registration is
// cleared before GL is touched directly, so later code is not routed into this driver.
TEST_F(GLESDriverStateTest, TheShellsBindsKeepTheCacheRight)
{
    m_Driver.ResetState();
    GLESContextObject framebuffer = m_Driver.CreateFramebuffer();
    // Without an active driver the hooks do nothing.
    BindGLESFramebuffer(0, framebuffer.name);
    EXPECT_NE(framebuffer, m_Driver.GetBoundFramebuffer(0));
    SetActiveGLESDriver(&m_Driver);
    BindGLESFramebuffer(0, framebuffer.name);
    EXPECT_EQ(framebuffer, m_Driver.GetBoundFramebuffer(0));
    // A made-up handle is stored to show that the hook writes it into the cache. The real handle
    // is put back before the driver is deactivated.
    SetGLESCurrentContextInCache(GetCurrentEAGLContext() + 8);
    EXPECT_EQ(GetCurrentEAGLContext() + 8, m_Driver.GetCurrentContext());
    SetGLESCurrentContextInCache(GetCurrentEAGLContext());
    SetActiveGLESDriver(nullptr);

    // The renderbuffer is created and attached through s_Real so the driver takes no part.
    // GetAttachment must then find it by querying GL.
    GLuint renderbuffer = 0;
    s_Real.glGenRenderbuffers(1, &renderbuffer);
    s_Real.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    s_Real.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    s_Real.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    GLint type = 0, name = 0;
    m_Driver.GetAttachment(framebuffer, GL_COLOR_ATTACHMENT0, type, name);
    EXPECT_EQ(GL_RENDERBUFFER, type);
    EXPECT_EQ(GLint(renderbuffer), name);
    // For an RGBA8 attachment, the red and alpha sizes read back as 8 bits each.
    const GLESDriver::FramebufferBits bits = m_Driver.GetFramebufferBits();
    EXPECT_EQ(8, bits.red);
    EXPECT_EQ(8, bits.alpha);
    m_Driver.DeleteFramebuffer(framebuffer, GLESContextObject{ 0, GetCurrentEAGLContext() });
    s_Real.glDeleteRenderbuffers(1, &renderbuffer);
    EXPECT_EQ(GL_NO_ERROR, s_Real.glGetError());
}
}

/*
 * Tests the blit program's generated sources by text search. On a real ES 3.0 context it draws
 * into a 4 x 4 texture target to check pixels, the restored viewport and scissor, and the forced
 * alpha of mode 0. The last test checks that the display hooks' shared record builds its two
 * programs once and zeroes them on release.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
TEST(BlitProgramGLESSource, FollowsTheLevelAndConversion)
{
    const core::string level1 = GetBlitVertexSource(kGLESContextLevelES20);
    // Found at position 0 because ES 2.0 has an empty version line, so the source opens with the
    // newline before the macros.
    EXPECT_EQ(0u, level1.find("\n#define ATTRIBUTE_IN attribute\n"));
    EXPECT_NE(std::string::npos, std::string(GetBlitFragmentSource(kGLESContextLevelES20, 0, false).c_str()).find("#define FRAG_COLOR gl_FragColor"));
    EXPECT_EQ(0u, GetBlitVertexSource(kGLESContextLevelES30).find("#version 300 es\n"));
    EXPECT_EQ(0u, GetBlitVertexSource(kGLESContextLevelGL45).find("#version 150\n"));

    struct Case { int alpha; bool srgb; const char* output; };
    // Every combination of alpha mode and conversion, with the output line each must produce; the
    // conversion function appears only when converting.
    const Case cases[] = {
        { 0, false, "FRAG_COLOR = vec4(c.rgb, 1.0);" },
        { 1, false, "FRAG_COLOR = c;" },
        { 0, true, "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);" },
        { 1, true, "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);" },
    };
    for (const Case& c : cases)
    {
        const std::string source = GetBlitFragmentSource(kGLESContextLevelES30, c.alpha, c.srgb).c_str();
        EXPECT_NE(std::string::npos, source.find(c.output)) << c.output;
        EXPECT_EQ(c.srgb, source.find("vec3 LinearToSRGB(vec3 c)") != std::string::npos);
    }
}

class BlitProgramGLESTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        // Skips driver setup when the base fixture could not make a context.
        if (HasFatalFailure())
            return;
        InitDriverQuietly(kGLESContextLevelES30);
        m_Driver.ResetState();
    }

    void TearDown() override
    {
        GLESContextTest::TearDown();
    }

    GLuint MakeTexture(int width, int height, const std::vector<uint8_t>& pixels)
    {
        GLuint texture = m_Driver.CreateTexture(GL_TEXTURE_2D, 8, 1, width, height, 1);
        m_Driver.UploadTexture(texture, GL_TEXTURE_2D, 0, 8, 0, width, height, 1, pixels.size(), pixels.data());
        return texture;
    }

};

TEST_F(BlitProgramGLESTest, BlitsTheSourceRectangleAndRestoresViewportAndScissor)
{
    // Source 2 x 1: a red texel and a green one.
    const std::vector<uint8_t> source = { 255, 0, 0, 128, 0, 255, 0, 255 };
    // The red texel's alpha is 128, so the opaque draw later shows alpha being forced.
    GLuint sourceTexture = MakeTexture(2, 1, source);
    GLuint target = MakeTexture(4, 4, std::vector<uint8_t>(64, 0));
    GLuint framebuffer = 0;
    m_Driver.gl.glGenFramebuffers(1, &framebuffer);
    m_Driver.gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_Driver.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), m_Driver.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));

    BlitProgramGLES blit;
    // Alpha mode 1 keeps the texture's alpha, so the green texel lands with alpha 255.
    ASSERT_TRUE(blit.Prepare(1, false));
    m_Driver.gl.glViewport(0, 0, 4, 4);
    m_Driver.Enable(kGLESCapScissorTest);
    // Scissor box (1, 1, 2, 2) is on before the blit; Blit must write outside it and then restore
    // it.
    m_Driver.gl.glScissor(1, 1, 2, 2);
    // The green texel fills the left half of the target.
    blit.Blit(2, 1, sourceTexture, 1, 0, 1, 1, 0, 0, 2, 4);
    EXPECT_EQ(GL_NO_ERROR, m_Driver.gl.glGetError());

    GLint viewport[4] = {}, scissor[4] = {};
    m_Driver.gl.glGetIntegerv(GL_VIEWPORT, viewport);
    m_Driver.gl.glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(4, viewport[2]);
    EXPECT_EQ(1, scissor[0]);
    EXPECT_EQ(2, scissor[3]);
    EXPECT_TRUE(m_Driver.gl.glIsEnabled(GL_SCISSOR_TEST));

    // Filled with 0xEE so that a pixel the read-back misses cannot pass as 0.
    std::vector<uint8_t> pixels(64, 0xEE);
    m_Driver.gl.glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = &pixels[(y * 4 + x) * 4];
            // Columns 0 and 1 hold opaque green; the rest keeps the texture's initial zeros.
            const uint8_t expected[4] = { 0, uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 255 : 0) };
            EXPECT_EQ(std::vector<uint8_t>(expected, expected + 4), std::vector<uint8_t>(p, p + 4)) << x << "," << y;
        }
    }

    // Alpha mode 0 writes alpha 1 whatever the texture holds.
    BlitProgramGLES opaque;
    ASSERT_TRUE(opaque.Prepare(0, false));
    // Pixel (0, 0) lies outside the earlier scissor box, so scissoring must be off for this draw
    // to reach it.
    m_Driver.Disable(kGLESCapScissorTest);
    // Offset (0, 0) and scale (0.5, 1) sample only the red texel across the restored 4 x 4
    // viewport.
    const float redTexel[4] = { 0.0f, 0.0f, 0.5f, 1.0f };
    opaque.Draw(sourceTexture, redTexel);
    m_Driver.gl.glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(255, pixels[0]);
    // Alpha reads 255 even though the texel holds 128.
    EXPECT_EQ(255, pixels[3]);

    blit.Release();
    opaque.Release();
    EXPECT_EQ(0u, blit.GetProgram());
    m_Driver.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_Driver.gl.glDeleteFramebuffers(1, &framebuffer);
    m_Driver.DeleteTexture(sourceTexture);
    m_Driver.DeleteTexture(target);
}
}

// The shell's record of the device's blit programs: built once, kept until
// released, and 0 again afterwards.
TEST_F(BlitProgramGLESTest, TheDisplayHooksRecordBuildsItsProgramsOnceUntilReleased)
{
    // Builds the opaque and keep-alpha programs into one shared record; a second call returns the
    // same program names.
    GLESBlitPrograms& programs = PrepareGLESBlitPrograms();
    ASSERT_NE(0u, programs.opaque.GetProgram());
    ASSERT_NE(0u, programs.keepAlpha.GetProgram());
    EXPECT_NE(programs.opaque.GetProgram(), programs.keepAlpha.GetProgram());
    EXPECT_FALSE(programs.convertToSRGB) << "no player settings: not a linear colour space";
    const GLuint opaque = programs.opaque.GetProgram();
    EXPECT_EQ(opaque, PrepareGLESBlitPrograms().opaque.GetProgram());
    ReleaseGLESBlitPrograms();
    // The record outlives the release, and its programs read 0 afterwards.
    EXPECT_EQ(0u, programs.opaque.GetProgram());
    EXPECT_EQ(0u, programs.keepAlpha.GetProgram());
}

/*
 * Checks that GLESRenderState avoids redundant texture and sampler binds by routing glBindTexture,
 * glBindSampler and glGenSamplers through counting hooks. SetUp saves the driver's entry-point
 * table in s_RenderStateGl and installs the hooks. Each hook records its call and then forwards to
 * the saved entry, and TearDown puts the saved table back. The test itself calls GL through the
 * saved table, so its own queries do not change the counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESRenderState.h"
#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
struct BindCounts
{
    std::vector<GLuint> textures;
    std::vector<std::pair<GLuint, GLuint> > samplers;   // unit, sampler
    int genSamplers = 0;
};
// Kept at file scope because the hooks are plain function pointers that take no context argument.
BindCounts s_Binds;
GLESEntryPointTable s_RenderStateGl;

void GL_APIENTRY CountRenderStateBindTexture(GLenum target, GLuint name) { s_Binds.textures.push_back(name); s_RenderStateGl.glBindTexture(target, name); }
void GL_APIENTRY CountBindSampler(GLuint unit, GLuint sampler) { s_Binds.samplers.push_back(std::make_pair(unit, sampler)); s_RenderStateGl.glBindSampler(unit, sampler); }
void GL_APIENTRY CountGenSamplers(GLsizei count, GLuint* names) { ++s_Binds.genSamplers; s_RenderStateGl.glGenSamplers(count, names); }

class GLESRenderStateTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        if (HasFatalFailure())
            return;
        InitDriverQuietly(kGLESContextLevelES30);
        m_Driver.ResetState();
        // Setting the compute caps bit makes SetTextureUnit take its sampler-object path.
        GetGraphicsCaps().shaderCaps |= 0x4000;   // sampler objects in use
        // Saved before the hooks are installed, so the hooks forward to the earlier entries rather
        // than to themselves.
        s_RenderStateGl = m_Driver.gl;
        s_Binds = BindCounts();
        m_Driver.gl.glBindTexture = &CountRenderStateBindTexture;
        m_Driver.gl.glBindSampler = &CountBindSampler;
        m_Driver.gl.glGenSamplers = &CountGenSamplers;
    }

    void TearDown() override
    {
        m_Driver.gl = s_RenderStateGl;
        GLESContextTest::TearDown();
    }

};

TEST_F(GLESRenderStateTest, TexturesAndSamplersAreBoundOnlyWhenTheyChange)
{
    GLuint textures[2] = {};
    s_RenderStateGl.glGenTextures(2, textures);
    GLESRenderState state(m_Driver);

    state.SetTextureUnit(0, textures[0], GL_TEXTURE_2D, 5);
    // The repeated call finds the same name, target and key, so it issues no bind.
    state.SetTextureUnit(0, textures[0], GL_TEXTURE_2D, 5);
    EXPECT_EQ(std::vector<GLuint>{ textures[0] }, s_Binds.textures);
    ASSERT_EQ(1u, s_Binds.samplers.size());
    const GLuint sampler5 = state.GetCachedSampler(5);
    EXPECT_NE(0u, sampler5);
    EXPECT_EQ(sampler5, s_Binds.samplers[0].second);

    // The same key on another unit reuses the cached sampler object.
    state.SetTextureUnit(3, textures[1], GL_TEXTURE_2D, 5);
    // Still only one sampler has been generated, because unit 3 reuses the cached object for key
    // 5.
    EXPECT_EQ(1, s_Binds.genSamplers);
    // Units in use is the highest unit set plus one: 3 + 1 = 4.
    EXPECT_EQ(4, state.GetUnitsInUse());
    GLint bound = 0;
    // Unit 3 is already the render state's active unit, so switching GL to it directly keeps the
    // two in step.
    s_RenderStateGl.glActiveTexture(GL_TEXTURE3);
    s_RenderStateGl.glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    EXPECT_EQ(GLint(sampler5), bound);

    // A key beyond the cache binds sampler 0.
    state.SetTextureUnit(3, textures[1], GL_TEXTURE_2D, 600);
    EXPECT_EQ(std::make_pair(GLuint(3), GLuint(0)), s_Binds.samplers.back());
    // Same texture and target on unit 3, so only the sampler is rebound. The two texture binds are
    // unit 0's and unit 3's first binds.
    EXPECT_EQ(2u, s_Binds.textures.size());

    state.ReleaseSamplers();
    // ReleaseSamplers leaves each freed cache entry at 0.
    EXPECT_EQ(0u, state.GetCachedSampler(5));
    s_RenderStateGl.glDeleteTextures(2, textures);
}
}

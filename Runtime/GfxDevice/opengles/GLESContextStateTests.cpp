/*
 * Checks GLESContextStateMap on a real context created at the ES 3.1 AEP level, where the caps ask
 * for a default vertex array. The first Switch creates the current and main state and enables the
 * driver's cache. A second handle gets its own state. Switching with kMainContext returns the main
 * state with a reset cache, and a default vertex array deleted through GL is re-created on
 * request.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESContextState.h"
#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class GLESContextStateTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        if (HasFatalFailure())
            return;
        // Level 4 keeps a default vertex array per context.
        InitDriverQuietly(kGLESContextLevelES31AEP);
    }

    void TearDown() override
    {
        GLESContextTest::TearDown();
    }

};

TEST_F(GLESContextStateTest, TheFirstSwitchMakesTheCurrentAndMainStateAndResetsTheCache)
{
    GLESContextStateMap contexts;
    EXPECT_FALSE(m_Driver.IsCacheEnabled());
    GLESContextState* state = contexts.Switch(m_Driver, GetCurrentEAGLContext());
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(state, contexts.GetCurrent());
    EXPECT_EQ(state, contexts.GetMain());
    EXPECT_TRUE(m_Driver.IsCacheEnabled());
    ASSERT_TRUE(GetGraphicsCaps().gles.usesDefaultVertexArray);
    EXPECT_NE(0u, state->defaultVertexArray.name);
    EXPECT_TRUE(m_Driver.IsVertexArray(state->defaultVertexArray));
    EXPECT_EQ(GL_NO_ERROR, m_Driver.gl.glGetError());
}

TEST_F(GLESContextStateTest, SwitchingToOneReturnsTheMainState)
{
    GLESContextStateMap contexts;
    GLESContextState* main = contexts.Switch(m_Driver, GetCurrentEAGLContext());
    // A second context's state (its objects are never bound: it is not current).
    GLESContextState* second = contexts.Switch(m_Driver, GetCurrentEAGLContext() + 64);
    EXPECT_NE(main, second);
    EXPECT_EQ(2u, contexts.GetCount());
    // The other framebuffers are those of every state but the current one: 2 states, so 1.
    EXPECT_EQ(1u, contexts.GetOtherFramebuffers().size());
    // The reset records the context that is really current.
    EXPECT_EQ(GetCurrentEAGLContext(), m_Driver.GetCurrentContext());
    m_Driver.gl.glGetError();

    // Blend is enabled only in the cache; the switch back must reset it, so IsEnabled then reports
    // false.
    m_Driver.Enable(kGLESCapBlend);
    GLESContextState* back = contexts.Switch(m_Driver, GLESContextStateMap::kMainContext);
    EXPECT_EQ(main, back);
    EXPECT_EQ(main, contexts.GetCurrent());
    EXPECT_EQ(GetCurrentEAGLContext(), m_Driver.GetCurrentContext());
    EXPECT_FALSE(m_Driver.IsEnabled(kGLESCapBlend));
    EXPECT_EQ(main, contexts.GetMain());
}

TEST_F(GLESContextStateTest, ADefaultVertexArrayDeletedBehindTheEnginesBackIsRecreated)
{
    GLESContextStateMap contexts;
    GLESContextState* state = contexts.Switch(m_Driver, GetCurrentEAGLContext());
    GLuint name = state->defaultVertexArray.name;
    // Deleted through the GL table, bypassing the driver, so the state still holds the dead name.
    m_Driver.gl.glDeleteVertexArrays(1, &name);
    EXPECT_FALSE(m_Driver.IsVertexArray(state->defaultVertexArray));
    const GLESContextObject recreated = contexts.GetDefaultVertexArray();
    // The new array is stored back into the state, not only returned.
    EXPECT_EQ(recreated, state->defaultVertexArray);
    EXPECT_TRUE(m_Driver.IsVertexArray(recreated));
    EXPECT_EQ(GL_NO_ERROR, m_Driver.gl.glGetError());
}
}

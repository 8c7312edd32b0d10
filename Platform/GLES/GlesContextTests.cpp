/*
 * Exercises the OpenGL ES context layer against a real EGL display: making contexts current
 * through nested GlesContextScope objects, loading the entry-point table, sharing objects between
 * contexts, destroying a current context, refusing an API value, and giving a headless layer's
 * storage to a renderbuffer and presenting it. Every test starts with two ES 3 contexts from the
 * fixture, the second sharing objects with the first. Each test ends with no context current.
 */
#include <gtest/gtest.h>

#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Platform/GLES/GlesLayer.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/DisplayRequirement.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class GlesContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The display check comes before any context is made, and its message carries the text of
        // GetGlesDisplayError.
        MIRUX_REQUIRE_DISPLAY(IsGlesDisplayAvailable(), "No EGL display can be made here: " << GetGlesDisplayError());
        m_First = CreateGlesContext(kGlesAPI3, nullptr);
        // Passing m_First as the second argument makes m_Second share its objects, which
        // SharedContextsSeeTheSameObjects relies on.
        m_Second = CreateGlesContext(kGlesAPI3, m_First);
        ASSERT_NE(m_First, nullptr);
        ASSERT_NE(m_Second, nullptr);
    }

    void TearDown() override
    {
        // Nothing is current when the contexts are destroyed, and the sharing context m_Second
        // goes before m_First, the context it shares with.
        MakeGlesContextCurrent(nullptr);
        DestroyGlesContext(m_Second);
        DestroyGlesContext(m_First);
    }

    GlesContext* m_First = nullptr;
    GlesContext* m_Second = nullptr;
};

// Each scope restores whatever was current when it was made, including no context: after the inner
// scopes end m_Second is back, and after the outer one m_First is back; a scope opened with
// nothing current leaves nothing current.
TEST_F(GlesContextTest, ScopeRestoresThePreviousContextAlsoWhenNested)
{
    ASSERT_TRUE(MakeGlesContextCurrent(m_First));
    {
        GlesContextScope outer(m_Second);
        EXPECT_TRUE(outer.Changed());
        EXPECT_EQ(GetCurrentGlesContext(), m_Second);
        {
            GlesContextScope inner(m_First);
            EXPECT_EQ(GetCurrentGlesContext(), m_First);
            // A scope for the context that is already current reports Changed() as false.
            GlesContextScope same(m_First);
            EXPECT_FALSE(same.Changed());
        }
        EXPECT_EQ(GetCurrentGlesContext(), m_Second);
    }
    EXPECT_EQ(GetCurrentGlesContext(), m_First);

    MakeGlesContextCurrent(nullptr);
    {
        GlesContextScope scope(m_First);
        EXPECT_EQ(GetCurrentGlesContext(), m_First);
    }
    EXPECT_EQ(GetCurrentGlesContext(), nullptr);
}

// The table is loaded with the first current context, and an ES 3 context must offer the
// multisample and blit calls that the loader treats as optional.
TEST_F(GlesContextTest, EntryPointsAreLoadedWithTheFirstCurrentContext)
{
    GlesContextScope scope(m_First);
    const GlesFunctions* gl = GetGlesFunctions();
    ASSERT_NE(gl, nullptr);
    EXPECT_NE(gl->RenderbufferStorageMultisample, nullptr);
    EXPECT_NE(gl->BlitFramebuffer, nullptr);
    EXPECT_NE(gl->GetString(GL_VERSION), nullptr);
}

// A texture name made in m_First must bind in m_Second with no GL error. Finish completes
// m_First's commands before m_Second uses the name, and the second scope lasts to the end of the
// test, so the texture is deleted with m_Second current.
TEST_F(GlesContextTest, SharedContextsSeeTheSameObjects)
{
    GLuint texture = 0;
    {
        GlesContextScope scope(m_First);
        GetGlesFunctions()->GenTextures(1, &texture);
        GetGlesFunctions()->BindTexture(GL_TEXTURE_2D, texture);
        GetGlesFunctions()->Finish();
    }
    GlesContextScope scope(m_Second);
    GLint bound = 0;
    GetGlesFunctions()->BindTexture(GL_TEXTURE_2D, texture);
    GetGlesFunctions()->GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_EQ(GetGlesFunctions()->GetError(), static_cast<GLenum>(GL_NO_ERROR));
    GetGlesFunctions()->DeleteTextures(1, &texture);
}

// An ES 2 context is made outside the fixture. Destroying it while it is current must leave no
// context current, and destroying null must be accepted.
TEST_F(GlesContextTest, DestroyingTheCurrentContextLeavesNoneCurrent)
{
    GlesContext* context = CreateGlesContext(kGlesAPI2, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetGlesContextAPI(context), kGlesAPI2);
    ASSERT_TRUE(MakeGlesContextCurrent(context));
    DestroyGlesContext(context);
    EXPECT_EQ(GetCurrentGlesContext(), nullptr);
    DestroyGlesContext(nullptr);
}

TEST_F(GlesContextTest, AContextForAnotherAPIIsRefused)
{
    ConsoleCapture console;
    LogCapture log;
    // An API value that the factory refuses must give null and exactly one logged error.
    EXPECT_EQ(CreateGlesContext(static_cast<GlesAPI>(4), nullptr), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
}

TEST_F(GlesContextTest, LayerStorageIsCheckedAndPresentNeedsTheLayersRenderbuffer)
{
    GlesContextScope scope(m_First);
    const GlesFunctions* gl = GetGlesFunctions();
    GLuint renderbuffers[2] = {};
    gl->GenRenderbuffers(2, renderbuffers);
    GlesLayer layer;

    ConsoleCapture console;
    LogCapture log;
    // No renderbuffer is bound yet, so this call is the first of the five errors counted below.
    EXPECT_FALSE(GlesRenderbufferStorageFromLayer(m_First, &layer)) << "no renderbuffer bound";
    gl->BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    // The cases are a zero width, a negative height and a width of 1 << 30, which the test expects
    // to exceed GL_MAX_RENDERBUFFER_SIZE; each one fails and logs one error.
    const int32_t badSizes[][2] = { { 0, 16 }, { 16, -1 }, { 1 << 30, 16 } };
    for (const auto& size : badSizes)
    {
        layer.width = size[0];
        layer.height = size[1];
        EXPECT_FALSE(GlesRenderbufferStorageFromLayer(m_First, &layer)) << size[0] << "x" << size[1];
    }
    // m_Second is not current here. The context check runs before the size check, so the 1 << 30
    // width left over from the loop does not matter.
    EXPECT_FALSE(GlesRenderbufferStorageFromLayer(m_Second, &layer)) << "context not current";
    EXPECT_EQ(log.Entries().size(), 5u);

    layer.width = 32;
    layer.height = 16;
    ASSERT_TRUE(GlesRenderbufferStorageFromLayer(m_First, &layer));
    GLint width = 0;
    gl->GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, 32);
    EXPECT_TRUE(GlesPresentRenderbuffer(m_First, &layer));
    // Presenting needs the layer's storage renderbuffer to be bound. With renderbuffers[1] bound
    // the call fails, and presentCount stays at 1.
    gl->BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    EXPECT_FALSE(GlesPresentRenderbuffer(m_First, &layer));
    EXPECT_EQ(layer.presentCount, 1u);
    gl->DeleteRenderbuffers(2, renderbuffers);
}
}

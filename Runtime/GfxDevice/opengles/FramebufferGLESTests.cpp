/*
 * Exercises FramebufferGLES on a real ES 3.0 context. The fixture swaps three entry points in the
 * driver's table for wrappers that record each call in file-level statics and then forward to the
 * saved real table. Tests can then count framebuffer creations, invalidated attachments and blit
 * filters. Helpers build colour textures registered in the texture-id map, depth renderbuffers and
 * one-attachment render-target setups. The fixture's own checks call through s_RealGL, so they
 * never touch the counters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <cstring>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One entry per glInvalidateFramebuffer call, each holding the attachment list of that call.
std::vector<std::vector<GLenum> > s_Invalidated;
// Counts calls, not names: one call that generates several names adds 1.
int s_GenFramebuffers = 0;
std::vector<GLenum> s_BlitFilters;
// The driver's table from before the wrappers were installed; the wrappers forward to it, and the
// fixture's own GL work goes through it uncounted.
GLESEntryPointTable s_RealGL;

// Copies the attachment array before forwarding, since the caller's array need not outlive the
// call.
void GL_APIENTRY CountInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    s_Invalidated.push_back(std::vector<GLenum>(attachments, attachments + count));
    s_RealGL.glInvalidateFramebuffer(target, count, attachments);
}

void GL_APIENTRY CountGenFramebuffers(GLsizei count, GLuint* names)
{
    ++s_GenFramebuffers;
    s_RealGL.glGenFramebuffers(count, names);
}

// Looks glIsFramebuffer up directly rather than through the driver table, so the check is
// independent of what the fixture installed there.
GLboolean IsFramebuffer(GLuint name)
{
    return reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(GetGLProcAddress("glIsFramebuffer"))(name);
}

// Only the filter is recorded; the rectangles and mask pass straight through.
void GL_APIENTRY CountBlit(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask, GLenum filter)
{
    s_BlitFilters.push_back(filter);
    s_RealGL.glBlitFramebuffer(a, b, c, d, e, f, g, h, mask, filter);
}

class FramebufferGLESTest : public GLESContextTest
{
protected:
    // The real table must be saved after InitDriverQuietly and ResetState have filled it, and the
    // wrappers installed before the manager is built, so everything the manager does goes through
    // them.
    void SetUp() override
    {
        GLESContextTest::SetUp();
        // Without a context every GL call below would fail, so the test body is left to report the
        // failure.
        if (HasFatalFailure())
            return;
        InitDriverQuietly(kGLESContextLevelES30);
        m_Driver.ResetState();
        CreateTextureIdMap();
        s_RealGL = m_Driver.gl;
        m_Driver.gl.glInvalidateFramebuffer = &CountInvalidate;
        m_Driver.gl.glGenFramebuffers = &CountGenFramebuffers;
        m_Driver.gl.glBlitFramebuffer = &CountBlit;
        // The statics outlive a single test, so each test starts from empty counters.
        s_BlitFilters.clear();
        s_Invalidated.clear();
        s_GenFramebuffers = 0;
        m_Framebuffers = new FramebufferGLES(m_Driver);
    }

    void TearDown() override
    {
        // The manager is deleted first, before the textures and the id map its surfaces refer to.
        delete m_Framebuffers;
        for (TextureGLES& texture : m_Textures)
            s_RealGL.glDeleteTextures(1, &texture.name);
        DestroyTextureIdMap();
        GLESContextTest::TearDown();
    }

    // A colour texture surface registered in the texture-id map.
    RenderSurfaceGLES* ColorTexture(int size, int mips)
    {
        // The id map stores &m_Textures.back(); reserving keeps up to 16 textures per test at
        // fixed addresses as more are pushed.
        m_Textures.reserve(16);
        TextureGLES texture = {};
        texture.target = GL_TEXTURE_2D;
        texture.mipCount = mips;
        s_RealGL.glGenTextures(1, &texture.name);
        s_RealGL.glBindTexture(GL_TEXTURE_2D, texture.name);
        s_RealGL.glTexStorage2D(GL_TEXTURE_2D, mips, GL_RGBA8, size, size);
        s_RealGL.glBindTexture(GL_TEXTURE_2D, 0);
        m_Textures.push_back(texture);
        // Ids start at 101: the first texture is pushed, so size() is 1, then the second gets 102.
        const uint32_t id = uint32_t(100 + m_Textures.size());
        GetTextureIdMap()->Insert(int32_t(id), &m_Textures.back());
        RenderSurfaceGLES* surface = NewSurface(true, size);
        surface->textureID = id;
        surface->graphicsFormat = 8;
        return surface;
    }

    RenderSurfaceGLES* DepthRenderbuffer(int size)
    {
        RenderSurfaceGLES* surface = NewSurface(false, size);
        surface->graphicsFormat = 89;
        surface->renderbuffer = CreateRenderbufferGLES(m_Driver, 1, 89, size, size);
        return surface;
    }

    // Surfaces live in a deque, whose emplace_back leaves earlier elements in place, so pointers
    // handed to the manager stay valid.
    RenderSurfaceGLES* NewSurface(bool color, int size)
    {
        m_Surfaces.emplace_back();
        RenderSurfaceGLES* surface = &m_Surfaces.back();
        // Every field starts at zero; only the ones set below and by the callers differ.
        std::memset(surface, 0, sizeof(*surface));
        surface->width = surface->height = size;
        surface->samples = 1;
        surface->dim = kTexDim2D;
        surface->colorSurface = color;
        return surface;
    }

    // A null colour gives colorCount 0, which the blit test uses for depth-only setups.
    static RenderTargetSetup Setup(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
    {
        RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
        setup.color[0] = color;
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = depth;
        return setup;
    }

    // Reads whatever is bound to GL_FRAMEBUFFER, so it means something only after
    // ProcessPendingSetup has bound the manager's framebuffer; -1 stays when the query writes
    // nothing.
    GLint AttachedLevel()
    {
        GLint level = -1;
        s_RealGL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        return level;
    }

    FramebufferGLES* m_Framebuffers = nullptr;
    std::vector<TextureGLES> m_Textures;
    std::deque<RenderSurfaceGLES> m_Surfaces;
};

// Each distinct setup made pending creates its own framebuffer at once, but only the last one is
// bound on processing.
TEST_F(FramebufferGLESTest, OnlyTheLastPendingSetupIsBoundAndKnownSetupsAreReused)
{
    RenderSurfaceGLES* first = ColorTexture(16, 1);
    RenderSurfaceGLES* second = ColorTexture(16, 1);
    RenderSurfaceGLES* depth = DepthRenderbuffer(16);
    m_Framebuffers->SetPendingSetup(Setup(first, depth));
    m_Framebuffers->SetPendingSetup(Setup(second, depth));
    EXPECT_EQ(2, s_GenFramebuffers);
    m_Framebuffers->ProcessPendingSetup();
    EXPECT_EQ(second, m_Framebuffers->GetActiveSetup().color[0]);
    EXPECT_FALSE(m_Framebuffers->IsSetupPending());
    EXPECT_EQ(m_Framebuffers->GetActiveFramebuffer(), m_Driver.GetBoundFramebuffer(0));
    EXPECT_EQ(GL_FRAMEBUFFER_COMPLETE, s_RealGL.glCheckFramebufferStatus(GL_FRAMEBUFFER));

    // A setup already seen comes back from the cache: no new glGenFramebuffers call and still two
    // cached framebuffers.
    m_Framebuffers->SetPendingSetup(Setup(first, depth));
    EXPECT_EQ(2, s_GenFramebuffers);
    EXPECT_EQ(2u, m_Framebuffers->GetCachedFramebufferCount());
    EXPECT_EQ(GL_NO_ERROR, s_RealGL.glGetError());
}

TEST_F(FramebufferGLESTest, ADontCareStoreIsInvalidatedWhenTheTargetChanges)
{
    RenderSurfaceGLES* color = ColorTexture(16, 1);
    RenderSurfaceGLES* other = ColorTexture(16, 1);
    m_Framebuffers->SetPendingSetup(Setup(color, nullptr));
    m_Framebuffers->ProcessPendingSetup();
    // Set after binding, so only the switch away from this target can act on it.
    color->storeAction = kSurfaceStoreDontCare;
    s_Invalidated.clear();
    m_Framebuffers->SetPendingSetup(Setup(other, nullptr));
    ASSERT_EQ(1u, s_Invalidated.size());
    EXPECT_EQ(std::vector<GLenum>{ GL_COLOR_ATTACHMENT0 }, s_Invalidated[0]);
    // Once invalidated, the store action is reset to kSurfaceStore.
    EXPECT_EQ(kSurfaceStore, color->storeAction);

    // On the system framebuffer the attachment is GL_COLOR.
    RenderSurfaceGLES* backColor = NewSurface(true, 16);
    RenderSurfaceGLES* backDepth = NewSurface(false, 16);
    // Framebuffer name 0 is the system framebuffer, whose colour attachment is named GL_COLOR
    // rather than GL_COLOR_ATTACHMENT0.
    m_Framebuffers->SetBackBuffer(backColor, backDepth, GLESContextObject{ 0, m_Driver.GetCurrentContext() });
    m_Framebuffers->SelectSetup(0, false);
    m_Framebuffers->ProcessPendingSetup();
    // GetActiveSetup hands out const surfaces, so the cast is needed to change the back buffer's
    // store action.
    const_cast<RenderSurfaceBase*>(m_Framebuffers->GetActiveSetup().color[0])->storeAction = kSurfaceStoreDontCare;
    s_Invalidated.clear();
    m_Framebuffers->SetPendingSetup(Setup(other, nullptr));
    ASSERT_EQ(1u, s_Invalidated.size());
    EXPECT_EQ(std::vector<GLenum>{ GL_COLOR }, s_Invalidated[0]);
    EXPECT_EQ(GL_NO_ERROR, s_RealGL.glGetError());
}

TEST_F(FramebufferGLESTest, AMipBeyondTheTexturesLastIsClamped)
{
    // Two mip levels means valid levels are 0 and 1.
    RenderSurfaceGLES* color = ColorTexture(16, 2);
    RenderTargetSetup setup = Setup(color, nullptr);
    // Level 3 is past the last level (1), so the manager attaches level 1 instead.
    setup.mipLevel = 3;
    m_Framebuffers->SetPendingSetup(setup);
    m_Framebuffers->ProcessPendingSetup();
    EXPECT_EQ(1, AttachedLevel());
    // A level in range is used as given; here it also happens to be 1.
    setup.mipLevel = 1;
    m_Framebuffers->SetPendingSetup(setup);
    m_Framebuffers->ProcessPendingSetup();
    EXPECT_EQ(1, AttachedLevel());
    EXPECT_EQ(GL_NO_ERROR, s_RealGL.glGetError());
}

TEST_F(FramebufferGLESTest, DontCareContentsAreClearedWhenTheSetupIsBound)
{
    RenderSurfaceGLES* color = ColorTexture(8, 1);
    // A don't-care load on a tile-based GPU is turned into a clear when the setup is bound.
    color->loadAction = kSurfaceDontCare;
    // The test context must report a tile-based GPU for the clear path to run.
    ASSERT_TRUE(GetGraphicsCaps().gles.isTileBasedGPU);
    m_Framebuffers->SetPendingSetup(Setup(color, nullptr));
    m_Framebuffers->ProcessPendingSetup();
    // The surface's load action is reset to kSurfaceLoad after the clear.
    EXPECT_EQ(kSurfaceLoad, color->loadAction);
    s_RealGL.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffers->GetActiveFramebuffer().name);
    // Seeded with 7, so an unwritten buffer could not pass as cleared.
    uint8_t pixel[4] = { 7, 7, 7, 7 };
    s_RealGL.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(0, pixel[0]);
    EXPECT_EQ(0, pixel[2]);
    // The checks expect red and blue cleared to 0 and alpha to 255.
    EXPECT_EQ(255, pixel[3]);
}

TEST_F(FramebufferGLESTest, ASurfaceDestroyedElsewhereIsDetachedWhenThatContextActivates)
{
    // A second manager on the same driver stands in for another GL context's state.
    FramebufferGLES other(m_Driver);
    RenderSurfaceGLES* shared = ColorTexture(16, 1);
    other.SetPendingSetup(Setup(shared, nullptr));
    // GetFramebuffer returns the object the pending setup already created, so this names the other
    // manager's framebuffer.
    const GLuint otherName = other.GetFramebuffer(Setup(shared, nullptr)).name;

    FramebufferGLES::ContextList contexts = { m_Framebuffers, &other };
    m_Framebuffers->SetPendingSetup(Setup(shared, nullptr));
    m_Framebuffers->ProcessPendingSetup();
    const GLuint ownName = m_Framebuffers->GetActiveFramebuffer().name;
    LogCapture log;
    // The contexts list lets DestroySurface reach the other manager as well as this one.
    m_Framebuffers->DestroySurface(shared, &contexts);
    // Here at once; in the other context only when it next becomes active.
    EXPECT_EQ(GL_FALSE, IsFramebuffer(ownName));
    EXPECT_EQ(GL_TRUE, IsFramebuffer(otherName));
    other.Activate();
    // Activate carries out the deletion deferred for this manager.
    EXPECT_EQ(GL_FALSE, IsFramebuffer(otherName));
    EXPECT_EQ(GL_NO_ERROR, s_RealGL.glGetError());
}

TEST_F(FramebufferGLESTest, DestroyingThePendingTargetFallsBackToTheDefault)
{
    RenderSurfaceGLES* color = ColorTexture(16, 1);
    m_Framebuffers->SetPendingSetup(Setup(color, nullptr));
    LogCapture log;
    // Destroying the surface of the pending setup logs one warning and replaces that setup.
    m_Framebuffers->DestroySurface(color, nullptr);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("RenderTexture warning: Destroying active render texture. Switching to main context.", log.Entries()[0].message);
    EXPECT_NE(color, m_Framebuffers->GetPendingSetup().color[0]);
}

TEST_F(FramebufferGLESTest, RenderbuffersGetStorageOfTheirFormat)
{
    // The arguments give 4 samples, format 8, 32 wide and 16 high.
    GLuint renderbuffer = CreateRenderbufferGLES(m_Driver, 4, 8, 32, 16);
    s_RealGL.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint width = 0, samples = 0, format = 0;
    s_RealGL.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    s_RealGL.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    s_RealGL.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    s_RealGL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(32, width);
    // GL may give more samples than requested, so only a lower bound is checked.
    EXPECT_GE(samples, 4);
    EXPECT_EQ(GL_RGBA8, format);
    DeleteRenderbufferGLES(m_Driver, renderbuffer);
    // The name is taken by reference and reset after deletion.
    EXPECT_EQ(kGLESInvalidName, renderbuffer);
}

TEST_F(FramebufferGLESTest, ScaledBlitsResolveFirstAndDepthIsNeverFiltered)
{
    // A 4x multisampled colour and depth source, a single-sampled intermediate and destination.
    RenderSurfaceGLES* source = NewSurface(true, 16);
    source->samples = 4;
    source->graphicsFormat = 8;
    source->renderbuffer = CreateRenderbufferGLES(m_Driver, 4, 8, 16, 16);
    RenderSurfaceGLES* sourceDepth = NewSurface(false, 16);
    sourceDepth->samples = 4;
    sourceDepth->graphicsFormat = 89;
    sourceDepth->renderbuffer = CreateRenderbufferGLES(m_Driver, 4, 89, 16, 16);
    const GLESContextObject sourceFramebuffer = m_Framebuffers->GetFramebuffer(Setup(source, sourceDepth));
    const GLESContextObject intermediate = m_Framebuffers->GetFramebuffer(Setup(ColorTexture(16, 1), nullptr));
    const GLESContextObject destination = m_Framebuffers->GetFramebuffer(Setup(ColorTexture(32, 1), nullptr));
    // The path checked below is the one for devices without scaled blits from multisampled
    // sources.
    ASSERT_FALSE(GetGraphicsCaps().gles.hasBlitScaled);

    const GfxViewport from = { 0, 0, 16, 16 };
    const GfxViewport to = { 0, 0, 32, 32 };
    // A 16 to 32 scale from a 4x source goes through the intermediate: first a same-size resolve
    // with GL_NEAREST, then the scale with GL_LINEAR.
    m_Framebuffers->Blit(sourceFramebuffer, 0, destination, &intermediate, from, to, 0);
    EXPECT_EQ((std::vector<GLenum>{ GL_NEAREST, GL_LINEAR }), s_BlitFilters);
    EXPECT_EQ(GL_NO_ERROR, s_RealGL.glGetError());

    s_BlitFilters.clear();
    // An unscaled resolve needs a single blit, and resolving uses GL_NEAREST.
    m_Framebuffers->Resolve(sourceFramebuffer, 0, intermediate, 16, 16, 0);
    EXPECT_EQ(std::vector<GLenum>{ GL_NEAREST }, s_BlitFilters);

    // Depth: OpenGL ES refuses a filtered depth blit.
    RenderSurfaceGLES* depthA = DepthRenderbuffer(16);
    RenderSurfaceGLES* depthB = DepthRenderbuffer(32);
    const GLESContextObject depthSource = m_Framebuffers->GetFramebuffer(Setup(nullptr, depthA));
    const GLESContextObject depthDestination = m_Framebuffers->GetFramebuffer(Setup(nullptr, depthB));
    s_BlitFilters.clear();
    // No intermediate is given, and this 16 to 32 depth blit is one call still recorded with
    // GL_NEAREST.
    m_Framebuffers->Blit(depthSource, 1, depthDestination, nullptr, from, to, 1);
    EXPECT_EQ(std::vector<GLenum>{ GL_NEAREST }, s_BlitFilters);
    EXPECT_EQ(GL_NO_ERROR, s_RealGL.glGetError());
}
}

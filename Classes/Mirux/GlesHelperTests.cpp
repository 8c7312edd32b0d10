/*
 * Drives the OpenGL ES surface helpers against a real EGL display, which MIRUX_REQUIRE_DISPLAY
 * demands before anything else runs. Each fixture test gets a headless 64 by 48 layer and its own
 * ES 3 context, builds the system, target, depth and engine buffers in that order with Build, and
 * TearDown destroys them in reverse. The main test clears the engine's framebuffer, requests a
 * screenshot, prepares and presents, then checks the screenshot at render size and the presented
 * buffer at system size. The other tests cover rebuilding, screenshot gating, depth formats, an
 * oversized render size, context scoping, extension flags and the render buffer registry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/Mirux/GlesHelper.h"
#include "Classes/Mirux/RenderSurface.h"
#include "Classes/Mirux/RenderSurfaceScreenshot.h"
#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Platform/GLES/GlesLayer.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/DisplayRequirement.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One surface configuration together with the framebuffer the engine should end up drawing into.
struct SurfaceCase
{
    const char* name;
    uint32_t renderWidth, renderHeight;
    // A count of 1 is expected to give no multisample framebuffer, just like 0 (SmallerRenderSize
    // expects kTarget).
    int32_t msaa;
    int32_t noDepth;
    // Which framebuffer the engine is expected to draw into.
    enum Engine { kSystem, kTarget, kMsaa } engine;
};

// The system size is always 64 by 48, so any other render size expects the target framebuffer
// unless multisampling is on, and msaaFB wins even at system size. Later tests pick cases by index
// (0, 1 and 3), so reordering this list changes what they test.
const SurfaceCase kSurfaceCases[] = {
    { "EqualSizes", 64, 48, 0, 0, SurfaceCase::kSystem },
    { "SmallerRenderSize", 32, 24, 1, 0, SurfaceCase::kTarget },
    { "MultisampleAtSystemSize", 64, 48, 4, 0, SurfaceCase::kMsaa },
    { "MultisampleSmallerRenderSize", 40, 30, 4, 0, SurfaceCase::kMsaa },
    { "NoDepth", 64, 48, 0, 1, SurfaceCase::kSystem },
    { "NoDepthSmallerRenderSize", 16, 16, 0, 1, SurfaceCase::kTarget },
};

class GlesSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MIRUX_REQUIRE_DISPLAY(IsGlesDisplayAvailable(), "No EGL display can be made here: " << GetGlesDisplayError());
        m_Layer.width = 64;
        m_Layer.height = 48;
        m_Surface = MiruxDisplaySurfaceGLES();
        m_Surface.api = apiOpenGLES3;
        m_Surface.layer = &m_Layer;
        m_Surface.context = CreateSharedContext(nullptr, apiOpenGLES3);
        ASSERT_NE(m_Surface.context, nullptr);
        m_Surface.systemWidth = 64;
        m_Surface.systemHeight = 48;
        // PreparePresentGLES serves a pending screenshot only while this is set;
        // NoScreenshotIsTakenUnlessAllowedAndPending toggles it.
        m_Surface.screenshotAllowed = 1;
        {
            // InitRenderingGLES asks the current context on ES 2, so it runs under the surface's
            // context.
            ScopedGLContext scope(m_Surface.context);
            InitRenderingGLES(apiOpenGLES3);
        }
    }

    void TearDown() override
    {
        // A null context means SetUp made none, so there is nothing to release.
        if (m_Surface.context == nullptr)
            return;
        // Engine wrappers go first because they wrap the GL objects destroyed after them, and the
        // context goes last because each destroy makes it current.
        ReleaseEngineBuffersGLES(&m_Surface);
        DestroyDepthBufferGLES(&m_Surface);
        DestroyTargetBuffersGLES(&m_Surface);
        DestroySystemBufferGLES(&m_Surface);
        DestroyGlesContext(m_Surface.context);
    }

    // Can be called again on a built surface to rebuild it; the engine wrappers come last because
    // they wrap the buffers made just before.
    void Build(const SurfaceCase& c)
    {
        m_Surface.renderWidth = c.renderWidth;
        m_Surface.renderHeight = c.renderHeight;
        m_Surface.msaaSampleCount = c.msaa;
        m_Surface.noDepthStencil = c.noDepth;
        CreateSystemBufferGLES(&m_Surface);
        CreateTargetBuffersGLES(&m_Surface);
        CreateDepthBufferGLES(&m_Surface);
        CreateEngineBuffersGLES(&m_Surface);
    }

    // The engine's frame: its colour buffer's framebuffer cleared to one colour.
    void DrawFrame(const uint8_t rgba[4])
    {
        ScopedGLContext scope(m_Surface.context);
        const GlesFunctions* gl = GetGlesFunctions();
        // Slot 0 is the binding EngineFramebufferStatus checks as GL_DRAW_FRAMEBUFFER, so the
        // clear lands in the engine's buffer.
        BindGLFramebuffer(0, m_Surface.engineColorBuffer->framebuffer);
        gl->Viewport(0, 0, m_Surface.engineColorBuffer->width, m_Surface.engineColorBuffer->height);
        gl->ClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
        // Depth and stencil are cleared too; in the NoDepth cases the framebuffer has neither, and
        // GL ignores clear bits for attachments that are missing.
        gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // Every pixel of the presented buffer.
    std::vector<uint8_t> ReadSystemBuffer()
    {
        ScopedGLContext scope(m_Surface.context);
        const GlesFunctions* gl = GetGlesFunctions();
        // Tightly packed RGBA: 64 * 48 * 4 = 12288 bytes.
        std::vector<uint8_t> pixels(m_Surface.systemWidth * m_Surface.systemHeight * 4);
        // Headless, systemFB holds the offscreen renderbuffer that stands in for the presented
        // buffer.
        BindGLFramebuffer(1, m_Surface.systemFB);
        // Alignment 1 keeps rows unpadded, so the vector's size is exact for any width.
        gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->ReadPixels(0, 0, m_Surface.systemWidth, m_Surface.systemHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    GLenum EngineFramebufferStatus()
    {
        ScopedGLContext scope(m_Surface.context);
        BindGLFramebuffer(0, m_Surface.engineColorBuffer->framebuffer);
        return GetGlesFunctions()->CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    }

    // Stops at the first byte that differs and reports its pixel and channel. The match must be
    // exact, so the clear colours have to survive the float clear and come back as the same 8-bit
    // values.
    static ::testing::AssertionResult AllPixelsAre(const uint8_t* pixels, size_t count, const uint8_t rgba[4])
    {
        for (size_t i = 0; i < count; ++i)
        {
            for (int channel = 0; channel < 4; ++channel)
            {
                if (pixels[i * 4 + channel] != rgba[channel])
                    return ::testing::AssertionFailure() << "pixel " << i << " channel " << channel << " is " << int(pixels[i * 4 + channel]) << ", expected " << int(rgba[channel]);
            }
        }
        return ::testing::AssertionSuccess();
    }

    GlesLayer m_Layer;
    MiruxDisplaySurfaceGLES m_Surface;
};

TEST_F(GlesSurfaceTest, AClearedFrameIsReadBackThroughTheScreenshotAndPresented)
{
    // A second colour proves each frame is read fresh rather than left over from the previous one.
    const uint8_t colors[][4] = { { 51, 102, 204, 255 }, { 255, 0, 17, 255 } };
    for (const SurfaceCase& c : kSurfaceCases)
    {
        SCOPED_TRACE(c.name);
        // Each case is built over the previous case's buffers, so this also exercises rebuilding.
        Build(c);
        ASSERT_NE(m_Surface.engineColorBuffer, nullptr);
        ASSERT_NE(m_Surface.engineDepthBuffer, nullptr);
        // Every expected framebuffer is nonzero here, because headless systemFB is a real
        // framebuffer.
        const uint32_t expectedFB = c.engine == SurfaceCase::kMsaa ? m_Surface.msaaFB : c.engine == SurfaceCase::kTarget ? m_Surface.targetFB : m_Surface.systemFB;
        EXPECT_NE(expectedFB, 0u);
        EXPECT_EQ(m_Surface.engineColorBuffer->framebuffer, expectedFB);
        EXPECT_EQ(m_Surface.engineColorBuffer->width, static_cast<int32_t>(c.renderWidth));
        EXPECT_EQ(EngineFramebufferStatus(), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Without depth the engine still gets a depth wrapper, only a placeholder.
        EXPECT_EQ(m_Surface.engineDepthBuffer->IsPlaceholder(), c.noDepth != 0);
        EXPECT_EQ(m_Surface.depthRB == 0, c.noDepth != 0);
        const bool offscreen = c.engine != SurfaceCase::kSystem;
        // System wrappers exist only when the engine draws offscreen and a copy to the presented
        // buffer is needed.
        EXPECT_EQ(m_Surface.systemColorBuffer != nullptr, offscreen);
        EXPECT_EQ(m_Surface.systemDepthBuffer != nullptr, offscreen);
        // Only MultisampleSmallerRenderSize (40 by 30, 4 samples) has both msaaFB and targetFB, so
        // only it needs a resolved buffer.
        EXPECT_EQ(m_Surface.resolvedColorBuffer != nullptr, m_Surface.msaaFB != 0 && m_Surface.targetFB != 0);

        for (const auto& color : colors)
        {
            DrawFrame(color);
            RequestScreenshot();
            PreparePresentGLES(&m_Surface);
            PresentGLES(&m_Surface);
            EXPECT_FALSE(IsScreenshotPending());
            const ScreenshotImage& image = GetCapturedScreenshot();
            // The screenshot has the render size, e.g. 32 by 24 for SmallerRenderSize, not the 64
            // by 48 system size.
            ASSERT_EQ(image.width, static_cast<int32_t>(c.renderWidth));
            ASSERT_EQ(image.height, static_cast<int32_t>(c.renderHeight));
            EXPECT_TRUE(AllPixelsAre(image.pixels.data(), c.renderWidth * c.renderHeight, color));
            const std::vector<uint8_t> presented = ReadSystemBuffer();
            // The presented buffer spans the whole system size; a uniform colour stays exact
            // through the scaling copy.
            EXPECT_TRUE(AllPixelsAre(presented.data(), presented.size() / 4, color));
        }
        // One present per colour gives 2; the counter is reset because the layer is shared by
        // every case.
        EXPECT_EQ(m_Layer.presentCount, 2u);
        m_Layer.presentCount = 0;
    }
}

TEST_F(GlesSurfaceTest, RebuildToTheSystemSizeReleasesTheOffscreenWrappers)
{
    // Case 3 creates msaa, target and resolved buffers, and rebuilding with case 0 must free all
    // of them.
    Build(kSurfaceCases[3]);
    ASSERT_NE(m_Surface.resolvedColorBuffer, nullptr);
    Build(kSurfaceCases[0]);
    EXPECT_EQ(m_Surface.targetFB, 0u);
    EXPECT_EQ(m_Surface.msaaFB, 0u);
    EXPECT_EQ(m_Surface.systemColorBuffer, nullptr);
    EXPECT_EQ(m_Surface.systemDepthBuffer, nullptr);
    EXPECT_EQ(m_Surface.resolvedColorBuffer, nullptr);
    EXPECT_EQ(m_Surface.engineColorBuffer->framebuffer, m_Surface.systemFB);
    EXPECT_FALSE(m_Surface.engineDepthBuffer->IsPlaceholder());
    EXPECT_EQ(EngineFramebufferStatus(), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

TEST_F(GlesSurfaceTest, NoScreenshotIsTakenUnlessAllowedAndPending)
{
    Build(kSurfaceCases[0]);
    const uint8_t red[4] = { 255, 0, 0, 255 };
    const uint8_t green[4] = { 0, 255, 0, 255 };
    // Red is captured; green with nothing pending keeps red; a disallowed request stays pending
    // and keeps red; once allowed again, the pending request captures green.
    DrawFrame(red);
    RequestScreenshot();
    PreparePresentGLES(&m_Surface);
    DrawFrame(green);
    PreparePresentGLES(&m_Surface);   // nothing pending
    m_Surface.screenshotAllowed = 0;
    RequestScreenshot();
    PreparePresentGLES(&m_Surface);
    EXPECT_TRUE(IsScreenshotPending());
    EXPECT_TRUE(AllPixelsAre(GetCapturedScreenshot().pixels.data(), 64 * 48, red));
    m_Surface.screenshotAllowed = 1;
    PreparePresentGLES(&m_Surface);
    EXPECT_TRUE(AllPixelsAre(GetCapturedScreenshot().pixels.data(), 64 * 48, green));
}

TEST_F(GlesSurfaceTest, DepthFormatFollowsPackedDepthStencil)
{
    Build(kSurfaceCases[0]);
    EXPECT_EQ(m_Surface.colorFormat, 0x8058u);
    EXPECT_EQ(m_Surface.depthFormat, 0x88F0u);
    // Recreating the depth buffer alone changes depthFormat; the engine wrapper picks it up only
    // after CreateEngineBuffersGLES. The flag is global, so it is restored at the end, which
    // EXPECT failures still reach.
    packedDepthStencilSupported = false;
    CreateDepthBufferGLES(&m_Surface);
    EXPECT_EQ(m_Surface.depthFormat, 0x81A6u);
    CreateEngineBuffersGLES(&m_Surface);
    EXPECT_EQ(m_Surface.engineDepthBuffer->glFormat, 0x81A6u);
    EXPECT_EQ(EngineFramebufferStatus(), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    packedDepthStencilSupported = true;
}

TEST_F(GlesSurfaceTest, TooLargeARenderSizeIsRefusedWithAnError)
{
    ConsoleCapture console;
    LogCapture log;
    m_Surface.systemWidth = 64;
    SurfaceCase huge = kSurfaceCases[1];
    // A render width too large to create: no target or depth is built, and an error is logged.
    huge.renderWidth = 0x80000000u;
    Build(huge);
    EXPECT_EQ(m_Surface.targetFB, 0u);
    EXPECT_EQ(m_Surface.depthRB, 0u);
    EXPECT_FALSE(log.Entries().empty());
}

TEST_F(GlesSurfaceTest, ContextScopeRestoresAndTellsTheEngine)
{
    GlesContext* other = CreateSharedContext(m_Surface.context, apiOpenGLES3);
    ASSERT_NE(other, nullptr);
    // Marks other as both current and notified, so the test can see the scope switch and then
    // restore both.
    SetCurrentGLContext(other);
    NotifyGLContextChanged(other);
    {
        ScopedGLContext scope(m_Surface.context);
        EXPECT_EQ(GetCurrentGLContext(), m_Surface.context);
        EXPECT_EQ(GetNotifiedGLContext(), m_Surface.context);
        // A null context leaves the surface's context current.
        ScopedGLContext metal(nullptr);
        EXPECT_EQ(GetCurrentGLContext(), m_Surface.context);
    }
    EXPECT_EQ(GetCurrentGLContext(), other);
    EXPECT_EQ(GetNotifiedGLContext(), other);

    // Surface operations leave the caller's context current.
    Build(kSurfaceCases[1]);
    PreparePresentGLES(&m_Surface);
    EXPECT_EQ(GetCurrentGLContext(), other);
    // Other is no longer current before it is destroyed.
    SetCurrentGLContext(nullptr);
    DestroyGlesContext(other);
}

TEST_F(GlesSurfaceTest, FramebufferBindingsAreRecordedPerContext)
{
    // Two fresh contexts hand out the same framebuffer name: a binding
    // recorded in one must not stand for the other.
    GlesContext* other = CreateSharedContext(nullptr, apiOpenGLES3);
    ASSERT_NE(other, nullptr);
    GLuint first = 0, second = 0;
    {
        ScopedGLContext scope(m_Surface.context);
        GetGlesFunctions()->GenFramebuffers(1, &first);
        BindGLFramebuffer(0, first);
        {
            ScopedGLContext inner(other);
            GetGlesFunctions()->GenFramebuffers(1, &second);
            // With equal names, BindGLFramebuffer must not skip this bind on the strength of the
            // record made in the first context; GetIntegerv then reads the driver's actual
            // binding.
            ASSERT_EQ(second, first);
            BindGLFramebuffer(0, second);
            GLint bound = 0;
            GetGlesFunctions()->GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
            EXPECT_EQ(static_cast<GLuint>(bound), second);
            BindGLFramebuffer(0, 0);
            GetGlesFunctions()->DeleteFramebuffers(1, &second);
        }
        BindGLFramebuffer(0, 0);
        GetGlesFunctions()->DeleteFramebuffers(1, &first);
    }
    DestroyGlesContext(other);
}

TEST_F(GlesSurfaceTest, InitRenderingRefusesMetalAndAsksTheDriverOnES2)
{
    ConsoleCapture console;
    LogCapture log;
    // A wrong API logs exactly one entry, the failed assertion's condition text.
    InitRenderingGLES(apiMetal);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "api == apiOpenGLES2 || api == apiOpenGLES3");

    GlesContext* es2 = CreateSharedContext(nullptr, apiOpenGLES2);
    ASSERT_NE(es2, nullptr);
    {
        ScopedGLContext scope(es2);
        InitRenderingGLES(apiOpenGLES2);
        EXPECT_EQ(msaaSupported, HasGLExtension("GL_APPLE_framebuffer_multisample"));
        EXPECT_EQ(discardSupported, HasGLExtension("GL_EXT_discard_framebuffer"));
        EXPECT_EQ(packedDepthStencilSupported, HasGLExtension("GL_OES_packed_depth_stencil"));
        // Extensions must match whole names, and an empty name never matches.
        EXPECT_FALSE(HasGLExtension("GL_OES_packed"));   // a prefix is no match
        EXPECT_FALSE(HasGLExtension(""));
        // Puts the global flags back to ES 3 values for later tests; on ES 3 the current context
        // is not asked.
        InitRenderingGLES(apiOpenGLES3);
    }
    DestroyGlesContext(es2);
}

TEST(RenderSurface, BuffersAreReusedAndFoundByTheirStorage)
{
    const RenderSurfaceDesc desc = { 8, 4, 1, 1, 1 };
    // Judging by the finds below, the third argument is a texture and the fourth a renderbuffer,
    // so both can be looked up by their storage.
    DisplayRenderBuffer* color = CreateExternalSurfaceGLES(nullptr, true, 0, 7, 0x8058, desc);
    DisplayRenderBuffer* texture = CreateExternalSurfaceGLES(nullptr, true, 7, 0, 0x8058, desc);
    // Each buffer is the OpenGL ES device's record.
    EXPECT_EQ(8, color->graphicsFormat);
    EXPECT_EQ(7u, color->renderbuffer);
    EXPECT_EQ(0u, texture->renderbuffer);
    EXPECT_TRUE(color->colorSurface);
    EXPECT_EQ(8, color->width);
    EXPECT_EQ(FindColorRenderBufferGLES(0, 7), color);
    EXPECT_EQ(FindColorRenderBufferGLES(7, 0), texture);
    const RenderSurfaceDesc other = { 2, 2, 1, 4, 1 };
    // The placeholder reuses the same object, marks it failed, takes its samples from the new desc
    // and drops its renderbuffer, so the lookup by 7 no longer finds it.
    EXPECT_EQ(CreatePlaceholderSurface(color, true, other), color);
    EXPECT_TRUE(color->IsPlaceholder());
    EXPECT_NE(0u, color->flags & kSurfaceCreateFailed);
    EXPECT_EQ(color->samples, 4);
    EXPECT_EQ(FindColorRenderBufferGLES(0, 7), nullptr);
    // Destroying a buffer removes it from lookup; destroying null is accepted.
    DestroyExternalSurface(texture);
    EXPECT_EQ(FindColorRenderBufferGLES(7, 0), nullptr);
    DestroyExternalSurface(color);
    DestroyExternalSurface(nullptr);
}
}

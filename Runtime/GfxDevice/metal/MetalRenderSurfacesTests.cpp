/*
 * Checks MetalRenderSurfaces against a real layer device from MetalResourceTest. Each test builds
 * zeroed surface records with NewSurface, calls the creation, format and clean-up entry points,
 * and inspects the textures left in the records and in the texture-id map. Every record is kept in
 * m_Surfaces and destroyed and freed in TearDown, so a record a test already destroyed passes
 * through Destroy again. Capabilities start from the fixture's values, with depth resolve on, and
 * a test that turns one off relies on the fixture restoring it.
 */
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class MetalRenderSurfacesTest : public MetalResourceTest
{
protected:
    // Surfaces are destroyed before the fixture's TearDown, because Destroy deletes texture ids
    // and releases layer textures while the texture-id map and shared device still exist.
    void TearDown() override
    {
        for (RenderSurfaceBase* surface : m_Surfaces)
        {
            MetalRenderSurfaces::Destroy(surface);
            // Freed with the same memory label NewSurface allocated it under.
            MIRUX_FREE(kMemGfxDevice, surface);
        }
        MetalResourceTest::TearDown();
    }

    // A record as the device's base makes it: zeroed, the size of its kind.
    RenderSurfaceBase* NewSurface(bool color, uint32_t textureID, int width, int height, int samples, uint32_t flags = 0, int dim = kTexDim2D)
    {
        // The size depends on the kind, so a depth record has room for the resolve-texture fields
        // that Depth() reads.
        const size_t size = RenderSurfaceMetalSize(color);
        RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(MIRUX_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
        // Zeroing leaves every texture pointer null, which is what lets the creation calls and
        // Destroy tell that no texture exists yet.
        std::memset(static_cast<void*>(surface), 0, size);
        surface->colorSurface = color;
        surface->textureID = textureID;
        surface->width = width;
        surface->height = height;
        // One layer; the array case sets its own layer count afterwards.
        surface->depth = 1;
        surface->samples = samples;
        surface->flags = flags;
        surface->dim = dim;
        m_Surfaces.push_back(surface);
        return surface;
    }

    // These casts are only valid for the matching kind: Depth() must only be given records made
    // with color false.
    static RenderSurfaceMetal* Metal(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceMetal*>(surface); }
    static RenderSurfaceMetalDepth* Depth(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceMetalDepth*>(surface); }

    std::vector<RenderSurfaceBase*> m_Surfaces;
};

TEST_F(MetalRenderSurfacesTest, ColourSurfacesAreMultisampledUpToFourWithASingleSampleResolveTexture)
{
    struct Case { int samples; size_t expectedSamples; bool resolve; };
    const Case cases[] = { { 1, 1, false }, { 4, 4, true }, { 8, 4, true } };
    // Pre-incremented, so the cases get ids 101, 102 and 103 and each lookup finds only its own
    // surface.
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        RenderSurfaceBase* surface = NewSurface(true, ++id, 32, 16, c.samples);
        ASSERT_TRUE(MetalRenderSurfaces::CreateColor(surface, 0)) << c.samples;
        MTLTexture* texture = Metal(surface)->texture;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->sampleCount(), c.expectedSamples);
        // The 8-sample case expects 4 samples, showing the clamp to four.
        EXPECT_EQ(texture->textureType(), c.samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D);
        EXPECT_EQ(texture->pixelFormat(), MTLPixelFormatBGRA8Unorm);
        // For a multisampled surface the id resolves to the multisampled texture, while
        // LookupForCopy below returns the resolve texture.
        EXPECT_EQ(MetalTextures::Lookup(id), texture) << "the surface texture is registered under its id";
        MTLTexture* resolve = Metal(surface)->secondTexture;
        if (!c.resolve)
        {
            EXPECT_EQ(resolve, nullptr);
            continue;
        }
        ASSERT_NE(resolve, nullptr);
        EXPECT_EQ(resolve->sampleCount(), 1u);
        EXPECT_EQ(resolve->textureType(), MTLTextureType2D);
        EXPECT_EQ(MetalTextures::LookupForCopy(id), resolve) << "copies read the resolved texture";
    }
}

TEST_F(MetalRenderSurfacesTest, AResolveTextureIsLabelledAfterTheSurfaceTexture)
{
    RenderSurfaceBase* surface = NewSurface(true, 7001, 8, 8, 4);
    ASSERT_TRUE(MetalRenderSurfaces::CreateColor(surface, 7));
    // The label is set between the two creations, so only the second resolve texture can carry the
    // suffixed name.
    Metal(surface)->texture->setLabel("Camera Target MSAA");
    // Creating again keeps the surface texture and makes a new resolve texture.
    ASSERT_TRUE(MetalRenderSurfaces::CreateColor(surface, 7));
    ASSERT_NE(Metal(surface)->secondTexture, nullptr);
    EXPECT_EQ(Metal(surface)->secondTexture->label(), "Camera Target MSAA resolved");
    EXPECT_EQ(MetalTextures::LookupForCopy(7001), Metal(surface)->secondTexture);
}

TEST_F(MetalRenderSurfacesTest, FormatsMipsAndDimensionsFollowTheSurface)
{
    RenderSurfaceBase* srgb = NewSurface(true, 0, 64, 32, 1, kSurfaceCreateSRGB | kSurfaceCreateMipmap);
    ASSERT_TRUE(MetalRenderSurfaces::CreateColor(srgb, 7));
    EXPECT_EQ(MetalRenderSurfaces::ColorPixelFormat(srgb), MTLPixelFormatRGBA8Unorm_sRGB);
    // With the mipmap flag the count follows the larger side: 64, 32, 16, 8, 4, 2, 1 gives 7
    // levels.
    EXPECT_EQ(Metal(srgb)->texture->mipmapLevelCount(), 7u);

    RenderSurfaceBase* cube = NewSurface(true, 0, 16, 16, 1, 0, kTexDimCube);
    ASSERT_TRUE(MetalRenderSurfaces::CreateColor(cube, 2));
    EXPECT_EQ(Metal(cube)->texture->textureType(), MTLTextureTypeCube);
    // Render-texture format 2 is expected to give RGBA16Float, while 7 (with the sRGB flag) gave
    // the sRGB RGBA8 format above.
    EXPECT_EQ(MetalRenderSurfaces::ColorPixelFormat(cube), MTLPixelFormatRGBA16Float);

    RenderSurfaceBase* array = NewSurface(true, 0, 16, 16, 1, 0, kTexDim2DArray);
    // The record's depth becomes the array length checked below.
    array->depth = 3;
    ASSERT_TRUE(MetalRenderSurfaces::CreateColor(array, 7));
    EXPECT_EQ(Metal(array)->texture->textureType(), MTLTextureType2DArray);
    EXPECT_EQ(Metal(array)->texture->arrayLength(), 3u);

    // A depth surface of a 3-D texture renders into a 2-D one.
    RenderSurfaceBase* depth = NewSurface(false, 0, 16, 16, 1, 0, kTexDim3D);
    ASSERT_TRUE(MetalRenderSurfaces::CreateDepth(depth, 1));
    // Creation also rewrites the record's dim, not only the texture type.
    EXPECT_EQ(depth->dim, kTexDim2D);
    EXPECT_EQ(Metal(depth)->texture->textureType(), MTLTextureType2D);
}

TEST_F(MetalRenderSurfacesTest, DepthFormatTwoGetsADepth32FloatAndAStencil8Texture)
{
    RenderSurfaceBase* withStencil = NewSurface(false, 0, 32, 32, 1);
    ASSERT_TRUE(MetalRenderSurfaces::CreateDepth(withStencil, 2));
    // For a depth record ColorPixelFormat reports the depth texture's format.
    EXPECT_EQ(MetalRenderSurfaces::ColorPixelFormat(withStencil), MTLPixelFormatDepth32Float);
    EXPECT_EQ(MetalRenderSurfaces::StencilPixelFormat(withStencil), MTLPixelFormatStencil8);

    RenderSurfaceBase* depthOnly = NewSurface(false, 0, 32, 32, 1);
    ASSERT_TRUE(MetalRenderSurfaces::CreateDepth(depthOnly, 1));
    EXPECT_EQ(MetalRenderSurfaces::ColorPixelFormat(depthOnly), MTLPixelFormatDepth32Float);
    EXPECT_EQ(MetalRenderSurfaces::StencilPixelFormat(depthOnly), MTLPixelFormatInvalid);

    // Depth format 0 asks for no depth buffer: nothing is made, and that is no failure.
    RenderSurfaceBase* none = NewSurface(false, 0, 32, 32, 1);
    EXPECT_TRUE(MetalRenderSurfaces::CreateDepth(none, 0));
    EXPECT_EQ(Metal(none)->texture, nullptr);

    // Multisampled depth with the device's depth resolve gets single-sample resolve textures.
    RenderSurfaceBase* msaa = NewSurface(false, 0, 32, 32, 4);
    ASSERT_TRUE(MetalRenderSurfaces::CreateDepth(msaa, 2));
    EXPECT_EQ(Metal(msaa)->texture->sampleCount(), 4u);
    // The stencil texture shares the surface's sample count; only the resolve textures are
    // single-sample.
    EXPECT_EQ(Metal(msaa)->secondTexture->sampleCount(), 4u);
    ASSERT_NE(Depth(msaa)->depthResolveTexture, nullptr);
    ASSERT_NE(Depth(msaa)->stencilResolveTexture, nullptr);
    EXPECT_EQ(Depth(msaa)->depthResolveTexture->sampleCount(), 1u);
    EXPECT_EQ(Depth(msaa)->stencilResolveTexture->pixelFormat(), MTLPixelFormatStencil8);
}

TEST_F(MetalRenderSurfacesTest, WithoutDeviceDepthResolveTheResolveOptionMakesResolveTexturesAtCreation)
{
    // Changed only for this test; the fixture restores the capability in TearDown.
    GetGraphicsCaps().metal.hasDepthResolve = false;
    RenderSurfaceBase* surface = NewSurface(false, 0, 16, 16, 4);
    // The option has to be in place before CreateDepth, since creation reads it.
    Metal(surface)->platformOptions = kSurfaceOptionDepthResolve;
    ASSERT_TRUE(MetalRenderSurfaces::CreateDepth(surface, 2));
    EXPECT_EQ(Metal(surface)->texture->sampleCount(), 1u) << "the option makes the surface single-sampled";
    EXPECT_EQ(Metal(surface)->depthFormat, 2);
    ASSERT_NE(Depth(surface)->depthResolveTexture, nullptr);
    ASSERT_NE(Depth(surface)->stencilResolveTexture, nullptr);
    EXPECT_EQ(Depth(surface)->depthResolveTexture->pixelFormat(), MTLPixelFormatDepth32Float);

    // Without the option nothing more is made, but the format is recorded.
    RenderSurfaceBase* plain = NewSurface(false, 0, 16, 16, 4);
    ASSERT_TRUE(MetalRenderSurfaces::CreateDepth(plain, 1));
    EXPECT_EQ(Depth(plain)->depthResolveTexture, nullptr);
    EXPECT_EQ(Metal(plain)->depthFormat, 1);
}

TEST_F(MetalRenderSurfacesTest, CreationReportsFailureWhenTheLayerMakesNoTexture)
{
    LogCapture log;
    // A width of 1 << 20 (1048576) is more than the layer will make, so creation has to fail.
    RenderSurfaceBase* tooLarge = NewSurface(true, 9001, 1 << 20, 4, 1);
    EXPECT_FALSE(MetalRenderSurfaces::CreateColor(tooLarge, 0));
    EXPECT_EQ(Metal(tooLarge)->texture, nullptr);
    EXPECT_EQ(MetalTextures::Lookup(9001), nullptr) << "no id is registered for a texture that does not exist";

    RenderSurfaceBase* noFormat = NewSurface(true, 0, 4, 4, 1);
    EXPECT_FALSE(MetalRenderSurfaces::CreateColor(noFormat, 1)) << "render-texture format 1 has no pixel format";

    RenderSurfaceBase* depth = NewSurface(false, 9002, 1 << 20, 4, 1);
    EXPECT_FALSE(MetalRenderSurfaces::CreateDepth(depth, 2));
    // Each failure is expected to log, so the capture must hold at least one entry.
    EXPECT_FALSE(log.Entries().empty());

    // Back-buffer records own no texture: nothing is made and nothing failed.
    RenderSurfaceBase* backBuffer = NewSurface(true, 0, 4, 4, 1, kSurfaceCreateFailed);
    // The kSurfaceCreateFailed flag passed at creation marks the record as one that owns nothing.
    EXPECT_TRUE(MetalRenderSurfaces::CreateColor(backBuffer, 0));
    EXPECT_EQ(Metal(backBuffer)->texture, nullptr);
    EXPECT_EQ(MetalRenderSurfaces::ColorPixelFormat(backBuffer), MTLPixelFormatInvalid);
}

TEST_F(MetalRenderSurfacesTest, DestroyUnregistersTheIdAndReleasesEveryTexture)
{
    RenderSurfaceBase* color = NewSurface(true, 5001, 8, 8, 4);
    ASSERT_TRUE(MetalRenderSurfaces::CreateColor(color, 0));
    MTLTexture* texture = Metal(color)->texture;
    MTLTexture* resolve = Metal(color)->secondTexture;
    // The extra references keep both textures alive after Destroy, so their counts can show that
    // Destroy dropped exactly the surface's own reference.
    texture->retain();
    resolve->retain();
    MetalRenderSurfaces::Destroy(color);
    EXPECT_EQ(MetalTextures::Lookup(5001), nullptr);
    EXPECT_EQ(Metal(color)->texture, nullptr);
    EXPECT_EQ(Metal(color)->secondTexture, nullptr);
    EXPECT_EQ(texture->retainCount(), 1u) << "only this test's reference is left";
    EXPECT_EQ(resolve->retainCount(), 1u);
    // Dropping the test's own references lets the textures go.
    texture->release();
    resolve->release();
    // A second destruction finds nothing to release.
    MetalRenderSurfaces::Destroy(color);
}

TEST_F(MetalRenderSurfacesTest, ResolveOptionsAreClearedForMultisampledTargetsTheNextSetupDrops)
{
    RenderSurfaceBase* kept = NewSurface(true, 0, 4, 4, 4);
    RenderSurfaceBase* dropped = NewSurface(true, 0, 4, 4, 4);
    RenderSurfaceBase* single = NewSurface(true, 0, 4, 4, 1);
    RenderSurfaceBase* depth = NewSurface(false, 0, 4, 4, 4);
    // Every record starts with an option set, so a zero afterwards shows the call cleared it.
    for (RenderSurfaceBase* s : { kept, dropped, single, depth })
        Metal(s)->platformOptions = kSurfaceOptionDepthResolve;

    RenderTargetSetup current = MakeEmptyRenderTargetSetup();
    current.color[0] = kept;
    current.color[1] = dropped;
    current.color[2] = single;
    current.colorCount = 3;
    current.depth = depth;
    RenderTargetSetup next = MakeEmptyRenderTargetSetup();
    next.color[0] = kept;
    next.color[1] = single;
    next.colorCount = 2;
    next.depth = depth;

    // Without force, kept (position 0 in both set-ups) and depth (the depth target in both) are
    // left alone. Dropped is cleared because position 1 now holds single. Single is left alone
    // because it is single-sample.
    MetalRenderSurfaces::ClearResolveOptions(current, next, false);
    EXPECT_EQ(Metal(kept)->platformOptions, uint32_t(kSurfaceOptionDepthResolve));
    EXPECT_EQ(Metal(dropped)->platformOptions, 0u);
    EXPECT_EQ(Metal(single)->platformOptions, uint32_t(kSurfaceOptionDepthResolve)) << "single-sample targets keep theirs";
    EXPECT_EQ(Metal(depth)->platformOptions, uint32_t(kSurfaceOptionDepthResolve));

    // With force, every multisampled target is cleared whatever the next set-up holds.
    MetalRenderSurfaces::ClearResolveOptions(current, next, true);
    EXPECT_EQ(Metal(kept)->platformOptions, 0u);
    EXPECT_EQ(Metal(depth)->platformOptions, 0u);
}
}

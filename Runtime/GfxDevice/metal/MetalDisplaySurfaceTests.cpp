/*
 * Tests MetalDisplaySurface against a recording main-thread device installed as the global device;
 * the device counts ownership hand-offs and gives records the Metal depth layout. Records made in
 * a test are kept and deallocated in TearDown before the previous device comes back.
 */
#include "Runtime/GfxDevice/metal/MetalDisplaySurface.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
// A main-thread device whose records have the Metal layout and which
// counts how often its thread ownership is taken and handed back.
class OwnershipCountingDevice : public RecordingGfxDevice
{
public:
    // Records are sized as the Metal depth record, so the casts in MetalDisplaySurface write
    // inside the allocation.
    size_t RenderSurfaceStructSize() const override { return sizeof(RenderSurfaceMetalDepth); }
    void AcquireThreadOwnership() override { ++acquired; }
    void ReleaseThreadOwnership() override { ++released; }
    int acquired = 0;
    int released = 0;
};

class MetalDisplaySurfaceTest : public MetalResourceTest
{
protected:
    void SetUp() override
    {
        MetalResourceTest::SetUp();
        m_Previous = GetGfxDevicePtr();
        // AllocateOnMainDevice and RealDisplayRecord use the global device, so this one must be
        // installed before any SetupSurface call.
        SetGfxDevice(&m_MainDevice);
    }

    void TearDown() override
    {
        // Deallocates through the device that allocated the records, before the global device is
        // swapped back.
        for (RenderSurfaceBase* surface : m_Surfaces)
            m_MainDevice.DeallocRenderSurface(surface);
        SetGfxDevice(m_Previous);
        MetalResourceTest::TearDown();
    }

    RenderSurfaceBase* Keep(RenderSurfaceBase* surface)
    {
        m_Surfaces.push_back(surface);
        return surface;
    }

    OwnershipCountingDevice m_MainDevice;
    GfxDevice* m_Previous = nullptr;
    std::vector<RenderSurfaceBase*> m_Surfaces;
};

TEST_F(MetalDisplaySurfaceTest, BackBufferRecordsAreOneSampleTwoDimensionalAndOwnNoTexture)
{
    // The description asks for 4 samples, yet the back buffer must come out with 1.
    const MetalDisplaySurfaceDesc desc = { 640, 400, 1, 4, true };
    RenderSurfaceBase* color = Keep(MetalDisplaySurface::SetupSurface(nullptr, true, kTexDim2D, 0, MTLPixelFormatBGRA8Unorm, kSurfaceCreateFailed, desc));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(m_MainDevice.acquired, 1) << "the record is allocated while the main-thread device is owned";
    EXPECT_EQ(m_MainDevice.released, 1);
    EXPECT_TRUE(color->colorSurface);
    EXPECT_TRUE(color->backBuffer);
    EXPECT_EQ(color->width, 640);
    EXPECT_EQ(color->height, 400);
    EXPECT_EQ(color->samples, 1);
    EXPECT_EQ(color->flags, uint32_t(kSurfaceCreateFailed));
    EXPECT_EQ(color->dim, kTexDim2D);

    // Set up again for a new drawable size: the record is reset in place,
    // and a texture the shell put there is dropped, not released.
    static_cast<RenderSurfaceMetal*>(color)->texture = reinterpret_cast<MTLTexture*>(uintptr_t(0x10));
    const MetalDisplaySurfaceDesc resized = { 320, 200, 1, 1, false };
    // The same record comes back, reset with the new size and with backBuffer false.
    EXPECT_EQ(MetalDisplaySurface::SetupSurface(color, true, kTexDim2D, 0, MTLPixelFormatBGRA8Unorm, kSurfaceCreateFailed, resized), color);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(color)->texture, nullptr);
    EXPECT_EQ(color->width, 320);
    EXPECT_FALSE(color->backBuffer);

    RenderSurfaceBase* depth = Keep(MetalDisplaySurface::CreateBackBufferSurface(false, desc));
    EXPECT_FALSE(depth->colorSurface);
    EXPECT_EQ(depth->flags, uint32_t(kSurfaceCreateFailed));
}

TEST_F(MetalDisplaySurfaceTest, ExternalSurfacesTakeTheDescriptionWithSamplesFromOneToFour)
{
    struct Case { int samples; int expected; };
    // 0 counts as 1, and 8 is clamped to 4.
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 4, 4 }, { 8, 4 } };
    for (const Case& c : cases)
    {
        const MetalDisplaySurfaceDesc desc = { 256, 128, 1, c.samples, false };
        // Flags of 0 take the fill path, which keeps the given id 42.
        RenderSurfaceBase* surface = Keep(MetalDisplaySurface::SetupSurface(nullptr, true, kTexDim2D, 42, MTLPixelFormatBGRA8Unorm, 0, desc));
        EXPECT_EQ(surface->samples, c.expected) << c.samples;
        EXPECT_EQ(surface->textureID, 42u);
        EXPECT_EQ(surface->width, 256);
        EXPECT_EQ(surface->height, 128);
        EXPECT_EQ(surface->loadAction, kSurfaceLoad);
    }

    const MetalDisplaySurfaceDesc desc = { 16, 16, 1, 1, false };
    // The don't-care actions checked below depend on the caps reporting memoryless support.
    RenderSurfaceBase* memoryless = Keep(MetalDisplaySurface::SetupSurface(nullptr, false, kTexDim2D, 0, MTLPixelFormatDepth32Float,
        kSurfaceCreateMemoryless, desc));
    EXPECT_EQ(memoryless->loadAction, kSurfaceDontCare) << "memoryless contents are never loaded";
    EXPECT_EQ(memoryless->storeAction, kSurfaceStoreDontCare);
}

TEST_F(MetalDisplaySurfaceTest, DrawableTexturesAreRegisteredUnderAGivenOrANewId)
{
    // A real 8 × 8 texture is made on the fixture's device, so the registry holds a genuine
    // object.
    MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatBGRA8Unorm, 8, 8, false);
    MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::adopt(m_Device->newTexture(d));
    ASSERT_TRUE(texture);

    const uint32_t made = MetalDisplaySurface::RegisterTexture(0, texture.get());
    EXPECT_GE(made, 11u) << "texture ids start at 11";
    EXPECT_EQ(MetalTextures::Lookup(made), texture.get());

    // A given non-zero id is used as it is, and no new id is made.
    EXPECT_EQ(MetalDisplaySurface::RegisterTexture(777, texture.get()), 777u);
    EXPECT_EQ(MetalTextures::Lookup(777), texture.get());

    EXPECT_EQ(MetalDisplaySurface::RegisterTexture(0, nullptr), 0u) << "no texture, no id";
    // Both ids are removed so that later tests do not see them.
    MetalTextures::Remove(made);
    MetalTextures::Remove(777);
}
}

/*
 * Exercises the GLES device's texture paths against a real context from GfxDeviceGLESTestShell:
 * uploads, copies, grabs, multisample resolves, readbacks, aliasing, and the messages of refused
 * operations. Each test gets a fresh 32x32 device from SetUp, already inside a BeginFrame.
 * Textures made through NewTexture and surfaces made through ColorTarget are recorded so that
 * TearDown can release them before EndFrame and device destruction. Most results are checked by
 * making a texture the only color target and reading it back with Read, so those tests also depend
 * on SetRenderTargets and ReadbackImage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/PVRTCDecoder.h"

namespace
{
// Texture and render-texture formats of RGBA8.
const int kTextureRGBA32 = 4;
const int kRenderTextureARGB32 = 0;

// Calls glIsTexture through GetGLProcAddress rather than through the device, so the test sees
// whether GL itself still holds the name.
GLboolean IsTexture(GLuint name)
{
    return reinterpret_cast<PFNGLISTEXTUREPROC>(GetGLProcAddress("glIsTexture"))(name);
}

// Byte i is seed + 7*i modulo 256 (seed 3 gives 3, 10, 17, ...). Because 7 is odd, any 256
// consecutive bytes are all different, so a misplaced row or slice shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(seed + i * 7);
    return data;
}

class GfxDeviceGLESTexturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        // An assert failure here ends SetUp and skips the test; the shell's start text explains
        // why no device was created.
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
        m_Device->BeginFrame();
    }

    void TearDown() override
    {
        // Surfaces are destroyed before the textures they may render into, and all of this happens
        // before EndFrame and DestroyDevice while the context is still alive.
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        for (uint32_t id : m_Textures)
            m_Device->DeleteTexture(id);
        m_Device->EndFrame();
        m_Shell.DestroyDevice();
    }

    // Only ids made here are deleted by TearDown. A test that calls CreateTextureID directly must
    // delete its ids itself.
    uint32_t NewTexture()
    {
        const uint32_t id = m_Device->CreateTextureID();
        m_Textures.push_back(id);
        return id;
    }

    // Makes a square color surface in the RGBA8 render format. Texture id 0 is used for a
    // multisampled surface that has no texture of its own.
    RenderSurfaceHandle ColorTarget(uint32_t textureID, int size, int samples)
    {
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(textureID, size, size, samples, 1, kTexDim2D, kRenderTextureARGB32, 0);
        m_Surfaces.push_back(surface);
        return surface;
    }

    // Binds one color surface and no depth, so a later Clear or Read acts on that surface alone.
    void Target(RenderSurfaceHandle color)
    {
        RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
        setup.color[0] = color;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }

    // The current target's pixels through the device's readback.
    std::vector<uint8_t> Read(int size)
    {
        // The buffer is prefilled with 0xEE so any byte the readback skips stays visible; size 8
        // gives 8*8*4 = 256 bytes.
        std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, 0xEE);
        ImageReference image(kTextureRGBA32, size, size, size * 4, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(&image, 0, 0, size, size, 0, 0));
        return pixels;
    }

    GfxDeviceGLESTestShell m_Shell { 32, 32 };
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<uint32_t> m_Textures;
};

TEST_F(GfxDeviceGLESTexturesTest, ARenderSurfaceClearedWithAllFlagsReadsBackExactly)
{
    RenderSurfaceHandle color = ColorTarget(NewTexture(), 8, 1);
    // The depth surface is pushed to m_Surfaces by hand because it is not made through
    // ColorTarget.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 8, 8, 1, kTexDim2D, 2, 0);
    m_Surfaces.push_back(depth);
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    m_Device->SetRenderTargets(setup);
    // Each channel maps to an exact byte: 0.2*255 = 51, 0.4 to 102, 0.6 to 153, 0.8 to 204. Every
    // pixel must match.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);
    const std::vector<uint8_t> pixels = Read(8);
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ((std::vector<uint8_t>{ 51, 102, 153, 204 }), std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4)) << i;
    // The depth surface must have been given renderbuffer storage.
    EXPECT_NE(0u, static_cast<RenderSurfaceGLES*>(depth)->renderbuffer);
}

TEST_F(GfxDeviceGLESTexturesTest, AFourSampleSurfaceResolvesIntoATexture)
{
    // With no texture id, a four-sample surface is expected to be backed by a renderbuffer.
    RenderSurfaceHandle multisampled = ColorTarget(0, 8, 4);
    ASSERT_EQ(4, multisampled->samples);
    ASSERT_NE(0u, static_cast<RenderSurfaceGLES*>(multisampled)->renderbuffer);
    RenderSurfaceHandle resolved = ColorTarget(NewTexture(), 8, 1);
    Target(multisampled);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Device->ResolveColorSurface(multisampled, resolved);
    Target(resolved);
    const std::vector<uint8_t> pixels = Read(8);
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ((std::vector<uint8_t>{ 255, 0, 255, 255 }), std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4)) << i;

    // Read straight from the multisampled target: resolved on the way.
    Target(multisampled);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // Reading the multisampled target must return the new clear color, and CaptureScreenshot of
    // the same rectangle must return the same bytes.
    const std::vector<uint8_t> direct = Read(8);
    for (size_t i = 0; i < direct.size(); i += 4)
        ASSERT_EQ((std::vector<uint8_t>{ 0, 255, 255, 255 }), std::vector<uint8_t>(direct.begin() + i, direct.begin() + i + 4)) << i;
    std::vector<uint8_t> shot(8 * 8 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 8, 8, shot.data()));
    EXPECT_EQ(direct, shot);
}

TEST_F(GfxDeviceGLESTexturesTest, UploadCopyAndReadbackKeepTheBytes)
{
    // Three levels of RGBA8: 8x8, 4x4, 2x2.
    const std::vector<uint8_t> data = Pattern((64 + 16 + 4) * 4, 3);
    const uint32_t source = NewTexture();
    // The 336 bytes hold exactly three mip levels, 8x8 then 4x4 then 2x2, at 4 bytes a pixel.
    m_Device->UploadTexture2D(source, kTexDim2D, data.data(), int(data.size()), 8, 8, kTextureRGBA32, 3, 0, 0);
    ASSERT_NE(nullptr, FindTextureGLES(source));
    EXPECT_EQ(3, FindTextureGLES(source)->mipCount);

    const uint32_t destination = NewTexture();
    RenderSurfaceHandle target = ColorTarget(destination, 8, 1);
    m_Device->CopyTexture(source, destination);
    Target(target);
    const std::vector<uint8_t> pixels = Read(8);
    // Only level 0 is compared, because the destination is bound as an 8x8 target.
    EXPECT_EQ(0, std::memcmp(data.data(), pixels.data(), 64 * 4)) << "level 0 came back as uploaded";

    // A readback into part of a larger image keeps the image's pitch and
    // leaves the bytes around the rectangle alone.
    std::vector<uint8_t> wide(16 * 16 * 4, 0xEE);
    ImageReference image(kTextureRGBA32, 16, 16, 16 * 4, wide.data());
    // The last two arguments place the 8x8 rectangle at pixel (4, 2) of the 16x16 image. Row r of
    // the source therefore lands at byte (r+2)*64 + 16, where 64 is the image pitch.
    ASSERT_TRUE(m_Device->ReadbackImage(&image, 0, 0, 8, 8, 4, 2));
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(0, std::memcmp(data.data() + row * 32, wide.data() + (row + 2) * 64 + 16, 32)) << row;
    // These bytes sit just outside the rectangle: byte 15 of row 2 is to its left, byte 48 of row
    // 2 is to its right (pixel 12 = 4 + 8), and row 10 is just below it.
    EXPECT_EQ(0xEE, wide[2 * 64 + 15]);
    EXPECT_EQ(0xEE, wide[2 * 64 + 48]);
    EXPECT_EQ(0xEE, wide[10 * 64 + 16]);
}

TEST_F(GfxDeviceGLESTexturesTest, AGrabCopiesTheRegionOfTheCurrentTargetIntoTheTexture)
{
    // The back buffer: its left half red, its right half blue (scissored clears).
    m_Device->SetScissorRect(GfxViewport{ 0, 0, 16, 32 });
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->SetScissorRect(GfxViewport{ 16, 0, 16, 32 });
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Device->DisableScissor();

    const uint32_t grabbed = NewTexture();
    RenderSurfaceHandle target = ColorTarget(grabbed, 8, 1);
    // 8 x 8 from (12, 4): four red columns, then four blue.
    m_Device->GrabIntoRenderTexture(target, nullptr, 12, 4, 8, 8);
    Target(target);
    const std::vector<uint8_t> pixels = Read(8);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            const uint8_t* p = pixels.data() + (row * 8 + column) * 4;
            // Only red and blue are checked; each is 255 on its own half and 0 on the other.
            ASSERT_EQ(column < 4 ? 255 : 0, p[0]) << row << ", " << column;
            ASSERT_EQ(column < 4 ? 0 : 255, p[2]) << row << ", " << column;
        }
}

TEST_F(GfxDeviceGLESTexturesTest, ArraySlicesAndCubeFacesComeFromTheirPlaceInTheData)
{
    // A 4x4 array of three slices, one level; then a cube of 4x4 faces.
    const std::vector<uint8_t> slices = Pattern(3 * 16 * 4, 9);
    const uint32_t array = NewTexture();
    m_Device->UploadTexture2DArray(array, slices.data(), int(slices.size()), 4, 4, 3, kTextureRGBA32, 1, 0, 0);
    const std::vector<uint8_t> faces = Pattern(6 * 16 * 4, 40);
    const uint32_t cube = NewTexture();
    m_Device->UploadTextureCube(cube, faces.data(), int(faces.size()), 4, kTextureRGBA32, 1, 0, 0);

    struct Case
    {
        uint32_t source;
        int element;
        const uint8_t* expected;
    };
    // Each 4x4 RGBA8 slice or face takes 64 bytes, so slice 2 starts at byte 128 and face 4 starts
    // at byte 256.
    const Case cases[] = { { array, 2, slices.data() + 2 * 64 }, { cube, 4, faces.data() + 4 * 64 } };
    for (const Case& c : cases)
    {
        const uint32_t destination = NewTexture();
        RenderSurfaceHandle target = ColorTarget(destination, 4, 1);
        m_Device->CopyTextureElement(c.source, c.element, 0, destination, 0, 0);
        Target(target);
        const std::vector<uint8_t> pixels = Read(4);
        EXPECT_EQ(0, std::memcmp(c.expected, pixels.data(), 64)) << "element " << c.element;
    }
}

TEST_F(GfxDeviceGLESTexturesTest, BadUploadsReadbacksAndCopiesAreRefusedWithTheirMessages)
{
    LogCapture log;
    const std::vector<uint8_t> data = Pattern(64 * 4, 1);
    const uint32_t shortTexture = NewTexture();
    // Three 8x8 levels need 336 bytes but only 256 are given, and exactly one log entry is
    // expected.
    m_Device->UploadTexture2D(shortTexture, kTexDim2D, data.data(), int(data.size()), 8, 8, kTextureRGBA32, 3, 0, 0);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("is short")) << log.Entries()[0].message;

    std::vector<uint8_t> small(4 * 4 * 4);
    ImageReference image(kTextureRGBA32, 4, 4, 16, small.data());
    // Starting at column 1, a 4-wide rectangle would reach column 5 of a 4-wide image.
    EXPECT_FALSE(m_Device->ReadbackImage(&image, 0, 0, 4, 4, 1, 0)) << "one column past the image";

    // This id is never created, so both copy directions must fail to find a GL texture.
    const uint32_t unknown = 0x7FFFFF00u;
    m_Device->CopyTexture(unknown, shortTexture);
    m_Device->CopyTexture(shortTexture, unknown);
    const uint32_t compressed = NewTexture();
    const std::vector<uint8_t> blocks(8 * 8, 0);
    // 64 bytes are four 16-byte blocks, which covers 8x8 texels at 4x4 texels per block.
    m_Device->UploadTexture2D(compressed, kTexDim2D, blocks.data(), int(blocks.size()), 8, 8, 12, 1, 0, 0);   // DXT5
    m_Device->CopyTexture(shortTexture, compressed);
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
        messages.push_back(entry.message);
    const auto has = [&](const std::string& text) {
        for (const std::string& message : messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("does not fit the 4x4 image"));
    EXPECT_TRUE(has("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?"));
    EXPECT_TRUE(has("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?"));
    EXPECT_TRUE(has("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=32856, blockSize=4 ; dst="));

    // ATC has no decoder: an error, and the texture stays empty.
    const uint32_t atc = NewTexture();
    const size_t before = log.Entries().size();
    m_Device->UploadTexture2D(atc, kTexDim2D, blocks.data(), int(blocks.size()), 8, 8, 35, 1, 0, 0);
    ASSERT_EQ(before + 1, log.Entries().size());
    EXPECT_EQ("RGB Compressed ATC UNorm texture data cannot be decompressed on this device; the texture stays empty", log.Entries().back().message);
    // The failed decode leaves no levels stored.
    EXPECT_EQ(0, FindTextureGLES(atc)->mipCount);
}

TEST_F(GfxDeviceGLESTexturesTest, PvrtcUploadsDecompressedToRgba8)
{
    // 8x8 PVRTC 4 bpp: 2x2 blocks of varied colours and modulation.
    std::vector<uint8_t> blocks = Pattern(32, 5);
    ConsoleCapture console;
    const uint32_t pvrtc = NewTexture();
    m_Device->UploadTexture2D(pvrtc, kTexDim2D, blocks.data(), int(blocks.size()), 8, 8, 32, 1, 0, 0);
    EXPECT_NE(std::string::npos, console.Text().find("RGB Compressed PVRTC 4BPP UNorm format is not supported, decompressing texture\n")) << console.Text();
    ASSERT_EQ(1, FindTextureGLES(pvrtc)->mipCount);

    std::vector<uint8_t> expected(8 * 8 * 4);
    // The uploaded texture must equal, byte for byte, what the same decoder produces on the CPU.
    ASSERT_TRUE(DecompressPVRTC(expected.data(), blocks.data(), 8, 8, 8, 8, false));
    const uint32_t destination = NewTexture();
    RenderSurfaceHandle target = ColorTarget(destination, 8, 1);
    m_Device->CopyTexture(pvrtc, destination);
    Target(target);
    EXPECT_EQ(expected, Read(8));
}

TEST_F(GfxDeviceGLESTexturesTest, ASurfaceReboundToASecondIdKeepsTheTextureUntilTheLastHolderDeletesIt)
{
    // These two ids bypass NewTexture, so the test deletes both itself; the surface and its alias
    // are still released by TearDown.
    const uint32_t first = m_Device->CreateTextureID();
    RenderSurfaceHandle surface = ColorTarget(first, 4, 1);
    const GLuint name = FindTextureGLES(first)->name;
    const uint32_t second = m_Device->CreateTextureID();
    RenderSurfaceHandle alias = m_Device->AliasRenderSurface(second, surface);
    m_Surfaces.push_back(alias);
    ASSERT_NE(nullptr, FindTextureGLES(second));
    EXPECT_EQ(name, FindTextureGLES(second)->name);

    // Deleting the first id drops its lookup entry, but the GL name has to survive while the
    // second id still refers to it.
    m_Device->DeleteTexture(first);
    EXPECT_EQ(nullptr, FindTextureGLES(first));
    EXPECT_EQ(GL_TRUE, IsTexture(name)) << "the second id still holds it";
    m_Device->DeleteTexture(second);
    EXPECT_EQ(GL_FALSE, IsTexture(name));
}

TEST_F(GfxDeviceGLESTexturesTest, UnknownIdsBindNothingAndDestroyingTheActiveTargetFallsBackToTheBackBuffer)
{
    // An id that was never created must leave unit 3 with no texture and must give no native
    // pointer.
    const GfxTextureBinding binding = { 3, 0, 0x7FFFFF01u };
    m_Device->SetTextures(0, 1, &binding);
    EXPECT_EQ(0u, m_Device->GetRenderState().GetUnitTexture(3));
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(0x7FFFFF01u));

    // The surface is not pushed to m_Surfaces because the test destroys it below; TearDown would
    // otherwise destroy it a second time.
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(NewTexture(), 4, 4, 1, 1, kTexDim2D, kRenderTextureARGB32, 0);
    Target(color);
    // The capture starts after targeting, so the destroy warning is the only entry expected.
    LogCapture log;
    m_Device->DestroyRenderSurface(color);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("RenderTexture warning: Destroying active render texture. Switching to main context."));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // The first back-buffer pixel must be green (byte 1 = 255, byte 0 = 0), which shows that the
    // clear went to the back buffer after the fallback.
    const std::vector<uint8_t> back = m_Shell.ReadBackBuffer();
    EXPECT_EQ(255, back[1]);
    EXPECT_EQ(0, back[0]);
}
}

TEST_F(GfxDeviceGLESTexturesTest, SamplerParamsSetEachWrapAxisAndTheShadowComparison)
{
    const std::vector<uint8_t> data = Pattern(4 * 4 * 4, 5);
    const uint32_t id = NewTexture();
    m_Device->UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), 4, 4, 4 /* RGBA32 */, 1, 0, 0);
    const GLESEntryPointTable& gl = m_Device->GetDriver().gl;
    const TextureGLES* texture = FindTextureGLES(id);
    ASSERT_NE(nullptr, texture);
    struct Case
    {
        int shadowMode;
        GLint compareMode;
    };
    // Wrap modes are the same in both cases. A shadow mode of 0 must turn on compare-to-texture,
    // and 1 must turn it off.
    for (const Case& c : { Case{ 0, GL_COMPARE_REF_TO_TEXTURE }, Case{ 1, GL_NONE } })
    {
        SCOPED_TRACE(c.shadowMode);
        m_Device->SetTextureParams(id, GfxTextureParams{ kTexDim2D, 1, 0, 1, 2, 1, 0.0f, 0, 0, c.shadowMode });
        // The texture is bound with raw GL calls so that glGetTexParameteriv reads this texture's
        // own parameters.
        gl.glBindTexture(texture->target, texture->name);
        GLint s = 0, t = 0, r = 0, compare = -1;
        gl.glGetTexParameteriv(texture->target, GL_TEXTURE_WRAP_S, &s);
        gl.glGetTexParameteriv(texture->target, GL_TEXTURE_WRAP_T, &t);
        gl.glGetTexParameteriv(texture->target, GL_TEXTURE_WRAP_R, &r);
        gl.glGetTexParameteriv(texture->target, GL_TEXTURE_COMPARE_MODE, &compare);
        EXPECT_EQ(GL_REPEAT, s);
        EXPECT_EQ(GL_CLAMP_TO_EDGE, t);
        EXPECT_EQ(GL_MIRRORED_REPEAT, r);
        // Without the shadow-sampler extension (llvmpipe) shaders compare depths themselves.
        EXPECT_EQ(GetGraphicsCaps().hasShadowCompare ? c.compareMode : GLint(GL_NONE), compare);
    }
}

/*
 * Checks GLESTranslation on its own and through a real driver start. The first three tests need no
 * GL context: they build tables from a GraphicsCaps set by hand or call the static mappers, then
 * compare single rows and fallbacks. The last test creates an OpenGL ES 3 context on the software
 * rasteriser and runs GLESDriver::Init at the ES 3.1 AEP level. It then checks the built tables,
 * the legacy support flags and the active-driver registration against what the probed capabilities
 * select.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Only hasSRGB is set, so the ES 2.0 build takes the unsized paths: no immutable-storage bit, the
// extension sRGB enum for both formats, the OES half-float type and ETC1 at row 117.
TEST(GLESTranslationTest, OpenGLES2WithoutTextureStorageUsesUnsizedRowsWithoutImmutableStorage)
{
    GraphicsCaps caps;
    caps.hasSRGB = true;
    GLESTranslation translation;
    translation.Build(caps, kGLESContextLevelES20);
    const GLESFormatDesc& rgba = translation.GetFormat(8);
    EXPECT_EQ(GLenum(GL_RGBA8), rgba.internalFormat);
    EXPECT_EQ(GLenum(GL_RGBA), rgba.format);
    EXPECT_EQ(GLenum(GL_UNSIGNED_BYTE), rgba.type);
    EXPECT_EQ(0u, rgba.flags);
    const GLESFormatDesc& srgb = translation.GetFormat(4);
    EXPECT_EQ(GLenum(GL_SRGB_ALPHA_EXT), srgb.internalFormat);
    EXPECT_EQ(GLenum(GL_SRGB_ALPHA_EXT), srgb.format);
    EXPECT_EQ(GLenum(GL_HALF_FLOAT_OES), translation.GetFormat(45).type);
    EXPECT_EQ(GLenum(GL_ETC1_RGB8_OES), translation.GetFormat(117).internalFormat);
    // Without swizzle and storage at an ES level, BGRA uploads as BGRA.
    EXPECT_EQ(GLenum(GL_BGRA_EXT), translation.GetFormat(66).internalFormat);
    EXPECT_EQ(GLenum(GL_BGRA_EXT), translation.GetFormat(66).format);
    EXPECT_EQ(GLenum(GL_ALPHA), translation.GetFormat(61).internalFormat);
}

TEST(GLESTranslationTest, UnknownFormatsGiveZeroRowsAndTheReverseMapFallsBackToRGBA8)
{
    GraphicsCaps caps;
    GLESTranslation translation;
    translation.Build(caps, kGLESContextLevelES30);
    // -1, 146 and 1000 are outside the table; 0, 58, 78, 83, 140 and 145 are indices Build never
    // writes.
    for (int format : { -1, 0, 58, 78, 83, 140, 145, 146, 1000 })
    {
        const GLESFormatDesc& row = translation.GetFormat(format);
        EXPECT_EQ(0u, row.internalFormat) << format;
        EXPECT_EQ(0u, row.format) << format;
    }
    EXPECT_EQ(8, GLESTranslation::FormatFromGL(0x1234));
    // Enums missing from the reverse switch fall back to 8.
    EXPECT_EQ(8, GLESTranslation::FormatFromGL(GL_COMPRESSED_SIGNED_RED_RGTC1_EXT));
    EXPECT_EQ(8, GLESTranslation::FormatFromGL(GL_COMPRESSED_SRGB8_ETC2));
    EXPECT_EQ(129, GLESTranslation::FormatFromGL(GL_COMPRESSED_RGBA_ASTC_4x4_KHR));
    EXPECT_EQ(89, GLESTranslation::FormatFromGL(GL_DEPTH24_STENCIL8));
    EXPECT_EQ(119, GLESTranslation::FormatFromGL(GL_ETC1_RGB8_OES));
    EXPECT_EQ(GLenum(GL_HALF_FLOAT), translation.GetVertexFormat(1).type);
    // Kind 1 marks an integer attribute (format 11) and kind 2 a normalised one (format 2).
    EXPECT_EQ(1u, translation.GetVertexFormat(11).kind);
    EXPECT_EQ(2u, translation.GetVertexFormat(2).kind);
}

TEST(GLESTranslationTest, FiltersWrapAndTargets)
{
    // Trilinear without mips is bilinear; a sampler key's fourth value is clamped.
    EXPECT_EQ(GLenum(GL_LINEAR), GLESTranslation::MinFilter(2, false));
    EXPECT_EQ(GLenum(GL_LINEAR), GLESTranslation::MinFilter(3, false));
    EXPECT_EQ(GLenum(GL_NEAREST), GLESTranslation::MinFilter(0, false));
    EXPECT_EQ(GLenum(GL_LINEAR_MIPMAP_LINEAR), GLESTranslation::MinFilter(3, true));
    EXPECT_EQ(GLenum(GL_NEAREST_MIPMAP_NEAREST), GLESTranslation::MinFilter(0, true));
    EXPECT_EQ(GLenum(GL_MIRRORED_REPEAT), GLESTranslation::Wrap(3, false));
    EXPECT_EQ(GLenum(GL_MIRROR_CLAMP_TO_EDGE_EXT), GLESTranslation::Wrap(3, true));
    EXPECT_EQ(5, GLESTranslation::DimensionFromTarget(GL_TEXTURE_2D_ARRAY));
    EXPECT_EQ(-1, GLESTranslation::DimensionFromTarget(GL_TEXTURE_EXTERNAL_OES));
    EXPECT_EQ(4, GLESTranslation::DimensionFromSamplerType(GL_SAMPLER_CUBE_SHADOW));
    EXPECT_EQ(-1, GLESTranslation::DimensionFromSamplerType(GL_FLOAT));
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP), GLESTranslation::TargetForDimension(4));
    EXPECT_EQ(GLenum(GL_ALWAYS), GLESTranslation::Comparison(0));
    EXPECT_EQ(GLenum(GL_LEQUAL), GLESTranslation::Comparison(4));
    EXPECT_EQ(GLenum(GL_DECR_WRAP), GLESTranslation::StencilOperation(7));
    EXPECT_EQ(GLenum(GL_ONE_MINUS_SRC_ALPHA), GLESTranslation::BlendFactor(10));
    EXPECT_EQ(GLenum(GL_HSL_LUMINOSITY_KHR), GLESTranslation::BlendOperation(35));
    EXPECT_EQ(GraphicsFormatForLegacyTextureFormat(4), 8);
    EXPECT_EQ(GraphicsFormatForLegacyRenderTextureFormat(27), 81);
    EXPECT_EQ(GraphicsFormatForLegacyTextureFormat(64), 0);
}

TEST(GLESDriverInitTest, InitProbesBuildsTheTablesAndTheLegacyFlags)
{
    // The environment variable is set before the context is created. The caps are reset before the
    // test so the probe starts fresh, and after it so later tests see none of its results.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    GetGraphicsCaps().Reset();
    GlesContext* context = CreateGlesContext(kGlesAPI3, nullptr);
    ASSERT_NE(nullptr, context);
    {
        GlesContextScope scope(context);
        GLESDriver driver;
        {
            ConsoleCapture quiet;
            // Init's console report is captured so the test output stays quiet.
            driver.Init(kGLESContextLevelES31AEP);
        }
        EXPECT_EQ(&driver, GetActiveGLESDriver());
        EXPECT_EQ(kGLESContextLevelES31AEP, driver.GetLevel());
        EXPECT_EQ(GetCurrentEAGLContext(), driver.GetCurrentContext());
        const GraphicsCaps& caps = GetGraphicsCaps();
        const GLESFormatDesc& rgba = driver.GetTranslation().GetFormat(8);
        EXPECT_EQ(GLenum(GL_RGBA8), rgba.internalFormat);
        EXPECT_EQ(kGLESFormatImmutableStorage, rgba.flags);
        // llvmpipe swizzles, so BGRA is stored as RGBA.
        EXPECT_EQ(GLenum(GL_RGBA), driver.GetTranslation().GetFormat(66).format);
        EXPECT_EQ(GLenum(GL_DRAW_FRAMEBUFFER), driver.GetTranslation().FramebufferTarget(0));
        EXPECT_EQ(GLenum(GL_BUFFER_OBJECT_EXT), driver.GetTranslation().LabelIdentifier(kGLESObjectBuffer));
        EXPECT_TRUE(caps.supportsTextureFormat[4]);
        EXPECT_FALSE(caps.supportsTextureFormat[30]);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
        EXPECT_TRUE(driver.CheckErrors(nullptr, "", 0));
    }
    // The driver and the scope are gone at the closing brace, so no driver may still be active;
    // only then is the context destroyed.
    EXPECT_EQ(nullptr, GetActiveGLESDriver());
    DestroyGlesContext(context);
    GetGraphicsCaps().Reset();
}
}

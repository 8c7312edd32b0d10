/*
 * Exercises the GLES driver's texture calls on a live ES 3.0 context: whole and partial uploads,
 * refusal of bad input, texture-to-texture copies, mipmap generation and sampler creation. Each
 * test creates textures through the driver and checks them by attaching one mip level to a
 * temporary framebuffer and reading its pixels back. A test therefore passes only when the driver
 * call and the contents GL stores agree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
const int kRGBA8 = 8;   // graphics format of 8-bit unsigned normalised RGBA

class GLESDriverTextureTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        // Stops before the driver is initialised when the base setup has already failed fatally.
        if (HasFatalFailure())
            return;
        InitDriverQuietly(kGLESContextLevelES30);
    }

    void TearDown() override
    {
        GLESContextTest::TearDown();
    }

    std::vector<uint8_t> ReadLevel(GLuint texture, int level, int width, int height)
    {
        GLuint framebuffer = 0;
        m_Driver.gl.glGenFramebuffers(1, &framebuffer);
        m_Driver.gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        m_Driver.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        // Prefilled with 0xEE, so any bytes that glReadPixels leaves unwritten show up as a
        // mismatch instead of as matching zeros.
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xEE);
        m_Driver.gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Puts back framebuffer 0, so later driver calls and reads do not go to the temporary
        // framebuffer, which is deleted next.
        m_Driver.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_Driver.gl.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    static std::vector<uint8_t> Pattern(int width, int height, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(seed + i * 7);
        return bytes;
    }

};

TEST_F(GLESDriverTextureTest, ThreeLevelsUploadCopyAndReadBackEqual)
{
    GLuint texture = m_Driver.CreateTexture(GL_TEXTURE_2D, kRGBA8, 3, 8, 8, 1);
    EXPECT_EQ(GL_NO_ERROR, m_Driver.gl.glGetError());
    std::vector<std::vector<uint8_t>> levels;
    for (int level = 0; level < 3; ++level)
    {
        // The mip sizes are 8, 4 and 2, with seeds 0, 40 and 80, so each level holds different
        // bytes and reading the wrong mip fails.
        const int size = 8 >> level;
        levels.push_back(Pattern(size, size, uint8_t(level * 40)));
        EXPECT_TRUE(m_Driver.UploadTexture(texture, GL_TEXTURE_2D, 0, kRGBA8, level, size, size, 1, levels.back().size(), levels.back().data()));
    }
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(levels[level], ReadLevel(texture, level, 8 >> level, 8 >> level)) << level;

    // Stops the test rather than checking a copy that the device reports it cannot do.
    ASSERT_NE(0u, GetGraphicsCaps().copyTextureSupport);
    GLuint copy = m_Driver.CreateTexture(GL_TEXTURE_2D, kRGBA8, 3, 8, 8, 1);
    // Each of the copy's three levels is compared with the matching source level, so the copy must
    // carry every mip, not only level 0.
    m_Driver.CopyTexture(texture, GL_TEXTURE_2D, 0, 0, 0, 0, copy, GL_TEXTURE_2D, 0, 0, 0, 0, 8, 8, 1, 3);
    EXPECT_EQ(GL_NO_ERROR, m_Driver.gl.glGetError());
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(levels[level], ReadLevel(copy, level, 8 >> level, 8 >> level)) << level;
    m_Driver.DeleteTexture(texture);
    m_Driver.DeleteTexture(copy);
}

TEST_F(GLESDriverTextureTest, ShortDataAndUnknownFormatsAreRefused)
{
    GLuint texture = m_Driver.CreateTexture(GL_TEXTURE_2D, kRGBA8, 1, 4, 4, 1);
    const std::vector<uint8_t> original = Pattern(4, 4, 3);
    ASSERT_TRUE(m_Driver.UploadTexture(texture, GL_TEXTURE_2D, 0, kRGBA8, 0, 4, 4, 1, original.size(), original.data()));

    const std::vector<uint8_t> other = Pattern(4, 4, 90);
    // One byte short: 63 of the 64 bytes that a 4x4 RGBA8 level needs.
    EXPECT_FALSE(m_Driver.UploadTexture(texture, GL_TEXTURE_2D, 0, kRGBA8, 0, 4, 4, 1, other.size() - 1, other.data()));
    // A 2x2 region needs 16 bytes, and only 15 are given.
    EXPECT_FALSE(m_Driver.UploadSubTexture(texture, GL_TEXTURE_2D, kRGBA8, 0, 0, 0, 0, 2, 2, 1, 15, other.data()));
    // The same 2x2 region with enough data, but with a negative offset.
    EXPECT_FALSE(m_Driver.UploadSubTexture(texture, GL_TEXTURE_2D, kRGBA8, 0, -1, 0, 0, 2, 2, 1, 16, other.data()));
    // Format 0 is not a known graphics format.
    EXPECT_FALSE(m_Driver.UploadTexture(texture, GL_TEXTURE_2D, 0, 0, 0, 4, 4, 1, other.size(), other.data()));
    // A refused upload must leave the level untouched, so the read-back still equals the first
    // upload.
    EXPECT_EQ(original, ReadLevel(texture, 0, 4, 4));

    // A sub-rectangle lands where it is asked to.
    const uint8_t red[16] = { 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255 };
    EXPECT_TRUE(m_Driver.UploadSubTexture(texture, GL_TEXTURE_2D, kRGBA8, 0, 2, 2, 0, 2, 2, 1, sizeof(red), red));
    const std::vector<uint8_t> pixels = ReadLevel(texture, 0, 4, 4);
    // Pixel (3,3) is byte (3*4+3)*4 = 60 of the 4x4 read-back, which lies inside the 2x2 region
    // placed at (2,2).
    EXPECT_EQ(255, pixels[(3 * 4 + 3) * 4]);
    // Pixel (0,0) lies outside the region and keeps its original value.
    EXPECT_EQ(original[0], pixels[0]);
    m_Driver.DeleteTexture(texture);
}

TEST_F(GLESDriverTextureTest, OperationsPutTheUnitsBindingBack)
{
    GLuint bound = 0;
    m_Driver.gl.glGenTextures(1, &bound);
    // Unit 0 holds a texture unrelated to the ones under test, so a driver call that binds
    // internally and does not restore the binding shows up in the query below.
    m_Driver.BindTextureUnit(0, bound, GL_TEXTURE_2D);
    GLuint texture = m_Driver.CreateTexture(GL_TEXTURE_2D, kRGBA8, 2, 4, 4, 1);
    m_Driver.GenerateMipmaps(texture, GL_TEXTURE_2D);
    GLint current = 0;
    m_Driver.gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &current);
    EXPECT_EQ(GLint(bound), current);

    GLuint sampler = m_Driver.CreateSampler(2, 1, 0, 0, 0);
    EXPECT_NE(0u, sampler);
    GLint minFilter = 0;
    auto getSamplerParameter = reinterpret_cast<PFNGLGETSAMPLERPARAMETERIVPROC>(GetGLProcAddress("glGetSamplerParameteriv"));
    ASSERT_NE(nullptr, getSamplerParameter);
    getSamplerParameter(sampler, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(GL_LINEAR, minFilter);   // sampler objects have no mips: trilinear reads as bilinear
    m_Driver.DeleteSampler(sampler);
    // DeleteSampler takes the handle by reference and sets it to 0.
    EXPECT_EQ(0u, sampler);
    m_Driver.DeleteTexture(texture);
    m_Driver.DeleteTexture(bound);
}
}

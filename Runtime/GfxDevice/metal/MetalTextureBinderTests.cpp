/*
 * Checks the binder against a real command buffer. The fixture opens a render encoder on a 4 x 4
 * target, registers small textures through MetalTextures, and counts the commands the encoder
 * records. One test checks that repeated binds and equal sampler settings are shared. The other
 * checks that id 0 binds nothing and that an unknown id falls back to the zeroed default texture.
 */
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"

#include <gtest/gtest.h>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

namespace
{
class MetalTextureBinderTest : public MetalResourceTest
{
protected:
    void SetUp() override
    {
        MetalResourceTest::SetUp();
        // The queue, target and encoder are made fresh for each test, so Count sees only that
        // test's commands.
        m_Queue = m_Device->newCommandQueue();
        MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, false);
        d.usage = MTLTextureUsageRenderTarget;
        m_Target = m_Device->newTexture(d);
        m_Commands = m_Queue->commandBuffer();
        MTLRenderPassDescriptor pass;
        pass.colorAttachments[0].setTexture(m_Target);
        m_Encoder = m_Commands->renderCommandEncoder(pass);
    }

    // Encoding is ended before the textures are removed. Every id made by Texture is removed so
    // that records do not leak into later tests.
    void TearDown() override
    {
        m_Encoder->endEncoding();
        for (uint32_t id : m_Ids)
            MetalTextures::Remove(id);
        MTLRelease(m_Target);
        MTLRelease(m_Queue);
        MetalResourceTest::TearDown();
    }

    // Uploads a 2 x 2 image of 16 bytes of 255 under the given id, with one level, then stores the
    // sampler parameters in its record. The id is returned so that calls read as values.
    uint32_t Texture(uint32_t id, int filter, int wrapU, int wrapV, int wrapW, int aniso)
    {
        const uint8_t pixels[16] = { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 };
        MetalTextures::Upload(id, kTexDim2D, 4, pixels, sizeof(pixels), sizeof(pixels), 2, 2, 1, 1, 0);
        MetalTextures::SetParams(id, filter, wrapU, wrapV, wrapW, aniso, false);
        m_Ids.push_back(id);
        return id;
    }

    // Counts the recorded commands of one kind across the whole command buffer, from the start of
    // the test.
    size_t Count(MetalCommandOp op) const
    {
        size_t count = 0;
        for (const MetalCommand& c : m_Commands->commands())
            count += c.op == op ? 1 : 0;
        return count;
    }

    MTLCommandQueue* m_Queue = nullptr;
    MTLTexture* m_Target = nullptr;
    MTLCommandBuffer* m_Commands = nullptr;
    MTLRenderCommandEncoder* m_Encoder = nullptr;
    std::vector<uint32_t> m_Ids;
};

// a and b carry identical sampler parameters. Binding a twice at fragment slot 0 must produce
// exactly one texture command and one sampler command.
TEST_F(MetalTextureBinderTest, RedundantBindsAreSkippedAndEqualSettingsShareASampler)
{
    MetalTextureBinder binder;
    const uint32_t a = Texture(20, 2, 1, 0, 2, 0);
    const uint32_t b = Texture(21, 2, 1, 0, 2, 0);
    EXPECT_TRUE(binder.SetTexture(MetalTextureBinder::kStageFragment, 0, 0, a, m_Encoder, nullptr));
    EXPECT_TRUE(binder.SetTexture(MetalTextureBinder::kStageFragment, 0, 0, a, m_Encoder, nullptr));
    EXPECT_EQ(1u, Count(kMetalOpSetTexture));
    EXPECT_EQ(1u, Count(kMetalOpSetSampler));
    // b goes to slot 1, so its texture is bound. Its settings equal a's, so the cache still holds
    // one state.
    binder.SetTexture(MetalTextureBinder::kStageFragment, 1, 1, b, m_Encoder, nullptr);
    EXPECT_EQ(2u, Count(kMetalOpSetTexture));
    EXPECT_EQ(1u, binder.GetSamplerStateCount()) << "one state for equal settings";
    MetalSamplerSettings settings = {};
    ASSERT_TRUE(MetalTextures::LookupSamplerSettings(a, settings));
    // Filter 2 with wraps 1, 0 and 2 builds this label in GetSamplerState.
    EXPECT_EQ("Sampler_flt2_wrap102", binder.GetSamplerState(settings)->label());
}

// Id 0 must return false without a bind. Id 999 was never uploaded, so it must bind the default
// texture.
TEST_F(MetalTextureBinderTest, IdZeroBindsNothingAndAnUnknownIdBindsTheDefaultTexture)
{
    MetalTextureBinder binder;
    EXPECT_FALSE(binder.SetTexture(MetalTextureBinder::kStageFragment, 0, 0, 0, m_Encoder, nullptr));
    EXPECT_EQ(0u, Count(kMetalOpSetTexture));
    // A sampler index of -1 binds the texture alone.
    EXPECT_TRUE(binder.SetTexture(MetalTextureBinder::kStageVertex, 2, -1, 999, m_Encoder, nullptr));
    ASSERT_EQ(1u, Count(kMetalOpSetTexture));
    for (const MetalCommand& c : m_Commands->commands())
    {
        if (c.op != kMetalOpSetTexture)
            continue;
        MTLTexture* fallback = static_cast<MTLTexture*>(c.object);
        ASSERT_NE(nullptr, fallback);
        // The buffer is pre-filled with 0xEE, so any of the 64 bytes the read did not overwrite
        // would fail the comparison with zeros.
        std::vector<uint8_t> bytes(64, 0xEE);
        fallback->getBytes(bytes.data(), 16, MTLRegionMake2D(0, 0, 4, 4), 0);
        EXPECT_EQ(std::vector<uint8_t>(64, 0), bytes) << "transparent black";
    }
}
}

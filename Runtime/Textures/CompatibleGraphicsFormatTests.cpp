/*
 * Checks the usage bit and mask mapping and the fallback walk against a controlled capability
 * table. The fixture saves every format's usage word, clears them all so that only the flags a
 * test sets count, and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/CompatibleGraphicsFormat.h"

namespace
{
class CompatibleGraphicsFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memcpy(m_Saved, GetGraphicsCaps().formatUsageFlags, sizeof(m_Saved));
        memset(GetGraphicsCaps().formatUsageFlags, 0, sizeof(m_Saved));
    }
    void TearDown() override { memcpy(GetGraphicsCaps().formatUsageFlags, m_Saved, sizeof(m_Saved)); }

    uint32_t m_Saved[kGraphicsFormatCount];
};

TEST_F(CompatibleGraphicsFormatTest, FollowsTheFallbackChainToAFormatWithTheUsage)
{
    const int sample = GetFormatUsageCapabilityBit(kFormatUsageIndexSample).bit;
    EXPECT_EQ(4, sample);
    EXPECT_EQ(2u, GetFormatUsageCapabilityBit(kFormatUsageIndexSample).mask);
    EXPECT_EQ(8u, GetFormatUsageCapabilityBit(kFormatUsageIndexRender).mask);

    uint32_t* flags = GetGraphicsCaps().formatUsageFlags;
    EXPECT_EQ(0, GetCompatibleGraphicsFormat(110, sample)) << "nothing supported: the chain ends";
    // Only RGBA8 (8) can now be sampled, so any chain that reaches it stops there.
    flags[8] = kFormatUsageSample;
    EXPECT_EQ(8, GetCompatibleGraphicsFormat(110, sample)) << "PVRTC falls back to RGBA8";
    EXPECT_EQ(8, GetCompatibleGraphicsFormat(7, sample)) << "RGB8 to its four-channel member";
    // The render mask is 8 and no format has it set, so the walk ends at 0.
    EXPECT_EQ(0, GetCompatibleGraphicsFormat(110, GetFormatUsageCapabilityBit(kFormatUsageIndexRender).bit));
    flags[110] = kFormatUsageSample;
    EXPECT_EQ(110, GetCompatibleGraphicsFormat(110, sample));
    // Format 0 is rejected before any lookup.
    EXPECT_EQ(0, GetCompatibleGraphicsFormat(0, sample));
}
}

/*
 * Tests level picking, edge repeat, refusals and block copies in SharedTextureData. They use an
 * 8x8 RGBA32 chain whose levels hold distinct bytes, so any destination byte shows which level was
 * copied.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

namespace
{
const int kSharedDataRGBA32 = 4, kSharedDataDXT1 = 10;

// An 8x8 RGBA32 chain whose level n is filled with the byte 10 * (n + 1).
SharedTextureData* SharedDataLevels()
{
    // The size of one image's whole chain serves as imageSize, so the single image holds all four
    // levels: 8, 4, 2 and 1 pixels wide.
    const uint64_t chain = CalculateImageMipMapSize(8, 8, kSharedDataRGBA32);
    SharedTextureData* data = new SharedTextureData(kMemTexture, 8, 8, kSharedDataRGBA32, chain, 1, 4, kSharedTextureAllocate);
    for (int level = 0; level < 4; ++level)
        std::memset(data->GetData() + CalculateMipMapOffset(8, 8, kSharedDataRGBA32, level), 10 * (level + 1),
            size_t(CalculateMipLevelSize(8, 8, kSharedDataRGBA32, level)));
    return data;
}
}

TEST(SharedTextureDataExtract, TheLevelNearestTheDestinationIsCopiedAndEdgesRepeat)
{
    SharedTextureData* data = SharedDataLevels();
    std::vector<uint8_t> small(2 * 2 * 4, 0);
    ImageReference two(kSharedDataRGBA32, 2, 2, 8, small.data());
    // 8x8 to 2x2 is 3 - 1 = 2 halvings, so level 2 is copied, and it is filled with 30.
    ASSERT_TRUE(data->ExtractImage(two, 0, true, 0));
    EXPECT_EQ(std::vector<uint8_t>(16, 30), small) << "level 2 is 2x2";
    ASSERT_TRUE(data->ExtractImage(two, 0, false, 0));
    EXPECT_EQ(std::vector<uint8_t>(16, 10), small) << "level 0 without picking";
    EXPECT_FALSE(data->ExtractImage(two, 0, true, 1)) << "one image only";

    // A destination larger than level 0: the copy's edge fills the rest.
    std::vector<uint8_t> large(16 * 16 * 4, 0);
    ImageReference sixteen(kSharedDataRGBA32, 16, 16, 64, large.data());
    // Level 0 (8x8, byte 10) fills the top-left quarter, and mode 0's edge repeat carries 10 into
    // every remaining pixel.
    ASSERT_TRUE(data->ExtractImage(sixteen, 0, true, 0));
    EXPECT_EQ(std::vector<uint8_t>(large.size(), 10), large);
    ReleaseSharedTextureDataReference(data);
}

TEST(SharedTextureDataExtract, UndecodableLevelsAreRefusedAndBlockCopiesKeepTheirBytes)
{
    // One DXT1 block: both end colours white (0xFFFF), every index 0.
    SharedTextureData* dxt = new SharedTextureData(kMemTexture, 4, 4, kSharedDataDXT1, 8, 1, 1, kSharedTextureAllocate);
    const uint8_t block[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 };
    std::memcpy(dxt->GetData(), block, 8);
    std::vector<uint8_t> rgba(4 * 4 * 4, 0);
    ImageReference image(kSharedDataRGBA32, 4, 4, 16, rgba.data());
    // The device decodes DXT itself; the software decoders do not, so the extract is refused.
    EXPECT_FALSE(dxt->ExtractImage(image, 0, false, 0));
    EXPECT_EQ(std::vector<uint8_t>(rgba.size(), 0), rgba);

    // An 8x8 DXT1 image is four 8-byte blocks. The 0xAB fill shows which bytes the copy rewrote.
    SharedTextureData* copy = new SharedTextureData(kMemTexture, 8, 8, kSharedDataDXT1, 32, 1, 1, kSharedTextureAllocate);
    std::memset(copy->GetData(), 0xAB, 32);
    SharedTextureData::CopyImage(*dxt, *copy, 0, 0, true, false);
    EXPECT_EQ(0, std::memcmp(block, copy->GetData(), 8)) << "the source block at the corner";
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(copy->GetData() + 8, copy->GetData() + 16)) << "padding blocks are zero";

    SharedTextureData* levels = SharedDataLevels();
    SharedTextureData* target = new SharedTextureData(kMemTexture, 4, 4, kSharedDataRGBA32, 64, 1, 1, kSharedTextureAllocate);
    // copyBlocks is ignored for an uncompressed target. The 4x4 destination picks level 1 (8 to 4
    // is one halving), which is filled with 20.
    SharedTextureData::CopyImage(*levels, *target, 0, 0, true, false);
    EXPECT_EQ(std::vector<uint8_t>(64, 20), std::vector<uint8_t>(target->GetData(), target->GetData() + 64)) << "uncompressed: level 1 fits 4x4";
    for (SharedTextureData* d : { dxt, copy, levels, target })
        ReleaseSharedTextureDataReference(d);
}

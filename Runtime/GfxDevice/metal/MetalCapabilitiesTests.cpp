/*
 * Checks InitializeMetalCaps two ways: once from a real layer device through FromDevice, and with
 * hand-built queries. The hand-built cases cover the format lists, each family combination, vendor
 * names, sample-count answers and system versions. Every test resets the shared GraphicsCaps
 * record first, since each fill writes into the same object.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/MetalCapabilities.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Bits 1 to 32 set: the mask SampleCountMask gives when there is no sample-count question.
uint64_t AllSampleCounts()
{
    uint64_t mask = 0;
    for (int n = 1; n <= 32; ++n)
        mask |= uint64_t(1) << n;
    return mask;
}
}

TEST(MetalCapabilities, TheLayerDeviceFillsTheFixedTableAndAnswersFamilyThreeSecondVersionNo)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    ASSERT_NE(device, nullptr);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.Reset();
    // Version 100000 makes memoryless targets true and leaves the stencil faces unswapped; 512 MB
    // comes through as 512.0.
    InitializeMetalCaps(caps, MetalCapsQueries::FromDevice(device, 100000, 512));

    EXPECT_STREQ(device->name().c_str(), caps.deviceName.c_str());
    EXPECT_STREQ("Apple", caps.vendorName.c_str());
    EXPECT_STREQ("Metal", caps.graphicsDeviceVersion.c_str());
    EXPECT_EQ(0xcff7u, caps.shaderCaps);
    EXPECT_EQ(134u, caps.requiredVertexChannelMask);
    EXPECT_FLOAT_EQ(512.0f, caps.videoMemoryMB);
    EXPECT_TRUE(caps.usesReverseZ);
    EXPECT_EQ(31, caps.maxTexUnits);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(4096, caps.maxRenderTextureSize);
    EXPECT_EQ(2048, caps.maxTextureArraySlices);
    EXPECT_EQ(4, caps.maxMRTs);
    EXPECT_EQ(8, caps.maxRandomWriteTargets);
    EXPECT_EQ(31u, caps.copyTextureSupport);
    EXPECT_TRUE(caps.supportsMemorylessRT);
    EXPECT_FALSE(caps.metal.swapStencilFaces);

    // The layer answers families 2 and 3 but not family 3's second version.
    EXPECT_TRUE(caps.metal.hasASTC);
    EXPECT_TRUE(caps.metal.hasDepthResolve);
    EXPECT_FALSE(caps.metal.hasStoreAndResolve);
    EXPECT_FALSE(caps.supportsWideColorFormats);
    EXPECT_FALSE(caps.metal.clearMSAAFlagsOnTargetChange);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[27]);
    EXPECT_TRUE(caps.metal.hasTextureUsage);

    // Sample counts are the device's own answers.
    const uint64_t mask = caps.renderTextureSampleMasks[0];
    // One sample is expected from any device and three from none, while four must match what the
    // device itself answers.
    EXPECT_NE(0u, mask & (uint64_t(1) << 1));
    EXPECT_EQ(device->supportsTextureSampleCount(4), (mask & (uint64_t(1) << 4)) != 0);
    EXPECT_EQ(0u, mask & (uint64_t(1) << 3));
    // Back-buffer masks hold the same value as the render-texture ones.
    EXPECT_EQ(mask, caps.backBufferSampleMasks[2]);
    // Released only after the fill, since the queries' sample question calls into the device.
    device->release();
}

TEST(MetalCapabilities, FormatListsAndVertexDimensions)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.Reset();
    MetalCapsQueries queries;
    queries.family2 = true;
    // Only family 2 is set and there is no sample question, so formats 48 to 59 are in and render
    // formats 26 and 27 are out.
    InitializeMetalCaps(caps, queries);

    struct Case { int format; bool supported; };
    // PVRTC formats 30 and 33 are expected false; 10, 12 and 24 fall between the listed ranges.
    for (const Case& c : { Case{ 1, true }, Case{ 9, true }, Case{ 10, false }, Case{ 12, false }, Case{ 13, true }, Case{ 22, true },
             Case{ 24, false }, Case{ 27, false }, Case{ 30, false }, Case{ 33, false }, Case{ 41, true }, Case{ 47, true },
             Case{ 48, true }, Case{ 59, true }, Case{ 62, true }, Case{ 63, true }, Case{ 0, false } })
        EXPECT_EQ(c.supported, caps.supportsTextureFormat[c.format]) << "texture format " << c.format;
    for (const Case& c : { Case{ 0, true }, Case{ 6, true }, Case{ 7, false }, Case{ 8, true }, Case{ 9, false }, Case{ 19, true },
             Case{ 20, false }, Case{ 22, true }, Case{ 25, true }, Case{ 26, false } })
        EXPECT_EQ(c.supported, caps.supportsRenderTextureFormat[c.format]) << "render-texture format " << c.format;
    // Formats 0 and 12 get 15; formats 1 and 10 get 14.
    EXPECT_EQ(15u, caps.vertexFormatDimensionMasks[0]);
    EXPECT_EQ(14u, caps.vertexFormatDimensionMasks[1]);
    EXPECT_EQ(14u, caps.vertexFormatDimensionMasks[10]);
    EXPECT_EQ(15u, caps.vertexFormatDimensionMasks[12]);
}

TEST(MetalCapabilities, FamiliesVendorsSampleCountsAndSystemVersions)
{
    struct Case
    {
        const char* name;
        const char* deviceName;
        bool family2, family3, family3v2;
        bool noSampleSelector;
        int osVersion;
        bool astc, storeAndResolve, depthResolve, clearMSAAFlags, wideColor, swapStencil, memoryless;
        bool amd, apple, intel, nvidia;
    };
    // Each row's booleans follow the struct order: family answers, the sample flag, then the
    // expected flags and vendors. In 'before 8.1, no family', 80000 is below 80100, so the stencil
    // faces swap, and with no family 3 answer the MSAA flags are cleared.
    const Case cases[] = {
        { "family 2 without family 3", "Apple A8 GPU", true, false, false, false, 90000, true, false, false, true, false, false, false, false, true, false, false },
        { "family 3 second version", "apple a10 gpu", true, true, true, false, 100000, true, true, true, false, true, false, true, false, true, false, false },
        { "before 8.1, no family", "AMD Radeon Pro", false, false, false, false, 80000, false, false, false, true, false, true, false, true, false, false, false },
        { "vendors in any case", "NVIDIA GeForce and Intel(R) Iris", false, true, false, true, 80100, false, false, true, false, false, false, false, false, false, true, true },
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.Reset();
        MetalCapsQueries queries;
        queries.deviceName = c.deviceName;
        queries.family2 = c.family2;
        queries.family3 = c.family3;
        queries.family3v2 = c.family3v2;
        queries.osVersion = c.osVersion;
        if (!c.noSampleSelector)
            queries.supportsSampleCount = [](int samples) { return samples == 1 || samples == 4; };
        InitializeMetalCaps(caps, queries);
        EXPECT_EQ(c.astc, caps.metal.hasASTC);
        // Texture format 50 lies in the family-2 range, so it follows ASTC.
        EXPECT_EQ(c.astc, caps.supportsTextureFormat[50]);
        EXPECT_EQ(c.storeAndResolve, caps.metal.hasStoreAndResolve);
        EXPECT_EQ(c.depthResolve, caps.metal.hasDepthResolve);
        // Indirect arguments and depth resolve both follow family 3.
        EXPECT_EQ(c.depthResolve, caps.metal.hasIndirectArguments);
        EXPECT_EQ(c.clearMSAAFlags, caps.metal.clearMSAAFlagsOnTargetChange);
        EXPECT_EQ(c.wideColor, caps.supportsWideColorFormats);
        EXPECT_EQ(c.wideColor, caps.supportsRenderTextureFormat[26]);
        EXPECT_EQ(c.swapStencil, caps.metal.swapStencilFaces);
        EXPECT_EQ(c.memoryless, caps.supportsMemorylessRT);
        EXPECT_EQ(c.amd, caps.metal.isAMD);
        EXPECT_EQ(c.apple, caps.metal.isApple);
        EXPECT_EQ(c.intel, caps.metal.isIntel);
        EXPECT_EQ(c.nvidia, caps.metal.isNVIDIA);
        const uint64_t expected = c.noSampleSelector ? AllSampleCounts() : ((uint64_t(1) << 1) | (uint64_t(1) << 4));
        // Any format shows the mask, since every entry gets the same one.
        EXPECT_EQ(expected, caps.renderTextureSampleMasks[27]);
        EXPECT_EQ(expected, caps.depthRenderTextureSampleMasks[3]);
    }
    // Leaves the shared record reset for the tests that follow.
    caps.Reset();
}

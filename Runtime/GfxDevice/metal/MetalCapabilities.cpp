/*
 * Turns a MetalCapsQueries record into GraphicsCaps entries. FromDevice asks a layer device for
 * its name, its feature sets, a sample-count question, and which optional calls and properties
 * exist. InitializeMetalCaps then writes a fixed table of limits and format lists and derives the
 * remaining flags from those answers and the system version. Because the two steps are separate, a
 * device of another family can be described by filling the queries by hand.
 */
#include "Runtime/GfxDevice/metal/MetalCapabilities.h"

#include <algorithm>
#include <cctype>

#include "Platform/Metal/Metal.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Only the text is lowered, so word must be given in lower case; the cast to unsigned char keeps
// tolower defined for bytes above 127.
bool ContainsIgnoringCase(const std::string& text, const char* word)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// Bit n stands for n samples, for n from 1 to 32, so bit 0 is never set. With no question every
// count is assumed; a device answering only 1 and 4 gives 0x12.
uint64_t SampleCountMask(const MetalCapsQueries& queries)
{
    uint64_t mask = 0;
    for (int n = 1; n <= 32; ++n)
    {
        if (!queries.supportsSampleCount || queries.supportsSampleCount(n))
            mask |= uint64_t(1) << n;
    }
    return mask;
}
}

MetalCapsQueries MetalCapsQueries::FromDevice(MTLDevice* device, int osVersion, int videoMemoryMB)
{
    MetalCapsQueries queries;
    queries.osVersion = osVersion;
    queries.videoMemoryMB = videoMemoryMB;
    // Without a device only the version and memory are kept, and every other answer stays at its
    // default.
    if (device == nullptr)
        return queries;
    queries.deviceName = device->name();
    queries.family2 = device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily2_v1);
    queries.family3 = device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v1);
    queries.family3v2 = device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v2);
    // The lambda holds the raw device pointer, so the queries can ask about sample counts only
    // while that device lives.
    queries.supportsSampleCount = [device](int samples) { return device->supportsTextureSampleCount(size_t(samples)); };
    queries.hasSetBufferOffset = MTLDevice::respondsToSetVertexBufferOffset();
    queries.hasTextureViewSliceLevel = MTLDevice::respondsToTextureViewSliceLevel();
    const MetalClass* descriptor = MetalBundle::Shared().classNamed("MTLTextureDescriptor");
    // Texture usage counts as present when the descriptor class exists and exposes a usage
    // property.
    queries.hasTextureUsage = descriptor != nullptr && descriptor->hasProperty("usage");
    return queries;
}

void InitializeMetalCaps(GraphicsCaps& caps, const MetalCapsQueries& q)
{
    ConsolePrint("Initializing Metal device caps: %s\n", q.deviceName.c_str());

    GraphicsCapsMetal& metal = caps.metal;
    // Vendor flags match substrings in any case, so one name can raise more than one flag.
    metal.isAMD = ContainsIgnoringCase(q.deviceName, "amd");
    metal.isApple = ContainsIgnoringCase(q.deviceName, "apple");
    metal.isIntel = ContainsIgnoringCase(q.deviceName, "intel");
    metal.isNVIDIA = ContainsIgnoringCase(q.deviceName, "nvidia");

    caps.deviceName = q.deviceName.c_str();
    caps.vendorName = "Apple";
    caps.driverVersion = "Metal";
    caps.graphicsDeviceVersion = caps.driverVersion;
    caps.driverVersionText = caps.driverVersion;
    caps.shaderCaps = 0xcff7;
    caps.shaderCapsExtra = 1;
    caps.requiredVertexChannelMask = 134;
    caps.videoMemoryMB = float(q.videoMemoryMB);
    caps.usesReverseZ = true;
    caps.maxAnisoLevel = 16;
    caps.maxTexUnits = 31;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxTextureArraySlices = 2048;
    caps.maxMRTs = 4;
    caps.maxRandomWriteTargets = 8;
    caps.hasAnisoFilter = true;
    // The version is encoded as major × 10000 + minor × 100 + patch, so 100000 (10.0.0) and later
    // get memoryless targets while 90000 does not.
    caps.supportsMemorylessRT = q.osVersion > 99999;
    caps.supportsMemorylessMSAA = false;
    caps.supports3DTextures = true;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.hasSRGB = true;
    caps.renderTextureSupport = 2;
    caps.hasDepthTexture = true;
    caps.hasDepthStencilTexture = true;
    caps.copyTextureSupport = 31;

    for (int format = 0; format < kVertexComponentFormatCount; ++format)
        caps.vertexFormatDimensionMasks[format] = (format == 0 || format == 11 || format == 12) ? 15u : 14u;

    for (int format = 0; format < kTextureFormatCount; ++format)
    {
        bool supported = false;
        // PVRTC (30-33) is decoded on the CPU: the Metal layer here cannot sample it.
        if ((format >= 1 && format <= 9) || (format >= 13 && format <= 22) || (format >= 41 && format <= 47) || format == 62 || format == 63)
            supported = true;
        else if (format >= 48 && format <= 59)
            supported = q.family2;
        caps.supportsTextureFormat[format] = supported;
    }
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        bool supported = (format >= 0 && format <= 6) || format == 8 || (format >= 10 && format <= 19) || (format >= 22 && format <= 25);
        // 26 and 27 follow the second version of family 3 alone.
        if (format == 26 || format == 27)
            supported = q.family3v2;
        caps.supportsRenderTextureFormat[format] = supported;
    }

    // One mask serves every render-texture format, depth or colour, and every back-buffer entry.
    const uint64_t samples = SampleCountMask(q);
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        caps.renderTextureSampleMasks[i] = samples;
        caps.depthRenderTextureSampleMasks[i] = samples;
    }
    for (uint64_t& mask : caps.backBufferSampleMasks)
        mask = samples;

    metal.hasASTC = q.family2;
    caps.supportsWideColorFormats = q.family3v2;
    metal.hasStoreAndResolve = q.family3v2;
    metal.hasDepthResolve = q.family3;
    metal.hasIndirectArguments = q.family3;
    // Set only when neither family 3 answer is yes.
    metal.clearMSAAFlagsOnTargetChange = !q.family3 && !q.family3v2;
    metal.deferredStoreActions = false;
    // 80100 is 8.1.0: 80000 swaps the faces, 80100 does not.
    metal.swapStencilFaces = q.osVersion < 80100;
    metal.hasSetBufferOffset = q.hasSetBufferOffset;
    metal.hasTextureViewSliceLevel = q.hasTextureViewSliceLevel;
    metal.hasTextureUsage = q.hasTextureUsage;
}

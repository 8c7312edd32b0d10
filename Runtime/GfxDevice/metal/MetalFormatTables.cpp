/*
 * Maps the engine's numbered texture, render texture and depth formats to Metal pixel formats,
 * each in a linear and an sRGB version, and answers questions about a Metal format: its minimum
 * block size, whether it blends or can be rendered to, and how many mip levels a size has. The
 * texture lookup may also name a different source format for the uploaded data. Numbers without a
 * row map to MTLPixelFormatInvalid.
 */
#include "Runtime/GfxDevice/metal/MetalFormatTables.h"

namespace
{
struct MetalTextureFormatRow
{
    MTLPixelFormat linear;
    MTLPixelFormat srgb;
    // When nonzero, names another row that has the same pixel format (2 names 13; 3, 5 and 8 name
    // 4), so the data can be uploaded in that row's layout.
    int uploadFormat;   // 0: the format itself
};

// Inputs from 0 to 63 are looked up; anything else is treated as row 0.
const int kMetalTextureFormatRows = 64;

// Numbers without a case, 0 included, return an invalid pair with no upload format.
MetalTextureFormatRow MetalTextureRow(int f)
{
    switch (f)
    {
        case 1: return { MTLPixelFormatA8Unorm, MTLPixelFormatA8Unorm, 0 };
        case 2: return { MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm, 13 };
        case 3: case 5: case 8: return { MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, 4 };
        case 4: return { MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, 0 };
        case 6: case 20: return { MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float, 0 };
        case 7: return { MTLPixelFormatB5G6R5Unorm, MTLPixelFormatB5G6R5Unorm, 0 };
        case 9: return { MTLPixelFormatR16Unorm, MTLPixelFormatR16Unorm, 0 };
        case 13: return { MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm, 0 };
        case 14: return { MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB, 0 };
        case 15: return { MTLPixelFormatR16Float, MTLPixelFormatR16Float, 0 };
        case 16: return { MTLPixelFormatRG16Float, MTLPixelFormatRG16Float, 0 };
        case 17: return { MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA16Float, 0 };
        case 18: return { MTLPixelFormatR32Float, MTLPixelFormatR32Float, 0 };
        case 19: return { MTLPixelFormatRG32Float, MTLPixelFormatRG32Float, 0 };
        case 21: return { MTLPixelFormatGBGR422, MTLPixelFormatGBGR422, 0 };
        case 22: return { MTLPixelFormatRGB9E5Float, MTLPixelFormatRGB9E5Float, 0 };
        case 30: return { MTLPixelFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP_sRGB, 0 };
        case 31: return { MTLPixelFormatPVRTC_RGBA_2BPP, MTLPixelFormatPVRTC_RGBA_2BPP_sRGB, 0 };
        case 32: return { MTLPixelFormatPVRTC_RGB_4BPP, MTLPixelFormatPVRTC_RGB_4BPP_sRGB, 0 };
        case 33: return { MTLPixelFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB, 0 };
        case 41: return { MTLPixelFormatEAC_R11Unorm, MTLPixelFormatEAC_R11Unorm, 0 };
        case 42: return { MTLPixelFormatEAC_R11Snorm, MTLPixelFormatEAC_R11Snorm, 0 };
        case 43: return { MTLPixelFormatEAC_RG11Unorm, MTLPixelFormatEAC_RG11Unorm, 0 };
        case 44: return { MTLPixelFormatEAC_RG11Snorm, MTLPixelFormatEAC_RG11Snorm, 0 };
        case 45: return { MTLPixelFormatETC2_RGB8, MTLPixelFormatETC2_RGB8_sRGB, 0 };
        case 46: return { MTLPixelFormatETC2_RGB8A1, MTLPixelFormatETC2_RGB8A1_sRGB, 0 };
        case 47: return { MTLPixelFormatEAC_RGBA8, MTLPixelFormatEAC_RGBA8_sRGB, 0 };
        case 48: case 54: return { MTLPixelFormatASTC_4x4_LDR, MTLPixelFormatASTC_4x4_sRGB, 0 };
        case 49: case 55: return { MTLPixelFormatASTC_5x5_LDR, MTLPixelFormatASTC_5x5_sRGB, 0 };
        case 50: case 56: return { MTLPixelFormatASTC_6x6_LDR, MTLPixelFormatASTC_6x6_sRGB, 0 };
        case 51: case 57: return { MTLPixelFormatASTC_8x8_LDR, MTLPixelFormatASTC_8x8_sRGB, 0 };
        case 52: case 58: return { MTLPixelFormatASTC_10x10_LDR, MTLPixelFormatASTC_10x10_sRGB, 0 };
        case 53: case 59: return { MTLPixelFormatASTC_12x12_LDR, MTLPixelFormatASTC_12x12_sRGB, 0 };
        case 62: return { MTLPixelFormatRG8Unorm, MTLPixelFormatRG8Unorm_sRGB, 0 };
        case 63: return { MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB, 0 };
        default: return { MTLPixelFormatInvalid, MTLPixelFormatInvalid, 0 };
    }
}

struct MetalFormatPair
{
    MTLPixelFormat linear;
    MTLPixelFormat srgb;
};

// Indexed directly by the render texture format number; entries 1, 3 and 21 are invalid.
const MetalFormatPair kMetalRenderTextureFormats[28] = {
    { MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB },      // 0
    { MTLPixelFormatInvalid, MTLPixelFormatInvalid },
    { MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA16Float },
    { MTLPixelFormatInvalid, MTLPixelFormatInvalid },
    { MTLPixelFormatB5G6R5Unorm, MTLPixelFormatB5G6R5Unorm },
    { MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm },          // 5
    { MTLPixelFormatA1BGR5Unorm, MTLPixelFormatA1BGR5Unorm },
    { MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB },
    { MTLPixelFormatRGB10A2Unorm, MTLPixelFormatRGB10A2Unorm },
    { MTLPixelFormatRG11B10Float, MTLPixelFormatRG11B10Float },
    { MTLPixelFormatRGBA16Unorm, MTLPixelFormatRGBA16Unorm },        // 10
    { MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float },
    { MTLPixelFormatRG32Float, MTLPixelFormatRG32Float },
    { MTLPixelFormatRG16Float, MTLPixelFormatRG16Float },
    { MTLPixelFormatR32Float, MTLPixelFormatR32Float },
    { MTLPixelFormatR16Float, MTLPixelFormatR16Float },              // 15
    { MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB },
    { MTLPixelFormatRGBA32Uint, MTLPixelFormatRGBA32Uint },
    { MTLPixelFormatRG32Uint, MTLPixelFormatRG32Uint },
    { MTLPixelFormatR32Uint, MTLPixelFormatR32Uint },
    { MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB },      // 20
    { MTLPixelFormatInvalid, MTLPixelFormatInvalid },
    { MTLPixelFormatRG11B10Float, MTLPixelFormatRG11B10Float },
    { MTLPixelFormatRG16Unorm, MTLPixelFormatRG16Unorm },
    { MTLPixelFormatRGBA16Uint, MTLPixelFormatRGBA16Uint },
    { MTLPixelFormatRG8Unorm, MTLPixelFormatRG8Unorm_sRGB },          // 25
    { MTLPixelFormatBGRA10_XR, MTLPixelFormatBGRA10_XR_sRGB },
    { MTLPixelFormatBGR10_XR, MTLPixelFormatBGR10_XR_sRGB },
};
}

MTLPixelFormat GetMetalTextureFormat(int textureFormat, bool sRGB, int* uploadFormat)
{
    // Out-of-range numbers use row 0, which gives an invalid format.
    const MetalTextureFormatRow row = textureFormat >= 0 && textureFormat < kMetalTextureFormatRows ? MetalTextureRow(textureFormat)
                                                                                           : MetalTextureRow(0);
    if (uploadFormat != nullptr)
        *uploadFormat = row.uploadFormat != 0 ? row.uploadFormat : textureFormat;
    return sRGB ? row.srgb : row.linear;
}

MTLPixelFormat GetMetalRenderTextureFormat(int renderTextureFormat, bool sRGB)
{
    // Bounds check against the 28 entries of the table.
    if (renderTextureFormat < 0 || renderTextureFormat >= 28)
        return MTLPixelFormatInvalid;
    const MetalFormatPair& pair = kMetalRenderTextureFormats[renderTextureFormat];
    return sRGB ? pair.srgb : pair.linear;
}

MTLPixelFormat GetMetalDepthFormat(int depthFormat)
{
    // Every nonzero depth format maps to one 32-bit float depth format; 0 means no depth.
    return depthFormat != 0 ? MTLPixelFormatDepth32Float : MTLPixelFormatInvalid;
}

// Returns 16 for 2-bit PVRTC, 8 for 4-bit PVRTC, 4 for the ETC2 and EAC formats and ASTC 4x4, the
// block edge for the other ASTC sizes, and 1 for any other format.
int GetMetalMinimumBlockSize(MTLPixelFormat format)
{
    switch (format)
    {
        case MTLPixelFormatPVRTC_RGB_2BPP: case MTLPixelFormatPVRTC_RGB_2BPP_sRGB:
        case MTLPixelFormatPVRTC_RGBA_2BPP: case MTLPixelFormatPVRTC_RGBA_2BPP_sRGB:
            return 16;
        case MTLPixelFormatPVRTC_RGB_4BPP: case MTLPixelFormatPVRTC_RGB_4BPP_sRGB:
        case MTLPixelFormatPVRTC_RGBA_4BPP: case MTLPixelFormatPVRTC_RGBA_4BPP_sRGB:
            return 8;
        case MTLPixelFormatEAC_R11Unorm: case MTLPixelFormatEAC_R11Snorm: case MTLPixelFormatEAC_RG11Unorm:
        case MTLPixelFormatEAC_RG11Snorm: case MTLPixelFormatEAC_RGBA8: case MTLPixelFormatEAC_RGBA8_sRGB:
        case MTLPixelFormatETC2_RGB8: case MTLPixelFormatETC2_RGB8_sRGB: case MTLPixelFormatETC2_RGB8A1:
        case MTLPixelFormatETC2_RGB8A1_sRGB:
        case MTLPixelFormatASTC_4x4_LDR: case MTLPixelFormatASTC_4x4_sRGB:
            return 4;
        case MTLPixelFormatASTC_5x5_LDR: case MTLPixelFormatASTC_5x5_sRGB: return 5;
        case MTLPixelFormatASTC_6x6_LDR: case MTLPixelFormatASTC_6x6_sRGB: return 6;
        case MTLPixelFormatASTC_8x8_LDR: case MTLPixelFormatASTC_8x8_sRGB: return 8;
        case MTLPixelFormatASTC_10x10_LDR: case MTLPixelFormatASTC_10x10_sRGB: return 10;
        case MTLPixelFormatASTC_12x12_LDR: case MTLPixelFormatASTC_12x12_sRGB: return 12;
        default: return 1;
    }
}

// True only for the formats listed; any other format, integer and depth formats included, is
// false.
bool IsMetalBlendable(MTLPixelFormat format)
{
    switch (format)
    {
        case MTLPixelFormatR8Unorm: case MTLPixelFormatR8Unorm_sRGB: case MTLPixelFormatR16Unorm: case MTLPixelFormatR16Float:
        case MTLPixelFormatRG8Unorm: case MTLPixelFormatRG8Unorm_sRGB: case MTLPixelFormatB5G6R5Unorm: case MTLPixelFormatA1BGR5Unorm:
        case MTLPixelFormatABGR4Unorm: case MTLPixelFormatR32Float: case MTLPixelFormatRG16Unorm: case MTLPixelFormatRG16Float:
        case MTLPixelFormatRGBA8Unorm: case MTLPixelFormatRGBA8Unorm_sRGB: case MTLPixelFormatBGRA8Unorm: case MTLPixelFormatBGRA8Unorm_sRGB:
        case MTLPixelFormatRGB10A2Unorm: case MTLPixelFormatRG11B10Float: case MTLPixelFormatRGB9E5Float: case MTLPixelFormatRG32Float:
        case MTLPixelFormatRGBA16Unorm: case MTLPixelFormatRGBA16Float: case MTLPixelFormatBGRA10_XR: case MTLPixelFormatBGR10_XR:
            return true;
        default:
            return false;
    }
}

// The 32-bit integer formats and RGBA32Float, plus every format IsMetalBlendable accepts.
bool IsMetalColorRenderable(MTLPixelFormat format)
{
    switch (format)
    {
        case MTLPixelFormatR32Uint: case MTLPixelFormatRG32Uint: case MTLPixelFormatRGBA32Uint: case MTLPixelFormatRGBA32Float:
            return true;
        default:
            return IsMetalBlendable(format);
    }
}

// Halves the largest dimension until it reaches 1, counting levels: 300 goes 150, 75, 37, 18, 9,
// 4, 2, 1, giving 9. A size of 1 or less gives 1.
int GetMetalMipMapCount(int width, int height, int depth)
{
    int largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    int count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}

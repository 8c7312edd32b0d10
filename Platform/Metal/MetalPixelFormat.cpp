/*
 * Describes how each supported platform pixel format is stored in GL, and repacks pixel data
 * between the two layouts. A lookup scans a fixed table first and, for numbers in the ASTC range,
 * a table built on first use from block sizes; a format found in neither gets null. Row sizes come
 * from block width and bytes per block, so compressed and uncompressed formats share one formula.
 * Conversions work pixel by pixel so they can run in place.
 */
#include "Platform/Metal/MetalPixelFormat.h"

#include <cstring>

namespace
{
// Shorthands for the flag sets that the table rows repeat.
const uint8_t R = kMetalPixelRenderable;
const uint8_t RB = kMetalPixelRenderable | kMetalPixelBlendable;
const uint8_t RBS = RB | kMetalPixelSRGB;

// GetMetalPixelFormatInfo scans this table linearly, so each format should appear once.
// Uncompressed rows give bytes per pixel with a 1x1 block; compressed rows give bytes per 4x4
// block and no client format or type. Rows without the renderable flag, such as the Snorm ones,
// are refused as colour attachments when a render pipeline is created, and rows without the
// blendable flag refuse blending.
const MetalPixelFormatInfo kFormats[] = {
    { MTLPixelFormatA8Unorm, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, 1, kMetalPixelAlphaOnly, kMetalConvertNone },
    { MTLPixelFormatR8Unorm, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatR8Unorm_sRGB, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, 1, 1, 1, kMetalPixelSRGB, kMetalConvertNone },
    { MTLPixelFormatR8Snorm, GL_R8_SNORM, GL_RED, GL_BYTE, 1, 1, 1, 0, kMetalConvertNone },
    { MTLPixelFormatR8Uint, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatR8Sint, GL_R8I, GL_RED_INTEGER, GL_BYTE, 1, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatR16Uint, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatR16Sint, GL_R16I, GL_RED_INTEGER, GL_SHORT, 2, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatR16Float, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRG8Unorm, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRG8Snorm, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, 1, 1, 0, kMetalConvertNone },
    { MTLPixelFormatRG8Uint, GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRG8Sint, GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2, 1, 1, R, kMetalConvertNone },
    // The platform names packed formats from the low bits up, GL from the high bits down.
    { MTLPixelFormatB5G6R5Unorm, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatA1BGR5Unorm, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatABGR4Unorm, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatBGR5A1Unorm, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 1, RB, kMetalConvertBGR5A1 },
    { MTLPixelFormatR32Uint, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatR32Sint, GL_R32I, GL_RED_INTEGER, GL_INT, 4, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatR32Float, GL_R32F, GL_RED, GL_FLOAT, 4, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRG16Uint, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 4, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRG16Sint, GL_RG16I, GL_RG_INTEGER, GL_SHORT, 4, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRG16Float, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRGBA8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRGBA8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, 1, RBS, kMetalConvertNone },
    { MTLPixelFormatRGBA8Snorm, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, 1, 1, 0, kMetalConvertNone },
    { MTLPixelFormatRGBA8Uint, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRGBA8Sint, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatBGRA8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, 1, RB, kMetalConvertSwapRB8 },
    { MTLPixelFormatBGRA8Unorm_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, 1, RBS, kMetalConvertSwapRB8 },
    { MTLPixelFormatRGB10A2Unorm, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRGB10A2Uint, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatBGR10A2Unorm, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 1, RB, kMetalConvertBGR10A2 },
    { MTLPixelFormatRG11B10Float, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRGB9E5Float, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 4, 1, 1, 0, kMetalConvertNone },
    { MTLPixelFormatRG32Uint, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 8, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRG32Sint, GL_RG32I, GL_RG_INTEGER, GL_INT, 8, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRG32Float, GL_RG32F, GL_RG, GL_FLOAT, 8, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRGBA16Uint, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 8, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRGBA16Sint, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 8, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRGBA16Float, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 1, 1, RB, kMetalConvertNone },
    { MTLPixelFormatRGBA32Uint, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRGBA32Sint, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatRGBA32Float, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 1, 1, R, kMetalConvertNone },
    { MTLPixelFormatEAC_R11Unorm, GL_COMPRESSED_R11_EAC, 0, 0, 8, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatEAC_R11Snorm, GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, 8, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatEAC_RG11Unorm, GL_COMPRESSED_RG11_EAC, 0, 0, 16, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatEAC_RG11Snorm, GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, 16, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatEAC_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, 16, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatEAC_RGBA8_sRGB, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, 16, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatETC2_RGB8, GL_COMPRESSED_RGB8_ETC2, 0, 0, 8, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatETC2_RGB8_sRGB, GL_COMPRESSED_SRGB8_ETC2, 0, 0, 8, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatETC2_RGB8A1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, 8, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatETC2_RGB8A1_sRGB, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, 8, 4, 4, kMetalPixelCompressed, kMetalConvertNone },
    { MTLPixelFormatDepth16Unorm, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 1, 1, kMetalPixelDepth | R, kMetalConvertNone },
    // Depth32Float is stored packed with a stencil plane: a paired Stencil8
    // texture lives there during passes (separate planes are incomplete here).
    { MTLPixelFormatDepth32Float, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 4, 1, 1, kMetalPixelDepth | R, kMetalConvertNone },
    { MTLPixelFormatStencil8, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 1, 1, kMetalPixelStencil | R, kMetalConvertNone },
    { MTLPixelFormatDepth24Unorm_Stencil8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 1, 1, kMetalPixelDepth | kMetalPixelStencil | R, kMetalConvertNone },
    { MTLPixelFormatDepth32Float_Stencil8, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8, 1, 1, kMetalPixelDepth | kMetalPixelStencil | R, kMetalConvertNone },
};

// A single template row (16 bytes per block, no flags, no conversion); MakeASTCTable copies it and
// then sets the format, GL format, block size and flags.
const MetalPixelFormatInfo kASTC[] = {
    // Block sizes of the fourteen ASTC formats in the platform's order.
    { MTLPixelFormatInvalid, 0, 0, 0, 16, 4, 4, 0, kMetalConvertNone },
};
const uint8_t kASTCBlocks[14][2] = { {4,4},{5,4},{5,5},{6,5},{6,6},{8,5},{8,6},{8,8},{10,5},{10,6},{10,8},{10,10},{12,10},{12,12} };
// Each entry is added to the platform format number of size i and of its sRGB twin.
const uint8_t kASTCSkip[14] = { 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1 };   // one unused number after 6x6

// Two entries per block size: index 2i holds the LDR format and 2i + 1 the sRGB one.
MetalPixelFormatInfo g_ASTCInfo[28];
// Fills g_ASTCInfo and returns true, so it can initialise a function-local static and run only
// once.
bool MakeASTCTable()
{
    for (int i = 0; i < 14; ++i)
    {
        // For i = 5 (8x5) the skip is 1, so the platform number is its 4x4 base plus 6, while the
        // GL number below is its 4x4 base plus 5, because GL sizes are numbered here without a
        // gap.
        const uint32_t offset = i + kASTCSkip[i];
        for (int srgb = 0; srgb < 2; ++srgb)
        {
            MetalPixelFormatInfo& info = g_ASTCInfo[i * 2 + srgb];
            info = kASTC[0];
            info.format = static_cast<MTLPixelFormat>((srgb ? MTLPixelFormatASTC_4x4_sRGB : MTLPixelFormatASTC_4x4_LDR) + offset);
            info.internalFormat = (srgb ? GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4 : GL_COMPRESSED_RGBA_ASTC_4x4) + i;
            info.blockWidth = kASTCBlocks[i][0];
            info.blockHeight = kASTCBlocks[i][1];
            info.flags = kMetalPixelCompressed | (srgb ? kMetalPixelSRGB : 0);
        }
    }
    return true;
}
}

// Scans the fixed table, then scans the ASTC table only for numbers in the ASTC range, and returns
// null when neither holds the format, as for the skipped ASTC number.
const MetalPixelFormatInfo* GetMetalPixelFormatInfo(MTLPixelFormat format)
{
    for (const MetalPixelFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    if (format >= MTLPixelFormatASTC_4x4_sRGB && format <= MTLPixelFormatASTC_12x12_LDR)
    {
        // The table is a function-local static, so it is built exactly once, even when first calls
        // happen concurrently.
        static const bool made = MakeASTCTable();
        (void)made;
        for (const MetalPixelFormatInfo& info : g_ASTCInfo)
            if (info.format == format)
                return &info;
    }
    return nullptr;
}

// Rounds the width up to whole blocks: RGBA8 at width 10 gives 10 x 4 = 40 bytes, and a 5x4 ASTC
// format at width 12 gives 3 blocks of 16 = 48 bytes.
size_t MetalRowBytes(const MetalPixelFormatInfo& info, size_t width)
{
    return (width + info.blockWidth - 1) / info.blockWidth * info.bytesPerBlock;
}

// Each case reads a whole pixel before writing it, which keeps in-place conversion correct. With
// kMetalConvertNone nothing is written to the destination.
void MetalConvertPixels(MetalPixelConversion conversion, bool toGL, const void* source, void* destination, size_t count)
{
    switch (conversion)
    {
        case kMetalConvertNone:
            break;
        case kMetalConvertSwapRB8:
        {
            const uint8_t* in = static_cast<const uint8_t*>(source);
            uint8_t* out = static_cast<uint8_t*>(destination);
            for (size_t i = 0; i < count; ++i, in += 4, out += 4)
            {
                // All four bytes are read before any is written, so source and destination may
                // alias. Only bytes 0 and 2 trade places, and that swap is its own inverse, so
                // toGL is not consulted.
                const uint8_t a = in[0], b = in[1], c = in[2], d = in[3];
                out[0] = c; out[1] = b; out[2] = a; out[3] = d;
            }
            break;
        }
        case kMetalConvertBGR5A1:
        {
            const uint16_t* in = static_cast<const uint16_t*>(source);
            uint16_t* out = static_cast<uint16_t*>(destination);
            // Platform: B 0-4, G 5-9, R 10-14, A 15. GL: A 0, B 1-5, G 6-10, R 11-15.
            for (size_t i = 0; i < count; ++i)
            {
                uint16_t v;
                // memcpy reads and writes the 16-bit value without relying on the buffer's
                // alignment.
                std::memcpy(&v, in + i, 2);
                // Toward GL the 15 colour bits move up one place and A drops to bit 0; on the way
                // back they move down and bit 0 returns to bit 15. For v = 0x801F (A set, B all
                // ones), toGL gives 0x003F, and converting back gives 0x801F again.
                const uint16_t converted = toGL ? static_cast<uint16_t>(((v & 0x7FFF) << 1) | (v >> 15)) : static_cast<uint16_t>((v >> 1) | ((v & 1) << 15));
                std::memcpy(out + i, &converted, 2);
            }
            break;
        }
        case kMetalConvertBGR10A2:
        {
            const uint32_t* in = static_cast<const uint32_t*>(source);
            uint32_t* out = static_cast<uint32_t*>(destination);
            for (size_t i = 0; i < count; ++i)
            {
                uint32_t v;
                std::memcpy(&v, in + i, 4);
                // Bits 10-19 and 30-31 stay put while bits 0-9 and 20-29 trade places, which is
                // its own inverse, so toGL is not consulted. For v = 0x000003FF (low field all
                // ones) the result is 0x3FF00000.
                const uint32_t converted = (v & 0xC00FFC00u) | ((v & 0x3FFu) << 20) | ((v >> 20) & 0x3FFu);
                std::memcpy(out + i, &converted, 4);
            }
            break;
        }
    }
}

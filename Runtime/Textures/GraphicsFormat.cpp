/*
 * Holds the descriptor table of graphics formats and a small table from texture formats to bytes
 * per pixel and to linear and sRGB graphics formats, and answers queries from both. BuildFormats
 * fills s_Formats on first use under std::call_once inside Desc, so every descriptor query goes
 * through Desc and sees the finished table. Values outside 0..kGraphicsFormatLast read row 0.
 * Texture-format queries use the constant table and fixed value ranges instead of the descriptors.
 * Sizes, names and the fallback warning are all derived from a descriptor's block size, component
 * counts and flags.
 */
#include "Runtime/Textures/GraphicsFormat.h"

#include <mutex>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
enum
{
    // Covers rows 0-145; SetRow writes by value, so every value used below must stay under 146.
    kGraphicsFormatCountTotal = 146,
    kTextureFormatTableSize = 64,
};

// Texture formats: bytes per pixel, linear and sRGB graphics formats.
struct TextureFormatRow
{
    int bytes;
    int linear;
    int srgb;
};

// Indexed by texture format 0-63. A bytes entry of 0 marks formats without a fixed per-pixel size,
// including the compressed ones. An sRGB entry of 0 means there is none, and GetGraphicsFormat
// then returns the linear format.
const TextureFormatRow kTextureFormats[kTextureFormatTableSize] = {
    { 0, 0, 0 }, { 1, 61, 0 }, { 2, 75, 0 }, { 3, 7, 3 }, { 4, 8, 4 }, { 4, 85, 84 }, { 16, 86, 0 }, { 2, 53, 0 },
    { 3, 65, 63 }, { 2, 62, 0 }, { 0, 94, 93 }, { 0, 96, 95 }, { 0, 98, 97 }, { 2, 55, 0 }, { 4, 66, 64 }, { 2, 45, 0 },
    { 4, 46, 0 }, { 8, 48, 0 }, { 4, 49, 0 }, { 8, 50, 0 }, { 16, 52, 0 }, { 2, 140, 0 }, { 4, 59, 0 }, { 12, 51, 0 },
    { 0, 103, 0 }, { 0, 106, 105 }, { 0, 99, 0 }, { 0, 101, 0 }, { 0, 94, 93 }, { 0, 98, 97 }, { 0, 108, 107 }, { 0, 112, 111 },
    { 0, 110, 109 }, { 0, 114, 113 }, { 0, 117, 118 }, { 0, 115, 0 }, { 0, 116, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 },
    { 0, 0, 0 }, { 0, 124, 0 }, { 0, 125, 0 }, { 0, 126, 0 }, { 0, 127, 0 }, { 0, 119, 118 }, { 0, 121, 120 }, { 0, 123, 122 },
    { 0, 129, 128 }, { 0, 131, 130 }, { 0, 133, 132 }, { 0, 135, 134 }, { 0, 137, 136 }, { 0, 139, 138 },
    { 0, 129, 128 }, { 0, 131, 130 }, { 0, 133, 132 }, { 0, 135, 134 }, { 0, 137, 136 }, { 0, 139, 138 },
    { 0, 117, 0 }, { 0, 123, 0 }, { 2, 6, 2 }, { 1, 5, 1 },
};

// Both bounds are inclusive.
bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

GraphicsFormatDesc s_Formats[kGraphicsFormatCountTotal];
std::once_flag s_FormatsBuilt;

// SetRow resets blockDepth to 1, so rows with depth 2 set it after calling SetRow.
void SetRow(int value, uint8_t bytes, uint8_t bw, uint8_t bh, int s0, int s1, int s2, int s3, uint8_t colors, uint8_t alphas,
    int fallback, int alpha, int texture, int renderTexture, uint32_t flags, const char* name)
{
    GraphicsFormatDesc& d = s_Formats[value];
    d.blockBytes = bytes;
    d.blockWidth = bw;
    d.blockHeight = bh;
    d.blockDepth = 1;
    d.swizzle[0] = s0;
    d.swizzle[1] = s1;
    d.swizzle[2] = s2;
    d.swizzle[3] = s3;
    d.colorComponents = colors;
    d.alphaComponents = alphas;
    d.fallbackFormat = fallback;
    d.alphaFormat = alpha;
    d.textureFormat = texture;
    d.renderTextureFormat = renderTexture;
    d.flags = flags;
    d.name = name;
}

void BuildFormats()
{
    // Every row starts as a blank 1x1x1 entry with identity swizzle and no render-texture format,
    // so values never set keep these defaults.
    const int none = kRenderTextureFormatNone;
    for (GraphicsFormatDesc& d : s_Formats)
        d = GraphicsFormatDesc{ 0, 1, 1, 1, { 0, 1, 2, 3 }, 0, 0, 0, none, 0, 0, "", 0 };
    s_Formats[0].name = "None";

    // 1-52: thirteen families of four members with 1 to 4 channels.
    struct Family
    {
        uint8_t componentBytes;
        uint32_t flags;
        int textureFormats[4];
        int renderTextureFormats[4];
        bool noFallback;
    };
    // Members 1 to 4 of family f are values 4f + 1 to 4f + 4, with 1 to 4 channels; the texture
    // and render-texture columns are given per member.
    const Family families[13] = {
        { 1, 0x1c, { 0, 0, 3, 4 }, { none, none, none, 0 }, false },
        { 1, 0x18, { 63, 62, 3, 4 }, { 16, 25, none, 0 }, false },
        { 1, 0x28, { 0, 0, 0, 0 }, { none, none, none, none }, false },
        { 1, 0x50, { 0, 0, 0, 0 }, { none, none, none, none }, false },
        { 1, 0x60, { 0, 0, 0, 0 }, { none, none, none, none }, false },
        { 2, 0x18, { 0, 0, 0, 0 }, { none, 23, none, 10 }, false },
        { 2, 0x28, { 0, 0, 0, 0 }, { none, none, none, none }, false },
        { 2, 0x50, { 0, 0, 0, 0 }, { none, none, none, 24 }, false },
        { 2, 0x60, { 0, 0, 0, 0 }, { none, none, none, none }, false },
        { 4, 0x50, { 0, 0, 0, 0 }, { none, none, none, none }, true },
        { 4, 0x60, { 0, 0, 0, 0 }, { 19, 18, none, 17 }, true },
        { 2, 0xa0, { 15, 16, 0, 17 }, { 15, 13, none, 2 }, false },
        { 4, 0xa0, { 18, 19, 23, 20 }, { 14, 12, none, 11 }, false },
    };
    // Swizzle for each channel count; entries above 3 produce no letter in GetGraphicsFormatName.
    const int swizzles[4][4] = { { 0, 4, 4, 5 }, { 0, 1, 4, 5 }, { 0, 1, 2, 5 }, { 0, 1, 2, 3 } };
    for (int v = 1; v <= 52; ++v)
    {
        // Value 7 gives f = 1 and k = 2: three 1-byte channels, 3 bytes in all, and fallback and
        // alpha format 8, the family's four-channel member.
        const int f = (v - 1) / 4, k = (v - 1) % 4;
        const Family& family = families[f];
        const int fourChannel = 4 * f + 4;
        // Four-channel members and noFallback families fall back to 0, which ends a chain; value
        // 48 alone falls back to 52.
        int fallback = family.noFallback || k == 3 ? 0 : fourChannel;
        if (v == 48)
            fallback = 52;
        // Colour components stop at 3, and the fourth channel counts as alpha.
        SetRow(v, uint8_t((k + 1) * family.componentBytes), 1, 1, swizzles[k][0], swizzles[k][1], swizzles[k][2], swizzles[k][3],
            uint8_t(k + 1 < 3 ? k + 1 : 3), uint8_t(k == 3 ? 1 : 0), fallback, fourChannel, family.textureFormats[k],
            family.renderTextureFormats[k], family.flags, "");
    }

    // 53-92, 140-145: one row each.
    SetRow(53, 2, 1, 1, 0, 1, 2, 5, 3, 0, 8, 55, 7, 4, 0x1a, "R5G6B5");
    SetRow(54, 2, 1, 1, 0, 1, 2, 3, 3, 1, 8, 55, 0, 6, 0x1a, "RGB5A1");
    SetRow(55, 2, 1, 1, 0, 1, 2, 3, 3, 1, 8, 55, 13, 5, 0x1a, "RGBA4");
    SetRow(56, 4, 1, 1, 0, 1, 2, 3, 3, 1, 0, 56, 0, 8, 0x1a, "RGB10A2");
    SetRow(57, 4, 1, 1, 0, 1, 2, 3, 3, 1, 0, 57, 0, none, 0x52, "RGB10A2");
    SetRow(58, 4, 1, 1, 0, 1, 2, 3, 3, 1, 0, 58, 0, none, 0x62, "RGB10A2");
    SetRow(59, 4, 1, 1, 0, 1, 2, 5, 3, 0, 47, 48, 22, none, 0x92, "RGB9E5");
    SetRow(60, 4, 1, 1, 0, 1, 2, 5, 3, 0, 47, 48, 0, 22, 0x92, "RG11B10");
    SetRow(61, 1, 1, 1, 4, 4, 4, 0, 0, 1, 8, 61, 1, none, 0x18, "");
    SetRow(62, 2, 1, 1, 4, 4, 4, 0, 0, 1, 61, 62, 9, none, 0x18, "");
    SetRow(63, 3, 1, 1, 2, 1, 0, 5, 3, 0, 3, 64, 8, none, 0x1c, "");
    SetRow(64, 4, 1, 1, 2, 1, 0, 3, 3, 1, 4, 64, 14, 20, 0x1c, "");
    SetRow(65, 3, 1, 1, 2, 1, 0, 5, 3, 0, 7, 66, 8, none, 0x18, "");
    SetRow(66, 4, 1, 1, 2, 1, 0, 3, 3, 1, 8, 66, 14, 20, 0x18, "");
    SetRow(67, 3, 1, 1, 2, 1, 0, 5, 3, 0, 11, 68, 0, none, 0x28, "");
    SetRow(68, 4, 1, 1, 2, 1, 0, 3, 3, 1, 12, 68, 0, none, 0x28, "");
    SetRow(69, 3, 1, 1, 2, 1, 0, 5, 3, 0, 15, 70, 0, none, 0x50, "");
    SetRow(70, 4, 1, 1, 2, 1, 0, 3, 3, 1, 16, 70, 0, none, 0x50, "");
    SetRow(71, 3, 1, 1, 2, 1, 0, 5, 3, 0, 19, 72, 0, none, 0x60, "");
    SetRow(72, 4, 1, 1, 2, 1, 0, 3, 3, 1, 20, 72, 0, none, 0x60, "");
    SetRow(73, 2, 1, 1, 2, 1, 0, 5, 3, 0, 53, 75, 0, none, 0x1a, "B5G6B5");
    SetRow(74, 2, 1, 1, 2, 1, 0, 3, 3, 1, 54, 75, 0, none, 0x1a, "BGR5A1");
    SetRow(75, 2, 1, 1, 2, 1, 0, 3, 3, 1, 55, 75, 2, none, 0x1a, "BGRA4");
    SetRow(76, 4, 1, 1, 2, 1, 0, 3, 3, 1, 56, 76, 0, none, 0x1a, "BGR10A2");
    SetRow(77, 4, 1, 1, 2, 1, 0, 3, 3, 1, 57, 77, 0, none, 0x52, "BGR10A2");
    SetRow(78, 4, 1, 1, 2, 1, 0, 3, 3, 1, 0, 78, 0, none, 0x1e, "BGR10A2XR");
    SetRow(79, 4, 1, 1, 2, 1, 0, 3, 3, 1, 0, 79, 0, none, 0x1a, "BGR10A2XR");
    SetRow(80, 4, 1, 1, 2, 1, 0, 5, 3, 0, 0, 82, 0, none, 0x1e, "BGR10XR");
    SetRow(81, 4, 1, 1, 2, 1, 0, 5, 3, 0, 0, 83, 0, 27, 0x1a, "BGR10XR");
    SetRow(82, 8, 1, 1, 2, 1, 0, 3, 3, 1, 0, 82, 0, none, 0x1e, "BGRA10XR");
    SetRow(83, 8, 1, 1, 2, 1, 0, 3, 3, 1, 0, 83, 0, 26, 0x1a, "BGRA10XR");
    SetRow(84, 4, 1, 1, 3, 0, 1, 2, 3, 1, 4, 84, 5, none, 0x1c, "");
    SetRow(85, 4, 1, 1, 3, 0, 1, 2, 3, 1, 8, 85, 5, none, 0x18, "");
    SetRow(86, 16, 1, 1, 3, 0, 1, 2, 3, 1, 52, 86, 6, none, 0xa0, "");
    SetRow(87, 2, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, none, 0x142, "D16 UInt");
    SetRow(88, 3, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, none, 0x142, "D24 UInt");
    SetRow(89, 4, 1, 1, 0, 1, 2, 3, 2, 0, 0, 0, 0, none, 0x342, "D24 UInt S8 UInt");
    SetRow(90, 4, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, none, 0x182, "D32 SFloat");
    SetRow(91, 8, 1, 1, 0, 1, 2, 3, 2, 0, 0, 0, 0, none, 0x382, "D32 SFloat S8 UInt");
    SetRow(92, 1, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, none, 0x242, "S8 UInt");
    SetRow(140, 2, 2, 2, 4, 4, 4, 5, 3, 0, 0, 0, 21, none, 0, "");
    s_Formats[140].blockDepth = 2;
    // 141-144 stand for the default, default HDR, depth and shadow-map render-texture formats.
    SetRow(141, 2, 1, 1, 0, 1, 2, 3, 3, 1, 55, 141, 13, 7, 0x1a, "RGBA4");
    SetRow(142, 2, 1, 1, 0, 1, 2, 3, 3, 1, 55, 142, 13, 9, 0x1a, "RGBA4");
    SetRow(143, 2, 1, 1, 0, 1, 2, 3, 3, 1, 55, 0, 13, 1, 0x11a, "RGBA4");
    SetRow(144, 2, 1, 1, 0, 1, 2, 3, 3, 1, 55, 0, 13, 3, 0x11a, "RGBA4");
    SetRow(145, 2, 2, 2, 4, 4, 4, 5, 3, 0, 0, 0, 0, 21, 0, "Video");
    s_Formats[145].blockDepth = 2;

    // 93-139: block-compressed. Channels: 0 RGB, 1 RGBA, 2 R, 3 RG.
    auto compressed = [](int value, bool srgb, int channels, uint8_t bytes, uint8_t bw, uint8_t bh, int alpha, int texture, const char* name,
                          int fallback, uint32_t flags) {
        // Swizzle and colour count for each channel kind; only RGBA gets an alpha component.
        static const int kSwizzles[4][4] = { { 0, 1, 2, 5 }, { 0, 1, 2, 3 }, { 0, 4, 4, 5 }, { 0, 1, 4, 5 } };
        static const uint8_t kColors[4] = { 3, 3, 1, 2 };
        const int* s = kSwizzles[channels];
        // A negative fallback becomes 4 for sRGB rows and 8 for linear rows, and flags of 0 become
        // a default set.
        if (fallback < 0)
            fallback = srgb ? 4 : 8;
        if (flags == 0)
            flags = srgb ? 0x1du : 0x19u;
        // kFormatBlockPadded is read by GetGraphicsFormatMinimumSize and
        // ComputeGraphicsFormatMipSize.
        if ((value >= 107 && value <= 114) || (value >= 117 && value <= 127))
            flags |= kFormatBlockPadded;
        SetRow(value, bytes, bw, bh, s[0], s[1], s[2], s[3], kColors[channels], uint8_t(channels == 1 ? 1 : 0), fallback, alpha, texture,
            kRenderTextureFormatNone, flags, name);
    };
    // (sRGB, linear) pairs.
    auto pair = [&](int first, int channels, uint8_t bytes, uint8_t bw, uint8_t bh, int alphaFirst, int texture, const char* name) {
        // alphaFirst 0 makes each member its own alpha format. Otherwise the sRGB member points at
        // alphaFirst and the linear member at alphaFirst + 1, so pair(93, ...) gives 93 with alpha
        // 97 and 94 with alpha 98.
        const bool self = alphaFirst == 0;
        compressed(first, true, channels, bytes, bw, bh, self ? first : alphaFirst, texture, name, -1, 0);
        compressed(first + 1, false, channels, bytes, bw, bh, self ? first + 1 : alphaFirst + 1, texture, name, -1, 0);
    };
    pair(93, 0, 8, 4, 4, 97, 10, "DXT1");
    pair(95, 1, 16, 4, 4, 0, 11, "DXT3");
    pair(97, 1, 16, 4, 4, 0, 12, "DXT5");
    compressed(99, false, 2, 8, 4, 4, 0, 26, "BC4", 5, 0);
    compressed(100, false, 2, 8, 4, 4, 0, 0, "BC4", 10, 0x29);
    compressed(101, false, 3, 16, 4, 4, 0, 27, "BC5", 6, 0);
    compressed(102, false, 3, 16, 4, 4, 0, 0, "BC5", 10, 0x29);
    compressed(103, false, 0, 16, 4, 4, 0, 24, "BC6H", 48, 0x91);
    compressed(104, false, 0, 16, 4, 4, 0, 0, "BC6H", 48, 0xa1);
    pair(105, 1, 16, 4, 4, 0, 25, "BC7");
    pair(107, 0, 32, 16, 8, 111, 30, "PVRTC 2BPP");
    pair(109, 0, 32, 8, 8, 113, 32, "PVRTC 4BPP");
    pair(111, 1, 32, 16, 8, 0, 31, "PVRTC 2BPP");
    pair(113, 1, 32, 8, 8, 0, 33, "PVRTC 4BPP");
    compressed(115, false, 0, 8, 4, 4, 116, 35, "ATC", -1, 0);
    compressed(116, false, 1, 16, 4, 4, 116, 36, "ATC", -1, 0);
    compressed(117, false, 0, 8, 4, 4, 123, 34, "ETC", -1, 0);
    pair(118, 0, 8, 4, 4, 122, 45, "ETC2");
    pair(120, 1, 8, 4, 4, 122, 46, "ETC2 punchthrough");
    pair(122, 1, 16, 4, 4, 0, 47, "ETC2");
    compressed(124, false, 2, 8, 4, 4, 0, 41, "EAC", 5, 0);
    compressed(125, false, 2, 8, 4, 4, 0, 42, "EAC", 10, 0x29);
    compressed(126, false, 3, 16, 4, 4, 0, 43, "EAC", 6, 0);
    compressed(127, false, 3, 16, 4, 4, 0, 44, "EAC", 10, 0x29);
    static const char* const kASTCNames[6] = { "ASTC4X4", "ASTC5X5", "ASTC6X6", "ASTC8X8", "ASTC10X10", "ASTC12X12" };
    static const uint8_t kASTCBlocks[6] = { 4, 5, 6, 8, 10, 12 };
    // Builds the ASTC pairs at 128-139 with texture formats 48-53.
    for (int i = 0; i < 6; ++i)
        pair(128 + 2 * i, 1, 16, kASTCBlocks[i], kASTCBlocks[i], 0, 48 + i, kASTCNames[i]);
}

const GraphicsFormatDesc& Desc(int graphicsFormat)
{
    // std::call_once runs BuildFormats once, and callers that race on first use wait for it to
    // finish.
    std::call_once(s_FormatsBuilt, BuildFormats);
    if (graphicsFormat < 0 || graphicsFormat > kGraphicsFormatLast)
        return s_Formats[0];
    return s_Formats[graphicsFormat];
}

bool HasFlag(int graphicsFormat, uint32_t flag)
{
    return (Desc(graphicsFormat).flags & flag) != 0;
}
}

int GetBytesFromTextureFormat(int textureFormat)
{
    // Three formats are answered before the table is consulted; other values outside 0-63 give 0.
    switch (textureFormat)
    {
        case kTextureFormatABGR32: return 4;
        case kTextureFormatLuminance8: return 1;
        case kTextureFormatARGB1555: return 2;
        default: break;
    }
    if (textureFormat < 0 || textureFormat >= kTextureFormatTableSize)
        return 0;
    return kTextureFormats[textureFormat].bytes;
}

int GetRowBytesFromWidthAndFormat(int width, int textureFormat)
{
    // Formats whose table entry is 0 bytes give 0 row bytes.
    return width * GetBytesFromTextureFormat(textureFormat);
}

// Uses fixed texture-format ranges, not the descriptor flags.
bool IsCompressedTextureFormat(int f)
{
    return InRange(f, 10, 12) || InRange(f, 24, 29) || InRange(f, 30, 36) || InRange(f, 41, 47) || InRange(f, 48, 59);
}

bool IsValidTextureFormat(int f)
{
    // The valid ranges leave out 0, 28, 29, 37-40 and everything above 63.
    return InRange(f, 1, 27) || InRange(f, 30, 36) || InRange(f, 41, 47) || InRange(f, 48, 59) || InRange(f, 60, 63);
}

bool HasAlphaTextureFormat(int f)
{
    switch (f)
    {
        case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17: case 20: case 25: case 31:
        case 33: case 36: case 46: case 47: case 61:
            return true;
        default:
            return InRange(f, 54, 59);
    }
}

bool IsHalfTextureFormat(int f)
{
    return InRange(f, 15, 17);
}

bool IsFloatTextureFormat(int f)
{
    return InRange(f, 18, 20) || f == 6 || f == 23;
}

int GetGraphicsFormat(int textureFormat, bool sRGB)
{
    if (textureFormat < 0 || textureFormat >= kTextureFormatTableSize)
        return kGraphicsFormatNone;
    const TextureFormatRow& row = kTextureFormats[textureFormat];
    // Texture format 4 gives 4 with sRGB and 8 without; format 1 has no sRGB entry, so it gives 61
    // either way.
    return sRGB && row.srgb != 0 ? row.srgb : row.linear;
}

const GraphicsFormatDesc& GetGraphicsFormatDesc(int graphicsFormat)
{
    return Desc(graphicsFormat);
}

int GetGraphicsFormatColorComponentCount(int f) { return Desc(f).colorComponents; }
int GetGraphicsFormatAlphaComponentCount(int f) { return Desc(f).alphaComponents; }
bool GetGraphicsFormatIsCompressed(int f) { return HasFlag(f, kFormatCompressed); }
bool IsGraphicsFormatSRGB(int f) { return HasFlag(f, kFormatSRGB); }
bool IsGraphicsFormatFloat(int f) { return HasFlag(f, kFormatFloat); }
bool IsGraphicsFormatDepth(int f) { return HasFlag(f, kFormatDepth); }
bool IsGraphicsFormatStencil(int f) { return HasFlag(f, kFormatStencil); }
// One alpha component and no colour, as in the row built for value 61.
bool IsGraphicsFormatAlphaOnly(int f) { return Desc(f).alphaComponents == 1 && Desc(f).colorComponents == 0; }

bool IsGraphicsFormatFloat32(int f)
{
    const GraphicsFormatDesc& d = Desc(f);
    const int components = d.colorComponents + d.alphaComponents;
    // 16 bytes over 4 components is 4 per component. The remainder test stops truncated division
    // from matching, e.g. 9 bytes over 2 components divides to 4 but leaves 1.
    return (d.flags & kFormatFloat) != 0 && components != 0 && d.blockBytes / components == 4 && d.blockBytes % components == 0;
}

bool IsGraphicsFormatHalf(int f)
{
    const GraphicsFormatDesc& d = Desc(f);
    const int components = d.colorComponents + d.alphaComponents;
    // Requires 2 bytes per component, e.g. 8 bytes over 4 components.
    return (d.flags & kFormatFloat) != 0 && components != 0 && d.blockBytes % components == 0 && d.blockBytes / components == 2;
}

bool IsGraphicsFormatUnnormalized(int f)
{
    // A normalized format with the integer flag also counts as unnormalized.
    return !HasFlag(f, kFormatNormalized) || HasFlag(f, kFormatInteger);
}

int GetGraphicsFormatBlockBytes(int f) { return Desc(f).blockBytes; }
int GetGraphicsFormatTextureFormat(int f) { return Desc(f).textureFormat; }

int GetGraphicsFormatMinimumSize(int f)
{
    const GraphicsFormatDesc& d = Desc(f);
    // Formats without padding can shrink to 1 pixel; padded ones need their largest block
    // dimension, e.g. 16 for the 16x8 PVRTC rows.
    if ((d.flags & kFormatBlockPadded) == 0)
        return 1;
    int size = d.blockWidth;
    if (d.blockHeight > size)
        size = d.blockHeight;
    if (d.blockDepth > size)
        size = d.blockDepth;
    return size;
}

size_t ComputeGraphicsFormatMipSize(int width, int height, int f)
{
    // Non-positive sizes give 0.
    if (width <= 0 || height <= 0)
        return 0;
    const GraphicsFormatDesc& d = Desc(f);
    const int minimum = GetGraphicsFormatMinimumSize(f);
    width = width > minimum ? width : minimum;
    height = height > minimum ? height : minimum;
    // Padded formats are charged bits per pixel over at least one whole block. Value 107 has 32
    // bytes per 16x8 block, so 2 bits per pixel; a 4x4 request grows to 16x16 and costs (2 * 256 +
    // 7) / 8 = 64 bytes.
    if (InRange(f, 107, 114) || InRange(f, 117, 127))
    {
        const size_t bits = (size_t(d.blockBytes) * 8 / d.blockWidth) / d.blockHeight;
        const size_t w = size_t(width > d.blockWidth ? width : d.blockWidth);
        const size_t h = size_t(height > d.blockHeight ? height : d.blockHeight);
        return (bits * w * h + 7) / 8;
    }
    if ((d.flags & kFormatCompressed) != 0)
    {
        // Other compressed formats round up to whole blocks: 10x10 in 8-byte 4x4 blocks costs 3 *
        // 3 * 8 = 72 bytes.
        const size_t blocksWide = (size_t(width) + d.blockWidth - 1) / d.blockWidth;
        const size_t blocksHigh = (size_t(height) + d.blockHeight - 1) / d.blockHeight;
        return blocksHigh * blocksWide * d.blockBytes;
    }
    return size_t(width) * size_t(height) * d.blockBytes;
}

size_t ComputeGraphicsFormatImageSize(int width, int height, int depth, int f)
{
    // A depth of 0 or less gives 0.
    return ComputeGraphicsFormatMipSize(width, height, f) * size_t(depth > 0 ? depth : 0);
}

core::string GetGraphicsFormatName(int f)
{
    if (f == 0)
        return "None";
    if (f == 140 || f == 145)
        return "YUV";
    // Builds the name in three parts: channel letters (or the stored name for packed formats, or
    // "Alpha"), then the bits per component or the compressed name, then a kind suffix from the
    // flags, left off for depth and stencil formats.
    const GraphicsFormatDesc& d = Desc(f);
    core::string name;
    if ((d.flags & kFormatPacked) != 0)
        name = d.name;
    else if (d.colorComponents == 0 && d.alphaComponents == 1)
        name = "Alpha";
    else
    {
        static const char kLetters[4] = { 'R', 'G', 'B', 'A' };
        // Swizzle entries 0-3 spell R, G, B, A in stored order, so value 63's swizzle 2, 1, 0
        // reads "BGR".
        for (int s : d.swizzle)
            if (s >= 0 && s <= 3)
                name += kLetters[s];
    }
    const int components = d.colorComponents + d.alphaComponents;
    if ((d.flags & kFormatCompressed) != 0)
    {
        name += " Compressed ";
        name += d.name;
    }
    else if ((d.flags & kFormatPacked) == 0 && components != 0)
        name += FormatString("%d", d.blockBytes * 8 / components);
    if ((d.flags & (kFormatDepth | kFormatStencil)) == 0)
    {
        const bool isUnsigned = (d.flags & kFormatUnsigned) != 0;
        const bool isSigned = (d.flags & kFormatSigned) != 0;
        const bool isFloat = (d.flags & kFormatFloat) != 0;
        const bool normalized = (d.flags & kFormatNormalized) != 0 && (d.flags & kFormatInteger) == 0;
        // The first matching kind wins, and sRGB is checked before the float and normalized kinds.
        if ((d.flags & kFormatSRGB) != 0)
            name += " sRGB";
        else if (isFloat && isUnsigned)
            name += " UFloat";
        else if (isFloat && isSigned)
            name += " SFloat";
        else if (normalized && isUnsigned)
            name += " UNorm";
        else if (normalized && isSigned)
            name += " SNorm";
        else if (isUnsigned)
            name += " UInt";
        else if (isSigned)
            name += " SInt";
    }
    return name;
}

void DecompressTextureFallbackWarning(int graphicsFormat)
{
    ConsolePrint("%s format is not supported, decompressing texture\n", GetGraphicsFormatName(graphicsFormat).c_str());
}

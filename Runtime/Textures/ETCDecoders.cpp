/*
 * Decodes ETC1, ETC2 RGB, ETC2 punch-through and ETC2 RGBA blocks into 8-bit RGBA rows, and
 * rebuilds normal maps stored in green and alpha. DecodeBlocks walks the blocks row by row,
 * decodes each into a 4x4 DecodedBlock and copies the part that falls inside the destination.
 * DecodeColorBlock chooses individual, differential, T, H or planar mode from the colour word, and
 * for RGBA DecodeEacAlpha then overwrites the alpha channel. Pixel indices in both word types run
 * column by column, at bit 4 * x + y.
 */
#include "Runtime/Textures/ETCDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Textures/ImageReference.h"

namespace
{
// Small and large modifier magnitudes for each table. Bit 0 of the pixel index picks the column
// and bit 1 negates the value.
const int kModifiers[8][2] = { { 2, 8 }, { 5, 17 }, { 9, 29 }, { 13, 42 }, { 18, 60 }, { 24, 80 }, { 33, 106 }, { 47, 183 } };
// Distances for T and H modes, indexed by three bits gathered from the word.
const int kDistances[8] = { 3, 6, 11, 16, 23, 32, 41, 64 };
// Sixteen EAC rows of eight signed steps, each scaled by the block's multiplier.
const int kEacModifiers[16][8] = {
    { -3, -6, -9, -15, 2, 5, 8, 14 }, { -3, -7, -10, -13, 2, 6, 9, 12 }, { -2, -5, -8, -13, 1, 4, 7, 12 },
    { -2, -4, -6, -13, 1, 3, 5, 12 }, { -3, -6, -8, -12, 2, 5, 7, 11 }, { -3, -7, -9, -11, 2, 6, 8, 10 },
    { -4, -7, -8, -11, 3, 6, 7, 10 }, { -3, -5, -8, -11, 2, 4, 7, 10 }, { -2, -6, -8, -10, 1, 5, 7, 9 },
    { -2, -5, -8, -10, 1, 4, 7, 9 }, { -2, -4, -8, -10, 1, 3, 7, 9 }, { -2, -5, -7, -10, 1, 4, 6, 9 },
    { -3, -4, -7, -10, 2, 3, 6, 9 }, { -1, -2, -3, -10, 0, 1, 2, 9 }, { -4, -6, -8, -9, 3, 5, 7, 8 },
    { -3, -5, -7, -9, 2, 4, 6, 8 },
};

// Byte 0 becomes bits 63-56, so the bit numbers used below follow the block's stored order.
uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Extracts bits high..low inclusive and shifts them down, e.g. Bits(w, 39, 37) is a 3-bit value;
// every call here takes at most 8 bits.
uint32_t Bits(uint64_t word, int high, int low)
{
    return static_cast<uint32_t>((word >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}

uint8_t Clamp255(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Each of these widens a value by replicating its top bits: Extend4(15) = 255, Extend5(31) = 248 |
// 7 = 255, Extend5(16) = 128 | 4 = 132.
int Extend4(uint32_t v) { return static_cast<int>(v * 17); }
int Extend5(uint32_t v) { return static_cast<int>((v << 3) | (v >> 2)); }
int Extend6(uint32_t v) { return static_cast<int>((v << 2) | (v >> 4)); }
int Extend7(uint32_t v) { return static_cast<int>((v << 1) | (v >> 6)); }

// Reads a 3-bit two's-complement delta, so 4..7 become -4..-1.
int SignExtend3(uint32_t v)
{
    return (v & 4) != 0 ? static_cast<int>(v) - 8 : static_cast<int>(v);
}

// One decoded 4x4 block, pixel (x, y) at [y][x], RGBA.
struct DecodedBlock
{
    uint8_t rgba[4][4][4];
};

// Colour channels are clamped, because modifiers and distances can push them below 0 or above 255;
// alpha is stored as given.
void SetPixel(DecodedBlock& block, int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = block.rgba[y][x];
    p[0] = Clamp255(r);
    p[1] = Clamp255(g);
    p[2] = Clamp255(b);
    p[3] = static_cast<uint8_t>(a);
}

// The high bit of the 2-bit index comes from the upper 16-bit half and the low bit from the lower
// half; pixel (1, 2) reads bits 22 and 6.
int PixelIndex(uint64_t word, int x, int y)
{
    const int bit = 4 * x + y;
    return static_cast<int>(((word >> (16 + bit)) & 1) << 1 | ((word >> bit) & 1));
}

// The paint colours of T and H modes; index 2 is transparent in a
// non-opaque punch-through block.
void DecodePaintColors(uint64_t word, const int paint[4][3], bool punchThrough, bool opaque, DecodedBlock& block)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int i = PixelIndex(word, x, y);
            if (punchThrough && !opaque && i == 2)
                SetPixel(block, x, y, 0, 0, 0, 0);
            else
                SetPixel(block, x, y, paint[i][0], paint[i][1], paint[i][2], 255);
        }
}

void DecodeColorBlock(uint64_t word, bool punchThrough, DecodedBlock& block)
{
    // In punch-through blocks bit 33 is the opaque flag and the differential layout always
    // applies; in other blocks bit 33 chooses differential over individual mode.
    const bool differential = punchThrough || Bits(word, 33, 33) != 0;
    const bool opaque = !punchThrough || Bits(word, 33, 33) != 0;
    // Flip splits the block into top and bottom halves instead of left and right halves.
    const bool flip = Bits(word, 32, 32) != 0;
    int base[2][3];
    if (!differential)
    {
        // Individual mode has two 4-bit colours per channel, with subblock 0 in the higher nibble.
        for (int c = 0; c < 3; ++c)
        {
            base[0][c] = Extend4(Bits(word, 63 - 8 * c, 60 - 8 * c));
            base[1][c] = Extend4(Bits(word, 59 - 8 * c, 56 - 8 * c));
        }
    }
    else
    {
        // The second colour is the first 5-bit colour plus a signed 3-bit delta. A red sum outside
        // 0-31 selects T mode, otherwise a green overflow selects H mode, otherwise a blue
        // overflow selects planar mode; red 0 with delta -1 gives -1 and so T mode.
        const int r = static_cast<int>(Bits(word, 63, 59)) + SignExtend3(Bits(word, 58, 56));
        const int g = static_cast<int>(Bits(word, 55, 51)) + SignExtend3(Bits(word, 50, 48));
        const int b = static_cast<int>(Bits(word, 47, 43)) + SignExtend3(Bits(word, 42, 40));
        if (r < 0 || r > 31)
        {
            // T mode.
            const int c1[3] = { Extend4((Bits(word, 60, 59) << 2) | Bits(word, 57, 56)), Extend4(Bits(word, 55, 52)), Extend4(Bits(word, 51, 48)) };
            const int c2[3] = { Extend4(Bits(word, 47, 44)), Extend4(Bits(word, 43, 40)), Extend4(Bits(word, 39, 36)) };
            const int d = kDistances[(Bits(word, 35, 34) << 1) | Bits(word, 32, 32)];
            const int paint[4][3] = { { c1[0], c1[1], c1[2] }, { c2[0] + d, c2[1] + d, c2[2] + d }, { c2[0], c2[1], c2[2] },
                { c2[0] - d, c2[1] - d, c2[2] - d } };
            DecodePaintColors(word, paint, punchThrough, opaque, block);
            return;
        }
        if (g < 0 || g > 31)
        {
            // H mode.
            const uint32_t r1 = Bits(word, 62, 59), g1 = (Bits(word, 58, 56) << 1) | Bits(word, 52, 52);
            const uint32_t b1 = (Bits(word, 51, 51) << 3) | Bits(word, 49, 47);
            const uint32_t r2 = Bits(word, 46, 43), g2 = Bits(word, 42, 39), b2 = Bits(word, 38, 35);
            const uint32_t v1 = (r1 << 8) | (g1 << 4) | b1, v2 = (r2 << 8) | (g2 << 4) | b2;
            // The lowest distance bit is not stored; it is 1 when the first colour, read as a
            // 12-bit value, is not below the second.
            const int d = kDistances[(Bits(word, 34, 34) << 2) | (Bits(word, 32, 32) << 1) | (v1 >= v2 ? 1 : 0)];
            const int c1[3] = { Extend4(r1), Extend4(g1), Extend4(b1) };
            const int c2[3] = { Extend4(r2), Extend4(g2), Extend4(b2) };
            const int paint[4][3] = { { c1[0] + d, c1[1] + d, c1[2] + d }, { c1[0] - d, c1[1] - d, c1[2] - d },
                { c2[0] + d, c2[1] + d, c2[2] + d }, { c2[0] - d, c2[1] - d, c2[2] - d } };
            DecodePaintColors(word, paint, punchThrough, opaque, block);
            return;
        }
        if (b < 0 || b > 31)
        {
            // Planar mode: always opaque.
            const int ro = Extend6(Bits(word, 62, 57));
            const int go = Extend7((Bits(word, 56, 56) << 6) | Bits(word, 54, 49));
            const int bo = Extend6((Bits(word, 48, 48) << 5) | (Bits(word, 44, 43) << 3) | Bits(word, 41, 39));
            const int rh = Extend6((Bits(word, 38, 34) << 1) | Bits(word, 32, 32));
            const int gh = Extend7(Bits(word, 31, 25));
            const int bh = Extend6(Bits(word, 24, 19));
            const int rv = Extend6(Bits(word, 18, 13));
            const int gv = Extend7(Bits(word, 12, 6));
            const int bv = Extend6(Bits(word, 5, 0));
            // Each channel blends origin, horizontal and vertical colours with rounding; red with
            // ro 0 and rh 100 at (2, 0) gives (200 + 2) >> 2 = 50.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    SetPixel(block, x, y, (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                        (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2, (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2, 255);
            return;
        }
        // In plain differential mode both colours widen from 5 bits.
        base[0][0] = Extend5(Bits(word, 63, 59));
        base[0][1] = Extend5(Bits(word, 55, 51));
        base[0][2] = Extend5(Bits(word, 47, 43));
        base[1][0] = Extend5(static_cast<uint32_t>(r));
        base[1][1] = Extend5(static_cast<uint32_t>(g));
        base[1][2] = Extend5(static_cast<uint32_t>(b));
    }
    // Holds the 3-bit modifier table for each subblock.
    const int tables[2] = { static_cast<int>(Bits(word, 39, 37)), static_cast<int>(Bits(word, 36, 34)) };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Selects which base colour and table this pixel uses.
            const int sub = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
            const int i = PixelIndex(word, x, y);
            if (!opaque && i == 2)
            {
                SetPixel(block, x, y, 0, 0, 0, 0);
                continue;
            }
            // With table 0, index 1 gives +8, index 2 gives -2 and index 3 gives -8.
            int modifier = kModifiers[tables[sub]][i & 1];
            if ((i & 2) != 0)
                modifier = -modifier;
            // Index 2 was handled above, so this case is index 0, which shows the bare base colour
            // in a non-opaque block.
            if (!opaque && (i & 1) == 0)
                modifier = 0;
            SetPixel(block, x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier, 255);
        }
}

// Each alpha is base + step * multiplier, clamped, so a multiplier of 0 gives the base everywhere;
// base 128, multiplier 2, row 0, index 3 gives 128 - 30 = 98.
void DecodeEacAlpha(uint64_t word, DecodedBlock& block)
{
    const int base = static_cast<int>(Bits(word, 63, 56));
    const int multiplier = static_cast<int>(Bits(word, 55, 52));
    const int* row = kEacModifiers[Bits(word, 51, 48)];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int i = 4 * x + y;
            // Sixteen 3-bit indices run from bits 47-45 down to bits 2-0, in column order.
            const int index = static_cast<int>((word >> (45 - 3 * i)) & 7);
            block.rgba[y][x][3] = Clamp255(base + row[index] * multiplier);
        }
}

enum EtcKind
{
    kEtcRGB,
    kEtcPunchThrough,
    kEtcRGBA,
};

void DecodeBlocks(uint8_t* destination, const uint8_t* source, int width, int height, int rowLength, int destinationHeight, EtcKind kind)
{
    // Empty sizes or null buffers write nothing.
    if (width <= 0 || height <= 0 || destination == nullptr || source == nullptr)
        return;
    // Partial blocks round up, so a width of 6 needs 2 blocks across.
    const int blocksAcross = (width + 3) / 4;
    const int blocksDown = (height + 3) / 4;
    // RGBA blocks hold the 8-byte EAC alpha word before the 8-byte colour word.
    const size_t blockBytes = kind == kEtcRGBA ? 16 : 8;
    DecodedBlock block;
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx, source += blockBytes)
        {
            if (kind == kEtcRGBA)
            {
                // Colour is decoded first because it sets alpha 255 in every pixel, and the EAC
                // decode then replaces that; the reverse order would lose the alpha.
                DecodeColorBlock(ReadBigEndian64(source + 8), false, block);
                DecodeEacAlpha(ReadBigEndian64(source), block);
            }
            else
                DecodeColorBlock(ReadBigEndian64(source), kind == kEtcPunchThrough, block);
            // Whole images write every pixel of a block; the bounds still hold
            // when a caller's destination is smaller than the image.
            const int columns = std::min(4, rowLength - 4 * bx);
            const int rows = std::min(4, destinationHeight - 4 * by);
            for (int y = 0; y < rows; ++y)
                if (columns > 0)
                    memcpy(destination + (static_cast<size_t>(4 * by + y) * rowLength + 4 * bx) * 4, block.rgba[y], static_cast<size_t>(columns) * 4);
        }
}
}

// Each public entry only chooses the block kind.
void DecompressETC(uint8_t* destination, const uint8_t* source, int width, int height, int rowLength, int destinationHeight)
{
    DecodeBlocks(destination, source, width, height, rowLength, destinationHeight, kEtcRGB);
}

void DecompressETC2PunchThrough(uint8_t* destination, const uint8_t* source, int width, int height, int rowLength, int destinationHeight)
{
    DecodeBlocks(destination, source, width, height, rowLength, destinationHeight, kEtcPunchThrough);
}

void DecompressETC2RGBA(uint8_t* destination, const uint8_t* source, int width, int height, int rowLength, int destinationHeight)
{
    DecodeBlocks(destination, source, width, height, rowLength, destinationHeight, kEtcRGBA);
}

void UnpackNormalMapAG(const ImageReference& image)
{
    // Only images of format 4 that have pixels are changed; any other image is left as it is.
    if (image.pixels == nullptr || image.format != 4)
        return;
    for (int y = 0; y < image.height; ++y)
    {
        uint8_t* p = image.pixels + static_cast<ptrdiff_t>(y) * image.rowBytes;
        for (int x = 0; x < image.width; ++x, p += 4)
        {
            // X from alpha and Y from green map 0-255 onto -1..1, and z = sqrt(1 - x² - y²) is
            // scaled back by 255, or set to 0 where the square would be negative. With alpha and
            // green at 128, x = y ≈ 0.004 and z ≈ 254.99, stored as 254.
            const float nx = p[3] / 255.0f * 2.0f - 1.0f;
            const float ny = p[1] / 255.0f * 2.0f - 1.0f;
            const float squared = 1.0f - nx * nx - ny * ny;
            const float z = squared >= 0.0f ? std::sqrt(squared) * 255.0f : 0.0f;
            // Red takes the old alpha before alpha is overwritten; the reverse order would store
            // 255 in red.
            p[0] = p[3];
            p[2] = static_cast<uint8_t>(std::min(z, 255.0f));
            p[3] = 255;
        }
    }
}

/*
 * Computes the byte sizes and offsets of mip levels, and copies or patches image data. Sizes come
 * from a per-format switch: 4x4 block formats, two bit-rate cases with a fixed minimum area, and
 * one 2-byte-per-pixel case. After the switch come the ASTC range 48-59, sized by block edge, and
 * otherwise row bytes from GetRowBytesFromWidthAndFormat times height. Offsets sum the sizes of
 * the earlier levels, each edge halved and held at 1, so a chain lies level 0 first with no
 * padding. The copy helpers walk block rows, while ExtendImageEdges works on uncompressed pixels
 * through an ImageReference.
 */
#include "Runtime/Textures/TextureMemoryLayout.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// Rounds up in 64 bits, so CeilDiv(5, 4) = 2; widening first keeps value + divisor - 1 from
// overflowing int.
uint64_t CeilDiv(int value, int divisor)
{
    return (static_cast<uint64_t>(value) + divisor - 1) / divisor;
}

// Counts shifts until the value is gone: 256 gives 8, 257 also gives 8, and 0 gives -1, which
// makes the mip count 0.
int FloorLog2(int value)
{
    int result = -1;
    for (uint32_t v = static_cast<uint32_t>(value); v != 0; v >>= 1)
        ++result;
    return result;
}

bool IsAstc(int f)
{
    return f >= 48 && f <= 59;
}

// Formats 48-53 and 54-59 share the same six edges in the same order, so 49 and 55 both mean
// 5-pixel blocks.
int AstcBlockEdge(int f)
{
    static const int kEdges[6] = { 4, 5, 6, 8, 10, 12 };
    return kEdges[(f - 48) % 6];
}
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // Depth is held at 0 or more before the largest edge is taken; (1, 1, 8) gives 1 + 3 = 4
    // levels.
    return 1 + FloorLog2(std::max(std::max(width, height), std::max(depth, 0)));
}

uint64_t CalculateImageSize(int w, int h, int f)
{
    if (w <= 0 || h <= 0)
        return 0;
    const uint64_t uw = static_cast<uint64_t>(w);
    const uint64_t uh = static_cast<uint64_t>(h);
    switch (f)
    {
    case 10: case 26: case 35:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 8;
    case 11: case 12: case 24: case 25: case 27: case 36:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 16;
    case 30: case 31:
        // Bits per pixel times the padded area, rounded up to whole bytes: 1x1 pads to 16x8, and
        // 16 * 8 * 2 / 8 = 32 bytes.
        return (std::max<uint64_t>(uw, 16) * std::max<uint64_t>(uh, 8) * 2 + 7) / 8;
    case 32: case 33:
        // The same rule at 4 bits per pixel over at least 8x8, so 1x1 also gives 32 bytes.
        return (std::max<uint64_t>(uw, 8) * std::max<uint64_t>(uh, 8) * 4 + 7) / 8;
    // 4x4 blocks of 8 and 16 bytes: the same as 4 and 8 bits per pixel with a
    // 4x4 minimum for every whole-block size, and what the decoders read for
    // the others.
    case 34: case 41: case 42: case 45: case 46: case 60:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 8;
    case 43: case 44: case 47: case 61:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 16;
    case 21:
        return uw * uh * 2;
    default:
        break;
    }
    if (IsAstc(f))
    {
        const int edge = AstcBlockEdge(f);
        // Each block is 16 bytes: 6x6 with 5-pixel edges is 2 * 2 * 16 = 64.
        return CeilDiv(w, edge) * CeilDiv(h, edge) * 16;
    }
    // Row bytes times height in 64 bits, so 65536 x 65536 at 1048576 bytes per row gives
    // 68719476736 without overflow.
    return uh * static_cast<uint64_t>(static_cast<uint32_t>(GetRowBytesFromWidthAndFormat(w, f)));
}

uint64_t CalculateMipMapOffset(int width, int height, int format, int level)
{
    if (width <= 0 || height <= 0)
        return 0;
    uint64_t offset = 0;
    // Each earlier level's edges are halved and floored at 1. For 4x4 with 64 bytes at level 0,
    // level 2 starts at 64 + 16 = 80.
    for (int m = 0; m < level; ++m)
        offset += CalculateImageSize(std::max(1, width >> m), std::max(1, height >> m), format);
    return offset;
}

uint64_t CalculateImageMipMapSize(int width, int height, int format)
{
    // Asking for the offset of the level one past the last gives the total of the whole chain; 4x4
    // at format 4 gives 64 + 16 + 4 = 84.
    return CalculateMipMapOffset(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

uint64_t CalculateMipLevelSize(int width, int height, int format, int level)
{
    return CalculateImageSize(std::max(1, width >> level), std::max(1, height >> level), format);
}

void CopyBlockRowsWithPadding(int format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
    int destinationWidth, int destinationHeight, bool pad)
{
    // Block edge is 4 except for ASTC; block bytes are 8 for the listed formats and 16 for every
    // other one.
    const int edge = IsAstc(format) ? AstcBlockEdge(format) : 4;
    int blockBytes = 16;
    switch (format)
    {
    case 10: case 26: case 34: case 35: case 41: case 42: case 45: case 46:
        blockBytes = 8;
        break;
    default:
        break;
    }
    // Rows are whole blocks across. Each block row copies the source row's bytes, then steps the
    // destination by its own row length, so without pad the spare bytes keep their old contents.
    const size_t sourceRow = CeilDiv(sourceWidth, edge) * blockBytes;
    const size_t destinationRow = CeilDiv(destinationWidth, edge) * blockBytes;
    const uint64_t blockRows = CeilDiv(sourceHeight, edge);
    for (uint64_t row = 0; row < blockRows; ++row)
    {
        memcpy(destination, source, sourceRow);
        if (pad && destinationRow > sourceRow)
            memset(destination + sourceRow, 0, destinationRow - sourceRow);
        source += sourceRow;
        destination += destinationRow;
    }
    // Block rows below the source height are zeroed only with pad. For 6x6 blocks copied from 7x6
    // into 13x12, that is the 48 bytes of the second row.
    const uint64_t destinationRows = CeilDiv(destinationHeight, edge);
    if (pad && destinationRows > blockRows)
        memset(destination, 0, (destinationRows - blockRows) * destinationRow);
}

void ExpandDXT1BlocksToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth)
{
    // Source blocks are read tightly packed, while the destination advances by whole 16-byte-block
    // rows of its own width, so blocks past the source width are left unwritten.
    const uint64_t blocksAcross = CeilDiv(width, 4);
    const uint64_t blockRows = CeilDiv(height, 4);
    const size_t destinationRow = CeilDiv(destinationWidth, 4) * 16;
    for (uint64_t row = 0; row < blockRows; ++row)
    {
        uint8_t* out = destination;
        for (uint64_t b = 0; b < blocksAcross; ++b)
        {
            // Eight 0xFF bytes form the alpha block, placed before the copied colour block.
            memset(out, 0xFF, 8);
            memcpy(out + 8, source, 8);
            out += 16;
            source += 8;
        }
        destination += destinationRow;
    }
}

void ExtendImageEdges(const ImageReference& image, int vw, int vh)
{
    if (image.pixels == nullptr)
        return;
    const int bpp = GetBytesFromTextureFormat(image.format);
    const int width = image.width;
    // The column pass runs over the valid rows: each pixel from vw onward copies pixel vw - 1. A
    // vw below 1, or at least the width, skips this pass.
    if (vw < width && vw >= 1)
    {
        for (int y = 0; y < std::min(vh, image.height); ++y)
        {
            uint8_t* row = image.pixels + static_cast<ptrdiff_t>(y) * image.rowBytes;
            const uint8_t* last = row + static_cast<ptrdiff_t>(vw - 1) * bpp;
            for (int x = vw; x < width; ++x)
                memcpy(row + static_cast<ptrdiff_t>(x) * bpp, last, bpp);
        }
    }
    // The row pass copies the last valid row's first min(vw, width) pixels into each row from vh
    // onward, then repeats its pixel copied - 1 to the right edge. For 4x3 with valid 2x2, the
    // rows become 1 2 2 2 / 3 4 4 4 / 3 4 4 4.
    if (vh < image.height && vh >= 1)
    {
        const uint8_t* lastRow = image.pixels + static_cast<ptrdiff_t>(vh - 1) * image.rowBytes;
        const int copied = std::min(vw, width);
        for (int y = vh; y < image.height; ++y)
        {
            uint8_t* row = image.pixels + static_cast<ptrdiff_t>(y) * image.rowBytes;
            memcpy(row, lastRow, static_cast<size_t>(copied) * bpp);
            if (copied >= 1)
                for (int x = copied; x < width; ++x)
                    memcpy(row + static_cast<ptrdiff_t>(x) * bpp, lastRow + static_cast<ptrdiff_t>(copied - 1) * bpp, bpp);
        }
    }
}

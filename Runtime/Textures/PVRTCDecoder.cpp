/*
 * Decodes PVRTC blocks into an RGBA image. DecompressPVRTC walks cells that join the centres of
 * four neighbouring blocks, with wordAt and BlockIndex wrapping at the edges. For each cell it
 * unpacks the modulation into a shared ModulationGrid, upscales the blocks' A and B colours with
 * InterpolateCell, and blends them by ModulationAt's weight into a padded temporary image. Only
 * the requested rows and columns are then copied to the caller's buffer.
 */
#include "Runtime/Textures/PVRTCDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
struct PvrtcColor
{
    int r, g, b, a;   // 5-bit colour, 4-bit alpha
};

struct PvrtcWord
{
    uint32_t modulation;
    uint32_t color;
};

PvrtcColor ColorA(uint32_t c)
{
    // With bit 31 set, colour A is opaque 5:5:5 RGB. Otherwise bits 28-30 give a 3-bit alpha
    // doubled to 4 bits, and RGB is 4:4:4 with each channel widened to 5 bits by repeating its top
    // bit, so 15 becomes 31 and 8 becomes 17.
    if ((c & 0x80000000u) != 0)
        return PvrtcColor{ static_cast<int>((c >> 26) & 0x1F), static_cast<int>((c >> 21) & 0x1F), static_cast<int>((c >> 16) & 0x1F), 0xF };
    const int r = static_cast<int>((c >> 24) & 0xF), g = static_cast<int>((c >> 20) & 0xF), b = static_cast<int>((c >> 16) & 0xF);
    return PvrtcColor{ (r << 1) | (r >> 3), (g << 1) | (g >> 3), (b << 1) | (b >> 3), static_cast<int>((c >> 28) & 0x7) << 1 };
}

PvrtcColor ColorB(uint32_t c)
{
    // Colour B mirrors A in the low half, but bit 0 is kept for the modulation mode, so blue has
    // one bit less: 4 bits when opaque, 3 bits when translucent. The 3-bit value is widened by (b
    // << 2) | (b >> 1), so 7 becomes 31.
    if ((c & 0x8000u) != 0)
    {
        const int b = static_cast<int>((c >> 1) & 0xF);
        return PvrtcColor{ static_cast<int>((c >> 10) & 0x1F), static_cast<int>((c >> 5) & 0x1F), (b << 1) | (b >> 3), 0xF };
    }
    const int r = static_cast<int>((c >> 8) & 0xF), g = static_cast<int>((c >> 4) & 0xF), b = static_cast<int>((c >> 1) & 0x7);
    return PvrtcColor{ (r << 1) | (r >> 3), (g << 1) | (g >> 3), (b << 2) | (b >> 1), static_cast<int>((c >> 12) & 0x7) << 1 };
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The bits of y at the even positions, those of x at the odd ones, for as
// many bits as the smaller count needs; the rest of the larger coordinate above.
uint32_t BlockIndex(int x, int y, int blocksAcross, int blocksDown)
{
    // Example with 4x2 blocks: minimum 2 interleaves one bit pair. Block (3, 1) gets y's bit at
    // position 0 and x's at position 1, giving 3, and the remaining x bit shifted above adds 4,
    // giving 7.
    const int minimum = std::min(blocksAcross, blocksDown);
    uint32_t index = 0;
    int shift = 0;
    for (int bit = 1; bit < minimum; bit <<= 1, ++shift)
    {
        if ((y & bit) != 0)
            index |= 1u << (2 * shift);
        if ((x & bit) != 0)
            index |= 1u << (2 * shift + 1);
    }
    const uint32_t rest = static_cast<uint32_t>(blocksAcross > blocksDown ? x : y) >> shift;
    return index | (rest << (2 * shift));
}

// Weights out of 8 by which a pixel moves from colour A towards colour B.
const int kWeights[4] = { 0, 3, 5, 8 };

// Modulation weights (0-8) of the 2x2 blocks around one interpolation cell,
// on a grid of twice the block size; +10 marks punch-through alpha.
struct ModulationGrid
{
    // For 4 bpp, value holds the final weights; for 2 bpp it holds indices into kWeights. mode
    // keeps each texel's block mode so that ModulationAt can fill in the 2 bpp texels that are not
    // stored.
    int value[8][16];   // [y][x]
    int mode[8][16];
};

void UnpackModulation(const PvrtcWord& word, int offsetX, int offsetY, bool twoBpp, ModulationGrid& grid)
{
    uint32_t bits = word.modulation;
    // Bit 0 of the colour word chooses plain modulation (0) or the block's alternative mode.
    int mode = static_cast<int>(word.color & 1);
    if (twoBpp)
    {
        if (mode != 0)
        {
            // The stored values are 2 bits on one checkerboard colour; the
            // centre texel's low bit selects horizontal- or vertical-only.
            if ((bits & 1) != 0)
            {
                // Bit 20 chooses 3 (vertical neighbours) or 2 (horizontal neighbours) and is then
                // overwritten by bit 21, so that stored value reads as 0 or 3. Mode 1, kept when
                // bit 0 is clear, averages all four neighbours.
                mode = (bits & (1u << 20)) != 0 ? 3 : 2;
                if ((bits & (1u << 21)) != 0)
                    bits |= 1u << 20;
                else
                    bits &= ~(1u << 20);
            }
            // Bit 0 is read as a flag in this mode, so the first stored value always takes bit 1
            // for both of its bits.
            if ((bits & 2) != 0)
                bits |= 1;
            else
                bits &= ~1u;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    grid.mode[y + offsetY][x + offsetX] = mode;
                    if (((x ^ y) & 1) == 0)
                    {
                        grid.value[y + offsetY][x + offsetX] = static_cast<int>(bits & 3);
                        bits >>= 2;
                    }
                }
        }
        else
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    grid.mode[y + offsetY][x + offsetX] = 0;
                    // Plain 2 bpp stores one bit for each of the 32 texels, mapped to index 3
                    // (weight 8) or index 0.
                    grid.value[y + offsetY][x + offsetX] = (bits & 1) != 0 ? 3 : 0;
                    bits >>= 1;
                }
        return;
    }
    // 4 bpp has 16 texels of 2 bits each, row by row. Punch-through mode maps 1 to weight 4, 2 to
    // 14 (weight 4 plus the +10 flag) and 3 to the full 8.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int v = static_cast<int>(bits & 3);
            bits >>= 2;
            grid.mode[y + offsetY][x + offsetX] = mode;
            if (mode != 0)
                grid.value[y + offsetY][x + offsetX] = v == 0 ? 0 : v == 1 ? 4 : v == 2 ? 14 : 8;
            else
                grid.value[y + offsetY][x + offsetX] = kWeights[v];
        }
}

int ModulationAt(const ModulationGrid& grid, int x, int y, bool twoBpp)
{
    // 4 bpp values are already weights. For 2 bpp the caller passes x from 4 to 11 and y from 2 to
    // 5, so the neighbours read at x ± 1 and y ± 1 stay inside the grid.
    if (!twoBpp)
        return grid.value[y][x];
    const int mode = grid.mode[y][x];
    if (mode == 0 || ((x ^ y) & 1) == 0)
        return kWeights[grid.value[y][x]];
    // Averages round to nearest: neighbour weights 3, 5, 5 and 8 give (21 + 2) / 4 = 5.
    if (mode == 1)
        return (kWeights[grid.value[y - 1][x]] + kWeights[grid.value[y + 1][x]] + kWeights[grid.value[y][x - 1]] + kWeights[grid.value[y][x + 1]] + 2) / 4;
    if (mode == 2)
        return (kWeights[grid.value[y][x - 1]] + kWeights[grid.value[y][x + 1]] + 1) / 2;
    return (kWeights[grid.value[y - 1][x]] + kWeights[grid.value[y + 1][x]] + 1) / 2;
}

// Bilinear upscale of P (top left), Q (top right), R (bottom left), S
// (bottom right) over one cell, widened to 8 bits.
void InterpolateCell(const PvrtcColor& p, const PvrtcColor& q, const PvrtcColor& r, const PvrtcColor& s, int cellWidth, int x, int y, int out[4])
{
    const int scale = cellWidth * 4;
    const int in[4][4] = { { p.r, q.r, r.r, s.r }, { p.g, q.g, r.g, s.g }, { p.b, q.b, r.b, s.b }, { p.a, q.a, r.a, s.a } };
    // Worked example at scale 16: red 31 at every corner gives v = 496, and (496 >> 1) + (496 >>
    // 6) = 255. Alpha 15 gives v = 240, and 240 + 15 = 255.
    for (int c = 0; c < 4; ++c)
    {
        const int top = in[c][0] * (cellWidth - x) + in[c][1] * x;
        const int bottom = in[c][2] * (cellWidth - x) + in[c][3] * x;
        const int v = top * (4 - y) + bottom * y;   // the colour times scale
        // 5-bit colour to 8 bits: c * 8 + c / 4; 4-bit alpha: a * 17.
        if (c < 3)
            out[c] = scale == 32 ? (v >> 2) + (v >> 7) : (v >> 1) + (v >> 6);
        else
            out[c] = scale == 32 ? (v >> 1) + (v >> 5) : v + (v >> 4);
    }
}
}

bool DecompressPVRTC(uint8_t* destination, const uint8_t* source, int width, int height, int rowLength, int destinationHeight, bool twoBpp)
{
    if (height < 1)
        return true;
    if (width < 1 || destination == nullptr || source == nullptr)
        return false;
    const int blockWidth = twoBpp ? 8 : 4;
    // An axis with fewer than two blocks still decodes two. For example, 4x4 at 2 bpp decodes a
    // 16x8 image and copies 4x4 of it out.
    const int blocksAcross = std::max(2, width / blockWidth);
    const int blocksDown = std::max(2, height / 4);
    if (!IsPowerOfTwo(blocksAcross) || !IsPowerOfTwo(blocksDown))
        return false;
    const int fullWidth = blocksAcross * blockWidth;
    const int fullHeight = blocksDown * 4;
    std::vector<uint8_t> decoded(static_cast<size_t>(fullWidth) * fullHeight * 4);

    // Block coordinates wrap, so -1 reads the last block. Each block's 8 bytes are the modulation
    // word followed by the colour word.
    const auto wordAt = [&](int bx, int by) {
        bx = (bx + blocksAcross) % blocksAcross;
        by = (by + blocksDown) % blocksDown;
        const uint8_t* p = source + static_cast<size_t>(BlockIndex(bx, by, blocksAcross, blocksDown)) * 8;
        PvrtcWord word;
        memcpy(&word.modulation, p, 4);
        memcpy(&word.color, p + 4, 4);
        return word;
    };

    ModulationGrid grid;
    // Each cell spans from the centre of block (bx, by) to the centre of
    // block (bx + 1, by + 1).
    for (int by = -1; by < blocksDown - 1; ++by)
        for (int bx = -1; bx < blocksAcross - 1; ++bx)
        {
            // P, Q, R and S fill the grid's four quadrants. A cell pixel at (x, y) reads the grid
            // at (x + blockWidth / 2, y + 2), which lands in the quadrant of the block that the
            // pixel lies in.
            const PvrtcWord p = wordAt(bx, by), q = wordAt(bx + 1, by), r = wordAt(bx, by + 1), s = wordAt(bx + 1, by + 1);
            UnpackModulation(p, 0, 0, twoBpp, grid);
            UnpackModulation(q, blockWidth, 0, twoBpp, grid);
            UnpackModulation(r, 0, 4, twoBpp, grid);
            UnpackModulation(s, blockWidth, 4, twoBpp, grid);
            const PvrtcColor pa = ColorA(p.color), qa = ColorA(q.color), ra = ColorA(r.color), sa = ColorA(s.color);
            const PvrtcColor pb = ColorB(p.color), qb = ColorB(q.color), rb = ColorB(r.color), sb = ColorB(s.color);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < blockWidth; ++x)
                {
                    int a[4], b[4];
                    InterpolateCell(pa, qa, ra, sa, blockWidth, x, y, a);
                    InterpolateCell(pb, qb, rb, sb, blockWidth, x, y, b);
                    int weight = ModulationAt(grid, x + blockWidth / 2, y + 2, twoBpp);
                    // Only 4 bpp punch-through yields weights over 10. Weight 14 becomes 4,
                    // halfway between A and B, and alpha is forced to 0.
                    const bool punchThrough = weight > 10;
                    if (punchThrough)
                        weight -= 10;
                    // Cell pixels start half a block to the right of and 2 rows below the block
                    // origin. Cells with bx or by of -1 wrap to the far edge, so x = 0 there lands
                    // at fullWidth - blockWidth / 2.
                    const int px = (bx * blockWidth + blockWidth / 2 + x + fullWidth) % fullWidth;
                    const int py = (by * 4 + 2 + y + fullHeight) % fullHeight;
                    uint8_t* out = &decoded[(static_cast<size_t>(py) * fullWidth + px) * 4];
                    for (int c = 0; c < 4; ++c)
                        out[c] = static_cast<uint8_t>((a[c] * 8 + (b[c] - a[c]) * weight) >> 3);
                    if (punchThrough)
                        out[3] = 0;
                }
        }

    // Sizes that are not whole blocks decode only the blocks they hold.
    const int columns = std::min(std::min(width, rowLength), fullWidth);
    const int rows = std::min(std::min(height, destinationHeight), fullHeight);
    for (int y = 0; y < rows; ++y)
        memcpy(destination + static_cast<size_t>(y) * rowLength * 4, &decoded[static_cast<size_t>(y) * fullWidth * 4], static_cast<size_t>(columns) * 4);
    return true;
}

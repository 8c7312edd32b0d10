// The line kernels of the blitter: converters between two pixel formats,
// point and bilinear line scalers, the float family and the element swaps of
// the vertical flip, collected in constant tables. Every kernel works on one
// row (BlitLine) with exact integer arithmetic: narrowing truncates,
// widening replicates the top bits, grey is the sum of three weight tables
// (white gives 254). Which kernel a blit uses is the blitter's choice.
//
// Threading: kernels hold no state and touch only their line's memory.
// Limits: bilinear kernels read the pixel after the one at (position >> 16)
// even where its weight is 0, so sources keep one readable pixel beyond the
// last one sampled.
//
//   BlitKernel convert = GetIntegerBlitConverter(GetIntegerBlitFormatIndex(5), GetIntegerBlitFormatIndex(7));
//   BlitLine line = { destination, source, nullptr, width };
//   convert(line);   // one row of ARGB32 to RGB565
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageReference;

struct BlitLine
{
    uint8_t* destination = nullptr;
    const uint8_t* source0 = nullptr;
    const uint8_t* source1 = nullptr;   // bilinear scalers only
    uint64_t count = 0;                 // destination pixels
    uint32_t position = 0;              // 16.16 source x of the first pixel
    int32_t step = 0;                   // 16.16 per destination pixel
    uint32_t verticalFraction = 0;      // 0..65535, weight of row 1 (integer scalers)
    float verticalFractionFloat = 0.0f; // 0..1 (float scalers)
};

typedef void (*BlitKernel)(const BlitLine& line);

// A converter pair for one blit; a two-step pair goes through its scratch
// line (ARGB32 or RGBAFloat), which only grows and is freed by
// FreeBlitScratchLine when the blit ends.
struct BlitConverter
{
    bool twoStep = false;
    BlitKernel first = nullptr;
    BlitKernel second = nullptr;
    uint8_t* scratch = nullptr;
    uint32_t scratchCapacity = 0;
    int32_t scratchBytesPerPixel = 4;
};

enum
{
    kIntegerBlitFormatCount = 13,
    kFloatBlitFormatCount = 8,
};

// Position in the integer conversion list (1-12), -1 when absent:
// Luminance8, Alpha8, RGB565, RGB24, ARGB1555, ARGB4444, ARGB32, BGR24,
// ABGR32, RGBA4444, BGRA32, RGBA32.
int GetIntegerBlitFormatIndex(int format);
// Position in the float list (0-7), -1 when absent: RFloat, RGFloat,
// RGBFloat, RGBAFloat, ARGBFloat, RHalf, RGHalf, RGBAHalf.
int GetFloatBlitFormatIndex(int format);

// Null where the table has no kernel.
BlitKernel GetIntegerBlitConverter(int sourceIndex, int destinationIndex);
// Between two of the 4-byte 8-bit layouts (ARGB32, ABGR32, BGRA32, RGBA32):
// one kernel that moves the bytes, giving what the pair through ARGB32 gives.
BlitKernel GetByteShuffleBlitConverter(int sourceIndex, int destinationIndex);
BlitKernel GetPointBlitScaler(int bytesPerPixel);
BlitKernel GetBilinearBlitScaler(int integerIndex);
BlitKernel GetARGB32ToFloatBlitConverter(int floatIndex);
BlitKernel GetFloatToARGB32BlitConverter(int floatIndex);
BlitKernel GetFloatBlitConverter(int sourceFloatIndex, int destinationFloatIndex);
BlitKernel GetBilinearFloatBlitScaler(int floatIndex);

void EnsureBlitScratchLine(BlitConverter& pair, uint32_t pixels);
void FreeBlitScratchLine(BlitConverter& pair);
void RunBlitConverter(BlitConverter& pair, const BlitLine& line);
// The pair over min(heights) rows of min(widths) pixels, each row pointer
// advancing by its own image's row bytes.
void BlitLineLoop(const ImageReference& destination, const ImageReference& source, BlitConverter& pair);

// Exchanges n elements of 1-4 bytes between two rows (other sizes: nothing).
void SwapRowElements(uint8_t* rowA, uint8_t* rowB, size_t count, int elementSize);

// The grey weight of one 8-bit channel: 0 red, 1 green, 2 blue.
uint32_t GetBlitGreyWeight(int channel, int value);

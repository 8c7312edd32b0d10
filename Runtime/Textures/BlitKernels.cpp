/*
 * Row kernels for blits: each takes one BlitLine and converts or scales its count pixels from
 * source0, and source1 for bilinear, into destination. Integer formats are described at compile
 * time by bytes per pixel and each channel's bits and shift; ConvertLine goes through 8-bit Argb
 * channels unless both sides are 4-byte 8-bit formats, where it only moves bytes. Float and half
 * formats are described by component positions and are converted to and from ARGB32 or each other.
 * The Get functions map format positions from GetIntegerBlitFormatIndex or GetFloatBlitFormatIndex
 * to kernels, and RunBlitConverter runs a stored pair directly or in two steps through a per-pair
 * scratch line.
 */
#include "Runtime/Textures/BlitKernels.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Textures/HalfConversion.h"

namespace
{
// --- Grey weight tables: i x weight as single-precision products, truncated.

struct GreyTables
{
    // channel[0], [1] and [2] hold the red, green and blue weights; Pack sums one entry of each to
    // make a luminance byte.
    uint32_t channel[3][256];
};

constexpr GreyTables BuildGreyTables()
{
    GreyTables t{};
    const float weights[3] = { 0.299f, 0.587f, 0.114f };
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            t.channel[c][i] = static_cast<uint32_t>(static_cast<float>(i) * weights[c]);
    return t;
}

constexpr GreyTables kGrey = BuildGreyTables();

// --- Integer formats: channel bits and shifts within the little-endian pixel word.

template<int F> struct IntFormat;

// A channel with 0 bits is absent; shifts count from the low bit of the word LoadPixel builds.
// Example: the format 7 entry puts red in 5 bits at shift 11, green in 6 at 5 and blue in 5 at 0.
#define MIRUX_INT_FORMAT(F, BYTES, AB, AS, RB, RS, GB, GS, BB, BS, LUM) \
    template<> struct IntFormat<F> \
    { \
        static constexpr int bytes = BYTES, aBits = AB, aShift = AS, rBits = RB, rShift = RS, gBits = GB, gShift = GS, \
            bBits = BB, bShift = BS; \
        static constexpr bool luminance = LUM; \
    };

// For the luminance entry only bytes and the flag matter: Unpack and Pack use the low byte and the
// grey tables instead of the channel fields.
MIRUX_INT_FORMAT(1001, 1, 0, 0, 0, 0, 0, 0, 0, 0, true)
MIRUX_INT_FORMAT(1, 1, 8, 0, 0, 0, 0, 0, 0, 0, false)
MIRUX_INT_FORMAT(7, 2, 0, 0, 5, 11, 6, 5, 5, 0, false)
MIRUX_INT_FORMAT(3, 3, 0, 0, 8, 0, 8, 8, 8, 16, false)
MIRUX_INT_FORMAT(1002, 2, 1, 15, 5, 10, 5, 5, 5, 0, false)
MIRUX_INT_FORMAT(2, 2, 4, 12, 4, 8, 4, 4, 4, 0, false)
MIRUX_INT_FORMAT(5, 4, 8, 0, 8, 8, 8, 16, 8, 24, false)
MIRUX_INT_FORMAT(8, 3, 0, 0, 8, 16, 8, 8, 8, 0, false)
MIRUX_INT_FORMAT(1000, 4, 8, 0, 8, 24, 8, 16, 8, 8, false)
MIRUX_INT_FORMAT(13, 2, 4, 0, 4, 12, 4, 8, 4, 4, false)
MIRUX_INT_FORMAT(14, 4, 8, 24, 8, 16, 8, 8, 8, 0, false)
MIRUX_INT_FORMAT(4, 4, 8, 24, 8, 0, 8, 8, 8, 16, false)
#undef MIRUX_INT_FORMAT

const int kIntegerList[kIntegerBlitFormatCount] = { -1, 1001, 1, 7, 3, 1002, 2, 5, 8, 1000, 13, 14, 4 };
// Position i here is the index the float Get functions take; kIntegerList does the same for
// integer formats, with its position 0 unused.
const int kFloatList[kFloatBlitFormatCount] = { 18, 19, 23, 20, 6, 15, 16, 17 };

// memcpy reads the 2- and 4-byte words with no alignment demand; the 3-byte case is put together
// with byte 0 lowest, as StorePixel writes it.
template<int Bytes>
inline uint32_t LoadPixel(const uint8_t* p)
{
    if (Bytes == 1)
        return p[0];
    if (Bytes == 2)
    {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    if (Bytes == 3)
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

template<int Bytes>
inline void StorePixel(uint8_t* p, uint32_t v)
{
    if (Bytes == 1)
        p[0] = static_cast<uint8_t>(v);
    else if (Bytes == 2)
    {
        const uint16_t h = static_cast<uint16_t>(v);
        memcpy(p, &h, 2);
    }
    else if (Bytes == 3)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
    else
        memcpy(p, &v, 4);
}

// Repeats the top bits into the low ones so full scale maps to 255: 5-bit 31 gives 248 | 7 = 255
// and 16 gives 132; 4 bits multiply by 17; 1 bit becomes 0 or 255; 8 bits pass through.
template<int Bits>
inline uint32_t Widen(uint32_t v)
{
    if (Bits == 1)
        return v != 0 ? 255u : 0u;
    if (Bits == 4)
        return v * 17u;
    if (Bits == 5)
        return (v << 3) | (v >> 2);
    if (Bits == 6)
        return (v << 2) | (v >> 4);
    return v;
}

template<int Bits, int Shift>
inline uint32_t Channel(uint32_t word)
{
    return (word >> Shift) & ((1u << Bits) - 1u);
}

struct Argb
{
    uint32_t a, r, g, b;
};

// An absent alpha reads as 255 and an absent colour as 0, so Alpha8 unpacks to black with its
// alpha. The (Bits ? Bits : 1) keeps the untaken branch instantiable for a zero width.
template<int F>
inline Argb Unpack(uint32_t w)
{
    typedef IntFormat<F> T;
    if (T::luminance)
        return Argb{ 255u, w & 0xFF, w & 0xFF, w & 0xFF };
    Argb c;
    c.a = T::aBits != 0 ? Widen<T::aBits>(Channel<(T::aBits ? T::aBits : 1), T::aShift>(w)) : 255u;
    c.r = T::rBits != 0 ? Widen<T::rBits>(Channel<(T::rBits ? T::rBits : 1), T::rShift>(w)) : 0u;
    c.g = T::gBits != 0 ? Widen<T::gBits>(Channel<(T::gBits ? T::gBits : 1), T::gShift>(w)) : 0u;
    c.b = T::bBits != 0 ? Widen<T::bBits>(Channel<(T::bBits ? T::bBits : 1), T::bShift>(w)) : 0u;
    return c;
}

// Keeps the top Bits of an 8-bit value: 255 into 5 bits at shift 11 gives 31 << 11; a zero width
// drops the channel, so alpha vanishes in formats without one.
template<int Bits, int Shift>
inline uint32_t Narrow(uint32_t v)
{
    return Bits == 0 ? 0u : (v >> (8 - Bits)) << Shift;
}

template<int F>
inline uint32_t Pack(const Argb& c)
{
    typedef IntFormat<F> T;
    if (T::luminance)
        return kGrey.channel[0][c.r] + kGrey.channel[1][c.g] + kGrey.channel[2][c.b];
    return Narrow<T::aBits, T::aShift>(c.a) | Narrow<T::rBits, T::rShift>(c.r) | Narrow<T::gBits, T::gShift>(c.g) |
        Narrow<T::bBits, T::bShift>(c.b);
}

// Between two 4-byte formats of 8-bit channels a conversion only moves bytes.
template<int S, int D>
constexpr bool IsByteShuffle()
{
    typedef IntFormat<S> TS;
    typedef IntFormat<D> TD;
    return TS::bytes == 4 && TD::bytes == 4 && !TS::luminance && !TD::luminance && TS::aBits == 8 && TS::rBits == 8 && TS::gBits == 8 &&
        TS::bBits == 8 && TD::aBits == 8 && TD::rBits == 8 && TD::gBits == 8 && TD::bBits == 8;
}

// The source byte that lands in destination byte k of a pixel.
template<int S, int D>
constexpr int ShuffleSourceByte(int k)
{
    typedef IntFormat<S> TS;
    typedef IntFormat<D> TD;
    // Example: from format 5 (a, r, g, b at shifts 0, 8, 16, 24) to format 4 (r, g, b, a at 0, 8,
    // 16, 24), destination bytes 0 to 3 take source bytes 1, 2, 3 and 0.
    return TD::aShift == 8 * k ? TS::aShift / 8 : TD::rShift == 8 * k ? TS::rShift / 8 : TD::gShift == 8 * k ? TS::gShift / 8 : TS::bShift / 8;
}

template<int S, int D>
uint64_t ShuffleLine(const uint8_t* __restrict src, uint8_t* __restrict dst, uint64_t count)
{
    constexpr int b0 = ShuffleSourceByte<S, D>(0), b1 = ShuffleSourceByte<S, D>(1), b2 = ShuffleSourceByte<S, D>(2), b3 = ShuffleSourceByte<S, D>(3);
    // Written byte by byte so that the compiler vectorises it.
    for (uint64_t i = 0; i < count * 4; i += 4)
    {
        dst[i] = src[i + b0];
        dst[i + 1] = src[i + b1];
        dst[i + 2] = src[i + b2];
        dst[i + 3] = src[i + b3];
    }
    // Returns every pixel as done, so the general loop in ConvertLine runs zero times for a
    // shuffle pair.
    return count;
}

template<int S, int D>
void ConvertLine(const BlitLine& line)
{
    // Source and destination rows never overlap; saying so lets the compiler
    // keep the pixel words in registers.
    const uint8_t* __restrict src = line.source0;
    uint8_t* __restrict dst = line.destination;
    uint64_t i = 0;
    // Chosen at compile time; every other pair unpacks each pixel to 8-bit channels and packs it
    // again, widening and narrowing on the way.
    if constexpr (IsByteShuffle<S, D>())
    {
        i = ShuffleLine<S, D>(src, dst, line.count);
        src += i * 4;
        dst += i * 4;
    }
    for (; i < line.count; ++i)
    {
        StorePixel<IntFormat<D>::bytes>(dst, Pack<D>(Unpack<S>(LoadPixel<IntFormat<S>::bytes>(src))));
        src += IntFormat<S>::bytes;
        dst += IntFormat<D>::bytes;
    }
}

// position is 16.16 fixed point whose top 16 bits pick the source pixel. Example: position 0 with
// step 0x8000 reads source pixels 0, 0, 1, 1, 2, and so on, doubling the row.
template<int Bytes>
void PointScaleLine(const BlitLine& line)
{
    uint8_t* dst = line.destination;
    uint32_t position = line.position;
    for (uint64_t i = 0; i < line.count; ++i)
    {
        memcpy(dst, line.source0 + static_cast<size_t>(position >> 16) * Bytes, Bytes);
        dst += Bytes;
        position += static_cast<uint32_t>(line.step);
    }
}

// One channel of a bilinear sample at its stored width, with weights of K bits.
template<int K, int Bits, int Shift>
inline uint32_t LerpChannel(uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1, uint32_t fx, uint32_t fy)
{
    if (Bits == 0)
        return 0;
    const uint32_t s = 1u << K;
    const uint32_t h0 = (Channel<(Bits ? Bits : 1), Shift>(a0) * (s - fx) + Channel<(Bits ? Bits : 1), Shift>(a1) * fx) >> K;
    const uint32_t h1 = (Channel<(Bits ? Bits : 1), Shift>(b0) * (s - fx) + Channel<(Bits ? Bits : 1), Shift>(b1) * fx) >> K;
    return ((h0 * (s - fy) + h1 * fy) >> K) << Shift;
}

// Format 7 uses 5-bit weights and formats 2 and 13 use 4-bit ones; the 16-bit fractions are cut to
// this many top bits.
template<int F>
constexpr int BilinearWeightBits()
{
    return F == 7 ? 5 : (F == 2 || F == 13) ? 4 : 8;
}

template<int F>
void BilinearScaleLine(const BlitLine& line)
{
    typedef IntFormat<F> T;
    constexpr int K = BilinearWeightBits<F>();
    constexpr int kBytes = T::bytes;
    // Luminance is one 8-bit channel at the bottom of its byte.
    constexpr int rBits = T::luminance ? 8 : T::rBits;
    uint8_t* dst = line.destination;
    uint32_t position = line.position;
    // Example: K 5 and verticalFraction 0x8000 give fy 16, half of 32.
    const uint32_t fy = line.verticalFraction >> (16 - K);
    for (uint64_t i = 0; i < line.count; ++i)
    {
        const size_t x = static_cast<size_t>(position >> 16) * kBytes;
        const uint32_t fx = (position >> (16 - K)) & ((1u << K) - 1u);
        // Each sample also reads the pixel after position >> 16, in both rows, so source rows must
        // hold one pixel more than the last index the positions reach.
        const uint32_t a0 = LoadPixel<kBytes>(line.source0 + x), a1 = LoadPixel<kBytes>(line.source0 + x + kBytes);
        const uint32_t b0 = LoadPixel<kBytes>(line.source1 + x), b1 = LoadPixel<kBytes>(line.source1 + x + kBytes);
        const uint32_t v = LerpChannel<K, T::aBits, T::aShift>(a0, a1, b0, b1, fx, fy) |
            LerpChannel<K, rBits, T::rShift>(a0, a1, b0, b1, fx, fy) | LerpChannel<K, T::gBits, T::gShift>(a0, a1, b0, b1, fx, fy) |
            LerpChannel<K, T::bBits, T::bShift>(a0, a1, b0, b1, fx, fy);
        StorePixel<kBytes>(dst, v);
        dst += kBytes;
        position += static_cast<uint32_t>(line.step);
    }
}

// --- Float and half formats: component index of alpha, red, green, blue (-1 absent).

template<int F> struct FloatFormat;

// index[k] is the component position of alpha, red, green, blue; format 20 stores red, green,
// blue, alpha, while format 6 stores alpha first.
#define MIRUX_FLOAT_FORMAT(F, HALF, COMPS, AI, RI, GI, BI) \
    template<> struct FloatFormat<F> \
    { \
        static constexpr bool half = HALF; \
        static constexpr int components = COMPS, index[4] = { AI, RI, GI, BI }; \
    };

MIRUX_FLOAT_FORMAT(18, false, 1, -1, 0, -1, -1)
MIRUX_FLOAT_FORMAT(19, false, 2, -1, 0, 1, -1)
MIRUX_FLOAT_FORMAT(23, false, 3, -1, 0, 1, 2)
MIRUX_FLOAT_FORMAT(20, false, 4, 3, 0, 1, 2)
MIRUX_FLOAT_FORMAT(6, false, 4, 0, 1, 2, 3)
MIRUX_FLOAT_FORMAT(15, true, 1, -1, 0, -1, -1)
MIRUX_FLOAT_FORMAT(16, true, 2, -1, 0, 1, -1)
MIRUX_FLOAT_FORMAT(17, true, 4, 3, 0, 1, 2)
#undef MIRUX_FLOAT_FORMAT

template<bool Half>
inline float LoadComponent(const uint8_t* p, int index)
{
    // index counts components, so its byte offset is 2 or 4 times it depending on Half.
    if (Half)
    {
        uint16_t h;
        memcpy(&h, p + index * 2, 2);
        return HalfToFloat(h);
    }
    float f;
    memcpy(&f, p + index * 4, 4);
    return f;
}

template<bool Half>
inline void StoreComponent(uint8_t* p, int index, float value)
{
    if (Half)
    {
        const uint16_t h = FloatToHalf(value);
        memcpy(p + index * 2, &h, 2);
    }
    else
        memcpy(p + index * 4, &value, 4);
}

template<int F>
constexpr int FloatPixelBytes()
{
    return FloatFormat<F>::components * (FloatFormat<F>::half ? 2 : 4);
}

template<int F>
void ARGB32ToFloatLine(const BlitLine& line)
{
    typedef FloatFormat<F> T;
    const float kInv255 = 1.0f / 255.0f;
    const uint8_t* src = line.source0;
    uint8_t* dst = line.destination;
    for (uint64_t i = 0; i < line.count; ++i)
    {
        // Source bytes 0 to 3 are taken as alpha, red, green, blue, as ARGB32's shifts 0, 8, 16,
        // 24 place them; components the float format lacks are dropped, so format 18 keeps only
        // red / 255.
        for (int c = 0; c < 4; ++c)
            if (T::index[c] >= 0)
                StoreComponent<T::half>(dst, T::index[c], static_cast<float>(src[c]) * kInv255);
        src += 4;
        dst += FloatPixelBytes<F>();
    }
}

template<int F>
void FloatToARGB32Line(const BlitLine& line)
{
    typedef FloatFormat<F> T;
    const uint8_t* src = line.source0;
    uint8_t* dst = line.destination;
    for (uint64_t i = 0; i < line.count; ++i)
    {
        for (int c = 0; c < 4; ++c)
            dst[c] = T::index[c] >= 0 ? NormalizedToByte(LoadComponent<T::half>(src, T::index[c])) : 255;
        src += FloatPixelBytes<F>();
        dst += 4;
    }
}

template<int S, int D>
void FloatToFloatLine(const BlitLine& line)
{
    typedef FloatFormat<S> TS;
    typedef FloatFormat<D> TD;
    const uint8_t* src = line.source0;
    uint8_t* dst = line.destination;
    for (uint64_t i = 0; i < line.count; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (TD::index[c] < 0)
                continue;
            // An absent source component becomes 1.0; matching precision copies the stored bytes
            // unchanged, while a float and half mix goes through HalfToFloat or FloatToHalf.
            if (TS::index[c] < 0)
                StoreComponent<TD::half>(dst, TD::index[c], 1.0f);
            else if (TS::half == TD::half)
                memcpy(dst + TD::index[c] * (TD::half ? 2 : 4), src + TS::index[c] * (TS::half ? 2 : 4), TD::half ? 2 : 4);
            else
                StoreComponent<TD::half>(dst, TD::index[c], LoadComponent<TS::half>(src, TS::index[c]));
        }
        src += FloatPixelBytes<S>();
        dst += FloatPixelBytes<D>();
    }
}

template<int F>
void BilinearFloatLine(const BlitLine& line)
{
    typedef FloatFormat<F> T;
    constexpr int kBytes = FloatPixelBytes<F>();
    const float fy = line.verticalFractionFloat;
    uint8_t* dst = line.destination;
    uint32_t position = line.position;
    for (uint64_t i = 0; i < line.count; ++i)
    {
        const size_t x = static_cast<size_t>(position >> 16) * kBytes;
        // fx is the 16-bit fraction of position as a float in [0, 1); fy comes ready on the line.
        const float fx = static_cast<float>(position & 0xFFFF) * (1.0f / 65536.0f);
        // Every stored component, alpha included, is blended with the same weights, in storage
        // order rather than through index.
        for (int c = 0; c < T::components; ++c)
        {
            const float a0 = LoadComponent<T::half>(line.source0 + x, c), a1 = LoadComponent<T::half>(line.source0 + x + kBytes, c);
            const float b0 = LoadComponent<T::half>(line.source1 + x, c), b1 = LoadComponent<T::half>(line.source1 + x + kBytes, c);
            const float value = (1.0f - fy) * ((1.0f - fx) * a0 + fx * a1) + fy * ((1.0f - fx) * b0 + fx * b1);
            StoreComponent<T::half>(dst, c, value);
        }
        dst += kBytes;
        position += static_cast<uint32_t>(line.step);
    }
}

// --- The tables.

template<int S>
struct IntegerRow
{
    // d is an integer format position, mapped to the same format codes as kIntegerList; anything
    // outside 1 to 12 gives null.
    static BlitKernel Get(int d)
    {
        switch (d)
        {
        case 1: return &ConvertLine<S, 1001>;
        case 2: return &ConvertLine<S, 1>;
        case 3: return &ConvertLine<S, 7>;
        case 4: return &ConvertLine<S, 3>;
        case 5: return &ConvertLine<S, 1002>;
        case 6: return &ConvertLine<S, 2>;
        case 7: return &ConvertLine<S, 5>;
        case 8: return &ConvertLine<S, 8>;
        case 9: return &ConvertLine<S, 1000>;
        case 10: return &ConvertLine<S, 13>;
        case 11: return &ConvertLine<S, 14>;
        case 12: return &ConvertLine<S, 4>;
        default: return nullptr;
        }
    }
};

// The 41 direct pairs (source position, destination positions); every other
// pair goes through ARGB32 in the blitter.
struct DirectPairs
{
    int source;
    // Unused slots stay zero, which IsDirectPair never matches.
    int destinations[12];
};

const DirectPairs kDirectPairs[] = {
    { 1, { 3, 4, 6, 7 } },                                // Luminance8
    { 2, { 7 } },                                         // Alpha8
    { 3, { 1, 4, 6, 7, 8 } },                             // RGB565
    { 4, { 1, 3, 6, 7 } },                                // RGB24
    { 5, { 7, 12 } },                                     // ARGB1555
    { 6, { 1, 3, 4, 7, 9 } },                             // ARGB4444
    { 7, { 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12 } },        // ARGB32
    { 8, { 7 } },                                         // BGR24
    { 9, { 7 } },                                         // ABGR32
    { 10, { 7, 9 } },                                     // RGBA4444
    { 11, { 7, 9 } },                                     // BGRA32
    { 12, { 5, 7, 9 } },                                  // RGBA32
};

bool IsDirectPair(int s, int d)
{
    for (const DirectPairs& row : kDirectPairs)
        if (row.source == s)
            for (int candidate : row.destinations)
                if (candidate == d && d != 0)
                    return true;
    return false;
}

// Instantiates ConvertLine for all 12 x 12 position pairs, same-format pairs included;
// GetIntegerBlitConverter and GetByteShuffleBlitConverter decide which are handed out.
BlitKernel AnyIntegerConverter(int s, int d)
{
    switch (s)
    {
    case 1: return IntegerRow<1001>::Get(d);
    case 2: return IntegerRow<1>::Get(d);
    case 3: return IntegerRow<7>::Get(d);
    case 4: return IntegerRow<3>::Get(d);
    case 5: return IntegerRow<1002>::Get(d);
    case 6: return IntegerRow<2>::Get(d);
    case 7: return IntegerRow<5>::Get(d);
    case 8: return IntegerRow<8>::Get(d);
    case 9: return IntegerRow<1000>::Get(d);
    case 10: return IntegerRow<13>::Get(d);
    case 11: return IntegerRow<14>::Get(d);
    case 12: return IntegerRow<4>::Get(d);
    default: return nullptr;
    }
}

// K is one of the kernel wrappers below; index follows kFloatList, and anything outside 0 to 7
// gives null.
template<template<int> class K>
BlitKernel FloatEntry(int index)
{
    switch (index)
    {
    case 0: return &K<18>::Run;
    case 1: return &K<19>::Run;
    case 2: return &K<23>::Run;
    case 3: return &K<20>::Run;
    case 4: return &K<6>::Run;
    case 5: return &K<15>::Run;
    case 6: return &K<16>::Run;
    case 7: return &K<17>::Run;
    default: return nullptr;
    }
}

template<int F> struct ToFloatKernel { static void Run(const BlitLine& l) { ARGB32ToFloatLine<F>(l); } };
template<int F> struct FromFloatKernel { static void Run(const BlitLine& l) { FloatToARGB32Line<F>(l); } };
template<int F> struct BilinearFloatKernel { static void Run(const BlitLine& l) { BilinearFloatLine<F>(l); } };
template<int S> struct FloatRow
{
    // Nested so that FloatRow<S>::To has the single int parameter FloatEntry expects, fixing the
    // source while FloatEntry picks the destination.
    template<int D> struct To { static void Run(const BlitLine& l) { FloatToFloatLine<S, D>(l); } };
};

// Swaps count elements of Size bytes one at a time through a small stack copy.
template<int Size>
void SwapElements(uint8_t* a, uint8_t* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t t[Size];
        memcpy(t, a, Size);
        memcpy(a, b, Size);
        memcpy(b, t, Size);
        a += Size;
        b += Size;
    }
}
}

int GetIntegerBlitFormatIndex(int format)
{
    // Starts at 1 so the placeholder in slot 0 is never returned; an unknown format gives -1.
    for (int i = 1; i < kIntegerBlitFormatCount; ++i)
        if (kIntegerList[i] == format)
            return i;
    return -1;
}

int GetFloatBlitFormatIndex(int format)
{
    for (int i = 0; i < kFloatBlitFormatCount; ++i)
        if (kFloatList[i] == format)
            return i;
    return -1;
}

BlitKernel GetIntegerBlitConverter(int s, int d)
{
    // Null for any pair kDirectPairs does not list, same-format pairs included.
    return IsDirectPair(s, d) ? AnyIntegerConverter(s, d) : nullptr;
}

BlitKernel GetByteShuffleBlitConverter(int s, int d)
{
    // Positions 7, 9, 11 and 12 are the four 4-byte formats with 8-bit channels, so every pair
    // accepted here takes ConvertLine's byte-shuffle path, including pairs such as 9 to 12 that
    // kDirectPairs leaves out.
    const auto four = [](int i) { return i == 7 || i == 9 || i == 11 || i == 12; };
    if (s == d || !four(s) || !four(d))
        return nullptr;
    return AnyIntegerConverter(s, d);
}

// Point scaling copies whole pixels without looking at their channels, so only the pixel size
// matters; sizes outside 1 to 4 give null.
BlitKernel GetPointBlitScaler(int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
    case 1: return &PointScaleLine<1>;
    case 2: return &PointScaleLine<2>;
    case 3: return &PointScaleLine<3>;
    case 4: return &PointScaleLine<4>;
    default: return nullptr;
    }
}

BlitKernel GetBilinearBlitScaler(int index)
{
    switch (index)
    {
    case 1: return &BilinearScaleLine<1001>;
    case 2: return &BilinearScaleLine<1>;
    case 3: return &BilinearScaleLine<7>;
    case 4: return &BilinearScaleLine<3>;
    case 6: return &BilinearScaleLine<2>;
    case 7: return &BilinearScaleLine<5>;
    case 8: return &BilinearScaleLine<8>;
    case 9: return &BilinearScaleLine<1000>;
    case 10: return &BilinearScaleLine<13>;
    case 11: return &BilinearScaleLine<14>;
    case 12: return &BilinearScaleLine<4>;
    default: return nullptr;   // the empty slot and ARGB1555
    }
}

BlitKernel GetARGB32ToFloatBlitConverter(int index)
{
    return FloatEntry<ToFloatKernel>(index);
}

BlitKernel GetFloatToARGB32BlitConverter(int index)
{
    return FloatEntry<FromFloatKernel>(index);
}

BlitKernel GetBilinearFloatBlitScaler(int index)
{
    return FloatEntry<BilinearFloatKernel>(index);
}

BlitKernel GetFloatBlitConverter(int s, int d)
{
    // Null for a same-format pair, and FloatEntry gives null for a destination outside 0 to 7.
    if (s == d)
        return nullptr;
    switch (s)
    {
    case 0: return FloatEntry<FloatRow<18>::To>(d);
    case 1: return FloatEntry<FloatRow<19>::To>(d);
    case 2: return FloatEntry<FloatRow<23>::To>(d);
    case 3: return FloatEntry<FloatRow<20>::To>(d);
    case 4: return FloatEntry<FloatRow<6>::To>(d);
    case 5: return FloatEntry<FloatRow<15>::To>(d);
    case 6: return FloatEntry<FloatRow<16>::To>(d);
    case 7: return FloatEntry<FloatRow<17>::To>(d);
    default: return nullptr;
    }
}

// The buffer only grows: a request that fits reuses it, and a larger one frees it and allocates
// anew without keeping the contents. Example: 4 bytes per pixel and 100 pixels allocate 404 bytes
// and zero the last 4, one pixel past capacity, so a kernel reading the pixel after the last, as
// the bilinear scalers do, finds defined bytes.
void EnsureBlitScratchLine(BlitConverter& pair, uint32_t pixels)
{
    if (pair.scratch != nullptr && pair.scratchCapacity >= pixels)
        return;
    FreeBlitScratchLine(pair);
    const size_t bytes = static_cast<size_t>(pair.scratchBytesPerPixel) * (static_cast<size_t>(pixels) + 1);
    pair.scratch = static_cast<uint8_t*>(MIRUX_MALLOC(kMemNewDelete, bytes));
    memset(pair.scratch + bytes - pair.scratchBytesPerPixel, 0, pair.scratchBytesPerPixel);
    pair.scratchCapacity = pixels;
}

// Leaves the pair with no buffer and capacity 0, so a second call does nothing more and the next
// Ensure allocates.
void FreeBlitScratchLine(BlitConverter& pair)
{
    if (pair.scratch != nullptr)
        MIRUX_FREE(kMemNewDelete, pair.scratch);
    pair.scratch = nullptr;
    pair.scratchCapacity = 0;
}

// In two steps, first reads the caller's sources and writes count pixels into scratch, then second
// reads scratch as source0 and writes the caller's destination; every other field, such as
// position and step, passes to both unchanged.
void RunBlitConverter(BlitConverter& pair, const BlitLine& line)
{
    if (!pair.twoStep)
    {
        pair.first(line);
        return;
    }
    // count is cut to 32 bits for the capacity, so a line must fit in a uint32_t pixel count.
    EnsureBlitScratchLine(pair, static_cast<uint32_t>(line.count));
    BlitLine toScratch = line;
    toScratch.destination = pair.scratch;
    pair.first(toScratch);
    BlitLine fromScratch = line;
    fromScratch.source0 = pair.scratch;
    pair.second(fromScratch);
}

void SwapRowElements(uint8_t* a, uint8_t* b, size_t count, int elementSize)
{
    // Element sizes outside 1 to 4 swap nothing.
    switch (elementSize)
    {
    case 1: SwapElements<1>(a, b, count); break;
    case 2: SwapElements<2>(a, b, count); break;
    case 3: SwapElements<3>(a, b, count); break;
    case 4: SwapElements<4>(a, b, count); break;
    default: break;
    }
}

uint32_t GetBlitGreyWeight(int channel, int value)
{
    // value is masked to its low byte; channel must be 0, 1 or 2 and is not checked.
    return kGrey.channel[channel][value & 0xFF];
}

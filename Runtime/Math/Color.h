// The engine's two colour values: ColorRGBAf (four floats, nominally 0-1)
// and ColorRGBA32 (four bytes r, g, b, a in memory order, read as the
// little-endian word r | g << 8 | b << 16 | a << 24), the conversions
// between them, and the kelvin-to-tint conversion lights use.
//
// Float to byte everywhere is the truncation of clamp(c, 0, 1)·255 + 0.5,
// where anything not above 0 (NaN included) becomes 0; byte to float is
// byte / 255.
//
// Both types serialize as "ColorRGBA": the float colour as four "float"
// fields "r", "g", "b", "a"; the byte colour as one "unsigned int" "rgba"
// whose bytes stay r, g, b, a in the stream whatever its byte order.
//
// Threading: plain values, pure functions.
//
//   const ColorRGBA32 bytes = ColorRGBA32::FromFloatColor(ColorRGBAf(0.5f, 0.0f, 1.0f, 1.0f)); // (128, 0, 255, 255)
//   const ColorRGBAf tint = CorrelatedColorTemperatureToRGB(6500.0f);
#pragma once

#include <cstdint>

struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    static const char* GetTypeString() { return "ColorRGBA"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

inline bool operator==(const ColorRGBAf& x, const ColorRGBAf& y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
inline bool operator!=(const ColorRGBAf& x, const ColorRGBAf& y) { return !(x == y); }

// One channel to a byte: the truncation of clamp(c, 0, 1)·255 + 0.5; values
// not above 0, NaN among them, give 0.
inline uint8_t NormalizedToByte(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c > 1.0f)
        c = 1.0f;
    return uint8_t(c * 255.0f + 0.5f);
}

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    static ColorRGBA32 FromFloatColor(const ColorRGBAf& c)
    {
        return ColorRGBA32(NormalizedToByte(c.r), NormalizedToByte(c.g), NormalizedToByte(c.b), NormalizedToByte(c.a));
    }
    ColorRGBAf ToFloatColor() const { return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

    uint32_t GetPacked() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
    static ColorRGBA32 FromPacked(uint32_t word)
    {
        return ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
    }

    static const char* GetTypeString() { return "ColorRGBA"; }

    // The stream holds the bytes r, g, b, a whatever its byte order, so a
    // reader of swapped data swaps the word once more. (Writers always write
    // the platform's order.)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t word = GetPacked();
        if constexpr (TransferFunction::IsReading())
        {
            const bool swapped = transfer.ConvertEndianess();
            if (swapped)
                word = __builtin_bswap32(word);
            transfer.Transfer(word, "rgba");
            if (swapped)
                word = __builtin_bswap32(word);
            *this = FromPacked(word);
        }
        else
        {
            transfer.Transfer(word, "rgba");
        }
    }
};

inline bool operator==(const ColorRGBA32& x, const ColorRGBA32& y) { return x.GetPacked() == y.GetPacked(); }
inline bool operator!=(const ColorRGBA32& x, const ColorRGBA32& y) { return !(x == y); }

// The RGB tint of a black body at `kelvin`: below 1000 K as at 1000 K,
// above 40000 K as at 40000 K; channels clamped to [0, 1], alpha 1.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);

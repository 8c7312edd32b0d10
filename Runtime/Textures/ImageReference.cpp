/*
 * Copies, converts, scales, flips and clears images described by ImageReference, a view of pixels
 * with a format, a size and a signed row stride; Image owns such pixel memory. BlitImage is the
 * entry point: it clips offset blits, reads a flipped source bottom-up, or hands high-quality
 * resizes to ResampleImage through a chosen working format. CoreBlit then picks a plain row copy,
 * a per-row conversion, an integer scaler or the float path. PrepareConverter supplies conversions
 * as one or two kernels, and two-step ones pass through ARGB32. Scalers read source rows through a
 * two-row cache in a working format, and Image temporaries hold the intermediate results.
 */
#include "Runtime/Textures/ImageReference.h"

// Sections: validity and views | converter pairs | core blit (copy, convert,
// integer scaling) | float blit | entry points | clear and flip | Image.

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Textures/BlitKernels.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/ImageResample.h"

namespace
{
// Formats named in this file; every two-step conversion passes through kFormatARGB32.
enum
{
    kFormatARGB32 = 5,
    kFormatRGBA32 = 4,
    kFormatRGBAFloat = 20,
};

// --- Validity and views

int BytesPerPixel(int format)
{
    return GetBytesFromTextureFormat(format);
}

bool IsFloatOrHalf(int format)
{
    return GetFloatBlitFormatIndex(format) >= 0;
}

// An image with no pixels or a zero size makes CoreBlit do nothing.
bool HasPixels(const ImageReference& image)
{
    return image.pixels != nullptr && image.width > 0 && image.height > 0;
}

// Row offsets use the signed rowBytes, so a negative stride walks upwards.
uint8_t* RowPointer(const ImageReference& image, int row)
{
    return image.pixels + static_cast<ptrdiff_t>(row) * image.rowBytes;
}

// Keeps the same pixels, with row 0 at the last row and a negated stride, so a reader sees the
// image upside down without a copy; for height 3 and stride 12, row 0 begins 24 bytes in and row 1
// at 12.
ImageReference BottomUpView(const ImageReference& image)
{
    ImageReference view = image;
    view.pixels = RowPointer(image, image.height - 1);
    view.rowBytes = -image.rowBytes;
    return view;
}

// --- Converter pairs

// One or two kernels from `source` to `destination` (formats differ); false
// where no conversion exists.
bool PrepareConverter(int source, int destination, BlitConverter& pair)
{
    // The pair is reset first, so a false return leaves no kernel from an earlier attempt. Format
    // kinds are told apart by which index lookup is non-negative.
    pair = BlitConverter();
    const int sf = GetFloatBlitFormatIndex(source);
    const int df = GetFloatBlitFormatIndex(destination);
    const int si = GetIntegerBlitFormatIndex(source);
    const int di = GetIntegerBlitFormatIndex(destination);
    const int argb = GetIntegerBlitFormatIndex(kFormatARGB32);
    if (sf >= 0 && df >= 0)
    {
        pair.first = GetFloatBlitConverter(sf, df);
        return pair.first != nullptr;
    }
    // Float to integer converts to ARGB32 first, then adds an integer kernel from ARGB32 unless
    // ARGB32 is already the destination.
    if (sf >= 0)
    {
        if (di < 0)
            return false;
        pair.first = GetFloatToARGB32BlitConverter(sf);
        if (destination != kFormatARGB32)
        {
            pair.twoStep = true;
            pair.second = GetIntegerBlitConverter(argb, di);
        }
        return pair.first != nullptr && (!pair.twoStep || pair.second != nullptr);
    }
    // Integer to float mirrors this: ARGB32 sources convert directly, and others go to ARGB32
    // first.
    if (df >= 0)
    {
        if (si < 0)
            return false;
        if (source == kFormatARGB32)
            pair.first = GetARGB32ToFloatBlitConverter(df);
        else
        {
            pair.twoStep = true;
            pair.first = GetIntegerBlitConverter(si, argb);
            pair.second = GetARGB32ToFloatBlitConverter(df);
        }
        return pair.first != nullptr && (!pair.twoStep || pair.second != nullptr);
    }
    if (si < 0 || di < 0)
        return false;
    // Integer to integer tries a direct kernel, then a byte shuffle, and only then two steps
    // through ARGB32.
    pair.first = GetIntegerBlitConverter(si, di);
    if (pair.first == nullptr)
        pair.first = GetByteShuffleBlitConverter(si, di);
    if (pair.first != nullptr)
        return true;
    pair.twoStep = true;
    pair.first = GetIntegerBlitConverter(si, argb);
    pair.second = GetIntegerBlitConverter(argb, di);
    return pair.first != nullptr && pair.second != nullptr;
}

// Releases the pair's scratch line when it goes out of scope, on every return path.
struct ScopedConverter
{
    BlitConverter pair;
    ~ScopedConverter() { FreeBlitScratchLine(pair); }
};

// Converts row by row over the overlap of both images; returns false without touching the
// destination when no converter exists.
bool ConvertImage(const ImageReference& destination, const ImageReference& source)
{
    ScopedConverter converter;
    if (!PrepareConverter(source.format, destination.format, converter.pair))
        return false;
    BlitLineLoop(destination, source, converter.pair);
    return true;
}

// Same-format copy over the smaller width and height of the two images.
void CopyRows(const ImageReference& destination, const ImageReference& source)
{
    const int rows = std::min(destination.height, source.height);
    const size_t bytes = static_cast<size_t>(std::min(destination.width, source.width)) * BytesPerPixel(source.format);
    for (int y = 0; y < rows; ++y)
        memmove(RowPointer(destination, y), RowPointer(source, y), bytes);
}

// 16.16 stepping along one axis.
struct Stepping
{
    // The first sample position in source pixels as 16.16 fixed point; step is added once per
    // destination pixel.
    uint32_t start;
    uint32_t step;
};

// Point scaling samples at the middle of each step. Bilinear shrinking also centres each step,
// then subtracts half a texel. Bilinear enlarging spreads the destination so its first and last
// pixels land on the source's first and last.
Stepping ComputeStepping(int sourceSize, int destinationSize, int mode)
{
    const uint64_t whole = static_cast<uint64_t>(sourceSize) << 16;
    // Shrinking 4 to 2: step is 131072 (2.0) and start is 65536, so source pixels 1 and 3 are
    // picked.
    if (mode == kImageBlitPointScale)
    {
        const uint32_t step = static_cast<uint32_t>(whole / static_cast<uint64_t>(destinationSize));
        return Stepping{ step >> 1, step };
    }
    // Shrinking 4 to 2: step 2.0 and start 0.5, so samples at 0.5 and 2.5 each blend a pair of
    // source pixels.
    if (destinationSize < sourceSize)
    {
        const uint32_t step = static_cast<uint32_t>(whole / static_cast<uint64_t>(destinationSize));
        return Stepping{ step / 2 - 32768, step };
    }
    // Enlarging 2 to 4: (131072 - 65536) / 3 gives step 21845 and positions 0, 21845, 43690 and
    // 65535, ending just short of source pixel 1. A one-pixel destination divides by 1.
    const uint64_t intervals = destinationSize > 1 ? static_cast<uint64_t>(destinationSize - 1) : 1;
    return Stepping{ 0, static_cast<uint32_t>((whole - 65536) / intervals) };
}

// Source rows a scaler reads, copied or converted into the working format
// with one spare zero pixel after each; the previous destination row's rows
// are reused.
class ScaledRowCache
{
public:
    // Each slot has one spare pixel, zeroed here and outside the count of pixels a row load
    // writes, so it stays zero.
    ScaledRowCache(const ImageReference& source, int workingFormat, BlitConverter* converter)
        : m_Source(source), m_Converter(converter)
    {
        m_Bytes = static_cast<size_t>(source.width + 1) * BytesPerPixel(workingFormat);
        for (int i = 0; i < 2; ++i)
        {
            m_Rows[i] = static_cast<uint8_t*>(MIRUX_MALLOC(kMemNewDelete, m_Bytes));
            memset(m_Rows[i], 0, m_Bytes);
            m_Index[i] = -1;
        }
    }
    ~ScaledRowCache()
    {
        for (uint8_t* row : m_Rows)
            MIRUX_FREE(kMemNewDelete, row);
    }

    // Returns a cached row when either slot holds it. Otherwise it loads the row into the slot not
    // used last, so the rows r and r+1 requested for one destination row can both stay resident.
    const uint8_t* Row(int sourceRow)
    {
        for (int i = 0; i < 2; ++i)
            if (m_Index[i] == sourceRow)
            {
                m_LastUsed = i;
                return m_Rows[i];
            }
        // m_LastUsed starts at 1, so the first load goes to slot 0.
        const int slot = 1 - m_LastUsed;
        const uint8_t* from = RowPointer(m_Source, sourceRow);
        // With a converter the row is converted into the working format; without one it is copied
        // in the source format.
        if (m_Converter != nullptr)
        {
            BlitLine line;
            line.destination = m_Rows[slot];
            line.source0 = from;
            line.count = static_cast<uint64_t>(m_Source.width);
            RunBlitConverter(*m_Converter, line);
        }
        else
            memcpy(m_Rows[slot], from, static_cast<size_t>(m_Source.width) * BytesPerPixel(m_Source.format));
        m_Index[slot] = sourceRow;
        m_LastUsed = slot;
        return m_Rows[slot];
    }

private:
    ImageReference m_Source;
    BlitConverter* m_Converter;
    size_t m_Bytes = 0;
    uint8_t* m_Rows[2] = {};
    int m_Index[2] = { -1, -1 };
    int m_LastUsed = 1;
};

// Working formats for bilinear integer scaling, in order of preference; the first that matches
// either side is used.
const int kBilinearPriority[] = { 5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, 1001 };

// Scaling runs in one working format. Source rows convert into it through the row cache, the
// scaler writes a destination row in it, and a second converter turns that row into the
// destination format. Returns without a message when either converter is missing.
void ScaledIntegerBlit(const ImageReference& destination, const ImageReference& source, int mode)
{
    int working = 0;
    // For point scaling the working format is the source's when shrinking and the destination's
    // otherwise, so conversion runs on the narrower width.
    if (source.format == destination.format)
        working = source.format;
    else if (mode == kImageBlitPointScale)
        working = destination.width < source.width ? source.format : destination.format;
    else
        for (int candidate : kBilinearPriority)
            if (candidate == source.format || candidate == destination.format)
            {
                working = candidate;
                break;
            }
    BlitKernel scaler = nullptr;
    if (working != 0)
        scaler = mode == kImageBlitPointScale ? GetPointBlitScaler(BytesPerPixel(working))
                                              : GetBilinearBlitScaler(GetIntegerBlitFormatIndex(working));
    // Without a match, or without a scaler for it, scaling falls back to ARGB32 with 4-byte
    // pixels.
    if (scaler == nullptr)
    {
        working = kFormatARGB32;
        scaler = mode == kImageBlitPointScale ? GetPointBlitScaler(4) : GetBilinearBlitScaler(GetIntegerBlitFormatIndex(working));
    }

    ScopedConverter toWorking, fromWorking;
    if (source.format != working && !PrepareConverter(source.format, working, toWorking.pair))
        return;
    if (working != destination.format && !PrepareConverter(working, destination.format, fromWorking.pair))
        return;

    const Stepping horizontal = ComputeStepping(source.width, destination.width, mode);
    const Stepping vertical = ComputeStepping(source.height, destination.height, mode);
    ScaledRowCache rows(source, working, source.format != working ? &toWorking.pair : nullptr);

    // A separate working line exists only when the working format differs from the destination's;
    // otherwise the scaler writes straight into the destination row. Like the cached rows, it has
    // one spare pixel.
    uint8_t* workingLine = nullptr;
    const size_t workingBytes = static_cast<size_t>(destination.width + 1) * BytesPerPixel(working);
    if (working != destination.format)
        workingLine = static_cast<uint8_t*>(MIRUX_MALLOC(kMemNewDelete, workingBytes));

    uint32_t position = vertical.start;
    for (int y = 0; y < destination.height; ++y)
    {
        // The integer part picks the source row, clamped to the last row.
        const int r = std::min(static_cast<int>(position >> 16), source.height - 1);
        BlitLine line;
        line.destination = workingLine != nullptr ? workingLine : RowPointer(destination, y);
        line.source0 = rows.Row(r);
        // Bilinear blends row r with r+1, using r again on the last row; point scaling reads only
        // r.
        line.source1 = mode == kImageBlitPointScale ? line.source0 : rows.Row(r + 1 < source.height ? r + 1 : r);
        line.count = static_cast<uint64_t>(destination.width);
        line.position = horizontal.start;
        line.step = static_cast<int32_t>(horizontal.step);
        // The low 16 bits are the vertical blend weight between the two rows.
        line.verticalFraction = position & 0xFFFF;
        scaler(line);
        if (workingLine != nullptr)
        {
            BlitLine out;
            out.destination = RowPointer(destination, y);
            out.source0 = workingLine;
            out.count = line.count;
            RunBlitConverter(fromWorking.pair, out);
        }
        position += vertical.step;
    }
    if (workingLine != nullptr)
        MIRUX_FREE(kMemNewDelete, workingLine);
}

// --- Float blit

void BilinearFloatBlit(const ImageReference& destination, const ImageReference& source)
{
    // Float scaling needs matching formats; FloatBlit converts before or after the scaling so that
    // this holds.
    if (source.format != destination.format)
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    BlitKernel scaler = GetBilinearFloatBlitScaler(GetFloatBlitFormatIndex(source.format));
    if (scaler == nullptr)
        return;
    const Stepping horizontal = ComputeStepping(source.width, destination.width, kImageBlitBilinearScale);
    const Stepping vertical = ComputeStepping(source.height, destination.height, kImageBlitBilinearScale);
    ScaledRowCache rows(source, source.format, nullptr);
    uint32_t position = vertical.start;
    for (int y = 0; y < destination.height; ++y)
    {
        const int r = std::min(static_cast<int>(position >> 16), source.height - 1);
        BlitLine line;
        line.destination = RowPointer(destination, y);
        line.source0 = rows.Row(r);
        line.source1 = rows.Row(r + 1 < source.height ? r + 1 : r);
        line.count = static_cast<uint64_t>(destination.width);
        line.position = horizontal.start;
        line.step = static_cast<int32_t>(horizontal.step);
        // The 16-bit fraction as a float, so 32768 becomes 0.5.
        line.verticalFractionFloat = static_cast<float>(position & 0xFFFF) / 65536.0f;
        scaler(line);
        position += vertical.step;
    }
}

// Unscaled blits only convert. A scaled float source is scaled into a temporary of its own format
// at the destination size, then converted. A scaled integer source is converted at its own size,
// then scaled into the destination.
void FloatBlit(const ImageReference& destination, const ImageReference& source, bool scaled)
{
    const bool sourceFloat = IsFloatOrHalf(source.format);
    const bool destinationFloat = IsFloatOrHalf(destination.format);
    if (!scaled)
    {
        ConvertImage(destination, source);
        return;
    }
    if (sourceFloat && destinationFloat)
        BilinearFloatBlit(destination, source);
    else if (sourceFloat)
    {
        // Checks that the conversion exists before any temporary is allocated.
        BlitConverter probe;
        if (!PrepareConverter(source.format, destination.format, probe))
            return;
        Image scaledSource(destination.width, destination.height, source.format);
        BilinearFloatBlit(scaledSource, source);
        ConvertImage(destination, scaledSource);
    }
    else
    {
        BlitConverter probe;
        if (!PrepareConverter(source.format, destination.format, probe))
            return;
        Image converted(source.width, source.height, destination.format);
        ConvertImage(converted, source);
        BilinearFloatBlit(destination, converted);
    }
}

// --- Core blit

void CoreBlit(const ImageReference& destination, const ImageReference& source, int mode)
{
    // Unscaled blits cover only the overlap of the two sizes.
    if (!HasPixels(destination) || !HasPixels(source))
        return;
    // Different sizes count as scaling only in point or bilinear mode; in any other mode the
    // overlap is copied or converted.
    const bool scaled = (source.width != destination.width || source.height != destination.height) &&
        (mode == kImageBlitPointScale || mode == kImageBlitBilinearScale);
    // A float or half format on either side takes the float path before any integer conversion is
    // tried.
    if (!scaled && source.format == destination.format)
        CopyRows(destination, source);
    else if (IsFloatOrHalf(source.format) || IsFloatOrHalf(destination.format))
        FloatBlit(destination, source, scaled);
    else if (!scaled)
        ConvertImage(destination, source);
    else
        ScaledIntegerBlit(destination, source, mode);
}

// Working formats for high-quality resizing; the first match wins.
const int kHighQualityFormats[] = { 1, 3, 8, 4, 14, 5, 23, 6, 20 };

// Equal sizes fall back to a plain copy. Otherwise the image is converted into a working format as
// needed, resampled there, and converted out.
void HighQualityBlit(const ImageReference& destination, const ImageReference& source, bool sRGB)
{
    if (source.width == destination.width && source.height == destination.height)
    {
        CoreBlit(destination, source, kImageBlitPlainCopy);
        return;
    }
    // A destination format is taken only when it has alpha or the source has none, so resizing
    // through it does not drop the source's alpha.
    int working = 0;
    for (int candidate : kHighQualityFormats)
        if (candidate == source.format ||
            (candidate == destination.format && (HasAlphaTextureFormat(destination.format) || !HasAlphaTextureFormat(source.format))))
        {
            working = candidate;
            break;
        }
    // Formats 2, 13 and 7 map to fixed working formats when the list has no match; any other pair
    // gives up without a message.
    if (working == 0)
    {
        const auto either = [&](int f) { return source.format == f || destination.format == f; };
        working = either(2) ? kFormatARGB32 : either(13) ? kFormatRGBA32 : either(7) ? 3 : 0;
    }
    if (working == 0)
        return;
    // Both conversions are probed before anything is allocated, so an unsupported pair leaves the
    // destination untouched.
    BlitConverter probe;
    if ((working != source.format && !PrepareConverter(source.format, working, probe)) ||
        (working != destination.format && !PrepareConverter(working, destination.format, probe)))
        return;

    // Four cases, by which side already has the working format. With neither, it converts,
    // resamples and converts. With the source only, it resamples and converts. With the
    // destination only, it converts and resamples into the destination. With both, it resamples
    // directly.
    if (working != source.format && working != destination.format)
    {
        Image converted(source.width, source.height, working);
        CoreBlit(converted, source, kImageBlitPlainCopy);
        Image resized(destination.width, destination.height, working);
        if (ResampleImage(converted, resized, sRGB))
            CoreBlit(destination, resized, kImageBlitPlainCopy);
    }
    else if (working == source.format && working != destination.format)
    {
        Image resized(destination.width, destination.height, working);
        if (ResampleImage(source, resized, sRGB))
            CoreBlit(destination, resized, kImageBlitPlainCopy);
    }
    else if (working != source.format)
    {
        Image converted(source.width, source.height, working);
        CoreBlit(converted, source, kImageBlitPlainCopy);
        ResampleImage(converted, destination, sRGB);
    }
    else
        ResampleImage(source, destination, sRGB);
}

// --- Clear

struct ChannelMask
{
    uint32_t mask;
    int reference;   // the channel's top bit in the colour word r | g << 8 | b << 16 | a << 24
};

// Fills each channel's mask within the format's pixel word, in the order alpha, red, green, blue;
// formats not listed keep the 8-bit masks of the packed colour word.
void ClearChannelMasks(int format, ChannelMask (&channels)[4])
{
    // alpha, red, green, blue
    uint32_t a = 0xff000000, r = 0xff, g = 0xff00, b = 0xff0000;
    switch (format)
    {
    case 1: a = 0xff; r = g = b = 0; break;
    case 63: a = 0; r = 0xff; g = b = 0; break;
    case 21: case 62: a = 0; r = 0xff00; g = 0xff; b = 0; break;
    case 7: a = 0; r = 0xf800; g = 0x7e0; b = 0x1f; break;
    case 1002: a = 0x8000; r = 0x7c00; g = 0x3e0; b = 0x1f; break;
    case 13: a = 0xf; r = 0xf000; g = 0xf00; b = 0xf0; break;
    case 2: a = 0xf000; r = 0xf00; g = 0xf0; b = 0xf; break;
    case 3: a = 0; r = 0xff; g = 0xff00; b = 0xff0000; break;
    case 8: a = 0; r = 0xff0000; g = 0xff00; b = 0xff; break;
    case 1000: a = 0xff; r = 0xff000000; g = 0xff0000; b = 0xff00; break;
    case 5: a = 0xff; r = 0xff00; g = 0xff0000; b = 0xff000000; break;
    case 14: a = 0xff000000; r = 0xff0000; g = 0xff00; b = 0xff; break;
    default: break;
    }
    // The reference top bits are 31, 7, 15 and 23, the top bits of a, r, g and b in the packed
    // colour.
    channels[0] = ChannelMask{ a, 31 };
    channels[1] = ChannelMask{ r, 7 };
    channels[2] = ChannelMask{ g, 15 };
    channels[3] = ChannelMask{ b, 23 };
}

// Undefined for 0; ClearImage skips zero masks before calling it.
int HighestBit(uint32_t v)
{
    return 31 - __builtin_clz(v);
}

// Reads and rewrites each pixel's Bytes bytes, replacing only the bits in writeMask.
template<int Bytes>
void FillRows(const ImageReference& image, uint32_t value, uint32_t writeMask)
{
    for (int y = 0; y < image.height; ++y)
    {
        uint8_t* p = RowPointer(image, y);
        for (int x = 0; x < image.width; ++x, p += Bytes)
        {
            uint32_t pixel = 0;
            memcpy(&pixel, p, Bytes);
            pixel = (value & writeMask) | (pixel & ~writeMask);
            memcpy(p, &pixel, Bytes);
        }
    }
}
}

// Converts each overlapping row, with the pixel count fixed to the narrower width.
void BlitLineLoop(const ImageReference& destination, const ImageReference& source, BlitConverter& pair)
{
    const int rows = std::min(destination.height, source.height);
    BlitLine line;
    line.count = static_cast<uint64_t>(std::min(destination.width, source.width));
    for (int y = 0; y < rows; ++y)
    {
        line.destination = RowPointer(destination, y);
        line.source0 = RowPointer(source, y);
        RunBlitConverter(pair, line);
    }
}

// Formats the blitter accepts; ImageReference and Image treat any other format as having no
// pixels.
bool IsBlittableTextureFormat(int f)
{
    return (f >= 1 && f <= 8) || (f >= 13 && f <= 23) || f == 62 || f == 63 || f == 1000 || f == 1002;
}

bool IsBlitConversionSupported(int sourceFormat, int destinationFormat)
{
    if (!IsBlittableTextureFormat(sourceFormat) || !IsBlittableTextureFormat(destinationFormat))
        return false;
    BlitConverter probe;
    // Equal formats are supported without a converter.
    return sourceFormat == destinationFormat || PrepareConverter(sourceFormat, destinationFormat, probe);
}

// Format, size and stride are stored as given. pixels becomes null unless the pointer, both sizes
// and the format are usable, and the operations here then do nothing.
ImageReference::ImageReference(int32_t inFormat, int32_t inWidth, int32_t inHeight, int32_t inRowBytes, uint8_t* inPixels)
    : format(inFormat), width(inWidth), height(inHeight), rowBytes(inRowBytes)
{
    const bool valid = inPixels != nullptr && inWidth > 0 && inHeight > 0 && IsBlittableTextureFormat(inFormat);
    pixels = valid ? inPixels : nullptr;
}

void ImageReference::BlitImage(const ImageReference& destination, int x, int y, const ImageReference& source, bool sRGB, int mode, bool flip)
{
    if (destination.pixels == nullptr || source.pixels == nullptr)
        return;
    // High-quality resizes ignore x and y and flip the whole destination afterwards; other modes
    // read the source bottom-up instead.
    if (mode == kImageBlitHighQualityResize)
    {
        HighQualityBlit(destination, source, sRGB);
        if (flip)
            destination.FlipImageY();
        return;
    }
    const ImageReference read = flip ? BottomUpView(source) : source;
    // With no offset, the whole blit goes to CoreBlit with the requested mode.
    if (x == 0 && y == 0)
    {
        CoreBlit(destination, read, mode);
        return;
    }
    // With an offset, the overlap is clipped on both images and copied or converted without
    // scaling, and mode is not used. For a 4-wide destination and a 3-wide source at x -1, left is
    // 0 and right is 2, so source columns 1 and 2 land in destination columns 0 and 1.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(static_cast<int64_t>(x) + source.width, static_cast<int64_t>(destination.width));
    const int bottom = std::min(static_cast<int64_t>(y) + source.height, static_cast<int64_t>(destination.height));
    if (right <= left || bottom <= top)
        return;
    const ImageReference part = read.ClipImage(left - x, top - y, right - left, bottom - top);
    const ImageReference into = destination.ClipImage(left, top, right - left, bottom - top);
    CoreBlit(into, part, kImageBlitPlainCopy);
}

void ImageReference::BlitImage(const ImageReference& destination, const ImageReference& source, int mode)
{
    BlitImage(destination, 0, 0, source, false, mode, false);
}

void ImageReference::BlitImage(const ImageReference& destination, int x, int y, const ImageReference& source)
{
    BlitImage(destination, x, y, source, false, kImageBlitPlainCopy, false);
}

// The start is clamped into the image and the size is cut to what remains, never below 0; the
// stride is kept, so the clip stays a view into the same rows.
ImageReference ImageReference::ClipImage(int x, int y, int clipWidth, int clipHeight) const
{
    ImageReference result;
    result.format = format;
    result.rowBytes = rowBytes;
    if (pixels == nullptr)
        return result;
    const int cx = std::min(std::max(x, 0), width);
    const int cy = std::min(std::max(y, 0), height);
    result.width = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(cx) + clipWidth, width) - cx));
    result.height = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(cy) + clipHeight, height) - cy));
    result.pixels = pixels + static_cast<ptrdiff_t>(cx) * BytesPerPixel(format) + static_cast<ptrdiff_t>(cy) * rowBytes;
    return result;
}

// Swaps rows in place from the outside in; a single row or a zero stride returns at once.
void ImageReference::FlipImageY() const
{
    if (pixels == nullptr || static_cast<int64_t>(rowBytes) * (height - 1) == 0)
        return;
    const int bpp = BytesPerPixel(format);
    int elementSize = bpp;
    size_t count = static_cast<size_t>(width);
    // Formats 15, 16 and 17 swap in 2-byte units and float or half formats in 4-byte units; others
    // swap whole pixels.
    if (format == 15 || format == 16 || format == 17)
    {
        elementSize = 2;
        count = static_cast<size_t>(width) * bpp / 2;
    }
    else if (IsFloatOrHalf(format))
    {
        elementSize = 4;
        count = static_cast<size_t>(width) * bpp / 4;
    }
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        SwapRowElements(RowPointer(*this, top), RowPointer(*this, bottom), count, elementSize);
}

// Packs the colour once into the format's bit layout, then overwrites only the channels selected
// by channelMask in every pixel.
void ImageReference::ClearImage(const ColorRGBA32& color, int channelMask) const
{
    if (pixels == nullptr)
        return;
    if (IsFloatOrHalf(format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    ChannelMask channels[4];
    ClearChannelMasks(format, channels);
    // Each channel's byte is shifted so that its top bit meets the top bit of the format's mask,
    // then masked. For a red mask of 0xf800, the mask's top bit is 15 and red's is 7, so the word
    // shifts left by 8 and the top five red bits remain.
    const uint32_t word = color.GetPacked();
    uint32_t value = 0;
    for (const ChannelMask& c : channels)
    {
        if (c.mask == 0)
            continue;
        const int t = HighestBit(c.mask);
        const uint32_t shifted = c.reference >= t ? word >> (c.reference - t) : word << (t - c.reference);
        value |= shifted & c.mask;
    }
    uint32_t writeMask = 0;
    if ((channelMask & kImageClearColor) != 0)
        writeMask |= channels[1].mask | channels[2].mask | channels[3].mask;
    if ((channelMask & kImageClearAlpha) != 0)
        writeMask |= channels[0].mask;
    // Only 1- to 4-byte pixels are filled; other sizes are left unchanged.
    switch (BytesPerPixel(format))
    {
    case 1: FillRows<1>(*this, value, writeMask); break;
    case 2: FillRows<2>(*this, value, writeMask); break;
    case 3: FillRows<3>(*this, value, writeMask); break;
    case 4: FillRows<4>(*this, value, writeMask); break;
    default: break;
    }
}

// --- Image

Image::Image(int inWidth, int inHeight, int inFormat)
{
    format = inFormat;
    width = inWidth;
    height = inHeight;
    // Rows carry no padding.
    rowBytes = inWidth * BytesPerPixel(inFormat);
    Allocate();
}

Image::~Image()
{
    FreePixels();
}

// Leaves pixels null for a non-positive size or an unblittable format. Otherwise the block is
// 16-byte aligned, with 16 zeroed bytes allocated past the last row.
void Image::Allocate()
{
    pixels = nullptr;
    if (width <= 0 || height <= 0 || !IsBlittableTextureFormat(format))
        return;
    const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    pixels = static_cast<uint8_t*>(MIRUX_MALLOC_ALIGNED(kMemNewDelete, bytes + 16, 16));
    memset(pixels + bytes, 0, 16);
}

void Image::FreePixels()
{
    if (pixels != nullptr)
        MIRUX_FREE(kMemNewDelete, pixels);
    pixels = nullptr;
}

// Updates the description. The old memory is kept when the new layout needs the same measure
// (exact) or no more (not exact), where the measure is the pixel bytes plus one pixel. Otherwise
// the memory is freed and reallocated without its old contents.
void Image::Reinit(int newWidth, int newHeight, int newFormat, bool exact)
{
    const int64_t oldMeasure = pixels != nullptr ? static_cast<int64_t>(height) * rowBytes + BytesPerPixel(format) : -1;
    const int newRowBytes = newWidth * BytesPerPixel(newFormat);
    const int64_t newMeasure = static_cast<int64_t>(newHeight) * newRowBytes + BytesPerPixel(newFormat);
    const bool valid = newWidth > 0 && newHeight > 0 && IsBlittableTextureFormat(newFormat);
    const bool keep = valid && pixels != nullptr && (exact ? oldMeasure == newMeasure : oldMeasure >= newMeasure);
    width = newWidth;
    height = newHeight;
    format = newFormat;
    rowBytes = newRowBytes;
    if (keep)
        return;
    FreePixels();
    Allocate();
}

void Image::SetImage(const ImageReference& source, bool exact)
{
    // Setting an image from its own pixels returns at once, since Reinit could free them before
    // the blit reads them.
    if (source.pixels == pixels && pixels != nullptr)
        return;
    Reinit(source.width, source.height, source.format, exact);
    BlitImage(*this, source, kImageBlitPlainCopy);
}

// Blits into a new image with the given mode, then takes over its memory; clearing
// reformatted.pixels stops its destructor from freeing what this image now owns. Nothing happens
// when size and format already match.
void Image::ReformatImage(int newWidth, int newHeight, int newFormat, int mode)
{
    if (newWidth == width && newHeight == height && newFormat == format)
        return;
    Image reformatted(newWidth, newHeight, newFormat);
    BlitImage(reformatted, *this, mode);
    FreePixels();
    format = reformatted.format;
    width = reformatted.width;
    height = reformatted.height;
    rowBytes = reformatted.rowBytes;
    pixels = reformatted.pixels;
    reformatted.pixels = nullptr;
}

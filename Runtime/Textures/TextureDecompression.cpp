/*
 * Decides whether a compressed format needs decoding on this device and prints a warning naming
 * its family when it does. Decoding goes through the PVRTC, ETC, ETC2 and ASTC software decoders.
 * The ranges in HasSoftwareDecoder are exactly the formats the decode switch handles, so callers
 * can test a format before decoding it.
 */
#include "Runtime/Textures/TextureDecompression.h"

#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/ASTCDecoder.h"
#include "Runtime/Textures/ETCDecoders.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/PVRTCDecoder.h"

bool IsCompressedFormatUnsupported(int f)
{
    // Uncompressed and out-of-range formats are never reported as unsupported, and the range test
    // keeps the caps index valid.
    if (!IsCompressedTextureFormat(f) || f < 0 || f >= kTextureFormatCount)
        return false;
    return !GetGraphicsCaps().supportsTextureFormat[f];
}

bool HasSoftwareDecoder(int f)
{
    return (f >= 30 && f <= 34) || (f >= 45 && f <= 59);
}

void PrintTextureDecompressionWarning(int f)
{
    const char* family = nullptr;
    if (f >= 10 && f <= 12)
        family = "DXT";
    else if (f >= 30 && f <= 33)
        family = "PVRTC";
    else if (f == 34)
        family = "ETC";
    else if (f == 35 || f == 36)
        family = "ATC";
    else if (f >= 41 && f <= 44)
        family = "EAC";
    else if (f >= 45 && f <= 47)
        family = "ETC2";
    else if (f >= 48 && f <= 59)
        family = "ASTC";
    else if (f == 24 || f == 25)
        family = "BC6H/BC7";
    else if (f == 26 || f == 27)
        family = "BC4/BC5";
    else if (f == 28 || f == 29)
        family = "Crunch";
    // A format outside every named range prints its number instead of a family name.
    if (family != nullptr)
        ConsolePrint("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        ConsolePrint("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", f);
}

// The second argument is unnamed and ignored, so the decoder chosen depends only on sourceFormat.
bool DecompressNativeTextureFormat(int sourceFormat, int, int width, int height, const uint8_t* source, int rowLength,
    int destinationHeight, uint8_t* destination)
{
    switch (sourceFormat)
    {
    // Formats 30/31 and 32/33 differ only in the last argument passed to the PVRTC decoder.
    case 30: case 31:
        return DecompressPVRTC(destination, source, width, height, rowLength, destinationHeight, true);
    case 32: case 33:
        return DecompressPVRTC(destination, source, width, height, rowLength, destinationHeight, false);
    // The plain ETC decoder serves both 34 and 45. These decoders return nothing, so success is
    // always reported.
    case 34: case 45:
        DecompressETC(destination, source, width, height, rowLength, destinationHeight);
        return true;
    case 46:
        DecompressETC2PunchThrough(destination, source, width, height, rowLength, destinationHeight);
        return true;
    case 47:
        DecompressETC2RGBA(destination, source, width, height, rowLength, destinationHeight);
        return true;
    default:
        break;
    }
    if (sourceFormat >= 48 && sourceFormat <= 59)
    {
        // ASTC formats differ in block size; the edge length comes from the graphics format's
        // blockWidth.
        const int edge = GetGraphicsFormatDesc(GetGraphicsFormat(sourceFormat, false)).blockWidth;
        return DecompressASTC(destination, source, width, height, edge, rowLength, destinationHeight);
    }
    // Every other format, DXT included, has no decoder here and returns false without writing to
    // the destination.
    return false;
}

// The extra int after height is unnamed and ignored; the rest is forwarded unchanged to the
// overload above.
bool DecompressNativeTextureFormat(int sourceFormat, int destinationFormat, int width, int height, int, const uint8_t* source,
    int rowLength, int destinationHeight, uint8_t* destination)
{
    return DecompressNativeTextureFormat(sourceFormat, destinationFormat, width, height, source, rowLength, destinationHeight, destination);
}

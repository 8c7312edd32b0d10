/*
 * Converts one or more slices of image data from one graphics format to another. Compressed
 * sources are decoded slice by slice, straight into the destination when it is RGBA32 with rows
 * wide enough, otherwise into one reused RGBA32 image that the blitter then copies into the
 * destination format. Uncompressed sources go through the blitter alone. Both paths refuse an
 * unsupported pair before writing anything, and they advance the source and destination by one
 * slice size per step.
 */
#include "Runtime/Textures/ImageConversion.h"

#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

namespace
{
enum
{
    kTextureFormatRGBA32 = 4,
};

// The row size is width times block bytes divided by block width. For example, RGBA8 at width 3
// gives 3 x 4 / 1 = 12. A block width of 0 gives 0 instead of a division by zero.
int PackedRowBytes(const GraphicsFormatDesc& desc, int width)
{
    return desc.blockWidth == 0 ? 0 : width * desc.blockBytes / desc.blockWidth;
}
}

bool ConvertImageFormat(int sourceFormat, const uint8_t* source, int destinationFormat, uint8_t* destination, int destinationRowBytes,
    int width, int height, int slices)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || slices <= 0)
        return false;
    const GraphicsFormatDesc& from = GetGraphicsFormatDesc(sourceFormat);
    const GraphicsFormatDesc& to = GetGraphicsFormatDesc(destinationFormat);
    // Destination slices follow each other at the packed slice size, whatever destinationRowBytes
    // is.
    const size_t destinationStep = ComputeGraphicsFormatMipSize(width, height, destinationFormat);
    if ((from.flags & kFormatCompressed) != 0)
    {
        // The decoders write RGBA32; another destination format takes a
        // conversion from a decoded copy.
        const bool direct = to.textureFormat == kTextureFormatRGBA32 && destinationRowBytes % 4 == 0 && destinationRowBytes >= width * 4;
        // The decoders can only write RGBA32, so any other destination needs the blitter to
        // support RGBA32 to that format.
        if (!direct && !IsBlitConversionSupported(kTextureFormatRGBA32, to.textureFormat))
            return false;
        // Levels of block formats are walked as the texture's own data lays them out.
        const uint64_t sourceStep = CalculateImageSize(width, height, from.textureFormat);
        Image decoded;
        // The temporary image is allocated once and reused for every slice.
        if (!direct)
            decoded.Reinit(width, height, kTextureFormatRGBA32);
        for (int slice = 0; slice < slices; ++slice)
        {
            uint8_t* into = direct ? destination : decoded.pixels;
            // In the direct case, the row length is given in pixels, so the byte stride is divided
            // by 4.
            const int rowLength = direct ? destinationRowBytes / 4 : width;
            if (!DecompressNativeTextureFormat(from.textureFormat, to.textureFormat, width, height, source, rowLength, height, into))
                return false;
            if (!direct)
                ImageReference::BlitImage(ImageReference(to.textureFormat, width, height, destinationRowBytes, destination), decoded, kImageBlitPlainCopy);
            source += sourceStep;
            destination += destinationStep;
        }
        return true;
    }
    if (!IsBlitConversionSupported(from.textureFormat, to.textureFormat))
        return false;
    // Uncompressed sources are read as tightly packed rows.
    const int sourceRowBytes = PackedRowBytes(from, width);
    const size_t sourceStep = ComputeGraphicsFormatMipSize(width, height, sourceFormat);
    for (int slice = 0; slice < slices; ++slice)
    {
        ImageReference::BlitImage(ImageReference(to.textureFormat, width, height, destinationRowBytes, destination),
            ImageReference(from.textureFormat, width, height, sourceRowBytes, const_cast<uint8_t*>(source)), kImageBlitPlainCopy);
        source += sourceStep;
        destination += destinationStep;
    }
    return true;
}

// The destination row bytes are derived from the destination format, for example 4 x 4 / 1 = 16
// for RGBA8 at width 4.
bool ConvertImageFormatPacked(int sourceFormat, const uint8_t* source, int destinationFormat, uint8_t* destination, int width, int height, int slices)
{
    return ConvertImageFormat(sourceFormat, source, destinationFormat, destination, PackedRowBytes(GetGraphicsFormatDesc(destinationFormat), width),
        width, height, slices);
}

// Software decompression of compressed formats a device cannot sample: PVRTC
// (our decoder), ETC and ETC2 (the block decoders) and ASTC (the codec
// library) decode to 8-bit RGBA; every other format is refused. The back ends
// ask IsCompressedFormatUnsupported, print the warning once per upload and
// upload RGBA32 levels.
//
// Threading: any thread; touches only caller memory (and the codec's contexts).
//
//   if (IsCompressedFormatUnsupported(format))
//       PrintTextureDecompressionWarning(format);
//   DecompressNativeTextureFormat(format, 4, w, h, blocks, w, h, rgba);
#pragma once

#include <cstdint>

bool IsCompressedFormatUnsupported(int textureFormat);
// True for the formats DecompressNativeTextureFormat decodes.
bool HasSoftwareDecoder(int textureFormat);
void PrintTextureDecompressionWarning(int textureFormat);

// Writes width x height RGBA pixels (bounded by the destination's row length
// and height); the destination format is ignored. False for a format without
// a decoder (nothing written).
bool DecompressNativeTextureFormat(int sourceFormat, int destinationFormat, int width, int height, const uint8_t* source,
    int destinationRowLength, int destinationHeight, uint8_t* destination);
bool DecompressNativeTextureFormat(int sourceFormat, int destinationFormat, int width, int height, int mipLevel,
    const uint8_t* source, int destinationRowLength, int destinationHeight, uint8_t* destination);

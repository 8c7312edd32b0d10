// fuzz-texturedecode: byte 0 picks a texture format, bytes 1-2 the width and
// height (1-64), bytes 3-6 a rectangle inside the image; the rest is the
// level's data, copied into a buffer of exactly the level's size (zero
// filled when short) so that the sanitizer sees any read past it. The data
// goes through the software decoders, the rectangle decoder and the
// conversion to RGBA8 an upload makes; every output buffer is exactly as
// large as its contract says.
//
// Seeds: one level of every decodable format, in "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/PixelCodecs.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureMemoryLayout.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const int kTextureDecodeFuzzFormats[] = { 30, 31, 32, 33, 34, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 56, 59, 10, 12, 24, 35, 41, 43,
    4, 3, 7, 13, 17, 20, 22, 60, 61, 9 };
const size_t kTextureDecodeFuzzFormatCount = sizeof(kTextureDecodeFuzzFormats) / sizeof(kTextureDecodeFuzzFormats[0]);

void TextureDecodeFuzzWriteSeeds(const std::string& folder)
{
    for (size_t i = 0; i < kTextureDecodeFuzzFormatCount; ++i)
    {
        const int format = kTextureDecodeFuzzFormats[i];
        const uint8_t header[7] = { static_cast<uint8_t>(i), 15, 15, 1, 2, 5, 6 };
        std::vector<uint8_t> seed(header, header + 7);
        const uint64_t bytes = CalculateImageSize(16, 16, format);
        for (uint64_t b = 0; b < bytes; ++b)
            seed.push_back(static_cast<uint8_t>(b * 29 + format));
        const std::string path = folder + "/format" + std::to_string(format);
        if (FILE* out = fopen(path.c_str(), "wb"))
        {
            fwrite(seed.data(), 1, seed.size(), out);
            fclose(out);
        }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, TextureDecodeFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    const int format = kTextureDecodeFuzzFormats[data[0] % kTextureDecodeFuzzFormatCount];
    const int width = data[1] % 64 + 1;
    const int height = data[2] % 64 + 1;
    const int rectX = data[3] % width, rectY = data[4] % height;
    const int rectWidth = data[5] % (width - rectX) + 1, rectHeight = data[6] % (height - rectY) + 1;
    const size_t levelBytes = static_cast<size_t>(CalculateImageSize(width, height, format));
    std::vector<uint8_t> level(levelBytes, 0);
    memcpy(level.data(), data + 7, std::min(levelBytes, size - 7));

    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    DecompressNativeTextureFormat(format, 4, width, height, level.data(), width, height, rgba.data());

    DecodedCompressedRect rect = DecodeCompressedRect(level.data(), width, height, format, rectX, rectY, rectWidth, rectHeight);
    if (rect.pixels != nullptr)
    {
        std::vector<ColorRGBAf> colors(static_cast<size_t>(rectWidth) * rectHeight);
        CopyDecodedRectToColor(rect.pixels, colors.data(), rectX, rectY, rect.blockSize, rect.rowLength, rectWidth, rectHeight);
        FreeDecodedCompressedRect(rect);
    }
    GetTextureDataPixel(level.data(), width, height, format, false, true, rectX - 3, rectY + 70);

    const int graphicsFormat = GetGraphicsFormat(format, false);
    std::vector<uint8_t> converted(ComputeGraphicsFormatMipSize(width, height, 8));
    ConvertImageFormatPacked(graphicsFormat, level.data(), 8, converted.data(), width, height, 1);
    return 0;
}

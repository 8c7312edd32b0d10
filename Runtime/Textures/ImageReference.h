// A view of width x height pixels of one texture format with a row pitch,
// over memory it does not own. Only the value type exists so far: what
// fills, reads and converts images comes with the image code.
//
//   ImageReference image(4, 16, 16, 64, pixels);   // RGBA32, 16 x 16
#pragma once

#include <cstdint>

struct ImageReference
{
    ImageReference() = default;
    ImageReference(int32_t inFormat, int32_t inWidth, int32_t inHeight, int32_t inRowBytes, uint8_t* inPixels)
        : format(inFormat), width(inWidth), height(inHeight), rowBytes(inRowBytes), pixels(inPixels)
    {
    }

    int32_t format = 0;        // texture format
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;      // pitch between the starts of two rows
    uint8_t* pixels = nullptr;
};

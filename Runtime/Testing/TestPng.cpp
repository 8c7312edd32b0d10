/*
 * Writes an RGBA8 buffer through libpng as an 8-bit RGBA PNG with no interlacing, one row at a
 * time. The row order is reversed when bottomUp is set.
 */
#include "Runtime/Testing/TestPng.h"

#include <png.h>

#include <cstdio>

bool WriteTestPng(const std::string& path, const uint8_t* rgba, size_t width, size_t height, bool bottomUp)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only made when the write struct exists, so a null info covers a failure
    // of either.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (size_t row = 0; row < height; ++row)
    {
        // With a height of 4 and bottomUp set, file row 0 comes from buffer row 3.
        const size_t y = bottomUp ? height - 1 - row : row;
        // Rows are taken as tightly packed, width × 4 bytes apart.
        png_write_row(png, rgba + y * width * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose's result counts too, so a failure to flush the data reports false.
    return std::fclose(file) == 0;
}

/*
 * Expands 16-bit strips by sliding a three-index window along them. Counting and converting use
 * the same window and the same degenerate test, so Convert writes exactly three indices per
 * counted triangle. Append sizes the array from the count and then converts into the new tail.
 */
#include "Runtime/Geometry/TriangleStrips.h"

namespace
{
template<class Index>
void Convert(const uint16_t* strip, size_t count, Index* destination)
{
    // Writing the bound as j + 2 < count rather than j < count - 2 keeps counts of 0 and 1 from
    // wrapping the unsigned size.
    for (size_t j = 0; j + 2 < count; ++j)
    {
        const uint16_t a = strip[j];
        const uint16_t b = strip[j + 1];
        const uint16_t c = strip[j + 2];
        if (a == b || a == c || b == c)
            continue;
        // Odd windows swap their first two indices: in strip 0,1,2,3 the window at j = 1 is
        // (1,2,3) and is written as 2,1,3.
        const bool odd = (j & 1) != 0;
        *destination++ = odd ? b : a;
        *destination++ = odd ? a : b;
        *destination++ = c;
    }
}

template<class Index>
void Append(const uint16_t* strip, size_t count, dynamic_array<Index>& triangles)
{
    const size_t added = 3 * CountTrianglesInStrip(strip, count);
    // An empty result returns before resizing, so the array is left untouched.
    if (added == 0)
        return;
    const size_t start = triangles.size();
    triangles.resize_uninitialized(start + added);
    // A failed growth leaves the array as it was.
    if (triangles.size() == start + added)
        Convert(strip, count, triangles.data() + start);
}
}

size_t CountTrianglesInStrip(const uint16_t* strip, size_t count)
{
    size_t triangles = 0;
    for (size_t j = 0; j + 2 < count; ++j)
    {
        const uint16_t a = strip[j];
        const uint16_t b = strip[j + 1];
        const uint16_t c = strip[j + 2];
        triangles += (a != b && a != c && b != c) ? 1 : 0;
    }
    return triangles;
}

void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint16_t* destination)
{
    Convert(strip, count, destination);
}

void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint32_t* destination)
{
    Convert(strip, count, destination);
}

void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& triangles)
{
    Append(strip, count, triangles);
}

void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& triangles)
{
    Append(strip, count, triangles);
}

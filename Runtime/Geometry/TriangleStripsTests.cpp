/*
 * Checks both index widths and the append path against strips expanded by hand.
 */
#include "Runtime/Geometry/TriangleStrips.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct StripCase
{
    const char* name;
    std::vector<uint16_t> strip;
    std::vector<uint16_t> triangles;
};

TEST(TriangleStrips, ConvertsWithOneWindingAndDropsDegenerates)
{
    // In "degenerate join" the windows are (0,1,2), (1,2,2), (2,2,3) and (2,3,4). The middle two
    // are dropped, and the last sits at odd j = 3, so it becomes 3,2,4.
    const StripCase cases[] = {
        {"two triangles", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"degenerate join", {0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {"two indices", {0, 1}, {}},
        {"all degenerate", {5, 5, 5, 5}, {}},
    };
    for (const StripCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.triangles.size() / 3, CountTrianglesInStrip(c.strip.data(), c.strip.size()));
        std::vector<uint16_t> out16(c.triangles.size());
        std::vector<uint32_t> out32(c.triangles.size());
        ConvertStripToTriangles(c.strip.data(), c.strip.size(), out16.data());
        ConvertStripToTriangles(c.strip.data(), c.strip.size(), out32.data());
        EXPECT_EQ(c.triangles, out16);
        EXPECT_EQ(std::vector<uint32_t>(c.triangles.begin(), c.triangles.end()), out32);
    }
}

TEST(TriangleStrips, AppendKeepsWhatTheArrayHeld)
{
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    // The existing 7 must stay at the front; the strip adds two triangles, six indices, for seven
    // in all.
    triangles.push_back(7);
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    AppendStripAsTriangles(strip, 6, triangles);
    ASSERT_EQ(7u, triangles.size());
    const uint16_t expected[] = {7, 0, 1, 2, 3, 2, 4};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], triangles[i]) << i;

    dynamic_array<uint32_t> wide(kMemTempAlloc);
    // Two indices make no triangle, so the empty 32-bit array stays empty.
    AppendStripAsTriangles(strip, 2, wide);
    EXPECT_TRUE(wide.empty());
}
}

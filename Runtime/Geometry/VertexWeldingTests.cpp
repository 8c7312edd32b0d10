/*
 * Tests welding of positions alone and with skin records; the helpers build temporary arrays from
 * braced lists.
 */
#include "Runtime/Geometry/VertexWelding.h"

#include <gtest/gtest.h>

namespace
{
dynamic_array<Vector3f> Positions(std::initializer_list<Vector3f> list)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    for (const Vector3f& p : list)
        positions.push_back(p);
    return positions;
}

dynamic_array<uint16_t> Indices(std::initializer_list<uint16_t> list)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (uint16_t i : list)
        indices.push_back(i);
    return indices;
}

TEST(VertexWelding, MergesEqualPositionsAndRemapsIndices)
{
    // Vertex 2 repeats vertex 0 and vertex 4 repeats vertex 1, so unique vertices 0, 1 and 3
    // remain and remap is 0,1,0,2,1. The indices 0,1,3,2,4,3 become 0,1,2,0,1,2.
    dynamic_array<Vector3f> positions = Positions({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    dynamic_array<uint16_t> indices = Indices({0, 1, 3, 2, 4, 3});
    dynamic_array<int32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(WeldVertices(positions, indices, remap));
    ASSERT_EQ(3u, positions.size());
    EXPECT_EQ(Vector3f(0, 1, 0), positions[2]);
    const int32_t expectedRemap[] = {0, 1, 0, 2, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expectedRemap[i], remap[i]);
    const uint16_t expected[] = {0, 1, 2, 0, 1, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], indices[i]);
}

TEST(VertexWelding, NoDuplicatesLeavesTheIndicesAlone)
{
    dynamic_array<Vector3f> positions = Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    dynamic_array<uint16_t> indices = Indices({2, 1, 0});
    dynamic_array<int32_t> remap(kMemTempAlloc);
    // Without a merge the call returns false with positions and indices as they were, but remap is
    // still filled with one entry per vertex.
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(3u, positions.size());
    EXPECT_EQ(3u, remap.size());
    EXPECT_EQ(2, indices[0]);
    EXPECT_EQ(0, indices[2]);

    dynamic_array<Vector3f> none(kMemTempAlloc);
    // Empty input yields false and resizes remap to nothing.
    EXPECT_FALSE(WeldVertices(none, indices, remap));
    EXPECT_TRUE(remap.empty());
}

TEST(VertexWelding, SkinWeightsWithinTheToleranceMerge)
{
    struct Case
    {
        float weightDelta;
        uint32_t otherBone;
        size_t unique;
    };
    // Each case uses the same position. A weight gap of 0.0000005 lies within tolerance and merges
    // to one vertex. A gap of 0.00001 lies outside it and keeps two. Equal weights with bone 4
    // against bone 3 also keep two.
    const Case cases[] = {{0.0000005f, 3, 1}, {0.00001f, 3, 2}, {0.0f, 4, 2}};
    for (const Case& c : cases)
    {
        dynamic_array<Vector3f> positions = Positions({{1, 2, 3}, {1, 2, 3}});
        dynamic_array<BoneInfluence4> skin(kMemTempAlloc);
        skin.push_back(BoneInfluence4{{0.5f, 0.5f, 0, 0}, {3, 1, 0, 0}});
        skin.push_back(BoneInfluence4{{0.5f + c.weightDelta, 0.5f, 0, 0}, {c.otherBone, 1, 0, 0}});
        dynamic_array<uint16_t> indices = Indices({0, 1});
        dynamic_array<int32_t> remap(kMemTempAlloc);
        // The return value is not checked here; the sizes show whether a merge happened.
        WeldVertices(positions, &skin, indices, remap);
        EXPECT_EQ(c.unique, positions.size()) << c.weightDelta;
        EXPECT_EQ(c.unique, skin.size());
    }
}
}

/*
 * Tests the skinning kernels against a scalar reference that blends the matrices one element at a
 * time. The main test runs every bone count and layout over random bones, vertices and weights,
 * and surrounds the output with sentinel bytes to catch overruns. Small cases then trace exact
 * numbers for unnormalised weights, and the last test checks kernel selection and empty or short
 * streams.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/SkinVertices.h"

namespace
{
// Fill byte for output buffers: any byte past the written vertices that no longer holds it shows a
// write past the end.
const uint8_t kSkinTestSentinel = 0xAB;
const uint32_t kSkinTestBoneCount = 13;

struct SkinTestForm
{
    bool normals;
    bool tangents;
    size_t vertexSize;
};
// The three layouts: position only, position and normal, and position, normal and tangent, with
// their byte sizes.
const SkinTestForm kSkinTestForms[] = { { false, false, 12 }, { true, false, 24 }, { true, true, 40 } };

// The blend written out element by element, as the skinning code defines it.
Matrix4x4f SkinTestBlend(const Matrix4x4f* bones, const uint32_t* indices, const float* weights, int count)
{
    // The result starts at zero and each bone adds its weighted elements, so the weights are not
    // renormalised, matching the kernels.
    Matrix4x4f m;
    m.SetZero();
    for (int b = 0; b < count; ++b)
        for (int e = 0; e < 16; ++e)
            m[e] += weights[b] * bones[indices[b]][e];
    return m;
}
}

TEST(SkinVertices, EveryKernelMatchesTheScalarReference)
{
    MathTestRandom random(107);
    std::vector<Matrix4x4f> bones(kSkinTestBoneCount);
    for (Matrix4x4f& bone : bones)
        bone = random.TRS();

    const size_t count = 41;
    // Ten floats per vertex is the widest layout, 40 bytes, and narrower forms take only the
    // leading floats of each vertex.
    std::vector<float> vertices(count * 10);
    for (float& value : vertices)
        value = random.Range(-2.0f, 2.0f);
    for (size_t i = 0; i < count; ++i)
    {
        // Float 9, the tangent w, gets one of two fixed bit patterns. The check at the end
        // compares it with memcmp rather than float equality, so the kernel must copy the bits
        // unchanged.
        const uint32_t sign = (i & 1) != 0 ? 0x3F800000u : 0xFFC00000u;
        memcpy(&vertices[i * 10 + 9], &sign, 4);
    }

    // Weights deliberately do not sum to 1.
    std::vector<BoneInfluence1> one(count);
    std::vector<BoneInfluence2> two(count);
    std::vector<BoneInfluence4> four(count);
    for (size_t i = 0; i < count; ++i)
    {
        one[i].index = random.Index(kSkinTestBoneCount);
        for (int b = 0; b < 2; ++b)
        {
            two[i].weight[b] = random.Range(0.0f, 0.8f);
            two[i].index[b] = random.Index(kSkinTestBoneCount);
        }
        for (int b = 0; b < 4; ++b)
        {
            four[i].weight[b] = random.Range(0.0f, 0.5f);
            four[i].index[b] = random.Index(kSkinTestBoneCount);
        }
    }

    const int boneCounts[] = { 1, 2, 4 };
    for (int bonesPerVertex : boneCounts)
    {
        for (const SkinTestForm& form : kSkinTestForms)
        {
            const SkinVerticesKernel kernel = GetSkinVerticesKernel(bonesPerVertex, form.normals, form.tangents);
            // Every bone count and layout in these loops must have a kernel, so a null here stops
            // the test rather than calling through it.
            ASSERT_NE(nullptr, kernel);

            // Pack the input in this form's layout.
            const size_t floats = form.vertexSize / 4;
            std::vector<float> input(count * floats);
            for (size_t i = 0; i < count; ++i)
                memcpy(&input[i * floats], &vertices[i * 10], form.vertexSize);
            // Allocates 48 extra bytes of sentinel after the last vertex so that a 16-byte store
            // in place of a 12-byte store would be caught.
            std::vector<uint8_t> out(count * form.vertexSize + 48, kSkinTestSentinel);
            // Picks the influence array whose record type matches the bone count, since the kernel
            // reads records at that record's stride.
            const void* influences = bonesPerVertex == 1 ? static_cast<const void*>(one.data())
                : bonesPerVertex == 2 ? static_cast<const void*>(two.data()) : static_cast<const void*>(four.data());
            kernel(bones.data(), input.data(), input.data() + count * floats, influences, out.data());

            SCOPED_TRACE(testing::Message() << bonesPerVertex << " bones, " << form.vertexSize << "-byte vertices");
            for (size_t i = 0; i < count; ++i)
            {
                Matrix4x4f m;
                if (bonesPerVertex == 1)
                {
                    // The one-bone kernel uses no weight, so the reference blends with weight 1.
                    const float weight = 1.0f;
                    m = SkinTestBlend(bones.data(), &one[i].index, &weight, 1);
                }
                else if (bonesPerVertex == 2)
                    m = SkinTestBlend(bones.data(), two[i].index, two[i].weight, 2);
                else
                    m = SkinTestBlend(bones.data(), four[i].index, four[i].weight, 4);

                const float* in = &input[i * floats];
                const float* o = reinterpret_cast<const float*>(&out[i * form.vertexSize]);
                // Compared within 1e-4, because the kernel's SIMD multiply-add order need not
                // round the same way as the reference.
                EXPECT_TRUE(VectorsNear(m.MultiplyPoint3(Vector3f(in)), Vector3f(o), 1e-4f)) << "vertex " << i;
                if (form.normals)
                {
                    EXPECT_TRUE(VectorsNear(m.MultiplyVector3(Vector3f(in + 3)), Vector3f(o + 3), 1e-4f)) << "vertex " << i;
                }
                if (form.tangents)
                {
                    EXPECT_TRUE(VectorsNear(m.MultiplyVector3(Vector3f(in + 6)), Vector3f(o + 6), 1e-4f)) << "vertex " << i;
                    EXPECT_EQ(0, memcmp(in + 9, o + 9, 4)) << "vertex " << i;
                }
            }
            // Every byte after count · vertexSize must still hold the sentinel.
            for (size_t b = count * form.vertexSize; b < out.size(); ++b)
                ASSERT_EQ(kSkinTestSentinel, out[b]) << "wrote past the end at " << b;
        }
    }
}

// Traces exact blends using bones that act as pure translations, so the results can be worked by
// hand.
TEST(SkinVertices, WeightsAreUsedAsGiven)
{
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(2.0f, 0.0f, 0.0f));
    bones[1].SetTranslate(Vector3f(0.0f, 2.0f, 0.0f));
    const float origin[6] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    float out[6];

    const BoneInfluence2 halves = { { 0.5f, 0.5f }, { 0, 1 } };
    SkinVertices2BonesPositionNormal(bones, origin, origin + 6, &halves, out);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 0.0f), Vector3f(out));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(out + 3));

    // Weights summing below 1 pull toward the origin, normals shrink too.
    const BoneInfluence2 quarters = { { 0.25f, 0.25f }, { 0, 1 } };
    SkinVertices2BonesPositionNormal(bones, origin, origin + 6, &quarters, out);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(out));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.5f), Vector3f(out + 3));

    // Bone 1 appears twice, and zero-weight slots add nothing. The translation is 0.5 · (0, 2, 0)
    // + 0.25 · (2, 0, 0) = (0.5, 1, 0).
    const BoneInfluence4 spread = { { 0.5f, 0.25f, 0.0f, 0.0f }, { 1, 0, 1, 0 } };
    SkinVertices4BonesPosition(bones, origin, origin + 3, &spread, out);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.0f), Vector3f(out));
}

TEST(SkinVertices, KernelSelectionAndEmptyStreams)
{
    EXPECT_EQ(&SkinVertices1BonePosition, GetSkinVerticesKernel(1, false, false));
    EXPECT_EQ(&SkinVertices2BonesPositionNormal, GetSkinVerticesKernel(2, true, false));
    EXPECT_EQ(&SkinVertices4BonesPositionNormalTangent, GetSkinVerticesKernel(4, true, true));
    EXPECT_EQ(nullptr, GetSkinVerticesKernel(4, false, true));
    EXPECT_EQ(nullptr, GetSkinVerticesKernel(3, true, false));
    // A bone count of 0 has no table row and returns null.
    EXPECT_EQ(nullptr, GetSkinVerticesKernel(0, false, false));

    Matrix4x4f bone;
    const float vertex[10] = {};
    const BoneInfluence1 influence = { 0 };
    uint8_t out[40];
    memset(out, kSkinTestSentinel, sizeof(out));
    // An end equal to the start gives zero vertices.
    SkinVertices1BonePositionNormalTangent(&bone, vertex, vertex, &influence, out);
    // Nine floats is 36 bytes, less than one 40-byte vertex, so again nothing is written.
    SkinVertices1BonePositionNormalTangent(&bone, vertex, vertex + 9, &influence, out);
    for (uint8_t b : out)
        ASSERT_EQ(kSkinTestSentinel, b);
}

/*
 * Checks the vertex kernels and the sprite expansion against a plain per-vertex evaluation built
 * from Matrix4x4f's point and vector products. A random stream with a 64-byte stride is generated
 * and every table entry is run over it. Each output vertex is compared float by float within a
 * tolerance and byte by byte elsewhere, so copied payloads and tangent signs must match exactly.
 * Output buffers are filled with a sentinel and made larger than needed, so writes past the last
 * vertex show up. Separate tests pin the tangent layout under a mirror, ranges that yield no
 * vertices, and the three sprite layouts, including the identity case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/TransformVertices.h"

namespace
{
// Fill byte for output buffers: any byte still equal to it after a call was not written.
const uint8_t kTransformTestSentinel = 0xCD;

// Input layout of the test stream: position 0, normal 12, payload 24 (up to
// 20 bytes), tangent 44, stride 64.
const size_t kTransformTestStride = 64;
const size_t kTransformTestPayloadOffset = 24;
// The tangent starts after the largest payload (24 + 20 = 44), so its 16 bytes end at 60, inside
// the 64-byte stride.
const size_t kTransformTestTangentOffset = 44;

// Reads through memcpy, so any byte offset works without a pointer cast.
float TransformTestFloat(const uint8_t* p)
{
    float v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void TransformTestPutFloats(uint8_t* p, const float* values, int count)
{
    memcpy(p, values, sizeof(float) * size_t(count));
}

// Every one of the 16 float slots gets a random value in [−5, 5]. The tangent w and the first
// payload word are then overwritten with fixed bit patterns.
std::vector<uint8_t> TransformTestStream(MathTestRandom& random, size_t count)
{
    std::vector<uint8_t> stream(count * kTransformTestStride);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* vertex = &stream[i * kTransformTestStride];
        for (int f = 0; f < 16; ++f)
        {
            const float value = random.Range(-5.0f, 5.0f);
            memcpy(vertex + 4 * f, &value, sizeof(value));
        }
        // A tangent sign and a payload word that are not ordinary numbers
        // must still come through bit for bit.
        const uint32_t sign = (i & 1) != 0 ? 0xBF800000u : 0x7FC00123u;
        // The tangent w alternates between two patterns by vertex parity, so any count of two or
        // more vertices exercises both.
        memcpy(vertex + kTransformTestTangentOffset + 12, &sign, 4);
        // Each vertex gets a different first payload word, one lower per vertex index.
        const uint32_t word = 0xFFFFFFFFu - uint32_t(i);
        memcpy(vertex + kTransformTestPayloadOffset, &word, 4);
    }
    return stream;
}

// The plain evaluation of one vertex of the given variant.
std::vector<uint8_t> TransformTestReference(const uint8_t* vertex, int variant, int words, const Matrix4x4f& m)
{
    std::vector<uint8_t> out;
    auto push = [&out](const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    const Vector3f position(TransformTestFloat(vertex), TransformTestFloat(vertex + 4), TransformTestFloat(vertex + 8));
    const Vector3f p = m.MultiplyPoint3(position);
    push(&p, 12);
    if (variant >= 1)
    {
        const Vector3f normal(TransformTestFloat(vertex + 12), TransformTestFloat(vertex + 16), TransformTestFloat(vertex + 20));
        const Vector3f n = m.MultiplyVector3(normal);
        push(&n, 12);
    }
    push(vertex + kTransformTestPayloadOffset, size_t(words) * 4);
    if (variant == 2)
    {
        const uint8_t* t = vertex + kTransformTestTangentOffset;
        const Vector3f tangent = m.MultiplyVector3(Vector3f(TransformTestFloat(t), TransformTestFloat(t + 4), TransformTestFloat(t + 8)));
        push(&tangent, 12);
        push(t + 12, 4);
    }
    return out;
}

// Floats at the given offsets compare within tolerance, every other byte exactly.
void ExpectTransformOutputMatches(const std::vector<uint8_t>& expected, const uint8_t* actual, const std::vector<size_t>& floatOffsets, const char* what)
{
    // Marks the four bytes of each float offset, so the exact byte comparison below skips them.
    std::vector<bool> isFloat(expected.size(), false);
    for (size_t offset : floatOffsets)
        for (size_t b = 0; b < 4; ++b)
            isFloat[offset + b] = true;
    for (size_t offset : floatOffsets)
        EXPECT_NEAR(TransformTestFloat(&expected[offset]), TransformTestFloat(actual + offset), 1e-4f) << what << " float at " << offset;
    for (size_t b = 0; b < expected.size(); ++b)
    {
        if (!isFloat[b])
        {
            // ASSERT_EQ in this void helper stops only the helper at the first mismatching byte;
            // the caller goes on to the next vertex.
            ASSERT_EQ(expected[b], actual[b]) << what << " byte " << b;
        }
    }
}
}

TEST(TransformVerticesKernels, EveryVariantAndPayloadMatchesTheScalarReference)
{
    MathTestRandom random(97);
    // Changed matrix entries must affect the kernel and the reference alike, since both are
    // compared on the stored xyz only.
    Matrix4x4f m = random.TRS();
    // A perspective-like bottom row must not leak into the results.
    m[3] = 0.5f;
    m[7] = -0.25f;
    m[15] = 3.0f;
    // With 29 vertices, both tangent-sign patterns and many distinct payload words occur.
    const size_t count = 29;
    const std::vector<uint8_t> stream = TransformTestStream(random, count);
    const uint8_t* start = stream.data();
    const uint8_t* end = start + count * kTransformTestStride;

    for (int variant = 0; variant < kTransformVerticesVariantCount; ++variant)
    {
        for (int words = 0; words <= kTransformVerticesMaxPayloadWords; ++words)
        {
            const TransformVerticesKernel kernel = GetTransformVerticesKernel(variant, words);
            ASSERT_NE(nullptr, kernel);
            // The getter must return the same pointer as direct indexing with 6 entries per
            // variant.
            EXPECT_EQ(TransformVerticesKernels[variant * 6 + words], kernel);

            // Expected packed size: 12 for the position, 12 more for a normal, 4 per payload word
            // and 16 for the tangent. Variant 2 with 3 words gives 12 + 12 + 12 + 16 = 52.
            const size_t vertexSize = 12 + (variant >= 1 ? 12 : 0) + size_t(words) * 4 + (variant == 2 ? 16 : 0);
            // The 64 spare sentinel bytes after the expected output catch overruns.
            std::vector<uint8_t> out(count * vertexSize + 64, kTransformTestSentinel);
            // The payload and tangent pointers are offsets into the same stream, so all three
            // share the 64-byte stride. Null is passed where the kernel reads nothing.
            kernel(start, end, words != 0 ? start + kTransformTestPayloadOffset : nullptr, m, out.data(), kTransformTestStride,
                variant == 2 ? start + kTransformTestTangentOffset : nullptr);

            std::vector<size_t> floatOffsets = { 0, 4, 8 };
            if (variant >= 1)
                floatOffsets.insert(floatOffsets.end(), { 12, 16, 20 });
            if (variant == 2)
            {
                // The tangent follows the payload: with 2 words it starts at 24 + 8 = 32. Its w at
                // +12 is left out of floatOffsets, so it is compared exactly.
                const size_t tangent = 24 + size_t(words) * 4;
                floatOffsets.insert(floatOffsets.end(), { tangent, tangent + 4, tangent + 8 });
            }
            const std::string what = "variant " + std::to_string(variant) + ", words " + std::to_string(words);
            for (size_t i = 0; i < count; ++i)
            {
                const std::vector<uint8_t> expected = TransformTestReference(start + i * kTransformTestStride, variant, words, m);
                ASSERT_EQ(vertexSize, expected.size());
                ExpectTransformOutputMatches(expected, &out[i * vertexSize], floatOffsets, what.c_str());
            }
            // Exactly count · size bytes written.
            for (size_t b = count * vertexSize; b < out.size(); ++b)
                ASSERT_EQ(kTransformTestSentinel, out[b]) << what << " wrote past its end at " << b;
        }
    }

    // Each bound is checked just outside the valid range: variant 3 and −1, payload 6 and −1.
    EXPECT_EQ(nullptr, GetTransformVerticesKernel(3, 0));
    EXPECT_EQ(nullptr, GetTransformVerticesKernel(-1, 0));
    EXPECT_EQ(nullptr, GetTransformVerticesKernel(0, 6));
    EXPECT_EQ(nullptr, GetTransformVerticesKernel(1, -1));
}

TEST(TransformVerticesKernels, TangentLayoutWithOnePayloadWordUnderAMirror)
{
    // One vertex: position (1, 2, 3), normal (0, 1, 0), a payload word at 24 and a tangent at 28.
    // The stride of 44 makes the range hold exactly one vertex.
    const float vertex[6] = { 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f };
    const float tangent[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
    const uint32_t payload = 0x12345678u;
    uint8_t stream[44] = {};
    TransformTestPutFloats(stream, vertex, 6);
    memcpy(stream + 24, &payload, 4);
    TransformTestPutFloats(stream + 28, tangent, 4);

    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(-1.0f, 1.0f, 1.0f));
    // The expected output is 12 + 12 + 4 + 16 = 44 bytes, so the last 4 of the 48 must stay
    // sentinel.
    uint8_t out[48];
    memset(out, kTransformTestSentinel, sizeof(out));
    TransformVerticesKernels[kTransformPositionNormalTangent * 6 + 1](stream, stream + 44, stream + 24, mirror, out, 44, stream + 28);

    // Mirroring x negates the position's x (1 → −1) and the tangent's x, while the normal's y at
    // offset 16 stays 1.
    EXPECT_EQ(-1.0f, TransformTestFloat(out));
    EXPECT_EQ(1.0f, TransformTestFloat(out + 16));
    uint32_t copied;
    memcpy(&copied, out + 24, 4);
    EXPECT_EQ(payload, copied);
    EXPECT_EQ(-1.0f, TransformTestFloat(out + 28));
    // The handedness is copied, not mirrored.
    EXPECT_EQ(1.0f, TransformTestFloat(out + 40));
    for (size_t b = 44; b < sizeof(out); ++b)
        EXPECT_EQ(kTransformTestSentinel, out[b]);
}

TEST(TransformVerticesKernels, DegenerateRangesWriteNothing)
{
    MathTestRandom random(101);
    const std::vector<uint8_t> stream = TransformTestStream(random, 2);
    const Matrix4x4f m = random.TRS();
    std::vector<uint8_t> out(128, kTransformTestSentinel);
    const TransformVerticesKernel kernel = GetTransformVerticesKernel(kTransformPosition, 0);
    // Four calls that each yield a count of 0: an empty range, a reversed range, a zero stride,
    // and a 63-byte range shorter than one 64-byte vertex.
    kernel(stream.data(), stream.data(), nullptr, m, out.data(), kTransformTestStride, nullptr);
    kernel(stream.data() + 64, stream.data(), nullptr, m, out.data(), kTransformTestStride, nullptr);
    kernel(stream.data(), stream.data() + 64, nullptr, m, out.data(), 0, nullptr);
    // A partial vertex at the end is not read.
    kernel(stream.data(), stream.data() + 63, nullptr, m, out.data(), kTransformTestStride, nullptr);
    for (uint8_t b : out)
        ASSERT_EQ(kTransformTestSentinel, b);
}

TEST(TransformSpriteVertices, ThreeFormsMatchTheReference)
{
    MathTestRandom random(103);
    const size_t count = 17;
    // Five floats per sprite vertex, the position then the texture coordinate, for 20 bytes.
    std::vector<float> sprite(count * 5);
    for (float& value : sprite)
        value = random.Range(-3.0f, 3.0f);
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(sprite.data());
    const uint8_t* end = begin + count * 20;
    const Matrix4x4f m = random.TRS();
    const uint32_t color = 0x80FF2010u;

    const SpriteVertexForm forms[] = { kSpriteVertexPosition, kSpriteVertexWithNormal, kSpriteVertexWithNormalAndTangent };
    // Expected sizes: 12 + 12 = 24, then 36 with a 12-byte normal, then 52 with a 16-byte tangent.
    const size_t sizes[] = { 24, 36, 52 };
    for (int f = 0; f < 3; ++f)
    {
        std::vector<uint8_t> out(count * sizes[f] + 32, kTransformTestSentinel);
        TransformSpriteVertices(forms[f], begin, end, m, out.data(), color);
        for (size_t i = 0; i < count; ++i)
        {
            const float* in = &sprite[i * 5];
            const uint8_t* o = &out[i * sizes[f]];
            EXPECT_TRUE(VectorsNear(m.MultiplyPoint3(Vector3f(in)), Vector3f(reinterpret_cast<const float*>(o)), 1e-4f));
            // offset tracks the layout: the colour follows the position or the normal, the texture
            // coordinate sits 4 bytes after the colour, and the tangent comes 12 bytes after the
            // colour.
            size_t offset = 12;
            if (f >= 1)
            {
                // Exact equality holds because the kernel copies matrix entries, changing them
                // only by negation for the normal.
                EXPECT_EQ(-m.GetAxisZ(), Vector3f(reinterpret_cast<const float*>(o + offset)));
                offset += 12;
            }
            uint32_t copiedColor;
            memcpy(&copiedColor, o + offset, 4);
            EXPECT_EQ(color, copiedColor);
            EXPECT_EQ(0, memcmp(in + 3, o + offset + 4, 8));
            offset += 12;
            if (f == 2)
            {
                EXPECT_EQ(m.GetAxisX(), Vector3f(reinterpret_cast<const float*>(o + offset)));
                EXPECT_EQ(-1.0f, TransformTestFloat(o + offset + 12));
            }
        }
        for (size_t b = count * sizes[f]; b < out.size(); ++b)
            ASSERT_EQ(kTransformTestSentinel, out[b]) << "form " << f;
    }

    // Under the identity: normal (0, 0, −1), tangent (1, 0, 0, −1).
    const float one[5] = { 1.0f, 2.0f, 3.0f, 0.5f, 0.25f };
    // 13 floats make 52 bytes, one vertex of the tangent form. The colour is float 6 and the
    // texture coordinate floats 7 and 8.
    float identityOut[13];
    TransformSpriteVertices(kSpriteVertexWithNormalAndTangent, reinterpret_cast<const uint8_t*>(one), reinterpret_cast<const uint8_t*>(one + 5),
        Matrix4x4f::identity, reinterpret_cast<uint8_t*>(identityOut), color);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(identityOut));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, -1.0f), Vector3f(identityOut + 3));
    EXPECT_EQ(Vector4f(1.0f, 0.0f, 0.0f, -1.0f), Vector4f(identityOut + 9));
}

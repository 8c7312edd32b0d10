/*
 * Tests of a RecordingGfxDevice's transform and stereo state: how the API projection becomes the
 * device projection (clip depth range, reversed depth, vertical invert), how view and world
 * combine into the world-view matrix, how the world-matrix type decides front-face inversion,
 * per-eye stereo matrices and their byte offsets in the per-eye block, and copying built-in
 * parameter state between devices. The fixture resets the global caps before and after each test
 * because the device projection depends on usesReverseZ read from them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class GfxDeviceTransformTest : public ::testing::Test
{
protected:
    void SetUp() override { GetGraphicsCaps().Reset(); }
    void TearDown() override { GetGraphicsCaps().Reset(); }

    static Matrix4x4f Perspective()
    {
        Matrix4x4f m;
        m.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
        return m;
    }

    // Bytewise comparison, so even a zero of the other sign or a last-bit rounding difference
    // counts as a mismatch.
    static bool BitEqual(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(Matrix4x4f)) == 0; }

    RecordingGfxDevice m_Device;
};

TEST_F(GfxDeviceTransformTest, ProjectionMapsClipDepthFromMinusWToZeroToW)
{
    const Matrix4x4f projection = Perspective();
    m_Device.SetProjectionMatrix(projection);
    EXPECT_TRUE(BitEqual(projection, m_Device.GetProjectionMatrix()));
    const Matrix4x4f& device = m_Device.GetDeviceProjectionMatrix();
    for (float z : { -1.0f, -10.0f, -100.0f })
    {
        const Vector4f source = projection.MultiplyVector4(Vector4f(0.0f, 0.0f, z, 1.0f));
        const Vector4f adjusted = device.MultiplyVector4(Vector4f(0.0f, 0.0f, z, 1.0f));
        // Depth is remapped from -w..w to 0..w: z' = 0.5z + 0.5w while w is left alone.
        EXPECT_NEAR(0.5f * source.z + 0.5f * source.w, adjusted.z, 1e-4f);
        EXPECT_FLOAT_EQ(source.w, adjusted.w);
    }
    // The near plane lands on 0, the far plane on w.
    EXPECT_NEAR(0.0f, device.MultiplyVector4(Vector4f(0.0f, 0.0f, -1.0f, 1.0f)).z, 1e-5f);
    const Vector4f far = device.MultiplyVector4(Vector4f(0.0f, 0.0f, -100.0f, 1.0f));
    EXPECT_NEAR(far.w, far.z, 1e-3f);
    // Setting the projection must raise the transform-changed bit with value 2.
    EXPECT_EQ(2u, m_Device.GetTransformChangedBits() & 2u);
}

TEST_F(GfxDeviceTransformTest, DeviceProjectionFollowsClipSpaceAndReversedDepth)
{
    Matrix4x4f m = Perspective();
    const Matrix4x4f source = m;

    GetGraphicsCaps().usesReverseZ = true;
    // Indexes are column-major: column * 4 + 2 is row 2. With reversed depth and the -1..1 range,
    // row 2 is only negated.
    m_Device.CalculateDeviceProjectionMatrix(m, true, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(-source[column * 4 + 2], m[column * 4 + 2]);
        // The invert flag is not applied in the -1..1 range.
        EXPECT_EQ(source[column * 4 + 1], m[column * 4 + 1]);
    }

    m = source;
    // In the 0..1 range with invert set, row 1 is negated and row 2 becomes -0.5 row2 + 0.5 row3,
    // the depth remap followed by reversal.
    m_Device.CalculateDeviceProjectionMatrix(m, false, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(-source[column * 4 + 1], m[column * 4 + 1]);
        EXPECT_FLOAT_EQ(-0.5f * source[column * 4 + 2] + 0.5f * source[column * 4 + 3], m[column * 4 + 2]);
    }

    GetGraphicsCaps().usesReverseZ = false;
    m = source;
    // Without reversed depth, in the -1..1 range and with no invert, the matrix must come back bit
    // for bit.
    m_Device.CalculateDeviceProjectionMatrix(m, true, false);
    EXPECT_TRUE(BitEqual(source, m));
}

TEST_F(GfxDeviceTransformTest, InvertingTwiceFlipsOnceAndFalseRestoresBitForBit)
{
    m_Device.SetProjectionMatrix(Perspective());
    const Matrix4x4f original = m_Device.GetDeviceProjectionMatrix();

    // Setting invert twice must not undo itself: the flag is a state, not a toggle.
    m_Device.SetInvertProjectionMatrix(true);
    m_Device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& inverted = m_Device.GetDeviceProjectionMatrix();
    // Elements 5 and 13 are row 1 of columns 1 and 3, the y output; element 0 (x scale) is
    // unchanged.
    EXPECT_EQ(-original[5], inverted[5]);
    EXPECT_EQ(-original[13], inverted[13]);
    EXPECT_EQ(original[0], inverted[0]);
    EXPECT_EQ(-1.0f, m_Device.GetBuiltinParamValues().vectors[kBuiltinVectorProjectionParams].x);

    m_Device.SetInvertProjectionMatrix(false);
    // Turning invert off must restore the exact bits of the earlier matrix, not a twice-negated
    // copy.
    EXPECT_TRUE(BitEqual(original, m_Device.GetDeviceProjectionMatrix()));
    EXPECT_EQ(1.0f, m_Device.GetBuiltinParamValues().vectors[kBuiltinVectorProjectionParams].x);
}

TEST_F(GfxDeviceTransformTest, ViewResetsTheWorldSoWorldViewIsTheView)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5.0f, 6.0f, 7.0f));
    m_Device.SetWorldMatrix(world);

    Matrix4x4f view;
    view.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
    // Setting the view resets the world to identity, so the world-view matrix equals the view on
    // its own.
    m_Device.SetViewMatrix(view);
    EXPECT_TRUE(BitEqual(Matrix4x4f::identity, m_Device.GetWorldMatrix()));
    EXPECT_TRUE(CompareApproximately(view, m_Device.GetWorldViewMatrix(), 1e-6f));

    const Matrix4x4f& inverse = m_Device.GetBuiltinParamValues().matrices[kBuiltinMatrixInvView];
    Matrix4x4f product = view;
    // The stored inverse view times the view must give identity within 1e-5.
    product *= inverse;
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, product, 1e-5f));

    // A later world matrix is picked up by the cache.
    m_Device.SetWorldMatrix(world);
    Matrix4x4f expected = view;
    expected *= world;
    EXPECT_TRUE(CompareApproximately(expected, m_Device.GetWorldViewMatrix(), 1e-5f));
}

TEST_F(GfxDeviceTransformTest, OddNegativeScaleInvertsTheFrontFace)
{
    m_Device.SetWorldMatrixAndType(Matrix4x4f::identity, 4);
    m_Device.SetWorldMatrixAndType(Matrix4x4f::identity, 1);
    m_Device.SetWorldMatrixAndType(Matrix4x4f::identity, 5);
    // Types 4 and 5 invert the front face and type 1 does not; each call records one entry.
    EXPECT_EQ((std::vector<bool>{ true, false, true }), m_Device.invertFrontFace);
}

TEST_F(GfxDeviceTransformTest, UnsupportedStereoMatrixTypesAreRefused)
{
    LogCapture log;
    Matrix4x4f out;
    out.SetZero();
    // Type 2 is refused by the getter and type 3 by the setter; the setter logs two messages, and
    // the zeroed output is left untouched.
    m_Device.GetStereoMatrix(kStereoEyeLeft, 2, out);
    m_Device.SetStereoMatrix(kStereoEyeLeft, 3, Matrix4x4f::identity);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("Trying to get an unsupported stereo matrix.", entries[0].message);
    EXPECT_EQ("Trying to set an unsupported stereo matrix.", entries[1].message);
    EXPECT_EQ("Invalid param to SetStereoMatrix()", entries[2].message);
    EXPECT_TRUE(BitEqual(Matrix4x4f().SetZero(), out));
}

TEST_F(GfxDeviceTransformTest, StereoMatricesStoreAndUploadPerEye)
{
    const Matrix4x4f projection = Perspective();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
    m_Device.SetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, projection);
    m_Device.SetStereoMatrix(kStereoEyeRight, kStereoMatrixView, view);

    Matrix4x4f out;
    m_Device.GetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, out);
    EXPECT_TRUE(BitEqual(projection, out));

    Matrix4x4f deviceProjection = projection;
    // The expected view-projection uses the device projection computed with both flags false,
    // multiplied by the view.
    m_Device.CalculateDeviceProjectionMatrix(deviceProjection, false, false);
    Matrix4x4f expectedViewProjection = deviceProjection;
    expectedViewProjection *= view;
    m_Device.GetStereoMatrix(kStereoEyeRight, kStereoMatrixViewProjection, out);
    EXPECT_TRUE(CompareApproximately(expectedViewProjection, out, 1e-6f));

    // The right eye's view sits at offset 128 + 64 of the per-eye block.
    const uint8_t* perEye = m_Device.GetStereoState().GetBlock(1);
    EXPECT_EQ(0, std::memcmp(perEye + 192, view.GetPtr(), sizeof(Matrix4x4f)));
    // The right eye's device projection sits at offset 64 of its block.
    EXPECT_EQ(0, std::memcmp(perEye + 64, deviceProjection.GetPtr(), sizeof(Matrix4x4f)));
    // Side-by-side halves: the right eye's scale and offset.
    float scaleOffset[4];
    std::memcpy(scaleOffset, perEye + 1072, sizeof(scaleOffset));
    EXPECT_EQ(0.5f, scaleOffset[0]);
    EXPECT_EQ(0.5f, scaleOffset[2]);
}

TEST_F(GfxDeviceTransformTest, EyeIndexIsABuiltinVector)
{
    m_Device.SetStereoEyeIndex(1);
    EXPECT_EQ(1.0f, m_Device.GetBuiltinParamValues().vectors[kBuiltinVectorStereoEyeIndex].x);
    EXPECT_EQ(1, m_Device.GetBuiltinParamValues().stereoEyeIndex);
    // After setting eye index 1 the device is expected to report single-pass stereo mode 3.
    EXPECT_EQ(3, m_Device.GetSinglePassStereo());
}

TEST_F(GfxDeviceTransformTest, BuiltinStateSurvivesSaveAndCopiesBetweenDevices)
{
    m_Device.SetProjectionMatrix(Perspective());
    m_Device.SetDepthBias(1.5f, 2.5f);
    RecordingGfxDevice other;
    // The copy must carry the device projection and the depth bias, checked bit for bit and by
    // value below.
    other.CopyBuiltinParamStateFrom(m_Device);
    EXPECT_TRUE(BitEqual(m_Device.GetDeviceProjectionMatrix(), other.GetDeviceProjectionMatrix()));
    float bias = 0.0f, slope = 0.0f;
    other.GetDepthBias(bias, slope);
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(2.5f, slope);
    // Light positions start one unit along x.
    EXPECT_EQ(1.0f, other.GetBuiltinParamValues().vectors[8].x);
    EXPECT_EQ(0.0f, other.GetBuiltinParamValues().vectors[0].x);
}
}
